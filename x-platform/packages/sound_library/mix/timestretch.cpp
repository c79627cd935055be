// Time stretch by grains: the action per grain follows the accumulated error between the output
// produced and the ratio times the input consumed.
#include "mix/timestretch.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

#include "mix/mixi.h"
#include "snd/sndpktplay.h"

namespace {

// Makes sound longer or shorter in grains of fixed length: each one is kept, partly repeated, or
// merged with the next so that a part is dropped. Setup reads the grain length and frame total
// from a six-byte header and places splices by the bytes after it. On a pull, stretchframesneeded
// rehearses the choices on copies to learn how much input to fetch, then stretch makes the same
// choices for real. The two must stay in step, or the input would run short or be lost. Output not
// yet taken waits in the state's own buffer.
void Copy(f32* to, const f32* from, s32 frames) {
    if (frames > 0) std::memcpy(to, from, sizeof(f32) * static_cast<std::size_t>(frames));
}

// A trial position: stretch writes it back to the state, while stretchframesneeded throws it away.
struct Choice {
    const u8* cursor;
    f32 error;
};

// The splice offset of the grain at the cursor, held within one grain: a byte above half a grain
// would put the splice outside it. A cursor past the data splices at the middle.
s32 Splice(const TIMESTRETCHSTATE* s, const u8* cursor) {
    // With a grain of 80, a byte of 25 gives 65, and a byte of 60 is held at 80. That bound also
    // keeps a repeated grain within the output buffer of two grains.
    const s32 byte = cursor < s->cursorend ? *cursor : 0;
    return std::min(s->grain / 2 + byte, s->grain);
}

// Returns 0 to keep the grain, a positive splice to repeat that many samples, or a negative one to
// drop them, whichever leaves the smaller error. With grain 80, ratio 0.75 and splice 65, keeping
// gives 20 and dropping −25, so the grain is kept; from error 20 the choice is 40 against −5, so
// the next is dropped.
s32 determineaction(const TIMESTRETCHSTATE* s, Choice* c) {
    const f32 g = static_cast<f32>(s->grain);
    const s32 splice = Splice(s, c->cursor);
    const f32 sp = static_cast<f32>(splice);
    const f32 keep = c->error + g - s->ratio * g;
    if (s->ratio < 1.0f) {
        const f32 drop = c->error + (2.0f * g - sp) - 2.0f * s->ratio * g;
        if (std::fabs(keep) < std::fabs(drop)) {
            c->cursor += 1;
            c->error = keep;
            return 0;
        }
        // A drop uses up two grains, so it also skips two splice bytes.
        c->cursor += 2;
        c->error = drop;
        return -splice;
    }
    const f32 repeat = c->error + g + sp - s->ratio * g;
    c->cursor += 1;
    if (std::fabs(keep) < std::fabs(repeat)) {
        c->error = keep;
        return 0;
    }
    c->error = repeat;
    return splice;
}

s32 Action(TIMESTRETCHSTATE* s, Choice* c) {
    // Both splices need a following grain to fade into. With less than two grains left the grain
    // is kept, and neither cursor nor error moves.
    if (s->remaining < 2 * s->grain) return 0;
    return determineaction(s, c);
}

// Treats a and b as one run of samples and blends position j with j + d. A repeat starts on the
// later position, carrying on from the d samples already copied, and fades back to the earlier
// one; a drop fades the other way.
void crossfade(const f32* a, const f32* b, f32* out, s32 g, s32 splice) {
    const s32 d = splice > 0 ? splice : -splice;
    const f32 step = 1.0f / static_cast<f32>(g);
    f32 w = splice > 0 ? 1.0f : 0.0f;
    const f32 dw = splice > 0 ? -step : step;
    // The weight runs on through both loops; they are split only because j + d passes from a into
    // b at g − d.
    for (s32 j = 0; j < g - d; ++j, w += dw) out[j] = w * a[j + d] + (1.0f - w) * a[j];
    for (s32 i = 0; i < d; ++i, w += dw) out[g - d + i] = w * b[i] + (1.0f - w) * a[g - d + i];
}

s32 transferframes(TIMESTRETCHSTATE* s, f32* output, s32 wanted) {
    const s32 n = std::min(wanted, s->ready - s->readpos);
    Copy(output, s->output + s->readpos, n);
    s->readpos += n;
    return n;
}

}  // namespace

void SFILTER_timestretchinit(SFILTER* state, const u8* data, u32 size, s32 voice) {
    // The value-initialisation below wipes the node, so order and port are saved and put back. The
    // chain links are not, so the filter has to be linked after this call.
    const u16 order = state->order;
    const u8 port = state->port;
    auto* s = new (state) TIMESTRETCHSTATE{};
    s->order = order;
    s->port = port;
    s->process = SFILTER_timestretch;
    s->restore = SFILTER_timestretchrestore;
    s->handle = voice < 0 ? -1 : SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(voice - SNDI_dspvoices()));
    s->ratio = 1.0f;
    s->callersize = MIX_WORKSAMPLES * 4;
    if (data == nullptr || size < 6) return;  // no usable data: the filter passes its input
    s->grain = 2 * data[1];
    s->cursor = data + 6;
    s->cursorend = data + size;
    if (s->grain == 0) return;
    s->hold = static_cast<f32*>(MIXI_alloc(s->grain * 4));
    s->output = static_cast<f32*>(MIXI_alloc(2 * s->grain * 4));
    // The remaining count is set last, so each early return leaves it at 0 and SFILTER_timestretch
    // then hands pulls straight to its input.
    if (s->hold == nullptr || s->output == nullptr) return;
    // The total is big-endian and is capped so that it fits the signed counter.
    const u32 total = (u32{data[2]} << 24) | (u32{data[3]} << 16) | (u32{data[4]} << 8) | data[5];
    s->remaining = static_cast<s32>(std::min<u32>(total, 0x7FFFFFFF));
}

void SFILTER_timestretchrestore(SFILTER* state) {
    auto* s = static_cast<TIMESTRETCHSTATE*>(state);
    MIXI_free(s->hold);
    MIXI_free(s->output);
    MIXI_free(s->input);
    s->hold = s->output = s->input = nullptr;
    s->remaining = 0;
}

void SFILTER_timestretchsetratio(SFILTER* state, u16 ratio) {
    // The ratio has 12 fraction bits: 4096 is 1.0 and 6144 is 1.5, which yields longer output.
    static_cast<TIMESTRETCHSTATE*>(state)->ratio = static_cast<f32>(ratio) / 4096.0f;
}

// Output left from the last pull goes first, then whole grains are processed until the count is
// met. The input must hold at least what stretchframesneeded returned for the same count.
s32 stretch(TIMESTRETCHSTATE* s, s32 count, const f32* input, f32* output) {
    const s32 g = s->grain;
    s32 out = transferframes(s, output, count);
    while (out < count && s->remaining >= g) {
        Choice c{s->cursor, s->error};
        const s32 action = Action(s, &c);
        s->cursor = c.cursor;
        s->error = c.error;
        const f32* source = s->hold;
        // A grain saved by an earlier repeat comes before the new input. Either way, input then
        // points at the grain that follows the source.
        if (s->held == 0) {
            source = input;
            input += g;
        }
        s32 hold = 0;
        if (action == 0) {
            Copy(s->output, source, g);
            s->ready = g;
            s->remaining -= g;
        } else if (action > 0) {
            // The first part plays plainly and the crossfade then returns to the start of the
            // grain, giving g + action samples for g consumed.
            Copy(s->output, source, action);
            crossfade(source, input, s->output + action, g, action);
            s->ready = g + action;
            s->remaining -= g;
            hold = g;
        } else {
            const s32 d = -action;
            crossfade(source, input, s->output, g, action);
            // The fade has already reached d samples into the second grain, so only its remaining
            // g − d are copied.
            Copy(s->output + g, input + d, g - d);
            input += g;
            s->ready = 2 * g - d;
            s->remaining -= 2 * g;
        }
        // After a repeat the next grain is replayed whole: the crossfade used only its beginning.
        if (hold != 0) {
            Copy(s->hold, input, g);
            input += g;
        }
        s->held = hold;
        s->readpos = 0;
        out += transferframes(s, output + out, count - out);
    }
    // A remainder shorter than a grain is copied without stretching.
    if (out < count && s->remaining < g) {
        const s32 n = std::min(count - out, s->remaining);
        Copy(output + out, input, n);
        s->remaining -= n;
        out += n;
    }
    return out;
}

s32 stretchframesneeded(TIMESTRETCHSTATE* s, s32 count) {
    s32 wanted = count - (s->ready - s->readpos);
    if (wanted <= 0) return 0;
    const s32 g = s->grain;
    Choice c{s->cursor, s->error};
    s32 remaining = s->remaining;
    s32 need = 0;
    bool repeated = false;
    while (wanted > 0 && remaining >= g) {
        // Repeats the limit in Action; changing one without the other would make the fetched
        // amount wrong.
        const s32 action = remaining < 2 * g ? 0 : determineaction(s, &c);
        repeated = action > 0;
        if (action >= 0) {
            need += g;
            remaining -= g;
            wanted -= g + action;
        } else {
            need += 2 * g;
            remaining -= 2 * g;
            wanted -= 2 * g + action;
        }
    }
    // If the last grain is a repeat, its crossfade reads the grain after it, which stretch then
    // saves for later; that grain has to be fetched now.
    if (repeated) need += g;
    if (wanted > 0) need += std::min(wanted, remaining);
    // A saved grain was fetched by an earlier pull but is still part of remaining, so it is taken
    // off here.
    return std::max(need - s->held, 0);
}

s32 SFILTER_timestretch(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    auto* s = static_cast<TIMESTRETCHSTATE*>(state);
    SFILTER* from = s->input1;
    if (s->remaining <= 0 || s->grain == 0 || s->output == nullptr) {
        return from != nullptr ? from->process(from, frames, input, output, s->port) : 0;
    }
    const s32 needed = stretchframesneeded(s, frames);
    // Nothing in the state has moved yet, so a pull refused for lack of packet data can simply be
    // tried again.
    if (s->handle >= 0 && SNDPKTPLAY_framesoutstanding(s->handle) < needed) return 0;
    f32* in = input;
    if (needed > 0) {
        if (needed * 4 > s->callersize) {
            // Room for every needed frame after the 8-byte offset.
            const s32 capacity = (needed & ~63) + 64 + 2;
            // For 100 frames the capacity is 64 + 64 + 2 = 130, which leaves 128 after the two
            // skipped samples.
            void* block = s->input;
            if (!Snd::Util::ReallocBuf(&block, &s->inputcapacity, capacity, sizeof(f32))) return 0;
            s->input = static_cast<f32*>(block);
            in = s->input + 2;
        }
        if (from == nullptr) return 0;
        const s32 got = from->process(from, needed, output, in, s->port);
        if (got <= 0) return got;
        // A short delivery is filled with silence, because stretch reads all the needed frames
        // without checking.
        if (got < needed) std::fill(in + got, in + needed, 0.0f);
    }
    const s32 n = stretch(s, frames, in, output);
    std::fill(output + n, output + frames, 0.0f);
    return frames;
}
