#pragma once
// The mascot, Krumple: one animated entity of the level data, named "Krumple" (an animation plugin and
// a skinned render plugin), behind a small state machine. It is off (hidden) or on; on, it loops the
// idle animation its idle state picks from the current idle set, or plays one named animation and then
// idles again, optionally turning itself off, and calls the completion callback once. The module
// Krumple drives it once per logic step: the entity is looked up by its name's hash every step, and
// each time it appears (its level loaded) the mascot starts hidden, off, with the default idle set.
// Every call tolerates a missing entity or plugin. Main thread only; completion callbacks run inside
// the module's step.
#include "Common/Callback.h"
#include "Maths/cMatrix.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

class Hybrid;
class PluginAnimate;
class PluginRenderSkinned;

class KRP {
public:
    static constexpr u32 kIdleAnimationCount = 15;

    enum State : u32 { eDISABLED = 0, eOFF = 1, eIDLING = 2, ePLAYING_ANIM = 3, eNUM_STATES = 4 };
    enum IdleState : s32 {
        eDEFAULT = 0,
        eWON = 1,
        eWINNING = 2,
        eLOSING = 3,
        eLOST = 4,
        eUSER1 = 5,
        eVIMBO_FROZEN = 6,
        eBROADSY_IDLE = 7,
        eBROADSY_IDLE_MIRRORED = 8,
        eBROADSY_ENCOURAGE = 9,
        eBROADSY_ENCOURAGE_MIRRORED = 10,
        eBROADSY_INTRO_IDLE = 11,
        eBROADSY_INTRO_IDLE_MIRRORED = 12,
        eBROADSY_LOSE_IDLE = 13,
        eBROADSY_LOSE_IDLE_MIRRORED = 14,
        eNUM_IDLE_STATES = 15,
        eCUSTOM = 16,
    };

    struct AnimationState {
        constexpr AnimationState() = default;
        constexpr AnimationState(const char* animation, bool looping) : name(animation), isLooping(looping) {}

        const char* name = nullptr;  // null for an empty entry
        bool isLooping = true;
        s32 id = -1;  // resolved on first use
    };

    // Binds the entity "Krumple", whatever name is given; the state is left as it is.
    void SetModel(const char* name);
    // On: shows the model and an off mascot idles. Off: hides it (a pending completion callback stays
    // stored, uncalled). Nothing while disabled, or when asked on while on.
    void SetOn(bool on);
    // Null selects the default set; takes effect at the next idle update.
    void SetIdleAnimations(AnimationState* set);
    void SetIdleState(IdleState state) { mIdleState = state; }
    // False, changing nothing, while disabled or off; otherwise the mascot plays (even when the start
    // fails) and the answer is whether the animation started. Blend: transition from the running one.
    // Store the completion callback after a true answer; on false, complete at once.
    bool PlayAnimation(const char* name, bool blend, bool turnOffWhenDone);
    // Current frame over the frame count; 1.0 without entity or animation plugin.
    f32 GetProportionOfCurAnimationElapsed() const;
    // 0.0 without entity or animation plugin.
    f32 GetCurrentAnimationFrame() const;
    // False without animation plugin.
    bool AttachHybrid(const cMatrix* offset, const char* boneName, Hybrid* child);
    void DetachHybrid();
    // The one-shot callback of the animation data's "game:callback" event; install it after PlayAnimation.
    void SetCCTCallbackEventCallback(const Callback0<void>& callback);
    void SetAnimSpeed(f32 speed);
    // The "root" bone in world space; the identity without entity or animation plugin.
    cMatrix GetRootPositionWorldSpace() const;
    // Places the entity and tells the renderer not to interpolate from the old place.
    void SetPositionWithCut(const cMatrix& matrix);
    // Fades the mascot's sounds out (true) or back in over a second.
    void Mute(bool mute);
    // The per-step update (the module's).
    void Update();

    Hybrid* GetHybrid() const { return mHybrid; }
    PluginAnimate* GetAnimate() const;
    PluginRenderSkinned* GetSkin() const;

    Hybrid* mHybrid = nullptr;  // null while the entity is not loaded
    u32 mHybridHash = 0;        // of mHybridName, 0 until computed
    State mState = eDISABLED;
    IdleState mIdleState = eDEFAULT;
    const char* mHybridName = "Krumple";
    AnimationState* mCurrentIdleAnimations = nullptr;
    bool mTurnOffWhenDone = false;
    AnimationState mCustomState;
    Callback0<void> mAnimationCompleteCallback;

private:
    void Init_KRP();
    void DeInit_KRP() {}
    void Update_KRP();
    void IdleUpdate();
    void PlayingUpdate();
    void SetHidden(bool hidden) const;
};

class Krumple : public KRP, public iModule {
public:
    const char* GetpModuleName() const override { return "Krumple"; }
    // Registers the untextured screen-blank material in the "FEDEBUG" group.
    int Init() override;
    int SimUpdate(const cTime&) override {
        Update();
        return MODULE_DONE;
    }
    int Render(sRenderView&, const cTime&) override { return MODULE_DONE; }
    // Tests only: forgets the mascot entity (gone with its heap), its state and the material handle (its
    // registry is reset with the heaps), and lets start-up run again.
    void ResetForTests();

    s16 mScreenBlankMaterialHandle = -1;
};

extern Krumple gKrumple;

// The default idle set: generic idles for the first six idle states, nothing for the rest.
extern KRP::AnimationState gDefaultIdleAnimations[KRP::kIdleAnimationCount];

// The mascot's idle animations during the controller tutorial: 15 empty entries at start-up.
extern KRP::AnimationState gControllerTutorialIdleAnimations[KRP::kIdleAnimationCount];
