// The picture-search game's screens on the Glimsy HUD writer's packages: every interface call skipped
// without screens, the extra-time text, the pass-the-pad and player-ready prompts, the coloured die, the
// HUD's arrows, collapse, winner banner and small scores, the widgets (number, clock, card shapes,
// letters' length, panel cards) and the bid screen's saucer.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFePlayerPrompts.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyBidScreen.h"
#include "Frontend/quorvane_screen_implementation/Glimsy/HUD/cFeGlimsyHud_Base.h"
#include "Games/Glimsy/Glimsy.h"
#include "hud_fixture.h"
#include "testing/glimsy_hud_writer.h"

namespace {

// Hears what the package echoes and hands it on to the package's own code.
class GlimsyRecorder : public MessageListener {
public:
    // Takes over as the package's listener. The tests create it after the screen exists, since it
    // needs the package and hands events on to the code that listened before.
    explicit GlimsyRecorder(const cFeBase& code) : MessageListener(code.GetPackage()) {}
    // An event is noted before it is passed on, so messages that the package's code sends in
    // response come after it in the list. Without the passing on, the screen under test would
    // never react to its own package.
    void HandleEvent(u32 message, FEObject* object, u32 param) override {
        heard.push_back(message);
        if (previous != nullptr) {
            previous->HandleEvent(message, object, param);
        }
    }
    // Empties the list as it returns it, so each check covers only what was heard since the last
    // Take.
    std::vector<u32> Take() {
        std::vector<u32> out;
        out.swap(heard);
        return out;
    }
};

// Bound with a counter's address through MakeCallback, so a test can tell not just whether but how
// often a callback ran.
void GlimsyCount(u32* calls) { ++*calls; }

// Adds the widget and Glimsy packages to the common HUD fixture, along with a small text table for
// the number formatting.
class GlimsyHudTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::HudPackageWriter::WidgetPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        for (const auto& file : Testing::GlimsyHudWriter::Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        Testing::TxWriter writer;
        // A comma instead of a point: the expected text 2,5 can only come about if the separator
        // is read from the table.
        writer.Add("DecimalSeparator", u",");
        // The bytes are kept in a member, so they are still there after SetUp has handed them to
        // the text data.
        mTable = writer.Build();
        Morwel::g_TxData.OnLoad(mTable.data(), static_cast<u32>(mTable.size()), "Glimsy.tx");
    }
    void TearDown() override {
        // The screens go before the base fixture takes down what they were built on.
        hud.DeInit();
        HudTest::TearDown();
    }
    // Usable only while the HUD screen exists, from PostLoadInit until DeInit.
    cFeGlimsyHud_Base& Hud() { return *GlimsyFeInterface::ms_pHudScreen; }
    // Bit 0 of the flags is the hidden bit. An object without a counterpart in the package reads
    // as not hidden, so a true result also proves that the object was found.
    static bool Hidden(const GUIObject& object) { return object.object != nullptr && (object.object->Flags & 1u) != 0; }

    GlimsyFeInterface hud;
    GlimsyOptions options;
    std::vector<std::uint8_t> mTable;
};

// Uses TEST and not the fixture, so no package is loaded and PostLoadInit is never called. The
// queries have to give answers that keep the game going: the doors read open, and neither the dice
// nor the timer reads as running.
TEST(GlimsyHudWithoutScreens, EveryCallIsSkippedAndTheDoorsReadOpen) {
    GlimsyFeInterface hud;
    u32 calls = 0;
    hud.CloseDoors();
    EXPECT_TRUE(hud.AreDoorsOpen());
    EXPECT_FALSE(hud.IsPostLoadInitDone());
    hud.RollDice(GlimsyCard::ePersonal, false);
    EXPECT_FALSE(hud.IsDiceRolling());
    hud.RollNumberedDice(3);
    hud.SetPlayerHightlight(0, true);
    hud.SetPlayerCards(0, nullptr);
    hud.SetExtraTime(2.5f);
    hud.PlayWinner(0, GlimsyCard::eOutbid);
    hud.ShowTimer(10.0f);
    EXPECT_FALSE(hud.IsTimerDisplayEnabled());
    hud.PositionAndPlaySmallScore(3, 0.0f, 0.0f, 0.0f);
    // The callback is dropped here, as the count of 0 below shows, unlike that of ShowPassThePad,
    // which runs at once.
    hud.ShowPlayerReady("$Ready", 3, MakeCallback(&GlimsyCount, &calls));
    hud.OnOutro();
    hud.DeInit();
    EXPECT_EQ(calls, 0u);
    // No prompt to answer: the hand-over is done at once.
    hud.ShowPassThePad(0, 1, MakeCallback(&GlimsyCount, &calls));
    EXPECT_EQ(calls, 1u);
}

// Zero is the limit between the two looks: 0 seconds give red text without a sign, 2.5 give green
// text with a plus. Both keep one decimal.
TEST_F(GlimsyHudTest, ExtraTimeIsRedWithoutAGainAndGreenWithAPlusForOne) {
    hud.PostLoadInit(2, options);
    ASSERT_TRUE(hud.IsPostLoadInitDone());
    const struct {
        f32 seconds;
        GUIColour colour;
        std::u16string text;
    } cases[] = {{0.0f, {0xC8, 0x00, 0x00, 0xFF}, u"0,0"}, {2.5f, {0x00, 0xC8, 0x28, 0xFF}, u"+2,5"}};
    for (const auto& c : cases) {
        const GUIColour colour = GlimsyFeInterface::ExtraTimeColour(c.seconds);
        EXPECT_EQ((std::vector<u8>{colour.r, colour.g, colour.b, colour.a}),
                  (std::vector<u8>{c.colour.r, c.colour.g, c.colour.b, c.colour.a}));
        hud.SetExtraTime(c.seconds);
        EXPECT_EQ(Text(Hud().m_ExtraTime.m_ComponentText), c.text);
    }
}

// Goes through two hand-overs in a row, then a seat number out of range, then the removal of the
// screen.
TEST_F(GlimsyHudTest, PassThePadReusesOneScreenForTheNextSeat) {
    hud.PostLoadInit(2, options);
    u32 first = 0;
    u32 second = 0;
    hud.ShowPassThePad(0, 1, MakeCallback(&GlimsyCount, &first));
    cFePlayerUsePad* screen = GlimsyFeInterface::ms_pUsePadScreen;
    ASSERT_NE(screen, nullptr);
    // Nobody is signed in: each seat's own remote.
    EXPECT_EQ(screen->GetPackage()->Controllers, 1u << 1);
    EXPECT_EQ(screen->m_PlayerID, 1);
    // The second call keeps the screen but replaces seat, remote and callback. Controllers is a
    // bit mask, so seat 0 gives 1 and seat 1 gives 2.
    hud.ShowPassThePad(1, 0, MakeCallback(&GlimsyCount, &second));
    EXPECT_EQ(GlimsyFeInterface::ms_pUsePadScreen, screen);
    EXPECT_EQ(screen->GetPackage()->Controllers, 1u << 0);
    EXPECT_EQ(screen->m_PlayerID, 0);
    // Answers the prompt by hand. Only the newer callback may run, or the first hand-over would be
    // completed a second time.
    screen->m_Callback();
    EXPECT_EQ(first, 0u);
    EXPECT_EQ(second, 1u);
    // A seat past the profile table is still asked on a remote of the four.
    hud.ShowPassThePad(0, 9, Callback0<void>());
    EXPECT_EQ(screen->GetPackage()->Controllers, 1u << 0);
    hud.HidePassThePad();
    EXPECT_EQ(GlimsyFeInterface::ms_pUsePadScreen, nullptr);
}

TEST_F(GlimsyHudTest, PlayerReadyListsTheMaskedSeatsAndLaysOutByTheirCount) {
    // 0xA is binary 1010, seats 1 and 3, which are listed without gaps as entries 0 and 1. An
    // empty mask sends no layout message at all.
    const struct {
        u32 mask;
        std::vector<u32> layout;
    } cases[] = {{0xA, {0xE4158DF2}}, {0x0, {}}};
    for (const auto& c : cases) {
        // The first call creates the screen, because a recorder can only attach to an existing
        // package. The second repeats the request with the recorder listening.
        hud.ShowPlayerReady("$GlimsyReady", c.mask, Callback0<void>());
        cFePlayerReady* screen = GlimsyFeInterface::ms_pPlayerReadyScreen;
        ASSERT_NE(screen, nullptr);
        std::vector<u32> layouts;
        {
            // Gone before the package it listens to is popped.
            GlimsyRecorder recorder(*screen);
            hud.ShowPlayerReady("$GlimsyReady", c.mask, Callback0<void>());
            for (const u32 message : recorder.Take()) {
                // The screen sends other messages too, so just those from the layout table are
                // kept.
                for (const u32 layout : cFePlayerReady::LAYOUT_MESSAGES) {
                    if (message == layout) layouts.push_back(message);
                }
            }
        }
        EXPECT_EQ(layouts, c.layout) << c.mask;
        if (c.mask == 0xA) {
            EXPECT_EQ(screen->mPlayerMapping[0], 1);
            EXPECT_EQ(screen->mPlayerMapping[1], 3);
        }
        // Removes the prompt, so the next mask starts with a new screen.
        hud.PopPackages();
    }
}

// A roll sends three messages in a fixed order: the face, the basic or advanced kind, and the
// shot. The face messages are consecutive numbers, so face 4 is kSide1 + 3.
TEST_F(GlimsyHudTest, TheColouredDieShowsTheTypesFaceThenItsKindThenFires) {
    hud.PostLoadInit(1, options);
    constexpr u32 kSide1 = 0x03B1FB35;
    // An invalid card falls back to face 1, the same as outbid.
    const struct {
        GlimsyCard::CardType type;
        u32 face;
    } faces[] = {{GlimsyCard::ePersonal, 4}, {GlimsyCard::eOutbid, 1},      {GlimsyCard::eFindItFirst, 2},
                 {GlimsyCard::eWordMatch, 3}, {GlimsyCard::eSoundsLike, 5}, {GlimsyCard::eSilhouette, 6},
                 {GlimsyCard::eInvalidCard, 1}};
    GlimsyRecorder dice(Hud().m_Dice);
    for (const auto& c : faces) {
        // Rolls each type both ways: the face must stay the same and just the second message
        // change.
        for (const bool advanced : {false, true}) {
            hud.RollDice(c.type, advanced);
            // The package's script ends at once and reports FINISHED.
            EXPECT_EQ(dice.Take(), (std::vector<u32>{kSide1 + c.face - 1, advanced ? 0x219C56EBu : 0x6D59BFB2u, 0xD4293449u}))
                << c.type;
            EXPECT_FALSE(hud.IsDiceRolling());
        }
    }
}

// The sounds the packages' animations ask for by name reach the audio facade through the widgets' maps.
TEST_F(GlimsyHudTest, TheDiceAndDoorsPlayTheSoundsTheirAnimationsAskFor) {
    hud.PostLoadInit(1, options);
    // The order of the rows matters: the doors are closed before they are opened, and the check
    // after the loop expects them open.
    const struct {
        void (*act)(GlimsyFeInterface&);
        std::vector<std::string> sounds;
    } cases[] = {
        {[](GlimsyFeInterface& h) { h.RollDice(GlimsyCard::ePersonal, false); },
         {"cannon_enter", "cannon_enter_fire", "dice_enter", "dice_exit", "cannon_exit"}},
        {[](GlimsyFeInterface& h) { h.RollNumberedDice(3); }, {"egg_enter", "rooster_exit"}},
        {[](GlimsyFeInterface& h) { h.CloseDoors(); }, {"close", "slam"}},
        {[](GlimsyFeInterface& h) { h.OpenDoors(); }, {"open"}},
    };
    for (const auto& c : cases) {
        gAudioInterface.ClearPlayed();  // the record keeps the last 16: counted from empty
        const u32 from = 0;
        // The packages' animations run within the call, so the sounds are complete as soon as it
        // returns.
        c.act(hud);
        std::vector<std::string> played;
        for (u32 i = from; i < gAudioInterface.GetPlayedCount(); ++i) played.emplace_back(gAudioInterface.GetPlayed(i));
        EXPECT_EQ(played, c.sounds);
    }
    EXPECT_TRUE(hud.AreDoorsOpen());
}

// Each request is made twice or matches the present state, and the repeat must send nothing, since
// a second message would start the animation over.
TEST_F(GlimsyHudTest, HighlightsArrowsAndCollapseSendOnlyOnChange) {
    hud.PostLoadInit(2, options);
    GlimsyRecorder panel(Hud().m_Player[1]);
    GlimsyRecorder left(Hud().m_ArrowLeft);
    GlimsyRecorder main(Hud());
    hud.SetPlayerHightlight(1, true);
    hud.SetPlayerHightlight(1, true);
    hud.SetPlayerHightlight(1, false);
    // Three calls, two messages: on, nothing for the repeat, off.
    EXPECT_EQ(panel.Take(), (std::vector<u32>{0x249DB7B7, 0x7AB5521A}));
    hud.ShowArrows(true);
    hud.ShowArrows(true);
    EXPECT_EQ(left.Take(), (std::vector<u32>{0xE6DDB181}));
    // The HUD starts out expanded, so a request to expand it sends nothing.
    Hud().CollapseHUD(false);
    EXPECT_TRUE(main.Take().empty());
    Hud().CollapseHUD(true);
    Hud().CollapseHUD(true);
    EXPECT_EQ(main.Take(), (std::vector<u32>{0xD8C35F72}));
}

// PlayWinner shows the card and sends it flying to the seat's panel. When the package reports its
// arrival, the callback given here runs.
TEST_F(GlimsyHudTest, TheWinnerBannerFliesTheCardToTheSeatAndReportsCardWonOnce) {
    hud.PostLoadInit(2, options);
    GlimsyRecorder main(Hud());
    GlimsyRecorder winCard(Hud().m_WinCard);
    u32 won = 0;
    Hud().PlayWinner(1, GlimsyCard::eOutbid, MakeCallback(&GlimsyCount, &won));
    // The package answers only the flight to a panel with CARDWON.
    EXPECT_EQ(main.Take(), (std::vector<u32>{0xD6CE022D}));
    // The card takes the outbid look, the same message that PanelCardsShowNewestFirstWithoutGaps
    // expects for an outbid card.
    EXPECT_EQ(winCard.Take(), (std::vector<u32>{0x79B20006}));
    EXPECT_EQ(won, 1u);
    EXPECT_FALSE(Hidden(Hud().m_WinCard));
    // The report arrives a second time without a new winner. The callback was used up by the
    // first, so the count stays at 1.
    Hud().HandleEvent(0xD6CE022D, nullptr, 0);
    EXPECT_EQ(won, 1u);
    // The banner alone: no win card, no flight.
    Hud().PlayWinner(0, GlimsyCard::eInvalidCard, MakeCallback(&GlimsyCount, &won));
    EXPECT_TRUE(main.Take().empty());
    EXPECT_TRUE(winCard.Take().empty());
    EXPECT_TRUE(Hidden(Hud().m_WinCard));
    EXPECT_EQ(won, 1u);
}

// Six scores on five texts: the index is moved on before use, so it begins at 1, reaches 0 with
// the fifth score and reuses text 1 for the sixth.
TEST_F(GlimsyHudTest, SmallScoresTakeTurnsOverTheFirstFiveTexts) {
    hud.PostLoadInit(1, options);
    std::vector<s32> used;
    for (u32 points = 10; points < 16; ++points) {
        Hud().PositionAndPlaySmallScore(points, cVector(0.0f, 0.0f, 0.0f, 1.0f));
        used.push_back(Hud().mCurrentSmallScore);
        // The points run from 10 to 15, so the text is a 1 followed by the digit points - 10.
        EXPECT_EQ(Text(Hud().m_SmallScore[Hud().mCurrentSmallScore]), std::u16string(u"1") + char16_t(u'0' + points - 10));
    }
    EXPECT_EQ(used, (std::vector<s32>{1, 2, 3, 4, 0, 1}));
}

// Watches the widget and its two digits separately. Digit messages are consecutive numbers, so 7
// is kSet0 + 7.
TEST_F(GlimsyHudTest, TheNumberShowsOneDigitAndHidesAtZero) {
    hud.PostLoadInit(1, options);
    cFeGlimsyNumbers& numbers = Hud().m_Numbers;
    GlimsyRecorder whole(numbers);
    GlimsyRecorder first(numbers.mNumber1);
    GlimsyRecorder second(numbers.mNumber2);
    constexpr u32 kHideAll = 0x94F4D192;
    constexpr u32 kSet0 = 0x03B0111A;
    numbers.SetNumber(7);
    // Everything is hidden first and then the one-digit look is shown, so nothing remains of a
    // two-digit number shown before.
    EXPECT_EQ(whole.Take(), (std::vector<u32>{kHideAll, 0x030009EB}));
    EXPECT_EQ(second.Take(), (std::vector<u32>{kHideAll}));
    EXPECT_EQ(first.Take(), (std::vector<u32>{kSet0 + 7}));
    // The same number again sends nothing.
    numbers.SetNumber(7);
    EXPECT_TRUE(whole.Take().empty());
    // Zero stops after the hiding, and no digit message follows.
    numbers.SetNumber(0);
    EXPECT_EQ(whole.Take(), (std::vector<u32>{kHideAll}));
    EXPECT_TRUE(first.Take().empty());
    // Above nine the last digit shows in both.
    numbers.SetNumber(12);
    EXPECT_EQ(first.Take(), (std::vector<u32>{kSet0 + 2}));
    EXPECT_EQ(second.Take(), (std::vector<u32>{kSet0 + 2}));
}

// The total is cut to whole seconds, 12.7 to 12. The call with 5 seconds finds the clock already
// showing and leaves the total alone; hiding ends that showing, so 30 counts as a new total.
TEST_F(GlimsyHudTest, TheTurnClockTakesItsTotalOnlyOnItsFirstShowing) {
    hud.PostLoadInit(1, options);
    hud.ShowTimer(12.7f);
    hud.ShowTimer(5.0f);
    EXPECT_EQ(Hud().m_TurnClock.m_TotalTime, 12);
    EXPECT_TRUE(hud.IsTimerDisplayEnabled());
    hud.HideTimer();
    hud.ShowTimer(30.0f);
    EXPECT_EQ(Hud().m_TurnClock.m_TotalTime, 30);
}

TEST_F(GlimsyHudTest, CardPicturesTakeTheirShapeAndWordsTheirLength) {
    hud.PostLoadInit(1, options);
    // The shape follows from the texture's proportions: equal sides square, higher than wide tall,
    // wider than high wide. A name without a texture falls back to square.
    const struct {
        const char* name;
        u16 width, height;
        u32 shape;
    } shapes[] = {{"glimsy_square", 64, 64, 0x39236937}, {"glimsy_tall", 32, 64, 0x7A8B6BF4}, {"glimsy_wide", 64, 32, 0xD63A8ECD},
                  {"glimsy_missing", 0, 0, 0x39236937}};
    cFeGlimsyCards& card = Hud().m_Cards;
    GlimsyRecorder recorder(card);
    for (const auto& s : shapes) {
        // The missing texture is left unregistered on purpose, so the lookup by name fails.
        if (s.width != 0) {
            EngineTextureManager::Register_Texture(s.name, 0);
            EngineTexture* texture = EngineTextureManager::TextureGetFromName(s.name, false);
            ASSERT_NE(texture, nullptr);
            texture->width = s.width;
            texture->height = s.height;
        }
        card.SetCardImage(s.name);
        EXPECT_EQ(recorder.Take(), (std::vector<u32>{s.shape})) << s.name;
    }
    // There are looks for three, four and five letters; longer words use the one for five, as the
    // row with 7 shows.
    const struct {
        u32 letters;
        u32 message;
    } lengths[] = {{3, 0x001C9B7E}, {4, 0x001C9B7F}, {5, 0x001C9B80}, {7, 0x001C9B80}};
    for (const auto& l : lengths) {
        card.SetLength(l.letters);
        EXPECT_EQ(recorder.Take(), (std::vector<u32>{l.message})) << l.letters;
    }
}

// Six of the panel's card objects have a package of their own and the seventh has none, so a panel
// has room for six cards.
TEST_F(GlimsyHudTest, PanelCardsShowNewestFirstWithoutGaps) {
    hud.PostLoadInit(1, options);
    cFeGlimsyPlayerPanel& panel = Hud().m_Player[0];
    std::vector<std::unique_ptr<GlimsyRecorder>> owned;
    for (u32 i = 0; i < 6; ++i) {
        ASSERT_NE(panel.mCards[i].GetPackage(), nullptr) << i;
        // Held by pointer because the package keeps the recorder as its listener: its address must
        // not change when the vector grows.
        owned.push_back(std::make_unique<GlimsyRecorder>(panel.mCards[i]));
    }
    EXPECT_EQ(panel.mCards[6].GetPackage(), nullptr);
    // Listed oldest first. The second entry is no valid card type and has to be skipped without
    // leaving an empty place.
    const GlimsyCard::CardType types[4] = {GlimsyCard::ePersonal, static_cast<GlimsyCard::CardType>(9), GlimsyCard::eOutbid,
                                           GlimsyCard::eFindItFirst};
    panel.SetPlayerCards(4, types, 4);
    EXPECT_EQ(owned[0]->Take(), (std::vector<u32>{0xAFE95AF3}));  // blue, the newest
    EXPECT_EQ(owned[1]->Take(), (std::vector<u32>{0x79B20006}));
    EXPECT_EQ(owned[2]->Take(), (std::vector<u32>{0xAD723A5C}));
    // Three of the four entries are shown, so the fourth place stays hidden, while the count still
    // reads the 4 that was passed in.
    EXPECT_TRUE(Hidden(panel.mCards[3]));
    EXPECT_EQ(Text(panel.mCardCount), u"4");
    EXPECT_FALSE(Hidden(panel.mCardCount));
    // No cards and a null list: the count is hidden instead of showing 0.
    panel.SetPlayerCards(0, nullptr, 0);
    EXPECT_TRUE(Hidden(panel.mCardCount));
}

TEST_F(GlimsyHudTest, TheBidScreenShowsItsPlayersAndTheSaucerKeepsFlyingOut) {
    hud.PostLoadInit(2, options);
    cFeGlimsyBidScreen* bid = GlimsyFeInterface::ms_pBidScreen;
    ASSERT_NE(bid, nullptr);
    bid->SetVisible(true);
    // Two seats play, so panel 1 is shown and panel 2, the first without a player, is hidden.
    EXPECT_FALSE(Hidden(bid->mPlayerPanels[1]));
    EXPECT_TRUE(Hidden(bid->mPlayerPanels[2]));
    bid->SetPlayerBid(0, 7);
    EXPECT_EQ(Text(bid->mPlayerPanels[0].m_Score), u"7");
    FeGlimsyUFO& saucer = bid->mUFO;
    ASSERT_NE(saucer.GetPackage(), nullptr);
    // The saucer's entrance ends within the call, which leaves it idling.
    bid->PlayIntro();
    EXPECT_EQ(saucer.mState, FeGlimsyUFO::eIdling);
    saucer.ShowNumber(4);
    // Only the object for the number asked for is shown.
    EXPECT_FALSE(Hidden(saucer.mNumbers[4]));
    EXPECT_TRUE(Hidden(saucer.mNumbers[3]));
    // The state is set by hand to catch a message that arrives during the flight out. It must not
    // bring the saucer back to an earlier state.
    saucer.mState = FeGlimsyUFO::eFlyingOut;
    saucer.HandleEvent(0x8F4D0F92, nullptr, 0);
    EXPECT_EQ(saucer.mState, FeGlimsyUFO::eFlyingOut);
    bid->PlayOutro();
    EXPECT_EQ(saucer.mState, FeGlimsyUFO::eInactive);
}

// Opens the memory and pass-the-pad screens on top of the HUD, so that the outro has all of them
// to take down. The HUD itself stays until DeInit.
TEST_F(GlimsyHudTest, TheOutroTakesDownAllButTheHud) {
    hud.PostLoadInit(2, options);
    hud.EnterMemoryMatchScreen();
    hud.ShowPassThePad(0, 1, Callback0<void>());
    ASSERT_NE(GlimsyFeInterface::ms_pMemoryMatchScreen, nullptr);
    // Shows that the doors really close when the screens exist; without screens they always read
    // open.
    hud.CloseDoors();
    EXPECT_FALSE(hud.AreDoorsOpen());
    hud.OnOutro();
    EXPECT_TRUE(hud.IsPostLoadInitDone());
    EXPECT_EQ(GlimsyFeInterface::ms_pBidScreen, nullptr);
    EXPECT_EQ(GlimsyFeInterface::ms_pMemoryMatchScreen, nullptr);
    EXPECT_EQ(GlimsyFeInterface::ms_pUsePadScreen, nullptr);
    EXPECT_TRUE(Hidden(Hud().m_TurnClock));
    hud.DeInit();
    EXPECT_FALSE(hud.IsPostLoadInitDone());
}

}  // namespace
