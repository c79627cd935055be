#pragma once
// A node of a small presentation tree: a parent and one of ten states, moved between inactive, active,
// focussed and selected through timed transition states. Only the states are given here, for the
// presentation debug colours; the node's event handling comes with the entity kinds that implement it.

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

    virtual ~PresentationBase() = default;

    PresentationBase* m_Parent = nullptr;
    State m_State = INACTIVE;
};
