// The filter node: chains, connections and the filters that only move samples (source, amplifier,
// mixer, splitter, output converter).
#include "mix/sfilter.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

namespace {

// Links one-channel filter nodes into sorted chains or two-input graphs, and supplies the nodes
// that feed, scale, sum, duplicate, convert and resample samples. Data is pulled: a node asks the
// node behind it for frames, works on what arrives and returns the count, while a result of zero
// or less travels back towards the consumer. The source, splitter and resampler carry state
// between pulls, so how often and in what order they are pulled matters. The mixer and splitter
// own buffers that their restore functions release, so restore has to run before the state memory
// goes.
void Copy(f32* to, const f32* from, s32 frames) {
    std::memcpy(to, from, sizeof(f32) * static_cast<std::size_t>(frames));
}

// Value-initialises the whole state in the caller's memory, so links, order and port all start at
// zero. Order must therefore be set after creation and before SFILTER_add, which sorts by it.
template <typename T>
T* Make(void* state, SFILTERPROCESS process, SFILTERRESTORE restore = nullptr) {
    T* filter = new (state) T{};
    filter->process = process;
    filter->restore = restore;
    return filter;
}

// Grows a private buffer for a larger pull than any before; false when the heap has no room.
bool Grow(f32** buffer, s32* capacity, s32 frames) {
    // The pointer travels through a void* local and is stored back even when growth fails, so the
    // state holds whatever block the call leaves.
    void* block = *buffer;
    const bool grown = Snd::Util::ReallocBuf(&block, capacity, frames, sizeof(f32));
    *buffer = static_cast<f32*>(block);
    return grown;
}

// Pointer and capacity are cleared together; a stale capacity would make a later Grow believe
// there is still room.
void FreeBuffer(f32** buffer, s32* capacity) {
    SNDMEMI_free(*buffer);
    *buffer = nullptr;
    *capacity = 0;
}

}  // namespace

// Walks from the consumer end past every lower order and inserts there. The walk stops at an equal
// order, so a new 20 added to 10, 20, 30 lands in front of the existing 20, nearer the consumer.
void SFILTER_add(SFILTER** chain, SFILTER* filter) {
    SFILTER* consumer = nullptr;
    SFILTER* at = *chain;
    while (at != nullptr && at->order < filter->order) {
        consumer = at;
        at = at->input1;
    }
    filter->input1 = at;
    filter->output1 = consumer;
    if (at != nullptr) at->output1 = filter;
    if (consumer != nullptr) consumer->input1 = filter;
    else *chain = filter;
}

// Only unlinks: the state is neither restored nor freed. A filter that is not in this chain keeps
// its links, because the search ends before anything is written.
void SFILTER_remove(SFILTER** chain, SFILTER* filter) {
    SFILTER* consumer = nullptr;
    SFILTER* at = *chain;
    while (at != nullptr && at != filter) {
        consumer = at;
        at = at->input1;
    }
    if (at == nullptr) return;
    if (consumer != nullptr) consumer->input1 = filter->input1;
    else *chain = filter->input1;
    if (filter->input1 != nullptr) filter->input1->output1 = consumer;
    filter->input1 = nullptr;
    filter->output1 = nullptr;
}

// All checks come before the first write, so a refused connection leaves both nodes as they were.
s32 SFILTER_connect(SFILTER* source, SFILTER* destination, s32 link, s32 input) {
    if (source == nullptr || destination == nullptr) return -1;
    if ((link != 1 && link != 2) || (input != 1 && input != 2)) return -1;
    SFILTER*& slot = input == 1 ? destination->input1 : destination->input2;
    if (slot != nullptr) return -1;
    slot = source;
    (link == 1 ? source->output1 : source->output2) = destination;
    // The consumer remembers which output of the source it hangs on and passes that number along
    // when it pulls input 1.
    destination->port = static_cast<u8>(link);
    return 0;
}

// --- Source ---

void SFILTER_createSOURCE(void* state) { Make<SRCSTATE>(state, SFILTER_src); }

void SFILTER_initSOURCE(SRCSTATE* state, const f32* buffer, s32 frames) {
    state->buffer = buffer;
    state->remaining = frames;
}

// A graph whose source feeds two modules pulls it twice in a frame: the second pull finds the buffer
// spent and gets silence rather than whatever lies behind it.
s32 SFILTER_src(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<SRCSTATE*>(state);
    // With 100 frames remaining and 160 asked for, n is 100 and the last 60 are zeros. The full
    // count is still returned, so a source never reports the end of its data.
    const s32 n = s->buffer != nullptr ? std::clamp(s->remaining, 0, frames) : 0;
    if (n > 0) Copy(output, s->buffer, n);
    std::fill(output + n, output + frames, 0.0f);
    if (s->buffer != nullptr) s->buffer += n;
    s->remaining -= n;
    return frames;
}

// --- Amplifier ---

void SFILTER_createAMPLF(void* state) { Make<AMPLFSTATE>(state, SFILTER_amplf)->gain = 1.0f; }

void SFILTER_modifyAMPLF(AMPLFSTATE* state, const s32* params) {
    state->gain = static_cast<f32>(params[0]) / 256.0f;
}

s32 SFILTER_amplf(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    const s32 n = SFILTER_pull(state, frames, input, output);
    if (n <= 0) return n;
    const f32 gain = static_cast<AMPLFSTATE*>(state)->gain;
    for (s32 i = 0; i < n; ++i) output[i] = gain * input[i];
    return n;
}

// --- Mixer ---

void SFILTER_createMIX(void* state) { Make<MIXERSTATE>(state, SFILTER_mixer, SFILTER_mixerrestore); }

void SFILTER_mixerrestore(SFILTER* state) {
    auto* s = static_cast<MIXERSTATE*>(state);
    FreeBuffer(&s->buffer, &s->capacity);
}

// Input 1 is rendered straight into the output and input 2 into the private buffer, then added.
// Without input 1 the result is 0 even if input 2 is connected; without input 2, or without room
// for the buffer, input 1 passes alone.
s32 SFILTER_mixer(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    auto* s = static_cast<MIXERSTATE*>(state);
    SFILTER* one = s->input1;
    SFILTER* two = s->input2;
    const s32 n = one != nullptr ? one->process(one, frames, input, output, 1) : 0;
    if (n <= 0 || two == nullptr) return n;
    if (!Grow(&s->buffer, &s->capacity, frames)) return n;
    const s32 m = two->process(two, frames, input, s->buffer, 2);
    // An input 2 that delivers nothing or has ended decides the result for the whole node,
    // although input 1 has already been advanced.
    if (m <= 0) return m;
    // Only the overlap is summed; if input 2 came up short, the rest of the output is input 1
    // alone.
    for (s32 i = 0; i < std::min(n, m); ++i) output[i] += s->buffer[i];
    return n;
}

// --- Splitter ---

void SFILTER_createSPLIT(void* state) { Make<SPLITSTATE>(state, SFILTER_splitter, SFILTER_splitrestore); }

void SFILTER_splitrestore(SFILTER* state) {
    auto* s = static_cast<SPLITSTATE*>(state);
    FreeBuffer(&s->buffer, &s->capacity);
}

// The first pull of a pair runs the input and keeps a copy, the second replays it. Both consumers
// must pull exactly once per frame and ask for the same count, since the replay ignores the
// requested frames.
s32 SFILTER_splitter(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    auto* s = static_cast<SPLITSTATE*>(state);
    if (s->pulls == 1) {
        s->pulls = 0;
        // A zero or negative result was kept too, so the second consumer sees the same end of data
        // as the first.
        if (s->kept <= 0) return s->kept;
        Copy(output, s->buffer, s->kept);
        return s->kept;
    }
    s->pulls = 1;
    SFILTER* from = s->input1;
    const s32 n = from != nullptr ? from->process(from, frames, input, output, 1) : 0;
    s->kept = n;
    // If the copy finds no room, the first consumer still gets its samples and the second is told
    // there is nothing this time.
    if (n > 0 && Grow(&s->buffer, &s->capacity, n)) Copy(s->buffer, output, n);
    else if (n > 0) s->kept = 0;
    return n;
}

// --- Output converter ---

void SFILTER_ft24_32init(void* state) { Make<FT24_32STATE>(state, SFILTER_ft24_32); }

s32 SFILTER_ft24_32(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    const s32 n = SFILTER_pull(state, frames, input, output);
    if (n <= 0) return n;
    for (s32 i = 0; i < n; ++i) {
        const f32 clamped = std::clamp(input[i], -32767.0f, 32767.0f);
        const s32 value = static_cast<s32>(clamped);  // truncates toward zero
        // The integer's bits go into float storage; memcpy does this without breaking the aliasing
        // rules.
        std::memcpy(output + i, &value, sizeof value);
    }
    return n;
}

// --- Pitch resampler ---

namespace {

// Steps through the input in 16.16 fixed point. With step 0x18000 and phase 0 the positions are 0,
// 1.5 and 3, so the second output lies halfway between input[1] and input[2]. The phase is only
// read here; SFILTER_rsf stores the new one afterwards.
void rsflc(RSFSTATE* state, const f32* input, f32* output, s32 frames) {
    const f32 w = SFILTER_rsfweight();
    u64 position = state->phase;
    for (s32 i = 0; i < frames; ++i) {
        const u64 k = position >> 16;
        const f32 f = static_cast<f32>(position & 0xFFFF);
        output[i] = input[k] + f * w * (input[k + 1] - input[k]);
        position += state->step;
    }
}

}  // namespace

void SFILTER_rsfinit(void* state, s32, s32) {
    // Linear interpolation is the only quality there is (the mixer asks for quality 0).
    RSFSTATE* s = Make<RSFSTATE>(state, SFILTER_rsf);
    s->step = 0x10000;
    s->interpolator = rsflc;
}

// Phase and history stay as they are, so a pitch change in mid-sound continues from the same
// position.
void SFILTER_rsfsetpitch(RSFSTATE* state, u32 step) { state->step = step; }

s32 SFILTER_rsf(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    auto* s = static_cast<RSFSTATE*>(state);
    SFILTER* from = s->input1;
    if (from == nullptr) return 0;
    // At unity rate the node is transparent until it first resamples. After that it stays on the
    // slow path even at 0x10000, because skipping it would lose the samples held in the history.
    if (s->step == 0x10000 && !s->started) return from->process(from, frames, input, output, s->port);
    // 160 frames at step 0x18000 from phase 0 advance 240 input samples, so the first pull asks
    // for 244 and later ones for 240. The sum is 64-bit because the product can exceed 32 bits.
    const u64 total = static_cast<u64>(frames) * s->step + s->phase;
    const s32 fresh = static_cast<s32>(total >> 16);
    // Four samples of look-ahead: taken extra on the first pull, kept in front of the new ones after.
    f32* in = input;
    s32 want = fresh + 4;
    if (s->started) {
        Copy(in, s->history, 4);
        in += 4;
        want = fresh;
    }
    // At a very low step a pull may advance by no whole sample; the history alone then feeds the
    // interpolation and the source is left alone.
    if (want > 0) {
        const s32 got = from->process(from, want, output, in, s->port);
        if (got <= 0) {
            std::fill(std::begin(s->history), std::end(s->history), 0.0f);
            return got;
        }
        if (got < want) std::fill(in + got, in + want, 0.0f);
    }
    s->started = 1;
    s->interpolator(s, input, output, frames);
    // The four samples from the new read position onwards open the next pull's input, so the
    // interpolation runs on without a gap.
    Copy(s->history, input + fresh, 4);
    s->phase = static_cast<u32>(total & 0xFFFF);
    return frames;
}
