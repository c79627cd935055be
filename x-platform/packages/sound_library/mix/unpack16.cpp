// The 16-bit PCM unpack filters: a sample in memory played once (f) or with a loop (lf), and the
// packets of a packet player (pf). Samples are big-endian and decode exactly to floats.
#include <algorithm>
#include <new>

#include "mix/mixi.h"
#include "snd/sndpktplay.h"

namespace {

// One-shot state. `position` counts frames requested, not frames decoded, so it can end up beyond
// `end`.
struct UNPACKFSTATE : SFILTER {
    const u8* data;
    s32 position;
    s32 end;
    s32 decode;
};

// Looped state. `loopend` is inclusive: it is the last frame played before the jump back to
// `loopstart`.
struct UNPACKLFSTATE : SFILTER {
    const u8* data;
    s32 position;
    s32 loopstart;
    s32 loopend;
    s32 decode;
};

struct UNPACKPFSTATE : SFILTER {
    u32 packet;  // console address of the current packet's channel data; 0xFFFFFFFF a packet of silence
    s32 frames;  // frames in it
    s32 position;
    s32 handle;
    s32 channel;
    s32 decode;
    s32 produced;  // since the last report
};

// With `decode` zero the destination is left unwritten, while the callers still advance their
// positions.
void Decode(s32 decode, s32 count, const u8* source, f32* destination) {
    if (decode) decode16x87(count, source, destination);
}

}  // namespace

void decode16x87(s32 count, const u8* source, f32* destination) {
    for (s32 i = 0; i < count; ++i) {
        // The cast to s16 restores the sign: bytes FF FE give 0xFFFE, which becomes -2. Nothing is
        // scaled, so the floats span -32768 to 32767.
        const auto sample = static_cast<s16>((source[2 * i] << 8) | source[2 * i + 1]);
        destination[i] = static_cast<f32>(sample);
    }
}

// --- One-shot ---

s32 SFILTER_unpackf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<UNPACKFSTATE*>(state);
    // The end is reported one pull late. With `end` 100 and pulls of 64, the first gives 64
    // frames, the second 36 and 28 zeros, and the third returns -1.
    if (s->position >= s->end) return -1;
    const s32 n = std::min(frames, s->end - s->position);
    Decode(s->decode, n, s->data + 2 * s->position, output);
    std::fill(output + n, output + frames, 0.0f);
    s->position += frames;
    return frames;
}

s32 SFILTER_unpackfgetframe(SFILTER* state, void*) { return static_cast<UNPACKFSTATE*>(state)->position; }

void SFILTER_unpackfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    // Placement new builds the state in the caller's memory and zeroes the fields not set below,
    // so playback starts at frame 0.
    auto* s = new (state) UNPACKFSTATE{};
    s->process = SFILTER_unpackf;
    s->data = params->data.Get();
    s->end = std::max(params->frames, 0);
    s->decode = params->decode;
    params->getframe = SFILTER_unpackfgetframe;
}

// --- Looped ---

s32 SFILTER_unpacklf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<UNPACKLFSTATE*>(state);
    // An empty sample gives `loopend` -1. Without this return `n` would stay 0 and the loop below
    // would never finish.
    if (s->loopend < 0) return -1;
    for (s32 done = 0; done < frames;) {
        // With loop 2 to 5, a pull of 10 from frame 0 takes frames 0 to 5, then 2 to 5, and leaves
        // `position` at 2. Frames before the loop start are thus heard once.
        const s32 n = std::min(frames - done, s->loopend - s->position + 1);
        Decode(s->decode, n, s->data + 2 * s->position, output + done);
        done += n;
        s->position += n;
        if (s->position > s->loopend) s->position = s->loopstart;
    }
    return frames;
}

s32 SFILTER_unpacklfgetframe(SFILTER* state, void*) { return static_cast<UNPACKLFSTATE*>(state)->position; }

void SFILTER_unpacklfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKLFSTATE{};
    s->process = SFILTER_unpacklf;
    s->data = params->data.Get();
    // A loop that starts after its end, or outside the sample, plays the whole sample round instead.
    s->loopend = std::min(params->loopend, params->frames - 1);
    s->loopstart = params->loopstart;
    if (s->loopstart < 0 || s->loopstart > s->loopend) s->loopstart = 0;
    s->decode = params->decode;
    params->getframe = SFILTER_unpacklfgetframe;
}

// --- Packets ---

s32 SFILTER_unpackpf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<UNPACKPFSTATE*>(state);
    // Frames go back to the player one pull after they were handed out.
    if (s->produced > 0) SNDPKTPLAYI_freeframes(s->handle, s->channel, s->produced);
    s->produced = 0;
    s32 done = 0;
    while (done < frames) {
        if (s->position >= s->frames) {
            s32 count = 0, continues = 0;
            // `continues` is not used here: PCM samples need no decoder history from the previous
            // packet.
            const u32 packet = SNDPKTPLAYI_get(s->handle, s->channel, &count, &continues);
            if (packet == 0) break;
            s->packet = packet;
            s->frames = count;
            s->position = 0;
            // Testing again skips a packet with no frames.
            continue;
        }
        const s32 n = std::min(frames - done, s->frames - s->position);
        // The silence marker is not an address, so it must be caught before the conversion below.
        if (s->packet == SNDPKTPLAY_SILENT) {
            std::fill(output + done, output + done + n, 0.0f);
        } else {
            const auto* data = static_cast<const u8*>(Platform::FromConsoleAddress(s->packet));
            Decode(s->decode, n, data + 2 * s->position, output + done);
        }
        s->position += n;
        done += n;
    }
    // Counts silent packets' frames but not the zero padding, which never came from the player.
    s->produced = done;
    // Nothing was queued: the output is left unwritten, and a later pull asks the player again.
    if (done == 0) return 0;
    std::fill(output + done, output + frames, 0.0f);
    return frames;
}

void SFILTER_unpackpfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKPFSTATE{};
    s->process = SFILTER_unpackpf;
    s->handle = SNDPKTPLAYI_voicetopackethandle(SNDDRV_getmastervoice(params->voice - SNDI_dspvoices()));
    s->channel = SNDDRV_getsamplechan(params->voice - SNDI_dspvoices());
    s->decode = params->decode;
    params->getframe = nullptr;
}

// --- The table ---

s32 MIXI_unpackrow(s32 format) {
    // Maps a format number to its row in the unpack table, or -1 when it has none.
    switch (format) {
        case 7: return 0;
        case 10: return 1;
        case 4: return 2;
        case 22: return 3;
        case 16: return 4;
        case 23: return 5;
        default: return -1;
    }
}

MIXUNPACKROW* MIXI_unpacktable(void) { return sndmix.unpack; }

void MIXI_initunpack16(void) {
    // Initialisers and state sizes are in the same order: one-shot, looped, packets. Each size
    // must match the state its initialiser constructs.
    sndmix.unpack[0] = MIXUNPACKROW{{SFILTER_unpackfinit, SFILTER_unpacklfinit, SFILTER_unpackpfinit},
                                    {sizeof(UNPACKFSTATE), sizeof(UNPACKLFSTATE), sizeof(UNPACKPFSTATE)}};
}
