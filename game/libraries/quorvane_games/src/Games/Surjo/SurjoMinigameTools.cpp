/*
 * Small helpers without state of their own that stand between the minigames and the engine, so a
 * game state can call them before an input, a camera or a random manager exists. A missing object
 * gives a neutral answer: no hit, not pressed, player 0, the low end of a range. Pointer picking
 * builds a segment from the camera's position and the input's forward vector and cuts it with a
 * plane; ToFrame can then turn that world point into coordinates local to a scene matrix.
 */
#include "Games/Surjo/SurjoMinigameTools.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "QuorvaneRailCamera.h"
#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/Hybrid.h"
#include "presentation/camera_system/CameraManager.h"
#include "qd_maths/maths_extension.h"
#include "random_number_manager/RandomNumberManager.h"

// A miss returns the zero vector set up here, which looks the same as a hit at the world origin;
// callers that must tell the two apart need the bool overload.
cVector SurjoMinigameTools::PointerHit(const SurjoInput* input, f32 length, const cVector& planePoint, const cVector& normal) {
    cVector hit(0.0f, 0.0f, 0.0f, 0.0f);
    PointerHit(input, length, planePoint, normal, hit);
    return hit;
}

bool SurjoMinigameTools::PointerHit(const SurjoInput* input, f32 length, const cVector& planePoint, const cVector& normal,
                                    cVector& out) {
    const CameraManager* cameras = CameraManager::GetInstance();
    if (input == nullptr || cameras == nullptr) {
        return false;
    }
    cVector direction = input->m_CursorForward;
    direction.w = 0.0f;
    // A zero direction has no ray; normalising it would give NaN.
    if (!(direction.SquaredLength() > 0.0f)) {
        return false;
    }
    direction.Normalise();
    const cVector start = cameras->GetCameraPosition();
    cVector hit;
    if (!PlaneLineIntersection(planePoint, normal, start, start + direction * length, hit)) {
        return false;
    }
    out = cVector(hit.x, hit.y, hit.z, 0.0f);
    return true;
}

// `mapping` indexes aInputMappings, which in turn gives the slot in the record's button array, so
// it must be a valid index of that table.
bool SurjoMinigameTools::Pressed(const SurjoInput* input, u32 mapping) {
    const sQuorvaneGameInput* record = input != nullptr ? input->GetPlayerInput() : nullptr;
    return record != nullptr && record->aButtons[aInputMappings[mapping]].Pressed();
}

s32 SurjoMinigameTools::PlayerIndex(const SurjoInput* input) {
    return input != nullptr ? static_cast<s32>(input->m_PlayerIndex) : 0;
}

void SurjoMinigameTools::Rumble(const SurjoInput* input, f32 seconds, f32 strength) {
    if (input != nullptr && input->m_Player != nullptr) {
        input->m_Player->RumbleController(seconds, strength);
    }
}

void SurjoMinigameTools::Play(const char* name) { gAudioInterface.PlaySFX(name); }

// The test goes by name, so a sound started through Play also holds this one back.
void SurjoMinigameTools::PlayOnce(const char* name) {
    if (!IsPlaying(name)) {
        gAudioInterface.PlaySFX(name);
    }
}

void SurjoMinigameTools::Stop(const char* name) {
    if (IsPlaying(name)) {
        gAudioInterface.StopSFX(name);
    }
}

bool SurjoMinigameTools::IsPlaying(const char* name) { return gAudioInterface.GetEmitterByName(name) != nullptr; }

void SurjoMinigameTools::ChangeCamera(QuorvaneRailCamera* camera, const char* shot, f32 seconds) {
    if (camera != nullptr) {
        camera->ChangeCamera(shot, seconds);
    }
}

// A missing camera counts as settled, so a state that waits for the blend cannot hang.
bool SurjoMinigameTools::CameraSettled(const QuorvaneRailCamera* camera) {
    return camera == nullptr || !camera->mActive || camera->GetAmountOfTransitionPlayed() >= 1.0f;
}

// Without a manager every draw is `lo`; a loop that redraws until a value fits therefore needs a
// bound.
f32 SurjoMinigameTools::FRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->FRand(lo, hi) : lo;
}

f32 SurjoMinigameTools::NonCriticalFRand(f32 lo, f32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->NonCriticalFRand(lo, hi) : lo;
}

s32 SurjoMinigameTools::NonCriticalRand(s32 lo, s32 hi) {
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->NonCriticalRand(lo, hi) : lo;
}

cMatrix SurjoMinigameTools::SceneMatrix(const char* owner, const char* name) {
    HybridRef entity;
    entity.Register(name);
    if (const Hybrid* hybrid = entity.GetpHybrid()) {
        return hybrid->mPosition;
    }
    PlatformTrace("%s - WARNING no entity \"%s\": its scene is placed at the origin\n", owner, name);
    return Identity();
}

cMatrix SurjoMinigameTools::Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

// Projects the offset from the frame's origin onto its axes, which inverts the frame for unit,
// perpendicular axes. With unrotated axes and origin (10, 0, 0), world (12, 3, 0) becomes (2, 3,
// 0).
cVector SurjoMinigameTools::ToFrame(const cMatrix& frame, const cVector& world) {
    const cVector d = world - frame.wa;
    return cVector(d % frame.xa, d % frame.ya, d % frame.za, 0.0f);
}
