// Software voices in the booted program: the library the boot started plays writer-made patches on the
// software mixer, with a reverb installed on its effects bus through a global effects processor; the
// output is the same after a second boot.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "mix/mix.h"
#include "platform/ai.h"
#include "shell_loop_fixture.h"
#include "snd/sndbank.h"
#include "snd/sndfxproc.h"
#include "snd/sndvoice.h"
#include "testing/effect_description_writer.h"
#include "testing/golden_audio.h"
#include "testing/sound_bank_writer.h"

namespace {

using SoundSoftwareLoopTest = ShellLoop::ShellLoopTest;

// A bank of two patches on software voices: a sawtooth at 22050 Hz, pitched, and a looped sine pluck.
std::vector<u8> Bank() {
    std::vector<s16> saw(6000), sine(2000);
    for (std::size_t i = 0; i < saw.size(); ++i) saw[i] = static_cast<s16>(static_cast<int>(i % 100) * 120 - 6000);
    for (std::size_t i = 0; i < sine.size(); ++i) sine[i] = static_cast<s16>(7000.0 * std::sin(static_cast<double>(i) * 0.09));
    return Testing::SoundBankWriter{}
        .Patch({Testing::SoundTimbre{}.Pcm16({saw}, 22050).Pan(40).Volume(110).RenderMode(0x24)})
        .Patch({Testing::SoundTimbre{}.Pcm16({sine}, 32000).Loop(600, 1999).Pan(90).RenderMode(0x24)})
        .Build();
}

std::vector<u8> Reverb() {
    Testing::EffectDescriptionWriter w;
    w.Variant(2);
    const int src = w.AddSource();
    const int echo = w.AddEcho(90, 50);
    const int lowpass = w.AddRcLowPass(3000, 200);
    const int split = w.AddSplitter(1, 2);
    w.Connect(static_cast<u32>(src), static_cast<u32>(echo))
        .Connect(static_cast<u32>(echo), static_cast<u32>(lowpass))
        .Connect(static_cast<u32>(lowpass), static_cast<u32>(split));
    return w.Build();
}

std::vector<s16> PlaySoftware() {
    Morwel::GlobalAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
    const std::vector<u8> bytes = Bank();
    void* bank = heap->Alloc(static_cast<u32>(bytes.size()), "SoundSoftwareLoop::Bank", 0, 32, 0);
    std::memcpy(bank, bytes.data(), bytes.size());
    const std::vector<u8> reverb = Reverb();
    Snd::GlobalFxProcessor* fx = nullptr;
    EXPECT_EQ(Snd::GlobalFxProcessor::CreateInstance(0, 0, &fx), 0);
    EXPECT_EQ(fx->SetCustom(reverb.data(), static_cast<u32>(reverb.size())), 0);
    fx->SetOutputLevel(0.6f);
    s32 index = -1;
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    opts.fxlevel0 = 80;
    SNDSYS_entercritical();
    SNDbankadd(&index, bank);
    const s32 a = SNDBANK_play(index, 0, &opts);
    const s32 b = SNDBANK_play(index, 1, &opts);
    SNDSYS_leavecritical();
    EXPECT_GE(a & 0xFF, 48) << "a software voice";
    EXPECT_GE(b & 0xFF, 48) << "a software voice";
    Platform::AudioCaptureStart();
    Platform::AudioPump(60);
    std::vector<s16> out = Platform::AudioCaptureTake();
    SNDSYS_entercritical();
    EXPECT_EQ(SNDover(b), 0);  // the loop plays on
    EXPECT_EQ(SNDbankremove(-1), 0);
    SNDSYS_leavecritical();
    fx->Release();
    heap->Free(bank, 0);
    // The stopped voices fade out and the last mixed frame drains, so the next boot starts silent.
    Platform::AudioPump(2);
    return out;
}

class SoundSoftwareLoopGolden : public SoundSoftwareLoopTest {};

TEST_F(SoundSoftwareLoopGolden, SoftwareVoicesAndAReverbPlayOnTheBootedLibrary) {
    Boot();
    ASSERT_TRUE(Snd::System::IsInited());
    const std::vector<s16> first = PlaySoftware();
    ASSERT_EQ(first.size(), 60u * 96 * 2);
    EXPECT_GT(MIXI_stats().frames, 60u);
    EXPECT_GE(MIXI_stats().busiest, 2u);
    Testing::ExpectGoldenAudio("sound_software_loop_reverb", first, 0);

    ResetAll();
    Boot();
    ASSERT_TRUE(Snd::System::IsInited());
    EXPECT_EQ(PlaySoftware(), first);
}

}  // namespace
