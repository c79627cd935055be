/*
 * Shows hints one after another and limits how often a player sees them. QueueHint checks the
 * settings, play count and duplicates, then pushes the hint to the queue, which shows its front
 * entry at once if it was empty. The display gets a done callback leading to HintMessageResult,
 * which drops the front entry and shows the next. The three hint kinds differ in how they fill
 * their display and in what Skip does.
 */
#include "Frontend/HintMessage.h"

#include <algorithm>

#include "Common/PlatformTrace.h"
#include "DPR/SettingsManager.h"
#include "FEngModule/FEng/FEPackage.h"
#include "Profile/QuorvaneProfileManager.h"

PopupHintDisplay gPopupHintDisplay;
HintMessageQueue gHintsQueue;
HintsManager gHintsManager;

namespace {

// Indexed directly by the animation value, so the rows must stay in the order of the enumerators.
// An enumerator added before the count without a row here would send message 0.
constexpr u32 kGestureMessages[HINTWIIMOTEANIMATION_COUNT] = {
    0x2622D877,  // TWISTIT
    0xD6C1DAA5,  // FLICKIT
    0x73CF9239,  // PULLIT
    0xB595D368,  // SHAKEIT
    0x0281FAA5,  // BOXIT
    0xB698E60F,  // SHOUTIT
    0x7A72F4F6,  // SPINIT
    0xD14A32C7,  // POINTING
    0x82B6F1B6,  // WAGGLE
    0x1A9E61D0,  // ROTATE
    0x037BFFB1,  // PIVOT
    0x14F86608,  // SWAB
};

constexpr u32 kMessageGestureShow = 0x5E4DFF78;

void SendToPackage(const cFeBase& code, u32 message) { code.SendMessageTo(message, FETargetCode(FETARGET_Package)); }

// A hint without a display cannot be seen or acknowledged: it reports done at once so the queue moves on.
bool ReportWithoutDisplay(const void* display, const Callback0<>& done) {
    if (display != nullptr) {
        return false;
    }
    PlatformTrace("HintMessage::Show - WARNING hint has no display, skipped\n");
    done();
    return true;
}

// Both switches must agree: hints not hidden by the manager at the moment, and hints enabled in
// the settings.
bool HintsAllowed() { return !gHintsManager.mHintsHidden && gSettingsManager.HintsEnabled(); }

}  // namespace

u32 HintWiimoteAnimationMessage(HintWiimoteAnimation animation) {
    return animation < HINTWIIMOTEANIMATION_COUNT ? kGestureMessages[animation] : 0xFFFFFFFF;
}

template <>
void HintMessageFrontEnd::Show(const Callback0<>& done, const ArrayRange<const GUIArgumentEvaluator>& arguments) const {
    if (ReportWithoutDisplay(m_Display, done)) {
        return;
    }
    // Stored before the intro message is sent, so the callback is in place by the time the display
    // can report its end.
    m_Display->mCallback = done;
    // A text that is not changeable keeps what the display already shows, and the arguments are
    // then unused.
    if (m_Display->m_Text.IsChangeable()) {
        SetFEStringLabel(m_Display->m_Text.GetFEString(), m_Message.value, arguments.first,
                         static_cast<u32>(arguments.Size()));
    }
    SendToPackage(*m_Display, FEMSG_Intro);
}

// Starts the outro and does not call done; the callback stays with the display, and the queue does
// not advance from here.
template <>
void HintMessageFrontEnd::Skip() const {
    if (m_Display != nullptr) {
        SendToPackage(*m_Display, FEMSG_Outro);
    }
}

template <>
void HintMessageFrontEnd::Cancel() const {
    Skip();
}

// Button, gesture and text are set up before the intro is sent, so it does not start with those of
// the previous hint. The arguments are ignored.
template <>
void HintMessageGesture::Show(const Callback0<>& done, const ArrayRange<const GUIArgumentEvaluator>&) const {
    if (ReportWithoutDisplay(m_Display, done)) {
        return;
    }
    m_Display->m_Button.PlayAnimation(type, button);
    SendToPackage(m_Display->m_Wiimote, HintWiimoteAnimationMessage(wiimote));
    m_Display->m_Text.SetStringId(text);
    m_Display->m_Callback = done;
    SendToPackage(*m_Display, kMessageGestureShow);
    SendToPackage(*m_Display, FEMSG_Intro);
    m_Display->m_Visible = true;
}

template <>
void HintMessageGesture::Skip() const {
    // The visible flag lets the outro go out once per Show; a second Skip or Cancel does nothing.
    if (m_Display != nullptr && m_Display->m_Visible) {
        SendToPackage(*m_Display, FEMSG_Outro);
        m_Display->m_Visible = false;
    }
}

template <>
void HintMessageGesture::Cancel() const {
    Skip();
}

template <>
void HintMessagePopup::Show(const Callback0<>& done, const ArrayRange<const GUIArgumentEvaluator>&) const {
    if (ReportWithoutDisplay(m_Display, done)) {
        return;
    }
    m_Display->mCallback = done;
}

// The popup closes at once and reports done, as a killed popup does.
template <>
void HintMessagePopup::Skip() const {
    if (m_Display != nullptr) {
        // The callback is copied and cleared before it is called. Calling it can make the queue
        // show the next popup on the same display, which stores a new callback there; clearing
        // afterwards would wipe that one and leave the queue stuck.
        const Callback0<> done = m_Display->mCallback;
        m_Display->mCallback = Callback0<>();
        done();
    }
}

template <>
void HintMessagePopup::Cancel() const {
    Skip();
}

// Stores the bare pointer, so the displayable must outlive its stay in the queue.
bool HintMessageQueue::Push(HintMessageDisplayable* hint) {
    if (IsFull()) {
        PlatformTrace("HintMessageQueue::Push - WARNING queue full (%u hints), hint %u dropped\n", kCapacity,
                      hint->GetHint()->mHintIndex);
        return false;
    }
    *m_End++ = hint;
    // A size of 1 means the queue was empty before, so no done report is due that would show this
    // hint. Otherwise it waits for its turn.
    if (Size() == 1) {
        ShowFront();
    }
    return true;
}

bool HintMessageQueue::Contains(const HintMessage* hint) const {
    for (const HintMessageQueueElement* element = m_Elements; element != m_End; ++element) {
        if ((*element)->GetHint() == hint) {
            return true;
        }
    }
    return false;
}

// Starts at the second entry, because the front one is on display and leaves through
// HintMessageResult. Removing B from A, B, C, D moves C and D down one place. The test is "<"
// since in an empty queue the start already lies past m_End.
void HintMessageQueue::Remove(const HintMessage* hint) {
    for (HintMessageQueueElement* element = m_Elements + 1; element < m_End; ++element) {
        if ((*element)->GetHint() == hint) {
            m_End = std::copy(element + 1, m_End, element);
            return;
        }
    }
}

void HintMessageQueue::HintMessageResult(HintMessageQueue* queue) {
    // A done report that arrives when nothing is queued is ignored.
    if (queue->m_End == queue->m_Elements) {
        return;
    }
    queue->m_End = std::copy(queue->m_Elements + 1, queue->m_End, queue->m_Elements);
    if (queue->m_End != queue->m_Elements) {
        queue->ShowFront();
    } else {
        // Null tells the listener that the last hint has gone.
        queue->m_Callback(nullptr);
    }
}

// Needs at least one entry. Show may call HintMessageResult before it returns, and that may run
// this method again for the next hint.
void HintMessageQueue::ShowFront() {
    HintMessageDisplayable* front = m_Elements[0];
    front->Show(MakeCallback(&HintMessageQueue::HintMessageResult, this), ArrayRange<const GUIArgumentEvaluator>());
    // The hint may have reported done at once and left already.
    if (Front() == front) {
        m_Callback(front->GetHint());
    }
}

// Returns true when the hint was queued, not when it has been seen.
bool QueueHint(HintMessageDisplayable& displayable, s32 player) {
    if (!HintsAllowed()) {
        return false;
    }
    HintMessage& hint = *displayable.GetHint();
    const u32 limit = hint.PlayLimit();
    const s32 index = static_cast<s32>(hint.mHintIndex);
    const bool playing = player >= 0 && static_cast<u32>(player) < gQuorvaneProfileManager.m_PlayerCount;
    // A limit of 0 means no limit, and the player then does not matter. Otherwise the player must
    // be one of those in the game and below the limit: with limit 3, a count of 2 passes and
    // becomes 3, and the next attempt is refused.
    if (limit != 0 && (!playing || gSettingsManager.GetHintPlayed(index, player) >= limit)) {
        return false;
    }
    // Compares the hint itself and not its displayable, so the same hint on another display is
    // also a duplicate.
    if (gHintsQueue.Contains(&hint)) {
        return false;
    }
    // A dropped hint was not shown, so it is not counted.
    if (gHintsQueue.IsFull()) {
        PlatformTrace("QueueHint - WARNING queue full (%u hints), hint %u dropped\n", HintMessageQueue::kCapacity,
                      hint.mHintIndex);
        return false;
    }
    if (limit != 0) {
        gSettingsManager.SetHintPlayed(index, player, gSettingsManager.GetHintPlayed(index, player) + 1);
    }
    if (!HintsAllowed()) {
        return false;
    }
    return gHintsQueue.Push(&displayable);
}
