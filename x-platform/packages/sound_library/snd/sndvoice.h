#pragma once
// Voices: allocation with priorities and stealing, handles, the per-sound controls and the play
// options. A handle is a counter (advancing by 256 per allocation) ORed with the master voice's index;
// controls walk every layer of the sound and, in each, every channel voice. Callers hold the critical
// section; the 100 Hz tick runs on the driver thread under it.
#include "snd/sndi.h"

struct SNDFILTERDEF;

// 4.12 factors.
constexpr u16 SND_UNITY = 4096;
constexpr u16 SND_TIMEMULT_MIN = 2048;
constexpr u16 SND_TIMEMULT_MAX = 8192;

s32 SNDVOICEI_alloc(s32 n, s32 priority, s32* handle, s32 first, s32 end);  // master index or -9
void SNDVOICEI_free(s32 voice);
s32 SNDVOICEI_get(s32 handle);  // voice index or -8
bool SNDVOICEI_isreserved(s32 voice, s32 count);
// The layers of the sound whose master is v: start with k = -1; each call gives the next layer's
// master (and stores it in k), -1 after the last.
s32 iSNDpatchkey(s32 v, s32* k);

s32 SNDover(s32 handle);
s32 SNDvol(s32 handle, s32 vol);  // vol 0 .. 127
s32 SNDCTRL_getprogvol(s32 handle);
s32 SNDfxlevel(s32 handle, s32 bus, s32 level);
s32 SNDCTRL_drylevel(s32 handle, s32 dry);
s32 SNDpitchmult(s32 handle, u16 mult);
s32 SNDCTRL_timemult(s32 handle, u16 mult);
s32 SNDCTRL_lowpass(s32 handle, u16 cutoff);
s32 SNDCTRL_filteradd(s32 handle, const SNDFILTERDEF* def);
s32 SNDrelease(s32 handle);
s32 SNDstop(s32 handle);
s32 SNDtimeremaining(s32 handle);  // hundredths of a second

void SNDplaysetdef(SNDPLAYOPTS* opts);
void SNDI_checkplayopts(SNDPLAYOPTS* opts);

u16 iSNDdetunetolinear(s32 cents);
void iSNDcalcpitch(s32 voice);
void iSNDcalcvol(s32 voice);
// One segment of a voice's envelope (big-endian in the bank): duration in ticks, level 0 .. 127.
void SNDI_envsegment(const CHANPUB& voice, s32 segment, s32* duration, s32* level);
// Starts envelope segment `segment` from the current level.
void SNDI_enventer(CHANPUB& voice, s32 segment);
void SNDI_tickvoices(void);

// Counters for the run report since start: voices handed out, and those taken from a playing sound.
struct SNDVOICESTATS {
    u32 allocated;
    u32 stolen;
};
SNDVOICESTATS SNDVOICEI_stats(void);
void SNDVOICEI_resetstats(void);

// One segment {hold for ever, 127}, for voices without an envelope of their own.
extern const u8 snddefaultenvelope[8];
extern const u8 sndcents[256];
