/*
 * Brings the display up: it settles the video mode, takes memory for the external frame buffer and
 * the GX FIFO, starts GX, clears both frame buffers to black and only then shows the picture. Each
 * step needs the one before: the buffer size comes from the mode SetDispEnv chose, GXInit needs
 * the FIFO memory, and the drawing state needs GXInit.
 */
#include <cstdint>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"
#include "NGC/Screen.h"
#include "platform/cache.h"
#include "platform/os_report.h"
#include "platform/vi.h"

namespace {

// The start-up FIFO has been captured (once only, even when Open is repeated in tests).
bool bDefaultAttached = true;

constexpr u32 kDefaultFifoSize = 0x10000;

[[noreturn]] void OutOfMemory() {
    PlatformTrace("Screen::Open() - out of memory!\n");
    OSPanic(__FILE__, __LINE__, "Screen::Open() - out of memory!\n");
}

}  // namespace

void Screen::Open(u32, u32, u32 colourPsm, u32 depthPsm, eTvSystemType, bool, bool, s16, bool,
                  Zeph::Allocator::ITaggedAllocator* allocator) {
    current_FieldMode = 0;
    mDisplayOffsetX = 0;
    mDisplayOffsetY = 0;
    current_InterlaceMode = GetIsProgressive() ? 2 : 1;
    SetDispEnv(0, 1);

    // Two bytes a pixel, with the width rounded up to a multiple of 16: 640 x 448 gives 573440
    // bytes, 640 x 512 gives 655360.
    current_fbSize = ((rmodeobj.fbWidth + 15u) & ~15u) * rmodeobj.xfbHeight * 2u;
    if (ms_pGraphicsMalloc != nullptr) {
        // Only the size is passed, so the hook itself has to provide the 32-byte alignment that
        // the allocator branch asks for with a tag.
        FrameBuffer1 = static_cast<u8*>(ms_pGraphicsMalloc(current_fbSize));
    } else if (allocator != nullptr) {
        const Zeph::TagValuePair align(Zeph::kTagAlignment, static_cast<s32>(32));
        Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>("ShaderCore::Screen::FrameBuffer"));
        name.mNext = &align;
        FrameBuffer1 = static_cast<u8*>(allocator->Alloc(current_fbSize, name));
    }
    if (FrameBuffer1 == nullptr) OutOfMemory();
    CurrentBuffer = FrameBuffer1;

    if (allocator != nullptr) {
        const Zeph::TagValuePair line(Zeph::kTagSourceLine, static_cast<s32>(__LINE__));
        Zeph::TagValuePair file(Zeph::kTagSourceFile, static_cast<const void*>("screen"));
        file.mNext = &line;
        Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>("ShaderCore::Screen::Open"));
        name.mNext = &file;
        DefaultFifo_ua = allocator->Alloc(kDefaultFifoSize + 0x1F, name);
    }
    // The FIFO has no source but the allocator, so a first Open with a null one stops here even if
    // the hook supplied the frame buffer.
    if (DefaultFifo_ua == nullptr) OutOfMemory();
    // Rounds up to 32 bytes, using the 0x1F spare ones: a block whose address ends in 0x04 puts
    // the FIFO at 0x20. DefaultFifo_ua keeps the pointer the allocator returned.
    DefaultFifo = reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(DefaultFifo_ua) + 31) & ~std::uintptr_t{31});
    DCFlushRange(DefaultFifo, kDefaultFifoSize);
    DefaultFifoObj = GXInit(DefaultFifo, kDefaultFifoSize);

    GXSetViewport(0.0f, 0.0f, rmodeobj.fbWidth, rmodeobj.efbHeight, 0.0f, 1.0f);
    GXSetScissor(0, 0, rmodeobj.fbWidth, rmodeobj.efbHeight);
    GXSetDispCopySrc(0, 0, rmodeobj.fbWidth, rmodeobj.efbHeight);
    GXSetDispCopyDst(rmodeobj.fbWidth, rmodeobj.xfbHeight);
    GXSetDispCopyYScale(static_cast<f32>(rmodeobj.xfbHeight) / static_cast<f32>(rmodeobj.efbHeight));
    GXSetCopyFilter(rmodeobj.aa, rmodeobj.sample_pattern, TRUE, rmodeobj.vfilter);
    GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR);
    GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF);
    // Twice: the external and the embedded frame buffer both start black.
    GXCopyDisp(CurrentBuffer, TRUE);
    // The first copy carries whatever the embedded buffer held and clears it afterwards; this one
    // is sure to write black.
    GXCopyDisp(CurrentBuffer, TRUE);
    GXSetDispCopyGamma(0);
    GXDisableBreakPt();
    // Waits for the GPU, so the copies are finished before the buffer is shown below.
    GXDrawDone();

    // True means the capture is still to be done; a repeated Open skips it.
    if (bDefaultAttached) {
        GXGetCPUFifo(DefaultFifoObj);
        GXGetGPFifo(DefaultFifoObj);
        bDefaultAttached = false;
        DCFlushRange(DefaultFifo, kDefaultFifoSize);
    }

    VISetNextFrameBuffer(FrameBuffer1);
    CurrentBuffer = FrameBuffer1;
    VIFlush();
    VIWaitForRetrace();
    if ((static_cast<u32>(rmodeobj.viTVmode) & 1u) != 0) VIWaitForRetrace();

    // Recorded only: the embedded buffer's pixel format was fixed above, whatever the caller
    // passed.
    current_PSM = static_cast<u16>(colourPsm);
    current_zPSM = static_cast<u16>(depthPsm);
    Dither_Enable = 0;
}
