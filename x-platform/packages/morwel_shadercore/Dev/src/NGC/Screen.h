#pragma once
// Video output for the whole program: the television mode from the console's format and settings, the
// one external frame buffer, the start-up GX FIFO. Open runs once at start-up, before Scene::Init; the
// frame builder reads the render mode, the picture size and CurrentBuffer every frame afterwards.
#include "platform/gx.h"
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
    // Opens video output (ScreenOpen.cpp). The size, television system, flags and 16-bit value are not
    // read: the mode comes from the console (SetDispEnv). No memory for the frame buffer or the FIFO
    // stops the program.
    static void Open(u32 width, u32 height, u32 colourPsm, u32 depthPsm, eTvSystemType tvMode, bool, bool, s16, bool,
                     Zeph::Allocator::ITaggedAllocator* allocator);
    // Chooses and configures the video mode; after switching an interlaced output to progressive scan it
    // waits 100 retraces for the television, polling the reset check each time.
    static void SetDispEnv(u32, u32 copyFiltersEnabled);
    static void SetupCopyFilters(bool enabled);
    // The progressive-scan setting is on and a component cable is connected.
    static bool GetIsProgressive();
    // VIFlush, then the next vertical retrace. Returns 0.
    static s32 WaitVSync();

    // Polls the power and reset buttons; installed by start-up (the button handler lives above this
    // package). Null polls nothing.
    using ResetCheck = void (*)();
    static ResetCheck ms_pResetCheck;
    // The graphics heap's C allocation, for the external frame buffer; installed by start-up. Null takes
    // the frame buffer from Open's allocator.
    using GraphicsMalloc = void* (*)(std::size_t size);
    static GraphicsMalloc ms_pGraphicsMalloc;

    static GXRenderModeObj rmodeobj;
    static GXRenderModeObj* rmode;
    static u16 current_ScreenWidth;   // pixels
    static u16 current_ScreenHeight;  // pixels
    static u16 current_PSM;
    static u16 current_zPSM;
    static u16 Dither_Enable;
    static s16 current_InterlaceMode;  // 1 interlaced, 2 progressive
    static s16 current_FieldMode;
    static s32 m_TVSystemType;  // an eTvSystemType
    static eTvAspectType m_TVAspectType;
    static float m_TVSystemRefreshRate;  // 59.94 or 50.0
    static s32 mDisplayOffsetX;
    static s32 mDisplayOffsetY;
    static bool mbCopyFiltersEnabled;
    static u8* FrameBuffer1;
    static u8* CurrentBuffer;  // the buffer every display copy writes and the television shows
    static u32 current_fbSize;
    static void* DefaultFifo_ua;
    static u8* DefaultFifo;
    static GXFifoObj* DefaultFifoObj;

    // Tests only: back to the state before Open (the blocks Open took stay with their heaps).
    static void ResetForTests();
};

namespace BorderFlash {
enum eBorderColours : s32 { eBLACK = 0, eRED, eGREEN, eBLUE, eYELLOW, eMAGENTA, eCYAN, eWHITE };
// The allocators and the heap manager call it when they fail or start; it shows nothing.
void FlashColours(eBorderColours first, eBorderColours second, bool);
}  // namespace BorderFlash

// The texture manager's fatal report: texture memory is a fixed budget with no way back once exhausted.
[[noreturn]] void OutOfTextureMemory();
