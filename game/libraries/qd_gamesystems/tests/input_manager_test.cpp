// The input manager over a scripted remote: button pairs across steps, menu directions and dead zones,
// the free-roaming and debug records, timed rumble, controller indices and the tester's injection.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

#include "Revolution/PlatformPadManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "input/InputManager.h"
#include "input/InputTables.h"
#include "modules/CLI/CLICallBackArg.h"
#include "platform/wpad.h"
#include "testing/manual_clock.h"
#include "testing/scripted_remote.h"

namespace {

using Testing::RemoteFrame;

class InputManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::ResetRemotes();
        PlatformPadManager::ResetForTests();
        InputManager::ResetForTests();
        GameState::SetPlatformTRCPaused(false);
        InputManager::Init();
        mRemote.Install();
    }
    void TearDown() override {
        mRemote.Uninstall();
        InputManager::ResetForTests();
        PlatformPadManager::ResetForTests();
        GameState::SetPlatformTRCPaused(false);
        Platform::ResetRemotes();
    }

    // One logic step: the remotes' next frame, a pad read, then the input manager's update.
    void Step() {
        mRemote.Step();
        PlatformPadManager::Update();
        InputManager::Update();
    }

    // Writes the stick bytes of a remote's data record after the pad read (the layer clears the stick).
    void StepWithStick(s8 x, s8 y) {
        mRemote.Step();
        PlatformPadManager::Update();
        u8* record = PlatformPadManager::GetPadData(0);
        record[PlatformPadManager::kFsStickX] = static_cast<u8>(x);
        record[PlatformPadManager::kFsStickY] = static_cast<u8>(y);
        InputManager::Update();
    }

    static const sQuorvaneGameButton& Button(eQuorvaneInputs input, u32 pad = 0) {
        return InputManager::mQuorvaneStruct[pad].aButtons[input];
    }

    Testing::ScriptedRemote mRemote;
};

// A button held over several steps: pressed in the first, held after, released in the step after it goes.
TEST_F(InputManagerTest, PressedHeldReleased) {
    mRemote.Hold(0, 0, 1).Hold(0, WPAD_BUTTON_A, 3).Hold(0, 0, 2);
    const bool wantState[] = {false, true, true, true, false, false};
    const bool wantChanged[] = {false, true, false, false, true, false};
    for (int step = 0; step < 6; ++step) {
        Step();
        EXPECT_EQ(Button(eButton1).State(), wantState[step]) << step;
        EXPECT_EQ(Button(eButton1).Changed(), wantChanged[step]) << step;
        EXPECT_EQ(InputManager::MenuInput(0)->SelectState(), wantState[step]) << step;
        EXPECT_EQ(InputManager::MenuInput(0)->SelectChanged(), wantChanged[step]) << step;
        EXPECT_EQ(InputManager::MenuInput(0)->NavItemSelectState(), wantState[step]) << step;
        EXPECT_EQ(InputManager::DetectMenuInputButtonPress(0), wantState[step] && wantChanged[step]) << step;
    }
}

// The default preset: each remote control reaches its party-game input; eNone is never held.
TEST_F(InputManagerTest, DefaultPartyGameMapping) {
    struct Case {
        u16 button;
        eQuorvaneInputs input;
    };
    const Case cases[] = {
        {WPAD_BUTTON_A, eButton1},      {WPAD_BUTTON_B, eButton2},          {WPAD_BUTTON_1, eButton3},
        {WPAD_BUTTON_2, eButton4},      {WPAD_BUTTON_PLUS, eButtonStart},   {WPAD_BUTTON_MINUS, eButtonSelect},
        {WPAD_BUTTON_UP, eDPadUp},      {WPAD_BUTTON_DOWN, eDPadDown},      {WPAD_BUTTON_LEFT, eDPadLeft},
        {WPAD_BUTTON_RIGHT, eDPadRight}, {WPAD_BUTTON_C, eTriggerLeft1},     {WPAD_BUTTON_Z, eTriggerRight1},
    };
    for (const Case& c : cases) {
        mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Buttons(c.button));
        Step();
        for (s32 i = eTriggerLeft1; i < eQuorvaneInputMax; ++i) {
            EXPECT_EQ(Button(static_cast<eQuorvaneInputs>(i)).State(), i == c.input) << c.button << " " << i;
        }
    }
    EXPECT_NEAR(InputManager::mQuorvaneStruct[0].TriggerRight1, 1.0f, 1e-4f);
    EXPECT_NEAR(InputManager::mQuorvaneStruct[0].TriggerLeft1, -1.0f, 1e-4f);
    EXPECT_FLOAT_EQ(InputManager::mQuorvaneStruct[0].TriggerLeft2, 0.0f);
    // HOME reaches only the menu record.
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Buttons(WPAD_BUTTON_HOME));
    Step();
    EXPECT_TRUE(InputManager::MenuInput(0)->HomeState());
    EXPECT_FALSE(InputManager::DetectMenuInputButtonPress(0));
    EXPECT_FALSE(Button(eNone).State() || Button(eNone).Changed());
    // The sticks rest at their centre and read (0, 0), while their raw button entry counts as held.
    EXPECT_FLOAT_EQ(InputManager::mQuorvaneStruct[0].LeftStickX, 0.0f);
    EXPECT_TRUE(Button(eLeftStickX).State());
}

// Party-game sticks: magnitude 0.29 reads (0, 0); a full diagonal reads length 1.
TEST_F(InputManagerTest, PartyGameStickDeadZone) {
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE), 3);
    StepWithStick(38, 0);  // about 0.289 right
    EXPECT_FLOAT_EQ(InputManager::mQuorvaneStruct[0].LeftStickX, 0.0f);
    EXPECT_FLOAT_EQ(InputManager::mQuorvaneStruct[0].LeftStickY, 0.0f);
    StepWithStick(127, 127);
    const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[0];
    EXPECT_NEAR(std::sqrt(input.LeftStickX * input.LeftStickX + input.LeftStickY * input.LeftStickY), 1.0f, 1e-5f);
    EXPECT_NEAR(input.LeftStickX, input.LeftStickY, 1e-6f);

    f32 x = 0.29f;
    f32 y = 0.0f;
    RadialDeadZone(x, y);
    EXPECT_EQ(x, 0.0f);
    x = 0.0f;
    y = -1.5f;
    RadialDeadZone(x, y);
    EXPECT_NEAR(y, -1.0f, 1e-6f);
}

// Menu directions: a diagonal stick past 0.3 on both axes after the 0.55 dead zone gives no direction;
// a straight push gives one; the cross pressed up and left together gives none, nor NavItem/ToggleNav.
TEST_F(InputManagerTest, MenuDirectionsAndDiagonals) {
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE), 4);
    const sLocalMenuInput& menu = *InputManager::MenuInput(0);
    StepWithStick(127, 0);  // stick Y 0 reads as down-neutral: bipolar about -0.008
    EXPECT_TRUE(menu.RightState());
    EXPECT_FALSE(menu.UpState() || menu.DownState() || menu.LeftState());
    EXPECT_FALSE(menu.ToggleNavCharactersState());  // the stick is not digital

    StepWithStick(127, 127);
    EXPECT_FALSE(menu.UpState() || menu.DownState() || menu.LeftState() || menu.RightState());
    EXPECT_TRUE(menu.RightChanged());

    StepWithStick(40, 0);  // inside the 0.55 dead zone
    EXPECT_FALSE(menu.RightState());

    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Buttons(WPAD_BUTTON_UP | WPAD_BUTTON_LEFT));
    mRemote.Add(0, RemoteFrame{}.Kind(WPAD_DEV_FREESTYLE).Buttons(WPAD_BUTTON_UP));
    Step();
    Step();
    EXPECT_FALSE(menu.UpState());
    EXPECT_FALSE(menu.NavItemUpState() || menu.ToggleNavLocationsState());
    Step();
    EXPECT_TRUE(menu.UpState() && menu.UpChanged());
    EXPECT_TRUE(menu.NavItemUpState());
}

// The menu pointer axes are the first pointer object of the record, which the layer takes from the
// remote-with-nunchuk samples: a remote alone leaves it 0, so both axes rest just above 0.
TEST_F(InputManagerTest, MenuPointerAxes) {
    mRemote.Add(0, RemoteFrame{}.Pointer(0.5f, 0.5f));
    mRemote.Step();
    PlatformPadManager::SetPointerActive(0, true);
    PlatformPadManager::Update();
    InputManager::Update();
    EXPECT_FLOAT_EQ(InputManager::MenuInput(0)->PointerX, 1.0f / 32767.0f);
    EXPECT_FLOAT_EQ(InputManager::MenuInput(0)->PointerY, 1.0f / 32767.0f);
}

// A disconnected controller reads released; the release is reported once.
TEST_F(InputManagerTest, DisconnectReleasesOnce) {
    mRemote.Hold(1, WPAD_BUTTON_B, 1).Add(1, RemoteFrame{}.Disconnected(), 2);
    Step();
    EXPECT_TRUE(Button(eButton2, 1).Pressed());
    EXPECT_EQ(InputManager::PlayerCount(), 2);
    Step();
    EXPECT_TRUE(Button(eButton2, 1).Released());
    EXPECT_EQ(InputManager::PlayerCount(), 0);
    EXPECT_EQ(InputManager::PlayerIndexToDeviceIndex(1), kNoDevice);
    Step();
    EXPECT_FALSE(Button(eButton2, 1).State() || Button(eButton2, 1).Changed());
}

// The free-roaming record: A drives several pairs; the Pinch pair copies SpellCancel.
TEST_F(InputManagerTest, FreeRoamingRecord) {
    mRemote.Hold(0, WPAD_BUTTON_A, 1).Hold(0, WPAD_BUTTON_MINUS | WPAD_BUTTON_RIGHT, 1);
    Step();
    const sLocalGameInput& game = InputManager::mGameStruct[0];
    EXPECT_TRUE(game.ActionPressed());             // input 14 from A
    EXPECT_TRUE(game.ManualTargettingPressed());   // input 37 from A
    EXPECT_TRUE(game.CombatDodgePressed());        // input 23 from A
    EXPECT_TRUE(game.SwitchTargetLeftState() == false);
    Step();
    EXPECT_TRUE(game.SummonHelperPressed());        // input 19 from Minus
    EXPECT_TRUE(game.SwitchTargetRightPressed());   // input 22 from cross right
    EXPECT_TRUE(game.ActionChanged() && !game.ActionState());
    EXPECT_EQ(game.PinchState(), game.SpellCancelState());
    EXPECT_FALSE(game.LMBState() || game.RMBState() || game.MouseGesturingState());
}

// Free-roaming axes: the camera pair switches the second stick to the camera axes with their dead zone.
TEST_F(InputManagerTest, AxialDeadZoneRule) {
    EXPECT_FLOAT_EQ(AxialDeadZone(0.29f, 0.3f, 0.7f), 0.0f);
    EXPECT_FLOAT_EQ(AxialDeadZone(-0.3f, 0.3f, 0.7f), 0.0f);
    EXPECT_FLOAT_EQ(AxialDeadZone(1.0f, 0.3f, 0.7f), (1.0f - 0.3f) / 0.7f);
    EXPECT_FLOAT_EQ(AxialDeadZone(-0.8f, 0.5f, 0.5f), (-0.8f + 0.5f) / 0.5f);
    f32 x = 0.3f;
    f32 y = 0.4f;
    ScaledDeadZoneMove(x, y, 0.55f);
    EXPECT_FLOAT_EQ(x, 0.0f);
    x = 0.6f;
    y = 0.8f;
    ScaledDeadZoneMove(x, y, 0.55f);
    EXPECT_NEAR(x, 0.6f, 1e-6f);
    EXPECT_NEAR(y, 0.8f, 1e-6f);
}

// Debug camera: while Pointer (B) is held, the pointer steers the rotation around the point where it
// was pressed; Attenuate halves it.
TEST_F(InputManagerTest, DebugCameraPointerSteering) {
    mRemote.Add(0, RemoteFrame{}.Buttons(WPAD_BUTTON_B).Pointer(0.0f, 0.0f));
    mRemote.Add(0, RemoteFrame{}.Buttons(WPAD_BUTTON_B).Pointer(0.0f, 0.0f));
    mRemote.Step();
    PlatformPadManager::SetPointerActive(0, true);
    PlatformPadManager::Update();
    InputManager::Update();
    const sLocalDebugInput& debug = InputManager::mDebugCamStruct[0];
    EXPECT_TRUE(debug.PointerPressed());
    f32 centreX = 0.0f;
    ASSERT_TRUE(PlatformPadManager::GetWiiCursorPositionNormalised(0, &centreX, nullptr, nullptr));
    EXPECT_FLOAT_EQ(gDebugCamCenterX[0], centreX);
    EXPECT_FLOAT_EQ(debug.RotLeftRight, 0.0f);
    Step();  // the smoothed cursor keeps moving toward the middle
    f32 x = 0.0f;
    ASSERT_TRUE(PlatformPadManager::GetWiiCursorPositionNormalised(0, &x, nullptr, nullptr));
    EXPECT_FLOAT_EQ(debug.RotLeftRight, 2.0f * (x - centreX));
}

// Timed rumble: a second controller is ignored while the first rumbles; repeating it renews strength
// and end time; it ends at its time, and pausing the game stops it.
TEST_F(InputManagerTest, TimedRumble) {
    Morwel::Clocks::ResetForTests();
    Testing::ManualClock clock(OSSecondsToTicks(10));
    mRemote.Add(0, RemoteFrame{}).Add(1, RemoteFrame{});
    Step();
    InputManager::DoRumble(0, 1.0f, 1.0f, false);
    EXPECT_TRUE(Platform::RemoteMotorOn(0));
    EXPECT_EQ(InputManager::mRumbleJoypad, 0);
    const f32 end = InputManager::mRumbleTime;
    InputManager::DoRumble(1, 1.0f, 1.0f, false);
    EXPECT_FALSE(Platform::RemoteMotorOn(1));
    EXPECT_EQ(InputManager::mRumbleJoypad, 0);

    clock.AdvanceMilliseconds(500);
    InputManager::DoRumble(0, 1.0f, 0.5f, false);
    EXPECT_FLOAT_EQ(InputManager::GetPlayerDeviceFFB(0)->mOscillationScalar, 0.5f);
    EXPECT_NEAR(InputManager::mRumbleTime, end + 0.5f, 1e-3f);
    InputManager::Update();  // oscillation: strength 0.5 alternates
    const bool first = Platform::RemoteMotorOn(0);
    InputManager::Update();
    EXPECT_NE(Platform::RemoteMotorOn(0), first);

    clock.AdvanceMilliseconds(1500);
    InputManager::Update();
    EXPECT_EQ(InputManager::mRumbleJoypad, -1);
    EXPECT_FALSE(Platform::RemoteMotorOn(0));

    InputManager::DoRumble(1, 5.0f, 1.0f, false);
    EXPECT_TRUE(Platform::RemoteMotorOn(1));
    GameState::SetPlatformTRCPaused(true);
    InputManager::Update();
    EXPECT_FALSE(Platform::RemoteMotorOn(1));
    EXPECT_EQ(InputManager::mRumbleJoypad, -1);
    EXPECT_FLOAT_EQ(InputManager::mRumbleTime, -1.0f);
    GameState::SetPlatformTRCPaused(false);
    Morwel::Clocks::ResetForTests();
}

// The disc-error thread stops all rumble (through the program's hook) while the main thread may still
// run its input passes and start rumble; both go through one lock, so neither sees half a change.
TEST_F(InputManagerTest, RumbleStopFromAnotherThread) {
    mRemote.Add(0, RemoteFrame{});
    Step();
    std::atomic<bool> done{false};
    std::thread discError([&done] {
        while (!done.load()) {
            InputManager::StopAllRumble();
        }
    });
    for (int i = 0; i < 2000; ++i) {
        InputManager::DoRumble(0, 1.0f, 0.5f, false);
        InputManager::UpdateRumble();
    }
    done.store(true);
    discError.join();
    InputManager::StopAllRumble();
    EXPECT_EQ(InputManager::mRumbleJoypad, -1);
    EXPECT_FALSE(Platform::RemoteMotorOn(0));
}

// Rumble is only started for players whose rumble is enabled and who have a device.
TEST_F(InputManagerTest, RumbleNeedsEnabledPlayerWithDevice) {
    mRemote.Add(0, RemoteFrame{});
    Step();
    InputManager::mRumbleEnabled[0] = false;
    InputManager::StartRumble(0, 1.0f, false);
    EXPECT_FALSE(Platform::RemoteMotorOn(0));
    InputManager::mRumbleEnabled[0] = true;
    InputManager::StartRumble(0, 1.0f, false);
    EXPECT_TRUE(Platform::RemoteMotorOn(0));
    InputManager::StopRumble(0);
    EXPECT_FALSE(Platform::RemoteMotorOn(0));
    EXPECT_EQ(InputManager::GetPlayerDeviceFFB(2), nullptr);
    InputManager::StartRumble(2, 1.0f, false);
    InputManager::DoRumble(9, 1.0f, 1.0f, false);
    EXPECT_EQ(InputManager::mRumbleJoypad, -1);
}

// Controller indices: out-of-range setters are refused; MenuInput(7) is pad 0's record.
TEST_F(InputManagerTest, ControllerIndices) {
    EXPECT_FALSE(InputManager::IsActiveControllerAssigned());
    InputManager::SetActiveControllerIndex(2);
    EXPECT_TRUE(InputManager::IsActiveControllerAssigned());
    EXPECT_EQ(InputManager::GetActiveControllerQuorvaneInput(), &InputManager::mQuorvaneStruct[2]);
    InputManager::SetActiveControllerIndex(9);
    EXPECT_EQ(InputManager::GetActiveControllerIndex(), 2);
    InputManager::ClearActiveControllerAssignment();
    EXPECT_FALSE(InputManager::IsActiveControllerAssigned());
    EXPECT_EQ(InputManager::GetActiveControllerIndex(), 2);
    InputManager::SetPrimaryControllerIndex(1);
    EXPECT_EQ(InputManager::GetPrimaryControllerIndex(), 1);
    EXPECT_EQ(InputManager::GetActiveControllerGameInput(), &InputManager::mGameStruct[1]);
    InputManager::SetPrimaryControllerIndex(4);
    EXPECT_EQ(InputManager::GetPrimaryControllerIndex(), 1);
    EXPECT_EQ(InputManager::MenuInput(7), InputManager::MenuInput(0));
}

// Presets: the party game's preset 1 maps nothing; the debug camera's preset is set for every player.
TEST_F(InputManagerTest, Presets) {
    EXPECT_EQ(InputManager::GetGamePresetCount(), 2u);
    EXPECT_EQ(InputManager::GetMenuPresetCount(), 1u);
    EXPECT_EQ(InputManager::GetDebugCamPresetCount(), 2u);
    InputManager::mQuorvaneControlMapper.SetPresetIndex(0, 1);
    mRemote.Hold(0, WPAD_BUTTON_A, 1);
    Step();
    for (s32 i = 0; i < eQuorvaneInputMax; ++i) {
        EXPECT_FALSE(Button(static_cast<eQuorvaneInputs>(i)).State()) << i;
    }
    InputManager::SetDebugCamPresetIndex(1);
    EXPECT_EQ(InputManager::GetDebugCamPresetIndex(), 1);
    EXPECT_EQ(InputManager::mDebugCamControlMapper.GetPresetIndex(3), 1);
    InputManager::SetMenuPresetIndex(2, 5);
    EXPECT_EQ(InputManager::GetMenuPresetIndex(2), 5);
    EXPECT_EQ(aInputMappings[14], eButtonSelect);
    EXPECT_EQ(aInputMappings[15], eButtonStart);
}

// The tester's injection sets both bits of the named pair in pad 0's record until the next update.
TEST_F(InputManagerTest, TesterInjection) {
    const CCLICallBackArg up("PadUp");
    EXPECT_EQ(InputManager::CLI_ButtonPressEvent(0, 0, nullptr), -1);
    EXPECT_EQ(InputManager::CLI_ButtonPressEvent(0, 1, &up), 0);
    EXPECT_TRUE(InputManager::MenuInput(0)->UpPressed());
    const CCLICallBackArg combat("Combat");
    EXPECT_EQ(InputManager::CLI_GameButtonPressEvent(0, 1, &combat), 0);
    EXPECT_TRUE(InputManager::mGameStruct[0].CombatButtonPressed());
    const CCLICallBackArg unknown("Jump");
    EXPECT_EQ(InputManager::CLI_ButtonPressEvent(0, 1, &unknown), 0);
    Step();
    EXPECT_FALSE(InputManager::MenuInput(0)->UpState());
}

}  // namespace
