// The minigame base of the tweezers game: its state changes, inputs and pools, and the instructions card
// on the package the Surjo HUD writer builds.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/SurjoHUD.h"
#include "Frontend/quorvane_screen_implementation/Surjo/HUD/cFeSurjoInstructions.h"
#include "Games/Surjo/SjStateMachine.h"
#include "Games/Surjo/SurjoAmbienceManager.h"
#include "Games/Surjo/SurjoInput.h"
#include "Games/Surjo/SurjoMinigame.h"
#include "Games/Surjo/SurjoMinigameSet.h"
#include "hud_fixture.h"
#include "testing/surjo_hud_writer.h"

namespace {

void CountMinigameCalls(u32* calls) { ++*calls; }

class SurjoInstructionsTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : Testing::SurjoHudWriter::Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        AddPackage(Keep("SurjoInstructions.fng"), Testing::SurjoHudWriter::Instructions());
        hud.Init();
        hud.Reset(SURJO_HUD_MAIN);
        ASSERT_NE(hud.m_HUDPackage, nullptr);
    }
    void TearDown() override {
        // The HUD is released while the packages added through the base fixture still exist.
        hud.DeInit();
        HudTest::TearDown();
    }
    SurjoHUD hud;
};

// [SECTION] Minigame base

std::vector<std::string> gSurjoSteps;

class SurjoTestMinigame : public SurjoMinigameTable {
public:
    // Logs each call under the state's name in gSurjoSteps, so a test can compare the whole order
    // at once. The log is global and must be cleared before each use.
    class Step : public SjState<SurjoTestMinigame> {
    public:
        explicit Step(const char* name) : m_Name(name) {}
        void Enter() override { gSurjoSteps.push_back(std::string(m_Name) + ".Enter"); }
        void Update() override {
            gSurjoSteps.push_back(std::string(m_Name) + ".Update");
            if (m_Next != nullptr) {
                // Only asks for the change: this state's Exit and the next state's Enter happen at
                // the following update. Clearing m_Next makes the request once, so re-entering the
                // state would not repeat it.
                m_Owner->m_StateMachine.SetNextState(m_Next);
                m_Next = nullptr;
            }
        }
        void Exit() override { gSurjoSteps.push_back(std::string(m_Name) + ".Exit"); }
        const char* m_Name;
        // Not owned. It points at a sibling state that is a member of the same game, so both live
        // equally long.
        SjState<SurjoTestMinigame>* m_Next = nullptr;
    };

    SurjoMinigameType GetType() const override { return SURJO_MINIGAME_CAVITY_SNAP; }
    void Reset() override {
        SurjoMinigameTable::Reset();
        // Gives the machine its owner. The states reach the game through m_Owner, so a change
        // requested before this would have no game to act on.
        m_StateMachine.Reset(this);
    }
    void Begin(const cTime& now, const Callback1<MinigameResult>& callback) override {
        SurjoMinigame::Begin(now, callback);
        // An immediate change: First.Enter is logged inside Begin, before any update.
        m_StateMachine.ChangeState(&m_First);
    }
    void Update(const cTime& now) override {
        // The base goes first, so the current time is already set when a state runs. Closing the
        // instructions card also happens in the base, and so works with no state active.
        SurjoMinigame::Update(now);
        m_StateMachine.Update();
    }

    SjStateMachine<SurjoTestMinigame> m_StateMachine;
    Step m_First{"First"};
    Step m_Second{"Second"};
};

TEST(SurjoMinigameBase, ADeferredChangeRunsAtTheNextUpdateBeforeTheStatesUpdate) {
    gSurjoSteps.clear();
    SurjoTestMinigame game;
    SurjoAmbienceManager ambience;
    game.m_AmbienceManager = &ambience;
    game.m_GenerateScore = true;
    game.m_InstructionsTitle = "$Title";
    // The fields above were given non-default values so that this call has something to undo; the
    // ambience manager is the one it must leave alone.
    game.Reset();
    EXPECT_EQ(game.m_AmbienceManager, &ambience) << "kept by Reset";
    EXPECT_TRUE(game.m_ShowInstructions);
    EXPECT_FALSE(game.m_GenerateScore);
    EXPECT_STREQ(game.m_InstructionsTitle.value, "");
    game.m_First.m_Next = &game.m_Second;
    game.Begin(cTime(3000), Callback1<MinigameResult>());
    // This update makes the request and the next one carries it out, then updates the new state in
    // the same call. That is why Second.Update is logged without a third update.
    game.Update(cTime(3120));
    game.Update(cTime(3240));
    EXPECT_EQ(gSurjoSteps, (std::vector<std::string>{"First.Enter", "First.Update", "First.Exit", "Second.Enter", "Second.Update"}));
    EXPECT_EQ(game.m_Second.m_Owner, &game);
    // The last two updates are 120 ticks apart, and a tick is 1/3000 of a second, which makes 0.04
    // s.
    EXPECT_FLOAT_EQ(SurjoMinigame::Seconds(game.m_LastTime, game.m_CurrentTime), 120 * 0.00033333333f);
    // An immediate change to null ends the machine.
    gSurjoSteps.clear();
    // Exit runs at once, without waiting for an update, and the update after it finds no state to
    // run.
    game.m_StateMachine.ChangeState(nullptr);
    game.Update(cTime(3360));
    EXPECT_EQ(gSurjoSteps, std::vector<std::string>{"Second.Exit"});
    // No visible cavity: none, at zero.
    cVector at(1.0f, 1.0f, 1.0f, 1.0f);
    game.m_NumCavities = 2;
    EXPECT_EQ(game.FindClosestCavity(0.0f, 0.0f, &at), SurjoMinigameTable::kNoCavity);
    EXPECT_EQ(at.x, 0.0f);
    EXPECT_EQ(at.w, 0.0f);
}

TEST(SurjoMinigameBase, InputsAndPoolsRefuseWhatTheyHaveNoRoomFor) {
    SurjoTestMinigame game;
    game.Reset();
    for (u32 seat = 0; seat < 4; ++seat) {
        EXPECT_TRUE(game.AddInput(SurjoInput::GetInstance(seat)));
    }
    EXPECT_FALSE(game.AddInput(SurjoInput::GetInstance(0)));
    EXPECT_EQ(game.GetInput(4), nullptr);
    // Replaces the whole list rather than adding to it, taking the count from four to one.
    game.SetInput(SurjoInput::GetInstance(2));
    EXPECT_EQ(game.m_InputCount, 1u);
    SurjoMinigamePools pools;
    // One more than the elimination pool's eight places, so the last game is the one refused. The
    // other pools hold four.
    SurjoTestMinigame games[9];
    // The extraction pool does not look at the pointer it is given: null takes up a place like any
    // game, and the fifth is refused for lack of room.
    SurjoMinigameExtraction* none = nullptr;
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_TRUE(pools.AddPreSjGame(&games[i]));
        EXPECT_TRUE(pools.AddEmergencyGame(&games[i]));
        EXPECT_TRUE(pools.AddExtractionGame(none));
    }
    EXPECT_FALSE(pools.AddPreSjGame(&games[4]));
    EXPECT_FALSE(pools.AddEmergencyGame(&games[4]));
    EXPECT_FALSE(pools.AddExtractionGame(none));
    for (u32 i = 0; i < 8; ++i) {
        EXPECT_TRUE(pools.AddEliminationGame(&games[i], "$Round"));
    }
    EXPECT_FALSE(pools.AddEliminationGame(&games[8], "$Round"));
    // A refused game leaves the count at the limit.
    EXPECT_EQ(pools.m_PreSjGameCount, 4u);
    EXPECT_EQ(pools.m_EliminationGameCount, 8u);
    // Ties the message name to the number that the card test below sends as a bare constant.
    EXPECT_EQ(FEHash("CONTINUE"), 0xDE02CF84u);
}

TEST_F(SurjoInstructionsTest, TheInstructionsCardOpensAtOnceIsReplacedAndClosesAtTheNextUpdate) {
    SurjoTestMinigame game;
    game.Reset();
    game.m_HUD = &hud;
    game.m_InstructionsTitle = "Pick the part";
    u32 calls = 0;
    game.ShowInstructions(MakeCallback(&CountMinigameCalls, &calls));
    auto* card = static_cast<cFeSurjoInstructions*>(game.m_InstructionsScreen.m_Package);
    ASSERT_NE(card, nullptr);
    EXPECT_EQ(Text(card->m_TitleText.mText), u"Pick the part");
    EXPECT_EQ(Text(card->m_TitleText.mShadow), u"Pick the part");
    // Shown again while the card is still up. The first request is replaced along with its
    // callback, so one close later raises the count to 1 and not 2.
    game.ShowInstructions(MakeCallback(&CountMinigameCalls, &calls));
    EXPECT_EQ(game.m_InstructionsScreen.m_Shown, 2u);
    // Fetched again because the pointer from before may belong to the card that was replaced.
    card = static_cast<cFeSurjoInstructions*>(game.m_InstructionsScreen.m_Package);
    ASSERT_NE(card, nullptr);
    // The card only notes that it was answered. Its package is released at the game's next update,
    // not while it is still handling the message.
    card->HandleEvent(0xDE02CF84, nullptr, 0);
    EXPECT_EQ(calls, 0u) << "not inside the card's own message";
    game.Update(cTime(120));
    EXPECT_EQ(calls, 1u);
    EXPECT_EQ(game.m_InstructionsScreen.m_Package, nullptr);
    // Not scoring: a pop-up is neither shown nor credited.
    game.AddToScore("$Points", ArrayConstRange<GUIArgumentEvaluator>(), 0, 0, 100, cVector(0, 0, 0, 0));
    EXPECT_FALSE(hud.IsPlayingMsg());
    game.m_GenerateScore = true;
    // The same call as before with scoring on, so the flag alone decides whether the pop-up
    // starts. While it plays, the game reports scoring in progress.
    game.AddToScore("$Points", ArrayConstRange<GUIArgumentEvaluator>(), 0, 0, 100, cVector(0, 0, 0, 0));
    EXPECT_TRUE(hud.IsPlayingMsg());
    EXPECT_TRUE(game.ScoringInProgress());
}

TEST(SurjoMinigamePoolsFilled, EachMinigameGoesToItsPoolsByType) {
    auto set = std::make_unique<SurjoMinigameSet>();
    SurjoMinigamePools pools;
    set->FillPools(pools);
    // Reduces a pool to its types, so that each comparison checks order as well as content. A type
    // may be in several pools: PULSE is in three.
    const auto types = [](SurjoMinigame* const* games, u32 count) {
        std::vector<SurjoMinigameType> kinds;
        for (u32 i = 0; i < count; ++i) {
            kinds.push_back(games[i]->GetType());
        }
        return kinds;
    };
    EXPECT_EQ(types(pools.m_PreSjGames, pools.m_PreSjGameCount),
              (std::vector<SurjoMinigameType>{SURJO_MINIGAME_GERM, SURJO_MINIGAME_SWAB, SURJO_MINIGAME_PULSE}));
    // Fatal, because the next line reads the first entry.
    ASSERT_EQ(pools.m_ExtractionGameCount, 1u);
    EXPECT_EQ(pools.m_ExtractionGames[0]->GetType(), SURJO_MINIGAME_EXTRACTION);
    EXPECT_EQ(types(pools.m_EmergencyGames, pools.m_EmergencyGameCount),
              (std::vector<SurjoMinigameType>{SURJO_MINIGAME_ANAESTHETIC, SURJO_MINIGAME_PULSE, SURJO_MINIGAME_PUMP}));
    EXPECT_EQ(types(pools.m_EliminationGames, pools.m_EliminationGameCount),
              (std::vector<SurjoMinigameType>{SURJO_MINIGAME_GERM, SURJO_MINIGAME_SWAB, SURJO_MINIGAME_ANAESTHETIC,
                                              SURJO_MINIGAME_PULSE, SURJO_MINIGAME_PUMP}));
    // Titles are stored in step with the games, so index 4 is the title of PUMP, the fifth
    // elimination game above.
    EXPECT_STREQ(pools.m_EliminationTitles[4].value, "$SurjoGameShowOxygenDashTitle");
}

}  // namespace
