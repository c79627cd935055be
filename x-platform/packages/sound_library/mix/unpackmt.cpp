// The MT speech codec's unpack filters (formats 4 and 22): a sample in memory played once (f) or
// looped (lf), and the packets of a packet player (pf). The attribute's codec version above 2 selects
// the codec's byte-aligned variant with lead bytes.
#include <new>

#include "codec/mtdec.h"
#include "mix/unpackcoded.h"
#include "platform/console_memory.h"

namespace {

using Snd::CMTBLKDecf;

// MT frames have no fixed size; a sample in memory is bounded only by its bank.
constexpr s32 kUnbounded = 0x7FFFFFFF;

s32 CodecVersion(s32 attributeVersion) { return attributeVersion > 2 ? 1 : 0; }

struct UNPACKMTFSTATE : SFILTER {
    CMTBLKDecf* decoder;
    s32 position;
    s32 end;
};

struct UNPACKMTLFSTATE : SFILTER {
    CMTBLKDecf* decoder;
    const u8* loopdata;
    s32 position;
    s32 loopstart;
    s32 loopend;
};

struct UNPACKMTPFSTATE : SFILTER {
    CMTBLKDecf* decoder;
    s32 handle;
    s32 channel;
    s32 version;
    s32 produced;  // since the last report
    s32 silent;    // frames left of a packet without samples
};

template <typename State>
void MtRestore(SFILTER* state) {
    auto* s = static_cast<State*>(state);
    delete s->decoder;
    s->decoder = nullptr;
}

s32 Pull(CMTBLKDecf* decoder, f32* output, s32 frames) {
    if (decoder == nullptr) return 0;
    f32* p = output;
    return decoder->Decode(&p, frames);
}

// --- One-shot ---

s32 SFILTER_unpackmtf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<UNPACKMTFSTATE*>(state);
    if (s->position >= s->end) return -1;
    const s32 got = Pull(s->decoder, output, frames);
    UNPACKI_zero(output + got, output + frames);
    s->position += frames;
    return frames;
}

s32 SFILTER_unpackmtfgetframe(SFILTER* state, void*) { return static_cast<UNPACKMTFSTATE*>(state)->position; }

void SFILTER_unpackmtfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKMTFSTATE{};
    s->process = SFILTER_unpackmtf;
    s->restore = MtRestore<UNPACKMTFSTATE>;
    s->end = std::max(params->frames, 0);
    s->decoder = new CMTBLKDecf;
    if (s->decoder != nullptr) {
        s->decoder->SetState({0, 0, 1});
        s->decoder->SetCodecVersion(CodecVersion(params->codecversion));
        s->decoder->Feed(params->data.Get(), kUnbounded, s->end);
    }
    params->getframe = SFILTER_unpackmtfgetframe;
}

// --- Looped ---

s32 SFILTER_unpackmtlf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    auto* s = static_cast<UNPACKMTLFSTATE*>(state);
    s32 done = 0;
    bool restarted = false;
    while (done < frames && s->decoder != nullptr) {
        const s32 got = Pull(s->decoder, output + done, frames - done);
        done += got;
        s->position += got;
        if (got > 0) restarted = false;
        if (done == frames) break;
        // A loop body that gives nothing twice in a row is damaged: the rest is silence.
        const s32 body = s->loopend - s->loopstart + 1;
        if (restarted || body <= 0) break;
        s->decoder->SetState({0, 0, 1});
        s->decoder->Feed(s->loopdata, kUnbounded, body);
        s->position = s->loopstart;
        restarted = true;
    }
    UNPACKI_zero(output + done, output + frames);
    return frames;
}

s32 SFILTER_unpackmtlfgetframe(SFILTER* state, void*) { return static_cast<UNPACKMTLFSTATE*>(state)->position; }

void SFILTER_unpackmtlfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKMTLFSTATE{};
    s->process = SFILTER_unpackmtlf;
    s->restore = MtRestore<UNPACKMTLFSTATE>;
    s->loopdata = params->loopdata.Get();
    s->loopend = std::min(params->loopend, params->frames - 1);
    s->loopstart = params->loopstart;
    if (s->loopstart < 0 || s->loopstart > s->loopend) s->loopstart = 0;
    s->decoder = new CMTBLKDecf;
    if (s->decoder != nullptr) s->decoder->Feed(params->data.Get(), kUnbounded, s->loopstart);
    params->getframe = SFILTER_unpackmtlfgetframe;
}

// --- Packets ---

// Feeds the next packet; false when none is queued.
bool NextPacket(UNPACKMTPFSTATE* s) {
    s32 frames = 0;
    s32 continues = 0;
    const u32 packet = SNDPKTPLAYI_get(s->handle, s->channel, &frames, &continues);
    if (packet == 0) return false;
    if (packet == SNDPKTPLAY_SILENT) {
        s->silent = std::max(frames, 0);
        return true;
    }
    const auto* data = static_cast<const u8*>(Platform::FromConsoleAddress(packet));
    Snd::MTFSTATE state{};
    s->decoder->GetState(&state);
    state.reset = continues != 0 ? 0 : 1;
    if (continues == 0 && s->version >= 3) state.waiting = 0;
    s->decoder->SetState(state);
    s->decoder->SetCodecVersion(CodecVersion(s->version));
    s->decoder->Feed(data + 1, kUnbounded, frames);
    return true;
}

s32 SFILTER_unpackmtpf(SFILTER* state, s32 frames, f32*, f32* output, s32) {
    return UNPACKI_pullpackets(static_cast<UNPACKMTPFSTATE*>(state), frames, output, Pull, NextPacket);
}

void SFILTER_unpackmtpfinit(SFILTER* state, UNPACKINITPARAMS* params) {
    auto* s = new (state) UNPACKMTPFSTATE{};
    s->process = SFILTER_unpackmtpf;
    s->restore = MtRestore<UNPACKMTPFSTATE>;
    UNPACKI_packetsource(params->voice, &s->handle, &s->channel);
    s->version = params->codecversion;
    s->decoder = new CMTBLKDecf;
    params->getframe = nullptr;
}

}  // namespace

// Formats 4 and 22 share the filters.
void MIXI_initunpackmt(void) {
    const MIXUNPACKROW row{{SFILTER_unpackmtfinit, SFILTER_unpackmtlfinit, SFILTER_unpackmtpfinit},
                           {sizeof(UNPACKMTFSTATE), sizeof(UNPACKMTLFSTATE), sizeof(UNPACKMTPFSTATE)}};
    MIXI_unpacktable()[2] = row;
    MIXI_unpacktable()[3] = row;
}
