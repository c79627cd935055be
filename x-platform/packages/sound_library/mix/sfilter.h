#pragma once
// The filter graph: small one-channel filters that pull 32-bit float samples (16-bit scale) from
// their inputs. A filter with an input pulls it first, handing over its own output buffer as the
// input's scratch and its own input buffer as the input's output, so buffers alternate down a chain
// and no filter allocates per pull (the mixer and splitter grow a private buffer on a larger pull).
// Process results: frames produced; 0 nothing this time; negative the end of the data.
#include "snd/snd.h"

struct SFILTER;
using SFILTERPROCESS = s32 (*)(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
using SFILTERRESTORE = void (*)(SFILTER* state);

// The node every filter state begins with.
struct SFILTER {
    SFILTERPROCESS process;
    SFILTERRESTORE restore;  // before the state is freed, or none
    SFILTER* input1;
    SFILTER* input2;  // a mixer's second input
    SFILTER* output1;
    SFILTER* output2;
    u16 order;  // lower = nearer the consumer
    u8 port;    // passed when pulling the input; a decoder's channel index
    u8 reserved;
};

// Pulls `frames` from the filter's first input into `input`, `output` lent as the input's scratch.
inline s32 SFILTER_pull(SFILTER* filter, s32 frames, f32* input, f32* output) {
    SFILTER* from = filter->input1;
    if (from == nullptr) return 0;
    return from->process(from, frames, output, input, filter->port);
}

// A chain is a head pointer: the head is the lowest order, linked through input 1 towards the source.
void SFILTER_add(SFILTER** chain, SFILTER* filter);
void SFILTER_remove(SFILTER** chain, SFILTER* filter);
// link and input are 1 or 2; -1 for any other value or a used input.
s32 SFILTER_connect(SFILTER* source, SFILTER* destination, s32 link, s32 input);

struct SRCSTATE : SFILTER {
    const f32* buffer;
    s32 remaining;  // frames left in the buffer; zeros are handed out past them
};
struct LPFRCSTATE : SFILTER {
    f32 a, b, y1;
};
struct SNDFIRSTATE {
    f32 c[5];      // outer tap to centre
    f32 delay[8];  // x[n-1] .. x[n-8]
};
struct LPFSTATE : SFILTER {
    SNDFIRSTATE fir;
};
using HPFSTATE = LPFSTATE;
using BPFSTATE = LPFSTATE;
struct RESONSTATE : SFILTER {
    f32 g, a1, a2;  // y = g (x + 1e-20) + a1 y[n-1] - a2 y[n-2]
    f32 y1, y2;
    u8 passthrough;
};
struct AMPLFSTATE : SFILTER {
    f32 gain;
};
struct ECHOSTATE : SFILTER {
    f32* line;
    s32 length;  // frames, a multiple of 16
    s32 position;
    f32 g;
};
struct MIXERSTATE : SFILTER {
    f32* buffer;
    s32 capacity;
};
struct SPLITSTATE : SFILTER {
    f32* buffer;
    s32 capacity;
    s32 kept;  // frames kept for the second consumer
    u8 pulls;  // pulls in this frame
};
struct FT24_32STATE : SFILTER {};
using RSFINTERP = void (*)(struct RSFSTATE* state, const f32* input, f32* output, s32 frames);
struct RSFSTATE : SFILTER {
    u32 step;   // 16.16 input / output rate
    u32 phase;  // fraction, 0 .. 0xFFFF
    RSFINTERP interpolator;
    u8 started;
    f32 history[4];
};

// Creation fills the node (process, restore) over zeroed memory of the state's size.
void SFILTER_createSOURCE(void* state);
void SFILTER_initSOURCE(SRCSTATE* state, const f32* buffer, s32 frames);
void SFILTER_createLPFRC(void* state);
void SFILTER_createLPFFIR8(void* state);
void SFILTER_createHPFFIR8(void* state);
void SFILTER_createBPFFIR8(void* state);
void SFILTER_createRESON(void* state);
void SFILTER_createAMPLF(void* state);
void SFILTER_createECHO(void* state);
void SFILTER_createMIX(void* state);
void SFILTER_createSPLIT(void* state);
void SFILTER_ft24_32init(void* state);
void SFILTER_rsfinit(void* state, s32 option, s32 quality);
void SFILTER_rsfsetpitch(RSFSTATE* state, u32 step);

// Parameters: frequencies and rates as value × 256.
void SFILTER_modifyLPFRC(LPFRCSTATE* state, const s32* params);  // {cutoff, rate, gain 256 = 1.0}
void SFILTER_modifyLPFFIR8(LPFSTATE* state, const s32* params);  // {cutoff, rate}
void SFILTER_modifyHPFFIR8(HPFSTATE* state, const s32* params);  // {cutoff, rate}
void SFILTER_modifyBPFFIR8(BPFSTATE* state, const s32* params);  // {low edge, high edge, rate}
void SFILTER_modifyRESON(RESONSTATE* state, const s32* params);  // {centre, rate, bandwidth, gain}
void SFILTER_modifyAMPLF(AMPLFSTATE* state, const s32* params);  // {gain 256 = 1.0}
// {feedback, rate, delay in ms}; false when the heap has no room for the line (the echo then passes).
bool SFILTER_modifyECHO(ECHOSTATE* state, const s32* params);

s32 SFILTER_src(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_lpfRC(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_lpfFIR8(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_hpfFIR8(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_bpfFIR8(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_reson(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_amplf(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_echo(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_mixer(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_splitter(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
// Writes 32-bit integers (truncated, clamped to ±32767) into the output buffer's storage.
s32 SFILTER_ft24_32(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
s32 SFILTER_rsf(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
void SFILTER_echorestore(SFILTER* state);
void SFILTER_mixerrestore(SFILTER* state);
void SFILTER_splitrestore(SFILTER* state);

// The FIR core: kind 2 low-pass, 3 high-pass, 4 band-pass; fl and fh as fractions of the Nyquist rate.
void SNDI_fir8init(SNDFIRSTATE* state);
void calcFIRCoeffs(SNDFIRSTATE* state, s32 kind, f32 fl, f32 fh);
void SNDI_fir8(SNDFIRSTATE* state, const f32* input, f32* output, s32 frames);

// The resampler's interpolation weight, a little under 1/65536.
inline f32 SFILTER_rsfweight() { return Snd::BitsFloat(0x377FFC9Cu); }
