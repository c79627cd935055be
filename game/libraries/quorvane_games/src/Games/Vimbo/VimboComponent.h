#pragma once
// One action of the reaction toy: how it is detected from the remote's motion or buttons, how it is
// called out, how it answers a success and where the device model shows it. Components only report;
// the device alone judges a report. Main thread only.
#include "ClonedHybrid.h"
#include "Common/Callback.h"
#include "Games/Vimbo/VimboAnimation.h"
#include "Games/Vimbo/VimboInputAbstraction.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "Wii/Motion.h"
#include "hybrids/rfw/HybridBrisaEffect.h"
#include "platform/types.h"

class Hybrid;
class PluginBrisa;
class VimboPlayer;
enum AudioRequestType : s32;

class VimboComponent {
public:
    // Types 0 to 3 are the basic components, 4 to 8 the advanced ones; eCompTypeCount means "no action".
    enum ComponentType : s32 {
        eCompTypeTwistIt = 0,
        eCompTypePullIt = 1,
        eCompTypeVimbo = 2,
        eCompTypeShoutIt = 3,
        eCompTypeFlickIt = 4,
        eCompTypeSpinIt = 5,
        eCompTypeShakeIt = 6,
        eCompTypeWindIt = 7,
        eCompTypeFreezeIt = 8,
        eCompTypeCount = 9,
    };

    enum ResponseQuality : s32 {
        eResponseFail = 0,
        eResponseOkay = 1,
        eResponseGood = 2,
        eResponseAce = 3,
        eResponseCount = 4,
    };

    using Direction = VimboInputAbstraction::Direction;

    struct ActionResponse {
        VimboComponent& comp;
        VimboPlayer* player;
        s32 numElements;  // 0 in this game
        ResponseQuality quality;
        cVector FXStartPos;
    };
    using ActionCallback = Callback1<const ActionResponse&>;

    // The direction the device tilts towards while the type is expected.
    static const Direction activators[eCompTypeCount];
    // Twelve gesture animations on the HUD; this one shows none.
    static constexpr s32 kNoHintAnim = 12;

    VimboComponent(ComponentType type, Hybrid* boneHybrid, Hybrid* renderHybrid, PluginBrisa* activationEffect,
                   Direction position, const ActionCallback& callback);
    virtual ~VimboComponent();
    VimboComponent(const VimboComponent&) = delete;
    VimboComponent& operator=(const VimboComponent&) = delete;

    // Detects the gesture on the player's remote; reports through the callback in every frame it holds.
    virtual void Update(const VimboInputAbstraction& input, VimboPlayer* player) = 0;
    virtual void UpdateCompAnim() {}
    ComponentType GetType() const { return mType; }
    // The per-type values below come from one table; the advanced components are not standard.
    bool IsStandardComponent() const;
    const char* GetBoneToTieTo() const;
    s32 GetHintAnim() const;
    const char* GetNameStringID() const;
    s32 GetAdditionalTimeoutDuration() const;
    // Whether an activation of `other` while this component is expected fails the turn.
    virtual bool AllowComponentActivation(ComponentType other, ResponseQuality quality) const {
        (void)other;
        return quality == eResponseAce;
    }
    const char* GetKrpAnimName() const;
    // The call-out: spoken name, spoken colour or the type's sound.
    void PlayAudioRequest(AudioRequestType type) const;
    void PlayAudioResponse() const;
    const char* GetBoneName() const;
    const char* GetActivateAnimName() const;
    void GetComponentOffset(cVector& out) const;

    void NotifyOfActivation(const VimboInputAbstraction& input, s32 numElements, ResponseQuality quality,
                            VimboPlayer* player, bool fake);
    // The parts of the device model itself.
    bool UsesDefaultRenderableComponent() const;
    // Scales a model of its own in or out.
    void TurnOn(bool on);
    bool IsAnimating() const;
    void PlayActivateAnim() const;
    void PlayActivationVFX() const;
    void PlayNegativeVFX();
    // The bone transform in model space, offset by the component's offset.
    void GetBonePosition(cMatrix& out) const;
    // The same carried into world space: where the HUD ring and score effects start.
    void GetHUDCircleOrigin(cMatrix& out) const;
    void SetRenderHybridPosition(const cMatrix& m) const;
    void SetAnimSpeed(float speed) { mAnimator.SetSpeed(speed); }
    // After an X crossing the next one is on Y with the opposite sign; after Y it is on X, same sign.
    static void GetNextExpectedZeroCrossing(Wii::EAxis axis, s32 sign, s32& nextSign, Wii::EAxis& nextAxis);
    static const char* GetCompTypeName(ComponentType type);

    Hybrid* GetRenderHybrid() const { return mRenderHybrid; }

protected:
    // The animator of a model of its own steps with the device model's transform.
    void FollowBone();
    // Reports the input abstraction's fake gesture of this type.
    void ReportFake(const VimboInputAbstraction& input, VimboPlayer* player);

    ClonedHybrid<cHybridBrisaEffect> mNegativeEffect;
    Hybrid* mBoneHybrid = nullptr;
    VimboComponentAnimation mAnimator;
    ComponentType mType;
    Hybrid* mRenderHybrid = nullptr;
    PluginBrisa* mActivationEffect = nullptr;
    Direction mPosition;
    ActionCallback mActionCallback;
};

// A component of the type, or null for a type outside the nine.
VimboComponent* CreateVimboComponent(VimboComponent::ComponentType type, Hybrid* boneHybrid, Hybrid* renderHybrid,
                                     PluginBrisa* activationEffect, const VimboComponent::ActionCallback& callback);
