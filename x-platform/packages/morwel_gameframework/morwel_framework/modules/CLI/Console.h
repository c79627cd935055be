#pragma once
// The developer console: a text overlay sliding over the top quarter of the screen with a scroll-back
// of output lines, an edit line with a blinking cursor, a history of entered lines and editing, paging
// and completion keys. The program creates no console; callers test the singleton before use.
//  - Output lines and history lines hold at most 255 characters; each buffer keeps the newest 63 lines.
//  - The edit line holds at most 253 characters.
//  - The console is updated on every running and paused logic step (linked by Init) and drawn once per
//    rendered frame.
// Main thread only.
#include <cstddef>

#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "modules/CLI/KeyBoard.h"
#include "platform/types.h"

class FONT;
class KvCamera;

class iConsole {
public:
    virtual void printf(const char* format, ...) __attribute__((format(printf, 2, 3))) = 0;
    virtual bool GetActiveFlag() = 0;
    virtual void SetActiveFlag(bool active) = 0;
    virtual void Update() = 0;
    virtual void Render(const KvCamera* camera) = 0;

protected:
    ~iConsole() = default;
};

// 64 lines of 256 characters in a ring; adding to a full ring drops the oldest line.
class CCircularTextBuffer {
public:
    static constexpr s32 kLines = 64;
    static constexpr s32 kLineSize = 256;

    static void* operator new(std::size_t size);
    static void operator delete(void* block);

    CCircularTextBuffer();
    virtual ~CCircularTextBuffer() = default;

    // Copies at most 255 characters of text as the newest line.
    void AddLine(const char* text);
    // Appends to the newest line (at most 255 characters kept); a new line when there is none.
    void AppendToNewest(const char* text);
    s32 Count() const;
    // Line i counted from the oldest; null outside 0 .. Count() - 1.
    const char* Line(s32 i) const;
    char* Slot(s32 index) { return m_pBuffer[index]; }

    char m_pBuffer[kLines][kLineSize];
    s32 m_BufferStartIndex = 0;  // the oldest line
    s32 m_BufferEndIndex = 0;    // where the next line goes
};

namespace Morwel::Modules::CLI {

class cConsole : public iConsole, public IKeyBoardCallBack, public Singleton<cConsole>, public KVS::CEventHandler {
public:
    static constexpr s32 kCommandSize = 255;
    static constexpr s32 kMaxCommandLength = 253;
    static constexpr u32 kPageUp = 0xC9, kPageDown = 0xD1, kToggle = 0xDF;

    enum EAutoCompleteDir : s32 { eAutoCompleteNone = 0, eAutoCompleteForward = 1, eAutoCompleteBackward = 2 };

    cConsole() = default;
    // Deletes both buffers, unlinks the tick messages, unloads the font.
    ~cConsole() override;

    void Init();
    void HandleEvents(KVS::CMsg& msg) override;
    // Once per logic step: the keyboard's keys, the cursor blink and the slide.
    void Update() override;
    void Render(const KvCamera* camera) override;
    void OnKey(KeyData key) override;
    void printf(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    // The text goes to the output callback and the output buffer; `lineBreak` ends the line after it.
    void AddOutput(const char* text, bool lineBreak);
    void SetActiveFlag(bool active) override { m_bActive = active; }
    bool GetActiveFlag() override { return m_bActive; }
    void ClearCommandLine();
    void AppendStringToCommandLine(const char* text);
    void AppendCharToCommandLine(u32 character);
    void OnKeyBackspace();
    // Entered lines are neither run nor kept.
    void OnKeyEnter() {}
    void RenderBackground();
    void RenderText();
    void RenderCommand();

    bool m_bActive = false;
    bool m_bMenuActive = false;
    f32 m_ScreenFraction = 0.0f;
    bool m_MenuInterfaceActive = false;
    char m_CurrentCommand[kCommandSize] = {};
    s32 m_CursorPos = 0;
    f32 m_CursorPeriod = 0.1f;
    f32 m_CursorRemainder = 0.0f;
    bool m_bCursorOn = false;
    FONT* m_pConsoleFont = nullptr;
    s16 m_BlankMaterial = -1;
    CCircularTextBuffer* m_pHistory = nullptr;
    s32 m_HistoryIndex = 0;
    CCircularTextBuffer* m_pOutput = nullptr;
    char m_AutoCompleteCommand[kCommandSize] = {};
    EAutoCompleteDir m_AutoCompleteDir = eAutoCompleteNone;
    s32 m_AutoCompleteRepeatCount = 0;
    bool m_bTestAssert = false;
    s32 m_PageNo = 0;
    void (*m_OutputCallback)(const char* text) = nullptr;

private:
    void RemoveCharAt(s32 index);
    void CopyHistoryLine(s32 index);
    s32 CommandLength() const;
    // The width and height of text in the console font at scale 1.
    void TextSize(const char* text, s32 characters, s32& width, s32& height) const;

    f32 mLowerEdge = 0.0f;
    s32 mRegionWidth = 0;
};

}  // namespace Morwel::Modules::CLI
