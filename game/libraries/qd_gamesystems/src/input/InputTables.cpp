/*
 * Constant tables for the control mappers: flags per game input and rules saying which device
 * control drives which input, plus the button slot table. Flags are found by input number and
 * rules carry that same number, so renumbering an input means changing both tables.
 */
#include "input/InputTables.h"

#include "ControlMapper/ControlMapper.h"
#include "input/InputRecords.h"

namespace {

// Device control `control` drives game input `input`.
constexpr u32 R(u32 control, u32 input) { return (control << 16) | input; }
constexpr u32 SEP = cControlMapper::kSeparator;
constexpr u32 END = cControlMapper::kEndOfTable;
// Game inputs no rule distinguishes read flag 0xFF (bit 0 set).
constexpr u8 X = 0xFF;

}  // namespace

// Slots 0 to 13 equal the enum value minus 4, but the last two swap: slot 14 gives 19, slot 15
// gives 18.
constexpr eQuorvaneInputs aInputMappings[16] = {
    eTriggerLeft1, eTriggerRight1, eTriggerLeft2, eTriggerRight2, eTriggerLeft3, eTriggerRight3, eDPadUp, eDPadDown,
    eDPadLeft,     eDPadRight,     eButton1,      eButton2,       eButton3,      eButton4,       eButtonSelect, eButtonStart};

// X equals the closing 0xFF, so eNone's entry looks like the end; take the length from the count.
constexpr u8 sQuorvaneInputs[kQuorvaneGameInputs + 1] = {2, 2, 2, 2, 1, 1, 1, 1, 1, 1, 0,
                                                          0, 0, 0, 1, 1, 1, 1, 1, 1, X, 0xFF};

constexpr u8 sMenuInputs[kMenuGameInputs + 1] = {0, 0, 2, 0, 0, 2, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 0, 0, 0xFF};

constexpr u8 sGameInputs[kGameGameInputs + 1] = {
    2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0,                          // inputs 0 to 11
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // inputs 12 to 31
    0, 0, 1, 1, 1,                                               // inputs 32 to 36
    X, X, X, X, X, X,                                            // inputs 37 to 42
    0xFF};

constexpr u8 sDebugCamInputs[kDebugCamGameInputs + 1] = {
    1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1,  // inputs 0 to 14
    2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0, 2, 0, 0,  // inputs 15 to 29
    X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X, X,  // inputs 30 to 49
    0xFF};

// R(16, eTriggerLeft1) packs to 0x00100004. The right stick and the second and third triggers have
// no rule here.
constexpr u32 sQuorvanePresets[16] = {R(1, eLeftStickX),    R(2, eLeftStickY),  R(16, eTriggerLeft1), R(28, eTriggerRight1),
                                      R(9, eDPadUp),        R(10, eDPadDown),   R(11, eDPadLeft),     R(12, eDPadRight),
                                      R(17, eButton1),      R(18, eButton2),    R(19, eButton3),      R(20, eButton4),
                                      R(13, eButtonStart),  R(15, eButtonSelect), SEP,                END};

// Inputs 14 and 15 are flagged but have no rule.
constexpr u32 sMenuPresets[17] = {R(9, 0),  R(10, 1), R(11, 3), R(12, 4),  R(1, 5),  R(13, 6),  R(17, 7),  R(15, 8), R(18, 9),
                                  R(16, 10), R(14, 11), R(20, 12), R(19, 13), R(2, 2), R(29, 16), R(30, 17), END};

// One control may drive several inputs: 17 feeds 37, 13, 14 and 23.
constexpr u32 sGamePresets[18] = {R(1, 3),  R(2, 0),   R(17, 37), R(19, 16), R(15, 19), R(28, 15),
                                  R(16, 17), R(18, 20), R(17, 13), R(17, 14), R(12, 22), R(11, 21),
                                  R(17, 23), R(25, 9),  R(26, 6),  R(28, 18), SEP,       END};

// Several controls may also share an input: 14 and 13 both drive 2, 20 and 24 drive 11, 19 and 23
// drive 12.
constexpr u32 sDebugCamPresets[21] = {R(15, 0),  R(28, 1),  R(14, 2),  R(13, 2),  R(19, 12), R(20, 11), R(16, 13),
                                      R(17, 14), R(18, 6),  R(12, 9),  R(11, 10), R(24, 11), R(23, 12), R(1, 18),
                                      R(2, 15),  R(25, 24), R(26, 27), R(9, 22),  R(10, 23), SEP,       END};
