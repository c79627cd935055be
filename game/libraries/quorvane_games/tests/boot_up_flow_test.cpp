// The boot-up flow on the real UI manager and the shell's movie service: the three prerequisites of
// the brand movies in every order, the movie chain to the press-start screen, start pressed over the
// background movie, the developer shortcuts and their messages, the press-start package by disc code
// and television system, the language from the disc's list, and the quick-start switch.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "Frontend/BootUpFlow.h"
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"
#include "Jukebox/Jukebox.h"
#include "QuorvaneGames.h"
#include "Wii/Pointer.h"
#include "Wii/WiiSystemNotification.h"
#include "framework/core/commandline/CommandLine.h"
#include "front_end_fixture.h"
#include "input/InputManager.h"
#include "modules/Locale/Locale.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "platform/settings.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"

namespace {

// The words come by value because a program name is put in front of them and Parse takes mutable
// char pointers. The name fills the argv[0] place, so the first real option is at index 1.
void ParseCommandLine(std::vector<std::string> words) {
    words.insert(words.begin(), "quorvane");
    std::vector<char*> argv;
    for (std::string& word : words) {
        // The pointers are taken only after the insert above, since inserting moves the strings
        // and would leave earlier pointers dangling.
        argv.push_back(word.data());
    }
    Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(argv.size()), argv.data());
}

// The flow keeps part of its state in globals that outlive the fixture. SetUp, TearDown and the
// tests that rebuild the flow for several rounds call this, so that a ban, a requested movie or an
// assigned controller from one round cannot decide the next.
void ResetBootGlobals() {
    QuorvaneGames::ResetMoviesForTests();
    gQuorvaneGames.m_GameState = QuorvaneGames::eNONE;
    FE::gWiiHomeMenuController = FE::WiiHomeMenuController();
    FE::gWiiSystemNotification.ResetForTests();
    Wii::gPointer.Init();
    Wii::gPointer.mEffectName = nullptr;
    InputManager::ResetForTests();
    QuorvaneMusic::gJukebox.m_PlayTitlePlaylistDelay = cTime(0);
}

// The value must begin with a digit in range: "0x" gives 0 because what follows the digit is
// ignored, while "x", an empty value and 7 give -1, the same as no option. The third case also
// shows that the option's name is matched without regard to case.
TEST(BootUpFlow, QuickStartControllerNeedsADigit) {
    const struct {
        std::vector<std::string> words;
        s32 controller;
    } cases[] = {{{}, -1},
                 {{"-QuickStartController=2"}, 2},
                 {{"-quickstartcontroller=0x"}, 0},
                 {{"-QuickStartController"}, -1},
                 {{"-QuickStartController="}, -1},
                 {{"-QuickStartController=x"}, -1},
                 {{"-QuickStartController=7"}, -1}};
    for (const auto& c : cases) {
        ParseCommandLine(c.words);
        // The first case has no words, so words[0] may be read only after the empty check.
        EXPECT_EQ(QuickStartControllerOption(), c.controller) << (c.words.empty() ? "" : c.words[0]);
    }
    // The command line is a singleton, so the last case's option is taken away again before other
    // tests read it.
    Morwel::Framework::CommandLine::GetSingleton().Parse(0, nullptr);
}

// Holds one flow and drives it by hand: Press answers its screens, the two stream events are
// called directly, and EndMovie plays the part of the movie player. The callback given to Begin
// counts how often the flow ends.
class BootUpFlowTest : public FrontEndTest {
protected:
    void SetUp() override {
        FrontEndTest::SetUp();
        ResetBootGlobals();
        // With the player disabled a movie stays requested until the test moves it on with
        // EndMovie.
        movies.m_Disable = true;
        savedCode = Platform::Settings().gameCode;
        savedFormat = Platform::Settings().tvFormat;
        // The press-start package depends on the disc code and the television system, so both are
        // fixed here and put back in TearDown.
        Platform::Settings().gameCode = "";
        Platform::Settings().tvFormat = Platform::TvFormat::Pal;
        // Counts instead of setting a flag, so that a flow ending twice shows as 2.
        done = Callback0<>([](void* c) { ++*static_cast<int*>(c); }, &finished);
    }
    // The screens go first, while the flow they report to still exists; the base fixture is taken
    // down last because the steps before it still use what it set up.
    void TearDown() override {
        Holder().Clear();
        Morwel::Framework::CommandLine::GetSingleton().Parse(0, nullptr);
        Platform::Settings().gameCode = savedCode;
        Platform::Settings().tvFormat = savedFormat;
        ResetBootGlobals();
        FrontEndTest::TearDown();
    }

    // True only for a movie that is requested and will report to this very flow, so a test can
    // tell which step of the chain is pending without looking at the movie's name. The const_cast
    // is needed because the callback binds a non-const object; it is only compared, not called.
    bool Waiting(void (*callback)(BootUpFlow*)) const {
        return gQuorvaneGames.m_MovieState == QuorvaneGames::eMOVIE_REQUESTED &&
               gQuorvaneGames.m_MovieCallback == MakeCallback(callback, const_cast<BootUpFlow*>(&flow));
    }
    // The player reports the requested movie started, then finished.
    static void EndMovie() {
        // A failed ASSERT leaves only this helper, not the test that called it.
        ASSERT_NE(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE);
        // The flow's callback runs inside this call, so on return the next movie of the chain is
        // already requested or the next screen is shown.
        EXPECT_TRUE(gQuorvaneGames.UpdateMovie());
    }
    // Does what the end of the intro stream does: the flag must be set before the check, which
    // otherwise still finds a prerequisite open.
    void IntroStreamLoaded() {
        flow.m_IntroStreamLoaded = true;
        flow.CheckZephQuorvaneLegalPrerequisites();
    }
    // Needs Begin to have been called, because the first step answers the strap notice that Begin
    // puts on the screen.
    void AllPrerequisites() {
        Press(Holder(), kPressContinue);
        flow.GlobalStreamLoadCompleted();
        IntroStreamLoaded();
    }

    // Declared before the flow, so it is built first and destroyed last.
    Morwel::FMV::CMoviePlayerController movies;
    BootUpFlow flow;
    int finished = 0;
    Callback0<> done;
    std::string savedCode;
    Platform::TvFormat savedFormat{};
};

// The ban on the HOME menu outlasts the notice and only its icon setting changes, while the
// low-battery ban ends with the notice. Dismissing it also leaves the flow pending, because
// neither stream has been reported yet.
TEST_F(BootUpFlowTest, TheStrapNoticeBansTheHomeMenuAndLowBatteryUntilDismissed) {
    flow.Begin(Holder(), done);
    ASSERT_NE(Shown<cFeWiiStrap>(), nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "WiiPrompt.fng");
    EXPECT_TRUE(flow.m_isRunning);
    EXPECT_TRUE(FE::gWiiHomeMenuController.mBanned);
    EXPECT_TRUE(FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan);
    EXPECT_TRUE(FE::gWiiSystemNotification.m_BanLowBattery);
    Press(Holder(), kPressContinue);
    EXPECT_EQ(Holder().m_Package, nullptr) << "the notice is popped";
    EXPECT_TRUE(FE::gWiiHomeMenuController.mBanned) << "still banned, now with the icon";
    EXPECT_FALSE(FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan);
    EXPECT_FALSE(FE::gWiiSystemNotification.m_BanLowBattery);
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eLOADING_GLOBAL);
    EXPECT_TRUE(flow.m_PendingFlowToZephBrand);
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE) << "the streams are not in yet";
}

TEST_F(BootUpFlowTest, TheLastOfTheThreePrerequisitesStartsTheMoviesOnceInEveryOrder) {
    // Starts sorted, which next_permutation needs in order to reach all six orders before it
    // returns false.
    std::array<int, 3> order = {0, 1, 2};
    do {
        // The flow is a fixture member, so it is destroyed and rebuilt in place for each order.
        // Its address stays the same, which keeps the comparison in Waiting valid.
        flow.~BootUpFlow();
        new (&flow) BootUpFlow();
        ResetBootGlobals();
        flow.Begin(Holder(), done);
        for (size_t i = 0; i < order.size(); ++i) {
            // Checked before each of the three events, so neither the first nor the first two
            // together may start a movie.
            EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE) << "before event " << i;
            switch (order[i]) {
                case 0: Press(Holder(), kPressContinue); break;
                case 1: flow.GlobalStreamLoadCompleted(); break;
                default: IntroStreamLoaded(); break;
            }
        }
        // Names the order in failure messages: "201" means the intro stream, then the notice, then
        // the global stream.
        const std::string name = std::to_string(order[0]) + std::to_string(order[1]) + std::to_string(order[2]);
        EXPECT_TRUE(Waiting(&BootUpFlow::ZephBrandAnimResult)) << name;
        EXPECT_TRUE(movies.m_ForceFullscreenRenderRegion) << name;
        EXPECT_FALSE(flow.m_PendingFlowToZephBrand);
        // Both stream events come again while the first brand movie is pending. Had they requested
        // it anew, the movie waiting after EndMovie would not be the second brand movie.
        flow.GlobalStreamLoadCompleted();
        IntroStreamLoaded();
        EndMovie();
        EXPECT_TRUE(Waiting(&BootUpFlow::QuorvaneBrandAnimResult)) << "the brand movie ran once: " << name;
    } while (std::next_permutation(order.begin(), order.end()));
}

// Walks the whole chain, one EndMovie for each link: first brand, second brand, legal movie, then
// the press-start screen with its background movie. g_ifPassFirstTwoMovie turns true only when the
// legal movie, the third, has ended.
TEST_F(BootUpFlowTest, MoviesLeadToPressStartAndStartEndsTheFlowOnce) {
    flow.Begin(Holder(), done);
    AllPrerequisites();
    EndMovie();
    EXPECT_FALSE(movies.m_ForceFullscreenRenderRegion) << "only the maker's movie is forced full-screen";
    EXPECT_TRUE(Waiting(&BootUpFlow::QuorvaneBrandAnimResult));
    EndMovie();
    EXPECT_TRUE(Waiting(&BootUpFlow::movieLegalZeph));
    EXPECT_FALSE(g_ifPassFirstTwoMovie);
    EndMovie();
    EXPECT_TRUE(g_ifPassFirstTwoMovie);
    ASSERT_NE(Shown<cFePressStart>(), nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "PressStartTemplate.fng");
    EXPECT_TRUE(flow.m_InStartScreen);
    EXPECT_FALSE(FE::gWiiHomeMenuController.mBanned);
    // The open-ended ban is lifted at this point and three seconds are set on the manual-ban timer
    // instead.
    EXPECT_FLOAT_EQ(FE::gWiiHomeMenuController.m_ManualBanTimeSeconds, 3.0f);
    EXPECT_FALSE(FE::gWiiHomeMenuController.m_DoNotDisplayBannedIconDuringManualBan);
    EXPECT_TRUE(Waiting(&BootUpFlow::movieBG1));

    // Start while "BG_01" plays: the movie is stopped, the flow ends once however often start comes.
    gQuorvaneGames.m_MovieState = QuorvaneGames::eMOVIE_PLAYING;
    EXPECT_FALSE(g_ifSplashMovieIsDone);
    // The first press ends the flow and asks for the movie to stop; the second must change
    // nothing, which the count of 1 below proves.
    Press(Holder(), kPressContinue);
    Press(Holder(), kPressContinue);
    EXPECT_EQ(finished, 1);
    EXPECT_FALSE(flow.m_isRunning);
    EXPECT_TRUE(gQuorvaneGames.m_bStopMovie);
    // The press only sets the stop flag. The movie's own callback, and with it
    // g_ifSplashMovieIsDone, comes with this next update.
    EXPECT_TRUE(gQuorvaneGames.UpdateMovie());
    EXPECT_TRUE(g_ifSplashMovieIsDone);
    EXPECT_EQ(m_flagbgloop1, 1);
    EXPECT_NE(Shown<cFePressStart>(), nullptr) << "the screen stays for the shell and the lift";
}

// FlowToPressStart is called directly, since the prerequisites and brand movies do not matter
// here. Unlike in the test above, the first background movie has already ended when start comes,
// so the movie being stopped is "BG_02" and movieBG2 must be the one to hear of its end.
TEST_F(BootUpFlowTest, StartAfterTheFirstBackgroundMovieEndedHandsTheNextOneToItsOwnCallback) {
    flow.Begin(Holder(), done);
    flow.FlowToPressStart();
    EndMovie();
    EXPECT_TRUE(g_ifSplashMovieIsDone);
    gQuorvaneGames.PlayMovie("BG_02");
    gQuorvaneGames.m_MovieState = QuorvaneGames::eMOVIE_PLAYING;
    Press(Holder(), kPressContinue);
    EXPECT_EQ(gQuorvaneGames.m_MovieCallback, MakeCallback(&BootUpFlow::movieBG2, &flow));
    EXPECT_TRUE(gQuorvaneGames.m_bStopMovie);
    EXPECT_EQ(finished, 1);
}

// The option skips the notice but not the loading: both streams must still arrive, and the screen
// stays empty after the first. Only then does the legal screen take the place of the brand movies,
// and leaving it joins the usual path at press start.
TEST_F(BootUpFlowTest, NoBootUpFlowSkipsTheNoticeAndShowsTheLegalScreenInsteadOfTheMovies) {
    ParseCommandLine({"-nobootupflow"});
    flow.Begin(Holder(), done);
    EXPECT_EQ(Holder().m_Package, nullptr) << "the notice was left at once";
    EXPECT_EQ(gQuorvaneGames.m_GameState, QuorvaneGames::eLOADING_GLOBAL);
    flow.GlobalStreamLoadCompleted();
    EXPECT_EQ(Holder().m_Package, nullptr);
    IntroStreamLoaded();
    auto* legal = Shown<cFeZephQuorvaneLegalScreen>();
    ASSERT_NE(legal, nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "Legal.fng");
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE) << "no brand movies";
    // ResetBootGlobals set this name to null, so the flow itself must have chosen the effect.
    EXPECT_STREQ(Wii::gPointer.mEffectName, "WiiPointerEffectGamePod");
    // cTime counts 3000 to the second, and the delay is stored as a point on the active game
    // clock, not as a length.
    EXPECT_EQ(QuorvaneMusic::gJukebox.m_PlayTitlePlaylistDelay, Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] + cTime(3000))
        << "the lift is shown: its music a second later";
    Press(Holder(), kPressContinue);
    EXPECT_NE(Shown<cFePressStart>(), nullptr);
    EXPECT_TRUE(Waiting(&BootUpFlow::movieBG1));
}

// The second option selects the content-removed message; without it the sign-out message is shown.
// A controller value out of range turns quick start off, and the normal movie chain begins.
TEST_F(BootUpFlowTest, QuickStartPicksTheControllerAndShowsTheMessageTheOptionsAskFor) {
    const struct {
        std::vector<std::string> words;
        bool quick;
        u8 primary;
        const char* message;
    } cases[] = {{{"-QuickStartController=2"}, true, 2, "$SignOut_Message"},
                 {{"-QuickStartController=1", "-DLCMemCardOption"}, true, 1, "$BootUpContentDeviceRemovedMessage"},
                 {{"-QuickStartController=9"}, false, 0, nullptr}};
    for (const auto& c : cases) {
        flow.~BootUpFlow();
        new (&flow) BootUpFlow();
        ResetBootGlobals();
        ParseCommandLine(c.words);
        // Set beforehand so that the check at the end can see the flow take the assignment away
        // after the sign-out message and keep it after the other.
        InputManager::mActiveControllerAssigned = true;
        flow.Begin(Holder(), done);
        AllPrerequisites();
        if (!c.quick) {
            EXPECT_TRUE(Waiting(&BootUpFlow::ZephBrandAnimResult)) << "a bad controller value is no quick start";
            continue;
        }
        EXPECT_EQ(InputManager::GetPrimaryControllerIndex(), c.primary);
        auto* box = Shown<cFeMessageBoxOneOption>();
        ASSERT_NE(box, nullptr) << c.message;
        const char16_t* text = box->m_BackCard.mText.GetFEString()->string.GetString();
        ASSERT_NE(text, nullptr);
        // Each char is widened to one char16_t, which is enough because the expected messages are
        // plain ASCII.
        EXPECT_EQ(std::u16string(text), std::u16string(c.message, c.message + std::string(c.message).size()));
        EXPECT_EQ(BackCardFile(box), "BackCard_MessageBox.fng");
        PressItem(Holder(), 0);
        EXPECT_NE(Shown<cFePressStart>(), nullptr) << c.message;
        // Only the case with two words, the one with the content-removed message, keeps its
        // controller.
        EXPECT_EQ(InputManager::IsActiveControllerAssigned(), c.words.size() == 2) << c.message;
    }
}

// "QX7P" gives the same package under PAL and NTSC, so there the code alone decides. "QX4F" leaves
// it to the television system: the plain package for PAL, the "_no_TM" one for EuRgb60.
TEST(BootUpFlowPackages, PressStartFollowsTheDiscCodeThenTheTelevisionSystem) {
    const std::string savedCode = Platform::Settings().gameCode;
    const Platform::TvFormat savedFormat = Platform::Settings().tvFormat;
    const struct {
        const char* code;
        Platform::TvFormat format;
        const char* package;
    } cases[] = {{"QX7P", Platform::TvFormat::Pal, "PressStartTemplate_no_TM.fng"},
                 {"QX7P", Platform::TvFormat::Ntsc, "PressStartTemplate_no_TM.fng"},
                 {"QX7E", Platform::TvFormat::Ntsc, "PressStartTemplate.fng"},
                 {"QX4F", Platform::TvFormat::Pal, "PressStartTemplate.fng"},
                 {"QX4F", Platform::TvFormat::EuRgb60, "PressStartTemplate_no_TM.fng"},
                 {"", Platform::TvFormat::Ntsc, "PressStartTemplate_no_TM.fng"}};
    for (const auto& c : cases) {
        Platform::Settings().gameCode = c.code;
        Platform::Settings().tvFormat = c.format;
        EXPECT_STREQ(BootUpFlow::GetPressStartPackage(), c.package) << c.code;
    }
    // No fixture puts the settings back here. The loop uses EXPECT, not ASSERT, so a failing case
    // still reaches these lines.
    Platform::Settings().gameCode = savedCode;
    Platform::Settings().tvFormat = savedFormat;
}

// The system language wins wherever it stands in the list: "EN-GB" is second in the PAL case and
// is still taken before "FR-FR". If the list lacks it, the first entry is used, as with "ES-MX",
// and without any LANGUAGE line the language set before stays.
TEST(BootUpFlowLanguage, TheSystemLanguageWhenTheDiscOffersItElseTheDiscsFirst) {
    const std::string savedCode = Platform::Settings().gameCode;
    const Platform::TvFormat savedFormat = Platform::Settings().tvFormat;
    Platform::Settings().gameCode = "";
    const struct {
        Platform::TvFormat format;  // NTSC reads as "EN-US", the others as "EN-GB"
        std::vector<std::string> lines;
        const char* language;
    } cases[] = {{Platform::TvFormat::Pal, {"LANGUAGE:FR-FR", "LANGUAGE:EN-GB", "LANGUAGE:DE-DE"}, "EN-GB"},
                 {Platform::TvFormat::Ntsc, {"LANGUAGE:FR-FR", "LANGUAGE:EN-US", "LANGUAGE:EN-GB", "LANGUAGE:EN-US"}, "EN-US"},
                 {Platform::TvFormat::Ntsc, {"LANGUAGE:ES-MX", "LANGUAGE:FR-FR"}, "ES-MX"},
                 {Platform::TvFormat::Pal, {"SKUKEY:WII_EU"}, "IT-IT"}};
    for (const auto& c : cases) {
        // The SKU asset: lines ended by a zero byte, then "EOF".
        std::string sku;
        for (const std::string& line : c.lines) {
            sku += line;
            sku += '\0';
        }
        sku += "EOF";
        Morwel::Modules::Locale locale;
        // This language is in none of the lists, so finding it afterwards means that nothing was
        // chosen.
        locale.m_Language.Set("IT-IT");
        // The length must come from size(), because the zero bytes inside the text would end a C
        // string after its first line.
        locale.m_SKU.LoadSKUAsset(sku.data(), static_cast<u32>(sku.size()));
        Platform::Settings().tvFormat = c.format;
        BootUpFlow().AutoDetectLanguage();
        EXPECT_STREQ(locale.m_Language.Get(), c.language) << c.lines[0];
    }
    // The locales of the loop are gone by now, so this call has to get through without one.
    BootUpFlow().AutoDetectLanguage();
    Platform::Settings().gameCode = savedCode;
    Platform::Settings().tvFormat = savedFormat;
}

}  // namespace
