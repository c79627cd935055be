#pragma once
// How a screen reports its answer: the screen's own choice (such as GenericMenuChoice) goes through an
// adaptor to the flow's choice, which the flow's callback receives as a number, or, installed with
// Set, as the flow's own choice type.
#include <new>

#include "Common/Callback.h"
#include "platform/types.h"

using GenericChoice = s32;

template <typename Choice>
struct ChoiceCallbackAdaptor {
    using Adaptor = GenericChoice (*)(Choice choice);

    ChoiceCallbackAdaptor() = default;
    // The callback may point into this adaptor (see Set): it stays where it was built.
    ChoiceCallbackAdaptor(const ChoiceCallbackAdaptor&) = delete;
    ChoiceCallbackAdaptor& operator=(const ChoiceCallbackAdaptor&) = delete;

    // The default adaptor: the choice unchanged.
    static GenericChoice NullChoice(Choice choice) { return static_cast<GenericChoice>(choice); }

    void Report(Choice choice) const { callback(adaptor(choice)); }

    // A callback taking the flow's own 32-bit choice type: kept here and called with the adapted
    // value as that type.
    template <typename FlowChoice>
    void Set(const Callback1<FlowChoice>& flowCallback, Adaptor choiceAdaptor) {
        static_assert(sizeof(Relay<FlowChoice>) <= sizeof(mRelay) && alignof(Relay<FlowChoice>) <= alignof(Relay<GenericChoice>));
        auto* relay = new (mRelay) Relay<FlowChoice>{flowCallback};
        callback = MakeCallback(&Relay<FlowChoice>::Call, relay);
        adaptor = choiceAdaptor;
    }

    Callback1<GenericChoice> callback;
    Adaptor adaptor = &NullChoice;

private:
    template <typename FlowChoice>
    struct Relay {
        static void Call(Relay* self, GenericChoice choice) { self->flowCallback(static_cast<FlowChoice>(choice)); }
        Callback1<FlowChoice> flowCallback;
    };
    alignas(Relay<GenericChoice>) unsigned char mRelay[sizeof(Relay<GenericChoice>)] = {};
};
