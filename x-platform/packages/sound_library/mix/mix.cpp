// The software mixer's voices and its frame: chains built per voice, 16-sample gain ramps, stops that
// fade their last sample out over the next frame, wet sends, the effects hook, and the output chains
// that truncate and clamp into the driver's buffers.
#include "mix/mixi.h"
#include "mix/timestretch.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "Common/PlatformTrace.h"

SNDMIXSTATE sndmix{};
// MIX_create sets this as its last step on success, and Voice, MIX_audioslice and MIX_destroy do
// nothing useful until it is true.
bool sndmixready = false;

MIXINITFN MIXinitfn = nullptr;
MIXRESTOREFN MIXrestorefn = nullptr;
MIXAUDIOSLICEFN MIXaudioslicefn = nullptr;
MIXPLAYINITFN MIXplayinitfn = nullptr;
MIXPLAYFN MIXplayfn = nullptr;
MIXSTOPFN MIXstopfn = nullptr;
MIXSETPITCHFN MIXsetpitchfn = nullptr;

// The pointers above start out null, so this has to run before anything calls the mixer through
// them.
void SNDSYS_linkmaincpumixer(void) {
    MIXinitfn = MIX_create;
    MIXrestorefn = MIX_destroy;
    MIXaudioslicefn = MIX_audioslice;
    MIXplayinitfn = MIX_playinit;
    MIXplayfn = MIX_play;
    MIXstopfn = MIX_stop;
    MIXsetpitchfn = MIX_setpitch;
}

// --- Helpers ---

void* MIXI_alloc(s32 size) {
    void* p = SNDMEMI_allocz(size);
    // Zeroed memory matters: null chain and restore pointers are what let MIX_destroy walk a voice
    // block whose setup never finished.
    if (p != nullptr) std::memset(p, 0, static_cast<std::size_t>(size));
    return p;
}

void MIXI_free(void* p) { SNDMEMI_free(p); }

void* SNDI_New(u32 size) { return MIXI_alloc(static_cast<s32>(size)); }
void SNDI_Delete(void* p) { MIXI_free(p); }

// Adds to the destination instead of overwriting it, so that voices sum in a shared buffer.
void mixc(f32* to, const f32* from, f32 gain, s32 frames) {
    for (s32 i = 0; i < frames; ++i) to[i] += gain * from[i];
}

void MIXI_interpolateto0(f32 value, f32* buffer) {
    // Dividing by 17 makes the fade start one step below the held value and end one step above
    // zero: a value of 17 adds 16, 15, down to 1.
    for (s32 k = 0; k < MIX_RAMPSAMPLES; ++k) buffer[k] += value * static_cast<f32>(16 - k) / 17.0f;
}

// The ramp leaves out both end points. From 0 to 17 the gains are 1 to 16, and the caller
// continues at 17 on the next sample, so no gain is repeated.
void MIXI_interpolatemix(f32* to, const f32* from, f32 current, f32 target) {
    const f32 step = (target - current) / 17.0f;
    for (s32 k = 0; k < MIX_RAMPSAMPLES; ++k) to[k] += (current + static_cast<f32>(k + 1) * step) * from[k];
}

namespace {

// Rounds the address up to 64 bytes, then steps on by whole floats: 0x1010 becomes 0x1040. The
// block needs 64 spare bytes, and the offset must be a multiple of 16 floats for the result to
// stay aligned.
f32* Aligned(void* block, std::size_t offset) {
    const uintptr_t at = (reinterpret_cast<uintptr_t>(block) + 63) & ~uintptr_t{63};
    return reinterpret_cast<f32*>(at) + offset;
}

// The size is that of the full derived state, not of SFILTER. Callers write order again after
// running a filter's own init, so the chain position holds whatever that init stores.
SFILTER* NewFilter(s32 size, u16 order, u8 port) {
    auto* f = static_cast<SFILTER*>(MIXI_alloc(size));
    if (f == nullptr) return nullptr;
    f->order = order;
    f->port = port;
    return f;
}

void FreeFilter(SFILTER* f) {
    // The restore hook still needs the filter's state, so it runs before the memory goes.
    if (f->restore != nullptr) f->restore(f);
    MIXI_free(f);
}

void FreeChain(SNDMIXVOICE& v) {
    for (SFILTER* f = v.chain; f != nullptr;) {
        // The link lives inside the filter, so it is read before the filter is freed.
        SFILTER* next = f->input1;
        FreeFilter(f);
        f = next;
    }
    v.chain = nullptr;
    // These shortcuts point into the filters just freed. MIX_setpitch and the filter setters take
    // a non-null one as a live filter to modify.
    v.unpack = v.stretch = nullptr;
    v.pitch = nullptr;
    v.lowpass = nullptr;
    v.highpass = nullptr;
    v.getframe = nullptr;
}

// Unlinks one of the voice's filters from its chain and frees it.
template <typename T>
void Drop(SNDMIXVOICE& v, T*& slot) {
    if (slot == nullptr) return;
    SFILTER_remove(&v.chain, slot);
    FreeFilter(slot);
    // The slot is a reference to the voice's own field, so clearing it makes the next setter call
    // build a new filter.
    slot = nullptr;
}

s32 BusCount() { return Snd::gMaxFxBuses; }

// The order of the tests matters: the bus arrays are read only once the effects globals exist.
bool BusLive(s32 b) { return fxGlobalsCreated && sndfx.state[b] != 0 && sndfx.wet[b] != nullptr; }

// Adds the samples into every output and live bus: ramped from the current to the target gain when
// `ramp`, else at the current gain (silent gains skipped).
void Spread(SNDMIXVOICE& v, const f32* samples, s32 offset, s32 frames, bool ramp) {
    for (s32 b = 0; b < BusCount(); ++b) {
        if (!BusLive(b)) continue;
        // MIXI_interpolatemix covers a fixed 16 samples and ignores the frame count, so ramping is
        // only for a 16-sample block. A gain already at its target takes the cheaper flat path.
        if (ramp && v.curwet[b] != v.tgtwet[b]) {
            MIXI_interpolatemix(sndfx.wet[b] + offset, samples, v.curwet[b], v.tgtwet[b]);
            v.curwet[b] = v.tgtwet[b];
        } else if (v.curwet[b] != 0.0f) {
            sndmix.mix(sndfx.wet[b] + offset, samples, v.curwet[b], frames);
        }
    }
    for (s32 c = 0; c < sndmix.channels; ++c) {
        if (ramp && v.curdry[c] != v.tgtdry[c]) {
            MIXI_interpolatemix(sndmix.accumulator[c] + offset, samples, v.curdry[c], v.tgtdry[c]);
            v.curdry[c] = v.tgtdry[c];
        } else if (v.curdry[c] != 0.0f) {
            sndmix.mix(sndmix.accumulator[c] + offset, samples, v.curdry[c], frames);
        }
    }
}

// Jumps the current gains to their targets without a ramp, for moments when no sound is playing
// that could click.
void SetTargets(SNDMIXVOICE& v) {
    std::copy(std::begin(v.tgtdry), std::end(v.tgtdry), std::begin(v.curdry));
    for (s32 b = 0; b < BusCount(); ++b) v.curwet[b] = v.tgtwet[b];
}

// Asks the head of the chain for samples, which arrive in work[1]. A negative count means the
// chain has ended. Zero means nothing this time, and a voice with no chain also gives zero, so it
// stays in play silently.
s32 Pull(SNDMIXVOICE& v, s32 frames) {
    SFILTER* head = v.chain;
    if (head == nullptr) return 0;
    return head->process(head, frames, sndmix.work[0], sndmix.work[1], 0);
}

void EndVoice(s32 mixchan) {
    // Stopping comes first, so the slot is already idle, with its fade stored, when the owner's
    // callback runs.
    MIX_stop(mixchan);
    if (sndmix.voicefree != nullptr) sndmix.voicefree(mixchan);
}

// The gain ramp: 16 frames at gains moving to their targets. -1 when the chain ended.
s32 SNDMIXI_volramp(SNDMIXVOICE& v) {
    const s32 n = Pull(v, MIX_RAMPSAMPLES);
    if (n < 0) return -1;
    if (n == 0) {
        SetTargets(v);
        return 0;
    }
    // Kept before any gain is applied. MIX_stop scales it by the current gains to work out where
    // the fade must start.
    v.last = sndmix.work[1][n - 1];
    Spread(v, sndmix.work[1], 0, MIX_RAMPSAMPLES, true);
    return 0;
}

// Renders one voice in one or two pulls. With changed gains, a 96-frame request becomes 16 ramped
// samples and then 80 at flat gain from offset 16. Without a change it is a single pull of 96.
void RenderVoice(s32 mixchan, s32 frames) {
    SNDMIXVOICE& v = sndmix.voices[mixchan];
    s32 offset = 0;
    if (v.gainschanged) {
        v.gainschanged = 0;
        if (SNDMIXI_volramp(v) < 0) {
            EndVoice(mixchan);
            return;
        }
        offset = MIX_RAMPSAMPLES;
    }
    const s32 n = Pull(v, frames - offset);
    if (n < 0) {
        EndVoice(mixchan);
        return;
    }
    if (n == 0) return;
    v.last = sndmix.work[1][n - 1];
    Spread(v, sndmix.work[1], offset, n, false);
}

// Gives each output a chain of two: the integer converter at order 0 as the head, which
// MIX_audioslice calls, and at 0xFFFF the source that feeds it from the accumulator. On failure,
// channels already built stay linked for MIX_destroy to free.
bool BuildOutputChains() {
    for (s32 c = 0; c < sndmix.channels; ++c) {
        SFILTER* converter = NewFilter(sizeof(FT24_32STATE), 0, 0);
        SFILTER* source = NewFilter(sizeof(SRCSTATE), 0xFFFF, 0);
        if (converter == nullptr || source == nullptr) {
            MIXI_free(converter);
            MIXI_free(source);
            return false;
        }
        SFILTER_ft24_32init(converter);
        SFILTER_createSOURCE(source);
        converter->order = 0;
        source->order = 0xFFFF;
        SFILTER_add(&sndmix.outchain[c], converter);
        SFILTER_add(&sndmix.outchain[c], source);
        sndmix.outsource[c] = static_cast<SRCSTATE*>(source);
    }
    return true;
}

// The shared check for the entry points: a channel out of range, or a mixer not yet created, gives
// null.
SNDMIXVOICE* Voice(s32 mixchan) {
    if (!sndmixready || mixchan < 0 || mixchan >= sndmix.maxvoices) return nullptr;
    return &sndmix.voices[mixchan];
}

}  // namespace

// --- Life ---

s32 MIX_create(const MIXCREATE* create) {
    if (sndmixready) MIX_destroy();
    // Wiping the state would lose whatever is installed in this row, so it is carried across.
    // MIX_destroy does the same, which lets the row outlive repeated create and destroy cycles.
    const MIXUNPACKROW layer3 = sndmix.unpack[5];
    sndmix = SNDMIXSTATE{};
    sndmix.unpack[5] = layer3;
    sndmix.rate = create->rate;
    sndmix.voicefree = create->voicefree;
    sndmix.maxvoices = create->maxvoices;
    sndmix.channels = std::min<u8>(create->channels, MIX_MAXOUTPUTS);
    Snd::CODASetNew(SNDI_New);
    Snd::CODASetDelete(SNDI_Delete);
    // Has to follow the wipe, since it puts back the mix function that Spread calls.
    MIX_reset();
    // Work buffers and accumulators in one block, each 64-byte aligned.
    constexpr s32 kWork = 432;
    // Two work buffers plus one frame per output, in floats. The allocation turns this into bytes
    // and adds the 64 that Aligned may use up.
    const s32 floats = 2 * kWork + MIX_FRAMESAMPLES * sndmix.channels;
    sndmix.buffers = MIXI_alloc(floats * 4 + 64);
    const s32 buses = Snd::gMaxFxBuses;
    // Each voice also gets two floats per bus, its current and target wet gains, stored behind the
    // voice array in the same block.
    const s32 voicebytes = sndmix.maxvoices * static_cast<s32>(sizeof(SNDMIXVOICE) + 2 * sizeof(f32) * buses);
    // The floor of 16 bytes keeps a mixer with no voices from asking for an empty block, so null
    // here means the heap is full.
    sndmix.voices = static_cast<SNDMIXVOICE*>(MIXI_alloc(std::max(voicebytes, 16)));
    if (sndmix.buffers == nullptr || sndmix.voices == nullptr || !MIX_createFxglobals() || !BuildOutputChains()) {
        // MIX_destroy returns at once unless this is set, and the partly built state would then
        // leak.
        sndmixready = true;
        MIX_destroy();
        PlatformTrace("MIX_create - WARNING the sound heap has no room for the software mixer\n");
        return SNDERR_NOMEMORY;
    }
    sndmix.work[0] = Aligned(sndmix.buffers, 0);
    sndmix.work[1] = Aligned(sndmix.buffers, kWork);
    for (s32 c = 0; c < sndmix.channels; ++c) sndmix.accumulator[c] = Aligned(sndmix.buffers, 2 * kWork + MIX_FRAMESAMPLES * c);
    auto* gains = reinterpret_cast<f32*>(sndmix.voices + sndmix.maxvoices);
    for (s32 i = 0; i < sndmix.maxvoices; ++i) {
        SNDMIXVOICE* v = new (&sndmix.voices[i]) SNDMIXVOICE{};
        // With 4 buses, voice 1 has its current gains at floats 8 to 11 and its targets at 12 to
        // 15.
        v->curwet = gains + 2 * buses * i;
        v->tgtwet = v->curwet + buses;
    }
    MIXI_initunpack16();
    MIXI_initunpackxa();
    MIXI_initunpackmt();
    sndmixready = true;
    return 0;
}

void MIX_destroy(void) {
    if (!sndmixready) return;
    SNDSYS_entercritical();
    // The voice array is null when its own allocation was what failed in MIX_create.
    for (s32 i = 0; sndmix.voices != nullptr && i < sndmix.maxvoices; ++i) FreeChain(sndmix.voices[i]);
    MIX_destroyFxglobals();
    for (s32 c = 0; c < MIX_MAXOUTPUTS; ++c) {
        for (SFILTER* f = sndmix.outchain[c]; f != nullptr;) {
            SFILTER* next = f->input1;
            FreeFilter(f);
            f = next;
        }
    }
    MIXI_free(sndmix.voices);
    MIXI_free(sndmix.buffers);
    const MIXUNPACKROW layer3 = sndmix.unpack[5];
    sndmix = SNDMIXSTATE{};
    sndmix.unpack[5] = layer3;
    sndmixready = false;
    SNDSYS_leavecritical();
}

void MIX_reset(void) {
    sndmix.mix = mixc;
    sndmix.pcm = decode16x87;
    sndmix.resetvalue = 192;
}

// --- Voices ---

s32 MIX_playinit(s32 mixchan, s32 format, s32 kind, const MIXPLAYINITPARAMS* params) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr) return SNDERR_BADHANDLE;
    FreeChain(*v);
    v->state = 0;
    const u8 port = static_cast<u8>(params->channel);
    const s32 row = MIXI_unpackrow(format);
    // A packet stream takes its own variant whatever the loop fields say. A memory sample with a
    // loop end of 100 takes the looping variant, and with 0 the plain one.
    const s32 variant = kind == MIXPLAY_PACKET ? UNPACK_PF : (kind == MIXPLAY_MEMORY && params->loopend > 0 ? UNPACK_LF : UNPACK_F);
    const MIXUNPACKROW* entry = row >= 0 ? &sndmix.unpack[row] : nullptr;
    if (entry != nullptr && entry->init[variant] != nullptr) {
        SFILTER* unpack = NewFilter(entry->size[variant], MIXORDER_UNPACK, port);
        if (unpack == nullptr) return SNDERR_NOMEMORY;
        UNPACKINITPARAMS init{};
        init.data = params->data.Get();
        init.loopdata = params->loopdata.Get();
        init.channels = params->channels;
        init.frames = params->frames;
        init.loopstart = params->loopstart;
        init.loopend = params->loopend;
        init.decode = 1;
        // Mixer voices are numbered after the DSP ones: with 64 DSP voices, mixer channel 3 is
        // voice 67.
        init.voice = mixchan + SNDI_dspvoices();
        init.codecversion = params->codecversion;
        entry->init[variant](unpack, &init);
        unpack->order = MIXORDER_UNPACK;
        unpack->port = port;
        v->getframe = init.getframe;
        v->unpack = unpack;
        SFILTER_add(&v->chain, unpack);
    }
    if (params->stretch) {
        SFILTER* stretch = NewFilter(sizeof(TIMESTRETCHSTATE), MIXORDER_STRETCH, port);
        if (stretch == nullptr) {
            FreeChain(*v);
            return SNDERR_NOMEMORY;
        }
        SFILTER_timestretchinit(stretch, params->stretch.Get(), params->stretchsize,
                                kind == MIXPLAY_PACKET ? mixchan + SNDI_dspvoices() : -1);
        stretch->order = MIXORDER_STRETCH;
        stretch->port = port;
        v->stretch = stretch;
        SFILTER_add(&v->chain, stretch);
    }
    v->state = 1;
    return 0;
}

void MIX_play(s32 mixchan) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->state == 0) return;
    v->last = 0.0f;
    // Gains set between MIX_playinit and this call apply from the first sample instead of ramping
    // in.
    SetTargets(*v);
    v->gainschanged = 0;
    v->state = 2;
}

void MIX_stop(s32 mixchan) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->state == 0) return;
    // Adds rather than assigns, because several voices may stop before the next frame. A last
    // sample of 1000 at gain 0.5 leaves 500 pending, which MIX_audioslice then fades from about
    // 471 to 29. This must come before FreeChain and the clearing of the last sample.
    for (s32 b = 0; fxGlobalsCreated && b < BusCount(); ++b) sndfx.pending[b] += v->last * v->curwet[b];
    for (s32 c = 0; c < sndmix.channels; ++c) sndmix.pending[c] += v->last * v->curdry[c];
    FreeChain(*v);
    v->last = 0.0f;
    v->state = 0;
}

// Only moves the target. The next rendered frame ramps to it, so several calls between frames cost
// a single ramp.
void SNDMIX_setdrygain(s32 mixchan, s32 output, f32 gain) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || output < 0 || output >= sndmix.channels) return;
    v->tgtdry[output] = gain;
    v->gainschanged = 1;
}

void SNDMIX_setwetgain(s32 mixchan, s32 bus, f32 gain) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || bus < 0 || bus >= BusCount()) return;
    v->tgtwet[bus] = gain;
    v->gainschanged = 1;
}

void MIX_setpitch(s32 mixchan, s32 pitch) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->state == 0) return;
    if (v->pitch == nullptr) {
        SFILTER* f = NewFilter(sizeof(RSFSTATE), MIXORDER_PITCH, 0);
        if (f == nullptr) return;
        SFILTER_rsfinit(f, 0, 0);
        f->order = MIXORDER_PITCH;
        v->pitch = static_cast<RSFSTATE*>(f);
        SFILTER_add(&v->chain, f);
    }
    // The lower bound keeps zero and negative pitches from reaching the unsigned cast.
    SFILTER_rsfsetpitch(v->pitch, static_cast<u32>(std::clamp(pitch, 1, 0x40000)));
}

void MIX_settimemult(s32 mixchan, u16 ratio) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->stretch == nullptr) return;
    SFILTER_timestretchsetratio(v->stretch, ratio);
}

void MIX_sethighpass(s32 mixchan, f32 cutoff) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->state == 0) return;
    // Written as a negated test so that NaN also removes the filter, along with zero and negative
    // cutoffs.
    if (!(cutoff > 0.0f)) {
        Drop(*v, v->highpass);
        return;
    }
    if (v->highpass == nullptr) {
        SFILTER* f = NewFilter(sizeof(HPFSTATE), MIXORDER_HIGHPASS, 0);
        if (f == nullptr) return;
        SFILTER_createHPFFIR8(f);
        f->order = MIXORDER_HIGHPASS;
        v->highpass = static_cast<HPFSTATE*>(f);
        SFILTER_add(&v->chain, f);
    }
    // Both values carry 8 fraction bits: a cutoff of 100.5 becomes 25728.
    const s32 params[] = {static_cast<s32>(cutoff * 256.0f), static_cast<s32>(sndmix.rate * 256)};
    SFILTER_modifyHPFFIR8(v->highpass, params);
}

void MIX_setlowpass(s32 mixchan, f32 fraction) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->state == 0) return;
    if (!(fraction < 1.0f)) {
        Drop(*v, v->lowpass);
        return;
    }
    if (v->lowpass == nullptr) {
        SFILTER* f = NewFilter(sizeof(LPFRCSTATE), MIXORDER_LOWPASS, 0);
        if (f == nullptr) return;
        SFILTER_createLPFRC(f);
        f->order = MIXORDER_LOWPASS;
        v->lowpass = static_cast<LPFRCSTATE*>(f);
        SFILTER_add(&v->chain, f);
    }
    // A negative fraction would make the recursion grow without bound: it closes the filter instead.
    const f32 clamped = std::max(fraction, 0.0f);
    // The cutoff is scaled by 128 and the rate by 256, so a fraction of 1.0 stands for half the
    // sample rate. At 32000, a fraction of 0.5 gives 2048000 against 8192000, a quarter of the
    // rate.
    const s32 params[] = {SNDI_ftoiround(clamped * static_cast<f32>(sndmix.rate)) * 128, static_cast<s32>(sndmix.rate * 256), 256};
    SFILTER_modifyLPFRC(v->lowpass, params);
}

s32 MIX_filteradd(s32 mixchan, const SNDFILTERDEF* def) {
    SNDMIXVOICE* v = Voice(mixchan);
    // The state must at least hold the SFILTER header, which is written below.
    if (v == nullptr || def == nullptr || def->statesize < static_cast<s32>(sizeof(SFILTER))) return SNDERR_BADHANDLE;
    SFILTER* f = NewFilter(def->statesize, def->order, 0);
    if (f == nullptr) return SNDERR_NOMEMORY;
    if (def->create != nullptr) def->create(f, def->user, 0);
    // Set after the create hook, so the definition's values win over anything the hook stored. The
    // voice keeps no separate pointer to this filter; it lives until the whole chain is freed, so
    // add it after MIX_playinit.
    f->order = def->order;
    f->process = def->process;
    f->restore = def->restore;
    SFILTER_add(&v->chain, f);
    return 0;
}

s32 MIX_getframe(s32 mixchan) {
    SNDMIXVOICE* v = Voice(mixchan);
    if (v == nullptr || v->getframe == nullptr || v->unpack == nullptr) return -1;
    return v->getframe(v->unpack, &sndmix);
}

SNDMIXVOICE* MIXI_voice(s32 mixchan) { return Voice(mixchan); }
s32 MIXI_outputs(void) { return sndmixready ? sndmix.channels : 0; }

SNDMIXSTATS MIXI_stats(void) {
    SNDMIXSTATS s{};
    if (!sndmixready) return s;
    s.frames = sndmix.frames;
    s.busy = sndmix.busy;
    s.busiest = sndmix.busiest;
    for (s32 b = 0; fxGlobalsCreated && b < BusCount(); ++b) s.buses += sndfx.buses[b] != nullptr ? 1u : 0u;
    return s;
}

// --- The frame ---

void MIX_audioslice(s32** outputs, s32 frames) {
    if (!sndmixready) return;
    // The buffers hold one frame, so a longer request is cut to that.
    frames = std::clamp(frames, 0, MIX_FRAMESAMPLES);
    MIXI_takeauxsends();
    for (s32 b = 0; fxGlobalsCreated && b < BusCount(); ++b) {
        // A fade waiting on a bus that is not live is kept, not dropped. Voices that end later in
        // this call add to the pending values after this point, so their fades start in the next
        // frame.
        if (!BusLive(b) || sndfx.pending[b] == 0.0f) continue;
        MIXI_interpolateto0(sndfx.pending[b], sndfx.wet[b]);
        sndfx.pending[b] = 0.0f;
    }
    for (s32 c = 0; c < sndmix.channels; ++c) {
        std::fill_n(sndmix.accumulator[c], MIX_FRAMESAMPLES, 0.0f);
        if (sndmix.pending[c] != 0.0f) MIXI_interpolateto0(sndmix.pending[c], sndmix.accumulator[c]);
        sndmix.pending[c] = 0.0f;
    }
    u32 busy = 0;
    for (s32 i = 0; i < sndmix.maxvoices; ++i) {
        if (sndmix.voices[i].state != 2) continue;
        RenderVoice(i, frames);
        // Tested again because RenderVoice may just have ended the voice; only those still playing
        // count as busy.
        if (sndmix.voices[i].state == 2) ++busy;
    }
    sndmix.busy = busy;
    sndmix.busiest = std::max(sndmix.busiest, busy);
    // Runs after the voices have filled the wet buses and before the accumulators are converted,
    // so what it adds to the accumulators is heard in this same frame.
    if (sndmix.fxhook != nullptr) sndmix.fxhook(frames);
    for (s32 c = 0; c < sndmix.channels; ++c) {
        if (outputs[c] == nullptr) continue;
        // The source is pointed back at the start of the accumulator every frame, before the
        // converter pulls from it.
        SFILTER_initSOURCE(sndmix.outsource[c], sndmix.accumulator[c], MIX_FRAMESAMPLES);
        SFILTER* head = sndmix.outchain[c];
        // The converter writes 32-bit integers into the driver's buffer.
        head->process(head, frames, sndmix.work[0], reinterpret_cast<f32*>(outputs[c]), 0);
    }
    ++sndmix.frames;
}
