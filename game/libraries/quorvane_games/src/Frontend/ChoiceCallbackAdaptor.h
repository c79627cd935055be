#pragma once
// How a screen reports its answer: the screen's own choice (such as GenericMenuChoice) goes through an
// adaptor to the flow's choice, which the flow's callback receives as a number.
#include "Common/Callback.h"
#include "platform/types.h"

using GenericChoice = s32;

template <typename Choice>
struct ChoiceCallbackAdaptor {
    using Adaptor = GenericChoice (*)(Choice choice);

    // The default adaptor: the choice unchanged.
    static GenericChoice NullChoice(Choice choice) { return static_cast<GenericChoice>(choice); }

    void Report(Choice choice) const { callback(adaptor(choice)); }

    Callback1<GenericChoice> callback;
    Adaptor adaptor = &NullChoice;
};
