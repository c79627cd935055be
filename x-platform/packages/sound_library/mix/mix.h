#pragma once
// The software mixer: voices as filter chains (decoder, time stretch, pitch, high-pass, low-pass),
// one accumulator per output channel, one wet buffer per effects bus, ramped gains and click-free
// stops, rendered 96 samples at a time on the driver thread. Every call is made on the driver thread
// or inside the library's critical section; the mixer takes no lock of its own.
#include "mix/sfilter.h"
#include "platform/console_memory.h"
#include "snd/sndi.h"

constexpr s32 MIX_FRAMESAMPLES = 96;
constexpr s32 MIX_RAMPSAMPLES = 16;
constexpr s32 MIX_WORKSAMPLES = 431;  // 1724 bytes: 96 frames at pitch 4.0 plus the look-ahead
constexpr s32 MIX_MAXOUTPUTS = 6;

// Chain orders, the head (the consumer's end) lowest.
constexpr u16 MIXORDER_LOWPASS = 40;
constexpr u16 MIXORDER_HIGHPASS = 80;
constexpr u16 MIXORDER_PITCH = 160;
constexpr u16 MIXORDER_STRETCH = 200;
constexpr u16 MIXORDER_UNPACK = 240;

// The unpack filter's set-up record. Addresses are console addresses.
using UNPACKGETFRAMEFN = s32 (*)(SFILTER* unpack, void* mixer);
struct UNPACKINITPARAMS {
    Ptr32<const u8> data;
    Ptr32<const u8> loopdata;
    s32 channels;
    s32 frames;
    s32 loopstart;
    s32 loopend;  // inclusive
    s32 decode;   // 0: 16-bit PCM advances without writing
    s32 voice;    // the driver's voice index of this channel
    s32 option;
    s32 codecversion;
    UNPACKGETFRAMEFN getframe;  // out
};
using UNPACKINITFN = void (*)(SFILTER* state, UNPACKINITPARAMS* params);

// Play kinds and unpack variants.
constexpr s32 MIXPLAY_PACKET = 0;
constexpr s32 MIXPLAY_MEMORY = 1;
constexpr s32 UNPACK_F = 0;
constexpr s32 UNPACK_LF = 1;
constexpr s32 UNPACK_PF = 2;

// One row per coded format: the f, lf and pf init functions and their state sizes.
struct MIXUNPACKROW {
    UNPACKINITFN init[3];
    u16 size[3];
};
constexpr s32 MIX_UNPACKROWS = 6;
// The row of a format code: 7 → 0, 10 → 1, 4 → 2, 22 → 3, 16 → 4, 23 → 5; -1 for any other.
s32 MIXI_unpackrow(s32 format);
MIXUNPACKROW* MIXI_unpacktable(void);
void MIXI_initunpack16(void);
void MIXI_initunpackxa(void);
void MIXI_initunpackmt(void);

struct SNDFILTERDEF {
    void* user;
    s32 statesize;
    u16 order;
    void (*create)(SFILTER* state, void* user, s32 argument);
    SFILTERPROCESS process;
    SFILTERRESTORE restore;
};

s32 MIX_create(const MIXCREATE* create);
void MIX_destroy(void);
void MIX_reset(void);
s32 MIX_playinit(s32 mixchan, s32 format, s32 kind, const MIXPLAYINITPARAMS* params);
void MIX_play(s32 mixchan);
void MIX_stop(s32 mixchan);
void MIX_audioslice(s32** outputs, s32 frames);
void SNDMIX_setdrygain(s32 mixchan, s32 output, f32 gain);
void SNDMIX_setwetgain(s32 mixchan, s32 bus, f32 gain);
void MIX_setpitch(s32 mixchan, s32 pitch);          // 16.16, at most 4.0
void MIX_settimemult(s32 mixchan, u16 ratio);       // 4.12
void MIX_sethighpass(s32 mixchan, f32 cutoff);      // Hz; 0 or less removes it
void MIX_setlowpass(s32 mixchan, f32 fraction);     // of the Nyquist rate; 1.0 or more removes it
s32 MIX_filteradd(s32 mixchan, const SNDFILTERDEF* def);
s32 MIX_getframe(s32 mixchan);
f32* MIX_getwetbuffer(s32 bus);
void* SNDI_New(u32 size);  // zeroed, from the sound heap
void SNDI_Delete(void* p);

// Effect buses: graphs built from an effect description of `size` bytes. Null when the description
// is damaged or has no variant at or below the mixer's output channel count (one trace line).
struct BUSNODE_INSTANCE;
BUSNODE_INSTANCE* MIX_initreverb(u32 rate, s32 bus, const void* description, u32 size);
void MIX_restorereverb(s32 bus, BUSNODE_INSTANCE* instance);
void MIX_setFxOutputLevel(s32 output, BUSNODE_INSTANCE* instance, f32 level);

// What a test or the run report reads of the mixer.
struct SNDMIXVOICE {
    u8 state;  // 0 free, 1 initialised, 2 playing
    u8 gainschanged;
    f32 curdry[MIX_MAXOUTPUTS];
    f32 tgtdry[MIX_MAXOUTPUTS];
    f32* curwet;  // one per effects bus
    f32* tgtwet;
    f32 last;
    SFILTER* chain;
    UNPACKGETFRAMEFN getframe;
    SFILTER* unpack;
    SFILTER* stretch;
    RSFSTATE* pitch;
    LPFRCSTATE* lowpass;
    HPFSTATE* highpass;
};
SNDMIXVOICE* MIXI_voice(s32 mixchan);  // null out of range or without a mixer
s32 MIXI_outputs(void);
struct SNDMIXSTATS {
    u32 frames;      // frames rendered since start
    u32 busy;        // voices playing now
    u32 busiest;     // the most voices playing in one frame
    u32 buses;       // effects buses with a graph now
};
SNDMIXSTATS MIXI_stats(void);
