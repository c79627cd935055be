#pragma once
// The sound library's internal half: the global state record, the voice record, the patch header,
// the play options, and what the core calls in the console driver and the software mixer.
#include "platform/console_memory.h"
#include "snd/snd.h"

// One voice: a channel of a playing layer (the master voice carries the sound's handle).
struct CHANPUB {
    s32 handle;      // on the master; -1 on the other channel voices
    s16 chan[6];     // the voices carrying the layer's channels; [0] is the master
    s16 patchidx;
    s16 bankidx;
    s32 frames;
    s32 loop;
    u16 azimuth;     // 65536 = 360 degrees
    s16 elevation;
    u16 rate;
    u8 format;       // 7 PCM16, 18 DSP-ADPCM
    u8 nchan;
    u16 render;
    u8 group;
    u8 leader;
    s16 master;      // -1 on the master itself
    u8 priority;     // 0 .. 100 stealable, 101 never
    s8 velocity;
    u32 stamp;
    f32 fadestep;
    f32 fadetarget;
    f32 level;
    s32 envstep;
    s32 envlevel;    // 16.16, 0 .. 127
    s32 envcount;
    f32 volume;      // 0 .. 1
    u16 panazimuth;
    u8 fxonly;
    u16 azoffset[6];
    s8 envsegs;
    s8 envseg;
    s8 envrelease;
    s8 dry;          // 0 .. 127
    u8 fxlevel;
    f32* fxgain;     // one per effects bus
    s8 bend;         // 64 = centre
    u8 vlfolen;
    u8 plfolen;
    u8 vlfopos;
    u8 plfopos;
    s8 state;        // 0 free, 1 busy, 2 finished group leader kept for its partner
    u16 timemult;    // 4.12
    const u8* envelope;   // big-endian segments {s32 duration in ticks (negative: hold), s32 level}
    const s8* volcurve;
    const s8* bendcurve;
    const s8* vlfo;
    const s8* plfo;
    s16 plfodepth;
    s16 bendrange;
    s16 detune;
    u16 pitchlin;    // 4.12; 0: recompute
    u16 pitchmult;   // 4.12
    u16 pitch;       // 4.12
};

// The play options of one call.
struct SNDPLAYOPTS {
    s8 vol;
    s8 bend;
    s8 keynum;
    s8 velocity;
    s8 drylevel;
    s8 fxlevel0;
    u8 pad[2];
    u16 azimuth;
    s16 elevation;
    u16 pitchmult;
    u16 timemult;
    u16 tempomult;
    u16 pad2;
    u16 lowpasscutoff;
    u16 highpasscutoff;
};

// One timbre, parsed from a bank's tag stream (the bank reader fills it).
struct SNDIPATCHHEADER {
    s32 velocitylow, velocityhigh;
    s32 keylow, keyhigh;
    s32 priority;
    s32 rootkey;
    s32 envrelease;
    s32 envsegs;
    s32 bendrange;
    s32 pan, panrandom;
    s32 volume, volumerandom;
    s32 detune, detunerandom;
    const s8* volcurve;
    s32 fxlevel0;
    s32 nuserdata;
    const void* userdata[4];
    s32 userdatalength[4];
    const s8* bendcurve;
    const u8* envelope;
    s32 keptword;       // tag 26
    s32 kept[7];        // tags 36 .. 42
    s32 envstartlevel;
    const s8* vlfo;
    s32 vlfolen, vlforandom;
    const s8* plfo;
    s32 plfolen, plfodepth, plforandom;
    s32 version;
    s32 nchan;
    s32 rate;
    s32 frames;
    s32 loopstart;
    s32 loopend;
    u32 dataoffset[6];
    u8* physaddrslot;  // tag 138's slot inside the bank
    u16 render;
    const u8* adpcmcoefs[6];  // sixteen 16-bit big-endian coefficients, then the predictor/scale byte
    const u8* adpcmloop[6];   // history 1, history 2 (16-bit big-endian), predictor/scale byte
    const void* stretchdata[6];
    u16 stretchlength[6];
    u16 azimuthoffset[6];
    u16 chanazimuth[6];
    s32 format;
    const u8* timbrestart;
};

// One bank table entry: the bank (null when free) and whether an asynchronous load has reserved it.
struct SNDBANKENTRY {
    u8* data;
    u8 loading;
};

using SNDRESTOREHOOK = void (*)(s32 arg);

struct SNDGLOBALS {
    SNDSYSOPTS opts;
    SNDSYSSET applied;
    s8 started;
    u8 critnest;
    s8 n100hzclients;
    s8 nserviceclients;
    s16 totalvoices;
    s8 nuserdataclients;
    u32 ticks100hz;
    SNDCLIENTFN clients100hz[SND_MAX100HZCLIENTS];
    SNDCLIENTFN serviceclients[SND_MAXSERVICECLIENTS];
    SNDUSERDATAFN userdataclients[SND_MAXUSERDATACLIENTS];
    SNDRESTOREHOOK restorehooks[6];  // [3] streams, [5] banks
    CHANPUB* voices;
    SNDBANKENTRY* banks;
    void* heap;
    SNDCLIENTFN drvpreservice;
    SNDCLIENTFN drvpostservice;
    u32 timercalls;
    s16 timerrate;
    struct SNDFXBUS** fxbuses;
};
extern SNDGLOBALS sndgs;

constexpr u32 SNDRESTORE_STREAMS = 3;
constexpr u32 SNDRESTORE_BANKS = 5;

// The speaker layout's start and end (panning builds its tables here).
void SNDI_speakerinit(void);
void SNDI_speakerrestore(void);
void SNDI_mutexalloc(void);
void SNDI_mutexfree(void);
// The levels of the default lock that the calling thread holds.
s32 SNDI_mutexlevels(void);
// The current device-2 and device-0 voice counts, as started.
s32 SNDI_dspvoices(void);

// --- The console driver (called by the core) ---
struct SNDFILTERDEF;
s32 SNDPLATFORM_outputcaps(SNDSYSOPTS* opts);
s32 SNDPLATFORM_outputset(SNDSYSOPTS* opts);
void SNDPLATFORM_ModeSetUp(SNDSYSOPTS* opts, s32 mode);
s32 SNDPLATFORM_init(s32 mode);
s32 SNDPLATFORM_restore(s32 mode);
void SNDPLATFORM_getvoicerange(u32 flags, s32* first, s32* end);
s32 SNDPLATFORM_playtimbre(const SNDIPATCHHEADER* hdr, const u8* data, s32 voice, u16 timemult, u16 lowpass,
                           u16 highpass);
s32 SNDPLATFORM_setpitch(s32 voice);
s32 SNDPLATFORM_timemult(s32 voice, u16 m);
s32 SNDPLATFORM_lowpass(s32 voice, u16 cutoff);
s32 SNDPLATFORM_highpass(s32 voice, u16 cutoff);
s32 SNDPLATFORM_filteradd(s32 voice, const SNDFILTERDEF* def);
s32 SNDPLATFORM_setfxlevel(s32 voice, s32 bus);
s32 SNDPLATFORM_stop(s32 voice);
s32 SNDPLATFORM_getcurframe(s32 voice);
s32 SNDPLATFORM_outputlatency(void);
s32 SNDPLATFORM_packetoverhead(void);
s32 SNDPLATFORM_packetplaycreate(void);
s32 SNDPLATFORM_packetplaydestroy(void);
s32 SNDDRV_getmastervoice(s32 mixchan);
s32 SNDDRV_getsamplechan(s32 mixchan);
void SNDDRV_mixvoicefree(s32 mixchan);

namespace Snd::Hal {
void SetVol(s32 voice);
void SetDry(s32 voice);
void SetPan(s32 voice);
}  // namespace Snd::Hal

// The voice allocator's release of one voice record (the voices' own Part completes allocation).
void SNDI_freevoice(s32 voice);

// --- The software mixer, reached through seven hooks that SNDSYS_linkmaincpumixer fills ---
struct MIXCREATE {
    u32 rate;
    void (*voicefree)(s32 mixchan);
    u8 maxvoices;
    u8 channels;
    u8 reserved;
};
using MIXINITFN = s32 (*)(const MIXCREATE* create);
using MIXRESTOREFN = void (*)(void);
using MIXAUDIOSLICEFN = void (*)(s32** outputs, s32 samples);
// A voice's set-up: eleven 32-bit words, addresses as console addresses.
struct MIXPLAYINITPARAMS {
    Ptr32<const u8> data;       // a4: the channel's coded data
    Ptr32<const u8> loopdata;   // a5: the loop body, for formats that feed it apart
    Ptr32<const u8> stretch;    // a6: time-stretch data, or none
    s32 channels;               // a7
    s32 frames;                 // a8
    s32 loopstart;              // a9
    s32 loopend;                // a10: inclusive; > 0 with play kind 1 loops
    u32 stretchsize;            // a11: the time-stretch data's length in bytes
    s32 reserved;               // a12
    s32 codecversion;           // a13
    s32 channel;                // a14: the voice's channel within its sound
};
static_assert(sizeof(MIXPLAYINITPARAMS) == 44);
using MIXPLAYINITFN = s32 (*)(s32 mixchan, s32 format, s32 kind, const MIXPLAYINITPARAMS* params);
using MIXPLAYFN = void (*)(s32 mixchan);
using MIXSTOPFN = void (*)(s32 mixchan);
using MIXSETPITCHFN = void (*)(s32 mixchan, s32 pitch);
extern MIXINITFN MIXinitfn;
extern MIXRESTOREFN MIXrestorefn;
extern MIXAUDIOSLICEFN MIXaudioslicefn;
extern MIXPLAYINITFN MIXplayinitfn;
extern MIXPLAYFN MIXplayfn;
extern MIXSTOPFN MIXstopfn;
extern MIXSETPITCHFN MIXsetpitchfn;
void SNDSYS_linkmaincpumixer(void);
void SNDSYS_linkzephlayer3(void);
