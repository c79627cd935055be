#pragma once
// The presentation manager's camera: a shot with a smoothed transform and field of view, and a fixed
// screen-space camera with its own viewport ("PresentationFullScreen", render world 1) for drawing in
// screen units (720 high, y up, looked at along +z).
// - Until it is activated (or while it follows the game camera) it takes the director's current camera
//   every step, snapped; once activated its smoothers glide towards the targets set on it.
// - Activations nest: the shot is registered and switched on at the first, off and removed at the last
//   deactivation.
// Main thread only.
#include "presentation/AnimManager/channel_modifiers/ChannelModifiers.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "platform/types.h"
#include "presentation/camera_system/shots/CameraShotBase.h"

struct cRenderViewPort;

namespace Presentation {

class Camera : public CameraShotBase {
public:
    static constexpr u32 kNameSize = 255;

    explicit Camera(const char* name);

    // The shot uses its smoothed matrix; the screen-space camera slot is written and selected for
    // viewport 1, and its viewport created.
    void Init();
    // One step at the step's time.
    void Update(const cTime& time);
    // Releases the screen-space viewport and camera slot.
    void DeInit();

    void Activate(bool unused);
    void Deactivate(bool unused);
    // Targets of the smoothers (ignored while following the game camera); with snap the value jumps
    // there at once.
    void SetTransform(const cMatrix& transform, bool snap);
    void SetFOV(float fov, bool snap);
    // While activated, following switches the shot off, and not following on again.
    void SetFollowGameCamera(bool follow);

    char m_CameraName[kNameSize] = {};
    bool m_firstUpdate = true;
    u32 m_activateCounts = 0;
    bool m_followingGameCamera = false;
    cMatrix m_transform;
    float m_FOV = 80.0f;  // degrees
    AnimPlayer::SimpleSmoother::TransformModifier m_transformSmoother;
    AnimPlayer::SimpleSmoother::FloatModifier m_FOVSmoother;
    u16 m_FixedScreenSpaceCamera = 0xFFFF;
    cRenderViewPort* m_FixedScreenSpaceViewPort = nullptr;
    u16 m_WorldIndexInWorld = 0;
    u16 m_WorldIndexScreenSpace = 1;

private:
    void SwitchOn();
};

}  // namespace Presentation
