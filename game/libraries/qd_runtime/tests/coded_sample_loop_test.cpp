// Coded samples in the booted program: a bank of XA (played once and looped) and MT patches added to
// the library the boot started plays them on software voices through the mixer's decoders.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <algorithm>
#include <vector>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/ai.h"
#include "shell_loop_fixture.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"
#include "testing/golden_audio.h"
#include "testing/mt_stream_writer.h"
#include "testing/sound_bank_writer.h"
#include "testing/xa_writer.h"

namespace {

using CodedSampleLoopTest = ShellLoop::ShellLoopTest;

constexpr int kXaFormat = 10;
constexpr int kMtFormat = 4;

// An MT stream of codec version 1 (lead bytes): pulses through pitch prediction, frame after frame.
std::vector<u8> MtPulses(int frames) {
    const int flat[12] = {20, 0, 0, 0, 16, 16, 16, 16, 16, 16, 16, 16};
    Testing::MtStreamWriter stream;
    stream.Lead(false).Header(0, 0, 7, 20);
    for (int f = 0; f < frames; ++f) {
        stream.Indices(flat);
        for (int s = 0; s < 4; ++s) stream.Subframe(40, 9, 30 + f).Value(5).Zeros(53).Value(-4).Zeros(53);
        stream.Lead(false);
    }
    return stream.Data();
}

std::vector<u8> WriteBank() {
    std::vector<s16> sine(6000), buzz(560);
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<s16>(8000.0 * std::sin(0.05 * i));
    for (std::size_t i = 0; i < buzz.size(); ++i) buzz[i] = static_cast<s16>(((i / 7) % 2 == 0 ? 3000 : -3000) + 40 * (i % 7));
    const auto once = Testing::XaWriter::Encode(sine, true);
    const auto looped = Testing::XaWriter::Encode(buzz, true);
    using Testing::SoundTimbre;
    return Testing::SoundBankWriter{}
        .Patch({SoundTimbre{}.Coded(kXaFormat, {once.data}, 6000, 32000).Pan(20)})
        .Patch({SoundTimbre{}.Coded(kXaFormat, {looped.data}, 560, 32000).Loop(100, 559).Pan(108)})
        .Patch({SoundTimbre{}.Coded(kMtFormat, {MtPulses(6)}, 6 * 432, 16000).Value(128, 3, 1)})
        .Build();
}

std::vector<s16> PlayBank(const std::vector<u8>& bank) {
    Morwel::GlobalAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
    void* memory = heap->Alloc(static_cast<u32>(bank.size()), "CodedSampleLoop::Bank", 0, 32, 0);
    std::copy(bank.begin(), bank.end(), static_cast<u8*>(memory));
    s32 index = -1;
    SNDSYS_entercritical();
    SNDbankadd(&index, memory);
    SNDSYS_leavecritical();
    EXPECT_GE(index, 0);
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    s32 handles[3];
    SNDSYS_entercritical();
    for (s32 patch = 0; patch < 3; ++patch) {
        handles[patch] = SNDBANK_play(index, patch, &opts);
        EXPECT_GE(handles[patch], 0) << patch;
        EXPECT_GE(handles[patch] & 0xFF, 48) << "a software voice for patch " << patch;
    }
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(80);
    std::vector<s16> out = Platform::AudioCaptureTake();
    SNDSYS_entercritical();
    EXPECT_EQ(SNDover(handles[1]), 0) << "the looped sample still plays";
    EXPECT_EQ(SNDbankremove(-1), 0);
    SNDSYS_leavecritical();
    heap->Free(memory, 0);
    return out;
}

// Mean absolute level of one channel over [from, to) frames.
double Level(const std::vector<s16>& stereo, int channel, int from, int to) {
    double sum = 0.0;
    for (int f = from; f < to; ++f) sum += std::abs(stereo[static_cast<std::size_t>(2 * f + channel)]);
    return sum / (to - from);
}

class CodedSampleLoopGolden : public CodedSampleLoopTest {};

TEST_F(CodedSampleLoopGolden, XaAndMtSamplesPlayOnSoftwareVoices) {
    const std::vector<u8> bank = WriteBank();
    Boot();
    ASSERT_TRUE(Snd::System::IsInited());
    const std::vector<s16> first = PlayBank(bank);
    ASSERT_EQ(first.size(), 80u * 96 * 2);
    // Each sound is heard: the one-shot sine ends after 6000 frames, the loop goes on after it, the
    // speech codec's pulses sit in the middle.
    EXPECT_GT(Level(first, 0, 0, 2000), 1000.0);
    EXPECT_GT(Level(first, 1, 6500, 7680), 500.0);
    EXPECT_LT(Level(first, 0, 6500, 7680), Level(first, 1, 6500, 7680));
    Testing::ExpectGoldenAudio("coded_samples_software_voices", first, 0);
}

}  // namespace
