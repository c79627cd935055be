#pragma once
// Speaker layout and panning. Azimuths are 16-bit, 65536 = 360 degrees, 0 in front, clockwise
// (16384 right, 49152 left). Output k is the speaker at position k: in stereo output 0 is the right
// speaker, output 1 the left.
#include "snd/sndi.h"

namespace Snd {

// Named channels.
enum Channel : s32 { CHANNEL_CENTRE, CHANNEL_LEFT, CHANNEL_RIGHT, CHANNEL_LEFTSURROUND, CHANNEL_RIGHTSURROUND, CHANNEL_LFE };

extern u8 gFoldDownTarget;        // 0 mono, 1 stereo, 2 quadraphonic, 3 five-point-one
extern f32 gSpeakerPositions[5];  // degrees
// Per layout and channel count (1 .. 6), each channel's azimuth >> 8; rows of 3 and 5 channels hold 1.
extern const u8 gAzimuthFoldDownLut[4][6][6];
// Per total output count (1 .. 6) and named channel, the output index (6: none).
extern const u8 ChannelToOutput[6][6];

s32 mapChannelToOutput(s32 channel);

namespace Util {
// Gives every channel voice of the layer its layout's default direction.
void SetDefaultAzimuths(s32 master);
}  // namespace Util

}  // namespace Snd

// The per-output gain tables: 256 bytes each, gain 0 .. 255 by azimuth >> 8.
extern u8* sndaztospkr[6];

void SNDI_spkrconfig(void);
s32 SNDI_precalcaztospkrvol(void);
void SNDI_freespkrtable(void);
void SNDI_aztospkrvol(u16 azimuth, f32* gains);
void SNDI_equalpower(f32* out, f32 a, f32 b, f32 c);
// The default direction of channel c in a sample of `channels` channels.
u16 SNDI_defaultazimuth(s32 channels, s32 c);
// Speaker gains of one voice by its direction (what the driver's pan stage scales).
void SNDI_speakergains(const CHANPUB& voice, s32 channel, f32* gains);
u16 SNDI_pantoazimuth(s32 pan);

s32 SND3dpos(s32 handle, u16 azimuth, s16 elevation);
