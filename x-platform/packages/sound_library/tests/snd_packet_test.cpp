// The packet player: its ring in the client's memory, fetches per channel, started and played events,
// and a packet voice on the software mixer running dry and recovering.
#include <gtest/gtest.h>

#include <vector>

#include "mix/mixi.h"
#include "snd/sndpktplay.h"
#include "snd/sndvoice.h"
#include "snd_fixture.h"

namespace {

// Tests a packet player by submitting constant-valued packets, then fetching them by hand or
// through a mixer voice's filter chain. The player passes started sequence numbers and played
// frame counts to callbacks, which append them to the fixture's record through the user pointer.
// Each test stays inside the critical section so the driver thread cannot consume packets or
// deliver events between steps. Where events are expected, the callback queue has to be flushed
// before the record is checked.
struct Heard {
    std::vector<s32> started;
    std::vector<s32> played;
};

void OnStarted(s32 sequence, void* user, s32, void*) { static_cast<Heard*>(user)->started.push_back(sequence); }
void OnPlayed(s32, s32 frames, void* user, void*) { static_cast<Heard*>(user)->played.push_back(frames); }

// The record is handed to the player by address, so it lives in the fixture and outlasts the calls
// made in a test body.
class PacketPlayer : public SndTest::Library {
protected:
    // A player over `size` bytes of state memory, started with `channels` 16-bit channels on the
    // render mode given (software voices by default).
    s32 Open(s32 size, u8 channels, u16 render = 0x24, s32* handle = nullptr) {
        mMemory = OSAllocFromMEM1ArenaLo(static_cast<u32>(size), 32);
        const s32 player = SNDPKTPLAY_create(OnStarted, OnPlayed, &mHeard, mMemory, size);
        SNDSAMPLEFORMAT format{32000, channels, 7};
        SNDSAMPLEATTR attr{};
        SND_attrsetdef(&attr);
        attr.rendermode = render;
        SNDPLAYOPTS opts{};
        SNDplaysetdef(&opts);
        // A refused start shows only as a negative handle, since the player is returned either
        // way; tests that depend on the voice check the handle first.
        const s32 h = SNDPKTPLAY_start(player, &format, &attr, &opts);
        if (handle != nullptr) *handle = h;
        return player;
    }

    SNDPACKET Packet(u32 frames, s16 value, u8 channels, bool continuation = false) {
        SNDPACKET p{};
        p.framesword = SNDPACKET_frames(frames, continuation);
        // Each channel gets its own big-endian copy, so a fetched address identifies the channel
        // as well as the packet.
        for (u8 c = 0; c < channels; ++c) p.psamples[c] = SndTest::Place(SndTest::BigEndian(std::vector<s16>(frames, value)));
        return p;
    }

    Heard mHeard;
    void* mMemory = nullptr;
};

TEST_F(PacketPlayer, RingSizeComesFromTheClientsMemory) {
    Start();
    SNDSYS_entercritical();
    EXPECT_EQ(SNDPKTPLAY_overhead(2), 224);
    s32 handle = 0;
    // 352 bytes is 128 more than two packets need, which makes room for three more: five in all.
    const s32 player = Open(352, 2, 0x24, &handle);
    ASSERT_GE(handle, 0);
    EXPECT_EQ(SNDPKTPLAY_submitspace(player), 5);
    const SNDPACKET packet = Packet(10, 1, 2);
    for (s32 i = 0; i < 5; ++i) EXPECT_EQ(SNDPKTPLAY_submit(player, &packet), i);
    // A full ring refuses the sixth packet without counting its frames, so 5 x 10 = 50 stay
    // outstanding.
    EXPECT_EQ(SNDPKTPLAY_submit(player, &packet), -13);
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(player), 50);
    EXPECT_EQ(SNDPKTPLAY_submit(7, &packet), -1);
    EXPECT_EQ(SNDPKTPLAY_stop(player), 0);
    EXPECT_EQ(SNDPKTPLAY_destroy(player), 0);
    SNDSYS_leavecritical();
}

TEST_F(PacketPlayer, FetchesReportContinuationAndStartsOnlyOnceEveryChannelHasMovedOn) {
    Start();
    SNDSYS_entercritical();
    const s32 player = Open(1024, 2);
    const SNDPACKET first = Packet(10, 1, 2, true);
    const SNDPACKET second = Packet(20, 2, 2);
    SNDPKTPLAY_submit(player, &first);
    SNDPKTPLAY_submit(player, &second);
    s32 frames = 0, continues = 0;
    EXPECT_EQ(SNDPKTPLAYI_get(player, 0, &frames, &continues), Platform::ToConsoleAddress(first.psamples[0]));
    EXPECT_EQ(frames, 10);
    EXPECT_EQ(continues, -1);
    SNDPKTPLAYI_get(player, 1, &frames, &continues);
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_TRUE(mHeard.started.empty());  // the last channel fetched it, but nobody asked for more yet
    // Fetching does not reduce the count: 10 + 20 frames remain until they are reported as freed.
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(player), 30);
    // This second fetch by the last channel marks packet 0 as started, although channel 0 has not
    // moved past it.
    EXPECT_EQ(SNDPKTPLAYI_get(player, 1, &frames, &continues), Platform::ToConsoleAddress(second.psamples[1]));
    EXPECT_EQ(continues, 0);
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_EQ(mHeard.started, std::vector<s32>{0});
    // Played frames count from the highest channel's reports only.
    SNDPKTPLAYI_freeframes(player, 0, 10);
    // Only this report counts, leaving 30 - 10 = 20 frames; had channel 0's counted too, 10 would
    // be left.
    SNDPKTPLAYI_freeframes(player, 1, 10);
    SNDPKTPLAYI_flushcallbackdata();
    EXPECT_EQ(mHeard.played, std::vector<s32>{10});
    EXPECT_EQ(SNDPKTPLAY_framesoutstanding(player), 20);
    SNDPKTPLAY_stop(player);
    SNDSYS_leavecritical();
}

TEST_F(PacketPlayer, IdleStopDeliversNothingAndDspOnlyRenderModesAreRefused) {
    Start();
    SNDSYS_entercritical();
    void* memory = OSAllocFromMEM1ArenaLo(512, 32);
    const s32 idle = SNDPKTPLAY_create(OnStarted, OnPlayed, &mHeard, memory, 512);
    EXPECT_EQ(SNDPKTPLAY_stop(idle), 0);
    EXPECT_TRUE(mHeard.started.empty() && mHeard.played.empty());
    s32 handle = 0;
    Open(512, 1, SNDRENDER_DSP, &handle);
    EXPECT_EQ(handle, -15);
    SNDSYS_leavecritical();
}

TEST_F(PacketPlayer, VoiceRunningDryDeliversZerosThenNothingUntilPacketsCome) {
    Start();
    SNDSYS_entercritical();
    s32 handle = 0;
    const s32 player = Open(1024, 1, 0x24, &handle);
    ASSERT_GE(handle, 0);
    // The handle's low byte is the library's voice number; software voices follow the DSP ones, so
    // subtracting their count gives the mixer's own index.
    const s32 mixchan = (handle & 0xFF) - SNDI_dspvoices();
    SNDMIXVOICE* v = MIXI_voice(mixchan);
    ASSERT_NE(v, nullptr);
    ASSERT_EQ(v->state, 2);
    const SNDPACKET packet = Packet(150, 1000, 1);
    SNDPKTPLAY_submit(player, &packet);
    std::vector<f32> in(512), out(512);
    auto pull = [&] { return v->chain->process(v->chain, 96, in.data(), out.data(), 0); };
    EXPECT_EQ(pull(), 96);
    EXPECT_EQ(out[95], 1000.0f);
    EXPECT_EQ(pull(), 96);
    // The second pull has 150 - 96 = 54 real frames, at indices 0 to 53; the other 42 are zero
    // padding.
    EXPECT_EQ(out[53], 1000.0f);
    EXPECT_EQ(out[54], 0.0f);
    EXPECT_EQ(out[95], 0.0f);
    EXPECT_EQ(pull(), 0);
    EXPECT_EQ(pull(), 0);
    SNDPKTPLAYI_flushcallbackdata();
    // The padding is not reported as played: 96 + 54 is exactly the packet's 150 frames.
    EXPECT_EQ(mHeard.played, (std::vector<s32>{96, 54}));
    SNDPKTPLAY_submit(player, &packet);
    // The dry voice was not stopped, so a new packet is heard from the first sample of the next
    // pull without a restart.
    EXPECT_EQ(pull(), 96);
    EXPECT_EQ(out[0], 1000.0f);
    SNDPKTPLAY_stop(player);
    EXPECT_EQ(v->state, 0);
    SNDSYS_leavecritical();
}

}  // namespace
