#pragma once
// A node of a small presentation tree: a parent and one of ten states, moved between inactive, active,
// focussed and selected through timed transition states by events from its parent. A transition state
// lasts until IsTransitionStateFinished lets an UPDATE complete it (at once with the base answer).
//  - The first accepted ACTIVATE gives a parentless node its parent; returning to INACTIVE drops it.
//    Events from any other sender are refused.
//  - Implemented by the camera-common plugin through its presentation interface.
#include "Maths/cMatrix.h"

class Hybrid;

class PresentationBase {
public:
    enum State : unsigned {
        INACTIVE = 0,
        INACTIVE_TO_ACTIVE = 1,
        ACTIVE_TO_INACTIVE = 2,
        ACTIVE = 3,
        ACTIVE_TO_FOCUSSED = 4,
        FOCUSSED_TO_ACTIVE = 5,
        FOCUSSED = 6,
        FOCUSSED_TO_SELECTED = 7,
        SELECTED_TO_FOCUSSED = 8,
        SELECTED = 9,
    };
    enum Event : unsigned {
        UPDATE = 0,
        ACTIVATE = 1,
        DEACTIVATE = 2,
        FOCUS = 3,
        UNFOCUS = 4,
        SELECT = 5,
        DESELECT = 6,
    };

    static constexpr const char* k_InvalidName = "INVALID_NAME";

    virtual ~PresentationBase() = default;

    // True: the node accepts the event.
    virtual bool OnEvent(PresentationBase* sender, Event event);
    // Passes the event to the parent's PushEventUp; a node without parent passes nothing on.
    virtual void OnEventUp(Event event);
    virtual void OnStateEnter(State, Event) {}
    virtual bool IsTransitionStateFinished(State) const { return true; }
    virtual void FocusChild(PresentationBase*) {}
    virtual void UnfocusChild(PresentationBase*) {}
    virtual void Move(const cMatrix*, bool) {}
    virtual void SetWorldIndex(unsigned short) {}
    virtual PresentationBase* GetChild(unsigned long) { return nullptr; }
    // The entity's name, or k_InvalidName without an entity (or without a name).
    virtual const char* GetName() const;
    virtual void* GetPlugin(unsigned long kind) const = 0;
    virtual Hybrid* GetHybrid() const = 0;
    // The parent's root; null without a parent.
    virtual PresentationBase* GetRootParent();

    bool Init();
    bool DeInit() { return true; }
    void PushEventUp(Event event) { OnEventUp(event); }
    bool ReceiveEvent(PresentationBase* sender, Event event);

    PresentationBase* m_Parent = nullptr;
    State m_State = INACTIVE;

private:
    // Asks OnEvent; when accepted, enters the transition state and tells OnStateEnter.
    void EnterTransition(PresentationBase* sender, Event event, State transition, bool& accepted);
};
