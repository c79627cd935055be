/*
 * Derives the close-up pose from the focused piece's model matrix; when that matrix is not
 * available, the last pose stays.
 */
#include "Games/GameShow/GameShowPlayerCamera.h"

#include "Games/GameShow/GameShowPlayer.h"
#include "Games/GameShow/GameShowPlayingPiece.h"

namespace {

cVector Unit(cVector v) {
    if (v.SquaredLength() > 0.0f) {
        v.Normalise();
    }
    return v;
}

}  // namespace

void GameShowPlayerCamera::UpdateCameraPosition() {
    cMatrix world;
    if (mpPlayerToFocusOn == nullptr || mpPlayerToFocusOn->mpPlayingPiece == nullptr ||
        !mpPlayerToFocusOn->mpPlayingPiece->GetModelWorldMtx(world)) {
        return;
    }
    const cVector t = world.GetAxisW();
    // The model matrix carries the piece's scale of 4, which would stretch the eye and target
    // distances if the axes kept their length.
    const cVector y = Unit(world.GetAxisY());
    const cVector z = Unit(world.GetAxisZ());
    m_State.m_TargetPosition = t + y * kTargetHeight;
    m_State.m_Position = t + y * kEyeHeight + z * kEyeDistance;
    m_State.m_Fov = kFov;
}
