#pragma once
// The four-board connect game's class-wide settings that the shell reads.
#include "platform/types.h"

class Quadrel {
public:
    // The game-show type asked for on the command line; 0 when none.
    static s32 m_cliGameShowType;
};
