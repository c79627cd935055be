// Voices: allocation with priorities and stealing, handles, controls, pitch from cents, and the
// envelope steps of the 100 Hz tick.
#include <cstring>
#include <vector>

#include "snd/sndvoice.h"
#include "snd_fixture.h"

namespace {

using SndTest::Library;

class Voices : public Library {
protected:
    void StartWith(bool stealequal) {
        // The option is set before the start so that it applies to this run. The critical section
        // is then left held, so the tests can edit voices and ticks directly; TearDown gives it
        // back.
        Snd::System::SetStealEqualPriorityVoices(stealequal);
        Start();
        SNDSYS_entercritical();
    }
    void TearDown() override {
        // A test may already have left the section itself, as the stealing table does after each
        // row, so the level is checked first.
        if (sndgs.critnest > 0) SNDSYS_leavecritical();
        Library::TearDown();
    }
    // One voice of the software range [48, 56) at the given priority, on the given tick.
    static s32 Take(s32 priority, u32 tick, s32 first = 48, s32 end = 50) {
        // The tick is written by hand because voice age is measured by it; the tests thereby
        // choose which voice counts as oldest.
        sndgs.ticks100hz = tick;
        s32 handle = -1;
        const s32 v = SNDVOICEI_alloc(1, priority, &handle, first, end);
        // Errors pass through as negative numbers; otherwise the caller gets the handle, not the
        // voice index.
        return v < 0 ? v : handle;
    }
};

TEST_F(Voices, StealingFollowsPriorityAndAge) {
    const struct {
        bool stealequal;
        s32 held, asked;
        s32 want;  // voice taken, or -9
    } table[] = {
        {false, 50, 50, -9},   // an equal priority is not stolen
        {true, 50, 50, 48},    // ... unless allowed: the oldest goes
        {false, 50, 51, 48},   // a lower priority is
        {true, 101, 100, -9},  // above 100 never
        {true, 101, 120, -9},
    };
    for (const auto& row : table) {
        StartWith(row.stealequal);
        // The default range [48, 50) holds two voices, so these two calls fill it and the next
        // request can only steal or fail. The first lands in 48 and is the older.
        const s32 older = Take(row.held, 1);
        const s32 newer = Take(row.held, 2);
        ASSERT_GE(older, 0);
        ASSERT_GE(newer, 0);
        s32 handle = -1;
        EXPECT_EQ(SNDVOICEI_alloc(1, row.asked, &handle, 48, 50), row.want) << row.stealequal << " " << row.held;
        if (row.want >= 0) {
            EXPECT_EQ(SNDover(older), 1);
            EXPECT_EQ(SNDover(newer), 0);
            EXPECT_EQ(sndgs.voices[row.want].priority, row.asked);
        }
        // Two voices were taken above, and a successful steal counts as a third allocation. A
        // refused request adds to neither counter.
        EXPECT_EQ(SNDVOICEI_stats().allocated, row.want >= 0 ? 3u : 2u);
        EXPECT_EQ(SNDVOICEI_stats().stolen, row.want >= 0 ? 1u : 0u);
        SNDSYS_leavecritical();
        // Every row needs a stopped library again, as StartWith sets the stealing option before it
        // starts.
        Snd::ResetForTests();
    }
}

TEST_F(Voices, FreeVoicesGoOldestFirstAndAFailedRequestChangesNothing) {
    StartWith(true);
    const s32 a = Take(10, 1);
    const s32 b = Take(10, 1);
    sndgs.ticks100hz = 7;
    SNDstop(a);  // 48 freed at 7
    sndgs.ticks100hz = 5;
    SNDstop(b);  // 49 freed at 5: idle longer
    // The low byte of a handle is its voice index. At tick 9 voice 49 has been idle for 4 ticks
    // and 48 for 2, so 49 goes first.
    EXPECT_EQ(Take(10, 9) & 0xFF, 49);
    // With 48 .. 51: three free, one busy at 101; four channels cannot be had.
    SNDstop(sndgs.voices[49].handle);
    // Priority 101 can never be stolen, so one such voice among the four is enough to make a
    // four-channel request impossible.
    ASSERT_GE(Take(101, 10, 48, 52), 0);
    // The snapshot covers the bytes of every voice, so a request that reserved the three free ones
    // before failing, and did not fully undo it, would show.
    std::vector<u8> before(reinterpret_cast<u8*>(sndgs.voices), reinterpret_cast<u8*>(sndgs.voices + sndgs.totalvoices));
    s32 handle = 12345;
    EXPECT_EQ(SNDVOICEI_alloc(4, 100, &handle, 48, 52), -9);
    EXPECT_EQ(handle, 12345);
    EXPECT_EQ(std::memcmp(before.data(), sndgs.voices, before.size()), 0);
}

TEST_F(Voices, AMultiChannelLayerHasItsLowestVoiceAsMaster) {
    StartWith(true);
    s32 handle = -1;
    // The call returns the master's index, and only the master carries the handle. The other
    // channels have handle -1 and point back to 48, so one stop through that handle frees all
    // three.
    ASSERT_EQ(SNDVOICEI_alloc(3, 20, &handle, 48, 56), 48);
    EXPECT_EQ(handle & 0xFF, 48);
    EXPECT_EQ(sndgs.voices[48].handle, handle);
    EXPECT_EQ(sndgs.voices[48].master, -1);
    for (s32 c = 1; c < 3; ++c) {
        EXPECT_EQ(sndgs.voices[48].chan[c], 48 + c);
        EXPECT_EQ(sndgs.voices[48 + c].handle, -1);
        EXPECT_EQ(sndgs.voices[48 + c].master, 48);
    }
    EXPECT_EQ(SNDstop(handle), 48);
    for (s32 c = 0; c < 3; ++c) EXPECT_EQ(sndgs.voices[48 + c].state, 0);
}

TEST_F(Voices, AStaleHandleNamesNothingAfterItsVoiceIsReused) {
    StartWith(true);
    // A range of a single voice forces the second allocation to reuse the same one.
    const s32 first = Take(10, 1, 48, 49);
    SNDstop(first);
    const s32 second = Take(10, 2, 48, 49);
    // The low bytes match, so it is the rest of the handle that tells the new owner from the old.
    ASSERT_EQ(second & 0xFF, first & 0xFF);
    ASSERT_NE(second, first);
    EXPECT_EQ(SNDvol(first, 10), -8);
    EXPECT_EQ(SNDstop(first), -8);
    EXPECT_EQ(SNDCTRL_getprogvol(first), -8);
    // A stale handle reads as over, not as an error. The calls around it each have their own
    // answer: -8, -7 or, for the time multiplier, the same 0 it returns on success.
    EXPECT_EQ(SNDover(first), 1);
    EXPECT_EQ(SNDover(second), 0);
    EXPECT_EQ(SNDtimeremaining(first), -7);
    EXPECT_EQ(SNDCTRL_timemult(first, 4096), 0);
}

TEST_F(Voices, ControlsStoreWhatTheyAreGiven) {
    StartWith(true);
    const s32 h = Take(10, 1);
    EXPECT_EQ(SNDvol(h, 127), 48);
    EXPECT_EQ(sndgs.voices[48].level, 1.0f);
    EXPECT_EQ(SNDCTRL_getprogvol(h), 127);
    SNDvol(h, 64);
    EXPECT_EQ(SNDCTRL_getprogvol(h), 64);
    // Values outside 2048 to 8192 are pulled to the nearer end and the call still returns 0: 100
    // is stored as 2048, 9000 as 8192. Play options go through the same limits.
    EXPECT_EQ(SNDCTRL_timemult(h, 100), 0);
    EXPECT_EQ(sndgs.voices[48].timemult, 2048);
    SNDCTRL_timemult(h, 9000);
    EXPECT_EQ(sndgs.voices[48].timemult, 8192);
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    EXPECT_EQ(opts.vol, 127);
    EXPECT_EQ(opts.keynum, 60);
    EXPECT_EQ(opts.lowpasscutoff, 0xFFFF);
    opts.timemult = 1;
    SNDI_checkplayopts(&opts);
    EXPECT_EQ(opts.timemult, 2048);
    opts.timemult = 0xFFFF;
    SNDI_checkplayopts(&opts);
    EXPECT_EQ(opts.timemult, 8192);
}

TEST_F(Voices, PitchMultiplierStopsAtTheFirstLayerThatHasIt) {
    StartWith(true);
    const s32 a = Take(10, 1, 48, 56);
    const s32 b = Take(10, 1, 48, 56);
    for (s32 v : {48, 49}) {
        sndgs.voices[v].group = 9;
        sndgs.voices[v].pitchlin = 4096;
    }
    sndgs.voices[49].leader = 1;
    sndgs.voices[48].pitchmult = 4096;
    sndgs.voices[49].pitchmult = 2048;
    // Voice 48 of the group already has 4096, so the walk ends there and returns 0, leaving 49 at
    // its 2048 even though the call was made with its handle.
    EXPECT_EQ(SNDpitchmult(b, 4096), 0);
    EXPECT_EQ(sndgs.voices[49].pitchmult, 2048);
    // No layer has 6144 yet, so both are updated, and with pitchlin at 4096 each pitch becomes
    // 4096 × 6144 / 4096 = 6144.
    EXPECT_EQ(SNDpitchmult(a, 6144), 48);
    EXPECT_EQ(sndgs.voices[48].pitch, 6144);
    EXPECT_EQ(sndgs.voices[49].pitch, 6144);
}

TEST(SndPitch, CentsBecomeFactorsThroughTheTable) {
    const struct {
        s32 cents;
        u16 factor;
    } table[] = {{0, 4096},   {1200, 8192}, {-1200, 2048}, {600, 5792},  {100, 4336},
                 {2400, 16384}, {-600, 2904}, {1300, 8672}, {-2400, 1024}};
    // -600: index (-600 × 13981) >> 16 = -128, 4096 × (256 + sndcents[128] = 107) >> 9 = 2904;
    // 1300: 8192 × (256 + 15) >> 8 = 8672.
    for (const auto& row : table) EXPECT_EQ(iSNDdetunetolinear(row.cents), row.factor) << row.cents;
}

TEST(SndPitch, BendAndPitchLfoShiftNegativeOffsetsArithmetically) {
    CHANPUB v{};
    // The globals are swapped for a single voice on the stack, so this runs without starting the
    // library. They must be put back before v goes out of scope.
    SNDGLOBALS saved = sndgs;
    sndgs.voices = &v;
    sndgs.totalvoices = 1;
    const s8 lfo[2] = {0, 127};
    v.detune = 100;
    v.bendrange = 200;
    v.bend = 0;  // (0 - 64) × 200 >> 6 = -200
    v.plfo = lfo;
    v.plfodepth = 50;  // (0 - 64) × 50 >> 6 = -50
    v.pitchmult = 4096;
    iSNDcalcpitch(0);
    // The three offsets add up before the conversion: 100 - 200 - 50 = -150 cents.
    EXPECT_EQ(v.pitchlin, iSNDdetunetolinear(-150));
    // -150 × 13981 >> 16 = -32 (floor): 2048 × (256 + sndcents[224] = 224) >> 8 ... from the table.
    EXPECT_EQ(v.pitchlin, 4096u * (256 + sndcents[224]) >> 9);
    sndgs = saved;
}

TEST_F(Voices, EnvelopeSegmentsRiseHoldAndRelease) {
    StartWith(true);
    const s32 h = Take(10, 1);
    // {4 ticks to 127}, {hold at 127}, {2 ticks to 0}: the release segment is the third.
    const u8 envelope[24] = {0, 0, 0, 4, 0, 0, 0, 127, 0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 127, 0, 0, 0, 2, 0, 0, 0, 0};
    CHANPUB& v = sndgs.voices[48];
    v.envelope = envelope;
    v.envsegs = 3;
    v.envrelease = 2;
    v.envlevel = 0;
    v.velocity = 127;
    v.level = 1.0f;
    // Entering a segment computes its step from the current level, so level and envelope must be
    // set first. Levels carry 16 fraction bits, and the step is 8323072 / 4 = 2080768 a tick.
    SNDI_enventer(v, 0);
    EXPECT_EQ(v.envstep, (127 << 16) / 4);
    for (int t = 0; t < 4; ++t) SNDI_tickvoices();
    // The tick that reaches the target also moves on to the next segment.
    EXPECT_EQ(v.envseg, 1);
    EXPECT_EQ(v.envlevel, 127 << 16);  // 127 × 65536 / 4 steps exactly
    // The hold segment has no end of its own: however many ticks pass, only the release moves the
    // envelope on.
    for (int t = 0; t < 500; ++t) SNDI_tickvoices();
    EXPECT_EQ(v.envseg, 1);
    EXPECT_EQ(SNDover(h), 0);
    EXPECT_EQ(SNDrelease(h), 48);
    EXPECT_EQ(v.envseg, 2);
    SNDI_tickvoices();
    EXPECT_EQ(SNDover(h), 0);
    // The release takes two ticks to reach 0, and reaching the end of the last segment frees the
    // voice.
    SNDI_tickvoices();
    EXPECT_EQ(SNDover(h), 1);
}

TEST_F(Voices, ReleaseWithoutAReleaseSegmentStopsTheLayer) {
    StartWith(true);
    const s32 h = Take(10, 1);
    // An index of -1 means there is no segment to jump to, so the release ends the layer at once,
    // without a single tick.
    sndgs.voices[48].envrelease = -1;
    sndgs.voices[48].envsegs = 1;
    EXPECT_EQ(SNDrelease(h), 48);
    EXPECT_EQ(SNDover(h), 1);
}

TEST_F(Voices, AFinishedGroupLeaderWaitsForItsPartner) {
    StartWith(true);
    const s32 partner = Take(10, 1, 48, 56);
    const s32 leader = Take(10, 1, 48, 56);
    for (s32 v : {48, 49}) sndgs.voices[v].group = 3;
    sndgs.voices[49].leader = 1;
    // Freeing the leader while its partner still plays only parks it in state 2, where its handle
    // still counts as active. Freeing the partner then releases both.
    SNDVOICEI_free(49);  // the leader's sample ended
    EXPECT_EQ(sndgs.voices[49].state, 2);
    EXPECT_EQ(SNDover(leader), 0);
    SNDVOICEI_free(48);
    EXPECT_EQ(sndgs.voices[48].state, 0);
    EXPECT_EQ(sndgs.voices[49].state, 0);
    EXPECT_EQ(SNDover(partner), 1);
    EXPECT_EQ(SNDover(leader), 1);
}

}  // namespace
