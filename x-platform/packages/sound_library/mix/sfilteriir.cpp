// The filters that shape the signal: RC low-pass, the 9-tap FIR family, resonator and echo. The
// recursions add 1e-20 so that a decaying tail never sinks into denormal numbers.
#include <cstring>
#include <new>

#include "mix/sfilter.h"

namespace {

// Shapes a signal with recursive filters, a symmetric nine-tap FIR and a delay line. Each process
// function pulls its input, hands back a zero or negative result at once, and otherwise filters,
// keeping past samples in its state so that successive pulls join up. A freshly created node lets
// the signal through; the matching modify function then derives coefficients from fixed-point
// parameters. Modifying leaves the past samples in place, except in the echo, whose line is
// rebuilt.
constexpr f32 kPi = 3.14159265358979f;
constexpr f32 kDenormalGuard = 1e-20f;

f32 Fixed(s32 value) { return static_cast<f32>(value) / 256.0f; }

template <typename T>
T* Make(void* state, SFILTERPROCESS process, SFILTERRESTORE restore = nullptr) {
    T* filter = new (state) T{};
    filter->process = process;
    filter->restore = restore;
    return filter;
}

// With only the centre tap set, the signal passes unchanged but four samples late, the same delay
// the filter has once it is configured.
void PassFir(SNDFIRSTATE* fir) {
    SNDI_fir8init(fir);
    fir->c[4] = 1.0f;
}

s32 RunFir(SFILTER* state, s32 frames, f32* input, f32* output) {
    const s32 n = SFILTER_pull(state, frames, input, output);
    if (n <= 0) return n;
    SNDI_fir8(&static_cast<LPFSTATE*>(state)->fir, input, output, n);
    return n;
}

}  // namespace

// --- RC low-pass ---

void SFILTER_createLPFRC(void* state) { Make<LPFRCSTATE>(state, SFILTER_lpfRC)->b = 1.0f; }

// A cutoff of 6000 at a rate of 48000 gives e = 0.25, so at unity gain b = 0.25 and a = 0.75, and
// a constant input settles at its own level. The gain scales the feedback as well, so it also
// alters how quickly the output decays. The rate must not be zero.
void SFILTER_modifyLPFRC(LPFRCSTATE* state, const s32* params) {
    const f32 e = 2.0f * Fixed(params[0]) / Fixed(params[1]);
    const f32 gain = static_cast<f32>(params[2]) / 256.0f;
    state->b = e * gain;
    state->a = (1.0f - e) * gain;
}

s32 SFILTER_lpfRC(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    const s32 n = SFILTER_pull(state, frames, input, output);
    if (n <= 0) return n;
    auto* s = static_cast<LPFRCSTATE*>(state);
    // The recursion runs on a local copy, and the last output is stored back for the next pull.
    f32 y = s->y1;
    for (s32 i = 0; i < n; ++i) {
        y = s->a * y + s->b * input[i];
        output[i] = y;
    }
    s->y1 = y;
    return n;
}

// --- FIR family ---

void SNDI_fir8init(SNDFIRSTATE* state) { *state = SNDFIRSTATE{}; }

// Designs five taps, the outer four being mirrored by SNDI_fir8. The ideal response is cut to nine
// taps, windowed and then scaled; the delay line is not touched.
void calcFIRCoeffs(SNDFIRSTATE* state, s32 kind, f32 fl, f32 fh) {
    f32* c = state->c;
    if (kind != 2 && fl > 0.8f) fl = 0.8f;
    // The ideal response, tap 4 the centre.
    if (kind == 2) c[4] = fh;
    else if (kind == 3) c[4] = fl;
    else c[4] = fh - fl;
    // For a low-pass at fh = 0.5 the centre is 0.5, its neighbour sin(π/2)/π ≈ 0.318 and the next
    // tap 0. The band-pass line is the product form of sin(πi·fh) − sin(πi·fl), one low-pass minus
    // another.
    for (s32 i = 1; i <= 4; ++i) {
        const f32 pi_i = kPi * static_cast<f32>(i);
        f32 tap;
        if (kind == 2) tap = SNDI_sin(pi_i * fh) / pi_i;
        else if (kind == 3) tap = SNDI_sin(pi_i * fl) / pi_i;
        else tap = 2.0f * SNDI_sin(pi_i * (fh - fl) / 2.0f) * SNDI_cos(pi_i * (fh + fl) / 2.0f) / pi_i;
        c[4 - i] = tap;
    }
    // Hamming window over the nine taps.
    for (s32 j = 0; j <= 4; ++j) c[j] *= 0.54f - 0.46f * SNDI_cos(kPi * static_cast<f32>(j) / 4.0f);
    f32 sum;
    // A high-pass is the input minus its low-passed part: every tap is negated and 1 is added at
    // the centre.
    if (kind == 3) {
        for (f32& tap : state->c) tap = -tap;
        c[4] += 1.0f;
        sum = c[0] - c[1] + c[2] - c[3] + c[4];
    } else {
        // For a low-pass this is the response to a constant input: the outer taps count twice and
        // the centre once. Dividing by it brings that gain to 1.
        sum = 2.0f * (c[0] + c[1] + c[2] + c[3] + c[4]) - c[4];
    }
    if (sum < 0.0f) sum = -sum;
    // A zero sum would make the division below fill the taps with infinities or NaNs.
    if (sum == 0.0f) return;
    for (f32& tap : state->c) tap /= sum;
}

// Mirrored delays share a coefficient, so nine taps take five multiplications. d[3] is the input
// four samples back, which is the filter's delay.
void SNDI_fir8(SNDFIRSTATE* state, const f32* input, f32* output, s32 frames) {
    const f32* c = state->c;
    f32* d = state->delay;
    for (s32 n = 0; n < frames; ++n) {
        const f32 x = input[n];
        output[n] = c[0] * (x + d[7]) + c[1] * (d[0] + d[6]) + c[2] * (d[1] + d[5]) + c[3] * (d[2] + d[4]) + c[4] * d[3];
        // The line shifts only after the output is computed; memmove is needed because the two
        // ranges overlap.
        std::memmove(d + 1, d, 7 * sizeof(f32));
        d[0] = x;
    }
}

void SFILTER_createLPFFIR8(void* state) { PassFir(&Make<LPFSTATE>(state, SFILTER_lpfFIR8)->fir); }
void SFILTER_createHPFFIR8(void* state) { PassFir(&Make<HPFSTATE>(state, SFILTER_hpfFIR8)->fir); }
void SFILTER_createBPFFIR8(void* state) { PassFir(&Make<BPFSTATE>(state, SFILTER_bpfFIR8)->fir); }

void SFILTER_modifyLPFFIR8(LPFSTATE* state, const s32* params) {
    calcFIRCoeffs(&state->fir, 2, 0.0f, 2.0f * Fixed(params[0]) / Fixed(params[1]));
}
void SFILTER_modifyHPFFIR8(HPFSTATE* state, const s32* params) {
    calcFIRCoeffs(&state->fir, 3, 2.0f * Fixed(params[0]) / Fixed(params[1]), 0.0f);
}
// The rate is the third parameter here, after both band edges, not the second as in the other two.
void SFILTER_modifyBPFFIR8(BPFSTATE* state, const s32* params) {
    const f32 rate = Fixed(params[2]);
    calcFIRCoeffs(&state->fir, 4, 2.0f * Fixed(params[0]) / rate, 2.0f * Fixed(params[1]) / rate);
}

s32 SFILTER_lpfFIR8(SFILTER* state, s32 frames, f32* input, f32* output, s32) { return RunFir(state, frames, input, output); }
s32 SFILTER_hpfFIR8(SFILTER* state, s32 frames, f32* input, f32* output, s32) { return RunFir(state, frames, input, output); }
s32 SFILTER_bpfFIR8(SFILTER* state, s32 frames, f32* input, f32* output, s32) { return RunFir(state, frames, input, output); }

// --- Resonator ---

void SFILTER_createRESON(void* state) { Make<RESONSTATE>(state, SFILTER_reson)->passthrough = 1; }

void SFILTER_modifyRESON(RESONSTATE* state, const s32* params) {
    const f32 frequency = Fixed(params[0]);
    const f32 rate = Fixed(params[1]);
    const f32 bandwidth = Fixed(params[2]);
    const f32 gain = static_cast<f32>(params[3]) / 256.0f;
    // The bandwidth limit keeps r above −1, and the centre must lie strictly between 0 and half
    // the rate. A zero rate also ends here, before anything is divided by it.
    state->passthrough = bandwidth >= 2.0f * rate / kPi || frequency <= 0.0f || frequency >= rate / 2.0f;
    if (state->passthrough) return;
    const f32 r = 1.0f - kPi * bandwidth / rate;
    // The factor 2r/(1 + r²) shifts the pole angle slightly so that the peak falls on the
    // requested frequency. At a quarter of the rate the cosine is 0, so a1 vanishes and only a2
    // feeds back.
    const f32 c = 2.0f * r / (1.0f + r * r) * SNDI_cos(2.0f * kPi * frequency / rate);
    state->g = gain * (1.0f - r * r) * SNDI_rootof1plusx(-c * c);
    state->a1 = 2.0f * r * c;
    state->a2 = r * r;
}

s32 SFILTER_reson(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    const s32 n = SFILTER_pull(state, frames, input, output);
    if (n <= 0) return n;
    auto* s = static_cast<RESONSTATE*>(state);
    // The stored outputs are left alone while passing through, so a later setting resumes from
    // them.
    if (s->passthrough) {
        std::memcpy(output, input, sizeof(f32) * static_cast<std::size_t>(n));
        return n;
    }
    f32 y1 = s->y1;
    f32 y2 = s->y2;
    for (s32 i = 0; i < n; ++i) {
        const f32 y = s->g * (input[i] + kDenormalGuard) + s->a1 * y1 - s->a2 * y2;
        y2 = y1;
        y1 = y;
        output[i] = y;
    }
    s->y1 = y1;
    s->y2 = y2;
    return n;
}

// --- Echo (an all-pass section over a prime-length line) ---

void SFILTER_createECHO(void* state) { Make<ECHOSTATE>(state, SFILTER_echo, SFILTER_echorestore); }

// Frees the line and leaves a state in which SFILTER_echo copies its input. SFILTER_modifyECHO
// also uses it to drop the old line first.
void SFILTER_echorestore(SFILTER* state) {
    auto* s = static_cast<ECHOSTATE*>(state);
    SNDMEMI_free(s->line);
    s->line = nullptr;
    s->length = 0;
}

// The old line goes before the new one is requested, so changing any parameter silences the
// running tail. The length is set only on success, together with a usable line.
bool SFILTER_modifyECHO(ECHOSTATE* state, const s32* params) {
    SFILTER_echorestore(state);
    state->g = static_cast<f32>(Snd::ShiftRight(params[0], 1)) / 127.0f;
    const s32 rate = params[1] / 256;
    const s32 length = SNDI_findmult16(rate, params[2] < 0 ? 0 : params[2]);
    state->position = 0;
    state->line = static_cast<f32*>(SNDMEMI_allocz(length * static_cast<s32>(sizeof(f32))));
    if (state->line == nullptr) return false;
    std::memset(state->line, 0, sizeof(f32) * static_cast<std::size_t>(length));
    state->length = length;
    return true;
}

s32 SFILTER_echo(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    const s32 n = SFILTER_pull(state, frames, input, output);
    if (n <= 0) return n;
    auto* s = static_cast<ECHOSTATE*>(state);
    if (s->line == nullptr) {
        std::memcpy(output, input, sizeof(f32) * static_cast<std::size_t>(n));
        return n;
    }
    const f32 g = s->g;
    s32 at = s->position;
    // With g = 0.5 an impulse of 1 gives −0.5 at once, 0.75 one line length later and 0.375 after
    // another. The old sample must be read before v replaces it, since the slot is both the oldest
    // output and the newest input of the line.
    for (s32 i = 0; i < n; ++i) {
        const f32 d = s->line[at];
        const f32 v = kDenormalGuard + input[i] + g * d;
        output[i] = d - g * v;
        s->line[at] = v;
        if (++at == s->length) at = 0;
    }
    s->position = at;
    return n;
}
