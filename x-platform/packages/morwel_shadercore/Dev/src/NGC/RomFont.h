#pragma once
// Text written straight into a video frame buffer with the console's ROM font, without the graphics
// processor: the disc-error screens.
//  - Store keeps the band of the picture under the message box, shows the frame buffer (the screen's
//    own, or one taken here) and paints a framed black box over rows 240 to 315; Printf draws centred
//    grey-scale lines into it; Restore puts the band back and releases the store and the font;
//    RestoreFrameBuffer frees a frame buffer taken here.
//  - Memory comes from the OS heap, or, while the scene runs, from the end of the frame's primitive
//    memory (m_FontAlloc_Offset bytes borrowed), given back in the reverse order of taking it.
//  - Every pixel write is clipped to the frame buffer. Texts from data (localised messages) are passed
//    as "%s" arguments, never as the format.
//  - Called from the disc-error thread while the main thread is parked; the lines shown are kept for
//    inspection and each new text is written once to the system report.
#include <string>
#include <vector>

#include "platform/types.h"

class GCROMFONT {
public:
    struct Line {
        s16 x;
        s16 y;
        std::string text;
    };

    static void Store();
    static void Printf(s16 x, s16 y, const char* format, ...) __attribute__((format(printf, 3, 4)));
    // Draws text centred on (*x, *y); the positions are only read.
    static void putString(const s16* x, const s16* y, const char* text);
    static void PaintBackground(u32 x, u32 y, u32 height);
    static void Restore();
    static void Init(u32 xfbWidth, u32 fbSize);
    static u8* SetFrameBuffer();
    static void RestoreFrameBuffer();

    // The message screen's lines, top to bottom; empty while no message screen is prepared.
    static std::vector<Line> Lines();
    // Every text drawn where the screen did not already show it, in order, since the last reset.
    static std::vector<std::string> History();
    static bool IsStored();

    // Tests only: no screen, no history, nothing held (the memory goes with the test's heaps).
    static void ResetForTests();

    static constexpr u32 kStoreRow = 238;
    static constexpr u32 kStoreRows = 80;
    static constexpr u32 kBoxMargin = 14;
    static constexpr u32 kBoxRow = 240;
    static constexpr u32 kBoxRows = 76;
    static constexpr u32 kTextBytes = 256;

    static u32 XfbWidth;
    static u32 m_fbSize;
    static f32 g_FontScaleX;
    static f32 g_FontScaleY;
    static u8* g_fontData_ua;
    static u8* g_fontData;
    static u8* m_xfb_ua;
    static u8* m_xfb;
    static u8* m_ScreenStore;
    static bool m_bStored;
    static bool bSceneInit;
    static u32 m_FontAlloc_Offset;
};
