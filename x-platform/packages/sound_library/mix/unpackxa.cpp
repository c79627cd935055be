// The XA ADPCM unpack filters: a sample in memory played once (f) or looped (lf), and the packets of
// a packet player (pf). Codec versions 3 and up keep a loop body of their own and carry the history
// from packet to packet; versions 2 and below are one block sequence, and each packet starts with
// its two history samples.
#include <new>

#include "codec/xadec.h"
#include "mix/unpackcoded.h"
#include "platform/console_memory.h"

namespace {

using Snd::CZephXABLKDecf;
using Snd::XA_BLOCKBYTES;
using Snd::XA_BLOCKSAMPLES;
using Snd::XA_RAWBLOCKBYTES;

s32 XaBytes(s32 frames) { return UNPACKI_codedbytes(frames, XA_BLOCKSAMPLES, XA_RAWBLOCKBYTES); }

struct UNPACKXAFSTATE : SFILTER {
    CZephXABLKDecf* decoder;
    s32 position;
    s32 end;
};

struct UNPACKXALFSTATE : SFILTER {
    CZephXABLKDecf* decoder;
    const u8* data;
    const u8* loopdata;
    s32 position;
    s32 loopstart;
    s32 loopend;
    s32 version;
    bool started;  // version 2 and below: the intro has been fed
    bool saved;    // version 2 and below: the history at the loop's block is kept
    Snd::XAFSTATE history;
};

struct UNPACKXAPFSTATE : SFILTER {
    CZephXABLKDecf* decoder;
    s32 handle;
    s32 channel;
    s32 version;
    s32 produced;  // since the last report
    s32 silent;    // frames left of a packet without samples
};

template <typename State>
void XaRestore(SFILTER* state) {
    auto* s = static_cast<State*>(state);
    delete s->decoder;
    s->decoder = nullptr;
}

s32 Pull(CZephXABLKDecf* decoder, f32* output, s32 frames) {
    if (decoder == nullptr) return 0;
    f32* p = output;
    return decoder->Decode(&p, frames);
}

// --- One-shot ---

s32 SFILTER_unpackxaf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<UNPACKXAFSTATE*>(state);
    if (s->position >= s->end) return -1;
    const s32 got = Pull(s->decoder, output, frames);
    UNPACKI_zero(output + got, output + frames);
    s->position += frames;
    return frames;
}

s32 SFILTER_unpackxafgetframe(SFILTER* state, void*) { return static_cast<UNPACKXAFSTATE*>(state)->position; }

void SFILTER_unpackxafinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKXAFSTATE{};
    s->process = SFILTER_unpackxaf;
    s->restore = XaRestore<UNPACKXAFSTATE>;
    s->end = std::max(params->frames, 0);
    s->decoder = new CZephXABLKDecf;
    if (s->decoder != nullptr) s->decoder->Feed(params->data.Get(), XaBytes(s->end), s->end);
    params->getframe = SFILTER_unpackxafgetframe;
}

// --- Looped ---

// Feeds the loop again once the decoder has run dry; false when the loop gives nothing.
bool Restart(UNPACKXALFSTATE* s, f32* scratch) {
    const s32 body = s->loopend - s->loopstart + 1;
    if (s->version >= 3) {
        s->position = s->loopstart;
        return s->decoder->Feed(s->loopdata, XaBytes(body), body) == 0 && body > 0;
    }
    // One block sequence. The first time, play on from the loop's block after the intro and keep the
    // history there; every later time resume at that block with the kept history and pass over the
    // block's samples before the loop start.
    const s32 block = s->loopstart / XA_BLOCKSAMPLES;
    const s32 blockstart = block * XA_BLOCKSAMPLES;
    const s32 frames = s->loopend - blockstart + 1;
    const bool first = !s->saved;
    if (first) {
        s->history = s->decoder->GetState();
        s->saved = true;
    }
    if (s->decoder->Feed(s->data + block * XA_BLOCKBYTES, XaBytes(frames), frames) != 0) return false;
    s->decoder->SetState(s->history);
    s->position = blockstart;
    if (!first) s->position += Pull(s->decoder, scratch, s->loopstart - blockstart);
    return body > 0;
}

s32 SFILTER_unpackxalf(SFILTER* state, s32 frames, f32* input, f32* output, s32) {
    auto* s = static_cast<UNPACKXALFSTATE*>(state);
    if (s->decoder == nullptr) {
        UNPACKI_zero(output, output + frames);
        return frames;
    }
    if (!s->started) {
        s->started = true;
        const s32 intro = s->loopstart / XA_BLOCKSAMPLES * XA_BLOCKSAMPLES;
        s->decoder->Feed(s->data, XaBytes(intro), intro);
    }
    s32 done = 0;
    bool restarted = false;
    while (done < frames) {
        const s32 got = Pull(s->decoder, output + done, frames - done);
        done += got;
        s->position += got;
        if (got > 0) restarted = false;
        if (done < frames) {
            // A loop that gives nothing twice in a row is damaged: the rest is silence.
            if (restarted || !Restart(s, input)) break;
            restarted = true;
        }
    }
    UNPACKI_zero(output + done, output + frames);
    return frames;
}

s32 SFILTER_unpackxalfgetframe(SFILTER* state, void*) { return static_cast<UNPACKXALFSTATE*>(state)->position; }

void SFILTER_unpackxalfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKXALFSTATE{};
    s->process = SFILTER_unpackxalf;
    s->restore = XaRestore<UNPACKXALFSTATE>;
    s->data = params->data.Get();
    s->loopdata = params->loopdata.Get();
    s->loopend = std::min(params->loopend, params->frames - 1);
    s->loopstart = params->loopstart;
    if (s->loopstart < 0 || s->loopstart > s->loopend) s->loopstart = 0;
    s->version = params->codecversion;
    s->decoder = new CZephXABLKDecf;
    if (s->decoder != nullptr && s->version >= 3) {
        s->started = true;
        s->decoder->Feed(s->data, XaBytes(s->loopstart), s->loopstart);
    }
    params->getframe = SFILTER_unpackxalfgetframe;
}

// --- Packets ---

// Feeds the next packet; false when none is queued.
bool NextPacket(UNPACKXAPFSTATE* s) {
    s32 frames = 0;
    s32 continues = 0;
    const u32 packet = SNDPKTPLAYI_get(s->handle, s->channel, &frames, &continues);
    if (packet == 0) return false;
    if (packet == SNDPKTPLAY_SILENT) {
        s->silent = std::max(frames, 0);
        return true;
    }
    const auto* data = static_cast<const u8*>(Platform::FromConsoleAddress(packet));
    if (s->version <= 2) {
        s->decoder->SetState({Snd::ReadBE16Sample(data), Snd::ReadBE16Sample(data + 2)});
        data += 4;
    }
    s->decoder->Feed(data, XaBytes(frames), frames);
    return true;
}

s32 SFILTER_unpackxapf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    return UNPACKI_pullpackets(static_cast<UNPACKXAPFSTATE*>(state), frames, output, Pull, NextPacket);
}

void SFILTER_unpackxapfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKXAPFSTATE{};
    s->process = SFILTER_unpackxapf;
    s->restore = XaRestore<UNPACKXAPFSTATE>;
    UNPACKI_packetsource(params->voice, &s->handle, &s->channel);
    s->version = params->codecversion;
    s->decoder = new CZephXABLKDecf;
    params->getframe = nullptr;
}

}  // namespace

void MIXI_initunpackxa(void) {
    MIXI_unpacktable()[1] = MIXUNPACKROW{{SFILTER_unpackxafinit, SFILTER_unpackxalfinit, SFILTER_unpackxapfinit},
                                         {sizeof(UNPACKXAFSTATE), sizeof(UNPACKXALFSTATE), sizeof(UNPACKXAPFSTATE)}};
}
