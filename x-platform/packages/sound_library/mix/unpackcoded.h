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

// A packet stream's pull: what the last pull handed out goes back to the packet player, then the
// decoder fills the output (a packet's leading silence first, the next packet whenever it runs dry),
// zeros after what it could give. 0 when nothing came at all.
template <typename State, typename Decoder>
s32 UNPACKI_pullpackets(State* s, s32 frames, f32* output, s32 (*pull)(Decoder*, f32*, s32), bool (*nextPacket)(State*)) {
    if (s->produced > 0) SNDPKTPLAYI_freeframes(s->handle, s->channel, s->produced);
    s->produced = 0;
    if (s->decoder == nullptr) return 0;
    s32 done = 0;
    while (done < frames) {
        if (s->silent > 0) {
            const s32 n = std::min(s->silent, frames - done);
            UNPACKI_zero(output + done, output + done + n);
            s->silent -= n;
            done += n;
            continue;
        }
        const s32 got = pull(s->decoder, output + done, frames - done);
        done += got;
        if (done < frames && got == 0 && !nextPacket(s)) break;
    }
    s->produced = done;
    if (done == 0) return 0;
    UNPACKI_zero(output + done, output + frames);
    return frames;
}
