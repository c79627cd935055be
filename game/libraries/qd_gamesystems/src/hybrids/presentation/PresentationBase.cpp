/*
 * Runs the state machine of a presentation node. ReceiveEvent checks the sender against the
 * parent, looks the event up in a rule table and lets EnterTransition ask OnEvent before moving
 * into a transition state. Later UPDATE events finish that transition once
 * IsTransitionStateFinished agrees, so a change takes at least two events. Derived nodes take part
 * through the virtual hooks.
 */
#include "hybrids/presentation/PresentationBase.h"

#include "hybrid_system/Hybrid.h"

bool PresentationBase::OnEvent(PresentationBase*, Event) { return true; }

void PresentationBase::OnEventUp(Event event) {
    if (m_Parent != nullptr) {
        m_Parent->PushEventUp(event);
    }
}

const char* PresentationBase::GetName() const {
    const Hybrid* entity = GetHybrid();
    return entity != nullptr && entity->mpEntityName != nullptr ? entity->mpEntityName : k_InvalidName;
}

PresentationBase* PresentationBase::GetRootParent() {
    return m_Parent != nullptr ? m_Parent->GetRootParent() : nullptr;
}

bool PresentationBase::Init() {
    m_Parent = nullptr;
    m_State = INACTIVE;
    return true;
}

// Asking first means a refusal leaves the state untouched. The state is stored before
// OnStateEnter, so the hook already sees the new one.
void PresentationBase::EnterTransition(PresentationBase* sender, Event event, State transition, bool& accepted) {
    accepted = OnEvent(sender, event);
    if (accepted) {
        m_State = transition;
        OnStateEnter(transition, event);
    }
}

bool PresentationBase::ReceiveEvent(PresentationBase* sender, Event event) {
    bool adopted = false;
    // The sender is adopted provisionally so that it passes the parent check below; a refused
    // ACTIVATE undoes this.
    if (m_Parent == nullptr && m_State == INACTIVE && event == ACTIVATE) {
        m_Parent = sender;
        adopted = true;
    }
    if (sender != m_Parent) {
        return false;
    }
    struct Rule {
        Event event;
        State satisfied[2];
        State from;
        State transition;
    };
    static constexpr Rule kRules[] = {
        {ACTIVATE, {ACTIVE, INACTIVE_TO_ACTIVE}, INACTIVE, INACTIVE_TO_ACTIVE},
        {DEACTIVATE, {INACTIVE, ACTIVE_TO_INACTIVE}, ACTIVE, ACTIVE_TO_INACTIVE},
        {FOCUS, {FOCUSSED, ACTIVE_TO_FOCUSSED}, ACTIVE, ACTIVE_TO_FOCUSSED},
        {UNFOCUS, {ACTIVE, FOCUSSED_TO_ACTIVE}, FOCUSSED, FOCUSSED_TO_ACTIVE},
        {SELECT, {SELECTED, FOCUSSED_TO_SELECTED}, FOCUSSED, FOCUSSED_TO_SELECTED},
        {DESELECT, {FOCUSSED, SELECTED_TO_FOCUSSED}, SELECTED, SELECTED_TO_FOCUSSED},
    };
    if (event == UPDATE) {
        OnEvent(sender, UPDATE);
        struct Completion {
            State transition;
            State end;
        };
        static constexpr Completion kCompletions[] = {
            {INACTIVE_TO_ACTIVE, ACTIVE},      {ACTIVE_TO_INACTIVE, INACTIVE},    {ACTIVE_TO_FOCUSSED, FOCUSSED},
            {FOCUSSED_TO_ACTIVE, ACTIVE},      {FOCUSSED_TO_SELECTED, SELECTED},  {SELECTED_TO_FOCUSSED, FOCUSSED},
        };
        for (const Completion& completion : kCompletions) {
            if (m_State == completion.transition && IsTransitionStateFinished(m_State)) {
                m_State = completion.end;
                OnStateEnter(completion.end, UPDATE);
                // The parent is dropped after OnStateEnter, so the hook can still reach it, and
                // the node may then be activated by another sender.
                if (completion.end == INACTIVE) {
                    m_Parent = nullptr;
                }
                break;
            }
        }
        return true;
    }
    for (const Rule& rule : kRules) {
        if (rule.event != event) {
            continue;
        }
        // Being in the target state or on the way to it counts as success, without asking OnEvent
        // again.
        if (m_State == rule.satisfied[0] || m_State == rule.satisfied[1]) {
            return true;
        }
        if (m_State == rule.from) {
            bool accepted = false;
            EnterTransition(sender, event, rule.transition, accepted);
            if (!accepted && adopted) {
                m_Parent = nullptr;
            }
            return accepted;
        }
        // A selected node must be deselected first, so this UNFOCUS reports false. From SELECTED,
        // the DESELECT starts SELECTED_TO_FOCUSSED, an UPDATE reaches FOCUSSED, and only a
        // repeated UNFOCUS then succeeds.
        if (event == UNFOCUS &&
            (m_State == FOCUSSED_TO_SELECTED || m_State == SELECTED_TO_FOCUSSED || m_State == SELECTED)) {
            ReceiveEvent(sender, DESELECT);
        }
        return false;
    }
    return false;
}
