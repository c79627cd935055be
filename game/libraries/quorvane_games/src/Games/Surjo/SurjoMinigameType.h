#pragma once
// What a minigame of the tweezers game reports, and which minigame it is.
#include "platform/types.h"

enum MinigameResult : u32 {
    MINIGAME_FAILED = 0,
    MINIGAME_SUCCEEDED = 1,
};

enum SurjoMinigameType : u32 {
    SURJO_MINIGAME_CAVITY_SELECTION = 0,
    SURJO_MINIGAME_EXTRACTION = 1,
    SURJO_MINIGAME_PULSE = 2,
    SURJO_MINIGAME_PUMP = 3,
    SURJO_MINIGAME_ANAESTHETIC = 4,
    SURJO_MINIGAME_SWAB = 5,
    SURJO_MINIGAME_GERM = 6,
    SURJO_MINIGAME_CAVITY_SNAP = 7,
    SURJO_MINIGAME_COUNT = 8,
};
