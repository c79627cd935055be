#pragma once
// The title menu of the collection disc and its credits. Two of the menu's three buttons hand the
// console over to the other programs on the disc, each after its introductory movie ("Game3" before
// "/TYV2_f.dol", "Game2" before "/TYV3_f.dol"); the third shows the credits, which return to the menu.
// The buttons' icons show how many remotes are connected, up to 1, 2 and 4. The host has no other
// program: when a hand-over is installed (the lift takes the players into the hub) it answers in place
// of the console's hand-over. Main thread only.
#include "Common/Callback.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/HintWidgets.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMenu.h"
#include "platform/types.h"

struct JustPlayResultArgs {
    u32 playerCount;
    u32 controllerCount;
    u32* activeControllers;  // one controller index per player
};

// Which program the closing movie leads to: 1 "/TYV2_f.dol", 2 "/TYV3_f.dol".
extern s32 m_Bflagbgloop2;

// The title-menu package by the region rule: the trademark form for "QX7E", the other for "QX7P",
// else by the television system.
const char* GetJustPlayPackage();

// The console calls of the hand-over, in the order they are made. Tests record them.
struct JustPlayHandOverCalls {
    void (*stopAudioDMA)();
    void (*waitRender)();
    void (*waitForRetrace)();
    void (*setBlack)(BOOL black);
    void (*flush)();
    void (*controlMotor)(s32 remote, u32 command);
    void (*shutdownRemotes)();
    void (*execute)(const char* program);
};
// The platform's own calls.
const JustPlayHandOverCalls& DefaultJustPlayHandOverCalls();
extern JustPlayHandOverCalls gJustPlayHandOverCalls;

class cFeJustPlayButton : public cFeBase {
public:
    static constexpr u32 kControllerIcon = 0xEBF516EC;

    explicit cFeJustPlayButton(FEPackage* package) : cFeBase(package), m_ControllerIcon(package, kControllerIcon) {}

    GUIImageReplace m_ControllerIcon;
};

class cFeJustPlay : public cFeMenu {
public:
    static constexpr u32 kButton1 = 0x034D3B37;
    static constexpr u32 kButton2 = 0x034D3B38;
    static constexpr u32 kButton4 = 0x034D3B3A;
    static constexpr u32 kTitleInstance = 0x9230E788;
    static constexpr u32 kShowButtons = 0x8BA74A2F;
    static constexpr u32 kLockedSound = 0x543D6DEC;
    static constexpr u32 kItems = 5;

    explicit cFeJustPlay(FEPackage* package);
    ~cFeJustPlay() override;

    void SetCallback(const Callback1<const JustPlayResultArgs&>& callback) { m_JustPlayCallback = callback; }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    static void ControllerConnected(cFeJustPlay* screen, u32 controller);
    static void ControllerDisconnected(cFeJustPlay* screen, u32 controller);
    // The front-end movie's end handlers: the splash movie behind the menu has ended; the closing
    // movie (or the movie playing when the choice was made) has ended and the hand-over runs.
    static void movieBG111(void*);
    static void movieBG444(void*);

    u32 m_ControllerCount = 0;
    Callback1<const JustPlayResultArgs&> m_JustPlayCallback;
    GUIPackageGeneric<cFeJustPlayButton> m_Button1;
    GUIPackageGeneric<cFeJustPlayButton> m_Button2;
    GUIPackageGeneric<cFeJustPlayButton> m_Button4;

    // The host's answer to the hand-over, in place of the console's (null: the console's sequence).
    // It gets every connected controller in order, or the UI's controller alone when none is.
    static Callback1<const JustPlayResultArgs&> s_HandOver;

private:
    void ShowControllerCount();
};

class cFeCredits : public cFeBase {
public:
    static constexpr const char* kPackage = "Credits.fng";
    static constexpr u32 kLineCount = 20;
    static constexpr u32 kFillLine = 0x20D094CC;
    static constexpr u32 kExit = 0xB5AF2461;
    static constexpr u32 kExitPrompt = 0xFDBA143B;
    static constexpr u32 kMaxLineLength = 255;

    explicit cFeCredits(FEPackage* package);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    // The line after `line`: from the layout start when `line` ends at the layout end (the credits
    // repeat), else from its end past one CR LF or LF CR pair (or one lone CR or LF); it runs to the
    // next CR or LF or the layout end.
    ArrayConstRange<char16_t> FindNextLine(const ArrayConstRange<char16_t>& line) const;
    // The line as shown: its "$" key (up to the next space) replaced by the key's text, the SKU key's
    // tail from its underscore tried first. Written into `out` (always ended).
    void ExpandLine(const ArrayConstRange<char16_t>& line, char16_t* out, u32 size) const;

    const char16_t* m_Layout = u"";
    const char16_t* m_LayoutEnd = m_Layout;
    ArrayConstRange<char16_t> m_Line;
    GUIString m_Lines[kLineCount];
    GUIPackageGeneric<cFePromptSmall> m_ExitPrompt;
};
