#pragma once
// The input records the input manager rebuilds once per logic step.
// Every button is a pair of bits in a 32-bit word: State (held this step) and Changed (State differs from
// the previous step). Pressed this step = both; released this step = Changed without State. A pair's
// State bit is the higher of its two bits (bit 31 is the word's most significant bit) unless noted.
#include "platform/types.h"

// The party game's 21 game inputs, in mapper order.
enum eQuorvaneInputs : s32 {
    eLeftStickX = 0,
    eLeftStickY = 1,
    eRightStickX = 2,
    eRightStickY = 3,
    eTriggerLeft1 = 4,
    eTriggerRight1 = 5,
    eTriggerLeft2 = 6,
    eTriggerRight2 = 7,
    eTriggerLeft3 = 8,
    eTriggerRight3 = 9,
    eDPadUp = 10,
    eDPadDown = 11,
    eDPadLeft = 12,
    eDPadRight = 13,
    eButton1 = 14,
    eButton2 = 15,
    eButton3 = 16,
    eButton4 = 17,
    eButtonStart = 18,
    eButtonSelect = 19,
    eNone = 20,
    eQuorvaneInputMax = 21,
};

// A game's button slots 0 to 15 as party-game inputs (slot 14 Select, slot 15 Start).
extern const eQuorvaneInputs aInputMappings[16];

namespace InputBits {
constexpr bool Get(u32 word, u32 bit) { return ((word >> bit) & 1u) != 0; }
constexpr void Set(u32& word, u32 bit, bool on) { word = on ? (word | (1u << bit)) : (word & ~(1u << bit)); }
}  // namespace InputBits

// Accessors of one pair: <Name>State(), <Name>Changed(), Set<Name>(state, changed).
#define QD_INPUT_PAIR(Name, Word, StateBit, ChangedBit)                                                  \
    bool Name##State() const { return InputBits::Get(mButtons[Word], StateBit); }                       \
    bool Name##Changed() const { return InputBits::Get(mButtons[Word], ChangedBit); }                   \
    bool Name##Pressed() const { return Name##State() && Name##Changed(); }                             \
    void Set##Name(bool state, bool changed) {                                                           \
        InputBits::Set(mButtons[Word], StateBit, state);                                                 \
        InputBits::Set(mButtons[Word], ChangedBit, changed);                                             \
    }

// One button of the party-game record: State is bit 31, Changed bit 30.
struct sQuorvaneGameButton {
    u32 mBits;

    bool State() const { return InputBits::Get(mBits, 31); }
    bool Changed() const { return InputBits::Get(mBits, 30); }
    bool Pressed() const { return State() && Changed(); }
    bool Released() const { return !State() && Changed(); }
    void Set(bool state, bool changed) {
        InputBits::Set(mBits, 31, state);
        InputBits::Set(mBits, 30, changed);
    }
};

// The party game's record, one per controller.
struct sQuorvaneGameInput {
    f32 LeftStickX;  // -1..+1 after the radial dead zone
    f32 LeftStickY;
    f32 RightStickX;
    f32 RightStickY;
    f32 TriggerLeft1;  // -1 released .. +1 held; 0 when unmapped
    f32 TriggerRight1;
    f32 TriggerLeft2;
    f32 TriggerRight2;
    sQuorvaneGameButton aButtons[eQuorvaneInputMax];  // by eQuorvaneInputs; eNone is never held
};
static_assert(sizeof(sQuorvaneGameInput) == 116);

// The menu record read by the UI engine, one per controller.
struct sLocalMenuInput {
    f32 PointerX;  // -1..+1
    f32 PointerY;
    u32 mButtons[2];

    QD_INPUT_PAIR(Up, 0, 31, 30)
    QD_INPUT_PAIR(Down, 0, 29, 28)
    QD_INPUT_PAIR(Left, 0, 27, 26)
    QD_INPUT_PAIR(Right, 0, 25, 24)
    QD_INPUT_PAIR(Select, 0, 23, 22)
    QD_INPUT_PAIR(MouseSelect, 0, 21, 20)
    QD_INPUT_PAIR(Back, 0, 19, 18)
    QD_INPUT_PAIR(DebugL2, 0, 17, 16)
    QD_INPUT_PAIR(DebugR2, 0, 15, 14)
    QD_INPUT_PAIR(Start, 0, 13, 12)
    QD_INPUT_PAIR(Select2, 0, 11, 10)
    QD_INPUT_PAIR(Home, 0, 9, 8)
    QD_INPUT_PAIR(ToggleNavLocations, 0, 7, 6)
    QD_INPUT_PAIR(ToggleNavCharacters, 0, 5, 4)
    QD_INPUT_PAIR(NavItemUp, 0, 3, 2)
    QD_INPUT_PAIR(NavItemDown, 0, 1, 0)
    QD_INPUT_PAIR(NavItemSelect, 1, 31, 30)
    QD_INPUT_PAIR(PadL1, 1, 29, 28)
    QD_INPUT_PAIR(PadR1, 1, 27, 26)
};
static_assert(sizeof(sLocalMenuInput) == 16);

// The free-roaming record of the older game, one per controller.
struct sLocalGameInput {
    f32 MoveUpDown;
    f32 MoveLeftRight;
    f32 FlightPitchUpDown;
    f32 FlightYawLeftRight;
    f32 WandUpDown;
    f32 WandLeftRight;
    f32 CameraUpDown;
    f32 CameraLeftRight;
    u32 mButtons[2];

    QD_INPUT_PAIR(SpellCancel, 0, 31, 30)
    QD_INPUT_PAIR(Talk, 0, 29, 28)
    QD_INPUT_PAIR(Action, 0, 27, 26)
    QD_INPUT_PAIR(Run, 0, 25, 24)
    QD_INPUT_PAIR(WandInOut, 0, 23, 22)
    QD_INPUT_PAIR(ResetCamera, 0, 21, 20)
    QD_INPUT_PAIR(CombatButton, 0, 19, 18)
    QD_INPUT_PAIR(SummonHelper, 0, 17, 16)
    QD_INPUT_PAIR(Camera, 0, 15, 14)
    QD_INPUT_PAIR(SwitchTargetLeft, 0, 13, 12)
    QD_INPUT_PAIR(SwitchTargetRight, 0, 11, 10)
    QD_INPUT_PAIR(ManualTargetting, 0, 9, 8)
    QD_INPUT_PAIR(ActivateCamera, 0, 7, 6)
    QD_INPUT_PAIR(CombatDodge, 0, 5, 4)
    QD_INPUT_PAIR(CombatDodgeLeft, 0, 3, 2)
    QD_INPUT_PAIR(CombatDodgeRight, 0, 1, 0)
    QD_INPUT_PAIR(CombatAttack, 1, 31, 30)
    QD_INPUT_PAIR(CombatDefend, 1, 29, 28)
    QD_INPUT_PAIR(WandKeyA, 1, 27, 26)
    QD_INPUT_PAIR(WandKeyB, 1, 25, 24)
    QD_INPUT_PAIR(WandKeyC, 1, 23, 22)
    QD_INPUT_PAIR(WandKeyD, 1, 21, 20)
    // A copy of the SpellCancel pair.
    bool PinchState() const { return InputBits::Get(mButtons[1], 15); }
    bool PinchStateChanged() const { return InputBits::Get(mButtons[1], 14); }
    void SetPinch(bool state, bool changed) {
        InputBits::Set(mButtons[1], 15, state);
        InputBits::Set(mButtons[1], 14, changed);
    }
    // These two keep their State below their Changed bit.
    QD_INPUT_PAIR(SmokeClearLeft, 1, 12, 13)
    QD_INPUT_PAIR(SmokeClearRight, 1, 10, 11)
    // Never written: they stay 0.
    bool MouseGesturingState() const { return InputBits::Get(mButtons[1], 19); }
    bool LMBState() const { return InputBits::Get(mButtons[1], 18); }
    bool LMBChanged() const { return InputBits::Get(mButtons[1], 17); }
    bool RMBState() const { return InputBits::Get(mButtons[1], 16); }
};
static_assert(sizeof(sLocalGameInput) == 40);

// The debug camera's record, one per controller.
struct sLocalDebugInput {
    u32 mButtons[2];
    f32 ForwardsBackwards;
    f32 LeftRight;
    f32 UpDown;
    f32 RotLeftRight;
    f32 RotUpDown;

    QD_INPUT_PAIR(Toggle1, 0, 31, 30)
    QD_INPUT_PAIR(Toggle2, 0, 29, 28)
    QD_INPUT_PAIR(Teleport, 0, 27, 26)
    QD_INPUT_PAIR(Signpost, 0, 25, 24)
    QD_INPUT_PAIR(ToggleRender, 0, 23, 22)
    QD_INPUT_PAIR(XZOffset, 0, 21, 20)
    QD_INPUT_PAIR(Pointer, 0, 19, 18)
    QD_INPUT_PAIR(NextObj, 0, 17, 16)
    QD_INPUT_PAIR(PrevObj, 0, 15, 14)
    QD_INPUT_PAIR(Amplify, 0, 13, 12)
    QD_INPUT_PAIR(Attenuate, 0, 11, 10)
    QD_INPUT_PAIR(ZoomIn, 0, 9, 8)
    QD_INPUT_PAIR(ZoomOut, 0, 7, 6)
    QD_INPUT_PAIR(Screenshot, 0, 5, 4)
    QD_INPUT_PAIR(SingleStep, 0, 3, 2)
    QD_INPUT_PAIR(LeftButtonsUp, 0, 1, 0)
    QD_INPUT_PAIR(LeftButtonsDown, 1, 31, 30)
    QD_INPUT_PAIR(LeftButtonsLeft, 1, 29, 28)
    QD_INPUT_PAIR(LeftButtonsRight, 1, 27, 26)
    QD_INPUT_PAIR(RightButtonsUp, 1, 25, 24)
    QD_INPUT_PAIR(RightButtonsDown, 1, 23, 22)
    QD_INPUT_PAIR(RightButtonsLeft, 1, 21, 20)
    QD_INPUT_PAIR(RightButtonsRight, 1, 19, 18)
    QD_INPUT_PAIR(ShoulderButtonsTopLeft, 1, 17, 16)
    QD_INPUT_PAIR(ShoulderButtonsTopRight, 1, 15, 14)
    QD_INPUT_PAIR(ShoulderButtonsBottomLeft, 1, 13, 12)
    QD_INPUT_PAIR(ShoulderButtonsBottomRight, 1, 11, 10)
    QD_INPUT_PAIR(SelectButton, 1, 9, 8)
    QD_INPUT_PAIR(StartButton, 1, 7, 6)
    QD_INPUT_PAIR(LeftStickButton, 1, 5, 4)
    QD_INPUT_PAIR(RightStickButton, 1, 3, 2)
};
static_assert(sizeof(sLocalDebugInput) == 28);
