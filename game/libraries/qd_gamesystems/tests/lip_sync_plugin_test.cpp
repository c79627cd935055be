// The lip-sync plugin in blend-shape mode: "LIP1" data read into the class-wide slot (both versions,
// the 300-entry bound, refused versions and chunks too short for their count), the jaw over game
// time, the looping babble, a second speaker taking the slot, automatic blinks, and the callbacks that
// hand the jaw and lids to the character.
#include <gtest/gtest.h>

#include <vector>

#include "hybrid_fixture.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "presentation/AnimManager/Skeleton.h"
#include "random_number_manager/RandomNumberManager.h"
#include "testing/chunk_stream_writer.h"
#include "testing/lip_sync_writer.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using Testing::LipSyncWriter;

class Speaker : public TestEntityType<Speaker> {
public:
    PluginAnimate mAnimate;
    PluginLipSync mLipSync;

    static constexpr const char* kTypeName = "HybridTestSpeaker";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(Speaker, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(Speaker, mLipSync), ePLUGIN_LIP_SYNC),
        };
    }
};

LipSyncBuffer View(const std::vector<u8>& bytes) { return {bytes.data(), static_cast<u32>(bytes.size())}; }

class LipSyncPluginTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        At(1000);
        PluginLipSync::ms_GlobalLipSyncBuffer.Reset();
    }
    void TearDown() override {
        PluginLipSync::ms_GlobalLipSyncBuffer.Reset();
        PluginLipSync::ms_SpeechTime = nullptr;
        At(0);
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        Speaker::sInfo.Register();
    }
    static void At(s32 ms) {
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(ms);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    }
    // A speaker in blend-shape mode whose setup has completed (its animation plugin stands in for one
    // with a character view).
    PluginLipSync& Ready(const char* name) {
        auto* speaker = MakeLiveEntity<Speaker>(name);
        PluginLipSync& lip = speaker->mLipSync;
        lip.Init(nullptr);
        lip.m_pAnimate = &speaker->mAnimate;
        lip.SimUpdate(cTime(0));
        EXPECT_TRUE(lip.m_SetupComplete);
        return lip;
    }
    static const LipSyncEntries& Slot() { return PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_Buffer; }

    RandomNumberManager mRandom;
};

TEST_F(LipSyncPluginTest, ReadsBothVersionsIntoTheSlot) {
    PluginLipSync& lip = Ready("Talker");
    // Samples 40 ms apart: a run of equal samples is one entry ending 20 ms after its last sample.
    const auto samples = LipSyncWriter(1).Sample(10, 5).Sample(10, 5).Sample(20, 7).Bytes();
    ASSERT_TRUE(PluginLipSync::ms_GlobalLipSyncBuffer.GrabBuffer(lip.mpHybrid, View(samples)));
    ASSERT_EQ(Slot().m_NumEntries, 2);
    EXPECT_EQ(Slot().m_Version, 3);
    EXPECT_EQ(Slot().m_Entry[0].m_Intensity, 10);
    EXPECT_EQ(Slot().m_Entry[0].m_Viseme, 5);
    EXPECT_EQ(Slot().m_Entry[0].m_EndTime, 6);
    EXPECT_EQ(Slot().m_Entry[1].m_Intensity, 20);
    EXPECT_EQ(Slot().m_Entry[1].m_Viseme, 7);
    EXPECT_EQ(Slot().m_Entry[1].m_EndTime, 10);
    EXPECT_EQ(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.GetpHybrid(),
              lip.mpHybrid);

    LipSyncWriter many(3);
    for (u32 n = 0; n < 400; ++n) {
        many.Entry(static_cast<u8>(n % 101), static_cast<u8>(n % 41), static_cast<u16>(0x100 + n));
    }
    ASSERT_TRUE(PluginLipSync::ms_GlobalLipSyncBuffer.GrabBuffer(lip.mpHybrid, View(many.Bytes())));
    ASSERT_EQ(Slot().m_NumEntries, 300);
    EXPECT_EQ(Slot().m_Entry[299].m_EndTime, 0x100 + 299) << "end times read big-endian";
    EXPECT_EQ(Slot().m_Entry[299].m_Intensity, 299 % 101);
    EXPECT_EQ(Slot().m_Entry[299].m_Viseme, 299 % 41);
}

TEST_F(LipSyncPluginTest, RefusesBadVersionsAndShortChunks) {
    PluginLipSync& lip = Ready("Talker");
    const auto good = LipSyncWriter(3).Entry(50, 8, 30).Bytes();
    ASSERT_TRUE(PluginLipSync::ms_GlobalLipSyncBuffer.GrabBuffer(lip.mpHybrid, View(good)));
    struct Case {
        const char* what;
        std::vector<u8> bytes;
    };
    std::vector<u8> cut = LipSyncWriter(3).Entry(1, 2, 3).Entry(4, 5, 6).Bytes();
    cut.pop_back();
    const Case cases[] = {
        {"version 0", LipSyncWriter(0).Entry(1, 2, 3).Bytes()},
        {"version 2", LipSyncWriter(2).Entry(1, 2, 3).Bytes()},
        {"header cut short", std::vector<u8>{0, 3, 0, 0, 0, 0, 0}},
        {"version 3 missing a byte of its last entry", cut},
        {"version 3 claiming 301 entries", LipSyncWriter(3).Entry(1, 2, 3).Count(301).Bytes()},
        {"version 1 claiming 2 samples with 1", LipSyncWriter(1).Sample(1, 2).Count(2).Bytes()},
    };
    for (const Case& c : cases) {
        EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.GrabBuffer(lip.mpHybrid, View(c.bytes))) << c.what;
        EXPECT_EQ(Slot().m_NumEntries, 1) << c.what << ": the slot is unchanged";
        EXPECT_EQ(Slot().m_Entry[0].m_EndTime, 30) << c.what;
        // Copied straight into the slot, the same chunk is refused by the same check.
        EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.CopyLipSyncBuffer(0, View(c.bytes))) << c.what;
        EXPECT_EQ(Slot().m_NumEntries, 1) << c.what << ": the slot is unchanged";
    }
    EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.GrabBuffer(nullptr, View(good)));

    // Speech with damaged data plays the babble instead.
    const auto damaged = LipSyncWriter(3).Entry(1, 2, 3).Count(2).Bytes();
    const LipSyncBuffer view = View(damaged);
    lip.StartLipSync(&view, false);
    EXPECT_EQ(Slot().m_NumEntries, 151);
    EXPECT_EQ(Slot().m_Entry[150].m_EndTime, 604);
    EXPECT_NE(lip.m_LipSyncStartTime, cTime(0));
}

TEST_F(LipSyncPluginTest, TheChunkWritersCarryTheData) {
    PluginLipSync& lip = Ready("Talker");
    const std::string payload = LipSyncWriter(3).Entry(100, 13, 20).Build();
    const std::string stream = Testing::ChunkStreamWriter().Chunk(0x4C495031u, payload).Build();
    const auto* chunk = reinterpret_cast<const u8*>(stream.data());
    const LipSyncBuffer view{chunk + Testing::ChunkStreamWriter::kHeaderBytes,
                             Testing::ChunkStreamWriter::SizeOf(chunk) - 8u};
    ASSERT_TRUE(PluginLipSync::ms_GlobalLipSyncBuffer.GrabBuffer(lip.mpHybrid, view));
    EXPECT_EQ(Slot().m_Entry[0].m_Viseme, 13);
}

TEST_F(LipSyncPluginTest, EntryAtKeyInCentiseconds) {
    LipSyncEntries buffer;
    buffer.m_NumEntries = 3;
    buffer.m_Entry[0] = {10, 1, 29};
    buffer.m_Entry[1] = {20, 2, 30};
    buffer.m_Entry[2] = {30, 3, 50};
    struct Case {
        f32 seconds;
        s32 intensity;  // -1: none
    };
    const Case cases[] = {{-0.01f, -1}, {0.0f, 10}, {0.29f, 10}, {0.295f, 10}, {0.30f, 20}, {0.305f, 20},
                          {0.31f, 30}, {0.50f, 30}, {0.51f, -1}, {1e12f, -1}};
    for (const Case& c : cases) {
        const LipSyncBufferEntry* entry = PluginLipSync::EntryAt(buffer, c.seconds);
        EXPECT_EQ(entry != nullptr ? entry->m_Intensity : -1, c.intensity) << c.seconds;
    }
}

TEST_F(LipSyncPluginTest, JawFollowsTheLineOverGameTime) {
    PluginLipSync& lip = Ready("Talker");
    // The speech stream runs on the game clock from 1000 ms.
    PluginLipSync::ms_SpeechTime = [] {
        return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].mTicks / 3 - 1000;
    };
    // Lip time runs 120 ms ahead of the stream: at stream 0 the key is 12 centiseconds.
    const auto line = LipSyncWriter(3).Entry(100, 8, 12).Entry(100, 13, 30).Entry(60, 20, 40).Bytes();
    const LipSyncBuffer view = View(line);
    lip.StartLipSync(&view, false);
    // A new jaw of 0.5 from 0 blends over two updates: 0.25 at once, then 0.5.
    EXPECT_FLOAT_EQ(lip.m_CurrentJaw, 0.25f);
    struct Step {
        s32 ms;
        f32 jaw;
    };
    const Step steps[] = {
        {1000, 0.5f},                    // code 8, jaw drop 0.5
        {1010, 0.5f * 0.65f + 0.25f},    // code 13 (0.65) half blended from 0.5
        {1180, 0.65f},                   // key 30: the entry ending at 30 still shows
        {1190, 0.325f},                  // code 20: no jaw drop
        {1280, 0.0f},                    // key 40, the last entry's end
    };
    for (const Step& s : steps) {
        At(s.ms);
        lip.SimUpdate(cTime(0));
        EXPECT_NEAR(lip.m_CurrentJaw, s.jaw, 1e-5f) << s.ms;
        EXPECT_NE(lip.m_LipSyncStartTime, cTime(0)) << s.ms;
    }
    At(1290);  // key 41: past every entry, the line ends
    lip.SimUpdate(cTime(0));
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime(0));
    EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.IsBound());
}

TEST_F(LipSyncPluginTest, ALineStartedAsTheClockReachesTheStartOffsetRuns) {
    // Blend-shape mode starts a line 240 ms back: at game time 240 ms that is the clock's 0.
    At(240);
    PluginLipSync& lip = Ready("Talker");
    PluginLipSync::ms_SpeechTime = [] {
        return Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME].mTicks / 3 - 240;
    };
    const auto line = LipSyncWriter(3).Entry(100, 8, 12).Entry(100, 20, 30).Bytes();
    const LipSyncBuffer view = View(line);
    lip.StartLipSync(&view, false);
    EXPECT_NE(lip.m_LipSyncStartTime, cTime(0)) << "running";
    EXPECT_FLOAT_EQ(lip.m_CurrentJaw, 0.25f);
    At(400);  // key 28: code 20 (no jaw drop), blended half from 0.25
    lip.SimUpdate(cTime(0));
    EXPECT_FLOAT_EQ(lip.m_CurrentJaw, 0.125f);
    At(500);  // key 38: past the line, which ends
    lip.SimUpdate(cTime(0));
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime(0));
    EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.IsBound());

    // The babble too.
    At(240);
    lip.StartLipSync(nullptr, true);
    EXPECT_NE(lip.m_LipSyncStartTime, cTime(0));
}

TEST_F(LipSyncPluginTest, WithoutSpeechPlayingTheLineHoldsItsOpening) {
    PluginLipSync& lip = Ready("Talker");
    // No stream: its time reads -1 ms, so the line stays at 119 ms (key 11) whatever the game clock.
    const auto line = LipSyncWriter(3).Entry(100, 20, 10).Entry(100, 8, 11).Entry(100, 13, 500).Bytes();
    const LipSyncBuffer view = View(line);
    lip.StartLipSync(&view, false);
    for (s32 ms = 1000; ms < 3000; ms += 500) {
        At(ms);
        lip.SimUpdate(cTime(0));
        EXPECT_NE(lip.m_LipSyncStartTime, cTime(0)) << ms;
        EXPECT_FLOAT_EQ(lip.m_CurrentJaw, 0.5f) << ms;
    }
}

TEST_F(LipSyncPluginTest, TheBabbleRestartsAtItsEnd) {
    PluginLipSync& lip = Ready("Talker");
    lip.StartLipSync(nullptr, true);
    EXPECT_TRUE(lip.m_BackgroundLipSync);
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime::FromMilliseconds(1000 - 240)) << "blend-shape start offset";
    EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.IsBound())
        << "the background babble takes no slot";
    // 6.04 s of babble: at 6.05 s in, it starts again 240 ms back.
    At(1000 - 240 + 6050);
    lip.SimUpdate(cTime(0));
    EXPECT_EQ(lip.m_LipSyncStartTime, cTime::FromMilliseconds(1000 - 240 + 6050 - 240));
    EXPECT_TRUE(lip.m_BackgroundLipSync);
}

TEST_F(LipSyncPluginTest, ASecondSpeakerTakesTheSlot) {
    PluginLipSync& first = Ready("First");
    PluginLipSync& second = Ready("Second");
    const auto line = LipSyncWriter(3).Entry(100, 8, 500).Bytes();
    const LipSyncBuffer view = View(line);
    first.StartLipSync(&view, false);
    ASSERT_NE(first.m_LipSyncStartTime, cTime(0));
    second.StartLipSync(nullptr, false);
    EXPECT_EQ(first.m_LipSyncStartTime, cTime(0)) << "the first speaker stops";
    EXPECT_NE(second.m_LipSyncStartTime, cTime(0));
    EXPECT_EQ(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.GetpHybrid(),
              second.mpHybrid);
    EXPECT_EQ(Slot().m_NumEntries, 151) << "a null line speaks the babble";
    PluginLipSync::StopAllActiveLipSync();
    EXPECT_EQ(second.m_LipSyncStartTime, cTime(0));
    EXPECT_FALSE(PluginLipSync::ms_GlobalLipSyncBuffer.m_SpeakerBuffers[0].m_CurrentSpeakerRef.IsBound());
}

TEST_F(LipSyncPluginTest, BlinkCurve) {
    PluginLipSync& lip = Ready("Talker");
    ASSERT_TRUE(lip.BlinkNow(cTime::FromMilliseconds(1000), true));
    lip.m_MsBlinkDuration = 120;
    struct Step {
        s32 ms;
        s32 value;
    };
    const Step steps[] = {{0, 0}, {10, 50}, {20, 100}, {99, 100}, {110, 50}, {120, 0}, {200, 0}};
    for (const Step& s : steps) {
        lip.UpdateBlink(cTime::FromMilliseconds(1000 + s.ms));
        EXPECT_EQ(lip.m_BlinkValue, s.value) << s.ms;
        EXPECT_FLOAT_EQ(lip.m_EyeClosing[0], static_cast<f32>(s.value) / 100.0f) << s.ms;
    }
    EXPECT_FALSE(lip.BlinkNow(cTime::FromMilliseconds(1100), false)) << "100 ms after the last";
    EXPECT_TRUE(lip.BlinkNow(cTime::FromMilliseconds(1100), true));
    EXPECT_GE(lip.m_MsBlinkDuration, 110);
    EXPECT_LE(lip.m_MsBlinkDuration, 150);
}

TEST_F(LipSyncPluginTest, BlinksOnItsOwn) {
    PluginLipSync& lip = Ready("Talker");
    ASSERT_GE(lip.m_MsToNextBlink, 1000);
    ASSERT_LT(lip.m_MsToNextBlink, 5000);
    s32 closed = 0;
    for (s32 ms = 1000; ms < 12000; ms += 10) {
        At(ms);
        lip.SimUpdate(cTime(0));
        closed += lip.m_BlinkValue == 100 ? 1 : 0;
    }
    EXPECT_GT(closed, 0);
    EXPECT_NE(lip.m_TimeOfLastBlink, cTime(0));
}

}  // namespace

namespace {

// A standing emotion blends in linearly; a beat passes over it on a bell curve, and while the beat falls
// the face reports the standing emotion again with the rest of the beat's blend. Out of conversation
// each step settles the face on neutral.
TEST_F(LipSyncPluginTest, EmotionsAndBeats) {
    PluginLipSync& lip = Ready("Talker");
    auto update = [&lip](s32 ms) {
        At(ms);
        lip.m_CurrentEmotionBlend.Update(cTime::FromMilliseconds(ms));
        lip.m_CurrentEmotionBeatBlend.Update(cTime::FromMilliseconds(ms));
    };
    EXPECT_EQ(lip.GetActiveFacialEmotion(), EP_NEUTRAL);
    EXPECT_FLOAT_EQ(lip.GetActiveFacialEmotionBlend(), 1.0f) << "no blend running";

    At(10000);
    lip.SetCurrentFacialEmotion(EP_HAPPY, 1.5f, 1.0f);
    update(10500);
    EXPECT_EQ(lip.GetActiveFacialEmotion(), EP_HAPPY);
    EXPECT_FLOAT_EQ(lip.GetActiveFacialEmotionIntensity(), 1.0f) << "clamped";
    EXPECT_NEAR(lip.GetActiveFacialEmotionBlend(), 0.5f, 1e-3f);

    lip.StartEmotionBeat(EP_SAD, 0.7f, 0.2f, 0.2f, 0.4f);
    struct Case {
        s32 ms;  // after the beat's start
        FacialEmotionPose pose;
        f32 intensity, blend;
    };
    // S-curve 3x^2 - 2x^3: rise at half way 0.5; fall a quarter from its end 0.15625.
    const Case cases[] = {
        {100, EP_SAD, 0.7f, 0.5f},
        {300, EP_SAD, 0.7f, 1.0f},
        {700, EP_HAPPY, 1.0f, 1.0f - 0.15625f},
    };
    for (const Case& c : cases) {
        update(10500 + c.ms);
        EXPECT_EQ(lip.GetActiveFacialEmotion(), c.pose) << c.ms;
        EXPECT_NEAR(lip.GetActiveFacialEmotionIntensity(), c.intensity, 1e-5f) << c.ms;
        EXPECT_NEAR(lip.GetActiveFacialEmotionBlend(), c.blend, 1e-3f) << c.ms;
    }
    update(10500 + 900);
    EXPECT_EQ(lip.GetActiveFacialEmotion(), EP_HAPPY) << "the beat is over";
    EXPECT_FLOAT_EQ(lip.GetActiveFacialEmotionBlend(), 1.0f) << "the standing blend has run its course";

    At(12000);
    lip.SimUpdate(cTime(0));
    EXPECT_EQ(lip.GetActiveFacialEmotion(), EP_NEUTRAL);
    EXPECT_FLOAT_EQ(lip.GetActiveFacialEmotionIntensity(), 1.0f);
    EXPECT_FLOAT_EQ(lip.GetActiveFacialEmotionBlend(), 0.0f) << "restarted every step";
}

// Looking up closes the upper lid less and lowers the lower one; the change waits for a blink's full
// closure when deferred.
TEST_F(LipSyncPluginTest, EyePitchMovesTheLids) {
    PluginLipSync& lip = Ready("Talker");
    constexpr f32 kDeg = 0.017453292f;
    struct Case {
        f32 pitch, upper, lower;
    };
    const Case cases[] = {{30 * kDeg, -1.0f, 1.0f}, {5 * kDeg, -0.25f, 0.5f}, {0, 0, 0}, {-25 * kDeg, 0.5f, -25.0f / 30.0f},
                          {-60 * kDeg, 1.0f, -1.0f}};
    for (const Case& c : cases) {
        lip.SetEyePitch(c.pitch, false);
        EXPECT_NEAR(lip.m_OpenPositionU, c.upper, 1e-5f) << c.pitch;
        EXPECT_NEAR(lip.m_OpenPositionL, c.lower, 1e-5f) << c.pitch;
    }
    lip.SetEyePitch(30 * kDeg, true);
    EXPECT_NEAR(lip.m_OpenPositionU, 1.0f, 1e-5f) << "deferred";
    EXPECT_NEAR(lip.m_OpenPositionAfterNextBlinkU, -1.0f, 1e-5f);
    At(20000);
    ASSERT_TRUE(lip.BlinkNow(cTime::FromMilliseconds(20000), true));
    lip.UpdateBlink(cTime::FromMilliseconds(20050));
    EXPECT_NEAR(lip.m_OpenPositionU, -1.0f, 1e-5f) << "taken over at full closure";
}

TEST_F(LipSyncPluginTest, TheBlendshapeCallbackHandsOverTheJawAndEyes) {
    PluginLipSync& lip = Ready("Talker");
    lip.m_CurrentJaw = 0.3f;
    lip.m_EyeClosing[0] = 0.6f;
    lip.m_EyeClosing[1] = 0.7f;
    lip.m_EyesMoved = true;
    PluginAnimate::HeadBlendshapeValues head;
    PluginAnimate::SimpleEyeBlendshapeValues eyes;
    ASSERT_TRUE(PluginLipSync::AdjustHeadBlendshapes(lip.mpHybrid, head, eyes));
    EXPECT_FLOAT_EQ(head.m_JawOpen, 0.3f);
    EXPECT_FLOAT_EQ(eyes.m_Left, 0.6f);
    EXPECT_FLOAT_EQ(eyes.m_Right, 0.7f);
    EXPECT_FALSE(lip.m_EyesMoved) << "the lids count as shown";

    // An entity without a lip-sync plugin answers false and is given nothing.
    auto* other = MakeLiveEntity<BareEntity>("Bare");
    PluginAnimate::HeadBlendshapeValues untouched{0.9f};
    EXPECT_FALSE(PluginLipSync::AdjustHeadBlendshapes(other, untouched, eyes));
    EXPECT_FLOAT_EQ(untouched.m_JawOpen, 0.9f);
    EXPECT_FALSE(PluginLipSync::AdjustHeadBlendshapes(nullptr, untouched, eyes));
}

// The skeleton callback turns the lids about their own X axes: the upper by -50 degrees per unit of
// closure (a blink) or -20 per unit opened wider, the lower by 10 and 30. A rig with per-eye lids
// turns those four; one without turns its single upper and lower lid; a missing bone is passed over.
TEST_F(LipSyncPluginTest, TheSkeletonCallbackTurnsTheEyelids) {
    PluginLipSync& lip = Ready("Talker");
    // Bones 1 to 6 stand for the six lid names in their order; 0 is the head.
    SkeletonHierarchy hierarchy;
    for (s32 parent : {-1, 0, 0, 0, 0, 0, 0}) {
        hierarchy.AddParentIndex(parent);
    }
    hierarchy.AllParentIndicesAdded();
    cMatrix placed;
    placed.BuildIdentity();
    placed.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
    constexpr f32 kDeg = 0.017453292f;
    struct Case {
        f32 upper, lower;          // lid positions
        f32 upperDeg, lowerDeg;    // turns about X they give
    };
    const Case cases[] = {{1.0f, 1.0f, -50.0f, 10.0f}, {-1.0f, 1.0f, 20.0f, 10.0f}, {0.5f, -0.5f, -25.0f, -15.0f},
                          {0.0f, -1.0f, 0.0f, -30.0f}};
    struct Rig {
        s32 index[6];
        s32 turnedUpper[2], turnedLower[2];  // bones expected to turn, -1 for none
    };
    const Rig rigs[] = {
        {{1, 2, 3, -1, 5, 6}, {1, 2}, {3, -1}},     // per-eye lids, the right lower one missing
        {{-1, -1, -1, -1, 5, 6}, {5, -1}, {6, -1}},  // one upper and one lower lid
    };
    for (const Rig& rig : rigs) {
        for (const Case& c : cases) {
            std::vector<cMatrix> local(7, placed);
            std::vector<cMatrix> model(7, placed);
            Skeleton skeleton(model.data(), local.data(), 0, hierarchy, Skeleton::FAST, 1.0f);
            std::copy(std::begin(rig.index), std::end(rig.index), lip.m_EyelidIndex);
            lip.m_CurrentUpperEyelid = c.upper;
            lip.m_CurrentLowerEyelid = c.lower;
            lip.m_EyesMoved = true;
            PluginLipSync::SkeletonCallback(nullptr, lip.mpHybrid, skeleton, 1.0f / 25.0f);
            EXPECT_FALSE(lip.m_EyesMoved);
            for (s32 bone = 0; bone < 7; ++bone) {
                f32 degrees = 0.0f;
                bool turned = false;
                for (s32 k = 0; k < 2; ++k) {
                    turned |= rig.turnedUpper[k] == bone && (degrees = c.upperDeg, true);
                    turned |= rig.turnedLower[k] == bone && (degrees = c.lowerDeg, true);
                }
                const cMatrix& m = skeleton.GetBoneLocalSpace(bone);
                const f32 a = turned ? degrees * kDeg : 0.0f;
                // A turn about X: the x axis and the place stay, y goes to (0, cos, -sin).
                EXPECT_NEAR(m.xa.x, 1.0f, 1e-5f) << bone;
                EXPECT_NEAR(m.ya.y, std::cos(a), 1e-5f) << "bone " << bone << " upper " << c.upper << " lower " << c.lower;
                EXPECT_NEAR(m.ya.z, -std::sin(a), 1e-5f) << "bone " << bone << " upper " << c.upper << " lower " << c.lower;
                EXPECT_NEAR(m.za.y, std::sin(a), 1e-5f) << bone;
                EXPECT_FLOAT_EQ(m.wa.y, 2.0f) << bone;
            }
        }
    }

    // An entity without a lip-sync plugin: nothing is turned.
    std::vector<cMatrix> local(7, placed);
    std::vector<cMatrix> model(7, placed);
    Skeleton skeleton(model.data(), local.data(), 0, hierarchy, Skeleton::FAST, 1.0f);
    PluginLipSync::SkeletonCallback(nullptr, MakeLiveEntity<BareEntity>("Bare"), skeleton, 0.04f);
    for (s32 bone = 0; bone < 7; ++bone) {
        EXPECT_FLOAT_EQ(skeleton.GetBoneLocalSpace(bone).ya.y, 1.0f) << bone;
    }
}

}  // namespace
