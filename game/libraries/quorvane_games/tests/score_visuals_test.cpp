// The score pop-up on its writer-built package: the waits before it flies, the entry points that are
// safe for every game (no colour, no points, no mascot, the delay kept), and the end of its flight.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Games/Quadrel/cFeScoreVisuals.h"
#include "Krumple/KRP.h"
#include "framework/toolkits/time/Clocks.h"
#include "hud_fixture.h"

namespace {

using Testing::HudPackageWriter;

struct ScoreRecorder : IScoreCallback {
    void AddToScore(u32 player, s32 score, u32 type) override { calls.push_back({player, score, type}); }
    struct Call {
        u32 player;
        s32 score;
        u32 type;
        bool operator==(const Call&) const = default;
    };
    std::vector<Call> calls;
};

constexpr u32 kPlayIntro = 0x6292A441;  // "PLAY INTRO"
constexpr u32 kMoveTo = 0x6C68E4B9;     // "MOVETO"
constexpr u32 kStars = 0x03B7F86C;      // "STARS"

class ScoreVisualsTest : public HudTest {
protected:
    void SetUp() override {
        HudTest::SetUp();
        for (const auto& file : HudPackageWriter::WidgetPackages()) {
            AddPackage(Keep(file.name), file.bytes);
        }
        gAudioInterface.ClearPlayed();
        Morwel::Clocks::m_ActiveTimeline = static_cast<Morwel::Clocks::Timeline>(0);
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(20'000);
        popup = holder.SetPackage(PackageIdentifier<cFeScoreVisuals>("ScoreVisuals.fng"));
        ASSERT_NE(popup, nullptr);
        popup->m_ScoreCallback = &recorder;
        listener = std::make_unique<MessageListener>(popup->GetPackage());
        gKrumple.mState = KRP::eIDLING;  // a mascot that would show any animation asked for
    }
    void TearDown() override {
        listener.reset();
        gKrumple.mState = KRP::eDISABLED;
        gAudioInterface.ClearPlayed();
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        HudTest::TearDown();
    }
    u32 FlyOffs() const {
        u32 count = 0;
        for (u32 i = 0; i < gAudioInterface.GetPlayedCount(); ++i) {
            count += std::string(gAudioInterface.GetPlayed(i)) == "score_flyoff" ? 1 : 0;
        }
        return count;
    }
    // The first update after which the pop-up no longer shows, in ms after the start (20000 ms).
    s32 LeavesShowingAfter() {
        for (s32 ms = 0; ms <= 3000; ++ms) {
            popup->Update(cTime::FromMilliseconds(20'000 + ms));
            if (popup->m_State != cFeScoreVisuals::kShowing) {
                return ms;
            }
        }
        return -1;
    }
    bool MascotAsked() const { return gKrumple.mState == KRP::ePLAYING_ANIM; }

    cFeScoreVisuals* popup = nullptr;
    ScoreRecorder recorder;
    std::unique_ptr<MessageListener> listener;
    const cVector end{300.0f, 20.0f, 0.0f};
};

// The waits are strict: more than 1000 ms with points, more than 2500 ms without, any time at all
// without a delay. Points reach the callback once, at the start; only a panel gets the flight.
TEST_F(ScoreVisualsTest, WaitsThenFliesToItsPanelOrGoesIdle) {
    const struct {
        s32 panel;
        s32 score;
        bool delay;
        s32 leavesAfter;
        u32 after;
    } cases[] = {
        {1, 10, true, 1001, cFeScoreVisuals::kFlying},
        {1, 0, true, 2501, cFeScoreVisuals::kFlying},
        {1, -5, true, 2501, cFeScoreVisuals::kFlying},
        {2, 10, false, 1, cFeScoreVisuals::kFlying},
        {-1, 10, true, 1001, cFeScoreVisuals::kFree},
        {-1, 0, false, 1, cFeScoreVisuals::kFree},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "panel " << c.panel << " score " << c.score << " delay " << c.delay);
        recorder.calls.clear();
        listener->heard.clear();
        gAudioInterface.ClearPlayed();
        popup->m_State = cFeScoreVisuals::kFree;
        popup->PlayMsg(c.panel, 0, c.score, 0, end, c.delay);
        EXPECT_EQ(popup->m_State, cFeScoreVisuals::kShowing);
        EXPECT_EQ(recorder.calls.size(), c.score != 0 ? 1u : 0u);
        EXPECT_EQ(LeavesShowingAfter(), c.leavesAfter);
        EXPECT_EQ(popup->m_State, c.after);
        const bool flies = c.panel >= 0;
        EXPECT_EQ(FlyOffs(), flies ? 1u : 0u);
        std::vector<u32> expected;
        if (c.delay) {
            expected.push_back(kPlayIntro);
        }
        if (flies) {
            expected.push_back(kMoveTo);
        }
        EXPECT_EQ(listener->heard, expected);
        // Nothing more is reported while it flies or after it lands.
        popup->Update(cTime::FromMilliseconds(30'000));
        popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
        EXPECT_EQ(popup->m_State, cFeScoreVisuals::kFree);
        EXPECT_EQ(recorder.calls.size(), c.score != 0 ? 1u : 0u);
    }
}

TEST_F(ScoreVisualsTest, PointsAreReportedAtTheStartWithTheKindAndABonusAsksTheMascot) {
    popup->PlayMsg(2, 3, 25, 1, end, true);
    EXPECT_EQ(recorder.calls, (std::vector<ScoreRecorder::Call>{{3, 25, 1}}));
    EXPECT_FALSE(MascotAsked()) << "only a bonus plays the mascot";
    popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    popup->PlayMsg(2, 3, 0, 2, end, true);
    EXPECT_TRUE(MascotAsked());
    EXPECT_EQ(recorder.calls.size(), 1u) << "no points, nothing reported";
    // Other events leave a showing pop-up alone; the end of the flight frees it.
    popup->HandleEvent(kPlayIntro, nullptr, 0);
    popup->HandleEvent(kMoveTo, nullptr, 0);
    EXPECT_EQ(popup->m_State, cFeScoreVisuals::kShowing);
    popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    EXPECT_EQ(popup->m_State, cFeScoreVisuals::kFree);
}

TEST_F(ScoreVisualsTest, SafeEntryShowsTheLabelAndNeitherReportsNorColoursNorAnimates) {
    popup->m_bDelay = true;
    popup->SetMessageSafeForAllGames("+40", 1, 2, true, 40, 2, end);
    EXPECT_EQ(Text(popup->m_Message), u"+40");
    EXPECT_EQ(popup->m_State, cFeScoreVisuals::kShowing);
    EXPECT_EQ(popup->m_PanelId, 1);
    EXPECT_EQ(popup->m_Colour, 2);
    EXPECT_EQ(popup->m_Score, 40);
    EXPECT_EQ(popup->m_Type, 2u);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_FALSE(MascotAsked()) << "kind 2 plays the mascot only through PlayMsg";
    EXPECT_EQ(listener->heard, (std::vector<u32>{kPlayIntro, kStars}));
    EXPECT_EQ(LeavesShowingAfter(), 1001) << "the kept delay with points";
    EXPECT_EQ(listener->heard, (std::vector<u32>{kPlayIntro, kStars, kMoveTo}));

    // Without stars nothing but the intro.
    popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    listener->heard.clear();
    popup->SetMessageSafeForAllGames("x", -1, -1, false, 0, 0, end);
    EXPECT_EQ(listener->heard, (std::vector<u32>{kPlayIntro}));
    EXPECT_EQ(LeavesShowingAfter(), 2501);
    EXPECT_EQ(popup->m_State, cFeScoreVisuals::kFree) << "no panel: idle";
}

TEST_F(ScoreVisualsTest, SafeEntryAfterAnUndelayedPopupKeepsNoDelay) {
    popup->PlayMsg(0, 0, 5, 0, end, false);
    popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    listener->heard.clear();
    popup->SetMessageSafeForAllGames("+5", 0, 0, false, 5, 0, end);
    EXPECT_FALSE(popup->m_bDelay);
    EXPECT_EQ(listener->heard, (std::vector<u32>{kPlayIntro})) << "the intro plays whatever the delay";
    EXPECT_EQ(LeavesShowingAfter(), 1);

    popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    popup->SetNamedMessageSafeForAllGames(u"Ann", "%1 scores", 0, 0, false, 0, end);
    EXPECT_FALSE(popup->m_bDelay);
    EXPECT_EQ(LeavesShowingAfter(), 1);
}

TEST_F(ScoreVisualsTest, NamedSafeEntryFillsTheNameAndCarriesNoPoints) {
    popup->m_Score = 7;
    std::u16string name = u"Bartholomew";
    popup->SetNamedMessageSafeForAllGames(name.c_str(), "Go %1!", 3, 1, true, 1, end);
    // The pop-up keeps its own copy: the caller's text may go.
    name.assign(u"zzzzzzzzzzz");
    EXPECT_EQ(Text(popup->m_Message), u"Go Bartholomew!");
    EXPECT_EQ(popup->m_Score, 0);
    EXPECT_EQ(popup->m_Type, 1u);
    EXPECT_TRUE(recorder.calls.empty());
    EXPECT_EQ(listener->heard, (std::vector<u32>{kPlayIntro, kStars}));
    EXPECT_EQ(LeavesShowingAfter(), 2501) << "no points: the longer wait";

    // A null name is the empty text; a name longer than the copy is cut, not overrun.
    popup->HandleEvent(cFeScoreVisuals::kFlightEnded, nullptr, 0);
    popup->SetNamedMessageSafeForAllGames(nullptr, "[%1]", 3, 1, false, 0, end);
    EXPECT_EQ(Text(popup->m_Message), u"[]");
    const std::u16string longName(100, u'n');
    popup->SetNamedMessageSafeForAllGames(longName.c_str(), "%1", 3, 1, false, 0, end);
    EXPECT_EQ(Text(popup->m_Message), std::u16string(cFeScoreVisuals::kMaxNameLength, u'n'));
}

}  // namespace
