// The results screens and the player panel widgets on writer-built packages: ranking with shared
// places and rosettes, time formats and failed values, winner or draw, the achieved-high-score screen,
// the hearts, cross, talk-state icon and panel messages, and the bonus-square card's player slot.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPanel.h"
#include "Frontend/quorvane_screen_implementation/GameShow/cFeGameShowBonusSquares.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"
#include "QuorvaneGameBase.h"
#include "cCustomGlyphSet.h"
#include "hud_fixture.h"

namespace {

using Testing::HudPackageWriter;

// Expected as the last layout of ROSETTESTATE when the rosettes are hidden. Screens that show them
// leave 0 there.
constexpr u32 kNoRosettes = 0xDD3D9715;
// Heard by a row's package when its value counts as failed.
constexpr u32 kFailed = 0x5B106C24;

// The least a game must provide for the result screens: an identity, a name and scores that a test
// can set for each seat.
class RankedGame : public QuorvaneGameBase {
public:
    // The identity decides the artwork: the ranking below expects the header and back card named
    // after QUADREL.
    QuorvaneGame GetQuorvaneGame() const override { return eQUADREL; }
    TutorialFlowFunc GetTutorial() const override { return &NullFlowFunc; }
    void PostLoadInit() override {}
    const char* GetGameName() const override { return "Quadrel"; }
    // The states can be null because the tests open the result screens directly and do not run the
    // game through them.
    BaseState* GetStateIntro() override { return nullptr; }
    BaseState* GetStateGamePlay() override { return nullptr; }
    BaseState* GetStateOutro() override { return nullptr; }
    // Seats outside 0 to 3 answer 0 instead of reading past the array.
    s32 GetScore(s32 seat) override { return seat >= 0 && seat < 4 ? scores[seat] : 0; }

    s32 scores[4] = {};
};

// Adds the panel packages for each test and records what the screens answer. The recorder writes
// through a pointer to the fixture's own list, so a screen may use it only while the fixture
// lives.
class ResultsTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : HudPackageWriter::PanelPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
    }
    static void Answer(std::vector<ScoresChoice>* answers, ScoresChoice choice) { answers->push_back(choice); }
    Callback1<ScoresChoice> Recorder() { return MakeCallback(&Answer, &answers); }

    // The cast yields null when another kind of screen is up, so a test's null check also verifies
    // which screen the flow opened.
    static cFeScores* Scores() { return dynamic_cast<cFeScores*>(GUIScreenStack::m_Screen.m_Package); }
    static cFeResults* Results() { return dynamic_cast<cFeResults*>(GUIScreenStack::m_Screen.m_Package); }
    // Returns a name for each of the screen's rows, used or not; this is why the expected lists
    // are filled up to four with empty strings.
    static std::vector<std::u16string> RowNames(const cFeScores* screen) {
        std::vector<std::u16string> names;
        for (const auto& row : screen->mScoreItems) {
            names.push_back(Text(row.m_Text.mText));
        }
        return names;
    }

    RankedGame game;
    std::vector<ScoresChoice> answers;
};

TEST_F(ResultsTest, RankedRowsSharePlacesAndRosettes) {
    // Equal scores share a place, the places they use up are skipped, and the later seat is listed
    // first. With 10, 20, 20, 5 descending, seats 3 and 2 share first place, nobody is second, 10
    // is third and 5 is fourth, hence the rosettes 2, 0, 1, 1. Ascending, 5 and 10 lead and the
    // two 20s share third. Two zero scores hide the rosettes although the rows still hold them,
    // while a single player's 0 keeps his visible.
    const struct Case {
        std::vector<s32> scores;
        bool ascending;
        const char* file;
        std::vector<std::u16string> names;
        u32 rosettes[4];  // rows showing each place's rosette
        bool hidden;
    } cases[] = {
        {{10, 20, 20, 5}, false, "GameResult4Player.fng", {u"Player 3", u"Player 2", u"Player 1", u"Player 4"}, {2, 0, 1, 1}, false},
        {{10, 20, 20, 5}, true, "GameResult4Player.fng", {u"Player 4", u"Player 1", u"Player 2", u"Player 3"}, {1, 1, 2, 0}, false},
        {{0, 0}, false, "GameResult2Player.fng", {u"Player 2", u"Player 1", u"", u""}, {2, 0, 0, 0}, true},
        {{7, 7}, false, "GameResult2Player.fng", {u"Player 2", u"Player 1", u"", u""}, {2, 0, 0, 0}, false},
        {{0}, false, "GameResult1Player.fng", {u"Player 1", u"", u"", u""}, {1, 0, 0, 0}, false},
        {{3, 9, 1}, true, "GameResult3Player.fng", {u"Player 3", u"Player 1", u"Player 2", u""}, {1, 1, 1, 0}, false},
    };
    for (const Case& c : cases) {
        FlowToDisplayScoresScreen(&game, c.scores.data(), static_cast<s32>(c.scores.size()), Recorder(), c.ascending,
                                  cFeResults::eScore_Points, false);
        cFeScores* screen = Scores();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(ScreenFile(GUIScreenStack::m_Screen), c.file);
        EXPECT_EQ(RowNames(screen), c.names);
        for (u32 place = 0; place < 4; ++place) {
            // A row holds one reference to the texture it shows, so the reference count is the
            // number of rows with that rosette.
            EXPECT_EQ(TextureReferences(cFeScores::ROSETTE_IMAGES[place]), c.rosettes[place]) << c.file << " place " << place;
        }
        EXPECT_EQ(LastLayout(screen->GetPackage(), "ROSETTESTATE"), c.hidden ? kNoRosettes : 0u) << c.file;
        EXPECT_EQ(LastLayout(screen->GetPackage(), "EFFECTSTATE"), 0u) << "the final effects stay";
        // The screen must be gone and its deferred releases carried out before the next case, or
        // its rosettes would be counted there too.
        GUIScreenStack::m_Screen.Clear();
        ReleaseDeferred();
    }
}

TEST_F(ResultsTest, ScoresTimesAndFailedValues) {
    // The values are seconds, sorted upwards: 0, then 75 as 01:15, then 3599 as 59:59. The
    // temporary vector ends with this statement, so the flow can read the scores only during the
    // call.
    FlowToDisplayScoresScreen(&game, std::vector<s32>{75, 0, 3599}.data(), 3, Recorder(), true, cFeResults::eScore_Time_mm_ss,
                              false);
    cFeScores* screen = Scores();
    ASSERT_NE(screen, nullptr);
    EXPECT_EQ(Text(screen->mScoreItems[0].m_Score.mText), u"00:00");
    EXPECT_EQ(Text(screen->mScoreItems[1].m_Score.mText), u"01:15");
    // The last row is read from the shadow, which has to carry the same text as the front.
    EXPECT_EQ(Text(screen->mScoreItems[2].m_Score.mShadow), u"59:59");
    // With the flag set the value is in thousandths: 61234 becomes 61.23 seconds, with no minutes
    // split off.
    screen->SetValueAsTime(3, 61'234, true);
    EXPECT_EQ(Text(screen->mScoreItems[3].m_Score.mText), u"61.23");
    screen->SetScore(0, 1234567);
    EXPECT_EQ(Text(screen->mScoreItems[0].m_Score.mText), u"1,234,567");
    screen->SetScore(7, 5);  // a row past the four changes nothing

    // A negative score and the time 0x7FFFFFFF play the row's failed presentation and write nothing.
    MessageListener row1(screen->mScoreItems[1].GetFEPackage());
    MessageListener row2(screen->mScoreItems[2].GetFEPackage());
    screen->SetScore(1, -1);
    screen->SetValueAsTime(2, 0x7FFFFFFF, false);
    // One below the failed marker is still a time. 2147483.646 is cut and not rounded to two
    // decimals, and row 2 hears no second failure.
    screen->SetValueAsTime(2, 0x7FFFFFFE, true);
    EXPECT_EQ(row1.heard, (std::vector<u32>{kFailed}));
    EXPECT_EQ(row2.heard, (std::vector<u32>{kFailed}));
    // The failed score left the earlier text in place.
    EXPECT_EQ(Text(screen->mScoreItems[1].m_Score.mText), u"01:15");
    EXPECT_EQ(Text(screen->mScoreItems[2].m_Score.mText), u"2147483.64");
}

TEST_F(ResultsTest, ContinueAnswersEachPressAndBackNothing) {
    // This form of the flow is given no scores. It takes the number of seats from the options and
    // asks the game for each score, so the 9 of seat 1 puts Player 2 on top.
    game.m_InitialOptions.numLocalPlayers = 2;
    game.scores[0] = 4;
    game.scores[1] = 9;
    FlowToDisplayScoresScreen(&game, Recorder(), false, cFeResults::eScore_Points);
    ASSERT_NE(Scores(), nullptr);
    EXPECT_EQ(RowNames(Scores())[0], u"Player 2");
    EXPECT_EQ(FileOf(Scores()->mTitle.GetFEPackage()), "QUADREL_Header.fng") << "the game's header";
    EXPECT_EQ(FileOf(Scores()->mBackCard.GetFEPackage()), "BackCard_QUADREL.fng");
    Press(GUIScreenStack::m_Screen, kPressBack);
    EXPECT_TRUE(answers.empty());
    // The first press does not use the callback up; each press gives an answer of its own.
    Press(GUIScreenStack::m_Screen, HudPackageWriter::TestContinue());
    Press(GUIScreenStack::m_Screen, HudPackageWriter::TestContinue());
    EXPECT_EQ(answers, (std::vector<ScoresChoice>{SCORESCHOICE_RETURN, SCORESCHOICE_RETURN}));

    // The intermediate ranking: its own title on the small bar, no rosettes and no final effects.
    const s32 blue[2] = {1, 2};
    // Opened over the ranking that is still up; from here Scores() returns the new screen. The
    // scores come from the array and not from the game.
    FlowToDisplayIntermediateScoresScreen(&game, blue, 2, Recorder(), "$$Blue cards", false, cFeResults::eScore_Points);
    ASSERT_NE(Scores(), nullptr);
    EXPECT_EQ(FileOf(Scores()->mTitle.GetFEPackage()), "Cloud_Header.fng");
    EXPECT_EQ(LastLayout(Scores()->GetPackage(), "ROSETTESTATE"), kNoRosettes);
    // The final ranking leaves 0 here, so a layout other than 0 marks the effects as switched off.
    EXPECT_EQ(LastLayout(Scores()->GetPackage(), "EFFECTSTATE"), 0xFC1578C6u);
    EXPECT_EQ(Text(Scores()->mTitle.mText), u"$Blue cards") << "a label of two \"$\" is shown without the first";
}

TEST_F(ResultsTest, WinnerOrDraw) {
    // The message follows from the number passed to SetAsDraw or SetAsWinner, not from who tied:
    // 3, 3, 1 and 1, 3, 3 both expect the message for three. The title follows from the scores
    // alone.
    const struct Case {
        std::vector<s32> scores;
        u32 message;
        const char* title;
    } cases[] = {
        {{3, 3}, 0x1A03982C, "$FinalWinnerTitleDraw"},
        {{3, 3, 1}, 0x9F604D6D, "$FinalWinnerTitleDraw"},
        {{1, 3, 3}, 0x9F604D6D, "$FinalWinnerTitleDraw"},
        {{3, 1, 1}, 0x60E63AD2, "$FinalWinnerTitle"},
        {{5}, 0x8FC4ED1D, "$FinalWinnerTitle"},
    };
    for (const Case& c : cases) {
        // One local player and AI players for the rest make the seats match the case; a single
        // score gives no AI players.
        game.m_InitialOptions.numLocalPlayers = 1;
        game.m_InitialOptions.numAiPlayers = static_cast<u32>(c.scores.size()) - 1;
        // Seats beyond the case keep the scores of the case before, so the result is right only if
        // the flow goes by the player count. The last case leaves two old scores of 1 behind its
        // single 5.
        std::copy(c.scores.begin(), c.scores.end(), game.scores);
        FlowToDisplayWinnerScreen(&game, Recorder());
        cFeResults* screen = Results();
        ASSERT_NE(screen, nullptr);
        EXPECT_EQ(Text(screen->mTitle.mTitle.mText), LabelText(c.title));
        // Attached after the flow has set up the screen, so only the direct call below is heard.
        MessageListener listener(screen->GetPackage());
        if (std::string(c.title) == "$FinalWinnerTitleDraw") {
            screen->SetAsDraw(static_cast<u32>(c.scores.size()));
        } else {
            screen->SetAsWinner(static_cast<u32>(c.scores.size()));
        }
        EXPECT_EQ(listener.heard, (std::vector<u32>{c.message}));
        // The best seat's name in the first slot.
        const s32 best = static_cast<s32>(std::max_element(c.scores.rbegin(), c.scores.rend()).base() - c.scores.begin()) - 1;
        // The search runs backwards, so on a tie the last of the best seats is expected: 3, 3, 1
        // names Player 2, in line with the order of the ranked rows.
        EXPECT_EQ(Text(screen->mPlayerIcons[0].m_Name), std::u16string(GetPlayerName(static_cast<u32>(best))));
    }
    // Counts of 0 and 5 lie outside the four seats. Nothing is compared afterwards; the calls only
    // have to return.
    Results()->SetAsWinner(0);
    Results()->SetAsDraw(5);

    FlowToDisplayAchievedHighscoreScreen(&game, 2, Recorder());
    ASSERT_NE(Results(), nullptr);
    EXPECT_EQ(ScreenFile(GUIScreenStack::m_Screen), "HighscoreResult.fng");
    // The argument 2 is a seat counted from 0. Its name goes into the slot of that seat and slot 0
    // stays empty, unlike the winner screen, which fills the first slot.
    EXPECT_EQ(Text(Results()->mPlayerIcons[2].m_Name), u"Player 3");
    EXPECT_EQ(Text(Results()->mPlayerIcons[0].m_Name), u"");
    EXPECT_EQ(Text(Results()->mTitle.mTitle.mText), LabelText("$FinalWinnerTitleHighScore"));
    Press(GUIScreenStack::m_Screen, HudPackageWriter::TestContinue());
    // The winner screens above were never pressed, so this is the only answer in the list.
    EXPECT_EQ(answers.size(), 1u);
}

TEST_F(ResultsTest, HeartsCrossTalkIconAndPanelMessages) {
    auto* panel = holder.SetPackage(PackageIdentifier<cFePlayerPanel>("PlayerPanel.fng"));
    ASSERT_NE(panel, nullptr);
    ASSERT_NE(panel->m_Lives.GetFEPackage(), nullptr);
    // Hearts, cross and panel are heard separately, which shows where each message is sent as well
    // as that it was sent.
    MessageListener hearts(panel->m_Lives.GetFEPackage());
    MessageListener cross(panel->m_Cross.GetFEPackage());
    MessageListener whole(panel->GetPackage());

    // Heart k lights when the lives are more than k: 3 lights hearts 1 and 2, 1 lights none.
    panel->SetLives(3);
    EXPECT_EQ(hearts.heard, (std::vector<u32>{cFeHearts::HEART_ON[0], cFeHearts::HEART_ON[1]}));
    hearts.heard.clear();
    panel->SetLives(1);
    // Only the hearts that change are told: going from 3 to 1 switches off the two lit ones and
    // leaves the rest alone.
    EXPECT_EQ(hearts.heard, (std::vector<u32>{cFeHearts::HEART_OFF[0], cFeHearts::HEART_OFF[1]}));
    hearts.heard.clear();
    panel->SetLives(1);
    EXPECT_TRUE(hearts.heard.empty());
    panel->SetLives(6);
    // Heart 5 needs more than 5 lives, so 6 is the smallest count that lights the whole row of
    // five.
    EXPECT_EQ(hearts.heard.size(), 5u);
    hearts.heard.clear();

    panel->ShowLives();
    panel->ShowLives();
    panel->HideLives();
    panel->HideLives();
    // The second call of each pair finds the hearts already in that state and sends nothing.
    EXPECT_EQ(hearts.heard, (std::vector<u32>{FEMSG_PanelIntro, FEMSG_PanelOutro}));

    panel->SetEliminated(true);
    panel->SetEliminated(true);
    panel->SetEliminated(false);
    // Elimination works by change as well, so setting it twice activates the cross once.
    EXPECT_EQ(cross.heard, (std::vector<u32>{FEHashUpper("ACTIVATE"), FEHashUpper("DEACTIVATE")}));

    panel->TieBreakerStarOn();
    panel->TieBreakerStarOff();
    panel->PlayIntro();
    panel->PlayOutro();
    // This list has held everything since the start of the test, so the messages for the hearts
    // and the cross did not pass through the panel's own package.
    EXPECT_EQ(whole.heard, (std::vector<u32>{0x5170A4B4, 0x7F853A72, FEMSG_PanelIntro, FEMSG_PanelOutro}));

    // The second argument is the least number of digits: 7 with 3 is padded to 007, while 12345
    // with 1 needs no padding and gets its thousands separator.
    panel->SetScore(12345, 1);
    EXPECT_EQ(Text(panel->m_Score), u"12,345");
    panel->SetScore(7, 3);
    EXPECT_EQ(Text(panel->m_Score), u"007");
    panel->SetPlayerName(u"Ann");
    EXPECT_EQ(Text(panel->m_Name), u"Ann");

    // The talk state: the old state's leave message, then the new one's enter message; the same state
    // again sends nothing.
    ASSERT_NE(panel->m_TalkState.Get(), nullptr);
    MessageListener icon(panel->m_TalkState->GetPackage());
    const Callback1<OnlineTalkState> talk = panel->MakePlayerTalkStateChangedCallback();
    talk(ONLINETALKSTATE_TALKING);
    talk(ONLINETALKSTATE_MUTED);
    talk(ONLINETALKSTATE_MUTED);
    talk(ONLINETALKSTATE_SILENT);
    // Three changes give four messages and not six, because silence has none of its own: talking
    // sends its enter message, muted follows with talking's leave and its own enter, and the
    // return to silence sends muted's leave.
    EXPECT_EQ(icon.heard, (std::vector<u32>{0x96D79559, 0x2515E3B1, 0x96D414C8, 0x25126320}));
}

TEST_F(ResultsTest, APanelWithoutHeartsOrCrossIgnoresThem) {
    // This package holds a name string and nothing else, so the panel finds no hearts, cross or
    // talk icon to attach to.
    Testing::ScreenPackageWriter bare("BarePanel");
    bare.String("PLAYER_NAME");
    AddPackage(Keep("BarePanel"), bare.Build());
    auto* panel = holder.SetPackage(PackageIdentifier<cFePlayerPanel>("BarePanel.fng"));
    ASSERT_NE(panel, nullptr);
    panel->ShowLives();
    panel->SetLives(4);
    panel->SetEliminated(true);
    // The flags stay false as well: without the widget, the panel does not record a state it could
    // not show.
    EXPECT_FALSE(panel->m_LivesVisible);
    EXPECT_FALSE(panel->m_Eliminated);
    EXPECT_EQ(panel->m_TalkState.Get(), nullptr);
    panel->MakePlayerTalkStateChangedCallback()(ONLINETALKSTATE_TALKING);  // does nothing
}

// The bonus-square card's player slot shows the seat's picture and name, and gives the picture back
// when the card goes.
TEST_F(ResultsTest, BonusSquareCardPlayerSlot) {
    GuiComponentsDetail::ResetForTests();
    auto* card = holder.SetPackage(PackageIdentifier<cFeGameShowBonusSquares>("BonusSquares.fng"));
    ASSERT_NE(card, nullptr);
    ASSERT_NE(card->mPlayer.GetFEPackage(), nullptr);
    // Seats count from 0 and the displayed names from 1.
    card->mPlayer.SetPlayer(1);
    EXPECT_EQ(Text(card->mPlayer.m_Name), u"Player 2");
    // A picture chosen by the test replaces the seat's own, so that its release can be followed by
    // name.
    SetGUIImageTexture(card->mPlayer.m_PlayerImage, "PlayerPicture2.tga");
    EXPECT_EQ(TextureReferences("PlayerPicture2.tga"), 1u);
    card->mPlayer.SetPlayer(0);  // the seat's own picture replaces it
    // Textures are given up later than the call that drops them; the count is only meaningful once
    // the deferred releases have run.
    ReleaseDeferred();
    EXPECT_EQ(TextureReferences("PlayerPicture2.tga"), 0u);
    SetGUIImageTexture(card->mPlayer.m_PlayerImage, "PlayerPicture3.tga");
    // The first picture was given back by being replaced. This one must be given back by the
    // card's destruction.
    holder.Clear();
    ReleaseDeferred();
    EXPECT_EQ(TextureReferences("PlayerPicture3.tga"), 0u);
}

// Swapping the icon of a menu button or a prompt gives the old icon's registrations back: each of the
// two pictures holds one reference of its icon, and none stays once the widget has gone.
TEST_F(ResultsTest, SwappedButtonIconsLeaveNoImageBehind) {
    // The test's own registration keeps one reference on each icon throughout, so 1 is the resting
    // count below.
    FEngImageHandle accept = RegisterGUIImage("GlyphAccept.tga");
    FEngImageHandle cancel = RegisterGUIImage("GlyphCancel.tga");
    // With a shared texture the two counts could not tell the icons apart.
    ASSERT_NE(accept.texture, cancel.texture);
    Morwel::RFW::cCustomGlyphSet& glyphs = Morwel::RFW::gCustomGlyphSet;
    // The glyph set is global; it is cut down to the two entries that the button ids are looked up
    // in.
    glyphs.Reset();
    glyphs.m_GlyphCount = 2;
    glyphs.m_Glyph[0] = {"BUTTON_ACCEPT", accept.texture, accept.material};
    glyphs.m_Glyph[1] = {"BUTTON_CANCEL", cancel.texture, cancel.material};
    // Runs the deferred releases before counting, so each result shows the settled state, accept
    // first and cancel second.
    const auto references = [&] {
        ReleaseDeferred();
        return std::vector<u32>{TextureReferences("GlyphAccept.tga"), TextureReferences("GlyphCancel.tga")};
    };
    ASSERT_EQ(references(), (std::vector<u32>{1, 1}));

    auto* button = holder.SetPackage(PackageIdentifier<cFeMenuButtonItem>("MenuButtonMed.fng"));
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(references(), (std::vector<u32>{3, 1})) << "built with the accept icon on both pictures";
    // Setting the same icon twice must not add to its count: it stays at 3, one from the test and
    // two from the button's pictures.
    button->SetIcon(GUI_BUTTONICONID_CANCEL);
    button->SetIcon(GUI_BUTTONICONID_CANCEL);
    EXPECT_EQ(references(), (std::vector<u32>{1, 3}));
    button->SetIcon(GUI_BUTTONICONID_ACCEPT);
    EXPECT_EQ(references(), (std::vector<u32>{3, 1}));
    // The holder keeps one package, so loading the prompt destroys the button. The prompt has no
    // icon until it is given one, which brings both counts back to 1.
    auto* prompt = holder.SetPackage(PackageIdentifier<cFePromptSmall>("SmallPrompt.fng"));
    ASSERT_NE(prompt, nullptr);
    EXPECT_EQ(references(), (std::vector<u32>{1, 1})) << "the button's icons went with it";
    // No count is taken between the two calls; an accept icon that was not given back would still
    // show in the result.
    prompt->SetButtonIcon(GUI_BUTTONICONID_ACCEPT);
    prompt->SetButtonIcon(GUI_BUTTONICONID_CANCEL);
    EXPECT_EQ(references(), (std::vector<u32>{1, 3}));
    holder.Clear();
    EXPECT_EQ(references(), (std::vector<u32>{1, 1}));

    // The set is emptied before the icons are unregistered, so the global entries do not outlive
    // the textures they point to.
    glyphs.Reset();
    UnregisterGUIImage(accept);
    UnregisterGUIImage(cancel);
    // Zero for both shows that the test's own registrations were the last references.
    EXPECT_EQ(references(), (std::vector<u32>{0, 0}));
}

}  // namespace
