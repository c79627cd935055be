#pragma once
// Streamed channels: sound that arrives as chunks through a runtime stream. A request is an "SCHl"
// header (a tagged patch), "SCDl" data chunks (big-endian: frames, one offset per channel, then the
// channels' data) and an "SCEl" end; requests play back to back on one packet-player voice, which is
// restarted when the format changes once every submitted frame has played. Data chunks are played
// where they lie in the runtime stream's buffer: each carries its own address just before the first
// channel's data and its request id over its id word, so that its memory goes back when the packet
// after it has started. The service runs as a sound-library service client inside the critical
// section; the frames and release callbacks come from the packet player on the driver's side.
// Data chunks whose channel data would reach past the chunk, and headers of 3 or 5 channels (no
// speaker layout), are given back unplayed with a trace line.
#include "snd/sndbank.h"
#include "snd/sndi.h"

struct SNDFILTERDEF;

struct SNDSTREAMREQUEST {
    SNDLINKNODE node;
    s32 runtimehandle;
    s32 id;
    s32 datarate;    // bytes a second
    u32 played;      // frames
    u32 total;       // frames, from the header
    u32 submitted;   // frames submitted and not yet played
    s32 hold;        // 0 none, < 0 until changed, > 0 milliseconds of data to buffer first
    u8 started;
    u8 headerform;
};

namespace Snd {

// One speaker position's settings of a stream.
struct StreamSourceChannelState {
    f32 azimuth;  // degrees; kAzimuthUnset when not set
    u8 perspeaker;
    u8 speaker;
    f32 volume;
    VariableTimerNode timer;
    f32 fade;  // non-zero while the node is linked for a fade
};

constexpr f32 kAzimuthUnset = -1000000.0f;

// Speaker of each sub-voice by channel count (-128 none), and the inverse.
extern const s8 gVoiceIndexToChannelLut[7][6];
extern const s8 gChannelToVoiceIndexLut[7][6];
// The spacing of each sub-voice around a set azimuth, in 1/256 turns, by channel count (the fold-down
// directions are the speaker layout's gAzimuthFoldDownLut).
extern const u8 gAzimuthSpacingsLut[7][6];

void StreamVolSetState(StreamSourceChannelState* speaker, f32 volume);
void StreamRemoveFaders(StreamSourceChannelState* speakers);

}  // namespace Snd

struct SNDSTREAMCHANNEL;

constexpr s32 SNDSTRM_ERR_REFUSED = -1;
constexpr s32 SNDSTRM_ERR_NORECORD = -13;

s32 SNDSTRM_overhead(s32 requests, s32 packets);
s32 SNDSTRM_overheadtap(s32 requests, s32 packets);
s32 SNDSTRM_create(const SNDPLAYOPTS* opts, s32 requests, s32 packets, void* memory, s32 size);
s32 SNDSTRM_createtap(s32 runtimestream, const SNDPLAYOPTS* opts, s32 requests, s32 packets, void* memory, s32 size);
s32 SNDSTRM_destroy(s32 handle);
s32 SNDSTRM_purge(s32 handle);
s32 SNDSTRM_queuefile(s32 handle, s32 hold, const char* name, s32 offset);
s32 SNDSTRM_queuemem(s32 handle, s32 hold, const void* address, s32 offset);
s32 SNDSTRM_queuerequestid(s32 handle, s32 hold, s32 runtimerequest);
s32 SNDSTRM_modifyhold(s32 requestid, s32 hold);
s32 SNDSTRM_setvol(s32 handle, s32 speaker, f32 volume);
s32 SNDSTRM_setazimuth(s32 handle, s32 speaker, f32 azimuth);
s32 SNDSTRM_fxlevel(s32 handle, s32 bus, s32 level);
s32 SNDSTRM_drylevel(s32 handle, s32 level);
s32 SNDSTRM_lowpass(s32 handle, u16 value);
s32 SNDSTRM_pitchmult(s32 handle, u16 multiplier);
s32 SNDSTRM_timemult(s32 handle, u16 multiplier);
s32 SNDSTRM_getprogvol(s32 handle);
s32 SNDSTRM_setgreedylevel(s32 handle, s32 level);
// out: active request count, id of the first active request, milliseconds buffered.
s32 SNDSTRM_status(s32 handle, s32* out);
// out (zeroed first): state (0 queued, 1 waiting behind another, 2 playing, 3 not found), milliseconds
// played, remaining and submitted.
s32 SNDSTRM_requeststatus(s32 requestid, s32* out);

// Bytes a second of sound in this format, 0 when it cannot be told.
s32 SNDSTRMI_calcdatarate(const SNDSAMPLEFORMAT* format);
SNDSTREAMCHANNEL* SNDSTRMI_getstreamptr(s32 handle);
s32 SNDSTRMI_numcreated(void);
void SNDSTRMI_service(void);
void SNDSTRMI_destroyall(s32 arg);
// Tests only: forgets every stream.
void SNDSTRMI_reset(void);
// The stream's voice handle (-1 none), state and current format, for tests and the run report.
s32 SNDSTRMI_voice(s32 handle);
s32 SNDSTRMI_state(s32 handle);
SNDSAMPLEFORMAT SNDSTRMI_format(s32 handle);
u16 SNDSTRMI_timemultof(s32 handle);
u16 SNDSTRMI_pitchmultof(s32 handle);
f32 SNDSTRMI_speakervolume(s32 handle, s32 speaker);
