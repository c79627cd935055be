// The block-tower game's heads-up display: the clock's colour sweep, the docked card messages by screen
// shape, the intro and outro sent once, and points landing on a player's score.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/Torrel/Torrel.h"
#include "hud_fixture.h"
#include "testing/game_hud_writer.h"

namespace {

using Testing::HudPackageWriter;

TEST(TorrelHudClock, TheColourSweepFollowsTheShareOfTimeLeft) {
    struct Case {
        float left;
        s32 total;
        s32 frame;
    } cases[] = {
        {15.0f, 60, 90}, {60.0f, 60, 360}, {0.0f, 60, 0}, {-3.0f, 60, 0}, {0.5f, 1, 180}, {59.9f, 60, 359},
        // No total (a limit under a second): the sweep stays at its start.
        {10.0f, 0, 0}, {10.0f, -5, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(cFeTorrelClock::ColourFrame(c.left, c.total), c.frame) << c.left << " of " << c.total;
    }
    // The script time is 20 per frame: 60 s with 15 s left gives 1800.
    EXPECT_EQ(20 * cFeTorrelClock::ColourFrame(15.0f, 60), 1800);
}

TEST(TorrelHudCards, DockedMessagesCarryWideAboveAnAspectOfOneAndAHalf) {
    struct Case {
        s32 slot;
        bool intro;
        float aspect;
        const char* message;
    } cases[] = {
        {0, true, 1.78f, "CARD INTRO DOCKED WIDE 0"}, {3, false, 1.78f, "CARD OUTRO DOCKED WIDE 3"},
        {2, true, 1.33f, "CARD INTRO DOCKED 2"},      {1, false, 1.5f, "CARD OUTRO DOCKED 1"},
        {4, true, 1.78f, nullptr},                    {-1, false, 1.33f, nullptr},
    };
    for (const Case& c : cases) {
        const char* message = cFeTorrelCards::DockedMessage(c.slot, c.intro, c.aspect);
        if (c.message == nullptr) {
            EXPECT_EQ(message, nullptr) << c.slot;
        } else {
            ASSERT_NE(message, nullptr) << c.slot;
            EXPECT_STREQ(message, c.message);
        }
    }
}

class TorrelHudTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        AddPackage(Keep("TorrelHUDMain.fng"),
                   HudPackageWriter::Echoing("TorrelHUDMain.fng", {FEMSG_Intro, FEMSG_Outro, FEHashUpper("CARD INTRO DOCKED 2"),
                                                                   FEHashUpper("CARD INTRO DOCKED WIDE 2")}));
        gAudioInterface.ClearPlayed();
    }
    void TearDown() override {
        gAudioInterface.ClearPlayed();
        HudTest::TearDown();
    }
};

TEST_F(TorrelHudTest, IntroAndOutroAreSentOnceEachAndCardsDockOnTheHud) {
    auto* hud = holder.SetPackage(PackageIdentifier<cFeTorrelHud_Base>("TorrelHUDMain.fng"));
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->GetPackage(), nullptr);
    MessageListener listener(hud->GetPackage());
    hud->PlayOutro();
    EXPECT_TRUE(listener.heard.empty()) << "no outro before an intro";
    hud->PlayIntro();
    hud->PlayIntro();
    EXPECT_EQ(listener.heard, (std::vector<u32>{FEMSG_Intro}));
    hud->PlayOutro();
    hud->PlayOutro();
    EXPECT_EQ(listener.heard, (std::vector<u32>{FEMSG_Intro, FEMSG_Outro}));
    listener.heard.clear();
    // The cards send through the HUD package (a missing cards instance is built on no package).
    hud->m_Cards.m_pParent = hud;
    hud->m_Cards.PlayIntroDocked(2);
    hud->m_Cards.PlayIntroDocked(4);
    ASSERT_EQ(listener.heard.size(), 1u);
    EXPECT_TRUE(listener.heard[0] == FEHashUpper("CARD INTRO DOCKED 2") || listener.heard[0] == FEHashUpper("CARD INTRO DOCKED WIDE 2"));
    // Every setter of a missing object does nothing.
    hud->SetNumPlayers(2);
    hud->SetActivePlayer(1);
    hud->SetTargetScoreVisible(true);
    hud->SetCardsRemaining(5);
    hud->SetResponsible(0, true);
    hud->SetPlayerScore(7, 3);
}

TEST_F(TorrelHudTest, PointsLandOnThePlayersScoreWithTheCountSound) {
    auto* game = static_cast<Torrel*>(Torrel::Instance(true));
    auto* hud = holder.SetPackage(PackageIdentifier<cFeTorrelHud_Base>("TorrelHUDMain.fng"));
    ASSERT_NE(hud, nullptr);
    game->m_Players[1].m_Score = 10;
    hud->AddToScore(1, 5, 0);
    EXPECT_EQ(game->m_Players[1].m_Score, 15);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 1u);
    EXPECT_STREQ(gAudioInterface.GetPlayed(0), "points_count");
    hud->AddToScore(1, 5, 1);
    EXPECT_EQ(game->m_Players[1].m_Score, 20);
    EXPECT_EQ(gAudioInterface.GetPlayedCount(), 1u) << "flagged points count silently";
    hud->AddToScore(9, 5, 1);
    holder.Clear();
    game->DeInit();
    delete game;
}

// The whole HUD from the game HUD writer: panels highlight on a change, and the help prompt follows
// the hint queue (offered while no hint is up).
class TorrelFullHudTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        Testing::GameHudWriter writer("TorrelHUDMain.fng");
        writer.All().Echo("INTRO").Echo("OUTRO");
        for (const auto& file : writer.Files()) {
            AddPackage(Keep(file.name), file.bytes);
        }
    }
};

TEST_F(TorrelFullHudTest, PanelsHighlightOnAChangeAndHelpIsOfferedWhileNoHintIsUp) {
    auto* hud = holder.SetPackage(PackageIdentifier<cFeTorrelHud_Base>("TorrelHUDMain.fng"));
    ASSERT_NE(hud, nullptr);
    ASSERT_NE(hud->m_Player[1].GetPackage(), nullptr);
    ASSERT_NE(hud->m_HelpPrompt.GetPackage(), nullptr);
    MessageListener first(hud->m_Player[0].GetPackage());
    MessageListener second(hud->m_Player[1].GetPackage());
    hud->SetActivePlayer(1);
    hud->SetActivePlayer(1);
    hud->SetActivePlayer(0);
    const u32 highlight = FEHashUpper("HIGHLIGHT");
    const u32 unhighlight = FEHashUpper("UNHIGHLIGHT");
    EXPECT_EQ(second.heard, (std::vector<u32>{highlight, unhighlight}));
    EXPECT_EQ(first.heard, (std::vector<u32>{highlight}));

    Torrel::m_HudScreen = hud;
    MessageListener prompt(hud->m_HelpPrompt.GetPackage());
    Torrel::HintChanged(nullptr, nullptr);
    Torrel::HintChanged(nullptr, nullptr);
    EXPECT_EQ(prompt.heard, (std::vector<u32>{FEMSG_Intro})) << "offered once while no hint is up";
    const u32 nextIndex = HintMessage::gNumHints;
    HintMessage someHint(0);
    HintMessage::gNumHints = nextIndex;
    Torrel::HintChanged(nullptr, &someHint);
    EXPECT_EQ(prompt.heard, (std::vector<u32>{FEMSG_Intro, FEMSG_Outro}));
    Torrel::m_HudScreen = nullptr;
    Torrel::HintChanged(nullptr, nullptr);
    EXPECT_EQ(prompt.heard.size(), 2u) << "no HUD, nothing to tell";
}

// The siege shot's knocked-out blocks wait in a queue with their points; each step one is shown for the
// current player and counts as its pop-up starts, so the round's scores are the blocks' points. While
// all ten pop-ups are busy the rest stay queued.
TEST_F(TorrelFullHudTest, KnockedOutBlocksPointsCountForTheShooterThroughThePopUps) {
    auto* game = static_cast<Torrel*>(Torrel::Instance(true));
    auto* hud = holder.SetPackage(PackageIdentifier<cFeTorrelHud_Base>("TorrelHUDMain.fng"));
    ASSERT_NE(hud, nullptr);
    Torrel::m_HudScreen = hud;
    game->m_CurrentPlayerID = 1;
    // Twelve blocks knocked out of levels 17 down to 6 of an 18-level tower: 18 + 1 - L points each.
    for (s32 i = 0; i < 12; ++i) {
        game->m_FallingBlockList[i] = {static_cast<s16>(i), static_cast<s16>(2 + i)};
    }
    game->m_FallingBlockListHead = 12;
    game->ShowFallingBlockPoints();
    EXPECT_EQ(game->m_Players[1].m_Score, 2) << "one a step";
    EXPECT_EQ(game->m_FallingBlockListTail, 1);
    for (int step = 0; step < 11; ++step) {
        game->ShowFallingBlockPoints();
    }
    EXPECT_EQ(game->m_Players[1].m_Score, 2 + 3 + 4 + 5 + 6 + 7 + 8 + 9 + 10 + 11) << "ten pop-ups";
    EXPECT_EQ(game->m_FallingBlockListTail, 10) << "the last two wait for a free pop-up";
    EXPECT_EQ(game->m_Players[0].m_Score, 0);
    Torrel::m_HudScreen = nullptr;
    game->ShowFallingBlockPoints();
    EXPECT_EQ(game->m_FallingBlockListTail, 10) << "no HUD, nothing shown";
    holder.Clear();
    game->DeInit();
    delete game;
}

}  // namespace
