#pragma once
// What the minigames of the tweezers game share beyond their base: the pointer's ray onto a plane of the
// scene, pressed buttons, sounds that play once, the rail camera, rumble, the random streams, and named
// scene entities that may be missing. Main thread only.
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "platform/types.h"

class QuorvaneRailCamera;
class SurjoInput;
class Hybrid;

class SurjoMinigameTools {
public:
    // Input mappings of the A and B buttons.
    static constexpr u32 kMappingA = 10;
    static constexpr u32 kMappingB = 11;

    // Where the segment from the camera along the input's pointer direction, `length` long, crosses the
    // plane; the zero vector when it does not, or when the pointer has no direction.
    static cVector PointerHit(const SurjoInput* input, f32 length, const cVector& planePoint, const cVector& normal);
    // The same, false (and `out` untouched) for no hit.
    static bool PointerHit(const SurjoInput* input, f32 length, const cVector& planePoint, const cVector& normal, cVector& out);
    // The mapped button has State and Changed set in the player's record.
    static bool Pressed(const SurjoInput* input, u32 mapping);
    static s32 PlayerIndex(const SurjoInput* input);
    // The seat's controller, when its player is a local one.
    static void Rumble(const SurjoInput* input, f32 seconds, f32 strength);

    static void Play(const char* name);
    // Only when no emitter of that name is playing.
    static void PlayOnce(const char* name);
    static void Stop(const char* name);
    static bool IsPlaying(const char* name);

    static void ChangeCamera(QuorvaneRailCamera* camera, const char* shot, f32 seconds);
    // No camera, an inactive one or a finished blend.
    static bool CameraSettled(const QuorvaneRailCamera* camera);

    static f32 FRand(f32 lo, f32 hi);
    static f32 NonCriticalFRand(f32 lo, f32 hi);
    static s32 NonCriticalRand(s32 lo, s32 hi);

    // The world matrix of the named entity; the identity, with one line naming it for `owner`, when the
    // entity is missing.
    static cMatrix SceneMatrix(const char* owner, const char* name);
    static cMatrix Identity();
    // The point in the frame's own coordinates (w 0).
    static cVector ToFrame(const cMatrix& frame, const cVector& world);
};
