#pragma once
// The video interface. Nothing reaches a screen: the layer keeps what the console would show.
//  - VISetBlack, VISetNextFrameBuffer and VIConfigure change pending settings; VIFlush commits
//    them, and the next retrace shows them.
//  - Retraces fall due 60 times a second (50 in the PAL 50 Hz modes) from the first VI call; a thread
//    waiting for one raises it itself when it falls due, and a ticker thread raises those nobody
//    waits for, up to a few periods late. Otherwise only when a test raises them
//    (Platform::ViSetManualRetrace), or whenever a thread waits for one (Platform::ViSetDeterministic).
//    The pre- and post-retrace callbacks run with interrupts disabled on the thread that raises the
//    retrace; the simulated GPU reads its FIFO between them.
#include <cstdint>

#include "platform/types.h"

// Television formats as VIGetTvFormat reports them.
constexpr u32 VI_NTSC = 0;
constexpr u32 VI_PAL = 1;
constexpr u32 VI_MPAL = 2;
constexpr u32 VI_EURGB60 = 5;

// Scan modes as VIGetScanMode reports them.
constexpr u32 VI_INTERLACE = 0;
constexpr u32 VI_NON_INTERLACE = 1;  // double-strike
constexpr u32 VI_PROGRESSIVE = 2;

constexpr u32 VI_TVMODE(u32 format, u32 scan) { return (format << 2) + scan; }

extern "C" {

// A television mode: the format in bits 2 and up, the scan mode in bits 0 and 1.
typedef enum VITVMode {
    VI_TVMODE_NTSC_INT = VI_TVMODE(VI_NTSC, VI_INTERLACE),
    VI_TVMODE_NTSC_DS = VI_TVMODE(VI_NTSC, VI_NON_INTERLACE),
    VI_TVMODE_NTSC_PROG = VI_TVMODE(VI_NTSC, VI_PROGRESSIVE),
    VI_TVMODE_PAL_INT = VI_TVMODE(VI_PAL, VI_INTERLACE),
    VI_TVMODE_PAL_DS = VI_TVMODE(VI_PAL, VI_NON_INTERLACE),
    VI_TVMODE_MPAL_INT = VI_TVMODE(VI_MPAL, VI_INTERLACE),
    VI_TVMODE_MPAL_DS = VI_TVMODE(VI_MPAL, VI_NON_INTERLACE),
    VI_TVMODE_MPAL_PROG = VI_TVMODE(VI_MPAL, VI_PROGRESSIVE),
    VI_TVMODE_EURGB60_INT = VI_TVMODE(VI_EURGB60, VI_INTERLACE),
    VI_TVMODE_EURGB60_DS = VI_TVMODE(VI_EURGB60, VI_NON_INTERLACE),
    VI_TVMODE_EURGB60_PROG = VI_TVMODE(VI_EURGB60, VI_PROGRESSIVE),
} VITVMode;

typedef enum VIXFBMode {
    VI_XFBMODE_SF = 0,  // single field
    VI_XFBMODE_DF = 1,  // double field
} VIXFBMode;

// The render mode shared by the video interface and the graphics processor.
typedef struct _GXRenderModeObj {
    VITVMode viTVmode;
    u16 fbWidth;
    u16 efbHeight;
    u16 xfbHeight;
    u16 viXOrigin;
    u16 viYOrigin;
    u16 viWidth;
    u16 viHeight;
    VIXFBMode xFBmode;
    u8 field_rendering;
    u8 aa;
    u8 sample_pattern[12][2];
    u8 vfilter[7];
} GXRenderModeObj;

// Called at every retrace with the retrace count, on the thread that raises the retrace.
typedef void (*VIRetraceCallback)(u32 retraceCount);

void VIInit();
void VIConfigure(const GXRenderModeObj* mode);
void VIFlush();
void VISetBlack(BOOL black);
// `frameBuffer` must be 32-byte aligned.
void VISetNextFrameBuffer(void* frameBuffer);
// Returns once the next retrace, callbacks included, is over.
void VIWaitForRetrace();
u32 VIGetRetraceCount();
// The previous callback.
VIRetraceCallback VISetPreRetraceCallback(VIRetraceCallback callback);
VIRetraceCallback VISetPostRetraceCallback(VIRetraceCallback callback);
// The console's television format, from the settings (VI_NTSC, VI_PAL, VI_MPAL, VI_EURGB60).
u32 VIGetTvFormat();
// The scan mode of the committed television mode.
u32 VIGetScanMode();
// 1 when a component cable is connected (so progressive output follows the setting); 1 unless a
// test says otherwise (Platform::ViSetDTVStatus).
u32 VIGetDTVStatus();

}  // extern "C"

namespace Platform {

struct VideoOutput {
    bool black = true;
    void* frameBuffer = nullptr;
    u32 tvMode = VI_TVMODE_NTSC_INT;
    u16 fbWidth = 0;
    u16 xfbHeight = 0;
};
// What the television shows since the last retrace, and what VIFlush committed for the next one.
VideoOutput ViShown();
VideoOutput ViCommitted();

// Tests: with manual retraces on, the timer stops and only ViRaiseRetrace raises a retrace, on
// the caller's thread.
void ViSetManualRetrace(bool manual);
void ViRaiseRetrace();
// Paced retraces the ticker raised because nobody waited for them.
u32 ViRetracesRaisedByTicker();
// Threads blocked in VIWaitForRetrace.
u32 ViRetraceWaiters();
// Deterministic retraces: no timer; a thread that waits for a retrace (VIWaitForRetrace) raises it
// itself, so frames run as fast as the host allows and in a reproducible order. Off restarts the timer.
void ViSetDeterministic(bool deterministic);
// Tests: what VIGetDTVStatus reports (0 = no component cable).
void ViSetDTVStatus(u32 status);
// Tests only: stops the timer, drops the callbacks and returns to the state before VIInit.
void ViReset();

}  // namespace Platform
