// Software voices through the pumped library: a 16-bit patch resampled, low-passed and panned, and a
// reverb bus built from a writer-made description, to goldens with hand-worked samples pinned.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "mix/mixi.h"
#include "snd/sndfxproc.h"
#include "snd_fixture.h"
#include "testing/effect_description_writer.h"
#include "testing/golden_audio.h"

namespace {

class SoftVoiceGolden : public SndTest::Library {
protected:
    // A mono PCM16 layer on the first software voice, at `rate` Hz, its azimuth `azimuth`.
    void PlaySoftware(const std::vector<s16>& samples, s32 rate, u16 azimuth, u16 lowpass) {
        // The driver thread's first pass comes whenever the thread first runs: one frame, waited for,
        // puts it before the voice starts, so the output's frames fall the same way on every run.
        Platform::AudioPump(1);
        const s32 voice = SNDI_dspvoices();
        SNDSYS_entercritical();
        Layer(voice, 1);
        sndgs.voices[voice].azimuth = azimuth;
        sndgs.voices[voice].render = SNDRENDER_MAINCPU;
        SNDIPATCHHEADER hdr = Pcm16Header(static_cast<s32>(samples.size()), 1, rate);
        hdr.render = SNDRENDER_MAINCPU;
        ASSERT_EQ(SNDPLATFORM_playtimbre(&hdr, SndTest::Place(SndTest::BigEndian(samples)), voice, 4096, lowpass, 0), 0);
        SNDSYS_leavecritical();
    }
};

TEST_F(SoftVoiceGolden, PitchedLowPassedPannedPatch) {
    Start();
    // A constant then a sine: the constant settles through the low-pass to the speaker gains.
    std::vector<s16> samples(3000, 1000);
    for (std::size_t i = 1500; i < samples.size(); ++i) samples[i] = static_cast<s16>(8000.0 * std::sin(0.05 * static_cast<double>(i)));
    // 48 kHz at 32 kHz output: pitch 1.5; 4000 Hz is a quarter of the Nyquist rate.
    PlaySoftware(samples, 48000, 8192, 4000);
    SNDSYS_entercritical();
    const SNDMIXVOICE* v = MIXI_voice(0);
    ASSERT_NE(v->pitch, nullptr);
    EXPECT_EQ(v->pitch->step, 0x18000u);
    ASSERT_NE(v->lowpass, nullptr);
    SNDSYS_leavecritical();
    Platform::AudioCaptureStart();
    Platform::AudioPump(20);
    const std::vector<s16> out = Platform::AudioCaptureTake();
    // 45 degrees between speakers at ±90: right sin 67.5° and left cos 67.5° of the equal-power law,
    // as 255ths: 236 and 98. The constant 1000 through them truncates to 925 and 384.
    const std::size_t settled = 2 * (96 * 4 + 10);
    EXPECT_EQ(out[settled], 384);
    EXPECT_EQ(out[settled + 1], 925);
    Testing::ExpectGoldenAudio("sound_library_soft_voice_pitched", out, 0);
}

TEST_F(SoftVoiceGolden, ReverbBusFromADescription) {
    Start();
    Testing::EffectDescriptionWriter w;
    w.Variant(2);
    const int src = w.AddSource();
    const int echo = w.AddEcho(96, 40);
    const int reson = w.AddResonator(1200, 800, 256);
    const int split = w.AddSplitter(1, 2);
    w.Connect(static_cast<u32>(src), static_cast<u32>(echo))
        .Connect(static_cast<u32>(echo), static_cast<u32>(reson))
        .Connect(static_cast<u32>(reson), static_cast<u32>(split));
    const auto description = w.Build();
    Snd::GlobalFxProcessor* fx = nullptr;
    ASSERT_EQ(Snd::GlobalFxProcessor::CreateInstance(0, 0, &fx), 0);
    ASSERT_EQ(fx->SetCustom(description.data(), static_cast<u32>(description.size())), 0);
    std::vector<s16> burst(800, 0);
    for (std::size_t i = 0; i < 400; ++i) burst[i] = static_cast<s16>(6000.0 * std::sin(0.2 * static_cast<double>(i)));
    PlaySoftware(burst, 32000, 0, 0xFFFF);
    Platform::AudioCaptureStart();
    Platform::AudioPump(40);
    const std::vector<s16> out = Platform::AudioCaptureTake();
    // Long after the burst, the echo line still rings on both sides (the splitter feeds both).
    s32 tailLeft = 0, tailRight = 0;
    for (std::size_t i = 2 * 96 * 20; i < out.size(); i += 2) {
        tailLeft = std::max(tailLeft, std::abs(static_cast<s32>(out[i])));
        tailRight = std::max(tailRight, std::abs(static_cast<s32>(out[i + 1])));
    }
    EXPECT_GT(tailLeft, 0);
    EXPECT_EQ(tailLeft, tailRight);
    Testing::ExpectGoldenAudio("sound_library_reverb_bus", out, 0);
    fx->Release();
}

// The driver thread mixes while the main thread changes the voice's controls inside the critical
// section, as a game does every frame; a thread checker sees every shared field under the one lock.
TEST_F(SoftVoiceGolden, ControlsBesideTheDriverThreadsMixing) {
    Start();
    std::vector<s16> samples(20000);
    for (std::size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<s16>(5000.0 * std::sin(0.03 * static_cast<double>(i)));
    PlaySoftware(samples, 32000, 0, 0xFFFF);
    const s32 voice = SNDI_dspvoices();
    Platform::AudioCaptureStart();
    for (s32 frame = 0; frame < 60; ++frame) {
        Platform::AudioPump(1);
        SNDSYS_entercritical();
        sndgs.voices[voice].volume = 0.3f + 0.01f * static_cast<f32>(frame);
        sndgs.voices[voice].azimuth = static_cast<u16>(frame * 1000);
        Snd::Hal::SetPan(voice);
        SNDPLATFORM_lowpass(voice, static_cast<u16>(2000 + 100 * frame));
        SNDPLATFORM_setpitch(voice);
        SNDSYS_leavecritical();
    }
    const std::vector<s16> out = Platform::AudioCaptureTake();
    EXPECT_EQ(out.size(), 60u * 96 * 2);
    EXPECT_GE(MIXI_stats().frames, 60u);
    SNDSYS_entercritical();
    EXPECT_EQ(MIXI_voice(0)->state, 2);
    SNDSYS_leavecritical();
}

}  // namespace
