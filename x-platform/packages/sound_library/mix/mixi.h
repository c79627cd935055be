#pragma once
// The mixer's own state, shared by its voice, frame and effect-bus files.
#include "mix/mix.h"

struct BUSNODE_INSTANCE;

struct SNDMIXSTATE {
    u32 rate;
    void (*voicefree)(s32 mixchan);
    u8 maxvoices;
    u8 channels;
    u8 reserved;
    void (*fxhook)(s32 frames);
    MIXUNPACKROW unpack[MIX_UNPACKROWS];
    f32* work[2];
    f32* accumulator[MIX_MAXOUTPUTS];
    f32 pending[MIX_MAXOUTPUTS];
    SFILTER* outchain[MIX_MAXOUTPUTS];
    SRCSTATE* outsource[MIX_MAXOUTPUTS];
    SNDMIXVOICE* voices;
    void (*mix)(f32* to, const f32* from, f32 gain, s32 frames);
    void (*pcm)(s32 count, const u8* source, f32* destination);
    s32 resetvalue;
    void* buffers;  // the block behind work and accumulator buffers
    u32 frames;
    u32 busiest;
    u32 busy;
};
extern SNDMIXSTATE sndmix;
extern bool sndmixready;

// Effect-bus globals: per bus a wet buffer, a state (1: effect graphs) and a pending value.
struct SNDFXGLOBALS {
    f32** wet;
    s32* state;
    f32* pending;
    BUSNODE_INSTANCE** buses;  // list heads
};
extern SNDFXGLOBALS sndfx;
extern bool fxGlobalsCreated;

bool MIX_createFxglobals(void);
void MIX_destroyFxglobals(void);
void SNDMIXI_modlapifxadd(s32 frames);
// Fills row 5, the layer-3 decoder's.
void MIXI_initunpacklayer3(void);
void MIXI_takeauxsends(void);

// buffer[k] += value × (16 − k)/17 over the first 16 samples.
void MIXI_interpolateto0(f32 value, f32* buffer);
// to[k] += (current + (k + 1) × (target − current)/17) × from[k] over the first 16 samples.
void MIXI_interpolatemix(f32* to, const f32* from, f32 current, f32 target);
void mixc(f32* to, const f32* from, f32 gain, s32 frames);
void decode16x87(s32 count, const u8* source, f32* destination);

// Memory of the sound heap, zeroed; 64-byte aligned when asked.
void* MIXI_alloc(s32 size);
void MIXI_free(void* p);
