/*
 * Provides a text console that slides down over the top quarter of the screen region. Ticks reach
 * HandleEvents, and Update then polls the keyboard, blinks the cursor and moves m_ScreenFraction
 * between 0 and 1. OnKey edits the command line and walks the history, while printf and AddOutput
 * feed the output buffer. Render turns the fraction into a lower edge that the background, the
 * text and the command line are placed against. Init has to come first, because it creates the two
 * ring buffers and links the ticks.
 */
#include "modules/CLI/Console.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "LayerManager.h"
#include "NGC/Font.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenPass.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace {

constexpr f32 kStep = 1.0f / 60.0f;  // one update, whatever the real step
constexpr s16 kBlankLayer = 142;
constexpr u16 kFontLayer = 143;
constexpr s32 kTextX = 15;
constexpr f32 kCommandScale = 1.2f;

// Font colours carry alpha in the top byte, so an alpha of 64 gives 0x407F7F7F. Only the low eight
// bits of the argument count.
u32 GreyWithAlpha(s32 alpha) { return (static_cast<u32>(alpha) & 0xFF) << 24 | 0x7F7F7Fu; }

}  // namespace

// [SECTION] Circular text buffer

void* CCircularTextBuffer::operator new(std::size_t size) {
    return Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(size), "CLI::CircularTextBuffer", 0);
}

// Pairs with the operator new above: the block came from the global allocator and has to go back
// to it.
void CCircularTextBuffer::operator delete(void* block) {
    if (block != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(block, 0);
    }
}

CCircularTextBuffer::CCircularTextBuffer() { std::memset(m_pBuffer, 0, sizeof m_pBuffer); }

// Writes into the slot at the end index, then moves that index on. One slot always stays unused,
// since equal indices mean an empty buffer. With 4 slots the buffer holds 3 lines; a fourth brings
// the end round to the start, which then moves on and drops the oldest line. Text longer than a
// slot is cut.
void CCircularTextBuffer::AddLine(const char* text) {
    std::snprintf(m_pBuffer[m_BufferEndIndex], kLineSize, "%s", text != nullptr ? text : "");
    m_BufferEndIndex = (m_BufferEndIndex + 1) % kLines;
    if (m_BufferEndIndex == m_BufferStartIndex) {
        m_BufferStartIndex = (m_BufferStartIndex + 1) % kLines;
    }
}

void CCircularTextBuffer::AppendToNewest(const char* text) {
    if (Count() == 0) {
        AddLine(text);
        return;
    }
    // Adding kLines before the modulo keeps the index from going negative: with the end at 0, the
    // newest line is in the last slot.
    char* newest = m_pBuffer[(m_BufferEndIndex + kLines - 1) % kLines];
    const size_t used = std::strlen(newest);
    std::snprintf(newest + used, kLineSize - used, "%s", text);
}

// The added kLines covers a wrapped buffer: with 4 slots, start 3 and end 1 the count is 2.
s32 CCircularTextBuffer::Count() const { return (m_BufferEndIndex - m_BufferStartIndex + kLines) % kLines; }

// Counts from the oldest line, so 0 is the oldest and Count() - 1 the newest. This is not the slot
// number that the history index uses.
const char* CCircularTextBuffer::Line(s32 i) const {
    if (i < 0 || i >= Count()) {
        return nullptr;
    }
    return m_pBuffer[(m_BufferStartIndex + i) % kLines];
}

namespace Morwel::Modules::CLI {

// Unlinks only what is linked, because Init skips a tick message that is not registered. The font
// is unloaded before its object is deleted.
cConsole::~cConsole() {
    delete m_pHistory;
    delete m_pOutput;
    if (IsLinked(KVS::iMsgRunningTick)) {
        UnLinkMsg(KVS::iMsgRunningTick);
    }
    if (IsLinked(KVS::iMsgPausedTick)) {
        UnLinkMsg(KVS::iMsgPausedTick);
    }
    if (m_pConsoleFont != nullptr) {
        m_pConsoleFont->UnLoad();
        delete m_pConsoleFont;
        m_pConsoleFont = nullptr;
    }
}

// Can be called again: old buffers are deleted first, and ticks already linked are not linked
// twice. It loads the font but does not create it; without one, Render draws nothing.
void cConsole::Init() {
    std::memset(m_CurrentCommand, 0, sizeof m_CurrentCommand);
    std::memset(m_AutoCompleteCommand, 0, sizeof m_AutoCompleteCommand);
    m_AutoCompleteDir = eAutoCompleteNone;
    m_AutoCompleteRepeatCount = 0;
    m_CursorPos = 0;
    m_PageNo = 0;
    m_CursorPeriod = 0.1f;
    m_CursorRemainder = 0.0f;
    m_ScreenFraction = 0.0f;
    m_bActive = false;
    m_bMenuActive = false;
    m_MenuInterfaceActive = false;
    delete m_pHistory;
    delete m_pOutput;
    m_pHistory = new CCircularTextBuffer();
    m_pOutput = new CCircularTextBuffer();
    // The end index is the slot after the newest line and stands for "not browsing the history".
    m_HistoryIndex = m_pHistory->m_BufferEndIndex;
    m_BlankMaterial = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, "FEDEBUG", kBlankLayer, 0, 0,
                                                       LayerManager::LT_TRANSPARENT, nullptr);
    if (m_pConsoleFont != nullptr) {
        m_pConsoleFont->Load("ConsoleFont", nullptr, 0, "FEDEBUG", kFontLayer, 0);
    }
    // The console follows the logic steps, running or paused.
    if (KVS::iMsgRunningTick.IsRegistered() && !IsLinked(KVS::iMsgRunningTick)) {
        LinkMsg(KVS::iMsgRunningTick, nullptr, 0x8000);
    }
    if (KVS::iMsgPausedTick.IsRegistered() && !IsLinked(KVS::iMsgPausedTick)) {
        LinkMsg(KVS::iMsgPausedTick, nullptr, 0x8000);
    }
}

void cConsole::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgRunningTick == msg.Id || KVS::iMsgPausedTick == msg.Id) {
        Update();
    }
}

void cConsole::Update() {
    if (cKeyBoard* keyboard = cKeyBoard::GetSingletonPtr()) {
        keyboard->Update(this);
    }
    m_CursorRemainder += kStep;
    // m_CursorPeriod must stay above 0, or this loop would not end. At 0.1 seconds the cursor
    // flips about every sixth update.
    while (m_CursorRemainder >= m_CursorPeriod) {
        m_CursorRemainder -= m_CursorPeriod;
        m_bCursorOn = !m_bCursorOn;
    }
    // A tenth of the way per update, so the console takes about ten updates to open or close. The
    // clamps below absorb the rounding.
    const f32 slide = 6.0f * kStep;
    if (m_bActive && m_ScreenFraction < 1.0f) {
        m_ScreenFraction += slide;
        if (m_ScreenFraction > 1.0f) {
            m_ScreenFraction = 1.0f;
        }
    } else if (!m_bActive && m_ScreenFraction > 0.0f) {
        m_ScreenFraction -= slide;
        if (m_ScreenFraction < 0.0f) {
            m_ScreenFraction = 0.0f;
        }
    }
}

s32 cConsole::CommandLength() const { return static_cast<s32>(strnlen(m_CurrentCommand, kCommandSize)); }

// Closes the gap by moving the rest of the buffer down: index 1 of "abcd" leaves "acd". An index
// at or past the end does nothing, which OnKey relies on when the cursor stands behind the last
// character.
void cConsole::RemoveCharAt(s32 index) {
    const s32 length = CommandLength();
    if (index < 0 || index >= length) {
        return;
    }
    std::memmove(m_CurrentCommand + index, m_CurrentCommand + index + 1, static_cast<size_t>(kCommandSize - index - 1));
    m_CurrentCommand[kCommandSize - 1] = '\0';
}

// Takes a slot number, not a line number as Line() does, and leaves the cursor at the end of the
// copied text.
void cConsole::CopyHistoryLine(s32 index) {
    std::snprintf(m_CurrentCommand, kMaxCommandLength + 1, "%s", m_pHistory->Slot(index));
    m_CursorPos = CommandLength();
}

void cConsole::OnKey(KeyData key) {
    if (key.VirtKey == 0 && key.ASCIIKey == 0) {
        return;
    }
    // Tested before the check for an open console, since this key must also work while it is
    // closed.
    if (key.VirtKey == kToggle) {
        m_bActive = !m_bActive;
        return;
    }
    if (key.VirtKey == 0xD2 || !m_bActive) {
        return;
    }
    // Any key but these two ends a run of completions. 0x10 may come between two presses of 0x09
    // without resetting the count.
    if (key.VirtKey != 0x09 && key.VirtKey != 0x10) {
        m_AutoCompleteDir = eAutoCompleteNone;
        m_AutoCompleteRepeatCount = 0;
    }
    switch (key.VirtKey) {
        case 0x0D:
            // The line is cleared only afterwards, so that the handler still finds the typed text.
            OnKeyEnter();
            ClearCommandLine();
            break;
        case 0x08:
            OnKeyBackspace();
            break;
        case 0xD3:
            // Compared as a whole, unlike the bit test for 0x09: with further modifier bits set, a
            // single character is removed.
            if (key.Modifier == 1) {
                ClearCommandLine();
            } else {
                RemoveCharAt(m_CursorPos);
            }
            break;
        case 0xCB:
            if (m_CursorPos > 0) {
                --m_CursorPos;
            }
            break;
        case 0xCD:
            if (m_CursorPos < CommandLength()) {
                ++m_CursorPos;
            }
            break;
        case 0xC7:
            m_CursorPos = 0;
            break;
        case 0xCF:
            m_CursorPos = CommandLength();
            break;
        case 0xC8:
            if (!m_bMenuActive && m_pHistory != nullptr) {
                // Stops at the oldest line, so further presses show that line again. Going down
                // from slot 0 wraps to the last slot.
                if (m_HistoryIndex != m_pHistory->m_BufferStartIndex) {
                    m_HistoryIndex = m_HistoryIndex - 1 < 0 ? CCircularTextBuffer::kLines - 1 : m_HistoryIndex - 1;
                }
                CopyHistoryLine(m_HistoryIndex);
            }
            break;
        case 0xD0:
            if (!m_bMenuActive && m_pHistory != nullptr) {
                if (m_HistoryIndex != m_pHistory->m_BufferEndIndex) {
                    m_HistoryIndex = (m_HistoryIndex + 1) % CCircularTextBuffer::kLines;
                }
                // Past the newest line there is nothing to copy, so the command line becomes empty
                // again.
                if (m_HistoryIndex == m_pHistory->m_BufferEndIndex) {
                    ClearCommandLine();
                } else {
                    CopyHistoryLine(m_HistoryIndex);
                }
            }
            break;
        case 0x09: {
            const bool shift = (key.Modifier & 1) != 0;
            // The first press saves the typed text, and later presses restore it, so each
            // candidate is sought from what was typed and not from the previous candidate.
            if (m_AutoCompleteDir == eAutoCompleteNone) {
                std::memcpy(m_AutoCompleteCommand, m_CurrentCommand, sizeof m_CurrentCommand);
            } else {
                std::memcpy(m_CurrentCommand, m_AutoCompleteCommand, sizeof m_CurrentCommand);
            }
            // The first forward press keeps the count at 0 and the next makes it 1; a backward
            // press then returns it to 0. Starting backward gives -1 at once.
            if (shift) {
                --m_AutoCompleteRepeatCount;
            } else if (m_AutoCompleteDir != eAutoCompleteNone) {
                ++m_AutoCompleteRepeatCount;
            }
            m_CursorPos = CommandLength();
            m_AutoCompleteDir = shift ? eAutoCompleteBackward : eAutoCompleteForward;
            break;
        }
        case kPageUp:
            // Has no upper limit here; RenderText takes the number back when it leads past the
            // oldest line.
            ++m_PageNo;
            break;
        case kPageDown:
            if (m_PageNo > 0) {
                --m_PageNo;
            }
            break;
        default:
            // Needs both codes, so a key that yields no character never reaches the line.
            if (key.VirtKey >= 1 && key.VirtKey <= 0xFF && key.ASCIIKey >= 1 && key.ASCIIKey <= 0xFF) {
                AppendCharToCommandLine(key.ASCIIKey);
            }
            break;
    }
}

void cConsole::OnKeyBackspace() {
    if (m_CursorPos > 0) {
        RemoveCharAt(m_CursorPos - 1);
        --m_CursorPos;
    }
}

void cConsole::ClearCommandLine() {
    std::memset(m_CurrentCommand, 0, sizeof m_CurrentCommand);
    m_CursorPos = 0;
}

// Inserts at the cursor and ignores the character when the line is full.
void cConsole::AppendCharToCommandLine(u32 character) {
    const s32 length = CommandLength();
    if (length > kMaxCommandLength - 1) {
        return;
    }
    if (m_CursorPos > length) {
        m_CursorPos = length;
    }
    // The extra byte carries the terminator along. Inserting an l at cursor 3 of "helo" moves "o"
    // and the terminator, which gives "hello" with the cursor at 4.
    std::memmove(m_CurrentCommand + m_CursorPos + 1, m_CurrentCommand + m_CursorPos,
                 static_cast<size_t>(length - m_CursorPos + 1));
    m_CurrentCommand[m_CursorPos] = static_cast<char>(character);
    ++m_CursorPos;
}

// Inserts at the cursor, not at the end of the line. The cast keeps bytes above 127 from turning
// into large values through sign extension.
void cConsole::AppendStringToCommandLine(const char* text) {
    for (const char* p = text; p != nullptr && *p != '\0'; ++p) {
        AppendCharToCommandLine(static_cast<unsigned char>(*p));
    }
}

// Adds no line break, so the next call continues the same line unless the text ends in "\n".
// Output beyond 1023 characters is cut.
void cConsole::printf(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    AddOutput(text, false);
}

// The newest buffer line is the open one: text is appended to it, and a line feed starts a new
// empty one. "a\nb" followed by "c\n" gives the lines "a", "bc" and an empty one. The output
// callback comes first and gets the text unsplit, even when there is no buffer.
void cConsole::AddOutput(const char* text, bool lineBreak) {
    if (text == nullptr) {
        return;
    }
    if (m_OutputCallback != nullptr) {
        m_OutputCallback(text);
        if (lineBreak) {
            m_OutputCallback("\n");
        }
    }
    if (m_pOutput == nullptr) {
        return;
    }
    char line[CCircularTextBuffer::kLineSize];
    s32 length = 0;
    for (const char* p = text; *p != '\0'; ++p) {
        if (*p == '\n') {
            line[length] = '\0';
            m_pOutput->AppendToNewest(line);
            m_pOutput->AddLine("");
            // Characters beyond the line size are dropped up to the next line feed; they do not
            // wrap.
            length = 0;
        } else if (length < CCircularTextBuffer::kLineSize - 1) {
            line[length++] = *p;
        }
    }
    if (length > 0) {
        line[length] = '\0';
        m_pOutput->AppendToNewest(line);
    }
    if (lineBreak) {
        m_pOutput->AddLine("");
    }
}

// [SECTION] Drawing

void cConsole::TextSize(const char* text, s32 characters, s32& width, s32& height) const {
    s32 x = 0;
    s32 y = 0;
    width = 0;
    height = 0;
    m_pConsoleFont->gettextrect(text, &x, &y, &width, &height, characters);
}

void cConsole::Render(const KvCamera*) {
    if (!m_bActive) {
        return;
    }
    m_bTestAssert = false;
    if (m_pConsoleFont == nullptr || m_ScreenFraction <= 0.0f) {
        return;
    }
    const s32 region = RenderRegionManager::active_RenderRegion;
    if (region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return;
    }
    mRegionWidth = RenderRegionManager::RenderRegionList[region].Width;
    const s32 height = RenderRegionManager::RenderRegionList[region].Height;
    // Must be set before the three drawing calls, which read it. A region 720 high gives 180 when
    // fully open and 90 halfway.
    mLowerEdge = 0.25f * static_cast<f32>(height) * m_ScreenFraction;
    RenderBackground();
    RenderText();
    RenderCommand();
}

void cConsole::RenderBackground() {
    // Fades in with the slide, from 0 to 128, rounded down to an even number: a fraction of 0.2
    // gives 25 and then 24. Alpha sits in the low byte here, while the font colours have it in the
    // top byte.
    const u32 alpha = static_cast<u32>(m_ScreenFraction * 128.0f) & ~1u;
    PRIM_VERTEX corners[4] = {};
    const f32 xs[4] = {0.0f, 0.0f, static_cast<f32>(mRegionWidth), static_cast<f32>(mRegionWidth)};
    const f32 ys[4] = {mLowerEdge, 0.0f, 0.0f, mLowerEdge};
    for (int i = 0; i < 4; ++i) {
        corners[i].pos.xyz32[0] = xs[i];
        corners[i].pos.xyz32[1] = ys[i];
        corners[i].pos.xyz32[2] = -1.0f;
        corners[i].colour.rgba32 = alpha;  // black, red in the top byte
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32, 0, PBT_DYNAMIC);
    builder.AddQuad(corners);
    if (const u32* primitive = builder.End()) {
        Scene::Add2DPrimitive(m_BlankMaterial, primitive, Morwel::RFW::kScreenQuadFlags);
    }
}

void cConsole::RenderText() {
    if (m_pOutput == nullptr) {
        return;
    }
    s32 width = 0;
    s32 lineHeight = 0;
    TextSize("M", -1, width, lineHeight);
    if (lineHeight <= 0) {
        return;
    }
    // Leaves two line heights at the bottom for the command line. With an edge of 180 and lines of
    // 16, top is 148 and a page is 9 lines.
    const f32 top = mLowerEdge - 2.0f * static_cast<f32>(lineHeight);
    const s32 pageLines = top > 0.0f ? static_cast<s32>(top / static_cast<f32>(lineHeight)) : 0;
    const s32 count = m_pOutput->Count();
    s32 newest = count - 1 - m_PageNo * pageLines;
    if (newest < 0) {
        if (m_PageNo > 0) {
            --m_PageNo;
        }
        newest = count > 0 ? 0 : -1;
    }
    const u32 colour = GreyWithAlpha(static_cast<s32>(m_ScreenFraction * 255.0f) / 2);
    f32 y = top;
    // Draws upwards from the newest line. At the sizes above ten rows fit, one more than a page
    // moves, so neighbouring pages share a line.
    for (s32 i = newest; i >= 0 && y >= 0.0f; --i, y -= static_cast<f32>(lineHeight)) {
        m_pConsoleFont->drawcolouredtext(kTextX, static_cast<s32>(y), colour, m_pOutput->Line(i), 1.0f, 1.0f, -1);
    }
}

void cConsole::RenderCommand() {
    s32 width = 0;
    s32 lineHeight = 0;
    TextSize("M", -1, width, lineHeight);
    const s32 y = static_cast<s32>(mLowerEdge - static_cast<f32>(lineHeight));
    const u32 colour = GreyWithAlpha(static_cast<s32>(m_ScreenFraction * 128.0f) / 2);
    m_pConsoleFont->drawcolouredtext(kTextX, y, colour, m_CurrentCommand, kCommandScale, kCommandScale, -1);
    if (m_bCursorOn) {
        s32 before = 0;
        s32 bar = 0;
        s32 unused = 0;
        TextSize(m_CurrentCommand, m_CursorPos, before, unused);
        TextSize("|", -1, bar, unused);
        // The text before the cursor is measured unscaled, so its width is scaled here to match
        // the drawn command. With a width of 50 and a bar of 4, x is 15 + 60 - 2 + 1 = 74, which
        // centres the bar near the gap between two characters.
        const s32 x = kTextX + static_cast<s32>(kCommandScale * static_cast<f32>(before)) - bar / 2 + 1;
        m_pConsoleFont->drawcolouredtext(x, y, colour, "|", 1.0f, 1.0f, -1);
    }
}

}  // namespace Morwel::Modules::CLI
