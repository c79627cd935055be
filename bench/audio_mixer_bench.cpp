// The host DSP's voice mixing: 96 AX voices (48 DSP-ADPCM, 48 PCM16, each resampled by a ratio other
// than 1 and sent to four gains) rendering one second of output frames, against a plain loop doing the
// same decoding, interpolation and gain arithmetic over flat arrays. Both must give the same samples.
// Also printed: how many such voices one core mixes in real time.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "bench_times.h"
#include "platform/ax.h"
#include "platform/console_memory.h"
#include "platform/os.h"

namespace {

constexpr u32 kVoices = 96;
constexpr u32 kFrames = AX_SAMPLE_RATE / AX_SAMPLES_PER_FRAME;  // one second
constexpr u32 kSamples = 36000;                                 // more than a second at the fastest ratio
constexpr u32 kAdpcmFrames = (kSamples + 13) / 14;

struct VoiceData {
    bool adpcm = false;
    u8* bytes = nullptr;  // console memory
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

Fixture& TheFixture() {
    static Fixture* fixture = [] {
        auto* f = new Fixture;
        f->voices.resize(kVoices);
        for (u32 v = 0; v < kVoices; ++v) {
            VoiceData& d = f->voices[v];
            d.adpcm = v < kVoices / 2;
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
                    d.bytes[fr * 8] = static_cast<u8>(((fr % 8) << 4) | (4 + fr % 5));
                    for (u32 b = 1; b < 8; ++b) {
                        seed = seed * 1664525u + 1013904223u;
                        d.bytes[fr * 8 + b] = static_cast<u8>(seed >> 24);
                    }
                }
                d.predScale = d.bytes[0];
            } else {
                d.bytes = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kSamples * 2, 32));
                for (u32 i = 0; i < kSamples; ++i) {
                    const s16 s = static_cast<s16>(12000.0 * std::sin(static_cast<double>(i) * (0.01 + v * 0.001)));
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
            addr.currentAddress = Physical(d.bytes) * 2 + 2;
            addr.endAddress = Physical(d.bytes) * 2 + (kSamples - 1) / 14 * 16 + (kSamples - 1) % 14 + 2;
            std::memcpy(adpcm.a, d.coefs, sizeof adpcm.a);
            adpcm.pred_scale = d.predScale;
        } else {
            addr.format = AX_PB_FORMAT_PCM16;
            addr.currentAddress = Physical(d.bytes) / 2;
            addr.endAddress = addr.currentAddress + kSamples - 1;
            adpcm.gain = 0x0800;
        }
        addr.loopAddress = addr.currentAddress;
        AXSetVoiceAddr(v, &addr);
        AXSetVoiceAdpcm(v, &adpcm);
        AXSetVoiceSrcType(v, AX_SRC_TYPE_LINEAR);
        AXPBSRC src{};
        src.ratioHi = static_cast<u16>(d.ratio >> 16);
        src.ratioLo = static_cast<u16>(d.ratio);
        AXSetVoiceSrc(v, &src);
        AXPBVE ve{0x7FFE, 0};
        AXSetVoiceVe(v, &ve);
        AXPBMIX mix{};
        mix.vL = d.gains[0];
        mix.vR = d.gains[1];
        mix.vAuxAL = d.gains[2];
        mix.vAuxAR = d.gains[3];
        AXSetVoiceMix(v, &mix);
        AXSetVoiceState(v, AX_PB_STATE_RUN);
    }
}

void RenderOurs() {
    Fixture& f = TheFixture();
    StartVoices();
    f.ours.resize(kFrames * AX_SAMPLES_PER_FRAME * 2);
    const BOOL level = OSDisableInterrupts();
    for (u32 frame = 0; frame < kFrames; ++frame) Platform::AxRenderFrame(&f.ours[frame * AX_SAMPLES_PER_FRAME * 2]);
    OSRestoreInterrupts(level);
    Bench::KeepAlive(f.ours.data());
}

// The same arithmetic, written plainly: decode the whole sample, then interpolate and apply the gains.
void RenderTheirs() {
    Fixture& f = TheFixture();
    const u32 outSamples = kFrames * AX_SAMPLES_PER_FRAME;
    static std::vector<s32> busL, busR, busAL, busAR, decoded;
    busL.assign(outSamples, 0);
    busR.assign(outSamples, 0);
    busAL.assign(outSamples, 0);
    busAR.assign(outSamples, 0);
    decoded.resize(kSamples + 2);
    for (const VoiceData& d : f.voices) {
        if (d.adpcm) {
            s32 yn1 = 0, yn2 = 0;
            u32 ps = d.predScale;
            for (u32 i = 0; i < kSamples; ++i) {
                if (i % 14 == 0 && i != 0) ps = d.bytes[i / 14 * 8];
                const u8 byte = d.bytes[i / 14 * 8 + 1 + (i % 14) / 2];
                s32 n = (i % 2 == 0) ? byte >> 4 : byte & 0xF;
                n = n >= 8 ? n - 16 : n;
                const s16* c = &d.coefs[((ps >> 4) & 7) * 2];
                s32 value = ((n * (1 << (ps & 0xF))) << 11) + c[0] * yn1 + c[1] * yn2;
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
            const s32 sample = s0 + static_cast<s32>((static_cast<s64>(s1 - s0) * frac) >> 16);
            const s32 out = static_cast<s32>((static_cast<s64>(sample) * 0x7FFE) >> 15);
            busL[i] += (out * d.gains[0]) >> 15;
            busR[i] += (out * d.gains[1]) >> 15;
            busAL[i] += (out * d.gains[2]) >> 15;
            busAR[i] += (out * d.gains[3]) >> 15;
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
    if (f.ours.empty() || f.theirs.empty()) return "";
    if (f.ours.size() != f.theirs.size()) return "the outputs differ in length";
    for (std::size_t i = 0; i < f.ours.size(); ++i) {
        if (f.ours[i] != f.theirs[i]) {
            return "sample " + std::to_string(i) + " differs: AX " + std::to_string(f.ours[i]) + ", plain loop " +
                   std::to_string(f.theirs[i]);
        }
    }
    return "";
}

}  // namespace

int main(int argc, char** argv) {
    const Bench::Options options = Bench::ParseOptions(argc, argv);
    TheFixture();
    Bench::Side ours{"AX, 96 voices, 1 s", RenderOurs, [] {}, CheckSame};
    Bench::Side theirs{"plain loop, 96 voices, 1 s", RenderTheirs, [] {}, CheckSame};
    const Bench::Result result = Bench::Compare("audio mixer", ours, theirs, Bench::Ratio::kOurTime, options);
    if (!result.ok) return 1;
    const double voicesPerCore = result.ourSeconds > 0 ? kVoices / result.ourSeconds : 0;
    std::printf("audio mixer: %.0f DSP voices per core in real time (target at least 400); time ratio %.2f (target at most 1.5)\n",
                voicesPerCore, result.median);
    return 0;
}
