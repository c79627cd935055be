#pragma once
// The close-up shot "cam_gameshow_player_cam" on one player's playing piece: looking at the piece's upper
// part from behind and above. Main thread only.
#include "presentation/camera_system/shots/CameraShotBase.h"

class GameShowPlayer;

class GameShowPlayerCamera : public CameraShotBase {
public:
    static constexpr f32 kTargetHeight = 9.5f;
    static constexpr f32 kEyeHeight = 12.0f;
    static constexpr f32 kEyeDistance = 25.0f;
    static constexpr f32 kFov = 40.0f;

    void SetPlayerToFocusOn(GameShowPlayer* player) { mpPlayerToFocusOn = player; }
    // Nothing without a player or without the player's piece model.
    void UpdateCameraPosition();

    GameShowPlayer* mpPlayerToFocusOn = nullptr;
};
