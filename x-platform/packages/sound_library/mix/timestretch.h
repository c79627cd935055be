#pragma once
// Time stretch: changes a sound's duration without its pitch by keeping, repeating or dropping whole
// grains at splice points prepared offline (one byte per grain), each splice hidden by a crossfade.
// Data: byte 1 half the grain size, bytes 2-5 the channel's total input frames (big-endian), then one
// splice byte per grain.
#include "mix/sfilter.h"

struct TIMESTRETCHSTATE : SFILTER {
    const u8* cursor;
    const u8* cursorend;
    s32 handle;  // the voice's packet player, or -1
    f32 ratio;   // output duration / input duration
    f32 error;   // output produced minus ratio × input consumed
    s32 grain;
    s32 remaining;
    s32 held;
    s32 ready;
    s32 readpos;
    f32* hold;    // one grain
    f32* output;  // two grains
    f32* input;   // private input buffer, when a pull needs more than the caller's
    s32 inputcapacity;
    s32 callersize;  // bytes
};

// `size` bytes of data; voice -1 for a voice that is not a packet player's.
void SFILTER_timestretchinit(SFILTER* state, const u8* data, u32 size, s32 voice);
void SFILTER_timestretchsetratio(SFILTER* state, u16 ratio);  // 4.12
s32 SFILTER_timestretch(SFILTER* state, s32 frames, f32* input, f32* output, s32 port);
void SFILTER_timestretchrestore(SFILTER* state);
// The input frames a pull of `count` output frames needs.
s32 stretchframesneeded(TIMESTRETCHSTATE* state, s32 count);
s32 stretch(TIMESTRETCHSTATE* state, s32 count, const f32* input, f32* output);
