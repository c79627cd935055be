#pragma once
// The audio DSP library on the host: 96 voices mixed in software, one 96-sample frame (3 ms at
// 32 kHz) at a time, into the main outputs and three auxiliary buses.
//
// Rules of this layer:
// - A voice reads its samples from console memory. Its addresses are physical (console address
//   - 0x80000000) in the units of its format: nibbles for DSP-ADPCM, samples for PCM16 and PCM8.
// - DSP-ADPCM: 8-byte frames, a header byte (predictor index << 4 | scale exponent) and 14 4-bit
//   samples; nibble addresses whose low four bits are 0 or 1 fall on a header. PCM16 is big-endian,
//   scaled by the gain word (0x0800 = 1.0); PCM8 likewise (0x0100 = 1.0).
// - Resampling is linear by the 16.16 source ratio; a one-shot voice plays up to and including its
//   end address, then its state becomes AX_PB_STATE_STOP; a looping voice jumps to its loop address.
// - Gains are 16-bit with 0x8000 = 1.0; each has a per-sample delta that applies from the sample the
//   block was written on. The envelope volume (ve) scales the voice before the gains.
// - The auxiliary callbacks get the bus's channels as 96 int32 samples each and write the bus's return
//   in place: stereo order right, left, surround; Pro Logic II order right, right surround, left
//   surround, left. In Pro Logic II mode vS drives the left surround and vAuxCL the right surround, and
//   the aux A sends vAuxAS and vAuxCR feed the aux A surrounds; aux C is not a bus there.
// - The frame callback and the auxiliary callbacks run in interrupt context: interrupts disabled.
// - The final mix (main plus each auxiliary return) is clamped to 16 bits; Pro Logic II output is
//   down-mixed to stereo (each surround added to its side at 1/sqrt 2).
#include "platform/types.h"

constexpr u32 AX_MAX_VOICES = 96;
constexpr u32 AX_SAMPLE_RATE = 32000;
constexpr u32 AX_SAMPLES_PER_FRAME = 96;
constexpr u32 AX_IN_SAMPLES_PER_FRAME = AX_SAMPLES_PER_FRAME;

constexpr u16 AX_PB_FORMAT_ADPCM = 0x00;
constexpr u16 AX_PB_FORMAT_PCM16 = 0x0A;
constexpr u16 AX_PB_FORMAT_PCM8 = 0x19;

constexpr u16 AX_PB_STATE_STOP = 0;
constexpr u16 AX_PB_STATE_RUN = 1;

constexpr u16 AX_PB_TYPE_NORMAL = 0;
constexpr u16 AX_PB_TYPE_STREAM = 1;

constexpr u32 AX_SRC_TYPE_NONE = 0;
constexpr u32 AX_SRC_TYPE_LINEAR = 1;

constexpr u16 AXPBADDR_LOOP_OFF = 0;
constexpr u16 AXPBADDR_LOOP_ON = 1;

constexpr u32 AX_PRIORITY_STACKS = 32;
constexpr u32 AX_PRIORITY_NODROP = 31;
constexpr u32 AX_PRIORITY_LOWEST = 1;
constexpr u32 AX_PRIORITY_FREE = 0;

constexpr u32 AX_MODE_STEREO = 0;
constexpr u32 AX_MODE_SURROUND = 1;
constexpr u32 AX_MODE_DPL2 = 2;

// Sync bits: which parts of the parameter block the caller wrote.
constexpr u32 AX_SYNC_USER_MIX = 0x00000002;
constexpr u32 AX_SYNC_USER_MIXCTRL = 0x00000010;
constexpr u32 AX_SYNC_USER_VE = 0x00000100;
constexpr u32 AX_SYNC_USER_RMTMIX = 0x01000000;
constexpr u32 AX_SYNC_USER_RMTMIXCTRL = 0x02000000;

struct AXPBMIX {
    u16 vL;
    s16 vDeltaL;
    u16 vR;
    s16 vDeltaR;
    u16 vAuxAL;
    s16 vDeltaAuxAL;
    u16 vAuxAR;
    s16 vDeltaAuxAR;
    u16 vAuxBL;
    s16 vDeltaAuxBL;
    u16 vAuxBR;
    s16 vDeltaAuxBR;
    u16 vAuxCL;
    s16 vDeltaAuxCL;
    u16 vAuxCR;
    s16 vDeltaAuxCR;
    u16 vS;
    s16 vDeltaS;
    u16 vAuxAS;
    s16 vDeltaAuxAS;
    u16 vAuxBS;
    s16 vDeltaAuxBS;
    u16 vAuxCS;
    s16 vDeltaAuxCS;
};

struct AXPBVE {
    u16 currentVolume;
    s16 currentDelta;
};

struct AXPBADDR {
    u16 loopFlag;
    u16 format;
    u32 loopAddress;
    u32 endAddress;
    u32 currentAddress;
};

struct AXPBADPCM {
    s16 a[8][2];  // predictor coefficient pairs, 4.11 fixed point
    u16 gain;
    u16 pred_scale;
    s16 yn1;
    s16 yn2;
};

struct AXPBSRC {
    u16 ratioHi;
    u16 ratioLo;
    u16 currentAddressFrac;
    s16 last_samples[4];
};

struct AXPBADPCMLOOP {
    u16 loop_pred_scale;
    s16 loop_yn1;
    s16 loop_yn2;
};

struct AXPBRMTMIX {
    u16 vMain0, vDeltaMain0, vAux0, vDeltaAux0;
    u16 vMain1, vDeltaMain1, vAux1, vDeltaAux1;
    u16 vMain2, vDeltaMain2, vAux2, vDeltaAux2;
    u16 vMain3, vDeltaMain3, vAux3, vDeltaAux3;
};

struct AXPB {
    u32 mixerCtrl;
    AXPBMIX mix;
    AXPBVE ve;
    u16 state;
    u16 type;
    u16 srcSelect;
    u16 rmtOn;
    AXPBADDR addr;
    AXPBADPCM adpcm;
    AXPBSRC src;
    AXPBADPCMLOOP adpcmLoop;
    AXPBRMTMIX rmtMix;
    u32 rmtMixerCtrl;
};

struct AXVPB;
using AXVoiceCallback = void (*)(void* vpb);
using AXUserCallback = void (*)(void);
// data: the bus's channels (see the order above); context: what was registered with the callback.
using AXAuxCallback = void (*)(void* data, void* context);

struct AXVPB {
    u32 index;       // 0 .. 95
    u32 priority;    // AX_PRIORITY_FREE when not acquired
    AXVoiceCallback callback;  // called when AX drops the voice for a higher priority
    uintptr_t userContext;
    u32 sync;        // written by the setters and by direct writes; cleared when a frame has read it
    AXPB pb;
};

extern "C" {

// Counted: each AXInit needs its AXQuit; the last AXQuit frees every voice and drops the callbacks.
void AXInit(void);
void AXQuit(void);
BOOL AXIsInit(void);

void AXSetMode(u32 mode);
u32 AXGetMode(void);
void AXSetCompressor(u32 on);

AXUserCallback AXRegisterCallback(AXUserCallback callback);
void AXRegisterAuxACallback(AXAuxCallback callback, void* context);
void AXRegisterAuxBCallback(AXAuxCallback callback, void* context);
void AXRegisterAuxCCallback(AXAuxCallback callback, void* context);
void AXGetAuxACallback(AXAuxCallback* callback, void** context);

// A free voice, else the lowest-priority voice below `priority` taken from its owner (whose callback
// is called first); null when neither exists. Priority 1 .. 31 (31 is never taken away).
AXVPB* AXAcquireVoice(u32 priority, AXVoiceCallback callback, uintptr_t userContext);
void AXFreeVoice(AXVPB* p);
void AXSetVoicePriority(AXVPB* p, u32 priority);

void AXSetVoiceState(AXVPB* p, u16 state);
void AXSetVoiceType(AXVPB* p, u16 type);
void AXSetVoiceMix(AXVPB* p, const AXPBMIX* mix);
void AXSetVoiceVe(AXVPB* p, const AXPBVE* ve);
void AXSetVoiceAddr(AXVPB* p, const AXPBADDR* addr);
void AXSetVoiceAdpcm(AXVPB* p, const AXPBADPCM* adpcm);
void AXSetVoiceAdpcmLoop(AXVPB* p, const AXPBADPCMLOOP* loop);
void AXSetVoiceSrcType(AXVPB* p, u32 type);
void AXSetVoiceSrc(AXVPB* p, const AXPBSRC* src);
void AXSetVoiceSrcRatio(AXVPB* p, f32 ratio);
void AXSetVoiceRmtOn(AXVPB* p, u16 on);
void AXSetVoiceRmtMix(AXVPB* p, const AXPBRMTMIX* mix);

// Remote-speaker output: no voice is ever routed to a remote here, so nothing is ever ready.
s32 AXRmtGetSamples(s32 chan, s16* buffer, s32 samples);
s32 AXRmtAdvancePtr(s32 samples);

}  // extern "C"

namespace Platform {
// The voice of an index (0 .. 95), acquired or not: tests read its parameter block.
AXVPB* AxVoice(u32 index);
// AX's share of one output frame: runs the frame callback, mixes the running voices, calls the
// auxiliary callbacks and writes the clamped stereo result (96 left/right pairs). Interrupts must be
// disabled. Outputs silence when AX is not initialised.
void AxRenderFrame(s16* stereoOut);
// Tests only: AX as before the first AXInit.
void AxReset();
}  // namespace Platform
