#pragma once
// The console audio driver's own records, for the library's tests and the software mixer.
#include "platform/ax.h"
#include "snd/sndi.h"

constexpr u32 SNDDRV_VOICES = 96;
constexpr u32 SNDDRV_RAMP = 288;  // samples between two mix-stage updates

// Mix-channel flag bits.
constexpr u32 SNDDRVMIX_GAINSSETTLE = 0x80000000u;
constexpr u32 SNDDRVMIX_GAINSCHANGED = 0x40000000u;
constexpr u32 SNDDRVMIX_VOLSETTLE = 0x20000000u;
constexpr u32 SNDDRVMIX_VOLCHANGED = 0x10000000u;
constexpr u32 SNDDRVMIX_START = 0x8u;

// The twelve AX mix gains, in the driver's order.
enum SNDDRVGAIN : u32 { G_L, G_R, G_S, G_AAL, G_AAR, G_AAS, G_ABL, G_ABR, G_ABS, G_ACL, G_ACR, G_ACS, G_COUNT };

struct SNDDRVSLOT {
    f32 gains[6];
    s32 start;     // sample start in AX address units, -1 when idle
    s8 bus;
    u8 freenext;
    u8 running;
    u8 idle;
    AXVPB* ax;
};

struct SNDDRVMIXCHANNEL {
    AXVPB* ax;
    u32 flags;
    s32 curvol;
    s32 nextvol;
    u16 ve;
    u16 gain[G_COUNT][2];  // current, next
};

struct SNDFXBUS {
    u32 rmtmask;
    u16 flags;
    s8 channel;
    u8 state;  // the mixer bus's state: 1 active
};

struct SNDDRVSTATE {
    SNDDRVSLOT slots[SNDDRV_VOICES];
    SNDDRVMIXCHANNEL mix[SNDDRV_VOICES];
    u8 mixerready;
    u8 waiting;
    u16 rmtflags;
    s32* outbuf[4];
    void* outbufblock[4];
    s32 mixchannels;
    f32 vtstep;
    f32 vtaccum;
    s32 outchannels;
};
extern SNDDRVSTATE snddrv;

// 256 rows of (front left, front right, left surround, right surround), 0x8000 = 1.0, by azimuth >> 8.
extern const u16 (&SNDDRV_dolbypl2balances)[256][4];

// Driver internals the tests and the run report reach.
u32 SNDDRV_framecount(void);
u64 SNDDRV_servicecount(void);  // passes of the driver thread since start
s32 SNDDRV_allocateaxvoice(s32 voice);
void SNDDRV_freeaxvoice(s32 slot, s32 how);
void SNDDRV_callbackdropvoice(void* axvoice);
void SNDDRV_UpdateDspVoices(void);
void SNDDRV_DSPMixerUpdate(void);
void SNDDRV_DSPMixerSetVol(AXVPB* ax, s32 volume);
void SNDDRV_DSPMixerSetPan(AXVPB* ax, const f32* gains, u16 azimuth, u8 fxonly);
void SNDDRV_DSPMixerSetAuxBus(AXVPB* ax, s32 level, s32 which);
void SNDDRV_audiocallback(void* data, void* context);
// One pass of the driver thread's loop (what it does each time the callback wakes it).
void SNDDRV_serviceonce(void);
s32 SNDDRV_axpriority(s32 voicepriority);
