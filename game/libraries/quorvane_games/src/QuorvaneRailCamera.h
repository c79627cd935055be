#pragma once
// The one camera shot the hub and every hosted game share. It moves between named camera shots placed
// in the world: a linear or cosine blend from the current view, an authored transition animation
// ("<from>_To_<to>") joined to the current view, two springs chasing position and look targets (rail
// mode), or the orbit camera. Blends run in the authored convention, in which a view's x and z rows are
// negated. The shell updates it once per step. Main thread only.
#include "Maths/cMatrix.h"
#include "QuorvaneAnimPlayer.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/Hybrid.h"
#include "platform/types.h"
#include "plugins/camera/PluginBaseCamera.h"

class PluginQuorvaneRailCamera;

class QuorvaneRailCamera : public PluginBaseCamera {
public:
    enum CameraType : u32 {
        e_CAM_TYPE_STANDARD = 0,
        e_CAM_TYPE_RAIL = 1,
        e_CAM_TYPE_ORBIT = 2,
        e_MAX_CAM_TYPES = 3,
    };
    enum BlendingMethod : u32 {
        e_NONE = 0,
        e_LINEAR = 1,
        e_COSINE = 2,
        e_ANIM = 3,
    };
    struct Spring {
        float responsiveness = 100.0f;
        float heaviness = 1.0f;
        float dampening = 0.1f;
    };

    static constexpr u32 kMaxCamName = 128;

    QuorvaneRailCamera();

    void Init(Hybrid* owner, const char* shotName);
    void SimUpdate();
    void ChangeCamera(const char* shotName, float blendSeconds);
    // As ChangeCamera, ending the blend looking from the shot towards `lookPoint`.
    void ChangeCamera(const char* shotName, float blendSeconds, const cVector& lookPoint);
    void EnableRailCam(bool rail);
    void SetType(CameraType type);
    void SetPositionTarget(const cVector& target) { m_PositionTarget = target; }
    void SetLookTarget(const cVector& target) { m_LookAtTarget = target; }
    cMatrix GetTargetViewMatrix() const { return CreateLookAt(m_PositionTarget, m_LookAtTarget); }
    void StartPlayingAnimFile(AnimAssetClient* anim, bool fromCurrentView);
    // 1 when nothing is blending (or the camera is inactive); else the share of the blend done.
    float GetAmountOfTransitionPlayed() const;
    void ForceEndAnim(bool keepBlendMethod);
    // The transition animation from the current shot to `shotName`, or null.
    AnimAssetClient* GetAnimation(const char* shotName) const;
    void StartCamera();
    // While an animation plays: adds an outro to `destination`, keeping the time already played.
    void ExtendAnim(const cMatrix& destination);

    float CalculateBlendWeight() const;
    void InterpolateFOV(float weight);
    void InterpolateCamera();
    void AnimateCamera();
    void UpdateRailData();
    void UpdateType();
    void UpdatePosition();
    void UpdateLook();
    static cMatrix CreateLookAt(const cVector& from, const cVector& to);
    cVector GetLookTargetFromViewMatrix();

    // The blend timer's remaining seconds (0 once run out).
    float RemainingBlendSeconds() const;
    const char* GetActiveCamName() const { return m_ActiveCamName; }

    bool mActive = false;
    Spring m_LookAtSpring;
    cVector m_LookOffset = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_LookAtTarget = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_LookAtActual = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_Velocity = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    Spring m_PositionSpring;
    cVector m_PositionTarget = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cVector m_PositionActual = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    CameraType m_CameraType = e_CAM_TYPE_STANDARD;
    CameraType m_WantedType = e_CAM_TYPE_STANDARD;
    Hybrid* m_GuideRail = nullptr;
    Hybrid* m_Rail = nullptr;
    u8 m_CameraActive : 1 = 0;
    char m_ActiveCamName[kMaxCamName] = {};
    cMatrix m_BlendFromMatrix;
    float m_BlendFromFOV = -1.0f;
    BlendingMethod m_Blending = e_NONE;
    float m_CameraBlendDuration = 0.0f;
    GameTimer m_CameraBlendTimer;
    cMatrix m_DestinationMatrix;
    bool m_BlendingToDestination = false;
    bool m_IsDynamicCamera = false;
    // An entity of no type, outside the entity lists, kept at the camera's position: the triggers that
    // watch the game camera test it.
    Hybrid m_HybridLocator;
    QuorvaneAnimPlayer m_AnimPlayer;

private:
    Hybrid* CurrentShot() const;
    PluginQuorvaneRailCamera* ShotPlugin(const char* shotName) const;
    void UpdateCamera();
    // The current view with its x and z rows negated (w 0).
    cMatrix CurrentViewFlipped();
    void TakeSprings(const PluginQuorvaneRailCamera* plugin);
    void UseView(const cMatrix& view);
};
