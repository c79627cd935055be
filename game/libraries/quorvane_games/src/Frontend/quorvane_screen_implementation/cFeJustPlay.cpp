/*
 * Drives the title menu and the credits, two screens that replace each other in the current
 * holder. A program button plays a closing movie, whose end handler movieBG444 either calls an
 * installed hand-over or quiets the console and starts another program. The movie handlers are
 * static and work through globals: g_ifSplashMovieIsDone decides whether the typing sound is kept
 * going, and m_Bflagbgloop2 carries the choice across the movie. The credits walk a localised
 * layout text, giving out one expanded line each time the package asks for one.
 */
#include "Frontend/quorvane_screen_implementation/cFeJustPlay.h"

#include <algorithm>
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngText.h"
#include "Frontend/BootUpFlow.h"
#include "Frontend/TrademarkVariant.h"
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"
#include "NGC/Scene.h"
#include "QuorvaneGames.h"
#include "modules/Locale/Locale.h"
#include "platform/ai.h"
#include "platform/os.h"
#include "platform/vi.h"
#include "platform/wpad.h"

s32 m_Bflagbgloop2 = 0;

Callback1<const JustPlayResultArgs&> cFeJustPlay::s_HandOver;

namespace {

constexpr const char* kTypingSound = "type_letter";
constexpr u32 kRemotes = 4;

// Entries match the struct's members by position, so their order must follow
// JustPlayHandOverCalls.
const JustPlayHandOverCalls kPlatformCalls = {
    [] { AIStopDMA(); },
    [] { Scene::WaitRender(false); },
    [] { VIWaitForRetrace(); },
    [](BOOL black) { VISetBlack(black); },
    [] { VIFlush(); },
    [](s32 remote, u32 command) { WPADControlMotor(remote, command); },
    [] { WPADShutdown(); },
    [](const char* program) { OSExecl(program, nullptr); },
};

// The players the host's hand-over takes: every connected controller in order, or the UI's alone.
u32 sHandOverControllers[GuiComponentsDetail::kControllers] = {};

// Packs the connected indices to the front: with controllers 0 and 2 connected the array starts 0,
// 2 and both counts are 2. The result points into static storage, which the next call overwrites.
JustPlayResultArgs ConnectedControllers() {
    u32 count = 0;
    for (u32 controller = 0; controller < GuiComponentsDetail::kControllers; ++controller) {
        if (GuiComponentsDetail::controllerConnected[controller]) {
            sHandOverControllers[count++] = controller;
        }
    }
    // At least one player is always reported; a UI index out of range falls back to controller 0.
    if (count == 0) {
        const u32 ui = GuiComponentsDetail::activeController;
        sHandOverControllers[count++] = ui < GuiComponentsDetail::kControllers ? ui : 0;
    }
    return JustPlayResultArgs{count, count, sHandOverControllers};
}

void ShowCount(GUIPackageGeneric<cFeJustPlayButton>& button, u32 limit, u32 count) {
    // Entry 0 repeats the picture for one, so no remotes looks the same as one. With three
    // connected, the limits 1, 2 and 4 select entries 1, 2 and 3.
    static constexpr const char* kImages[] = {"ControllerCount1", "ControllerCount1", "ControllerCount2",
                                              "ControllerCount3", "ControllerCount4"};
    ReplaceGUIImage(button.m_ControllerIcon, RegisterGUIImage(kImages[std::min(limit, count)]));
}

}  // namespace

// A writable copy of the platform table. movieBG444 calls through this one, so changing its
// entries redirects the hand-over, and DefaultJustPlayHandOverCalls supplies the values to put
// back.
JustPlayHandOverCalls gJustPlayHandOverCalls = kPlatformCalls;

const JustPlayHandOverCalls& DefaultJustPlayHandOverCalls() { return kPlatformCalls; }

const char* GetJustPlayPackage() {
    return ShowTrademarkVariant() ? "Copy_of_MenuTemplate_wii.fng" : "Copy_of_MenuTemplate_wii_no_TM.fng";
}

// [Title menu]

cFeJustPlay::cFeJustPlay(FEPackage* package)
    : cFeMenu(package, kItems, GUIStringId("$NumberOfPlayersTitle"),
              PackageIdentifier<cFeGenericMessageBackCard>("BackCard.fng"),
              PackageIdentifier<cFeGenericTitle>(kTitlePackageSmall)),
      m_Button1(package, kButton1, PackageIdentifier<cFeJustPlayButton>(nullptr)),
      m_Button2(package, kButton2, PackageIdentifier<cFeJustPlayButton>(nullptr)),
      m_Button4(package, kButton4, PackageIdentifier<cFeJustPlayButton>(nullptr)) {
    SendMessageTo(kShowButtons, FETargetCode(FETARGET_Package));
    // Cleared before "BG_02" starts and set again by movieBG111 at its end; until then SCROLL
    // messages leave the typing sound alone.
    g_ifSplashMovieIsDone = false;
    gAudioInterface.StopSFX(kTypingSound);
    SetGUIPointerActive(false);
    gQuorvaneGames.m_MovieCallback = Callback0<>(&cFeJustPlay::movieBG111, nullptr);
    gQuorvaneGames.PlayMovie("BG_02");
    SetGUIControllerConnectedCallback(MakeCallback(&cFeJustPlay::ControllerConnected, this));
    SetGUIControllerDisconnectedCallback(MakeCallback(&cFeJustPlay::ControllerDisconnected, this));
}

cFeJustPlay::~cFeJustPlay() {
    // The registered callbacks hold a raw pointer to this screen, so they are emptied before it
    // goes; a later controller event would otherwise reach a destroyed object.
    SetGUIControllerConnectedCallback(Callback1<u32>());
    SetGUIControllerDisconnectedCallback(Callback1<u32>());
}

void cFeJustPlay::ShowControllerCount() {
    ShowCount(m_Button1, 1, m_ControllerCount);
    ShowCount(m_Button2, 2, m_ControllerCount);
    ShowCount(m_Button4, 4, m_ControllerCount);
}

void cFeJustPlay::ControllerConnected(cFeJustPlay* screen, u32) {
    // The cap keeps the count within the four remotes, whatever number of connects is reported.
    if (screen->m_ControllerCount < kRemotes) {
        ++screen->m_ControllerCount;
    }
    screen->ShowControllerCount();
}

void cFeJustPlay::ControllerDisconnected(cFeJustPlay* screen, u32) {
    // A disconnect with none counted keeps the count at 0, where it would wrap to show four remotes.
    if (screen->m_ControllerCount > 0) {
        --screen->m_ControllerCount;
    }
    screen->ShowControllerCount();
}

void cFeJustPlay::movieBG111(void*) { g_ifSplashMovieIsDone = true; }

void cFeJustPlay::movieBG444(void*) {
    if (!s_HandOver.IsNull()) {
        // The call goes through a copy, so a handler that reassigns s_HandOver while it runs does
        // not alter the callback being executed.
        const Callback1<const JustPlayResultArgs&> handOver = s_HandOver;
        handOver(ConnectedControllers());
        return;
    }
    const JustPlayHandOverCalls& calls = gJustPlayHandOverCalls;
    calls.stopAudioDMA();
    calls.waitRender();
    calls.waitForRetrace();
    // Blanking takes effect at the retrace after the flush, which is why a second wait follows
    // before anything else is shut down.
    calls.setBlack(TRUE);
    calls.flush();
    calls.waitForRetrace();
    // Motors are stopped while the remote library still runs; after the shutdown a rumbling remote
    // could no longer be told to stop.
    for (u32 remote = 0; remote < kRemotes; ++remote) {
        calls.controlMotor(static_cast<s32>(remote), WPAD_MOTOR_STOP);
    }
    calls.shutdownRemotes();
    // Only 1 selects the first program; 2, and the initial 0, lead to the other.
    calls.execute(m_Bflagbgloop2 == 1 ? "/TYV2_f.dol" : "/TYV3_f.dol");
}

void cFeJustPlay::HandleEvent(u32 message, FEObject*, u32) {
    if (HandleDefaultButtonMsg(message)) {
        return;
    }
    if (message == kLockedSound) {
        gAudioInterface.PlaySFX("item_locked");
    } else if (message == FEHash("SCROLL")) {
        if (g_ifSplashMovieIsDone) {
            KeepTypingSoundPlaying();
        }
    } else if (message == FEMSG_Back) {
        // Back is answered with zero players and a null list, so a receiver must check playerCount
        // before reading activeControllers.
        const JustPlayResultArgs none{0, 0, nullptr};
        m_JustPlayCallback(none);
    } else if (message == FEMSG_Continue) {
        gQuorvaneGames.StopMovie();
        // With the flag clear, SCROLL messages do not bring the typing sound back during the
        // closing movie; movieBG444 does not set it.
        g_ifSplashMovieIsDone = false;
        gAudioInterface.StopSFX(kTypingSound);
        if (m_LastButtonPressed == kButton1 || m_LastButtonPressed == kButton2) {
            const bool second = m_LastButtonPressed == kButton1;
            // Stored before the movie starts because movieBG444 reads it at the end. kButton1
            // stores 1 and plays "Game3"; kButton2 stores 2 and plays "Game2".
            m_Bflagbgloop2 = second ? 1 : 2;
            gQuorvaneGames.m_MovieCallback = Callback0<>(&cFeJustPlay::movieBG444, nullptr);
            gQuorvaneGames.PlayMovie(second ? "Game3" : "Game2");
        } else if (m_LastButtonPressed == kButton4) {
            // The credits replace this screen: nothing of it may be touched after.
            GUIScreen* holder = GetCurrentGUIScreen();
            holder->SetPackage(PackageIdentifier<cFeCredits>(cFeCredits::kPackage));
            SetGUIPointerActive(false);
        }
    }
}

// [Credits]

namespace {

bool IsBreak(char16_t c) { return c == u'\r' || c == u'\n'; }

// Narrow key text (the keys are ASCII) into `out`, false when it does not fit.
bool NarrowKey(const char16_t* first, const char16_t* last, const char* tail, char* out, std::size_t size) {
    std::size_t n = 0;
    for (const char16_t* c = first; c != last; ++c) {
        // One place is kept for the terminator, so a 128-character buffer takes a key of at most
        // 127 characters, tail included.
        if (n + 1 >= size || *c > 0x7F) {
            return false;
        }
        out[n++] = static_cast<char>(*c);
    }
    for (const char* c = tail; c != nullptr && *c != '\0'; ++c) {
        if (n + 1 >= size) {
            return false;
        }
        out[n++] = *c;
    }
    out[n] = '\0';
    return true;
}

}  // namespace

cFeCredits::cFeCredits(FEPackage* package)
    : cFeBase(package), m_ExitPrompt(package, kExitPrompt, PackageIdentifier<cFePromptSmall>(nullptr)) {
    // The layout is not copied: m_Layout, m_LayoutEnd and m_Line all point into the localised
    // text, which must stay in place while the screen lives.
    m_Layout = GetLocalisedString("$CreditsLayout");
    m_LayoutEnd = m_Layout + std::char_traits<char16_t>::length(m_Layout);
    // An empty range at the layout end makes FindNextLine wrap, which yields the first line.
    m_Line = FindNextLine(ArrayConstRange<char16_t>(m_LayoutEnd, m_LayoutEnd));
    static constexpr u32 kLineHashes[kLineCount] = {
        0x03337A37, 0x03337A38, 0x03337A39, 0x03337A3A, 0x03337A3B, 0x03337A3C, 0x03337A3D,
        0x03337A3E, 0x03337A3F, 0x03337A40, 0x69A2C168, 0x69A2C169, 0x69A2C16A, 0x69A2C16B,
        0x69A2C16C, 0x69A2C16D, 0x69A2C16E, 0x69A2C16F, 0x69A2C170, 0x69A2C171};
    ConstructGUIObjectArray(package, m_Lines, m_Lines + kLineCount, kLineHashes);
    m_ExitPrompt.SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
    m_ExitPrompt.mText.SetText(GUIStringId("$CreditsPromptExit"));
    // The menu cleared this flag when the choice was made; setting it lets HandleEvent keep the
    // typing sound going here.
    g_ifSplashMovieIsDone = true;
}

// Blank lines survive as empty ranges. In "A", CR LF, CR LF, "B", the line "A" ends at 1, the next
// is empty at 3, and the one after starts at 5 with "B". Two equal breaks, such as LF LF, are not
// a pair, so only one is skipped at a time. An empty layout gives an empty line on every call.
ArrayConstRange<char16_t> cFeCredits::FindNextLine(const ArrayConstRange<char16_t>& line) const {
    const char16_t* start = line.last;
    if (start == m_LayoutEnd) {
        start = m_Layout;
    } else if (start + 1 != m_LayoutEnd && IsBreak(start[0]) && IsBreak(start[1]) && start[0] != start[1]) {
        start += 2;
    } else if (IsBreak(start[0])) {
        start += 1;
    }
    const char16_t* end = start;
    while (end != m_LayoutEnd && !IsBreak(*end)) {
        ++end;
    }
    return ArrayConstRange<char16_t>(start, end);
}

void cFeCredits::ExpandLine(const ArrayConstRange<char16_t>& line, char16_t* out, u32 size) const {
    if (size == 0) {
        return;
    }
    u32 n = 0;
    auto put = [&](const char16_t* first, const char16_t* last) {
        // Text that does not fit is cut off, leaving room for the terminator that each path writes
        // at n.
        for (const char16_t* c = first; c != last && n + 1 < size; ++c) {
            out[n++] = *c;
        }
    };
    // Only the first "$" is expanded; a later one in the same line is copied as it stands.
    const char16_t* dollar = std::find(line.first, line.last, u'$');
    if (dollar == line.last) {
        put(line.first, line.last);
        out[n] = u'\0';
        return;
    }
    const char16_t* keyEnd = std::find(dollar, line.last, u' ');
    const char16_t* text = nullptr;
    char key[128];
    const char* skuKey = Morwel::Modules::Locale::GetInstance() != nullptr ? Morwel::Modules::Locale::SKU().GetSKUKey() : "";
    // With a SKU key "X_Y", the line key "$Name" is first looked up as "$Name_Y". Without an
    // underscore, or when the joined key does not fit, this step is passed over.
    if (const char* tail = std::strchr(skuKey, '_'); tail != nullptr && NarrowKey(dollar, keyEnd, tail, key, sizeof key)) {
        const char16_t* regional = GetLocalisedString(key);
        text = regional[0] != u'\0' ? regional : nullptr;
    }
    // The plain key is tried when the regional one gave no text; an empty result counts as none,
    // so the key itself is then shown.
    if (text == nullptr && NarrowKey(dollar, keyEnd, nullptr, key, sizeof key)) {
        const char16_t* plain = GetLocalisedString(key);
        text = plain[0] != u'\0' ? plain : nullptr;
    }
    put(line.first, dollar);
    if (text != nullptr) {
        put(text, text + std::char_traits<char16_t>::length(text));
    } else {
        put(dollar, keyEnd);  // a key without a text shows as written
    }
    put(keyEnd, line.last);
    out[n] = u'\0';
}

void cFeCredits::HandleEvent(u32 message, FEObject* object, u32) {
    if (g_ifSplashMovieIsDone) {
        KeepTypingSoundPlaying();
    }
    if (message == kFillLine) {
        if (object != nullptr && object->Type == FE_String) {
            char16_t text[kMaxLineLength + 1];
            ExpandLine(m_Line, text, kMaxLineLength + 1);
            SetFEStringValue(static_cast<FEString*>(object), text);
        }
        // The position moves on even when the object is null or not a string, so that request
        // still uses up a line.
        m_Line = FindNextLine(m_Line);
    } else if (message == kExit) {
        // The title menu replaces this screen: nothing of it may be touched after.
        GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeJustPlay>(GetJustPlayPackage()));
        SetGUIPointerActive(false);
    }
}
