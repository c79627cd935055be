// The boot, title-menu, credits and auto-save screens on the real UI manager and the shell's movie
// service: the strap picture by SKU and language, the remote count on the menu's icons, the choice of
// a program before and after the splash movie, the console's hand-over in order (or the host's), the
// credits' lines, keys and wrap, and the auto-save notice's movies and answers.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Frontend/BootUpFlow.h"
#include "Frontend/quorvane_screen_implementation/cFeAutoSave.h"
#include "Frontend/quorvane_screen_implementation/cFeBootScreens.h"
#include "Frontend/quorvane_screen_implementation/cFeJustPlay.h"
#include "Frontend/quorvane_screen_implementation/SizzleVideoFlow.h"
#include "audio/AudioManager.h"
#include "AudioMain.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "QuorvaneGames.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "front_end_fixture.h"
#include "modules/Locale/Locale.h"
#include "modules/FrontEnd/TxData.h"
#include "testing/tx_writer.h"
#include "testing/audio_root.h"

namespace {

using Testing::ScreenPackageWriter;

// The name joins a region and a language. WII_NA, in either case, gives US, and the other SKUs
// here, empty and null included, give EU. EN-GB or an unusable code falls back to EN-US in the US
// and to Neutral in the EU, so a malformed code can't put path parts or format characters into the
// file name.
TEST(WiiStrapImage, NamedBySkuAndLanguage) {
    const struct {
        const char* sku;
        const char* code;
        const char* image;
    } cases[] = {
        {"WII_NA", "EN-GB", "StrapA_US_EN-US.tga"},
        {"wii_na", "FR-FR", "StrapA_US_FR-FR.tga"},
        {"WII_EU", "EN-GB", "StrapA_EU_Neutral.tga"},
        {"WII_EU", "FR-FR", "StrapA_EU_FR-FR.tga"},
        {"WII_EU", "EN-US", "StrapA_EU_EN-US.tga"},
        {"", "JA", "StrapA_EU_JA.tga"},
        // Codes that are not letters with one '-', or longer than 5, never reach the name.
        {"WII_NA", "../../x", "StrapA_US_EN-US.tga"},
        {"WII_EU", "FR-FR-FR", "StrapA_EU_Neutral.tga"},
        {"WII_EU", "F--R", "StrapA_EU_Neutral.tga"},
        {"WII_EU", "%s%s", "StrapA_EU_Neutral.tga"},
        {"WII_EU", "", "StrapA_EU_Neutral.tga"},
        {"WII_NA", nullptr, "StrapA_US_EN-US.tga"},
        {nullptr, "DE-DE", "StrapA_EU_DE-DE.tga"},
    };
    for (const auto& c : cases) {
        char name[cFeWiiStrap::kImageNameSize];
        MakeWiiStrapImageName(name, sizeof name, c.sku, c.code);
        // Null inputs are swapped for a word here, because a null char pointer must not be
        // streamed into the message.
        EXPECT_STREQ(name, c.image) << (c.sku ? c.sku : "null") << " " << (c.code ? c.code : "null");
    }
    char small[8];
    // Eight bytes hold seven characters and the terminator, so the name is cut and still ends
    // properly.
    MakeWiiStrapImageName(small, sizeof small, "WII_NA", "EN-GB");
    EXPECT_STREQ(small, "StrapA_");
}

// The console calls the hand-over makes, as one line each.
std::vector<std::string> gCalls;

// Stands in for the console's functions. The entries are matched by position, so their order must
// follow the members of JustPlayHandOverCalls. The lambdas capture nothing and therefore write to
// the global gCalls.
const JustPlayHandOverCalls kRecorder = {
    [] { gCalls.push_back("AIStopDMA"); },
    [] { gCalls.push_back("WaitRender"); },
    [] { gCalls.push_back("VIWaitForRetrace"); },
    [](BOOL black) { gCalls.push_back(black ? "VISetBlack(1)" : "VISetBlack(0)"); },
    [] { gCalls.push_back("VIFlush"); },
    [](s32 remote, u32 command) {
        gCalls.push_back("WPADControlMotor(" + std::to_string(remote) + "," + std::to_string(command) + ")");
    },
    [] { gCalls.push_back("WPADShutdown"); },
    [](const char* program) { gCalls.push_back(std::string("OSExecl ") + program); },
};

// Fixture for the title screens. It registers small hand-built packages, puts the recorder in
// place of the console calls and resets the globals that the screens share. Tests show a screen
// through Holder(), send it events or button presses, and drive its movie by setting the movie
// service's state, since no real movie plays.
class TitleScreensTest : public FrontEndTest {
protected:
    // The handlers these tests attach, and the pauses they make, go to a root of their own.
    Testing::ScopedAudioRoot mAudioRoot;

    static constexpr const char* kTitleMenu = "Copy_of_MenuTemplate_wii.fng";

    void SetUp() override {
        FrontEndTest::SetUp();
        // Both managers are emptied before they are initialised, so nothing left by another test
        // remains. Textures come up before materials, and TearDown closes them in the opposite
        // order.
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
        QuorvaneGames::ResetMoviesForTests();
        GuiComponentsDetail::ResetForTests();
        gAudioInterface.ClearPlayed();
        gCalls.clear();
        gJustPlayHandOverCalls = kRecorder;
        // An empty host callback lets the console sequence run. One left over from another test
        // would answer in its place and gCalls would stay empty.
        cFeJustPlay::s_HandOver = {};
        m_Bflagbgloop2 = 0;

        ScreenPackageWriter button("JustPlayButton");
        button.Object(ScreenPackageWriter::kImage, cFeJustPlayButton::kControllerIcon);
        AddPackage(Keep("JustPlayButton"), button.Build());
        // Both variants of the menu are registered, because the way back from the credits chooses
        // the package by region.
        for (const char* name : {"Copy_of_MenuTemplate_wii", "Copy_of_MenuTemplate_wii_no_TM"}) {
            AddPackage(Keep(name), Continuing(ScreenPackageWriter::Menu(name, 5, "JustPlayButton.fng")));
        }
        ScreenPackageWriter credits("Credits");
        for (u32 hash : {0x03337A37u, 0x03337A38u, 0x03337A39u}) {
            credits.String(hash);
        }
        credits.Instance(cFeCredits::kExitPrompt, "");
        AddPackage(Keep("Credits"), credits.Build());
        AddPackage(Keep("Autosave_AVI"), Menu("Autosave_AVI"));
        AddPackage(Keep("BackCard_AutoSave"), ScreenPackageWriter::BackCard("BackCard_AutoSave"));
    }
    void TearDown() override {
        // The screen goes first, while the texture, material and text services it uses are still
        // up.
        Holder().Clear();
        gJustPlayHandOverCalls = DefaultJustPlayHandOverCalls();
        cFeJustPlay::s_HandOver = {};
        QuorvaneGames::ResetMoviesForTests();
        GuiComponentsDetail::ResetForTests();
        Morwel::g_TxData.Reset();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        FrontEndTest::TearDown();
    }

    // Follows an image's handle to its texture's name. A missing texture gives an empty text, so
    // the comparison fails with a readable message instead of reading through null.
    static std::string ImageName(const GUIImageReplace& image) {
        const EngineTexture* texture = EngineTextureManager::TextureGetFromId(image.m_ImageHandle.handle.texture);
        return texture != nullptr ? texture->name : "";
    }
    // The pictures on buttons 1, 2 and 4, in that order. Their limits are 1, 2 and 4 remotes.
    static std::vector<std::string> Icons(const cFeJustPlay* menu) {
        return {ImageName(menu->m_Button1.m_ControllerIcon), ImageName(menu->m_Button2.m_ControllerIcon),
                ImageName(menu->m_Button4.m_ControllerIcon)};
    }
    // The menu belongs to the holder, so the returned pointer is good only while that screen is
    // shown.
    cFeJustPlay* ShowTitleMenu() {
        Holder().SetPackage(PackageIdentifier<cFeJustPlay>(kTitleMenu));
        return Shown<cFeJustPlay>();
    }
    // The movie the service holds has started and then ends (or is stopped).
    static void StartMovie() {
        gQuorvaneGames.m_MovieState = QuorvaneGames::eMOVIE_PLAYING;
    }
    static void EndMovie() {
        ASSERT_NE(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE);
        // A movie that is merely requested is moved to playing first. With the stop flag set,
        // UpdateMovie then ends it and runs its end callback, which is what the menu's next step
        // hangs on.
        gQuorvaneGames.m_MovieState = QuorvaneGames::eMOVIE_PLAYING;
        gQuorvaneGames.m_bStopMovie = true;
        EXPECT_TRUE(gQuorvaneGames.UpdateMovie());
    }
    static std::string Movie() { return gQuorvaneGames.m_MovieName != nullptr ? gQuorvaneGames.m_MovieName : ""; }

    void LoadTable(Testing::TxWriter& writer) {
        // Kept in a member so that the bytes outlive this call. TearDown resets g_TxData before
        // they are freed.
        table = writer.Build();
        Morwel::g_TxData.OnLoad(table.data(), static_cast<u32>(table.size()), "FrontEnd.tx");
    }

    std::vector<u8> table;
};

// Icons show v = min(limit, count) with 0 and 1 on the same picture; a disconnect with nothing
// counted keeps the count at 0.
TEST_F(TitleScreensTest, TheIconsCountTheConnectedRemotes) {
    // Connected before the menu exists, so no connect callback reports it and the menu has to
    // count it when it opens.
    GuiComponentsDetail::controllerConnected[2] = true;
    cFeJustPlay* menu = ShowTitleMenu();
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->m_ControllerCount, 1u) << "a remote connected before the menu counts at once";
    EXPECT_EQ(Icons(menu), (std::vector<std::string>{"ControllerCount1", "ControllerCount1", "ControllerCount1"}));
    // With a count of 3 the limits 1, 2 and 4 give pictures 1, 2 and 3. With 0 all three stay on
    // picture 1. The second disconnect at 0 shows that the unsigned count does not wrap.
    const struct {
        bool connect;
        u32 count;
        std::vector<std::string> icons;
    } steps[] = {
        {true, 2, {"ControllerCount1", "ControllerCount2", "ControllerCount2"}},
        {true, 3, {"ControllerCount1", "ControllerCount2", "ControllerCount3"}},
        {true, 4, {"ControllerCount1", "ControllerCount2", "ControllerCount4"}},
        {false, 3, {"ControllerCount1", "ControllerCount2", "ControllerCount3"}},
        {false, 2, {"ControllerCount1", "ControllerCount2", "ControllerCount2"}},
        {false, 1, {"ControllerCount1", "ControllerCount1", "ControllerCount1"}},
        {false, 0, {"ControllerCount1", "ControllerCount1", "ControllerCount1"}},
        {false, 0, {"ControllerCount1", "ControllerCount1", "ControllerCount1"}},
        {true, 1, {"ControllerCount1", "ControllerCount1", "ControllerCount1"}},
    };
    // The same remote number, 0, is passed each time, so the count follows the number of calls and
    // not which remote they name.
    for (const auto& step : steps) {
        (step.connect ? GuiComponentsDetail::connectedCallback : GuiComponentsDetail::disconnectedCallback)(0);
        EXPECT_EQ(menu->m_ControllerCount, step.count);
        EXPECT_EQ(Icons(menu), step.icons) << step.count;
    }
    Holder().Clear();
    // Handlers left behind would call into a menu that no longer exists.
    EXPECT_TRUE(GuiComponentsDetail::connectedCallback.IsNull()) << "the menu's handlers went with it";
    EXPECT_TRUE(GuiComponentsDetail::disconnectedCallback.IsNull());
}

// The splash movie "BG_02" plays behind the menu; its end lets the typing sound loop.
TEST_F(TitleScreensTest, TheSplashMovieEndLetsTheTypingSoundLoop) {
    // Started before the menu is shown, so that its stopping can be seen.
    gAudioInterface.PlaySFX("type_letter");
    cFeJustPlay* menu = ShowTitleMenu();
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("type_letter")) << "the menu stops it";
    EXPECT_EQ(Movie(), "BG_02");
    menu->HandleEvent(FEHash("SCROLL"), nullptr, 0);
    EXPECT_FALSE(gAudioInterface.IsSFXPlaying("type_letter")) << "not while the splash movie plays";
    EndMovie();
    EXPECT_TRUE(g_ifSplashMovieIsDone);
    menu->HandleEvent(FEHash("SCROLL"), nullptr, 0);
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("type_letter"));
    // Stopping the sound by hand shows that the next SCROLL restarts it, where a sound still
    // playing needs no restart.
    gAudioInterface.StopSFX("type_letter");
    menu->HandleEvent(FEHash("SCROLL"), nullptr, 0);
    EXPECT_TRUE(gAudioInterface.IsSFXPlaying("type_letter")) << "started again once it has gone";
    menu->HandleEvent(cFeJustPlay::kLockedSound, nullptr, 0);
    EXPECT_STREQ(gAudioInterface.GetPlayed(gAudioInterface.GetPlayedCount() - 1), "item_locked");
}

// After the splash movie each program's button plays its movie first; the movie's end hands the
// console over in the console's order to the program that movie leads to.
TEST_F(TitleScreensTest, AChoiceAfterTheSplashMoviePlaysItsMovieThenHandsOver) {
    // The order matters on the console. Sound transfer and rendering stop first. Black takes
    // effect after the flush and the next retrace, so a second wait follows. The four motors are
    // turned off while the remotes can still be reached, before WPADShutdown. The program start
    // comes last, since it replaces the running program.
    const std::vector<std::string> sequence = {
        "AIStopDMA",         "WaitRender", "VIWaitForRetrace",     "VISetBlack(1)",        "VIFlush",
        "VIWaitForRetrace",  "WPADControlMotor(0,0)", "WPADControlMotor(1,0)", "WPADControlMotor(2,0)",
        "WPADControlMotor(3,0)", "WPADShutdown"};
    // The numbers in the movie and program names do not match: button 1 plays Game3 and leads to
    // /TYV2_f.dol, and button 2 plays Game2 and leads to /TYV3_f.dol.
    const struct {
        u32 button;
        const char* movie;
        const char* program;
    } cases[] = {{cFeJustPlay::kButton1, "Game3", "/TYV2_f.dol"}, {cFeJustPlay::kButton2, "Game2", "/TYV3_f.dol"}};
    for (const auto& c : cases) {
        gCalls.clear();
        ShowTitleMenu();
        // Ends the splash movie, which sets g_ifSplashMovieIsDone. The button press then takes the
        // path with a closing movie, and that movie clears the flag again.
        EndMovie();
        PressButton(Holder(), c.button);
        EXPECT_EQ(Movie(), c.movie);
        EXPECT_FALSE(g_ifSplashMovieIsDone);
        EXPECT_TRUE(gCalls.empty()) << "nothing until the movie ends";
        EndMovie();
        std::vector<std::string> expected = sequence;
        expected.push_back(std::string("OSExecl ") + c.program);
        EXPECT_EQ(gCalls, expected) << c.movie;
    }
}

// A choice while the splash movie still plays stops that movie, whose end hands over at once.
TEST_F(TitleScreensTest, AChoiceDuringTheSplashMovieHandsOverWithoutTheClosingMovie) {
    ShowTitleMenu();
    StartMovie();
    PressButton(Holder(), cFeJustPlay::kButton2);
    EXPECT_EQ(Movie(), "BG_02") << "no closing movie";
    EXPECT_TRUE(gQuorvaneGames.m_bStopMovie);
    // UpdateMovie is called directly and not through EndMovie, which would set the stop flag
    // itself and hide whether the press did.
    EXPECT_TRUE(gQuorvaneGames.UpdateMovie());
    ASSERT_FALSE(gCalls.empty());
    // The last call is enough here, as the whole sequence is compared in the test above.
    EXPECT_EQ(gCalls.back(), "OSExecl /TYV3_f.dol");
}

// With the host's hand-over installed it answers in place of the console's: every connected remote.
TEST_F(TitleScreensTest, TheHostsHandOverAnswersInPlaceOfTheConsoles) {
    struct Seen {
        std::vector<u32> controllers;
        int calls = 0;
    } seen;
    // The callback is a plain function with a context pointer, so seen has to stay alive until the
    // second movie has ended.
    cFeJustPlay::s_HandOver = Callback1<const JustPlayResultArgs&>(
        [](void* c, const JustPlayResultArgs& args) {
            auto* s = static_cast<Seen*>(c);
            ++s->calls;
            // The remotes are copied during the call, so the check does not rely on the array
            // still being there afterwards.
            s->controllers.assign(args.activeControllers, args.activeControllers + args.playerCount);
        },
        &seen);
    GuiComponentsDetail::controllerConnected[1] = true;
    GuiComponentsDetail::controllerConnected[3] = true;
    ShowTitleMenu();
    EndMovie();
    PressButton(Holder(), cFeJustPlay::kButton1);
    EndMovie();
    EXPECT_EQ(seen.calls, 1);
    // These are the remotes' own numbers, with the gaps kept, not a count from 0.
    EXPECT_EQ(seen.controllers, (std::vector<u32>{1, 3}));
    EXPECT_TRUE(gCalls.empty()) << "the console's sequence does not run";
}

// "BACK" answers with no players; the credits button shows the credits, whose exit returns to the
// menu on the region's package.
TEST_F(TitleScreensTest, BackAnswersEmptyAndTheCreditsReturnToTheMenu) {
    cFeJustPlay* menu = ShowTitleMenu();
    // Filled with 9s, so the zeros below must have come from the menu's answer.
    JustPlayResultArgs seen{9, 9, nullptr};
    menu->SetCallback(Callback1<const JustPlayResultArgs&>(
        [](void* c, const JustPlayResultArgs& args) { *static_cast<JustPlayResultArgs*>(c) = args; }, &seen));
    menu->HandleEvent(FEMSG_Back, nullptr, 0);
    EXPECT_EQ(seen.playerCount, 0u);
    EXPECT_EQ(seen.controllerCount, 0u);
    EXPECT_EQ(seen.activeControllers, nullptr);

    PressButton(Holder(), cFeJustPlay::kButton4);
    auto* credits = Shown<cFeCredits>();
    ASSERT_NE(credits, nullptr);
    EXPECT_EQ(ScreenFile(Holder()), "Credits.fng");
    EXPECT_TRUE(gCalls.empty());
    // The exit replaces the screen, so credits must not be used after this line.
    credits->HandleEvent(cFeCredits::kExit, nullptr, 0);
    ASSERT_NE(Shown<cFeJustPlay>(), nullptr);
}

// Lines split on CR LF, LF CR or a lone break; the last line wraps to the first; a key is replaced by
// its text (the SKU's regional text first) and the rest of the line stays.
TEST_F(TitleScreensTest, CreditsWalkTheLayoutAndReplaceKeys) {
    Testing::TxWriter writer;
    // The two kinds of paired break each end one line. $Missing has no text and stays as written,
    // with its dollar sign. Thanks_NA exists but is empty, so the plain Thanks is used.
    writer.Add("CreditsLayout", u"Producer\r\n$Role Jo Bloggs\n\r$Missing here\r\n$Thanks")
        .Add("Role", u"Lead")
        .Add("Role_NA", u"Lead (NA)")
        .Add("Thanks", u"Thank you")
        .Add("Thanks_NA", u"");
    LoadTable(writer);
    // Not passed to the credits, yet they read the SKU from it, as the change of sSKUKey further
    // down shows. It has to live as long as the test.
    Morwel::Modules::Locale locale;
    std::strcpy(locale.m_SKU.sSKUKey, "WII_NA");

    Holder().SetPackage(PackageIdentifier<cFeCredits>(cFeCredits::kPackage));
    auto* credits = Shown<cFeCredits>();
    ASSERT_NE(credits, nullptr);
    // Four lines of layout, then the first two again after the wrap.
    const std::u16string expected[] = {u"Producer", u"Lead (NA) Jo Bloggs", u"$Missing here", u"Thank you",
                                       u"Producer", u"Lead (NA) Jo Bloggs"};
    for (const std::u16string& line : expected) {
        // One event fills the given text object and moves on to the next line, so the same object
        // shows the whole layout in turn.
        credits->HandleEvent(cFeCredits::kFillLine, credits->m_Lines[0].object, 0);
        EXPECT_EQ(Text(credits->m_Lines[0]), line);
    }

    // The regional key takes its ending from the SKU's underscore: WII_NA turns Role into Role_NA.
    // Without one, the plain Role is looked up.
    std::strcpy(locale.m_SKU.sSKUKey, "WIIEU");
    char16_t text[64];
    const char16_t* line = u"$Role x";
    // The line has seven characters, and the end of the range is one past the last of them.
    credits->ExpandLine(ArrayConstRange<char16_t>(line, line + 7), text, 64);
    EXPECT_EQ(std::u16string(text), u"Lead x") << "no underscore: no regional key";
    // Four units hold three characters and the terminator.
    credits->ExpandLine(ArrayConstRange<char16_t>(line, line + 7), text, 4);
    EXPECT_EQ(std::u16string(text), u"Lea") << "cut to the buffer";
}

TEST_F(TitleScreensTest, CreditsWithoutALayoutShowEmptyLines) {
    Holder().SetPackage(PackageIdentifier<cFeCredits>(cFeCredits::kPackage));
    auto* credits = Shown<cFeCredits>();
    ASSERT_NE(credits, nullptr);
    // Filled more than once, because wrapping an empty layout must also keep giving an empty line.
    for (int i = 0; i < 3; ++i) {
        credits->HandleEvent(cFeCredits::kFillLine, credits->m_Lines[1].object, 0);
        EXPECT_EQ(Text(credits->m_Lines[1]), u"");
    }
}

TEST_F(TitleScreensTest, FindNextLineTakesOnePairOfBreaks) {
    Testing::TxWriter writer;
    // CR LF twice makes one empty line between a and b, and the lone CR ends b. LF LF is two equal
    // breaks and not a pair, so it leaves an empty line between c and d.
    writer.Add("CreditsLayout", u"a\r\n\r\nb\rc\n\nd");
    LoadTable(writer);
    Holder().SetPackage(PackageIdentifier<cFeCredits>(cFeCredits::kPackage));
    const auto* credits = Shown<cFeCredits>();
    ASSERT_NE(credits, nullptr);
    std::vector<std::u16string> lines;
    ArrayConstRange<char16_t> line = credits->m_Line;
    // Six lines and two more, which shows the wrap from d back to a.
    for (int i = 0; i < 8; ++i) {
        lines.emplace_back(line.first, line.last);
        line = credits->FindNextLine(line);
    }
    EXPECT_EQ(lines, (std::vector<std::u16string>{u"a", u"", u"b", u"c", u"", u"d", u"a", u""}));
}

// The notice plays "BG_02" once, then "BG_loop2" again and again until confirmed; every choice is 1.
TEST_F(TitleScreensTest, TheAutoSaveNoticeLoopsItsMovieUntilConfirmed) {
    // These flags are globals that outlive a screen. They are cleared so that the notice starts
    // with BG_02, whatever ran before.
    m_Aflagbg1 = m_Aflagbg2 = m_Aflagbgloop1 = 0;
    Holder().SetPackage(PackageIdentifier<cFeAutoSaveMessage>(cFeAutoSaveMessage::kPackage));
    auto* notice = Shown<cFeAutoSaveMessage>();
    ASSERT_NE(notice, nullptr);
    EXPECT_TRUE(notice->mRunningScript);
    EXPECT_EQ(BackCardFile(notice), "BackCard_AutoSave.fng");
    EXPECT_EQ(Movie(), "BG_02");
    for (int i = 0; i < 3; ++i) {
        // Ending BG_02 requests the loop, and ending the loop requests it again, so the same check
        // holds in all three rounds.
        EndMovie();
        EXPECT_EQ(Movie(), "BG_loop2");
        EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_REQUESTED) << i;
    }
    std::vector<GenericChoice> answers;
    // The second argument turns the menu's choice into the answer that the callback receives.
    notice->m_Callback.Set(Callback1<GenericChoice>(
                               [](void* c, GenericChoice v) { static_cast<std::vector<GenericChoice>*>(c)->push_back(v); },
                               &answers),
                           &GetAutoSaveMessageScreenChoice);
    PressItem(Holder(), 0);
    EXPECT_FALSE(notice->mRunningScript);
    EXPECT_EQ(answers, (std::vector<GenericChoice>{1}));
    // A loop movie was still requested when the notice was confirmed. Its end must not ask for
    // another.
    EndMovie();
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE) << "the loop stops once confirmed";
    for (GenericMenuChoice choice : {GENERICMENUCHOICE_BACK, GENERICMENUCHOICE_CONTINUE, GENERICMENUCHOICE_ITEM1,
                                     GENERICMENUCHOICE_ITEM7}) {
        EXPECT_EQ(GetAutoSaveMessageScreenChoice(choice), 1);
    }
}

TEST_F(TitleScreensTest, AnEarlyConfirmStartsNoLoop) {
    m_Aflagbg1 = m_Aflagbg2 = m_Aflagbgloop1 = 0;
    Holder().SetPackage(PackageIdentifier<cFeAutoSaveMessage>(cFeAutoSaveMessage::kPackage));
    // BG_02 has started but not ended, so the confirmation comes before the loop was ever
    // requested.
    StartMovie();
    PressItem(Holder(), 0);
    EXPECT_TRUE(gQuorvaneGames.m_bStopMovie) << "BG_02 is asked to stop";
    EXPECT_TRUE(gQuorvaneGames.UpdateMovie());
    EXPECT_EQ(gQuorvaneGames.m_MovieState, QuorvaneGames::eMOVIE_IDLE);
    EXPECT_EQ(Movie(), "BG_02") << "no loop started";
    EXPECT_EQ(m_Aflagbg1, 1);
}

// The indicator's icon runs between "STARTED" and "Finished".
TEST_F(TitleScreensTest, TheSavingIconRunsBetweenStartedAndFinished) {
    ScreenPackageWriter icon("SaveIcon");
    AddPackage(Keep("SaveIcon"), icon.Build());
    ScreenPackageWriter screen("InGameAutoSave");
    screen.Instance(cFeAutoSaveScreen::kSaveIcon, "SaveIcon.fng");
    AddPackage(Keep("InGameAutoSave"), screen.Build());
    Holder().SetPackage(PackageIdentifier<cFeAutoSaveScreen>(cFeAutoSaveScreen::kPackage));
    auto* indicator = Shown<cFeAutoSaveScreen>();
    ASSERT_NE(indicator, nullptr);
    // The icon is a package of its own inside the screen. It must have been loaded before its
    // events mean anything.
    ASSERT_NE(indicator->m_saveIcon.GetPackage(), nullptr);
    EXPECT_FALSE(indicator->m_saveIcon.m_Running);
    indicator->m_saveIcon.HandleEvent(FEHash("STARTED"), nullptr, 0);
    EXPECT_TRUE(indicator->m_saveIcon.m_Running);
    indicator->m_saveIcon.HandleEvent(FEHash("Finished"), nullptr, 0);
    EXPECT_FALSE(indicator->m_saveIcon.m_Running);
}

// The movie flow pauses the effects, the music and the game audio from the player's start until its
// finished report, which resumes all three before the caller hears; a stop leaves no end callback.
TEST_F(TitleScreensTest, TheMovieFlowHoldsTheAudioUntilThePlayerFinishes) {
    // A minimal player package that answers at once: being told to play sends PLAY to the game,
    // and being told that the movie stopped sends Finished. This lets the whole flow run without
    // the script of a real package.
    Testing::FngWriter player("MoviePlayer");
    player.PackageResponse({cFeMoviePlayer::kPlayMovie, {{FERESP_MessageToGame, FEHash("PLAY"), "", 0}}});
    player.PackageResponse({cFeMoviePlayer::kMovieStopped, {{FERESP_MessageToGame, FEHash("Finished"), "", 0}}});
    AddPackage(cFeMoviePlayer::kPackage, player.Build());
    audio::MusicHandler music;
    gAudioMain->SetMusicHandler(&music);
    // A new manager clears any pause left in the global one, which would otherwise hide whether
    // the flow paused and resumed it.
    gAudioManager = AudioManager();
    // The flags start as true, the opposite of what is expected, so a callback that never ran
    // can't pass.
    struct Heard {
        int calls = 0;
        bool sfxPaused = true;
        bool musicHeld = true;
        bool gamePaused = true;
        bool playerUp = true;
        audio::MusicHandler* music = nullptr;
    } heard;
    heard.music = &music;
    // The states are sampled inside the callback. Read after the flow, they could not show that
    // the audio resumed and the player went before the caller was told.
    const Callback0<> done(
        [](void* c) {
            auto* h = static_cast<Heard*>(c);
            ++h->calls;
            h->sfxPaused = gAudioInterface.GetSFXPauseCount() != 0;
            h->musicHeld = h->music->IsHeld();
            h->gamePaused = gAudioManager.IsGamePaused();
            h->playerUp = Holder().m_Package != nullptr;
        },
        &heard);

    SizzleVideoFlow flow;
    flow.BeginSingleVideo(Holder(), done, ESizzleVideoId_GameShowTutorial);
    auto* screen = Shown<cFeMoviePlayer>();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Movie(), "GameShow_Tutorial");
    EXPECT_EQ(gAudioInterface.GetSFXPauseCount(), 1u);
    EXPECT_TRUE(music.IsHeld());
    EXPECT_TRUE(gAudioManager.IsGamePaused());

    screen->HandleEvent(cFeMoviePlayer::kStopMovie, nullptr, 0);
    EXPECT_TRUE(gQuorvaneGames.m_MovieCallback.IsNull()) << "a stop leaves the end callback empty";
    EXPECT_EQ(heard.calls, 0) << "only the package's finished report ends the flow";

    // The stop emptied the end callback. PLAY starts the movie again and sets it, so it can be
    // called on the next line.
    screen->HandleEvent(FEHash("PLAY"), nullptr, 0);
    gQuorvaneGames.m_MovieCallback();  // the movie ends: the player is told and the package finishes
    EXPECT_EQ(heard.calls, 1);
    EXPECT_FALSE(heard.sfxPaused);
    EXPECT_FALSE(heard.musicHeld);
    EXPECT_FALSE(heard.gamePaused);
    EXPECT_FALSE(heard.playerUp) << "the player went before the caller hears";
    // The music handler is a local object, so the global audio must let go of it before it is
    // destroyed.
    gAudioMain->SetMusicHandler(nullptr);
    gAudioManager = AudioManager();
}

}  // namespace
