#pragma once
// Hints: short texts, optionally with an animated button and a remote gesture, shown one at a time
// through one queue. Every hint takes the next index at construction; the index keys how often each
// player has seen it in the saved settings, so the order hints are built in is part of the save format.
// A hint with a count stops being queued for a player once that player has seen it that often; the
// saved count has two bits, so no hint can be limited to more than three plays. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/PopupManager.h"
#include "platform/types.h"

class HintMessage {
public:
    // The most plays the saved count can record.
    static constexpr u32 kMaxPlayLimit = 3;

    explicit HintMessage(u32 count) : mHintIndex(gNumHints++), mCount(count) {}

    // How many plays a player gets: 0 for no limit, a count above three counts as three.
    u32 PlayLimit() const { return mCount > kMaxPlayLimit ? kMaxPlayLimit : mCount; }

    u32 mHintIndex;
    u32 mCount;  // 0: no limit

    // The index the next hint takes; the hint table's start-up leaves it at 26.
    static constinit inline u32 gNumHints = 0;
};

// The queue's view of a hint.
class HintMessageDisplayable {
public:
    virtual HintMessage* GetHint() = 0;
    // Shows the hint; `done` is called once when the hint has gone.
    virtual void Show(const Callback0<>& done, const ArrayRange<const GUIArgumentEvaluator>& arguments) const = 0;
    virtual void Skip() const = 0;
    virtual void Cancel() const = 0;

protected:
    ~HintMessageDisplayable() = default;
};

// What a popup shows.
struct PopupMessage {
    GUIStringId m_Message;
    PackageIdentifier<cFePopup> m_Package{nullptr};
    bool m_FreezeGame = false;
};

struct HintMessageArgs : PopupMessage {
    // The action text first, then the hint text.
    HintMessageArgs(GUIStringId action, GUIStringId message, bool freezeGame, const PackageIdentifier<cFeHint>& package)
        : PopupMessage{message, PackageIdentifier<cFePopup>("Prompt.fng"), freezeGame},
          m_Action(action),
          m_PackageId(package) {}

    GUIStringId m_Action;
    const char16_t* m_Icon = GUI_BUTTONICONID_ACCEPT;
    PackageIdentifier<cFeHint> m_PackageId;
};

enum HintWiimoteAnimation : u32 {
    HINTWIIMOTEANIMATION_TWISTIT = 0,
    HINTWIIMOTEANIMATION_FLICKIT,
    HINTWIIMOTEANIMATION_PULLIT,
    HINTWIIMOTEANIMATION_SHAKEIT,
    HINTWIIMOTEANIMATION_BOXIT,
    HINTWIIMOTEANIMATION_SHOUTIT,
    HINTWIIMOTEANIMATION_SPINIT,
    HINTWIIMOTEANIMATION_POINTING,
    HINTWIIMOTEANIMATION_WAGGLE,
    HINTWIIMOTEANIMATION_ROTATE,
    HINTWIIMOTEANIMATION_PIVOT,
    HINTWIIMOTEANIMATION_SWAB,
    HINTWIIMOTEANIMATION_COUNT,
};

// The message the remote animation plays for a gesture; 0xFFFFFFFF for a value past the gestures.
u32 HintWiimoteAnimationMessage(HintWiimoteAnimation animation);

struct HintGestureArgsButtonWiimote {
    HintButtonType type;
    HintButtonAnimation button;
    HintWiimoteAnimation wiimote;
    GUIStringId text;
};

// The popup slot hints are shown in when a game has no hint panel of its own.
struct PopupHintDisplay {
    Quorvane::PopupScreen mPopupScreen;
    Callback0<> mCallback;
};

extern PopupHintDisplay gPopupHintDisplay;

// A hint with its arguments, shown on a display of the Display type (set by the owner before the hint
// is queued; null at construction).
template <typename Args, typename Display>
class HintMessageGeneric : public HintMessage, public Args, public HintMessageDisplayable {
public:
    HintMessageGeneric(const Args& args, u32 count) : HintMessage(count), Args(args) {}
    virtual ~HintMessageGeneric() = default;
    HintMessageGeneric(const HintMessageGeneric&) = delete;
    HintMessageGeneric& operator=(const HintMessageGeneric&) = delete;

    HintMessage* GetHint() override { return this; }
    void Show(const Callback0<>& done, const ArrayRange<const GUIArgumentEvaluator>& arguments) const override;
    void Skip() const override;
    void Cancel() const override;

    Display* m_Display = nullptr;
};

// Text hints, on front-end or overlay panels.
using HintMessageFrontEnd = HintMessageGeneric<HintMessageArgs, cFeHintDisplay>;
using HintMessageOverlay = HintMessageGeneric<HintMessageArgs, cFeHintDisplay>;
using HintMessageGesture = HintMessageGeneric<HintGestureArgsButtonWiimote, cFeHintDisplayGesture>;
using HintMessagePopup = HintMessageGeneric<HintMessageArgs, PopupHintDisplay>;

template <>
void HintMessageFrontEnd::Show(const Callback0<>&, const ArrayRange<const GUIArgumentEvaluator>&) const;
template <>
void HintMessageFrontEnd::Skip() const;
template <>
void HintMessageFrontEnd::Cancel() const;
template <>
void HintMessageGesture::Show(const Callback0<>&, const ArrayRange<const GUIArgumentEvaluator>&) const;
template <>
void HintMessageGesture::Skip() const;
template <>
void HintMessageGesture::Cancel() const;
template <>
void HintMessagePopup::Show(const Callback0<>&, const ArrayRange<const GUIArgumentEvaluator>&) const;
template <>
void HintMessagePopup::Skip() const;
template <>
void HintMessagePopup::Cancel() const;

// The hints waiting to be shown, the front one on screen. m_Callback is told which hint is shown now
// (null when none).
class HintMessageQueue {
public:
    static constexpr u32 kCapacity = 8;
    using HintMessageQueueElement = HintMessageDisplayable*;

    // Appends the hint, showing it at once when it is the only one; false, with a trace, when the queue
    // is full.
    bool Push(HintMessageDisplayable* hint);
    bool Contains(const HintMessage* hint) const;
    bool IsFull() const { return m_End == m_Elements + kCapacity; }
    u32 Size() const { return static_cast<u32>(m_End - m_Elements); }
    HintMessageDisplayable* Front() const { return m_End != m_Elements ? m_Elements[0] : nullptr; }
    // Takes a waiting hint out; the shown one leaves through its own done callback.
    void Remove(const HintMessage* hint);
    // Forgets every hint without showing or cancelling any.
    void Clear() { m_End = m_Elements; }

    // The done callback of a shown hint: the next one is shown, or the owner hears that none is.
    static void HintMessageResult(HintMessageQueue* queue);

    HintMessageQueueElement m_Elements[kCapacity] = {};
    HintMessageQueueElement* m_End = m_Elements;
    Callback1<HintMessage*> m_Callback;

private:
    void ShowFront();
};

extern HintMessageQueue gHintsQueue;

// Hides every hint while mHintsHidden is set; mCallback is told when the hints setting changes.
class HintsManager {
public:
    bool mHintsHidden = false;
    Callback0<> mCallback;
};

extern HintsManager gHintsManager;

// The players a hint concerns, one bit per player: every one.
constexpr u32 HINTMESSAGEPLAYERMASK_DEFAULT = 0xFFFFFFFFu;

// Queues a hint for player `player` (0 to 3) under the hint rules: nothing while hints are hidden or
// off, nothing once a counted hint's player has seen it as often as allowed or the player is not
// playing, nothing when it waits or shows already or the queue is full; otherwise the player's played
// count goes up by one (when the hint is counted) and the hint joins the queue. True when queued.
bool QueueHint(HintMessageDisplayable& displayable, s32 player);

// Queues a hint on the popup display on behalf of player N.
template <s32 N>
struct ShowHintCallbackWrapper {
    static void Apply(HintMessagePopup* hint) {
        hint->m_Display = &gPopupHintDisplay;
        QueueHint(*hint, N);
    }
};
