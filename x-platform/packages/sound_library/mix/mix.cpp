// The software mixer's entry points as far as the driver reaches them: it starts, keeps its output
// buffers silent and plays nothing yet. The mixer proper, with its voices, decoders and effects, is
// still to come; the driver already reaches it only through the seven hooks.
#include <cstring>

#include "snd/sndi.h"

MIXINITFN MIXinitfn = nullptr;
MIXRESTOREFN MIXrestorefn = nullptr;
MIXAUDIOSLICEFN MIXaudioslicefn = nullptr;
MIXPLAYINITFN MIXplayinitfn = nullptr;
MIXPLAYFN MIXplayfn = nullptr;
MIXSTOPFN MIXstopfn = nullptr;
MIXSETPITCHFN MIXsetpitchfn = nullptr;

namespace {
s32 gChannels = 0;
}

s32 MIX_create(const MIXCREATE* create) {
    gChannels = create->channels;
    return 0;
}
void MIX_destroy(void) { gChannels = 0; }
void MIX_audioslice(s32** outputs, s32 samples) {
    for (s32 c = 0; c < gChannels; ++c) {
        if (outputs[c] != nullptr) std::memset(outputs[c], 0, sizeof(s32) * static_cast<std::size_t>(samples));
    }
}
s32 MIX_playinit(s32, s32, const void*, const void*, s32, s32, s32, s32, s32) { return SNDERR_NOTIMPLEMENTED; }
void MIX_play(s32) {}
void MIX_stop(s32) {}
void MIX_setpitch(s32, s32) {}
f32* MIX_getwetbuffer(s32) { return nullptr; }
void SNDMIX_setdrygain(s32, s32, f32) {}
void SNDMIX_setwetgain(s32, s32, f32) {}
void MIX_settimemult(s32, u16) {}
void MIX_setlowpass(s32, f32) {}
void MIX_sethighpass(s32, f32) {}
s32 MIX_filteradd(s32, const SNDFILTERDEF*) { return SNDERR_NOTIMPLEMENTED; }
s32 MIX_getframe(s32) { return 0; }
void SNDPKTPLAYI_flushcallbackdata(void) {}

void SNDSYS_linkmaincpumixer(void) {
    MIXinitfn = MIX_create;
    MIXrestorefn = MIX_destroy;
    MIXaudioslicefn = MIX_audioslice;
    MIXplayinitfn = MIX_playinit;
    MIXplayfn = MIX_play;
    MIXstopfn = MIX_stop;
    MIXsetpitchfn = MIX_setpitch;
}

// The layer-3 decoder joins the software mixer's decoders; it has no work to register before them.
void SNDSYS_linkzephlayer3(void) {}
