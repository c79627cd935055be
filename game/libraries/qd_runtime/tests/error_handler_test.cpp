// The disc-error handler: its messages and languages, and whole error sequences driven by a scripted
// drive status against a game thread that stops at its freeze points.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "../../../../x-platform/packages/morwel_gameframework/tests/memory_fixture.h"
#include "Frontend/PopupManager.h"
#include "NGC/RomFont.h"
#include "NGC/Scene.h"
#include "NGC/Screen.h"
#include "framework/core/input/NGCResetButton.h"
#include "modules/Locale/Locale.h"
#include "platform/dvd.h"
#include "platform/console_memory.h"
#include "platform/os_heap.h"
#include "platform/sc.h"
#include "platform/settings.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "startup/RuntimeInit.h"
#include "tarncore/ErrorHandler.h"
#include "testing/wait_until.h"

namespace {

using SAS::ErrorHandler;
using Testing::WaitUntil;

std::vector<std::string> ScreenText() {
    std::vector<std::string> text;
    for (const GCROMFONT::Line& line : GCROMFONT::Lines()) {
        text.push_back(std::to_string(line.y) + ":" + line.text);
    }
    return text;
}

bool Drawn(const std::string& text) {
    const std::vector<std::string> history = GCROMFONT::History();
    return std::find(history.begin(), history.end(), text) != history.end();
}

class ErrorHandlerTest : public MemoryTest::FreshHeaps {
protected:
    static constexpr u32 kOSHeapBytes = 2u << 20;
    void SetUp() override {
        FreshHeaps::SetUp();
        // Before the scene the ROM font takes its frame buffer, font and stored band from the OS heap.
        u8* low = static_cast<u8*>(OSInitAlloc(OSGetMEM1ArenaLo(), OSGetMEM1ArenaHi(), 1));
        OSSetCurrentHeap(OSCreateHeap(low, low + kOSHeapBytes));
        OSSetMEM1ArenaLo(low + kOSHeapBytes);
        ErrorHandler::SetRunTimeHooks(&RunTimeErrorHandler_Begin, &RunTimeErrorHandler_End);
        mSavedSettings = Platform::Settings();
        Platform::DvdReset();
        GCROMFONT::ResetForTests();
        NGCResetButton::ResetForTests();
        GameState::SetPlatformTRCPaused(false);
        Scene::init = false;
        Scene::rendering_enabled = true;
        Screen::current_ScreenWidth = 640;
        Screen::m_TVSystemType = 1;
    }
    void TearDown() override {
        StopGame();
        Quorvane::PopupManager::Destroy();
        Platform::DvdReset();
        NGCResetButton::ResetForTests();
        GameState::SetPlatformTRCPaused(false);
        GCROMFONT::ResetForTests();
        Scene::rendering_enabled = true;
        Platform::Settings() = mSavedSettings;
        FreshHeaps::TearDown();
    }
    // A game thread that becomes the handler's main thread and counts its loop passes.
    void StartGame() {
        mGame = std::thread([this] {
            handler.Init();
            started.store(true);
            while (!stop.load()) {
                Platform::ThreadFreezePoint();
                ++passes;
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ASSERT_TRUE(WaitUntil([this] { return started.load(); }));
    }
    void StopGame() {
        handler.Shutdown();
        stop.store(true);
        if (mGame.joinable()) {
            mGame.join();
        }
    }
    // True when the game thread makes no progress for a while.
    bool GameFrozen() {
        const int before = passes.load();
        std::this_thread::sleep_for(std::chrono::milliseconds(60));
        return passes.load() == before;
    }

    ErrorHandler handler;
    std::atomic<int> passes{0};
    std::atomic<bool> started{false};
    std::atomic<bool> stop{false};

private:
    std::thread mGame;
    Platform::HostSettings mSavedSettings;
};

// No disc, then a wrong disc, a wait, the wrong disc again and reading: the insert message stays up
// throughout, the game is frozen and paused once, the reading screen's dot moves every ten passes,
// and the game is resumed once the drive is idle.
TEST_F(ErrorHandlerTest, InsertMessageReadingScreenAndResume) {
    Quorvane::PopupManager::Create();
    Quorvane::PopupManager* popups = Quorvane::PopupManager::GetInstance();
    const int dots = SAS::numdots * 10 + SAS::dottycounter;
    Platform::DvdScriptDriveStatus({{DVD_STATE_NO_DISK, 5},
                                    {DVD_STATE_WRONG_DISK, 5},
                                    {DVD_STATE_WAITING, 3},
                                    {DVD_STATE_WRONG_DISK, 3},
                                    {DVD_STATE_BUSY, 25}});
    StartGame();
    ASSERT_TRUE(WaitUntil([] { return Drawn("TOLLYVAR Gala Box disc."); }));
    EXPECT_TRUE(handler.m_inError);
    EXPECT_TRUE(GameFrozen());
    EXPECT_TRUE(GameState::IsPaused());
    EXPECT_EQ(popups->mSimPaused, 1u);

    ASSERT_TRUE(WaitUntil([this] { return !handler.m_inError; }));
    EXPECT_EQ(popups->mSimPaused, 0u) << "paused once, resumed once";
    EXPECT_FALSE(GameState::IsPaused());
    EXPECT_FALSE(GameFrozen());
    EXPECT_FALSE(GCROMFONT::IsStored()) << "the saved picture is back";
    EXPECT_TRUE(Scene::rendering_enabled);
    EXPECT_TRUE(Drawn("Please insert the "));
    EXPECT_TRUE(Drawn("Reading the Game Disc... "));
    const std::vector<std::string> history = GCROMFONT::History();
    EXPECT_EQ(std::count(history.begin(), history.end(), "TOLLYVAR Gala Box disc."), 2)
        << "one message screen for no disc, one for the wrong disc, which the wait keeps up";
    EXPECT_FALSE(Drawn("The disc could not be read."));
    EXPECT_EQ(SAS::numdots * 10 + SAS::dottycounter, (dots + 25) % 100) << "the dot wraps after position 9";
    EXPECT_TRUE(Drawn(std::string(static_cast<size_t>(SAS::numdots), ' ') + "." +
                      std::string(static_cast<size_t>(9 - SAS::numdots), ' ')));
}

// A busy drive while nothing is wrong changes nothing.
TEST_F(ErrorHandlerTest, BusyWithoutErrorChangesNothing) {
    Platform::DvdScriptDriveStatus({{DVD_STATE_BUSY, 5}});
    StartGame();
    std::this_thread::sleep_for(std::chrono::milliseconds(120));
    EXPECT_FALSE(handler.m_inError);
    EXPECT_FALSE(GCROMFONT::IsStored());
    EXPECT_FALSE(GameFrozen());
}

// While the drive is fine the watchdog sleeps with no alarm set (nothing wakes the process for it),
// and still catches an error the moment one arises, and sleeps again after the recovery.
TEST_F(ErrorHandlerTest, QuietWhileTheDriveIsFine) {
    OSTime fire = 0;
    StartGame();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(Platform::NextAlarmTime(&fire));
    Platform::DvdSetDriveStatus(DVD_STATE_RETRY);
    ASSERT_TRUE(WaitUntil([] { return Drawn("The disc could not be read."); }));
    EXPECT_TRUE(handler.m_inError);
    Platform::DvdClearDriveStatus();
    ASSERT_TRUE(WaitUntil([this] { return !handler.m_inError; }));
    ASSERT_TRUE(WaitUntil([&fire] { return !Platform::NextAlarmTime(&fire); }));
    EXPECT_FALSE(GameFrozen());
}

// An error while reset is inhibited (a save in progress) waits for the inhibit to be lifted.
TEST_F(ErrorHandlerTest, ErrorWaitsWhileResetIsInhibited) {
    NGCResetButton::InhibitReset(true);
    Platform::DvdSetDriveStatus(DVD_STATE_RETRY);
    StartGame();
    std::this_thread::sleep_for(std::chrono::milliseconds(80));
    EXPECT_FALSE(handler.m_inError);
    EXPECT_FALSE(GameFrozen());
    NGCResetButton::InhibitReset(false);
    ASSERT_TRUE(WaitUntil([] { return Drawn("Manual for details."); }));
    EXPECT_EQ(ScreenText(), (std::vector<std::string>{"256:The disc could not be read.", "274:Refer to the Wii Operations",
                                                      "292:Manual for details."}));
    Platform::DvdClearDriveStatus();
    ASSERT_TRUE(WaitUntil([this] { return !handler.m_inError; }));
}

// A fatal drive error freezes the game for good, inhibits reset and shows the console menu's language.
TEST_F(ErrorHandlerTest, FatalErrorIsTerminal) {
    Platform::Settings().language = 2;  // German
    SCInit();
    Platform::DvdSetDriveStatus(DVD_STATE_FATAL_ERROR);
    StartGame();
    ASSERT_TRUE(WaitUntil([] { return Drawn("Ein Fehler ist aufgetreten."); }));
    EXPECT_TRUE(NGCResetButton::ms_bInhibitReset);
    Platform::DvdClearDriveStatus();
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_TRUE(handler.m_inError) << "no way out";
    EXPECT_TRUE(GameFrozen());
}

// The retry message is English on a German console; the fatal message follows the language, and for
// English, French and Spanish the edition of the disc (or, without one, the television).
TEST_F(ErrorHandlerTest, MessagesPerLanguageAndEdition) {
    handler.PrintDVDErrorMsg(DVD_STATE_RETRY);
    EXPECT_EQ(ScreenText().front(), "256:The disc could not be read.");
    EXPECT_EQ(GCROMFONT::Lines().front().x, 320);

    struct Case {
        int language;
        const char* gameCode;
        s32 tv;
        const char* line274;
        const char* line292;
    };
    const Case cases[] = {
        {ErrorHandler::kGerman, "", 1,
         "Dr\xFC" "cke den Ausgabeknopf, entnimm die Disc und schalte die Wii-Konsole aus.",
         "Bitte lies die Wii-Bedienungsanleitung, um weitere Informationen zu erhalten."},
        {ErrorHandler::kFrench, "VK2E", 0, "Appuyez sur le bouton EJECT, retirez le disque et \xE9teignez la console.",
         "Veuillez vous r\xE9" "f\xE9rer au mode d'emploi de la Wii pour plus de d\xE9tails."},
        {ErrorHandler::kFrench, "VK2P", 1, "Appuyez sur le bouton EJECT, retirez le disque et \xE9teignez la console.",
         "Veuillez vous r\xE9" "f\xE9rer au mode d'emploi Wii pour plus de d\xE9tails."},
        {ErrorHandler::kItalian, "", 0, "Premi il pulsante EJECT, estrai il disco e spegni la console.",
         "Per maggiori informazioni, consulta il manuale di istruzioni della console Wii."},
        {ErrorHandler::kSpanish, "", 1, "Oprime el Bot\xF3n EJECT, saca el disco y apaga la consola. Consulta el ",
         "manual de operaciones de la consola Wii para obtener m\xE1s informaci\xF3n."},
        {ErrorHandler::kSpanish, "", 0, "Pulsa el Bot\xF3n EJECT, extrae el disco y apaga la consola. Consulta el ",
         "manual de instrucciones de la consola Wii para obtener m\xE1s informaci\xF3n."},
        {ErrorHandler::kDutch, "", 1, "Druk op de EJECT-knop, verwijder de disk en zet het Wii-systeem uit.",
         "Lees de Wii-handleiding voor meer informatie."},
        {ErrorHandler::kEnglish, "VK2P", 1,
         "Press the EJECT Button, remove the disc, and turn off the power to the console.",
         "Please read the Wii Operations Manual for further instructions."},
        {ErrorHandler::kEnglish, "", 1, "Press the Eject Button, remove the disc, and turn off the power to the console.",
         "Please read the Wii Operations Manual for further instructions."},
        {ErrorHandler::kSwedish, "", 0, "Press the EJECT Button, remove the disc, and turn off the power to the console.",
         "Please read the Wii Operations Manual for further instructions."},
        {ErrorHandler::kJapanese, "QX4G", 1,
         "Press the Eject Button, remove the disc, and turn off the power to the console.",
         "Please read the Wii Operations Manual for further instructions."},
    };
    for (const Case& c : cases) {
        Platform::Settings().gameCode = c.gameCode;
        Platform::DvdReset();
        Screen::m_TVSystemType = c.tv;
        GCROMFONT::Store();
        handler.PrintDVDFatalError(c.language);
        const std::vector<std::string> text = ScreenText();
        ASSERT_EQ(text.size(), 3u);
        EXPECT_EQ(text[1], std::string("274:") + c.line274) << c.language << " " << c.gameCode;
        EXPECT_EQ(text[2], std::string("292:") + c.line292) << c.language << " " << c.gameCode;
    }
    // The last message as the frame buffer shows it: the framed box, and lit text on the line at 292
    // (14 rows from 285), clipped at the frame buffer's edges.
    const auto luminance = [](u32 x, u32 y) { return GCROMFONT::m_xfb[(y * GCROMFONT::XfbWidth + x) * 2]; };
    ASSERT_NE(GCROMFONT::m_xfb, nullptr);
    EXPECT_EQ(luminance(14, 240), 0xFF);
    EXPECT_EQ(luminance(625, 315), 0xFF);
    EXPECT_EQ(luminance(13, 240), 0x00);
    EXPECT_EQ(luminance(320, 250), 0x00);
    u32 lit = 0;
    for (u32 y = 285; y < 299; ++y) {
        for (u32 x = 0; x < 640; ++x) {
            lit += luminance(x, y) != 0 ? 1 : 0;
        }
    }
    EXPECT_GT(lit, 500u);
}

// Language codes are told apart by identity: the table's own pointers, not equal texts.
TEST_F(ErrorHandlerTest, LanguageByCodeIdentity) {
    using namespace Morwel::Modules;
    EXPECT_EQ(ErrorHandler::GetLanguage(gpGerman), ErrorHandler::kGerman);
    EXPECT_EQ(ErrorHandler::GetLanguage(gpDutch), ErrorHandler::kDutch);
    EXPECT_EQ(ErrorHandler::GetLanguage(gpSwedish), ErrorHandler::kSwedish);
    EXPECT_EQ(ErrorHandler::GetLanguage(gpJapanese), ErrorHandler::kJapanese);
    EXPECT_EQ(ErrorHandler::GetLanguage(gpKorean), ErrorHandler::kEnglish);
    const std::string copy(gpGerman);
    EXPECT_EQ(ErrorHandler::GetLanguage(copy.c_str()), ErrorHandler::kEnglish);
    EXPECT_EQ(ErrorHandler::GetLanguage(nullptr), ErrorHandler::kEnglish);
}

}  // namespace
