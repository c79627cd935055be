/*
 * Turns the MT speech bit stream into float samples. Feed takes a coded block and, when a reset is
 * due, reads the stream header; Decode then pulls frames from it and hands them out in pieces of
 * whatever size is asked for. For each frame the coefficient indices are read first, then four
 * excitation subframes, each a pitch copy of earlier excitation plus coded pulses, and the result
 * is filtered in place into output. Excitation, reflection coefficients and filter history carry
 * over, so frames must be decoded in stream order.
 */
#include "codec/mtdec.h"

#include <algorithm>
#include <cstring>

#include "codec/mttables.h"

namespace Snd {
namespace {

// Applied on both sides, the weights add up to about 1.0017 (2 × 0.500827), so equal coded
// neighbours are filled in at nearly their own level.
constexpr f32 kHalfBand[3] = {0.5973859f, -0.1145916f, 0.0180327f};  // at distances 1, 3 and 5

// The excitation values of one subframe at positions start, start + step, ... below 108.
void readsamples(MtCodecState* state, f32* values, s32 start, s32 step, bool prefixCodes) {
    MtBitReader& in = state->reader;
    // Each subframe starts on table 0. An escape or a value of magnitude 2 or more selects table 1
    // for the next symbol; a smaller value or a run selects table 0.
    s32 code = 0;
    for (s32 at = start; at < MT_SUBFRAMESAMPLES && !in.overrun;) {
        if (!prefixCodes) {
            values[at] = in.Get(1) == 0 ? 0.0f : (in.Get(1) == 1 ? 2.0f : -2.0f);
            at += step;
            continue;
        }
        const MtSymbol symbol = decode_table[code][in.Peek8()];
        in.Skip(symbol.length);
        if (symbol.kind == MtSymbolKind::Run) {
            // Zeros are already in place; the run only moves on, cut at the subframe's end.
            at += step * static_cast<s32>(7 + in.Get(6));
            code = 0;
        } else if (symbol.kind == MtSymbolKind::Escape) {
            // Each further 1 adds one to 7, a 0 ends the count and the next bit is the sign: 1, 1,
            // 0, 1 gives +9. Past the block Get returns 0, which ends the count too.
            s32 magnitude = 7;
            while (in.Get(1) == 1) ++magnitude;
            values[at] = static_cast<f32>(in.Get(1) == 1 ? magnitude : -magnitude);
            at += step;
            code = 1;
        } else {
            values[at] = static_cast<f32>(symbol.value);
            at += step;
            code = symbol.value >= 2 || symbol.value <= -2 ? 1 : 0;
        }
    }
}

// Fills the positions between the coded ones from their coded neighbours.
void Interpolate(f32* values, s32 phase) {
    auto at = [values](s32 i) { return i >= 0 && i < MT_SUBFRAMESAMPLES ? values[i] : 0.0f; };
    // Starts on the parity that was not coded. The odd distances then reach coded positions alone,
    // so values written here are not read back by later turns.
    for (s32 m = 1 - phase; m < MT_SUBFRAMESAMPLES; m += 2) {
        f32 sum = 0.0f;
        for (s32 k = 0; k < 3; ++k) sum += kHalfBand[k] * (at(m - (2 * k + 1)) + at(m + (2 * k + 1)));
        values[m] = sum;
    }
}

void Subframe(MtCodecState* state, s32 index, bool prefixCodes) {
    MtBitReader& in = state->reader;
    const s32 lag = static_cast<s32>(in.Get(8));
    const f32 pitchGain = static_cast<f32>(in.Get(4)) * (1.0f / 15.0f);
    f32 fixedGain = state->gains[in.Get(6)];
    f32 values[MT_SUBFRAMESAMPLES] = {};
    if (state->mode == 0) {
        readsamples(state, values, 0, 1, prefixCodes);
    } else {
        const s32 phase = static_cast<s32>(in.Get(1));
        const bool fill = in.Get(1) == 1;
        readsamples(state, values, phase, 2, prefixCodes);
        // A set bit leaves the uncoded positions at zero; a clear one interpolates them and halves
        // the fixed gain.
        if (!fill) {
            Interpolate(values, phase);
            fixedGain *= 0.5f;
        }
    }
    const s32 base = MT_HISTORYSAMPLES + index * MT_SUBFRAMESAMPLES;
    f32* excitation = state->excitation;
    for (s32 n = 0; n < MT_SUBFRAMESAMPLES; ++n) {
        // A lag reaching before the kept history reads silence, not the fields in front of it.
        const s32 source = base + n - MT_SUBFRAMESAMPLES - lag;
        // The source lies at least 108 samples back, before the current subframe. In subframe 0
        // with n = 0, lag 216 reads entry 0 and lag 255 would give -39.
        const f32 pitch = source >= 0 ? excitation[source] : 0.0f;
        excitation[base + n] = pitchGain * pitch + fixedGain * values[n];
    }
}

}  // namespace

void initmut(MtCodecState* state) {
    MtBitReader& in = state->reader;
    state->mode = static_cast<s32>(in.Get(1));
    state->threshold = 32 - static_cast<s32>(in.Get(4));
    // The ladder starts at 8 to 128 and grows by a factor of 1.04 to 1.103 a step.
    state->gains[0] = 8.0f * static_cast<f32>(in.Get(4) + 1);
    const f32 ratio = 1.04f + 0.001f * static_cast<f32>(in.Get(6));
    for (s32 i = 1; i < 64; ++i) state->gains[i] = state->gains[i - 1] * ratio;
    std::fill(std::begin(state->reflection), std::end(state->reflection), 0.0f);
    std::fill(std::begin(state->history), std::end(state->history), 0.0f);
    std::fill(std::begin(state->excitation), std::end(state->excitation), 0.0f);
}

void filter(MtCodecState* state, f32* first, s32 blocks) {
    const f32* k = state->reflection;
    // The impulse response of the lattice, then the direct form that has it.
    f32 t[MT_ORDER] = {1.0f};
    // This is the state a cleared lattice holds just after an impulse of 1 has passed, so the loop
    // below yields the response from the second sample on.
    for (s32 j = 1; j < MT_ORDER; ++j) t[j] = k[j - 1];
    f32 h[MT_ORDER];
    for (s32 i = 0; i < MT_ORDER; ++i) {
        f32 sum = -k[11] * t[11];
        // Runs downwards because t[j + 1] takes the old t[j], which the next turn overwrites.
        for (s32 j = 10; j >= 0; --j) {
            sum = sum - k[j] * t[j];
            t[j + 1] = t[j] + sum * k[j];
        }
        t[0] = sum;
        h[i] = sum;
    }
    f32 c[MT_ORDER];
    for (s32 i = 0; i < MT_ORDER; ++i) {
        f32 value = h[i];
        // Takes out what earlier taps already contribute to h[i]. With k[0] = 0.5 and the rest
        // zero, h starts -0.5, 0.25, giving c[0] = -0.5 and c[1] = 0.25 - 0.25 = 0.
        for (s32 j = 0; j < i; ++j) value -= c[j] * h[i - 1 - j];
        c[i] = value;
    }
    f32* y = state->history;
    for (s32 n = 0; n < blocks * MT_ORDER; ++n) {
        f32 out = first[n];
        for (s32 j = 0; j < MT_ORDER; ++j) out += c[j] * y[j];
        std::memmove(y + 1, y, sizeof(f32) * (MT_ORDER - 1));
        y[0] = out;
        first[n] = out;
    }
}

bool decodemut(MtCodecState* state) {
    MtBitReader& in = state->reader;
    f32 delta[MT_ORDER];
    s32 firstIndex = 0;
    for (s32 i = 0; i < MT_ORDER; ++i) {
        const s32 index = i < 4 ? static_cast<s32>(in.Get(6)) : 16 + static_cast<s32>(in.Get(5));
        if (i == 0) firstIndex = index;
        // A quarter of the way to the new coefficient, added once before each of the four filter
        // steps, so the last step runs on the target itself.
        delta[i] = 0.25f * (coeff_table[index] - state->reflection[i]);
    }
    const bool prefixCodes = firstIndex < state->threshold;
    for (s32 s = 0; s < 4; ++s) Subframe(state, s, prefixCodes);
    if (in.overrun) return false;
    f32* excitation = state->excitation;
    // Must come before filtering: the pitch prediction of the next frame needs the raw excitation,
    // and filter() overwrites the frame with output.
    std::memmove(excitation, excitation + MT_FRAMESAMPLES, sizeof(f32) * MT_HISTORYSAMPLES);
    f32* frame = excitation + MT_HISTORYSAMPLES;
    for (s32 step = 0; step < 4; ++step) {
        for (s32 i = 0; i < MT_ORDER; ++i) state->reflection[i] += delta[i];
        // Steps 1 to 3 filter 12 samples each, step 4 the remaining 396.
        filter(state, frame + step * MT_ORDER, step < 3 ? 1 : (MT_FRAMESAMPLES - 3 * MT_ORDER) / MT_ORDER);
    }
    return true;
}

s32 CMTBLKDecf::Feed(const void* data, s32 size, s32 frames) {
    if (data == nullptr || mFramesLeft > 0) return -1;
    const u8* bytes = static_cast<const u8*>(data);
    mSize = std::max(size, 0);
    mFramesLeft = std::max(frames, 0);
    MtBitReader& in = mCodec.reader;
    in.end = bytes + mSize;
    in.overrun = false;
    mPatchPending = false;
    if (mCodecVersion == 1 && mSize > 0) {
        mPatchPending = bytes[0] == MT_PATCHLEAD;
        ++bytes;
    }
    in.Restart(bytes);
    // The header is read from the fed block itself, after any lead byte, and the first frame
    // follows on its next bit.
    if (mReset != 0) {
        initmut(&mCodec);
        mReset = 0;
    }
    return 0;
}

void CMTBLKDecf::GetState(MTFSTATE* state) const {
    state->accumulator = mCodec.reader.accumulator;
    state->waiting = mWaiting;
    state->reset = mReset;
}

void CMTBLKDecf::SetState(const MTFSTATE& state) {
    mCodec.reader.accumulator = state.accumulator;
    // Keeps Decode's read position, 432 minus the waiting samples, inside the frame buffer.
    mWaiting = std::clamp(state.waiting, 0, MT_FRAMESAMPLES);
    mReset = state.reset;
}

bool CMTBLKDecf::FinishFrame() {
    MtBitReader& in = mCodec.reader;
    const u8* at = in.AlignedByte();
    const u8* end = in.end;
    if (mPatchPending) {
        if (end - at < 4) return false;
        const s32 offset = static_cast<s16>(static_cast<u16>((at[0] << 8) | at[1]));
        const s32 count = std::max<s32>(static_cast<s16>(static_cast<u16>((at[2] << 8) | at[3])), 0);
        at += 4;
        if (end - at < 2 * count) return false;
        f32* frame = mCodec.excitation + MT_HISTORYSAMPLES;
        // Samples outside the frame are passed over, never written.
        for (s32 i = 0; i < count; ++i) {
            // Offset -2 with 5 samples drops the first two and writes the other three to positions
            // 0 to 2.
            const s32 target = offset + i;
            if (target >= 0 && target < MT_FRAMESAMPLES) frame[target] = ReadBE16Sample(at + 2 * i);
        }
        at += 2 * count;
    }
    mPatchPending = at < end && *at == MT_PATCHLEAD;
    in.Restart(at < end ? at + 1 : at);
    return true;
}

bool CMTBLKDecf::NextFrame() {
    if (!decodemut(&mCodec)) return false;
    return mCodecVersion == 0 || FinishFrame();
}

s32 CMTBLKDecf::Decode(f32** outputs, s32 count) {
    f32* out = outputs[0];
    const s32 wanted = std::min(count, mFramesLeft);
    s32 produced = 0;
    while (produced < wanted) {
        if (mWaiting == 0) {
            if (!NextFrame()) {
                // The subtraction after the loop then leaves 0, so Feed accepts the next block.
                mFramesLeft = produced;  // the block ends here
                break;
            }
            mWaiting = MT_FRAMESAMPLES;
        }
        const s32 take = std::min(mWaiting, wanted - produced);
        std::memcpy(out + produced, Frame() + (MT_FRAMESAMPLES - mWaiting), sizeof(f32) * static_cast<std::size_t>(take));
        mWaiting -= take;
        produced += take;
    }
    mFramesLeft -= produced;
    outputs[0] = out + produced;
    return produced;
}

}  // namespace Snd
