/*
 * Picks a television mode from the console's format, 60 Hz, scan and aspect settings and turns it
 * into the one render mode object that VI and GX take their sizes from. SetDispEnv chooses, has
 * SetupCopyFilters fill in the filter part, then configures VI and waits for the output to settle.
 * The state is static and shared with Screen::Open, which sets the display offsets before
 * SetDispEnv and sizes its frame buffer after it.
 */
#include "NGC/Screen.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/os_report.h"
#include "platform/sc.h"
#include "platform/vi.h"

GXRenderModeObj Screen::rmodeobj{};
GXRenderModeObj* Screen::rmode = &Screen::rmodeobj;
u16 Screen::current_ScreenWidth = 640;
u16 Screen::current_ScreenHeight = 448;
u16 Screen::current_PSM = 0;
u16 Screen::current_zPSM = 0;
u16 Screen::Dither_Enable = 0;
s16 Screen::current_InterlaceMode = 1;
s16 Screen::current_FieldMode = 0;
s32 Screen::m_TVSystemType = Screen::eTVSYSTEM_NTSC;
eTvAspectType Screen::m_TVAspectType = eTVASPECT_4_3;
float Screen::m_TVSystemRefreshRate = 59.94f;
s32 Screen::mDisplayOffsetX = 0;
s32 Screen::mDisplayOffsetY = 0;
bool Screen::mbCopyFiltersEnabled = true;
u8* Screen::FrameBuffer1 = nullptr;
u8* Screen::CurrentBuffer = nullptr;
u32 Screen::current_fbSize = 0;
void* Screen::DefaultFifo_ua = nullptr;
u8* Screen::DefaultFifo = nullptr;
GXFifoObj* Screen::DefaultFifoObj = nullptr;
Screen::ResetCheck Screen::ms_pResetCheck = nullptr;
Screen::GraphicsMalloc Screen::ms_pGraphicsMalloc = nullptr;

namespace {

// Sample positions in twelfths of a pixel, three for each of four pixels. The 6 used when
// filtering is off is the pixel centre.
constexpr u8 kFilteredPattern[12][2] = {{3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10},
                                        {9, 2}, {3, 6}, {9, 10}, {9, 2}, {3, 6}, {9, 10}};
// Both filters sum to 64, which keeps the picture's brightness. This one gives 12/64 to each
// neighbouring line (4 + 8) and 40/64 to the line itself; the plain one has zeros for the
// neighbours, so lines do not blend.
constexpr u8 kFilteredVFilter[7] = {4, 8, 12, 16, 12, 8, 4};
constexpr u8 kPlainVFilter[7] = {0, 0, 21, 22, 21, 0, 0};

// About 1.7 seconds at 59.94 retraces a second.
constexpr u32 kProgressiveLockRetraces = 100;

}  // namespace

bool Screen::GetIsProgressive() { return SCGetProgressiveMode() == SC_PROGRESSIVE_MODE_ON && VIGetDTVStatus() != 0; }

// Only fills rmodeobj. GX sees a change when GXSetCopyFilter is next given these arrays, as Open
// does after SetDispEnv.
void Screen::SetupCopyFilters(bool enabled) {
    mbCopyFiltersEnabled = enabled;
    for (u32 i = 0; i < 12; ++i) {
        rmodeobj.sample_pattern[i][0] = enabled ? kFilteredPattern[i][0] : 6;
        rmodeobj.sample_pattern[i][1] = enabled ? kFilteredPattern[i][1] : 6;
    }
    std::memcpy(rmodeobj.vfilter, enabled ? kFilteredVFilter : kPlainVFilter, sizeof(rmodeobj.vfilter));
}

void Screen::SetDispEnv(u32, u32 copyFiltersEnabled) {
    rmode = &rmodeobj;
    const bool progressive = GetIsProgressive();
    VITVMode mode;
    u16 maxWidth = 720;
    u16 maxHeight = 480;
    u16 pictureHeight = 448;
    // Formats other than NTSC, PAL and EuRGB60 (MPAL) are shown as NTSC: same lines and refresh.
    if (VIGetTvFormat() == VI_PAL || VIGetTvFormat() == VI_EURGB60) {
        if (SCGetEuRgb60Mode() == SC_EURGB60_MODE_OFF) {
            m_TVSystemRefreshRate = 50.0f;
            m_TVSystemType = eTVSYSTEM_PAL;
            maxHeight = 574;
            pictureHeight = 512;
            // The progressive setting is not consulted here: 50 Hz output is interlaced whatever
            // the cable.
            mode = VI_TVMODE_PAL_INT;
        } else {
            m_TVSystemRefreshRate = 59.94f;
            m_TVSystemType = eTVSYSTEM_PAL60;
            mode = progressive ? VI_TVMODE_EURGB60_PROG : VI_TVMODE_EURGB60_INT;
        }
    } else {
        m_TVSystemRefreshRate = 59.94f;
        m_TVSystemType = eTVSYSTEM_NTSC;
        mode = progressive ? VI_TVMODE_NTSC_PROG : VI_TVMODE_NTSC_INT;
    }
    m_TVAspectType = SCGetAspectRatio() == SC_ASPECT_RATIO_16x9 ? eTVASPECT_16_9 : eTVASPECT_4_3;

    rmodeobj.viTVmode = mode;
    rmodeobj.fbWidth = current_ScreenWidth = 640;
    rmodeobj.efbHeight = current_ScreenHeight = pictureHeight;
    rmodeobj.xfbHeight = pictureHeight;
    // Centres the picture, then shifts it. With zero offsets X is (720 - 640) / 2 = 40, and Y is
    // (480 - 448) / 2 = 16 or, for 50 Hz PAL, (574 - 512) / 2 = 31.
    rmodeobj.viXOrigin = static_cast<u16>((maxWidth - 640) / 2 + mDisplayOffsetX);
    rmodeobj.viYOrigin = static_cast<u16>((maxHeight - pictureHeight) / 2 + mDisplayOffsetY);
    rmodeobj.viWidth = 640;
    rmodeobj.viHeight = pictureHeight;
    const bool modeIsProgressive = (static_cast<u32>(mode) & 3u) == VI_PROGRESSIVE;
    rmodeobj.xFBmode = modeIsProgressive ? VI_XFBMODE_SF : VI_XFBMODE_DF;
    rmodeobj.aa = 0;
    rmodeobj.field_rendering = 0;
    SetupCopyFilters(copyFiltersEnabled != 0);

    // Read before VIConfigure: afterwards a switch to progressive could not be told from output
    // that was progressive already, which needs no long wait.
    const u32 scanBefore = VIGetScanMode();
    VIConfigure(rmode);
    VIFlush();
    VIWaitForRetrace();
    VIWaitForRetrace();
    if (scanBefore != VI_PROGRESSIVE && modeIsProgressive) {
        for (u32 i = 0; i < kProgressiveLockRetraces; ++i) {
            VIFlush();
            VIWaitForRetrace();
            if (ms_pResetCheck != nullptr) ms_pResetCheck();
        }
    }
}

s32 Screen::WaitVSync() {
    // Flushed first, so that VI settings made since the last flush take effect at the retrace
    // waited for.
    VIFlush();
    VIWaitForRetrace();
    return 0;
}

// Repeats the initial values at the top of this file and has to be kept in step with them. The two
// installed hooks keep their values.
void Screen::ResetForTests() {
    rmodeobj = GXRenderModeObj{};
    rmode = &rmodeobj;
    current_ScreenWidth = 640;
    current_ScreenHeight = 448;
    current_PSM = current_zPSM = 0;
    Dither_Enable = 0;
    current_InterlaceMode = 1;
    current_FieldMode = 0;
    m_TVSystemType = eTVSYSTEM_NTSC;
    m_TVAspectType = eTVASPECT_4_3;
    m_TVSystemRefreshRate = 59.94f;
    mDisplayOffsetX = mDisplayOffsetY = 0;
    mbCopyFiltersEnabled = true;
    FrameBuffer1 = CurrentBuffer = nullptr;
    current_fbSize = 0;
    DefaultFifo_ua = nullptr;
    DefaultFifo = nullptr;
    DefaultFifoObj = nullptr;
}

void BorderFlash::FlashColours(eBorderColours, eBorderColours, bool) {}

void OutOfTextureMemory() {
    PlatformTrace("EngineTextureMem(): out of memory!\n");
    OSPanic(__FILE__, __LINE__, "EngineTextureMem(): out of memory!\n");
}
