#pragma once
// The vocabulary shared by the state manager, its state plugins and its transitions: the five states,
// the prods (bit values, so that a reaction row holds a mask of them), a state's responses, its physics
// options and the two kinds of transition.
#include "platform/types.h"

namespace PossibleStates {
enum EPossibleStates : s32 { STATE_A = 0, STATE_B = 1, STATE_C = 2, STATE_D = 3, STATE_E = 4, ePossibleStates_LIMIT = 5 };
}  // namespace PossibleStates

namespace ProdTypes {
enum EProdTypes : u32 {
    NONE = 1,  // never queued
    PROD_SPELL_3 = 2,
    PROD_SPELL_1 = 4,
    PROD_SPELL_0 = 8,
    PROD_SPELL_4 = 16,
    PROD_SPELL_5 = 32,
    PROD_SPELL_2 = 64,
    INTERACTION = 128,
    KNOCKED = 256,
    DELAY_TIMER = 512,
    RANDOM_TIMER = 1024,
    SPECIAL_A = 2048,
    SPECIAL_B = 4096,
    PROD_SPELL_2_CANCEL = 8192,
    SNAPPED_TO = 16384,
    UNSNAPPED_FROM = 32768,
    HIT_BY_SHOT = 65536,
};
}  // namespace ProdTypes

enum EProdResponses : u32 {
    NO_EFFECT = 0,
    START_LOOPING = 1,
    STOP_LOOPING = 2,
    TOGGLE_LOOPING = 3,
    NUDGE = 4,  // the state's nudge animation; the state stays
    TO_STATE_A = 5,
    TO_STATE_B = 6,
    TO_STATE_C = 7,
    TO_STATE_D = 8,
    TO_STATE_E = 9,
    eProdResponses_LIMIT = 10,
};

enum EStatePhysicsOptions : u32 { PHYSICS_DEFAULT = 0, PHYSICS_OFF = 1, KEYFRAMED = 2 };

enum EStateTransitions : u32 { ANIMATION = 0, WINDUP = 1 };

// The letter a state's animation names use.
constexpr char StateLetter(s32 state) { return static_cast<char>('A' + state); }
