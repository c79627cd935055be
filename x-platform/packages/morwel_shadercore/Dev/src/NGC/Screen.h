#pragma once
// The television screen as the rest of the system reads it; Screen::Open sets these up.
#include "platform/types.h"

enum eTvAspectType : s32 {
    eTVASPECT_4_3 = 0,
    eTVASPECT_16_9 = 1,
};

class Screen {
public:
    static float m_TVSystemRefreshRate;  // 59.94 for the 60 Hz systems, 50 for PAL
    static s32 m_TVSystemType;           // 1 NTSC, 0 PAL at 50 Hz, 2 PAL at 60 Hz
    static eTvAspectType m_TVAspectType;
    static u16 current_ScreenWidth;      // pixels
    static u16 current_ScreenHeight;     // pixels
};
