#pragma once
// The television screen as the rest of the system reads it; Screen::Open sets these up.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

enum eTvAspectType : s32 {
    eTVASPECT_4_3 = 0,
    eTVASPECT_16_9 = 1,
};

class Screen {
public:
    enum eTvSystemType : s32 {
        eTVSYSTEM_PAL = 0,
        eTVSYSTEM_NTSC = 1,
        eTVSYSTEM_PAL60 = 2,
        eTVSYSTEM_PROGRESSIVE480P = 3,
        eTVSYSTEM_PROGRESSIVE525P = 4,
        eTVSYSTEM_PROGRESSIVE720P = 5,
        eTVSYSTEM_VGA = 6,
    };
    // Opens the screen (ScreenOpen.cpp): size, television system and refresh rate, aspect from the
    // console's settings; the renderer counts as set up afterwards.
    static void Open(u32 width, u32 height, u32, u32, eTvSystemType tvMode, bool, bool, s16, bool,
                     Zeph::Allocator::ITaggedAllocator* allocator);

    static float m_TVSystemRefreshRate;  // 59.94 for the 60 Hz systems, 50 for PAL
    static s32 m_TVSystemType;           // 1 NTSC, 0 PAL at 50 Hz, 2 PAL at 60 Hz
    static eTvAspectType m_TVAspectType;
    static u16 current_ScreenWidth;      // pixels
    static u16 current_ScreenHeight;     // pixels
};
