// The unpack filters of the XA and MT formats: one-shots, loops and packet streams on the mixer.
#include <cmath>
#include <vector>

#include "mix/mixi.h"
#include "snd/sndpktplay.h"
#include "snd/sndvoice.h"
#include "snd_fixture.h"
#include "testing/mt_stream_writer.h"
#include "testing/xa_writer.h"

namespace {

using Testing::MtStreamWriter;
using Testing::XaWriter;

// Index into the table MIXI_unpacktable() returns, whose entries hold a state size and an init
// function for each variant; both must follow that table's order, or a test would run the wrong
// codec on its bytes.
constexpr s32 kXaRow = 1;
constexpr s32 kMtRow = 2;

std::vector<u8> XaJoin(std::initializer_list<std::vector<u8>> parts) {
    std::vector<u8> out;
    for (const auto& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Runs through the sixteen signed 4-bit values from -8 to 7 and wraps. A different start tells two
// blocks apart: XaRamp(5)[11] is (16 % 16) - 8 = -8, where XaRamp(0)[11] is 3. `from` must not be
// negative, since % would then give values below -8.
std::array<int, 28> XaRamp(int from) {
    std::array<int, 28> values{};
    for (int i = 0; i < 28; ++i) values[i] = ((from + i) % 16) - 8;
    return values;
}

std::vector<s16> XaSignal(std::size_t n) {
    std::vector<s16> samples(n);
    for (std::size_t i = 0; i < n; ++i) samples[i] = static_cast<s16>(std::lround(9000.0 * std::sin(0.11 * i)));
    return samples;
}

// A memory filter of one row and variant, run on a state block of the size the row gives.
struct MemoryVoice {
    // Zeroed, so the destructor finds a null restore if Init stopped before the table's init ran.
    // `filter` points into this same object, so a MemoryVoice must not be copied or moved.
    alignas(16) unsigned char state[256]{};
    SFILTER* filter = reinterpret_cast<SFILTER*>(state);
    UNPACKINITPARAMS params{};
    // Pull has no bounds check of its own, so a test may ask for at most 512 frames at a time.
    std::vector<f32> in = std::vector<f32>(512);
    std::vector<f32> out = std::vector<f32>(512);

    // The test sets data, lengths and loop points in params first, because init reads them from
    // there. getframe starts null and must be filled in by init, as the tests call it later.
    void Init(s32 row, s32 variant) {
        ASSERT_LE(MIXI_unpacktable()[row].size[variant], sizeof(state));
        params.decode = 1;
        MIXI_unpacktable()[row].init[variant](filter, &params);
        ASSERT_NE(params.getframe, nullptr);
    }
    s32 Pull(s32 frames) { return filter->process(filter, frames, in.data(), out.data(), 0); }
    // A test's locals are destroyed before TearDown, so restore runs while the mixer still exists.
    ~MemoryVoice() {
        if (filter->restore != nullptr) filter->restore(filter);
    }
};

class Unpack : public ::testing::Test {
protected:
    void SetUp() override {
        SNDMEMI_init(SndTest::Heap(), SndTest::kHeapSize);
        const MIXCREATE create{32000, [](s32) {}, 4, 2, 0};
        ASSERT_EQ(MIX_create(&create), 0);
    }
    void TearDown() override { MIX_destroy(); }
};

// The two blocks hold 56 samples but only 50 count. The first pull ends 12 samples into the second
// block; the next gives the remaining 10 and pads 30 zeros. Only the pull after that reports the
// end with -1.
TEST_F(Unpack, XaOneShotDeliversItsFramesThenZerosThenEnds) {
    const auto data = XaJoin({XaWriter::Block(0, 12, XaRamp(0)), XaWriter::Block(0, 12, XaRamp(5))});
    MemoryVoice v;
    v.params.data = SndTest::Place(data);
    v.params.frames = 50;
    v.Init(kXaRow, UNPACK_F);
    EXPECT_EQ(v.Pull(40), 40);
    EXPECT_EQ(v.out[39], static_cast<f32>(XaRamp(5)[11]));
    EXPECT_EQ(v.Pull(40), 40);
    EXPECT_EQ(v.out[9], static_cast<f32>(XaRamp(5)[21]));
    for (int i = 10; i < 40; ++i) ASSERT_EQ(v.out[i], 0.0f) << i;
    EXPECT_EQ(v.Pull(40), -1);
    // The position counts frames delivered, padding included: 40 + 40 = 80, not 50. The pull that
    // returned -1 adds nothing.
    EXPECT_EQ(v.params.getframe(v.filter, nullptr), 80);
}

TEST_F(Unpack, XaLoopOfItsOwnCarriesTheHistoryFromVersionThree) {
    // The intro ends on a known sample; the loop body (filter 1, silent residuals) only predicts.
    std::array<int, 28> intro{};
    // Only the last intro sample is nonzero, so the history at the loop start is y1 = 4 and y2 =
    // 0. With filter 1, frame 28 is then 0.9375 * 4 = 3.75 and each later one is 0.9375 times the
    // one before.
    intro[27] = 4;
    MemoryVoice v;
    v.params.data = SndTest::Place(XaWriter::Block(0, 12, intro));
    v.params.loopdata = SndTest::Place(XaWriter::Block(1, 15, {}));
    v.params.frames = 56;
    v.params.loopstart = 28;
    // loopend is the last frame played, not one past it: 28 intro frames and 28 loop frames end at
    // 55.
    v.params.loopend = 55;
    v.params.codecversion = 3;
    v.Init(kXaRow, UNPACK_LF);
    ASSERT_EQ(v.Pull(90), 90);
    EXPECT_EQ(v.out[27], 4.0f);
    EXPECT_FLOAT_EQ(v.out[28], 0.9375f * 4.0f);
    EXPECT_FLOAT_EQ(v.out[55], 4.0f * std::pow(0.9375f, 28.0f));
    EXPECT_FLOAT_EQ(v.out[56], 4.0f * std::pow(0.9375f, 29.0f));  // the second pass continues the first
    EXPECT_EQ(v.params.getframe(v.filter, nullptr), 28 + (90 - 28) % 28);  // three passes and 6 frames
}

// Without loopdata the loop lies inside the intro's own blocks. Start 56 is a block edge, while 40
// is 12 samples into the second block, so the filter must get back to the middle of a block with
// the history it had there. The samples are compared for exact equality, so a slightly wrong
// history would show.
TEST_F(Unpack, XaLoopInOneBlockSequenceResumesExactlyAtTheLoopStart) {
    const auto signal = XaSignal(84);
    const auto coded = XaWriter::Encode(signal, true);
    for (const s32 loopstart : {0, 40, 56}) {
        MemoryVoice v;
        v.params.data = SndTest::Place(coded.data);
        v.params.frames = 84;
        v.params.loopstart = loopstart;
        v.params.loopend = 83;
        v.params.codecversion = 2;
        v.Init(kXaRow, UNPACK_LF);
        std::vector<f32> heard;
        for (int pull = 0; pull < 4; ++pull) {
            // 61 is no multiple of the 28-sample block or the 84-frame sound, so pulls end inside
            // blocks and the wrap falls inside a pull.
            ASSERT_EQ(v.Pull(61), 61);
            heard.insert(heard.end(), v.out.begin(), v.out.begin() + 61);
        }
        for (std::size_t i = 0; i < heard.size(); ++i) {
            // After the first 84 frames the index repeats with the loop's length. For loop start
            // 40 that is 44 frames: heard frame 84 is sample 40, and so is frame 128.
            const std::size_t at = i < 84 ? i : loopstart + (i - 84) % (84 - loopstart);
            ASSERT_EQ(heard[i], coded.decoded[at]) << "loop start " << loopstart << " sample " << i;
        }
    }
}

TEST_F(Unpack, MtOneShotAndLoopRestartTheCodecAtTheLoop) {
    MtStreamWriter stream;
    stream.Lead(false).Header(0, 0, 0, 0);
    const int flat[12] = {0, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16};
    stream.Indices(flat).Subframe(0, 0, 0).Value(3).Zeros(107);
    for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).Zeros(108);
    const auto bytes = stream.Data();
    {
        MemoryVoice v;
        v.params.data = SndTest::Place(bytes);
        v.params.frames = 432;
        v.params.codecversion = 3;  // lead bytes
        v.Init(kMtRow, UNPACK_F);
        EXPECT_EQ(v.Pull(400), 400);
        EXPECT_EQ(v.out[0], 24.0f);
        // 32 frames of the sound are left here; the filter fills the other 368 with zeros and
        // still returns the full count.
        EXPECT_EQ(v.Pull(400), 400);
        EXPECT_EQ(v.out[31], 0.0f);
        EXPECT_EQ(v.Pull(400), -1);
    }
    {
        // Intro and loop body are each a stream of their own: the loop reads its header again.
        MemoryVoice v;
        v.params.data = SndTest::Place(bytes);
        v.params.loopdata = SndTest::Place(bytes);
        v.params.frames = 432 + 432;
        v.params.loopstart = 432;
        v.params.loopend = 863;
        v.Init(kMtRow, UNPACK_LF);
        // Takes the 432 intro frames and 68 of the loop, so the next pull starts at frame 500 and
        // meets the second pass at index 864 - 500 = 364.
        ASSERT_EQ(v.Pull(500), 500);
        EXPECT_EQ(v.out[0], 24.0f);
        EXPECT_EQ(v.out[432], 24.0f);
        ASSERT_EQ(v.Pull(400), 400);
        EXPECT_EQ(v.out[364], 24.0f);  // frame 864 of the sound, the loop's second pass
        // 900 frames were delivered, 468 of them after the intro. One whole pass of 432 leaves 36.
        EXPECT_EQ(v.params.getframe(v.filter, nullptr), 432 + 36);
    }
}

// Packet streams through the packet player on a started library.
class UnpackPackets : public SndTest::Library {
protected:
    // Call after Start and inside the critical section. It leaves the started voice in mVoice for
    // Pull.
    s32 Open(u8 format, u8 version) {
        mMemory = OSAllocFromMEM1ArenaLo(1024, 32);
        const s32 player = SNDPKTPLAY_create(nullptr, nullptr, nullptr, mMemory, 1024);
        SNDSAMPLEFORMAT sampleFormat{32000, 1, format};
        SNDSAMPLEATTR attr{};
        SND_attrsetdef(&attr);
        attr.rendermode = 0x24;
        attr.platformver = version;
        SNDPLAYOPTS opts{};
        SNDplaysetdef(&opts);
        const s32 handle = SNDPKTPLAY_start(player, &sampleFormat, &attr, &opts);
        EXPECT_GE(handle, 0);
        // The handle's low byte is the master voice's index. Mixer voices are numbered after the
        // DSP voices, so their count is taken off to get the mixer's own index.
        mVoice = MIXI_voice((handle & 0xFF) - SNDI_dspvoices());
        return player;
    }
    // `continuation` marks a packet that carries on the request before it; false starts a new one,
    // at which the MT filter reads a header again. The stream has one channel, so only psamples[0]
    // is set.
    void Submit(s32 player, const std::vector<u8>& data, u32 frames, bool continuation) {
        SNDPACKET packet{};
        packet.framesword = SNDPACKET_frames(frames, continuation);
        packet.psamples[0] = SndTest::Place(data);
        ASSERT_GE(SNDPKTPLAY_submit(player, &packet), 0);
    }
    // Runs the voice's filter chain straight from the test. Unlike a memory filter, it returns 0
    // once the packets have run out, not -1.
    s32 Pull(s32 frames) { return mVoice->chain->process(mVoice->chain, frames, mIn.data(), mOut.data(), 0); }

    void* mMemory = nullptr;
    SNDMIXVOICE* mVoice = nullptr;
    std::vector<f32> mIn = std::vector<f32>(512);
    std::vector<f32> mOut = std::vector<f32>(512);
};

TEST_F(UnpackPackets, XaHistoryReloadsPerPacketUpToVersionTwoAndCarriesFromThree) {
    std::array<int, 28> last{};
    last[27] = 2;
    const auto first = XaWriter::Block(0, 12, last);
    const auto second = XaWriter::Block(1, 15, {});  // prediction only
    for (const u8 version : {2, 3}) {
        Start();
        SNDSYS_entercritical();
        const s32 player = Open(10, version);
        ASSERT_NE(mVoice, nullptr);
        const std::vector<u8> history{0x03, 0xE8, 0x00, 0x00};  // y1 1000, y2 0
        // Up to version 2 each packet opens with four bytes of history, two big-endian 16-bit
        // values: 0x03E8 is 1000. The first packet's filter 0 ignores them, so the second packet
        // decides: 0.9375 * 1000 = 937.5 with the reload, 0.9375 * 2 = 1.875 when history carries
        // over.
        Submit(player, version <= 2 ? XaJoin({history, first}) : first, 28, false);
        Submit(player, version <= 2 ? XaJoin({history, second}) : second, 28, true);
        ASSERT_EQ(Pull(40), 40);
        EXPECT_EQ(mOut[27], 2.0f);
        EXPECT_FLOAT_EQ(mOut[28], 0.9375f * (version <= 2 ? 1000.0f : 2.0f)) << int(version);
        // The packets run out 16 frames into the next pull: zeros after them, then nothing.
        ASSERT_EQ(Pull(40), 40);
        EXPECT_NE(mOut[15], 0.0f);
        EXPECT_EQ(mOut[16], 0.0f);
        EXPECT_EQ(Pull(40), 0);
        SNDPKTPLAY_stop(player);
        SNDSYS_leavecritical();
        // The library is reset so that Start begins afresh for the next version. The player is
        // stopped inside the critical section, which is left before the reset.
        Snd::ResetForTests();
    }
}

TEST_F(UnpackPackets, MtPacketsSkipTheirFirstByteAndResetAtARequestStart) {
    const int flat[12] = {0, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16};
    auto packet = [&](bool header, int gainBits, int value) {
        MtStreamWriter stream;
        stream.Bits(0x5A, 8);  // the byte the filter passes over
        // A continuing packet has its coefficient indices right after the skipped byte. If the
        // filter looked for a header there, every later bit would be misread.
        if (header) stream.Header(0, 0, gainBits, 0);
        stream.Indices(flat).Subframe(0, 0, 0).Value(value).Zeros(107);
        for (int s = 1; s < 4; ++s) stream.Subframe(0, 0, 0).Zeros(108);
        return stream.Data();
    };
    Start();
    SNDSYS_entercritical();
    const s32 player = Open(4, 2);  // codec version 0: no lead bytes
    ASSERT_NE(mVoice, nullptr);
    Submit(player, packet(true, 0, 1), 432, false);
    Submit(player, packet(false, 0, 2), 432, true);   // continues: no header, gain[0] still 8
    Submit(player, packet(true, 1, 1), 432, false);   // a new request: header again, gain[0] 16
    std::vector<f32> heard;
    // 27 pulls of 48 are exactly the 3 * 432 frames submitted, so the last packet ends on a pull's
    // edge and the next pull gives 0 with no padded one between.
    for (int pull = 0; pull < 27; ++pull) {
        ASSERT_EQ(Pull(48), 48);
        heard.insert(heard.end(), mOut.begin(), mOut.begin() + 48);
    }
    EXPECT_EQ(heard[0], 8.0f);
    EXPECT_EQ(heard[432], 16.0f);
    // Gain 16 times value 1. The packet before reached the same 16 as 8 times 2, which shows that
    // it kept the old gain.
    EXPECT_EQ(heard[864], 16.0f);
    EXPECT_EQ(Pull(48), 0);
    SNDPKTPLAY_stop(player);
    SNDSYS_leavecritical();
}

}  // namespace
