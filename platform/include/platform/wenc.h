#pragma once
// The remote-speaker encoder: 16-bit samples to 4-bit ADPCM, two samples a byte (high nibble first),
// so 40 samples give 20 bytes. The coding is the common 4-bit step-table ADPCM (89 steps); it is ours
// to choose, as nothing decodes it on the host, but it is deterministic: the same samples and flags
// give the same bytes.
#include "platform/types.h"

constexpr u32 WENC_FLAG_FIRST = 0;  // the first block of a stream: the state starts afresh
constexpr u32 WENC_FLAG_CONT = 1;

struct WENCInfo {
    u8 data[32];
};

extern "C" {
// Encodes `samples` samples (an even count) into `out`; returns the bytes written (samples / 2).
s32 WENCGetEncodeData(WENCInfo* info, u32 flag, const s16* pcm, s32 samples, u8* out);
}
