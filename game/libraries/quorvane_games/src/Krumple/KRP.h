#pragma once
// The mascot, Krumple, as the shell stages it: bound to its entity by name, switched on and off,
// placed, given idle animations, playing one named animation at a time on its animation plugin and
// carrying one attached entity at a bone. Its dress-up, chatter and idle choice are not built yet.
// Main thread only.
#include "Common/Callback.h"
#include "Maths/cMatrix.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

class Hybrid;
class PluginAnimate;

class KRP {
public:
    static constexpr u32 kIdleAnimationCount = 15;

    enum State : u32 { eDISABLED = 0, eOFF = 1, eIDLING = 2, ePLAYING_ANIM = 3 };
    enum IdleState : s32 {
        eDEFAULT = 0,
        eWON = 1,
        eWINNING = 2,
        eLOSING = 3,
        eLOST = 4,
        eUSER1 = 5,
        eVIMBO_FROZEN = 6,
        eNUM_IDLE_STATES = 15,
        eCUSTOM = 16,
    };

    struct AnimationState {
        AnimationState() = default;
        AnimationState(const char* animation, bool looping) : name(animation), isLooping(looping) {}

        const char* name = nullptr;  // null for an empty entry
        bool isLooping = true;
        s32 id = -1;
    };

    // Binds the mascot to the named entity; it starts off. A name that resolves to nothing leaves it
    // disabled.
    void SetModel(const char* name);
    // Fades the mascot's chatter out (true) or back in over a second.
    void Mute(bool mute);
    // Takes effect at the next idle update.
    void SetIdleState(IdleState state) { mIdleState = state; }
    // Shows or hides the mascot's entity; nothing while disabled.
    void SetOn(bool on);
    // Places the entity without interpolation.
    void SetPositionWithCut(const cMatrix& matrix);
    // The idle list, indexed by idle state; null for none.
    void SetIdleAnimations(AnimationState* list) { mpIdleAnimations = list; }
    // False, doing nothing, when the mascot is disabled or off or has no animation plugin; otherwise
    // starts the animation, empties the completion callback and answers whether it started.
    bool PlayAnimation(const char* name, bool loop, bool turnOffWhenDone);
    // Attaches the entity at the named bone with the offset (none when null); false when the mascot has
    // no such bone or nothing is given.
    bool AttachHybrid(const cMatrix* offset, const char* boneName, Hybrid* attached);
    void DetachHybrid();

    Hybrid* GetHybrid() const { return mHybrid.GetpHybrid(); }
    PluginAnimate* GetAnimate() const;

    HybridRef mHybrid;  // the mascot's entity
    State mState = eDISABLED;
    IdleState mIdleState = eDEFAULT;
    bool mTurnOffWhenDone = false;
    // Called when an animation started by PlayAnimation ends.
    Callback0<void> mAnimationCompleteCallback;
    AnimationState* mpIdleAnimations = nullptr;
    Hybrid* mpAttached = nullptr;
    const char* mpAttachBone = nullptr;
    cMatrix mAttachOffset = cMatrix(cVector(1.0f, 0.0f, 0.0f, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f),
                                    cVector(0.0f, 0.0f, 1.0f, 0.0f), cVector(0.0f, 0.0f, 0.0f, 1.0f));

private:
    static void AnimationDone(KRP* self);
};

extern KRP gKrumple;

// The mascot's idle animations during the controller tutorial: 15 empty entries at start-up.
extern KRP::AnimationState gControllerTutorialIdleAnimations[KRP::kIdleAnimationCount];
