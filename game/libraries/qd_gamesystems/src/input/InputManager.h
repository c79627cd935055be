#pragma once
// The one place where the game reads its controllers. Once per logic step Update refreshes the remapper,
// runs the four control mappers and rebuilds four records per controller (party game, menu, free roaming,
// debug camera). Each record keeps its previous State bits, so it must be built exactly once per step.
// All static; main thread only. Controllers are 0 to 3.
#include "ControlMapper/ControlMapper.h"
#include "DeviceRemapper/Remapper.h"
#include "Revolution/PlatformInput.h"
#include "input/InputRecords.h"
#include "platform/types.h"

class CCLICallBackArg;

class InputManager {
public:
    static constexpr s32 kMaxControllers = 4;
    static constexpr f32 kStickDeadZone = 0.3f;
    static constexpr f32 cJoypadDeadzone = 0.55f;  // the menu stick's scaled dead zone

    // Starts the platform input (and so the pad layer), binds the remapper, enables rumble for everyone.
    static void Init();
    static void Deinit();
    static void Update();

    static u32 GetGamePresetCount();
    static u32 GetMenuPresetCount();
    static u32 GetDebugCamPresetCount();
    static u8 GetGamePresetIndex(u8 player);
    static void SetGamePresetIndex(u8 player, u8 preset);
    static u8 GetMenuPresetIndex(u8 player);
    static void SetMenuPresetIndex(u8 player, u8 preset);
    static u8 GetDebugCamPresetIndex();
    static void SetDebugCamPresetIndex(u8 preset);

    static u8 PlayerCount();
    static u32 PlayerDeviceType(u8 player);
    static u8 PlayerIndexToDeviceIndex(u8 player);
    static u8 DeviceIndexToPlayerIndex(u8 device);
    static u32 DeviceCount();
    static u32 DeviceType(u32 device);

    // Pad 0's record for an index of 4 or more.
    static sLocalMenuInput* MenuInput(u32 pad);
    static sLocalMenuInput* GetActiveControllerMenuInput();
    static sQuorvaneGameInput* GetActiveControllerQuorvaneInput();
    static sLocalGameInput* GetActiveControllerGameInput();
    // Any menu pair but Home pressed this step.
    static bool DetectMenuInputButtonPress(u32 pad);

    static bool IsActiveControllerAssigned() { return mActiveControllerAssigned; }
    static void ClearActiveControllerAssignment() { mActiveControllerAssigned = false; }
    // Indices of 4 or more are refused with a diagnostic; the previous controller stays.
    static void SetActiveControllerIndex(u8 index);
    static u8 GetActiveControllerIndex() { return mActiveControllerIndex; }
    static void SetPrimaryControllerIndex(u8 index);
    static u8 GetPrimaryControllerIndex() { return mPrimaryControllerIndex; }

    // The rumble device of the player's controller, or null.
    static cDeviceFFB* GetPlayerDeviceFFB(u8 player);
    static void StartRumble(s32 player, f32 strength, bool unused);
    static void StopRumble(s32 player);
    // Timed rumble of one controller (a device index): duration in seconds, strength 0 to 1. Ignored while
    // another controller rumbles; a second call for the same controller only renews strength and end time.
    static void DoRumble(s32 controller, f32 duration, f32 strength, bool unused);
    static void ResetRumble();
    static void StopAllRumble();
    static void UpdateRumble();

    // The automatic tester's button injection into pad 0's menu or free-roaming record, lasting until the
    // next Update. -1 without an argument, else 0.
    static s32 CLI_ButtonPressEvent(u32 context, s32 count, const CCLICallBackArg* args);
    static s32 CLI_GameButtonPressEvent(u32 context, s32 count, const CCLICallBackArg* args);

    // Tests only: every record, preset, rumble and controller field back to its state before Init.
    static void ResetForTests();

    static bool mInit;
    static bool mRumbleEnabled[kMaxControllers];
    static f32 mRumbleTime;    // seconds on the clock's time stamp; -1 when none
    static s32 mRumbleJoypad;  // -1 when none
    static u8 mPrimaryControllerIndex;
    static u8 mActiveControllerIndex;
    static bool mActiveControllerAssigned;

    static cPlatformInput mPlatformInput;
    static cDefaultRemapper mDefaultRemapper;
    static cControlMapper mGameControlMapper;
    static cControlMapper mMenuControlMapper;
    static cControlMapper mDebugCamControlMapper;
    static cControlMapper mQuorvaneControlMapper;

    static sLocalGameInput mGameStruct[kMaxControllers];
    static sLocalMenuInput mMenuStruct[kMaxControllers];
    static sLocalDebugInput mDebugCamStruct[kMaxControllers];
    static sQuorvaneGameInput mQuorvaneStruct[kMaxControllers];

private:
    static void BuildGameStruct(u8 controller);
    static void BuildMenuStruct(u8 controller);
    static void BuildQuorvaneStruct(u8 controller);
    static void BuildDebugCamStruct();
};

// The debug camera's pointer centre per controller.
extern f32 gDebugCamCenterX[InputManager::kMaxControllers];
extern f32 gDebugCamCenterY[InputManager::kMaxControllers];

// Dead zones shared by the records.
void RadialDeadZone(f32& x, f32& y);
void ScaledDeadZoneMove(f32& x, f32& y, f32 deadZone);
f32 AxialDeadZone(f32 value, f32 threshold, f32 range);
