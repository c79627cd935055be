// The host's audio DSP: voices decoded, resampled and mixed in software, one frame at a time.
#include "platform/ax.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cstring>

#include "platform/console_memory.h"
#include "platform/os.h"
#include "platform/os_report.h"

namespace {

// The twelve gain fields of a mix record, in record order, and the bus each one feeds.
enum Bus : u32 { kL, kR, kAuxAL, kAuxAR, kAuxBL, kAuxBR, kAuxCL, kAuxCR, kS, kAuxAS, kAuxBS, kAuxCS, kBusCount };
// RenderVoice walks the record as pairs of 16-bit gain and delta, four bytes a bus, so the record
// and the enum must keep the same length and order.
static_assert(sizeof(AXPBMIX) == kBusCount * 4);

// What a voice carries from frame to frame beside its parameter block: s0 and s1 are the
// neighbouring source samples that output is interpolated between. With primed false, RenderVoice
// fetches both anew.
struct VoiceRun {
    bool primed = false;
    bool pastEnd = false;      // the end address was read and the voice does not loop
    bool nextIsPast = false;   // s1 was fetched after the end
    s32 s0 = 0;
    s32 s1 = 0;
    bool badAddressReported = false;
};

struct AxState {
    u32 initCount = 0;
    u32 mode = AX_MODE_STEREO;
    AXUserCallback frameCallback = nullptr;
    AXAuxCallback aux[3] = {};
    void* auxContext[3] = {};
    std::array<AXVPB, AX_MAX_VOICES> voices{};
    std::array<VoiceRun, AX_MAX_VOICES> runs{};
    // Order of acquisition, larger being later; it breaks ties when AXAcquireVoice has to take a
    // voice in use.
    u64 acquireStamp[AX_MAX_VOICES] = {};
    u64 stamp = 0;
    // Sums stay in 32 bits here; the clamp to 16 bits comes only at the final output.
    s32 bus[kBusCount][AX_SAMPLES_PER_FRAME] = {};
    // The buses voices added to since they were last cleared (one bit each): the others hold zeros.
    u32 busesWritten = 0;
    // The voices not free, a bit each by index: a frame looks at these alone rather than reading
    // every voice's record (most are free, and their records are out of the cache by the next frame).
    u64 held[(AX_MAX_VOICES + 63) / 64] = {};
};

// Must follow every change of priority, or a frame would pass over a held voice or visit a free
// one. Voice 70, for example, is bit 6 of word 1.
void NoteHeld(AxState& s, const AXVPB& v) {
    const u64 bit = u64{1} << (v.index % 64);
    u64& word = s.held[v.index / 64];
    word = v.priority != AX_PRIORITY_FREE ? (word | bit) : (word & ~bit);
}

AxState& S() {
    static AxState* state = new AxState;
    return *state;
}

// Restores the level it found rather than simply enabling, so scopes may nest, as when AxReset
// calls AXQuit, and early returns are covered.
struct InterruptsOff {
    BOOL level = OSDisableInterrupts();
    ~InterruptsOff() { OSRestoreInterrupts(level); }
};

// The zeroed priority is what marks the voice free. The index comes by value because the memset
// wipes the one in the record.
void ClearVoice(AXVPB& v, u32 index) {
    std::memset(&v, 0, sizeof v);
    v.index = index;
    S().runs[index] = VoiceRun{};
    NoteHeld(S(), v);
}

// The sample memory a voice reads: the console region that holds its physical address.
struct Region {
    const u8* base = nullptr;
    u32 physBegin = 0;
    u32 size = 0;
};

// Chooses by address alone; whether the address really lies inside the region is checked in
// Decoder::At.
Region RegionOf(u32 physicalByte) {
    if (physicalByte < 0x10000000u) {
        return {Platform::Mem1Begin(), 0, Platform::Mem1Size()};
    }
    return {Platform::Mem2Begin(), 0x10000000u, Platform::Mem2Size()};
}

// Built anew for each frame: the position and the decoding history live in the voice's parameter
// block, which Fetch advances in place.
class Decoder {
public:
    Decoder(AXVPB& v, VoiceRun& run) : mPb(v.pb), mRun(run) {
        // Addresses count in units of the format: nibbles for ADPCM, 16-bit words for PCM16, bytes
        // for PCM8. Address 0x100 is thus byte 0x80, 0x200 or 0x100. This only picks the first
        // region to try; At switches when needed.
        const u32 byteAddr = mPb.addr.format == AX_PB_FORMAT_ADPCM ? mPb.addr.currentAddress / 2
                             : mPb.addr.format == AX_PB_FORMAT_PCM16 ? mPb.addr.currentAddress * 2
                                                                      : mPb.addr.currentAddress;
        mRegion = RegionOf(byteAddr);
    }

    // The next source sample; 0 once past the end of a one-shot voice. False when the address lies
    // outside console memory (the voice is then stopped).
    bool Fetch(s32& out) {
        if (mRun.pastEnd) {
            out = 0;
            return true;
        }
        AXPBADDR& a = mPb.addr;
        const u32 cur = a.currentAddress;
        switch (a.format) {
            case AX_PB_FORMAT_ADPCM: {
                const u8* byte = At(cur >> 1, 1);
                if (byte == nullptr) return false;
                // The even address is the high nibble; the next line extends the sign, so 0xF
                // becomes -1 and 8 becomes -8.
                s32 nibble = (cur & 1) ? (*byte & 0xF) : (*byte >> 4);
                nibble = nibble >= 8 ? nibble - 16 : nibble;
                // The low four bits are the scale's shift, the three above them choose the
                // coefficient pair: 0x23 means scale 8 and pair 2.
                const u32 ps = mPb.adpcm.pred_scale;
                const s16* coef = mPb.adpcm.a[(ps >> 4) & 7];
                // Wide enough for any coefficients and scale a sample's data may carry.
                const s64 sum = (static_cast<s64>(nibble) * (1 << (ps & 0xF)) << 11) + s64{coef[0]} * mPb.adpcm.yn1 +
                                s64{coef[1]} * mPb.adpcm.yn2;
                // Coefficients have 11 fraction bits, and 1024 is half a unit, for rounding. With
                // no history, nibble 3 at shift 2 gives 12. The clamp keeps the value within the
                // 16-bit history fields.
                const s32 value = static_cast<s32>(std::clamp<s64>((sum + 1024) >> 11, -32768, 32767));
                // The older value must be moved before yn1 is overwritten.
                mPb.adpcm.yn2 = mPb.adpcm.yn1;
                mPb.adpcm.yn1 = static_cast<s16>(value);
                out = value;
                break;
            }
            case AX_PB_FORMAT_PCM16: {
                const u8* p = At(cur * 2, 2);
                if (p == nullptr) return false;
                // Samples lie high byte first in console memory: 0x12 0x34 is 0x1234.
                const s32 sample = static_cast<s16>((p[0] << 8) | p[1]);
                // The gain has 11 fraction bits, so 0x800 leaves the sample unchanged.
                out = (sample * mPb.adpcm.gain) >> 11;
                break;
            }
            case AX_PB_FORMAT_PCM8: {
                const u8* p = At(cur, 1);
                if (p == nullptr) return false;
                // A shift of 3 instead of 11 also widens 8 bits to 16: at gain 0x800 a sample of
                // 100 becomes 25600, which is 100 * 256.
                out = (static_cast<s8>(*p) * mPb.adpcm.gain) >> 3;
                break;
            }
            default:
                // An unknown format stops the voice by the same path as a bad address.
                return false;
        }
        // The end address is inclusive: its sample has just been decoded and is still played.
        if (cur == a.endAddress) {
            if (a.loopFlag == AXPBADDR_LOOP_ON) {
                a.currentAddress = a.loopAddress;
                if (a.format == AX_PB_FORMAT_ADPCM) {
                    // The loop address may lie inside an ADPCM frame whose header is not read on
                    // the jump, so the predictor and scale come from the loop record.
                    mPb.adpcm.pred_scale = mPb.adpcmLoop.loop_pred_scale;
                    // A stream voice keeps its running history across the jump, while other types
                    // take the history saved for the loop point.
                    if (mPb.type != AX_PB_TYPE_STREAM) {
                        mPb.adpcm.yn1 = mPb.adpcmLoop.loop_yn1;
                        mPb.adpcm.yn2 = mPb.adpcmLoop.loop_yn2;
                    }
                }
            } else {
                mRun.pastEnd = true;
            }
        } else {
            u32 next = cur + 1;
            if (a.format == AX_PB_FORMAT_ADPCM && (next & 0xF) == 0) {
                // A new frame: its header gives the predictor and scale.
                const u8* header = At(next >> 1, 1);
                if (header == nullptr) return false;
                mPb.adpcm.pred_scale = *header;
                // Steps over the header's two nibbles: after 0x1F comes 0x20, whose header is byte
                // 0x10, and decoding goes on at 0x22.
                next += 2;
            }
            a.currentAddress = next;
        }
        return true;
    }

private:
    // Null unless the whole length lies in one region. Comparing the offset with size - length
    // avoids adding to an address near the top of 32 bits.
    const u8* At(u32 physByte, u32 length) {
        if (physByte < mRegion.physBegin || physByte - mRegion.physBegin > mRegion.size - length) {
            mRegion = RegionOf(physByte);
            if (physByte < mRegion.physBegin || physByte - mRegion.physBegin > mRegion.size - length) {
                return nullptr;
            }
        }
        return mRegion.base + (physByte - mRegion.physBegin);
    }

    AXPB& mPb;
    VoiceRun& mRun;
    Region mRegion;
};

// The report comes once per acquisition, since only ClearVoice resets the flag; the stop itself
// happens each time.
void StopBadVoice(AXVPB& v, VoiceRun& run) {
    v.pb.state = AX_PB_STATE_STOP;
    if (!run.badAddressReported) {
        run.badAddressReported = true;
        OSReport("AX: voice %u reads outside console memory at %08x; stopped\n", v.index, v.pb.addr.currentAddress);
    }
}

// Resamples up to one frame into a local buffer with the envelope applied, then adds that buffer
// to each bus at its gain. Position, volume and gains are written back so the next frame continues
// seamlessly.
void RenderVoice(AXVPB& v, VoiceRun& run) {
    AXPB& pb = v.pb;
    Decoder decoder(v, run);
    if (!run.primed) {
        run.primed = true;
        run.pastEnd = false;
        run.nextIsPast = false;
        if (!decoder.Fetch(run.s0)) return StopBadVoice(v, run);
        // A one-sample voice is already at its end here, so s1 will be silence and not a real
        // sample.
        if (run.pastEnd) {
            run.nextIsPast = true;
        }
        if (!decoder.Fetch(run.s1)) return StopBadVoice(v, run);
    }
    // Source samples per output sample in 16.16: 0x10000 plays one for one, and 0x8000 spends two
    // outputs on each source sample.
    const u32 ratio = pb.srcSelect == AX_SRC_TYPE_NONE ? 0x10000u : (u32{pb.src.ratioHi} << 16) | pb.src.ratioLo;
    u32 frac = pb.src.currentAddressFrac;
    s32 out[AX_SAMPLES_PER_FRAME];
    u32 produced = 0;
    bool ended = false;
    u32 volume = pb.ve.currentVolume;
    const s32 volumeDelta = pb.ve.currentDelta;
    for (; produced < AX_SAMPLES_PER_FRAME; ++produced) {
        // Linear interpolation: halfway (0x8000) between 100 and 200 gives 150.
        const s32 sample = run.s0 + static_cast<s32>((static_cast<s64>(run.s1 - run.s0) * frac) >> 16);
        // The volume has 15 fraction bits: 0x8000 is unchanged, and 0xFFFF nearly doubles.
        out[produced] = static_cast<s32>((static_cast<s64>(sample) * volume) >> 15);
        if (volumeDelta != 0) {
            volume = static_cast<u32>(std::clamp(static_cast<s32>(volume) + volumeDelta, 0, 0xFFFF));
        }
        frac += ratio;
        // One output may use up several source samples. At ratio 0x18000 from fraction 0, the
        // first output advances one sample and leaves 0x8000, and the second advances two.
        while (frac >= 0x10000u) {
            frac -= 0x10000u;
            // s1 is the silence after the end, so the last real sample has already faded towards
            // it; stepping further finishes the voice.
            if (run.nextIsPast) {
                ended = true;
                break;
            }
            run.s0 = run.s1;
            // Read before the fetch, because fetching the end sample sets pastEnd although that
            // sample is real. Only the fetch after it yields silence.
            const bool wasPast = run.pastEnd;
            if (!decoder.Fetch(run.s1)) {
                StopBadVoice(v, run);
                ended = true;
                break;
            }
            run.nextIsPast = wasPast;
        }
        if (ended) {
            // The break skips the loop's own increment, yet this output sample is already written
            // and must be mixed.
            ++produced;
            break;
        }
    }
    pb.src.currentAddressFrac = static_cast<u16>(frac);
    pb.ve.currentVolume = static_cast<u16>(volume);
    if (ended) {
        pb.state = AX_PB_STATE_STOP;
    }
    // The twelve gains, each ramping by its delta per sample.
    auto* fields = reinterpret_cast<u16*>(&pb.mix);
    auto& buses = S().bus;
    for (u32 b = 0; b < kBusCount; ++b) {
        u16& gainField = fields[b * 2];
        // The delta is signed, so a gain can ramp down as well as up.
        const s32 delta = static_cast<s16>(fields[b * 2 + 1]);
        s32 gain = gainField;
        // A silent bus stays unmarked in busesWritten, which spares the next frame from clearing
        // it.
        if (gain == 0 && delta == 0) continue;
        s32* dst = buses[b];
        S().busesWritten |= 1u << b;
        // Both loops mix alike; a constant gain needs no clamp per sample.
        if (delta == 0) {
            for (u32 i = 0; i < produced; ++i) dst[i] += static_cast<s32>((static_cast<s64>(out[i]) * gain) >> 15);
        } else {
            for (u32 i = 0; i < produced; ++i) {
                dst[i] += static_cast<s32>((static_cast<s64>(out[i]) * gain) >> 15);
                gain = std::clamp(gain + delta, 0, 0xFFFF);
            }
        }
        // Stored after ramping over the produced samples, so the next frame takes the ramp up
        // where this one left it.
        gainField = static_cast<u16>(gain);
    }
}

// Takes 64 bits so that buses, returns and surrounds can be added without wrapping before the
// limit is applied.
s16 Clamp16(s64 v) { return static_cast<s16>(std::clamp<s64>(v, -32768, 32767)); }

constexpr s64 kFold = 23170;  // 1/sqrt 2 in 1.15

}  // namespace

extern "C" {

// Calls are counted: only the first clears the voices, and nested ones leave playing voices alone.
void AXInit(void) {
    InterruptsOff off;
    AxState& s = S();
    if (s.initCount++ == 0) {
        for (u32 i = 0; i < AX_MAX_VOICES; ++i) ClearVoice(s.voices[i], i);
        s.mode = AX_MODE_STEREO;
    }
}

// The last matching call frees the voices and drops the callbacks; a call beyond the count does
// nothing.
void AXQuit(void) {
    InterruptsOff off;
    AxState& s = S();
    if (s.initCount == 0) return;
    if (--s.initCount == 0) {
        for (u32 i = 0; i < AX_MAX_VOICES; ++i) ClearVoice(s.voices[i], i);
        s.frameCallback = nullptr;
        for (u32 b = 0; b < 3; ++b) {
            s.aux[b] = nullptr;
            s.auxContext[b] = nullptr;
        }
    }
}

BOOL AXIsInit(void) {
    InterruptsOff off;
    return S().initCount > 0 ? TRUE : FALSE;
}

void AXSetMode(u32 mode) {
    InterruptsOff off;
    S().mode = mode;
}

u32 AXGetMode(void) {
    InterruptsOff off;
    return S().mode;
}

void AXSetCompressor(u32) {}

// Returns the previous callback, so a caller can put it back later.
AXUserCallback AXRegisterCallback(AXUserCallback callback) {
    InterruptsOff off;
    AXUserCallback old = S().frameCallback;
    S().frameCallback = callback;
    return old;
}

void AXRegisterAuxACallback(AXAuxCallback callback, void* context) {
    InterruptsOff off;
    S().aux[0] = callback;
    S().auxContext[0] = context;
}

void AXRegisterAuxBCallback(AXAuxCallback callback, void* context) {
    InterruptsOff off;
    S().aux[1] = callback;
    S().auxContext[1] = context;
}

void AXRegisterAuxCCallback(AXAuxCallback callback, void* context) {
    InterruptsOff off;
    S().aux[2] = callback;
    S().auxContext[2] = context;
}

void AXGetAuxACallback(AXAuxCallback* callback, void** context) {
    InterruptsOff off;
    *callback = S().aux[0];
    *context = S().auxContext[0];
}

// Takes the first free voice by index, else one of lower priority. Null when the priority is out
// of range or every voice is at least as important as the request.
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, uintptr_t userContext) {
    if (priority < AX_PRIORITY_LOWEST || priority > AX_PRIORITY_NODROP) return nullptr;
    InterruptsOff off;
    AxState& s = S();
    AXVPB* chosen = nullptr;
    for (AXVPB& v : s.voices) {
        if (v.priority == AX_PRIORITY_FREE) {
            chosen = &v;
            break;
        }
    }
    if (chosen == nullptr) {
        // The lowest priority below the request; among equals the one acquired first.
        for (AXVPB& v : s.voices) {
            // Strictly lower only: a voice of equal priority is never taken.
            if (v.priority >= priority) continue;
            if (chosen == nullptr || v.priority < chosen->priority ||
                (v.priority == chosen->priority && s.acquireStamp[v.index] < s.acquireStamp[chosen->index])) {
                chosen = &v;
            }
        }
        if (chosen == nullptr) return nullptr;
        // The old owner hears of the loss before the record is cleared, so its callback can still
        // read the voice's fields. It runs inside the interrupt lock.
        if (chosen->callback != nullptr) chosen->callback(chosen);
    }
    ClearVoice(*chosen, chosen->index);
    chosen->priority = priority;
    // ClearVoice has just dropped the voice from the held set, so without this call no frame would
    // render it.
    NoteHeld(s, *chosen);
    chosen->callback = callback;
    chosen->userContext = userContext;
    s.acquireStamp[chosen->index] = ++s.stamp;
    return chosen;
}

// Does not call the voice's callback; that happens only when AXAcquireVoice takes a voice away.
void AXFreeVoice(AXVPB* p) {
    if (p == nullptr) return;
    InterruptsOff off;
    ClearVoice(*p, p->index);
}

// Setting the free priority takes the voice out of the mix but leaves its record until it is next
// acquired.
void AXSetVoicePriority(AXVPB* p, u32 priority) {
    InterruptsOff off;
    p->priority = priority;
    NoteHeld(S(), *p);
}

// Does not rewind: a voice set running again goes on from its stored position unless
// AXSetVoiceAddr gave a new one.
void AXSetVoiceState(AXVPB* p, u16 state) {
    InterruptsOff off;
    p->pb.state = state;
}

void AXSetVoiceType(AXVPB* p, u16 type) {
    InterruptsOff off;
    p->pb.type = type;
}

void AXSetVoiceMix(AXVPB* p, const AXPBMIX* mix) {
    InterruptsOff off;
    p->pb.mix = *mix;
    // The mark lasts until AxRenderFrame has passed this voice.
    p->sync |= AX_SYNC_USER_MIX;
}

void AXSetVoiceVe(AXVPB* p, const AXPBVE* ve) {
    InterruptsOff off;
    p->pb.ve = *ve;
    p->sync |= AX_SYNC_USER_VE;
}

void AXSetVoiceAddr(AXVPB* p, const AXPBADDR* addr) {
    InterruptsOff off;
    p->pb.addr = *addr;
    // Makes the next frame fetch both interpolation samples from the new address instead of
    // blending in the old sound.
    S().runs[p->index].primed = false;
    S().runs[p->index].pastEnd = false;
}

// The predictor, scale and history must suit the start address, since Fetch reads a header only
// when it crosses into a new ADPCM frame.
void AXSetVoiceAdpcm(AXVPB* p, const AXPBADPCM* adpcm) {
    InterruptsOff off;
    p->pb.adpcm = *adpcm;
}

void AXSetVoiceAdpcmLoop(AXVPB* p, const AXPBADPCMLOOP* loop) {
    InterruptsOff off;
    p->pb.adpcmLoop = *loop;
}

void AXSetVoiceSrcType(AXVPB* p, u32 type) {
    InterruptsOff off;
    p->pb.srcSelect = static_cast<u16>(type);
}

void AXSetVoiceSrc(AXVPB* p, const AXPBSRC* src) {
    InterruptsOff off;
    p->pb.src = *src;
}

void AXSetVoiceSrcRatio(AXVPB* p, f32 ratio) {
    InterruptsOff off;
    // 1.5 becomes 0x18000, stored as 1 and 0x8000. Zero or less gives 0: the position stands still
    // and the voice never reaches its end.
    const u32 r = ratio <= 0.0f ? 0u : static_cast<u32>(ratio * 65536.0f);
    p->pb.src.ratioHi = static_cast<u16>(r >> 16);
    p->pb.src.ratioLo = static_cast<u16>(r);
}

void AXSetVoiceRmtOn(AXVPB* p, u16 on) {
    InterruptsOff off;
    p->pb.rmtOn = on;
}

void AXSetVoiceRmtMix(AXVPB* p, const AXPBRMTMIX* mix) {
    InterruptsOff off;
    p->pb.rmtMix = *mix;
    p->sync |= AX_SYNC_USER_RMTMIX;
}

// No voice is mixed for the remotes' speakers, so there are never samples to hand out.
s32 AXRmtGetSamples(s32, s16*, s32) { return 0; }
s32 AXRmtAdvancePtr(s32) { return 0; }

}  // extern "C"

namespace Platform {

AXVPB* AxVoice(u32 index) { return index < AX_MAX_VOICES ? &S().voices[index] : nullptr; }

// Takes no lock itself: the caller must have interrupts disabled, and the frame, voice and
// auxiliary work all runs under that lock.
void AxRenderFrame(s16* stereoOut) {
    AxState& s = S();
    if (s.initCount == 0) {
        std::memset(stereoOut, 0, AX_SAMPLES_PER_FRAME * 2 * sizeof(s16));
        return;
    }
    // Runs before the voices, so changes it makes are heard in this very frame.
    if (s.frameCallback != nullptr) s.frameCallback();
    for (u32 b = 0; b < kBusCount; ++b) {
        if ((s.busesWritten & (1u << b)) != 0) std::memset(s.bus[b], 0, sizeof s.bus[b]);
    }
    s.busesWritten = 0;
    // In index order, as the voices' records lie. A free voice's sync word was cleared when it was freed.
    for (u32 word = 0; word < std::size(s.held); ++word) {
        // Works on a copy of the word and drops its lowest set bit each round: 0b1010 visits
        // voices 1 and 3.
        for (u64 bits = s.held[word]; bits != 0; bits &= bits - 1) {
            AXVPB& v = s.voices[word * 64 + static_cast<u32>(std::countr_zero(bits))];
            if (v.pb.state == AX_PB_STATE_RUN) {
                RenderVoice(v, s.runs[v.index]);
            }
            // Cleared for held voices that are stopped as well.
            v.sync = 0;
        }
    }
    const bool dpl2 = s.mode == AX_MODE_DPL2;
    // Auxiliary buses: the callback's return replaces the bus; without a callback the bus is dropped.
    s32 zero[AX_SAMPLES_PER_FRAME] = {};
    // Left unset; an entry is read only where hasReturn is true.
    s32 ret[3][4][AX_SAMPLES_PER_FRAME];
    bool hasReturn[3] = {};
    const Bus busL[3] = {kAuxAL, kAuxBL, kAuxCL};
    const Bus busR[3] = {kAuxAR, kAuxBR, kAuxCR};
    const Bus busS[3] = {kAuxAS, kAuxBS, kAuxCS};
    for (u32 b = 0; b < 3; ++b) {
        // In this mode the C buses carry right surround signals for the main mix and for A, so C
        // has no callback of its own.
        if (s.aux[b] == nullptr || (dpl2 && b == 2)) continue;
        hasReturn[b] = true;
        s32* channels[4];
        // The channel order differs by mode: right, right surround, left surround, left here;
        // right, left, surround and a silent fourth in the other branch.
        if (dpl2) {
            std::memcpy(ret[b][0], s.bus[busR[b]], sizeof ret[b][0]);
            // Only A has a right surround, borrowed from the C buses; B gets silence.
            std::memcpy(ret[b][1], b == 0 ? s.bus[kAuxCR] : zero, sizeof ret[b][1]);
            std::memcpy(ret[b][2], s.bus[busS[b]], sizeof ret[b][2]);
            std::memcpy(ret[b][3], s.bus[busL[b]], sizeof ret[b][3]);
        } else {
            std::memcpy(ret[b][0], s.bus[busR[b]], sizeof ret[b][0]);
            std::memcpy(ret[b][1], s.bus[busL[b]], sizeof ret[b][1]);
            std::memcpy(ret[b][2], s.bus[busS[b]], sizeof ret[b][2]);
            std::memset(ret[b][3], 0, sizeof ret[b][3]);
        }
        // The callback gets pointers to copies and works in place, so whatever it leaves there is
        // the return.
        for (u32 c = 0; c < 4; ++c) channels[c] = ret[b][c];
        s.aux[b](channels, s.auxContext[b]);
    }
    if (dpl2) {
        for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) {
            s64 left = s.bus[kL][i];
            s64 right = s.bus[kR][i];
            s64 leftSurround = s.bus[kS][i];
            s64 rightSurround = s.bus[kAuxCL][i];
            for (u32 b = 0; b < 2; ++b) {
                if (!hasReturn[b]) continue;
                right += ret[b][0][i];
                rightSurround += ret[b][1][i];
                leftSurround += ret[b][2][i];
                left += ret[b][3][i];
            }
            // Each surround goes to its own side at about 0.707: 10000 adds 7070.
            left += (leftSurround * kFold) >> 15;
            right += (rightSurround * kFold) >> 15;
            stereoOut[i * 2] = Clamp16(left);
            stereoOut[i * 2 + 1] = Clamp16(right);
        }
        return;
    }
    // In stereo both surrounds are the surround bus and every return's third channel: one sum, folded
    // into each side alike.
    const s32* returnRight[3];
    const s32* returnLeft[3];
    const s32* returnSurround[3];
    u32 returns = 0;
    // Gathers the returns that exist, so the sample loop below needs no test per bus.
    for (u32 b = 0; b < 3; ++b) {
        if (!hasReturn[b]) continue;
        returnRight[returns] = ret[b][0];
        returnLeft[returns] = ret[b][1];
        returnSurround[returns] = ret[b][2];
        ++returns;
    }
    for (u32 i = 0; i < AX_SAMPLES_PER_FRAME; ++i) {
        s64 left = s.bus[kL][i];
        s64 right = s.bus[kR][i];
        s64 surround = s.bus[kS][i];
        for (u32 r = 0; r < returns; ++r) {
            right += returnRight[r][i];
            left += returnLeft[r][i];
            surround += returnSurround[r][i];
        }
        const s64 folded = (surround * kFold) >> 15;
        stereoOut[i * 2] = Clamp16(left + folded);
        stereoOut[i * 2 + 1] = Clamp16(right + folded);
    }
}

void AxReset() {
    InterruptsOff off;
    AxState& s = S();
    // Forces the count to one so that a single AXQuit clears everything, however many AXInit calls
    // came before. AXQuit leaves the mode alone, so it is set here.
    s.initCount = 1;
    AXQuit();
    s.mode = AX_MODE_STEREO;
}

}  // namespace Platform
