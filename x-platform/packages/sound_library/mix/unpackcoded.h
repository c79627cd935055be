#pragma once
// What the unpack filters of the coded formats share: the decoder's pull with zeros after what it
// could give, and the packet player's channel of the voice.
#include <algorithm>

#include "mix/mixi.h"
#include "snd/sndpktplay.h"

// The most bytes `frames` frames of block-coded data can take: data of a sample in memory carries no
// size, so a decoder is told no more than its frames can claim.
inline s32 UNPACKI_codedbytes(s32 frames, s32 blockframes, s32 blockbytes) {
    const s64 blocks = (static_cast<s64>(std::max(frames, 0)) + blockframes - 1) / blockframes;
    return static_cast<s32>(std::min<s64>(blocks * blockbytes, 0x7FFFFFFF));
}

inline void UNPACKI_zero(f32* from, f32* to) { std::fill(from, to, 0.0f); }

// The packet handle and channel of a software voice (the driver's voice index).
inline void UNPACKI_packetsource(s32 voice, s32* handle, s32* channel) {
    *handle = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(voice - SNDI_dspvoices()));
    *channel = SNDDRV_getsamplechan(voice - SNDI_dspvoices());
}
