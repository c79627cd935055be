/*
 * Runs the boot sequence as a chain of callbacks. A FlowTo method puts up a screen or starts a
 * movie and hands over a static result function bound to this flow, which picks the next step, so
 * the flow must outlive whatever it is waiting for. Begin shows the strap notice, its result
 * starts the global loading, and CheckZephQuorvaneLegalPrerequisites holds the chain until the
 * streams are in. From there either the movies or GoToLift lead to the press-start screen, whose
 * result runs the completion callback.
 */
#include "Frontend/BootUpFlow.h"

#include <cstring>

#include "DPR/Lift.h"
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"
#include "Frontend/TrademarkVariant.h"
#include "QuorvaneGames.h"
#include "StreamManager.h"
#include "Wii/Pointer.h"
#include "Wii/WiiSystemNotification.h"
#include "chapter_manager/ChapterManager.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "modules/System/System.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"

bool g_ifSplashMovieIsDone = false;
s32 m_flagbgloop1 = 0;

namespace {

bool HasOption(const char* name) { return Morwel::Framework::CommandLine::GetSingleton().FindOption(name); }

void SetMovieFullscreen(bool fullscreen) {
    if (auto* player = Morwel::FMV::CMoviePlayerController::GetSingletonPtr()) {
        player->m_ForceFullscreenRenderRegion = fullscreen;
    }
}

// Empties the current holder: its screen object is destroyed and its package unloaded.
void PopCurrentScreen() {
    GUIScreen* holder = GetCurrentGUIScreen();
    holder->Clear();
}

}  // namespace

// Reads one character: "2" gives 2, "31" gives 3, while "4" or an empty value gives -1.
s32 QuickStartControllerOption() {
    const char* value = nullptr;
    if (!Morwel::Framework::CommandLine::GetSingleton().FindOption("QuickStartController", &value) || value == nullptr) {
        return -1;
    }
    if (value[0] < '0' || value[0] > '3') {
        return -1;
    }
    return value[0] - '0';
}

// The members are set before FlowToWiiStrap because "nobootupflow" runs the strap result inside
// that call, and with the streams already loaded the flow can get as far as GoToLift before Begin
// returns.
void BootUpFlow::Begin(GUIScreen& screen, const Callback0<>& done) {
    m_Screen = &screen;
    m_Callback = done;
    m_isRunning = true;
    m_InStartScreen = false;
    FlowToWiiStrap();
}

void BootUpFlow::AutoDetectLanguage() {
    if (Morwel::Modules::Locale::GetInstance() == nullptr) {
        return;
    }
    const char* code = Morwel::System::GetLanguageCode();
    const Morwel::Modules::cSKU& sku = Morwel::Modules::Locale::SKU();
    // Index 0 is the fallback when the disc lacks the system language. If the code sits third in
    // the list, the loop leaves 2 here.
    s32 index = 0;
    if (sku.HasLanguage(code)) {
        for (s32 i = 0; i < sku.LanguageCount(); ++i) {
            if (std::strcmp(sku.GetLanguage(i), code) == 0) {
                index = i;
            }
        }
    }
    if (const char* language = sku.GetLanguage(index)) {
        Morwel::Modules::Locale::Language().Set(language);
    }
}

void BootUpFlow::GlobalStreamLoadCompleted() {
    m_GlobalStreamLoaded = true;
    CheckZephQuorvaneLegalPrerequisites();
}

void BootUpFlow::CheckZephQuorvaneLegalPrerequisites() {
    // No method here sets m_IntroStreamLoaded. Whoever sets it must call this check afterwards, or
    // the flow stalls when that stream is the last to arrive.
    if (!m_PendingFlowToZephBrand || !m_GlobalStreamLoaded || !m_IntroStreamLoaded) {
        return;
    }
    // Cleared first: whichever event arrives last starts the movies, and only once.
    m_PendingFlowToZephBrand = false;
    if (QuickStartControllerOption() >= 0 || HasOption("nobootupflow")) {
        GoToLift();
    } else {
        FlowToZephBrandAnim();
    }
}

// The shell holds a single movie callback, so this replaces the previous one; it is in place
// before playback starts.
void BootUpFlow::PlayBootMovie(const char* name, void (*done)(BootUpFlow*)) {
    gQuorvaneGames.m_MovieCallback = MakeCallback(done, this);
    gQuorvaneGames.PlayMovie(name);
}

// The two bans end at different points: the low-battery display returns in WiiStrapResult, while
// the home menu stays banned through the movies until FlowToPressStart.
void BootUpFlow::FlowToWiiStrap() {
    FE::gWiiSystemNotification.BanLowBatteryDisplay(true);
    FE::gWiiHomeMenuController.mBanned = true;
    FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan = true;
    FlowToGUIScreen();
    cFeWiiStrap* strap = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeWiiStrap>("WiiPrompt.fng"));
    if (strap != nullptr) {
        strap->m_Callback = MakeCallback(&BootUpFlow::WiiStrapResult, this);
    }
    // Runs the result directly, so the sequence moves on without waiting for the player to dismiss
    // the notice.
    if (HasOption("nobootupflow")) {
        WiiStrapResult(this);
    }
}

void BootUpFlow::WiiStrapResult(BootUpFlow* flow) {
    FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan = false;
    FE::gWiiSystemNotification.BanLowBatteryDisplay(false);
    flow->PendingFlowToZephQuorvaneLegal();
}

void BootUpFlow::PendingFlowToZephQuorvaneLegal() {
    if (ChapterManager* chapters = ChapterManager::GetInstance()) {
        chapters->LoadChapter("Global");
    }
    gStreamManager.Load(StreamManager::eWII, "Wii", 0, nullptr);
    gQuorvaneGames.m_GameState = QuorvaneGames::eLOADING_GLOBAL;
    gQuorvaneGames.m_HaveDonePostGlobalStreamLoadSetup = false;
    PopCurrentScreen();
    // Set before the check, which does nothing without it. Streams that finished loading while the
    // strap notice was up were turned away there, so this call has to pick them up.
    m_PendingFlowToZephBrand = true;
    CheckZephQuorvaneLegalPrerequisites();
}

// Fullscreen rendering is forced from here until ZephPlayBrandAnimResult, so the Quorvane logo and
// the later movies play without it.
void BootUpFlow::FlowToZephBrandAnim() {
    SetMovieFullscreen(true);
    PlayBootMovie("zeph_logo", &BootUpFlow::ZephBrandAnimResult);
}

void BootUpFlow::ZephBrandAnimResult(BootUpFlow* flow) { flow->FlowToZephPlayBrandAnim(); }

// Plays no movie: it goes straight to its result, which ends the forced fullscreen and starts the
// next logo.
void BootUpFlow::FlowToZephPlayBrandAnim() { ZephPlayBrandAnimResult(this); }

void BootUpFlow::ZephPlayBrandAnimResult(BootUpFlow* flow) {
    SetMovieFullscreen(false);
    flow->FlowToQuorvaneBrandAnim();
}

void BootUpFlow::FlowToQuorvaneBrandAnim() { PlayBootMovie("QuorvaneLogo", &BootUpFlow::QuorvaneBrandAnimResult); }

void BootUpFlow::QuorvaneBrandAnimResult(BootUpFlow* flow) { flow->FlowToZephLegal(); }

void BootUpFlow::FlowToZephLegal() {
    PopCurrentScreen();
    PlayBootMovie("legal_zeph", &BootUpFlow::movieLegalZeph);
}

void BootUpFlow::movieLegalZeph(BootUpFlow* flow) {
    // Stopped before FlowToPressStart, which starts the background movie; in the other order this
    // call would stop that one instead.
    gQuorvaneGames.StopMovie();
    g_ifPassFirstTwoMovie = true;
    flow->FlowToPressStart();
}

const char* BootUpFlow::GetPressStartPackage() {
    return ShowTrademarkVariant() ? "PressStartTemplate.fng" : "PressStartTemplate_no_TM.fng";
}

// Every route ends here: the legal movie, the legal screen and both message boxes.
void BootUpFlow::FlowToPressStart() {
    FlowToGUIScreen();
    cFePressStart* screen = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFePressStart>(GetPressStartPackage()));
    if (screen != nullptr) {
        screen->m_Callback = MakeCallback(&BootUpFlow::PressStartResult, this);
    }
    PlayBootMovie("BG_01", &BootUpFlow::movieBG1);
    // Lifts the manual ban set in FlowToWiiStrap; a timed ban takes its place as the screen
    // appears.
    FE::gWiiHomeMenuController.mBanned = false;
    FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan = false;
    FE::gWiiHomeMenuController.BanFor(3.0f, false);
    m_InStartScreen = true;
}

void BootUpFlow::movieBG1(BootUpFlow*) {
    m_flagbgloop1 = 1;
    gQuorvaneGames.StopMovie();
    g_ifSplashMovieIsDone = true;
}

// Stopping the movie comes first because it can run movieBG1, which sets the flag tested next.
// With the flag set, movieBG2 becomes the callback for the movie that follows.
void BootUpFlow::PressStartResult(BootUpFlow* flow) {
    gQuorvaneGames.StopMovie();
    if (m_flagbgloop1 != 0) {
        gQuorvaneGames.m_MovieCallback = MakeCallback(&BootUpFlow::movieBG2, flow);
    }
    // Guards the completion callback: a second press-start result finds the flow no longer running
    // and does not call it again.
    if (flow->m_isRunning) {
        flow->m_Callback();
        flow->m_isRunning = false;
    }
}

void BootUpFlow::movieBG2(BootUpFlow*) {
    m_flagbgloop1 = 1;
    gQuorvaneGames.StopMovie();
}

void BootUpFlow::GoToLift() {
    gLift.ShowLift(true);
    Wii::gPointer.RegisterEffect("WiiPointerEffectGamePod");
    const s32 controller = QuickStartControllerOption();
    // Reached with "nobootupflow" alone, so no controller was named and the legal screen is shown.
    // With a "QuickStartController" value of 2, controller 2 becomes the primary one and a message
    // box follows.
    if (controller < 0) {
        FlowToZephQuorvaneLegal();
        return;
    }
    InputManager::SetPrimaryControllerIndex(static_cast<u8>(controller));
    if (HasOption("DLCMemCardOption")) {
        FlowToMemCardRemove();
    } else {
        FlowToSignedOut();
    }
}

// Stands in for the movies on the shortened route; dismissing it leads to the press-start screen.
void BootUpFlow::FlowToZephQuorvaneLegal() {
    FlowToGUIScreen();
    auto* legal = GetCurrentGUIScreen()->SetPackage(PackageIdentifier<cFeZephQuorvaneLegalScreen>("Legal.fng"));
    if (legal != nullptr) {
        legal->SetText(GUIStringId("$BootupLegal"));
        legal->m_Callback = MakeCallback(&BootUpFlow::LegalZephQuorvaneResult, this);
    }
}

void BootUpFlow::LegalZephQuorvaneResult(BootUpFlow* flow) { flow->FlowToPressStart(); }

void BootUpFlow::FlowToSignedOut() {
    FlowToMessageBoxWithContinue(*GetCurrentGUIScreen(), MakeCallback(&BootUpFlow::NotSignedInResult, this),
                                 GUIStringId("$SignOut_Message"), GUISTRINGID_EMPTY, false, kMessageBoxBackCard);
}

void BootUpFlow::NotSignedInResult(BootUpFlow* flow, MessageBoxChoice) {
    // Clears the controller assignment before the press-start screen, unlike MemCardRemoveResult,
    // which leaves it as GoToLift set it.
    InputManager::ClearActiveControllerAssignment();
    flow->FlowToPressStart();
}

void BootUpFlow::FlowToMemCardRemove() {
    FlowToMessageBoxWithContinue(*GetCurrentGUIScreen(), MakeCallback(&BootUpFlow::MemCardRemoveResult, this),
                                 GUIStringId("$BootUpContentDeviceRemovedMessage"), GUISTRINGID_EMPTY, false,
                                 kMessageBoxBackCard);
}

void BootUpFlow::MemCardRemoveResult(BootUpFlow* flow, MessageBoxChoice) { flow->FlowToPressStart(); }
