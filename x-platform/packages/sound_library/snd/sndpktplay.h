#pragma once
// The packet player: a client submits packets of frames (one sample pointer per channel) into a ring
// that lives in the client's own memory; the software mixer fetches them per channel on the driver
// thread, and started/played events are delivered after each mixer slice and at stop. Create, start,
// submit, stop and destroy run inside the critical section; fetching runs on the driver thread.
#include "snd/sndbank.h"
#include "snd/sndi.h"

// The client's packet.
struct SNDPACKET {
    SNDSAMPLEFORMAT ssf;
    u32 framesword;  // frame count << 1 | continuation bit
    u32 sizeofsamples;
    const void* psamples[6];
};
constexpr u32 SNDPACKET_frames(u32 count, bool continuation) { return count << 1 | (continuation ? 1u : 0u); }

using SNDPKTSTARTEDFN = void (*)(s32 sequence, void* user, s32 event, void* state);
using SNDPKTPLAYEDFN = void (*)(s32 player, s32 frames, void* user, void* state);

constexpr s32 SNDPKTPLAY_EVENTS = 96;
constexpr s32 SNDERR_RINGFULL = -13;
// What the fetch hands the mixer for a packet whose channel holds no samples.
constexpr u32 SNDPKTPLAY_SILENT = 0xFFFFFFFFu;

s32 SNDPKTPLAY_overhead(s32 channels);  // 32 × channels + 160
s32 SNDPKTPLAY_create(SNDPKTSTARTEDFN started, SNDPKTPLAYEDFN played, void* user, void* memory, s32 size);
s32 SNDPKTPLAY_start(s32 player, const SNDSAMPLEFORMAT* format, const SNDSAMPLEATTR* attr, const SNDPLAYOPTS* opts);
s32 SNDPKTPLAY_submit(s32 player, const SNDPACKET* packet);
s32 SNDPKTPLAY_submitspace(s32 player);
s32 SNDPKTPLAY_framesoutstanding(s32 player);
s32 SNDPKTPLAY_stop(s32 player);
s32 SNDPKTPLAY_destroy(s32 player);
s32 SNDPKTPLAY_handle(s32 player);  // the playing sound's handle, -1 idle, -9 no voices were found

// For the mixer, on the driver thread. get: the channel's next packet data as a console address, 0 when
// none is queued, SNDPKTPLAY_SILENT for a packet without samples.
u32 SNDPKTPLAYI_get(s32 player, s32 channel, s32* frames, s32* continuation);
void SNDPKTPLAYI_freeframes(s32 player, s32 channel, s32 frames);
s32 SNDPKTPLAYI_voicetopackethandle(s32 voice);
void SNDPKTPLAYI_flushcallbackdata(void);
void SNDPKTPLAYI_reset(void);

// The driver's start of a packet layer on software voices (DSP voices answer -15).
s32 SNDPLATFORM_packetplay(s32 voice, const SNDSAMPLEFORMAT* format, const SNDSAMPLEATTR* attr, const SNDPLAYOPTS* opts);
