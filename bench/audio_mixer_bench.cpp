// The host DSP's voice mixing: 96 AX voices (48 DSP-ADPCM, 48 PCM16, each resampled by a ratio other
// than 1 and sent to four gains) rendering one second of output frames, against a plain loop doing the
// same decoding, interpolation and gain arithmetic over flat arrays. Both must give the same samples.
// Also printed: how many such voices one core mixes in real time. Then the same for the sound
// library's software mixer.
#include <algorithm>
#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_times.h"
#include "mix/mix.h"
#include "platform/ax.h"
#include "platform/console_memory.h"
#include "platform/os.h"
#include "testing/effect_description_writer.h"

namespace {

constexpr u32 kVoices = 96;
constexpr u32 kFrames = AX_SAMPLE_RATE / AX_SAMPLES_PER_FRAME;  // one second
// The fastest voice is the last: 0xE000 + 95 * 97 = 66559, a ratio of about 1.016. Over 32000
// output samples it reads about 32500 input samples, so no voice reaches its end and falls silent
// within the run.
constexpr u32 kSamples = 36000;                                 // more than a second at the fastest ratio
// Rounded up, as 14 samples share one 8-byte frame: 36000 / 14 is 2571.4, so 2572 frames are
// allocated.
constexpr u32 kAdpcmFrames = (kSamples + 13) / 14;

// One voice's source data and settings. StartVoices hands them to AX and RenderTheirs reads them
// directly, so a change here reaches both sides alike.
struct VoiceData {
    bool adpcm = false;
    u8* bytes = nullptr;  // console memory
    // Eight pairs: predictor p uses coefs[2p] on the previous sample and coefs[2p + 1] on the one
    // before it.
    s16 coefs[16] = {};
    u16 predScale = 0;
    u32 ratio = 0;  // 16.16
    u16 gains[4] = {};  // vL, vR, vAuxAL, vAuxAR
};

struct Fixture {
    std::vector<VoiceData> voices;
    std::vector<s16> ours;
    std::vector<s16> theirs;
};

// Builds the voices once, on the first call, and keeps them for the life of the process. The two
// outputs live beside them so that CheckSame can compare whatever each side rendered last.
Fixture& TheFixture() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->voices.resize(kVoices);
        for (u32 v = 0; v < kVoices; ++v) {
            VoiceData& d = f->voices[v];
            d.adpcm = v < kVoices / 2;
            // No voice lands on exactly 1.0 (0x10000): voice 84 gets 65492 and voice 85 gets
            // 65589, so every voice really interpolates.
            d.ratio = 0xE000 + v * 97;  // 0.875 and a little more for each voice
            d.gains[0] = static_cast<u16>(0x1000 + v * 13);
            d.gains[1] = static_cast<u16>(0x0800 + v * 29);
            d.gains[2] = 0x0400;
            d.gains[3] = 0x0300;
            if (d.adpcm) {
                // Coded noise-like frames: every predictor and a mid scale, the same bytes each run.
                const s16 coefs[16] = {0, 0, 2048, 0, 1024, 0, 3072, -1024, 3584, -1536, 4096, -2048, 3840, -1920, 1536, 512};
                std::copy(std::begin(coefs), std::end(coefs), d.coefs);
                d.bytes = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kAdpcmFrames * 8, 32));
                u32 seed = 0x1234567u + v;
                for (u32 fr = 0; fr < kAdpcmFrames; ++fr) {
                    // The frame header holds the predictor in the high nibble and the scale in the
                    // low one. Frame 10 gives predictor 2 and scale 4, so 0x24.
                    d.bytes[fr * 8] = static_cast<u8>(((fr % 8) << 4) | (4 + fr % 5));
                    for (u32 b = 1; b < 8; ++b) {
                        seed = seed * 1664525u + 1013904223u;
                        // The top byte is taken because the low bits of a generator that wraps at
                        // a power of two repeat after short periods.
                        d.bytes[fr * 8 + b] = static_cast<u8>(seed >> 24);
                    }
                }
                // Playback starts after the first header byte, so that header has to be passed on
                // separately.
                d.predScale = d.bytes[0];
            } else {
                d.bytes = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kSamples * 2, 32));
                for (u32 i = 0; i < kSamples; ++i) {
                    const s16 s = static_cast<s16>(12000.0 * std::sin(static_cast<double>(i) * (0.01 + v * 0.001)));
                    // High byte first, the console's byte order. RenderTheirs puts the two bytes
                    // together again in the same order.
                    d.bytes[i * 2] = static_cast<u8>(static_cast<u16>(s) >> 8);
                    d.bytes[i * 2 + 1] = static_cast<u8>(s & 0xFF);
                }
            }
        }
        return f;
    }();
    return *fixture;
}

u32 Physical(const void* p) { return Platform::ToConsoleAddress(p) - 0x80000000u; }

// Runs at the start of every RenderOurs, so each iteration plays the voices from their first
// sample again and gives the same output. Its cost is part of the timed work.
void StartVoices() {
    Platform::AxReset();
    AXInit();
    for (const VoiceData& d : TheFixture().voices) {
        AXVPB* v = AXAcquireVoice(10, nullptr, 0);
        AXPBADDR addr{};
        addr.loopFlag = AXPBADDR_LOOP_OFF;
        AXPBADPCM adpcm{};
        if (d.adpcm) {
            addr.format = AX_PB_FORMAT_ADPCM;
            // ADPCM addresses count nibbles, so the byte address is doubled; the 2 added steps
            // over the header byte to the first sample.
            addr.currentAddress = Physical(d.bytes) * 2 + 2;
            // Address of the last sample, inclusive. Sample 35999 is number 5 of frame 2571, so
            // its offset is 2571 * 16 + 5 + 2 = 41143 nibbles.
            addr.endAddress = Physical(d.bytes) * 2 + (kSamples - 1) / 14 * 16 + (kSamples - 1) % 14 + 2;
            std::memcpy(adpcm.a, d.coefs, sizeof adpcm.a);
            adpcm.pred_scale = d.predScale;
        } else {
            addr.format = AX_PB_FORMAT_PCM16;
            // PCM16 addresses count 16-bit samples, hence the byte address halved.
            addr.currentAddress = Physical(d.bytes) / 2;
            addr.endAddress = addr.currentAddress + kSamples - 1;
            // Unity gain with 11 fraction bits; the plain loop applies the same 0x0800 and shift.
            adpcm.gain = 0x0800;
        }
        addr.loopAddress = addr.currentAddress;
        AXSetVoiceAddr(v, &addr);
        AXSetVoiceAdpcm(v, &adpcm);
        AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
        AXPBSRC src{};
        // The 16.16 ratio is split into whole and fractional halves: voice 85's 0x10035 becomes 1
        // and 0x0035.
        src.ratioHi = static_cast<u16>(d.ratio >> 16);
        src.ratioLo = static_cast<u16>(d.ratio);
        AXSetVoiceSrc(v, &src);
        // A constant volume just under 1 with no change per sample. RenderTheirs multiplies by the
        // same 0x7FFE, so the two must be changed together.
        AXPBVE ve{0x7FFE, 0};
        AXSetVoiceVe(v, &ve);
        AXPBMIX mix{};
        mix.vL = d.gains[0];
        mix.vR = d.gains[1];
        mix.vAuxAL = d.gains[2];
        mix.vAuxAR = d.gains[3];
        AXSetVoiceMix(v, &mix);
        // Set last, once the address, decoder, ratio and gains are all in place.
        AXSetVoiceState(v, AX_PB_STATE_RUN);
    }
}

void RenderOurs() {
    Fixture& f = TheFixture();
    StartVoices();
    f.ours.resize(kFrames * AX_SAMPLES_PER_FRAME * 2);
    const BOOL level = OSDisableInterrupts();
    // Each call fills one frame of interleaved stereo, so the write position moves on by two
    // values per sample.
    for (u32 frame = 0; frame < kFrames; ++frame) Platform::AxRenderFrame(&f.ours[frame * AX_SAMPLES_PER_FRAME * 2]);
    OSRestoreInterrupts(level);
    Bench::KeepAlive(f.ours.data());
}

// The same arithmetic, written plainly: decode the whole sample, then interpolate and apply the gains.
void RenderTheirs() {
    Fixture& f = TheFixture();
    const u32 outSamples = kFrames * AX_SAMPLES_PER_FRAME;
    // Static, so that after the first run the buffers keep their storage and the timing doesn't
    // include allocating them. The buses are zeroed again each run because the voices add into
    // them.
    static std::vector<s32> busL, busR, busAL, busAR, decoded;
    busL.assign(outSamples, 0);
    busR.assign(outSamples, 0);
    busAL.assign(outSamples, 0);
    busAR.assign(outSamples, 0);
    // The spare entries let the interpolation read one sample past its position even at the end of
    // the data.
    decoded.resize(kSamples + 2);
    for (const VoiceData& d : f.voices) {
        if (d.adpcm) {
            // The decoder history starts at zero, like the zeroed AXPBADPCM given to AX.
            s32 yn1 = 0, yn2 = 0;
            u32 ps = d.predScale;
            for (u32 i = 0; i < kSamples; ++i) {
                // A new header applies every 14 samples; the first frame's is already in
                // predScale.
                if (i % 14 == 0 && i != 0) ps = d.bytes[i / 14 * 8];
                // Sample 17 is number 3 of frame 1, so it sits in byte 8 + 1 + 1 = 10. Even
                // samples take the high nibble and odd ones the low; testing i itself works
                // because 14 is even.
                const u8 byte = d.bytes[i / 14 * 8 + 1 + (i % 14) / 2];
                s32 n = (i % 2 == 0) ? byte >> 4 : byte & 0xF;
                // Sign-extends the nibble: 0xF becomes -1 and 8 becomes -8.
                n = n >= 8 ? n - 16 : n;
                const s16* c = &d.coefs[((ps >> 4) & 7) * 2];
                // Everything is summed with 11 fraction bits. With header 0x24 (coefficients 1024
                // and 0), nibble 3 and a previous sample of 100, that is 48 * 2048 + 1024 * 100 =
                // 200704, which rounds and shifts to 98.
                s32 value = ((n * (1 << (ps & 0xF))) << 11) + c[0] * yn1 + c[1] * yn2;
                // Adding 1024 rounds to nearest. The clamped value is what enters the history, so
                // moving the clamp later would change the samples that follow.
                value = std::clamp((value + 1024) >> 11, -32768, 32767);
                decoded[i] = value;
                yn2 = yn1;
                yn1 = value;
            }
        } else {
            for (u32 i = 0; i < kSamples; ++i) {
                const s32 s = static_cast<s16>((d.bytes[i * 2] << 8) | d.bytes[i * 2 + 1]);
                decoded[i] = (s * 0x0800) >> 11;
            }
        }
        u32 position = 0;
        u32 frac = 0;
        for (u32 i = 0; i < outSamples; ++i) {
            const s32 s0 = decoded[position];
            const s32 s1 = decoded[position + 1];
            // Worked in 64 bits, as a difference of up to 65535 times a fraction of up to 65535
            // overflows 32.
            const s32 sample = s0 + static_cast<s32>((static_cast<s64>(s1 - s0) * frac) >> 16);
            const s32 out = static_cast<s32>((static_cast<s64>(sample) * 0x7FFE) >> 15);
            // Each voice is shifted down before it is added. Summing first and shifting once would
            // round differently and break the exact match.
            busL[i] += (out * d.gains[0]) >> 15;
            busR[i] += (out * d.gains[1]) >> 15;
            busAL[i] += (out * d.gains[2]) >> 15;
            busAR[i] += (out * d.gains[3]) >> 15;
            // The carry out of the fraction moves the position. At ratio 0xE000 the second step
            // reaches 0x1C000: one sample forward, with 0xC000 left over.
            frac += d.ratio;
            position += frac >> 16;
            frac &= 0xFFFF;
        }
    }
    f.theirs.resize(outSamples * 2);
    for (u32 i = 0; i < outSamples; ++i) {
        // The auxiliary buses have no callback: they do not reach the output.
        f.theirs[i * 2] = static_cast<s16>(std::clamp(busL[i], -32768, 32767));
        f.theirs[i * 2 + 1] = static_cast<s16>(std::clamp(busR[i], -32768, 32767));
    }
    Bench::KeepAlive(f.theirs.data());
}

std::string CheckSame(std::uint64_t) {
    const Fixture& f = TheFixture();
    // Compare first runs our side alone, when there is nothing to compare with yet. From the plain
    // loop's first run on, both outputs exist and every check compares them.
    if (f.ours.empty() || f.theirs.empty()) return "";
    if (f.ours.size() != f.theirs.size()) return "the outputs differ in length";
    // Exact equality, with no tolerance. Even indices are left samples and odd ones right.
    for (std::size_t i = 0; i < f.ours.size(); ++i) {
        if (f.ours[i] != f.theirs[i]) {
            return "sample " + std::to_string(i) + " differs: AX " + std::to_string(f.ours[i]) + ", plain loop " +
                   std::to_string(f.theirs[i]);
        }
    }
    return "";
}

// --- The software mixer: 64 voices of 16-bit loops, pitched and low-passed, 16 of them sending to a
// reverb bus, against a plain loop doing the same decoding, interpolation, RC low-pass, ramped gains
// and clamp over flat arrays. The reverb's output level is 0 so that both sides' samples can be
// compared: the mixer still runs its graph every frame, the plain loop has none.

constexpr s32 kSoftVoices = 64;
constexpr s32 kSoftWet = 16;
constexpr u32 kSoftLoop = 2000;  // frames of each looped sample
constexpr s32 kSoftHeap = 0x60000;

// One looped voice, held twice: as big-endian bytes for the mixer and as ready floats for the
// plain loop, which therefore does no decoding of its own while timed.
struct SoftVoice {
    u8* bytes = nullptr;  // console memory, big-endian
    std::vector<f32> decoded;
    u32 step = 0;       // 16.16
    f32 fraction = 0;   // low-pass cutoff, of the Nyquist rate
    f32 gains[2] = {};
};

struct SoftFixture {
    std::vector<SoftVoice> voices;
    std::vector<s32> ours;
    std::vector<s32> theirs;
    void* heap = nullptr;
};

SoftFixture& TheSoftFixture() {
    static SoftFixture* fixture = [] {
        auto* f = new SoftFixture;
        f->voices.resize(kSoftVoices);
        f->heap = OSAllocFromMEM2ArenaLo(kSoftHeap, 32);
        for (s32 v = 0; v < kSoftVoices; ++v) {
            SoftVoice& d = f->voices[static_cast<std::size_t>(v)];
            d.step = 0xC000u + static_cast<u32>(v) * 611u;  // 0.75 and up, never 1.0
            // Runs from 0.2 to 0.49, which keeps the filter's feedback weight in RenderSoftTheirs
            // between 0 and 1.
            d.fraction = 0.2f + 0.01f * static_cast<f32>(v % 30);
            d.gains[0] = 0.05f + 0.002f * static_cast<f32>(v);
            d.gains[1] = 0.12f - 0.001f * static_cast<f32>(v);
            d.bytes = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kSoftLoop * 2, 32));
            d.decoded.resize(kSoftLoop);
            for (u32 i = 0; i < kSoftLoop; ++i) {
                const s16 s = static_cast<s16>(9000.0 * std::sin(static_cast<double>(i) * (0.02 + v * 0.0007)));
                d.bytes[i * 2] = static_cast<u8>(static_cast<u16>(s) >> 8);
                d.bytes[i * 2 + 1] = static_cast<u8>(s & 0xFF);
                d.decoded[i] = static_cast<f32>(s);
            }
        }
        return f;
    }();
    return *fixture;
}

// Describes one chain: source into echo, echo into resonator, resonator into splitter.
std::vector<u8> SoftReverb() {
    Testing::EffectDescriptionWriter w;
    w.Variant(2);
    const int src = w.AddSource();
    const int echo = w.AddEcho(90, 50);
    const int reson = w.AddResonator(900, 600, 256);
    const int split = w.AddSplitter(1, 2);
    w.Connect(static_cast<u32>(src), static_cast<u32>(echo))
        .Connect(static_cast<u32>(echo), static_cast<u32>(reson))
        .Connect(static_cast<u32>(reson), static_cast<u32>(split));
    return w.Build();
}

// Starts the voices with their targets set after play, so the first frame ramps every gain in.
void StartSoftVoices() {
    SoftFixture& f = TheSoftFixture();
    // The old mixer has to go before the next line initialises the heap again over the same block,
    // since every run reuses that memory.
    MIX_destroy();
    SNDMEMI_init(f.heap, kSoftHeap);
    const MIXCREATE create{32000, nullptr, static_cast<u8>(kSoftVoices), 2, 0};
    MIX_create(&create);
    // Built once and kept, so the bytes passed to MIX_initreverb stay valid through every run.
    static const std::vector<u8> reverb = SoftReverb();
    BUSNODE_INSTANCE* fx = MIX_initreverb(32000, 0, reverb.data(), static_cast<u32>(reverb.size()));
    for (s32 c = 0; c < 6; ++c) MIX_setFxOutputLevel(c, fx, 0.0f);
    // One silent frame ramps the effect's level down before any voice plays.
    s32 scratch[2][AX_SAMPLES_PER_FRAME];
    s32* outputs[2] = {scratch[0], scratch[1]};
    MIX_audioslice(outputs, AX_SAMPLES_PER_FRAME);
    for (s32 v = 0; v < kSoftVoices; ++v) {
        const SoftVoice& d = f.voices[static_cast<std::size_t>(v)];
        MIXPLAYINITPARAMS p{};
        p.data = d.bytes;
        p.channels = 1;
        p.frames = kSoftLoop;
        p.loopstart = 0;
        // The last frame of the loop, inclusive; the plain loop wraps at kSoftLoop to match.
        p.loopend = kSoftLoop - 1;
        MIX_playinit(v, 7, MIXPLAY_MEMORY, &p);
        MIX_setpitch(v, static_cast<s32>(d.step));
        MIX_setlowpass(v, d.fraction);
        MIX_play(v);
        SNDMIX_setdrygain(v, 0, d.gains[0]);
        SNDMIX_setdrygain(v, 1, d.gains[1]);
        if (v < kSoftWet) SNDMIX_setwetgain(v, 0, 0.3f);
    }
}

void RenderSoftOurs() {
    SoftFixture& f = TheSoftFixture();
    StartSoftVoices();
    f.ours.resize(kFrames * AX_SAMPLES_PER_FRAME * 2);
    std::vector<s32> left(AX_SAMPLES_PER_FRAME), right(AX_SAMPLES_PER_FRAME);
    s32* outputs[2] = {left.data(), right.data()};
    for (u32 frame = 0; frame < kFrames; ++frame) {
        MIX_audioslice(outputs, AX_SAMPLES_PER_FRAME);
        // The mixer writes left and right to separate buffers; they are interleaved here into the
        // layout RenderSoftTheirs produces.
        for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) {
            f.ours[(frame * AX_SAMPLES_PER_FRAME + i) * 2] = left[i];
            f.ours[(frame * AX_SAMPLES_PER_FRAME + i) * 2 + 1] = right[i];
        }
    }
    Bench::KeepAlive(f.ours.data());
}

void RenderSoftTheirs() {
    SoftFixture& f = TheSoftFixture();
    const u32 outSamples = kFrames * AX_SAMPLES_PER_FRAME;
    static std::vector<f32> left, right;
    left.assign(outSamples, 0.0f);
    right.assign(outSamples, 0.0f);
    // Scales the 16-bit fraction to between 0 and 1. It is given by its bits because a slightly
    // different float could change output samples.
    const f32 w = std::bit_cast<f32>(0x377FFC9Cu);
    // Float sums depend on their order, so voices are added from 0 upwards; reordering them can
    // change the result.
    for (const SoftVoice& d : f.voices) {
        // The RC low-pass as the mixer sets it: e = 2 × round(fraction × rate) × 128 / 256 / rate.
        const f32 e = 2.0f * (static_cast<f32>(static_cast<s32>(d.fraction * 32000.0f + 0.5f) * 128) / 256.0f) /
                      (static_cast<f32>(32000 * 256) / 256.0f);
        const f32 b = e * 1.0f;
        // The two weights add up to 1, so a steady input keeps its level. A fraction of 0.2 gives
        // 6400 / 32000, so b is 0.2 and a is 0.8.
        const f32 a = (1.0f - e) * 1.0f;
        f32 y = 0.0f;
        u64 position = 0;
        for (u32 i = 0; i < outSamples; ++i) {
            const u64 k = position >> 16;
            const f32 s0 = d.decoded[k % kSoftLoop];
            // The sample after the last one is the first: position 1999 interpolates towards 0.
            const f32 s1 = d.decoded[(k + 1) % kSoftLoop];
            const f32 x = s0 + static_cast<f32>(position & 0xFFFF) * w * (s1 - s0);
            position += d.step;
            y = a * y + b * x;
            // The gain climbs from 0 in seventeenths: sample 0 has 1/17 of the target, sample 15
            // has 16/17, and from sample 16 on it is the full gain.
            if (i < 16) {
                left[i] += (0.0f + static_cast<f32>(i + 1) * ((d.gains[0] - 0.0f) / 17.0f)) * y;
                right[i] += (0.0f + static_cast<f32>(i + 1) * ((d.gains[1] - 0.0f) / 17.0f)) * y;
            } else {
                left[i] += d.gains[0] * y;
                right[i] += d.gains[1] * y;
            }
        }
    }
    f.theirs.resize(outSamples * 2);
    for (u32 i = 0; i < outSamples; ++i) {
        // The limits are symmetric here, unlike the AX output's -32768, and the cast drops the
        // fraction towards zero.
        f.theirs[i * 2] = static_cast<s32>(std::clamp(left[i], -32767.0f, 32767.0f));
        f.theirs[i * 2 + 1] = static_cast<s32>(std::clamp(right[i], -32767.0f, 32767.0f));
    }
    Bench::KeepAlive(f.theirs.data());
}

std::string CheckSoftSame(std::uint64_t) {
    const SoftFixture& f = TheSoftFixture();
    if (f.ours.empty() || f.theirs.empty()) return "";
    if (f.ours.size() != f.theirs.size()) return "the outputs differ in length";
    for (std::size_t i = 0; i < f.ours.size(); ++i) {
        if (f.ours[i] != f.theirs[i]) {
            return "sample " + std::to_string(i) + " differs: mixer " + std::to_string(f.ours[i]) + ", plain loop " +
                   std::to_string(f.theirs[i]);
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    // Built before Compare starts, so that generating the voices isn't timed.
    TheFixture();
    Bench::Side ours{"AX, 96 voices, 1 s", RenderOurs, [] {}, CheckSame};
    Bench::Side theirs{"plain loop, 96 voices, 1 s", RenderTheirs, [] {}, CheckSame};
    const Bench::Result result = Bench::Compare("audio mixer", ours, theirs, Bench::Ratio::kOurTime, options);
    if (!result.ok) return 1;
    // 96 voices for one second of sound: if that takes 0.12 s, a core keeps up with 800. The
    // targets are only printed; missing one doesn't change the exit code.
    const double voicesPerCore = result.ourSeconds > 0 ? kVoices / result.ourSeconds : 0;
    std::printf("audio mixer: %.0f DSP voices per core in real time (target at least 400); time ratio %.2f (target at most 1.5)\n",
                voicesPerCore, result.median);

    TheSoftFixture();
    Bench::Side mixer{"software mixer, 64 voices, 1 s", RenderSoftOurs, [] {}, CheckSoftSame};
    Bench::Side plain{"plain loop, 64 voices, 1 s", RenderSoftTheirs, [] {}, CheckSoftSame};
    const Bench::Result soft = Bench::Compare("software mixer", mixer, plain, Bench::Ratio::kOurTime, options);
    // Only a failed check makes the program return 1, and a failure in the AX comparison ends it
    // before this one starts.
    if (!soft.ok) return 1;
    const double softPerCore = soft.ourSeconds > 0 ? kSoftVoices / soft.ourSeconds : 0;
    std::printf("software mixer: %.0f software voices per core in real time (target at least 200); time ratio %.2f (target at most 1.5)\n",
                softPerCore, soft.median);
    return 0;
}
