/*
 * Turns controller state into per-controller records for the game, the menus, the debug camera and
 * Quorvane, and runs the rumble motors. Update first refreshes the remapper, then the four mappers
 * that draw on it, and last rebuilds the records from the mappers. A button is stored as a State
 * and a Changed bit, and Changed is found by comparing with the State left by the previous build,
 * so records must survive between steps and be built once per step. Timed rumble belongs to one
 * controller at a time and is guarded by a lock.
 */
#include "input/InputManager.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

#include "Common/PlatformTrace.h"
#include "Revolution/PlatformPadManager.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "input/InputTables.h"
#include "modules/CLI/CLICallBackArg.h"

// [SECTION] State

namespace {

constexpr u8 kPlayers = InputManager::kMaxControllers;

// Storage for the four mappers defined below, one buffer each. A size depends on the player and
// input counts, so each buffer must use the same counts as its mapper.
alignas(4) u8 GameControlMapperBuffer[cControlMapper::BufferSize(kPlayers, kGameGameInputs)];
alignas(4) u8 MenuControlMapperBuffer[cControlMapper::BufferSize(kPlayers, kMenuGameInputs)];
alignas(4) u8 DebugCamControlMapperBuffer[cControlMapper::BufferSize(kPlayers, kDebugCamGameInputs)];
alignas(4) u8 QuorvaneControlMapperBuffer[cControlMapper::BufferSize(kPlayers, kQuorvaneGameInputs)];

}  // namespace

bool InputManager::mInit = false;
bool InputManager::mRumbleEnabled[kMaxControllers] = {true, true, true, true};
// -1 means that no timed rumble is running; otherwise this is the clock time in seconds at which
// it ends.
f32 InputManager::mRumbleTime = -1.0f;
// This is a device number, not a player number: the rumble code converts it to a player before it
// looks up the enable flag and the motor. -1 means no owner.
s32 InputManager::mRumbleJoypad = -1;
u8 InputManager::mPrimaryControllerIndex = 0;
u8 InputManager::mActiveControllerIndex = 0;
bool InputManager::mActiveControllerAssigned = false;

cPlatformInput InputManager::mPlatformInput;
cDefaultRemapper InputManager::mDefaultRemapper;
cControlMapper InputManager::mGameControlMapper(&mDefaultRemapper, sGameInputs, sGamePresets, GameControlMapperBuffer,
                                                kPlayers, kGameGameInputs);
cControlMapper InputManager::mMenuControlMapper(&mDefaultRemapper, sMenuInputs, sMenuPresets, MenuControlMapperBuffer,
                                                kPlayers, kMenuGameInputs);
cControlMapper InputManager::mDebugCamControlMapper(&mDefaultRemapper, sDebugCamInputs, sDebugCamPresets,
                                                    DebugCamControlMapperBuffer, kPlayers, kDebugCamGameInputs);
cControlMapper InputManager::mQuorvaneControlMapper(&mDefaultRemapper, sQuorvaneInputs, sQuorvanePresets,
                                                    QuorvaneControlMapperBuffer, kPlayers, kQuorvaneGameInputs);

// These records carry the previous State bits into the next step, so clearing one makes a button
// that is still held look newly pressed.
sLocalGameInput InputManager::mGameStruct[kMaxControllers] = {};
sLocalMenuInput InputManager::mMenuStruct[kMaxControllers] = {};
sLocalDebugInput InputManager::mDebugCamStruct[kMaxControllers] = {};
sQuorvaneGameInput InputManager::mQuorvaneStruct[kMaxControllers] = {};

// Cursor position at the step the pointer button went down, per controller; the debug camera turns
// by the distance from it.
f32 gDebugCamCenterX[InputManager::kMaxControllers] = {};
f32 gDebugCamCenterY[InputManager::kMaxControllers] = {};

// [SECTION] Values

namespace {

// One pair of a record's button words fed by one game input.
struct PairSource {
    u8 word;
    u8 stateBit;
    u8 changedBit;
    // An index into the input table of one particular mapper, so equal numbers in the three tables
    // below are unrelated inputs.
    u16 gameInput;
};

// Bits 31 to 24 and 7 to 0 of word 0 are missing here because BuildMenuStruct works out those
// direction pairs itself. Input 7 appears twice and feeds both Select and NavItemSelect.
constexpr PairSource kMenuPairs[] = {
    {0, 23, 22, 7},   // Select
    {0, 21, 20, 8},   // MouseSelect
    {0, 19, 18, 9},   // Back
    {0, 17, 16, 12},  // DebugL2
    {0, 15, 14, 13},  // DebugR2
    {0, 13, 12, 6},   // Start
    {0, 11, 10, 10},  // Select2
    {0, 9, 8, 11},    // Home
    {1, 31, 30, 7},   // NavItemSelect
    {1, 29, 28, 14},  // PadL1
    {1, 27, 26, 15},  // PadR1
};

// In the last two entries the State bit is the lower one of the pair, so code must not assume that
// State sits on the odd bit of a game record.
constexpr PairSource kGamePairs[] = {
    {0, 31, 30, 12}, {0, 29, 28, 13}, {0, 27, 26, 14}, {0, 25, 24, 15}, {0, 23, 22, 16}, {0, 21, 20, 17},
    {0, 19, 18, 18}, {0, 17, 16, 19}, {0, 15, 14, 20}, {0, 13, 12, 21}, {0, 11, 10, 22}, {0, 9, 8, 37},
    {0, 7, 6, 38},   {0, 5, 4, 23},   {0, 3, 2, 24},   {0, 1, 0, 25},   {1, 31, 30, 26}, {1, 29, 28, 27},
    {1, 27, 26, 30}, {1, 25, 24, 31}, {1, 23, 22, 32}, {1, 21, 20, 33}, {1, 12, 13, 28}, {1, 10, 11, 29},
};

// Inputs 15 to 29 are left out because they are the movement and rotation axes that
// BuildDebugCamStruct reads.
constexpr PairSource kDebugPairs[] = {
    {0, 31, 30, 0},  {0, 29, 28, 1},  {0, 27, 26, 2},  {0, 25, 24, 3},  {0, 23, 22, 4},  {0, 21, 20, 5},
    {0, 19, 18, 6},  {0, 17, 16, 7},  {0, 15, 14, 8},  {0, 13, 12, 9},  {0, 11, 10, 10}, {0, 9, 8, 11},
    {0, 7, 6, 12},   {0, 5, 4, 13},   {0, 3, 2, 14},   {0, 1, 0, 30},   {1, 31, 30, 31}, {1, 29, 28, 32},
    {1, 27, 26, 33}, {1, 25, 24, 34}, {1, 23, 22, 35}, {1, 21, 20, 36}, {1, 19, 18, 37}, {1, 17, 16, 38},
    {1, 15, 14, 39}, {1, 13, 12, 40}, {1, 11, 10, 41}, {1, 9, 8, 43},   {1, 7, 6, 42},   {1, 5, 4, 44},
    {1, 3, 2, 45},
};

// Writes one pair: State from `held`, Changed when State differs from the previous step.
void UpdatePair(u32* words, u8 word, u8 stateBit, u8 changedBit, bool held) {
    // The old State must be read before it is overwritten, or Changed could never be set. A button
    // held for two steps gives State 1 Changed 1, then State 1 Changed 0, and on release State 0
    // Changed 1.
    const bool previous = InputBits::Get(words[word], stateBit);
    InputBits::Set(words[word], stateBit, held);
    InputBits::Set(words[word], changedBit, held != previous);
}

template <std::size_t N>
void UpdatePairs(u32* words, const PairSource (&pairs)[N], const cControlMapper& mapper, u8 controller) {
    for (const PairSource& pair : pairs) {
        // Any value other than zero counts as held, so an analog input listed here would have no
        // threshold.
        UpdatePair(words, pair.word, pair.stateBit, pair.changedBit, mapper.Value(controller, pair.gameInput) != 0);
    }
}

// Unipolar value: 0 to 1, 0 when the input is not present.
f32 Unipolar(const cControlMapper& mapper, u8 controller, u16 input) {
    if (!mapper.Present(controller, input)) {
        return 0.0f;
    }
    return static_cast<f32>(mapper.Value(controller, input)) / 65535.0f;
}

// Bipolar value: about -1 to +1, 0 when the input is not present.
f32 Bipolar(const cControlMapper& mapper, u8 controller, u16 input) {
    // An absent input must not reach the formula, where a raw 0 would read as a stick pushed fully
    // to the negative side.
    if (!mapper.Present(controller, input)) {
        return 0.0f;
    }
    // The centre is 32767: raw 0 gives -1, 32767 gives 0, and 65535 gives slightly more than 1.
    return static_cast<f32>(static_cast<s32>(mapper.Value(controller, input)) - 32767) / 32767.0f;
}

// One axis from a digital pair and an analog stick: the stronger direction wins.
f32 Axis(const cControlMapper& mapper, u8 controller, u16 positive, u16 negative, u16 analog) {
    // With the stick at 0.4 and the positive button held, p is 1 and n is 0, so the result is 1.
    // With the stick at -0.6 and no button, p is 0 and n is -0.6, so the result is -0.6. When both
    // buttons are held the two sides tie at 1 and the negative one is returned.
    const f32 a = Bipolar(mapper, controller, analog);
    const f32 p = std::max(Unipolar(mapper, controller, positive), a);
    const f32 n = std::min(a, -Unipolar(mapper, controller, negative));
    return p > -n ? p : n;
}

f32 NowSeconds() { return Morwel::Clocks::Time::GetTimeStamp().Get_s(); }

bool ValidController(s32 controller) { return controller >= 0 && controller < InputManager::kMaxControllers; }

}  // namespace

// Keeps the direction and rescales the length so that it grows from 0 at the edge of the dead zone
// to 1 at full push. With a dead zone of 0.2, (0.6, 0) becomes (0.5, 0). The dead zone must be
// above 0 and below 1: at 0 a centred stick would divide by zero, and at 1 the scale would.
void ScaledDeadZoneMove(f32& x, f32& y, f32 deadZone) {
    const f32 magnitude = std::sqrt(x * x + y * y);
    if (magnitude < deadZone) {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    // Magnitudes over 1 are cut first, so a corner reading of (1, 1) comes out with length 1,
    // about 0.71 on each axis.
    const f32 length = (std::min(magnitude, 1.0f) - deadZone) / (1.0f - deadZone);
    x = x / magnitude * length;
    y = y / magnitude * length;
}

void RadialDeadZone(f32& x, f32& y) {
    const f32 magnitude = std::sqrt(x * x + y * y);
    if (magnitude < InputManager::kStickDeadZone) {
        x = 0.0f;
        y = 0.0f;
        return;
    }
    // The factor 1/0.7 brings a full push to exactly 1 only for a dead zone of 0.3, so the
    // constant and this factor have to change together.
    const f32 length = (std::min(magnitude, 1.0f) - InputManager::kStickDeadZone) * (1.0f / 0.7f);
    x = x / magnitude * length;
    y = y / magnitude * length;
}

// Treats one axis alone and subtracts the threshold so that the output starts from 0 without a
// jump. With threshold 0.3 and range 0.7, 0.65 gives 0.5 and -1 gives -1. The result is not
// clamped; range should be 1 minus threshold for a full push to reach 1.
f32 AxialDeadZone(f32 value, f32 threshold, f32 range) {
    if (value > -threshold && value < threshold) {
        return 0.0f;
    }
    return value > 0.0f ? (value - threshold) / range : (value + threshold) / range;
}

// [SECTION] Lifecycle

void InputManager::Init() {
    // The platform input is set up before the remapper, which is handed a pointer to it.
    mPlatformInput.Init();
    mDefaultRemapper.Init(&mPlatformInput);
    mInit = true;
    ResetRumble();
    for (bool& enabled : mRumbleEnabled) {
        enabled = true;
    }
}

void InputManager::Deinit() {
    // The motors are stopped while the platform input is still up, since they are reached through
    // it.
    StopAllRumble();
    mPlatformInput.Deinit();
    mInit = false;
}

// Puts the static state back by hand, as the class has no instance to recreate. It uses
// ResetRumble and not StopAllRumble, so it sends no command to a motor.
void InputManager::ResetForTests() {
    mInit = false;
    for (bool& enabled : mRumbleEnabled) {
        enabled = true;
    }
    ResetRumble();
    mPrimaryControllerIndex = 0;
    mActiveControllerIndex = 0;
    mActiveControllerAssigned = false;
    mPlatformInput = cPlatformInput();
    mDefaultRemapper = cDefaultRemapper();
    mGameControlMapper.ClearBuffer(true);
    mMenuControlMapper.ClearBuffer(true);
    mDebugCamControlMapper.ClearBuffer(true);
    mQuorvaneControlMapper.ClearBuffer(true);
    std::memset(mGameStruct, 0, sizeof(mGameStruct));
    std::memset(mMenuStruct, 0, sizeof(mMenuStruct));
    std::memset(mDebugCamStruct, 0, sizeof(mDebugCamStruct));
    std::memset(mQuorvaneStruct, 0, sizeof(mQuorvaneStruct));
    std::memset(gDebugCamCenterX, 0, sizeof(gDebugCamCenterX));
    std::memset(gDebugCamCenterY, 0, sizeof(gDebugCamCenterY));
}

void InputManager::Update() {
    mDefaultRemapper.Update();
    // Rumble finds its motor through the remapper's player and device numbers, so it runs after
    // the remapper has been refreshed.
    UpdateRumble();
    mGameControlMapper.Update();
    mMenuControlMapper.Update();
    mDebugCamControlMapper.Update();
    mQuorvaneControlMapper.Update();
    for (u8 controller = 0; controller < kMaxControllers; ++controller) {
        BuildGameStruct(controller);
        BuildMenuStruct(controller);
        BuildQuorvaneStruct(controller);
    }
    // Called once, outside the loop, because it goes through the controllers itself.
    BuildDebugCamStruct();
}

// [SECTION] Records

void InputManager::BuildQuorvaneStruct(u8 controller) {
    const cControlMapper& m = mQuorvaneControlMapper;
    sQuorvaneGameInput& input = mQuorvaneStruct[controller];
    input.LeftStickX = Bipolar(m, controller, eLeftStickX);
    input.LeftStickY = Bipolar(m, controller, eLeftStickY);
    input.RightStickX = Bipolar(m, controller, eRightStickX);
    input.RightStickY = Bipolar(m, controller, eRightStickY);
    // The triggers use the bipolar scale too: a raw 0 reads as -1, while an absent trigger reads
    // as 0. They get no dead zone.
    input.TriggerLeft1 = Bipolar(m, controller, eTriggerLeft1);
    input.TriggerRight1 = Bipolar(m, controller, eTriggerRight1);
    input.TriggerLeft2 = Bipolar(m, controller, eTriggerLeft2);
    input.TriggerRight2 = Bipolar(m, controller, eTriggerRight2);
    RadialDeadZone(input.LeftStickX, input.LeftStickY);
    RadialDeadZone(input.RightStickX, input.RightStickY);
    for (u16 i = 0; i < eQuorvaneInputMax; ++i) {
        sQuorvaneGameButton& button = input.aButtons[i];
        // The eNone slot is held released whatever the mapper reports, so a lookup of "no input"
        // never reads as pressed.
        if (i == eNone) {
            button.Set(false, false);
            continue;
        }
        const bool held = m.Value(controller, i) != 0;
        // State() is evaluated before Set runs, so the comparison is still with the previous step.
        button.Set(held, held != button.State());
    }
}

void InputManager::BuildMenuStruct(u8 controller) {
    const cControlMapper& m = mMenuControlMapper;
    sLocalMenuInput& input = mMenuStruct[controller];

    f32 x = Axis(m, controller, 4, 3, 5);
    f32 y = Axis(m, controller, 1, 0, 2);  // negative is up
    // The dead zone is applied to both axes together, and the 0.3 limits below are compared with
    // the rescaled values. For any dead zone above 0, the stick therefore has to travel further
    // than 0.3 before a direction counts.
    ScaledDeadZoneMove(x, y, cJoypadDeadzone);

    bool up = m.Value(controller, 0) != 0;
    bool down = m.Value(controller, 1) != 0;
    bool left = m.Value(controller, 3) != 0;
    bool right = m.Value(controller, 4) != 0;
    up = up || y < -0.3f;
    down = down || y > 0.3f;
    left = left || x < -0.3f;
    right = right || x > 0.3f;
    // The flags add up as integers, so two or more directions release all four. Rolling the stick
    // from right to a diagonal clears the right State bit and sets its Changed bit, as if it had
    // been let go.
    if (up + down + left + right > 1) {
        up = down = left = right = false;  // no diagonals
    }
    UpdatePair(input.mButtons, 0, 31, 30, up);
    UpdatePair(input.mButtons, 0, 29, 28, down);
    UpdatePair(input.mButtons, 0, 27, 26, left);
    UpdatePair(input.mButtons, 0, 25, 24, right);

    // This second set of directions uses the direction inputs alone and ignores the stick axes, so
    // a push that comes only through inputs 2 or 5 moves the first set and not this one.
    bool navLeft = m.Value(controller, 3) != 0;
    bool navRight = m.Value(controller, 4) != 0;
    bool navUp = m.Value(controller, 0) != 0;
    bool navDown = m.Value(controller, 1) != 0;
    if (navLeft + navRight + navUp + navDown > 1) {
        navLeft = navRight = navUp = navDown = false;
    }
    UpdatePair(input.mButtons, 0, 7, 6, navLeft);
    UpdatePair(input.mButtons, 0, 5, 4, navRight);
    UpdatePair(input.mButtons, 0, 3, 2, navUp);
    UpdatePair(input.mButtons, 0, 1, 0, navDown);

    UpdatePairs(input.mButtons, kMenuPairs, m, controller);
    // The pointer gets no dead zone. An absent pointer reads 0, the same as a centred one, so
    // these values alone cannot tell the two apart.
    input.PointerX = Bipolar(m, controller, 16);
    input.PointerY = Bipolar(m, controller, 17);
}

void InputManager::BuildGameStruct(u8 controller) {
    const cControlMapper& m = mGameControlMapper;
    sLocalGameInput& input = mGameStruct[controller];

    // The buttons come first because the pinch and camera tests below read the bits written here.
    UpdatePairs(input.mButtons, kGamePairs, m, controller);
    input.SetPinch(input.SpellCancelState(), input.SpellCancelChanged());

    input.MoveUpDown = Axis(m, controller, 2, 1, 0);
    input.MoveLeftRight = Axis(m, controller, 5, 4, 3);
    RadialDeadZone(input.MoveUpDown, input.MoveLeftRight);

    const f32 p = Axis(m, controller, 8, 7, 6);
    const f32 q = Axis(m, controller, 11, 10, 9);
    // The same two axes drive either the wand or the camera, chosen by the camera button, and the
    // unused side is zeroed so that no old value lingers. The camera ignores the first half of the
    // travel: 0.75 gives (0.75 - 0.5) / 0.5 = 0.5.
    if (!input.CameraState()) {
        input.WandUpDown = p;
        input.WandLeftRight = q;
        input.CameraUpDown = 0.0f;
        input.CameraLeftRight = 0.0f;
    } else {
        input.CameraUpDown = AxialDeadZone(p, 0.5f, 0.5f);
        input.CameraLeftRight = AxialDeadZone(q, 0.5f, 0.5f);
        input.WandUpDown = 0.0f;
        input.WandLeftRight = 0.0f;
    }
    RadialDeadZone(input.WandUpDown, input.WandLeftRight);

    // Flight reads the move axes again, because MoveUpDown and MoveLeftRight have already been
    // through the radial dead zone. Here each axis has its own, so a slight sideways drift during
    // a full pitch is dropped.
    input.FlightPitchUpDown = AxialDeadZone(Axis(m, controller, 2, 1, 0), 0.3f, 0.7f);
    input.FlightYawLeftRight = AxialDeadZone(Axis(m, controller, 5, 4, 3), 0.3f, 0.7f);
}

void InputManager::BuildDebugCamStruct() {
    const cControlMapper& m = mDebugCamControlMapper;
    for (u8 controller = 0; controller < kMaxControllers; ++controller) {
        sLocalDebugInput& input = mDebugCamStruct[controller];
        input.ForwardsBackwards = Axis(m, controller, 17, 16, 15);
        input.LeftRight = Axis(m, controller, 20, 19, 18);
        RadialDeadZone(input.ForwardsBackwards, input.LeftRight);
        input.RotLeftRight = Axis(m, controller, 26, 25, 24);
        input.RotUpDown = Axis(m, controller, 29, 28, 27);
        RadialDeadZone(input.RotLeftRight, input.RotUpDown);
        input.UpDown = AxialDeadZone(Axis(m, controller, 23, 22, 21), 0.3f, 0.7f);

        // This must come before the pointer code below, which reads the Pointer and Attenuate bits
        // of this step.
        UpdatePairs(input.mButtons, kDebugPairs, m, controller);

        f32 x = -1.0f;
        f32 y = -1.0f;
        const bool valid = PlatformPadManager::GetWiiCursorPositionNormalised(controller, &x, &y, nullptr);
        if (valid && input.PointerState()) {
            // State and Changed together mark the step of the press, when the current cursor
            // position becomes the centre; rotation is therefore 0 on that step.
            if (input.PointerChanged()) {
                gDebugCamCenterX[controller] = x;
                gDebugCamCenterY[controller] = y;
            }
            const f32 scale = input.AttenuateState() ? 0.5f : 1.0f;
            // Replaces the stick rotation while the pointer button is held. With the centre at 0.5
            // and x at 0.75 the result is 0.5, or 0.25 when attenuated. The vertical axis is
            // negated, so a growing y turns the other way.
            input.RotLeftRight = 2.0f * scale * (x - gDebugCamCenterX[controller]);
            input.RotUpDown = -2.0f * scale * (y - gDebugCamCenterY[controller]);
        }
    }
}

// [SECTION] Queries

u32 InputManager::GetGamePresetCount() { return mGameControlMapper.GetPresetCount(); }
u32 InputManager::GetMenuPresetCount() { return mMenuControlMapper.GetPresetCount(); }
u32 InputManager::GetDebugCamPresetCount() { return mDebugCamControlMapper.GetPresetCount(); }
u8 InputManager::GetGamePresetIndex(u8 player) { return mGameControlMapper.GetPresetIndex(player); }
void InputManager::SetGamePresetIndex(u8 player, u8 preset) { mGameControlMapper.SetPresetIndex(player, preset); }
u8 InputManager::GetMenuPresetIndex(u8 player) { return mMenuControlMapper.GetPresetIndex(player); }
void InputManager::SetMenuPresetIndex(u8 player, u8 preset) { mMenuControlMapper.SetPresetIndex(player, preset); }
// Player 0 can answer for all, because the setter below gives every player the same preset.
u8 InputManager::GetDebugCamPresetIndex() { return mDebugCamControlMapper.GetPresetIndex(0); }

void InputManager::SetDebugCamPresetIndex(u8 preset) {
    for (u8 player = 0; player < kMaxControllers; ++player) {
        mDebugCamControlMapper.SetPresetIndex(player, preset);
    }
}

u8 InputManager::PlayerCount() { return mDefaultRemapper.PlayerCount(); }
u32 InputManager::PlayerDeviceType(u8 player) { return mDefaultRemapper.PlayerDeviceType(player); }
u8 InputManager::PlayerIndexToDeviceIndex(u8 player) { return mDefaultRemapper.PlayerIndexToDeviceIndex(player); }
u8 InputManager::DeviceIndexToPlayerIndex(u8 device) { return mDefaultRemapper.DeviceIndexToPlayerIndex(device); }
u32 InputManager::DeviceCount() { return mPlatformInput.DeviceCount(); }
u32 InputManager::DeviceType(u32 device) { return mPlatformInput.DeviceType(device); }

// A pad number out of range falls back to the first record, so the result is never null.
sLocalMenuInput* InputManager::MenuInput(u32 pad) { return &mMenuStruct[pad < kMaxControllers ? pad : 0]; }

sLocalMenuInput* InputManager::GetActiveControllerMenuInput() { return MenuInput(mActiveControllerIndex); }

// The active index is used unchecked here and in the game version below; this holds because both
// setters refuse an index of 4 or more.
sQuorvaneGameInput* InputManager::GetActiveControllerQuorvaneInput() { return &mQuorvaneStruct[mActiveControllerIndex]; }

sLocalGameInput* InputManager::GetActiveControllerGameInput() { return &mGameStruct[mActiveControllerIndex]; }

bool InputManager::DetectMenuInputButtonPress(u32 pad) {
    const sLocalMenuInput* input = MenuInput(pad);
    // Pairs sit at even/odd bit positions; the Home pair (bits 9 and 8 of the first word) is left out.
    for (u32 word = 0; word < 2; ++word) {
        for (u32 bit = 1; bit < 32; bit += 2) {
            if (word == 0 && bit == 9) {
                continue;
            }
            // In each menu pair State is the odd bit and Changed the even bit below it. Both must
            // be set, so only a press that began in this step counts, not a button still held or
            // just released.
            if (InputBits::Get(input->mButtons[word], bit) && InputBits::Get(input->mButtons[word], bit - 1)) {
                return true;
            }
        }
    }
    return false;
}

void InputManager::SetActiveControllerIndex(u8 index) {
    if (index >= kMaxControllers) {
        PlatformTrace("InputManager::SetActiveControllerIndex - WARNING controller %u is not 0 to 3\n", index);
        return;
    }
    mActiveControllerIndex = index;
    mActiveControllerAssigned = true;
}

void InputManager::SetPrimaryControllerIndex(u8 index) {
    if (index >= kMaxControllers) {
        PlatformTrace("InputManager::SetPrimaryControllerIndex - WARNING controller %u is not 0 to 3\n", index);
        return;
    }
    mPrimaryControllerIndex = index;
    // Choosing the primary controller also makes it the active one, whereas
    // SetActiveControllerIndex leaves the primary as it was.
    mActiveControllerIndex = index;
    mActiveControllerAssigned = true;
}

// [SECTION] Rumble

cDeviceFFB* InputManager::GetPlayerDeviceFFB(u8 player) {
    // Goes from player to device to motor, and gives null for a player without a device, which
    // callers must test.
    const u8 device = mDefaultRemapper.PlayerIndexToDeviceIndex(player);
    if (device == kNoDevice || device >= cPlatformInput::kDeviceCount) {
        return nullptr;
    }
    return mPlatformInput.GetDeviceFFB(device);
}

namespace {

// The rumble state and motors are also stopped from the disc-error thread (through the program's
// hook) while the main thread may still be updating them.
std::recursive_mutex& RumbleLock() {
    // The lock has to be recursive because StopAllRumble and UpdateRumble call ResetRumble while
    // they hold it. Being a local static, it is built on first use, and C++ makes that
    // construction thread-safe.
    static std::recursive_mutex lock;
    return lock;
}

}  // namespace

// Starts a motor without an end time: UpdateRumble times out only what DoRumble began, so this
// runs until StopRumble, StopAllRumble or a pause stops it.
void InputManager::StartRumble(s32 player, f32 strength, bool unused) {
    std::lock_guard<std::recursive_mutex> lock(RumbleLock());
    (void)unused;
    if (!ValidController(player) || !mRumbleEnabled[player]) {
        return;
    }
    if (cDeviceFFB* ffb = GetPlayerDeviceFFB(static_cast<u8>(player))) {
        ffb->StartMotor(strength);
    }
}

void InputManager::StopRumble(s32 player) {
    std::lock_guard<std::recursive_mutex> lock(RumbleLock());
    if (!ValidController(player) || !mRumbleEnabled[player]) {
        return;
    }
    if (cDeviceFFB* ffb = GetPlayerDeviceFFB(static_cast<u8>(player))) {
        ffb->HardStopMotor();
    }
}

void InputManager::DoRumble(s32 controller, f32 duration, f32 strength, bool unused) {
    std::lock_guard<std::recursive_mutex> lock(RumbleLock());
    (void)unused;
    if (!ValidController(controller)) {
        return;
    }
    // While one controller owns the timed rumble, requests for another are dropped, not queued.
    if (mRumbleJoypad != -1 && mRumbleJoypad != controller) {
        return;
    }
    const u8 player = DeviceIndexToPlayerIndex(static_cast<u8>(controller));
    cDeviceFFB* ffb = GetPlayerDeviceFFB(player);
    // A new owner gets its motor started and its oscillation restarted. A repeated call for the
    // current owner changes only the strength, so the running oscillation is not broken.
    if (controller != mRumbleJoypad) {
        if (ffb != nullptr) {
            if (player < kMaxControllers && mRumbleEnabled[player]) {
                ffb->StartMotor(strength);
            }
            ffb->ResetOscillation();
        }
    } else if (ffb != nullptr) {
        ffb->mOscillationScalar = strength;
    }
    // The end time is replaced, not extended: a 0.5 second request made with 2 seconds left ends
    // the rumble after 0.5 seconds.
    mRumbleTime = NowSeconds() + duration;
    mRumbleJoypad = controller;
}

// Forgets the timed rumble but sends nothing to the motor, so a caller that wants silence must
// stop the motor itself.
void InputManager::ResetRumble() {
    std::lock_guard<std::recursive_mutex> lock(RumbleLock());
    mRumbleJoypad = -1;
    mRumbleTime = -1.0f;
}

void InputManager::StopAllRumble() {
    std::lock_guard<std::recursive_mutex> lock(RumbleLock());
    ResetRumble();
    // Goes through devices and not players, so motors with no player assigned and players with
    // rumble disabled are covered too.
    for (u32 device = 0; device < cPlatformInput::kDeviceCount; ++device) {
        mPlatformInput.GetDeviceFFB(device)->StopMotor();
    }
}

void InputManager::UpdateRumble() {
    std::lock_guard<std::recursive_mutex> lock(RumbleLock());
    // A pause stops every motor and drops the timed rumble, so the remaining time is not resumed
    // afterwards.
    if (GameState::IsPaused()) {
        ResetRumble();
        for (u32 device = 0; device < cPlatformInput::kDeviceCount; ++device) {
            mPlatformInput.GetDeviceFFB(device)->StopMotor();
        }
        return;
    }
    if (mRumbleTime != -1.0f && mRumbleTime - NowSeconds() > 0.0f) {
        const u8 player = DeviceIndexToPlayerIndex(static_cast<u8>(mRumbleJoypad));
        cDeviceFFB* ffb = GetPlayerDeviceFFB(player);
        if (ffb != nullptr && player < kMaxControllers && mRumbleEnabled[player]) {
            ffb->UpdateOscillation();
        }
        return;
    }
    // Reached when the time has run out or nothing was running. With no owner it does nothing,
    // which leaves a motor begun by StartRumble alone.
    if (mRumbleJoypad != -1) {
        const u8 player = DeviceIndexToPlayerIndex(static_cast<u8>(mRumbleJoypad));
        cDeviceFFB* ffb = GetPlayerDeviceFFB(player);
        if (ffb != nullptr && player < kMaxControllers && mRumbleEnabled[player]) {
            ffb->HardStopMotor();
        }
        ResetRumble();
    }
}

// [SECTION] Automatic tester

namespace {

struct NamedPair {
    const char* name;
    u8 word;
    u8 stateBit;
    u8 changedBit;
};

// The bit numbers must match those that BuildMenuStruct and kMenuPairs write, or a name would
// press a different button.
constexpr NamedPair kMenuNames[] = {
    {"PadUp", 0, 31, 30},  {"PadDown", 0, 29, 28},     {"PadLeft", 0, 27, 26}, {"PadRight", 0, 25, 24},
    {"Select", 0, 23, 22}, {"MouseSelect", 0, 21, 20}, {"Start", 0, 13, 12},   {"Back", 0, 19, 18},
    {"L2", 0, 17, 16},     {"R2", 0, 15, 14},
};

// These have to agree with the bits in kGamePairs in the same way.
constexpr NamedPair kGameNames[] = {
    {"WandInOut", 0, 23, 22}, {"ResetCamera", 0, 21, 20},      {"Run", 0, 25, 24},
    {"Talk", 0, 29, 28},      {"Combat", 0, 19, 18},           {"SwitchTargetLeft", 0, 13, 12},
    {"SwitchTargetRight", 0, 11, 10},
};

template <std::size_t N>
s32 InjectPress(u32* words, const NamedPair (&names)[N], s32 count, const CCLICallBackArg* args) {
    // Only a missing argument gives -1; a name that is not in the table changes nothing and still
    // returns 0.
    if (count < 1 || args == nullptr || args[0].String() == nullptr) {
        return -1;
    }
    for (const NamedPair& pair : names) {
        if (std::strcmp(args[0].String(), pair.name) == 0) {
            // Both bits are set so that the button reads as newly pressed. The press lasts until
            // the next Update, which writes State from the real input: if that is not held, the
            // button then shows as released with Changed set.
            InputBits::Set(words[pair.word], pair.stateBit, true);
            InputBits::Set(words[pair.word], pair.changedBit, true);
        }
    }
    return 0;
}

}  // namespace

s32 InputManager::CLI_ButtonPressEvent(u32 context, s32 count, const CCLICallBackArg* args) {
    (void)context;
    // The press goes to the record of controller 0, whichever controller is active.
    return InjectPress(mMenuStruct[0].mButtons, kMenuNames, count, args);
}

s32 InputManager::CLI_GameButtonPressEvent(u32 context, s32 count, const CCLICallBackArg* args) {
    (void)context;
    return InjectPress(mGameStruct[0].mButtons, kGameNames, count, args);
}
