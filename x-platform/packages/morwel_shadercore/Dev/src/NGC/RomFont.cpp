/*
 * Draws text with the CPU into a frame buffer of two bytes per pixel, luminance first and chroma
 * second. Store chooses the memory source and frame size, loads the font, selects and blanks the
 * buffer, saves a band of rows and paints the box. Printf updates the record of shown lines and
 * leaves scaling and drawing to putString; Restore ends what Store began. Init must run before
 * SetFrameBuffer, which uses the size it sets, and bSceneInit must not change between taking a
 * block and giving it back.
 */
#include "NGC/RomFont.h"

#include <algorithm>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "platform/cache.h"
#include "platform/os_font.h"
#include "platform/os_heap.h"
#include "platform/os_report.h"
#include "platform/vi.h"

u32 GCROMFONT::XfbWidth = 640;
u32 GCROMFONT::m_fbSize = 0;
f32 GCROMFONT::g_FontScaleX = 0.6f;
f32 GCROMFONT::g_FontScaleY = 0.6f;
u8* GCROMFONT::g_fontData_ua = nullptr;
u8* GCROMFONT::g_fontData = nullptr;
u8* GCROMFONT::m_xfb_ua = nullptr;
u8* GCROMFONT::m_xfb = nullptr;
u8* GCROMFONT::m_ScreenStore = nullptr;
bool GCROMFONT::m_bStored = false;
bool GCROMFONT::bSceneInit = false;
u32 GCROMFONT::m_FontAlloc_Offset = 0;

namespace {

constexpr size_t kMaxHistory = 4096;  // texts kept for inspection; older ones are dropped
constexpr u32 kCellTexels = 64;       // a glyph cell as OSGetFontTexel writes it: 64 x 64, 4 bits each
constexpr u32 kCellBytes = kCellTexels * kCellTexels / 2;
constexpr u32 kCellRowBytes = kCellTexels / 2;
constexpr u8 kChroma = 0x80;

// The lock covers lines and history and the writes to m_bStored. It is not recursive, so code
// holding it must not call IsStored, Restore or Printf.
struct RomFontRecord {
    std::mutex lock;
    std::vector<GCROMFONT::Line> lines;
    std::vector<std::string> history;
};

RomFontRecord& Record() {
    static RomFontRecord record;
    return record;
}

bool AnsiFont() { return OSGetFontEncode() != OS_FONT_ENCODE_SJIS; }
u32 FontDataBytes() { return AnsiFont() ? OS_FONT_SIZE_ANSI : OS_FONT_SIZE_SJIS; }
u32 FontWorkBytes() { return AnsiFont() ? OS_FONT_WORK_ANSI : OS_FONT_WORK_SJIS; }

// Rounds up to a 32-byte cache line: 0x1005 becomes 0x1020. Callers ask for 32 extra bytes so that
// the aligned part still fits.
u8* Align32(u8* block) {
    return block == nullptr ? nullptr
                            : reinterpret_cast<u8*>((reinterpret_cast<std::uintptr_t>(block) + 31) & ~std::uintptr_t{31});
}

// A block of n bytes: from the end of the frame's primitive memory while the scene runs, else the OS
// heap. Null when neither has room.
u8* TakeBlock(u32 bytes) {
    if (!GCROMFONT::bSceneInit) {
        return static_cast<u8*>(OSAllocFromHeap(__OSCurrHeap, bytes));
    }
    // This test keeps the borrowed offset within PrimBufferSize, so the unsigned subtraction does
    // not wrap.
    if (Scene::PrimNumDmaBuffers <= 0 || bytes > Scene::PrimBufferSize - GCROMFONT::m_FontAlloc_Offset) {
        return nullptr;
    }
    u8* buffer = Scene::PrimDmaData[Scene::scenes_submitted % static_cast<u32>(Scene::PrimNumDmaBuffers)];
    if (buffer == nullptr) {
        return nullptr;
    }
    // Blocks grow downwards: in a buffer of 1000 bytes with nothing borrowed, a request for 100
    // returns offset 900 and the next one for 50 returns 850.
    GCROMFONT::m_FontAlloc_Offset += bytes;
    return buffer + Scene::PrimBufferSize - GCROMFONT::m_FontAlloc_Offset;
}

// On the primitive memory path only the offset moves, so the byte count must equal the one given
// to TakeBlock and the last block taken must come back first.
void GiveBlock(u8* block, u32 bytes) {
    if (block == nullptr) {
        return;
    }
    if (!GCROMFONT::bSceneInit) {
        OSFreeToHeap(__OSCurrHeap, block);
    } else {
        GCROMFONT::m_FontAlloc_Offset -= bytes;
    }
}

// 614400 bytes at width 640 make 480 rows. Zero width gives zero rows instead of a division by
// zero.
u32 FrameRows() { return GCROMFONT::XfbWidth == 0 ? 0 : GCROMFONT::m_fbSize / (GCROMFONT::XfbWidth * 2); }

void PutPixel(u32 x, u32 y, u8 luminance) {
    if (GCROMFONT::m_xfb == nullptr || x >= GCROMFONT::XfbWidth || y >= FrameRows()) {
        return;
    }
    u8* pixel = GCROMFONT::m_xfb + (static_cast<size_t>(y) * GCROMFONT::XfbWidth + x) * 2;
    // 0x80 is neutral chroma, so the pixel is a pure grey at any luminance.
    pixel[0] = luminance;
    pixel[1] = kChroma;
}

// The stored band: kStoreRows rows from kStoreRow, as much of it as the frame buffer holds.
u8* BandStart() { return GCROMFONT::m_xfb + static_cast<size_t>(GCROMFONT::kStoreRow) * GCROMFONT::XfbWidth * 2; }
// Computed in 64 bits and cut at the end of the buffer. At width 640 the band starts at byte
// 304640: a 614400-byte buffer holds all 102400 bytes of it, a 307200-byte one holds 2560, or two
// rows.
u32 BandBytes() {
    const u64 start = u64{GCROMFONT::kStoreRow} * GCROMFONT::XfbWidth * 2;
    const u64 bytes = u64{GCROMFONT::XfbWidth} * GCROMFONT::kStoreRows * 2;
    return start >= GCROMFONT::m_fbSize ? 0 : static_cast<u32>(std::min<u64>(bytes, GCROMFONT::m_fbSize - start));
}

// Texel (x, y) of a linear 64 x 64 4-bit image; 0 outside it.
f32 Texel(const u8* image, u32 x, u32 y) {
    if (x >= kCellTexels || y >= kCellTexels) {
        return 0.0f;
    }
    const u8 byte = image[y * kCellRowBytes + x / 2];
    return static_cast<f32>((x & 1) == 0 ? byte >> 4 : byte & 0x0F);
}

}  // namespace

// The font block is taken before the work block because borrowed primitive memory goes back last
// in, first out: the work block is returned here, while the font stays until Restore. OSLoadFont
// gives 0 on failure, which is handled like a missing block.
void GCROMFONT::Init(u32 xfbWidth, u32 fbSize) {
    XfbWidth = xfbWidth;
    m_fbSize = fbSize;
    g_fontData_ua = TakeBlock(FontDataBytes() + 32);
    g_fontData = Align32(g_fontData_ua);
    u8* work = TakeBlock(FontWorkBytes() + 32);
    const u32 loaded = g_fontData != nullptr && work != nullptr
                           ? OSLoadFont(reinterpret_cast<OSFontHeader*>(g_fontData), Align32(work))
                           : 0;
    if (loaded == 0) {
        OSPanic("romfont", __LINE__, "Font Data not available!\n");
    }
    GiveBlock(work, FontWorkBytes() + 32);
    DCFlushRange(Align32(work), FontWorkBytes());
}

// Prefers the screen's buffer; otherwise it allocates one and keeps it in m_xfb_ua for later
// calls. The buffer is blanked and flushed before the video interface is pointed at it, as that
// hardware reads main memory and not the CPU cache. Returns null when the allocation fails.
u8* GCROMFONT::SetFrameBuffer() {
    if (Screen::FrameBuffer1 != nullptr) {
        m_xfb = Screen::FrameBuffer1;
    } else {
        if (m_xfb_ua == nullptr) {
            m_xfb_ua = static_cast<u8*>(OSAllocFromHeap(__OSCurrHeap, m_fbSize + 32));
        }
        m_xfb = Align32(m_xfb_ua);
    }
    if (m_xfb == nullptr) {
        return nullptr;
    }
    for (u32 i = 0; i + 1 < m_fbSize; i += 2) {
        m_xfb[i] = 0x00;
        m_xfb[i + 1] = kChroma;
    }
    DCFlushRange(m_xfb, m_fbSize);
    VISetNextFrameBuffer(m_xfb);
    VISetBlack(FALSE);
    VIFlush();
    return m_xfb;
}

// x is the margin on both sides: 14 at width 640 paints columns 14 to 625. The white frame is one
// column wide at the sides and two rows high at top and bottom.
void GCROMFONT::PaintBackground(u32 x, u32 y, u32 height) {
    for (u32 r = 0; r < height; ++r) {
        for (u32 c = x; c + x < XfbWidth; ++c) {
            const bool frame = c == x || c == XfbWidth - x - 1 || r < 2 || r + 2 >= height;
            PutPixel(c, y + r, frame ? 0xFF : 0x00);
        }
    }
    if (m_xfb != nullptr) {
        DCFlushRange(m_xfb, m_fbSize);
    }
}

void GCROMFONT::Store() {
    if (IsStored()) {
        Restore();
    }
    // Copied once, because Restore must return the font to the memory it came from even if the
    // scene has started or stopped in between.
    bSceneInit = Scene::init;
    u32 width = 640;
    u32 size = 0;
    if (bSceneInit) {
        width = Screen::current_ScreenWidth;
        Scene::WaitRender(true);
        size = Screen::current_fbSize;
    } else {
        const u32 rows = VIGetTvFormat() == VI_PAL ? 574 : 480;
        size = width * rows * 2;
    }
    Init(width, size);
    SetFrameBuffer();
    {
        std::lock_guard<std::mutex> guard(Record().lock);
        m_bStored = true;
        Record().lines.clear();
    }
    m_ScreenStore = static_cast<u8*>(OSAllocFromHeap(__OSCurrHeap, XfbWidth * kStoreRows * 2));
    if (m_ScreenStore == nullptr || m_xfb == nullptr) {
        OSPanic("romfont", __LINE__, "No memory for store region\n");
    }
    // Saved before the box is painted. Rows 238 to 317 cover the box rows 240 to 315 with two to
    // spare above and below.
    std::memcpy(m_ScreenStore, BandStart(), BandBytes());
    DCFlushRange(m_ScreenStore, XfbWidth * kStoreRows * 2);
    PaintBackground(kBoxMargin, kBoxRow, kBoxRows);
}

void GCROMFONT::Printf(s16 x, s16 y, const char* format, ...) {
    char text[kTextBytes];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    {
        RomFontRecord& record = Record();
        std::lock_guard<std::mutex> guard(record.lock);
        // A line is identified by y alone, so printing at the same y replaces it. The comparison
        // must come before the update, or replaced texts would never count as changed.
        auto line = std::find_if(record.lines.begin(), record.lines.end(), [y](const Line& l) { return l.y == y; });
        const bool changed = line == record.lines.end() || line->text != text;
        if (line == record.lines.end()) {
            record.lines.push_back(Line{x, y, text});
            std::sort(record.lines.begin(), record.lines.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
        } else {
            line->x = x;
            line->text = text;
        }
        if (changed) {
            if (record.history.size() == kMaxHistory) {
                record.history.erase(record.history.begin());
            }
            record.history.emplace_back(text);
            OSReport("%s\n", text);
        }
    }
    putString(&x, &y, text);
}

void GCROMFONT::putString(const s16* x, const s16* y, const char* text) {
    if (g_fontData == nullptr || m_xfb == nullptr || text == nullptr) {
        return;
    }
    const f32 cellHeight = reinterpret_cast<const OSFontHeader*>(g_fontData)->cellHeight;
    s32 total = 0;
    for (const char* p = text; *p != '\0';) {
        s32 width = 0;
        p = OSGetFontWidth(p, &width);
        total += static_cast<s32>(static_cast<f32>(width) * g_FontScaleX);
    }
    s32 left = *x - (total >> 1);
    const s32 sh = static_cast<s32>(cellHeight * g_FontScaleY);
    const s32 top = *y - (sh >> 1);

    u8 blocks[kCellBytes];
    u8 linear[kCellBytes];
    for (const char* p = text; *p != '\0';) {
        std::memset(blocks, 0, sizeof blocks);
        s32 width = 0;
        p = OSGetFontTexel(p, blocks, 0, kCellTexels / 4, &width);
        // The glyph comes as 8 x 8 texel tiles of 32 bytes, eight tiles across, and is rearranged
        // into plain rows of 32 bytes. Byte 5 of tile 9 goes to (8 + 1) * 32 + 4 + 1 = 293.
        for (u32 b = 0; b < 64; ++b) {
            for (u32 j = 0; j < 32; ++j) {
                linear[((b & ~7u) + (j >> 2)) * 32 + (b & 7) * 4 + (j & 3)] = blocks[b * 32 + j];
            }
        }
        const s32 sw = static_cast<s32>(static_cast<f32>(width) * g_FontScaleX);
        if (sw > 0 && sh > 0) {
            const f32 stepX = static_cast<f32>(width) / static_cast<f32>(sw);
            const f32 stepY = cellHeight / static_cast<f32>(sh);
            f32 sy = 0.0f;
            for (s32 r = 0; r < sh; ++r, sy += stepY) {
                f32 sx = 0.0f;
                for (s32 c = 0; c < sw; ++c, sx += stepX) {
                    const u32 ix = static_cast<u32>(sx);
                    const u32 iy = static_cast<u32>(sy);
                    const f32 fx = sx - static_cast<f32>(ix);
                    const f32 fy = sy - static_cast<f32>(iy);
                    // Blends the four nearest texels by the fractions fx and fy. Values run from 0
                    // to 15, and the factor 17 below stretches them to 0 to 255.
                    const f32 value = (1.0f - fy) * ((1.0f - fx) * Texel(linear, ix, iy) + fx * Texel(linear, ix + 1, iy)) +
                                      fy * ((1.0f - fx) * Texel(linear, ix, iy + 1) + fx * Texel(linear, ix + 1, iy + 1));
                    const s32 px = left + c;
                    const s32 py = top + r;
                    if (px >= 0 && py >= 0) {
                        PutPixel(static_cast<u32>(px), static_cast<u32>(py), static_cast<u8>(17.0f * value));
                    }
                }
            }
        }
        left += sw;
    }
    DCFlushRange(m_xfb, m_fbSize);
}

// Returns at once when nothing is stored. A buffer allocated by SetFrameBuffer stays allocated
// until RestoreFrameBuffer.
void GCROMFONT::Restore() {
    if (!m_bStored || m_xfb == nullptr) {
        return;
    }
    {
        std::lock_guard<std::mutex> guard(Record().lock);
        m_bStored = false;
        Record().lines.clear();
    }
    if (m_ScreenStore != nullptr) {
        std::memcpy(BandStart(), m_ScreenStore, BandBytes());
        DCFlushRange(BandStart(), BandBytes());
        OSFreeToHeap(__OSCurrHeap, m_ScreenStore);
        m_ScreenStore = nullptr;
    }
    GiveBlock(g_fontData_ua, FontDataBytes() + 32);
    DCFlushRange(g_fontData, FontDataBytes());
    g_fontData_ua = g_fontData = nullptr;
    VIWaitForRetrace();
}

void GCROMFONT::RestoreFrameBuffer() {
    if (m_xfb_ua != nullptr) {
        OSFreeToHeap(__OSCurrHeap, m_xfb_ua);
        m_xfb_ua = nullptr;
    }
}

// Copied under the lock, so the caller can read the result while another thread prints.
std::vector<GCROMFONT::Line> GCROMFONT::Lines() {
    std::lock_guard<std::mutex> guard(Record().lock);
    return Record().lines;
}

std::vector<std::string> GCROMFONT::History() {
    std::lock_guard<std::mutex> guard(Record().lock);
    return Record().history;
}

bool GCROMFONT::IsStored() {
    std::lock_guard<std::mutex> guard(Record().lock);
    return m_bStored;
}

void GCROMFONT::ResetForTests() {
    {
        std::lock_guard<std::mutex> guard(Record().lock);
        m_bStored = false;
        Record().lines.clear();
        Record().history.clear();
    }
    XfbWidth = 640;
    m_fbSize = 0;
    g_fontData_ua = g_fontData = nullptr;
    m_xfb_ua = m_xfb = nullptr;
    m_ScreenStore = nullptr;
    bSceneInit = false;
    m_FontAlloc_Offset = 0;
    Platform::OsFontReset();
}
