// Voices: allocation, handles, the controls, pitch and volume, and the 100 Hz envelope and LFO steps.
#include "snd/sndvoice.h"

#include <climits>
#include <utility>


namespace {

// Every allocation attempt moves it on, so a stale handle never names a reused voice.
s32 gHandleCounter = 0;
// Voices picked by the current SNDVOICEI_alloc call. They are noted here before any of them
// changes, so that BestVoice does not pick the same one twice.
s16 gReserved[6] = {-1, -1, -1, -1, -1, -1};
SNDVOICESTATS gStats{};

CHANPUB& Voice(s32 v) { return sndgs.voices[v]; }

bool IsBusy(s32 v) { return Voice(v).state != 0; }

// Fills out, which needs room for six entries, with the voices of one layer. Entry 0 is the master
// itself and the rest come from its chan table.
s32 LayerChannels(s32 master, s16* out) {
    const CHANPUB& m = Voice(master);
    const s32 n = m.nchan < 1 ? 1 : (m.nchan > 6 ? 6 : m.nchan);
    for (s32 c = 0; c < n; ++c) out[c] = c == 0 ? static_cast<s16>(master) : m.chan[c];
    return n;
}

// Without steal it takes the idle voice with the oldest stamp. With steal it takes the lowest
// priority, then the oldest stamp, and passes over voices above limit or above 100, so a priority
// of 101 or more can't be stolen. Both passes skip the reserved voices.
s32 BestVoice(s32 first, s32 end, s32 filled, bool steal, s32 limit) {
    s32 best = -1;
    for (s32 v = first; v < end; ++v) {
        if (SNDVOICEI_isreserved(v, filled)) continue;
        const CHANPUB& c = Voice(v);
        if (!steal) {
            if (c.state != 0) continue;
            if (best < 0 || c.stamp < Voice(best).stamp) best = v;
            continue;
        }
        if (c.priority > 100 || c.priority > limit) continue;
        if (best < 0 || c.priority < Voice(best).priority ||
            (c.priority == Voice(best).priority && c.stamp < Voice(best).stamp)) {
            best = v;
        }
    }
    return best;
}

void Release(CHANPUB& v) {
    v.state = 0;
    v.group = 0;
    v.leader = 0;
    v.handle = -1;
    // From here on the stamp is the time of release, which lets BestVoice reuse the voice that has
    // been idle longest.
    v.stamp = sndgs.ticks100hz;
}

// A voice as its new owner finds it: no bank, held at full level by the default envelope, no curves
// or LFOs of the sound it played before.
void Fresh(CHANPUB& c) {
    c.patchidx = -1;
    c.bankidx = -1;
    c.envelope = nullptr;
    c.envsegs = 1;
    c.envseg = 0;
    c.envrelease = -1;
    c.envcount = INT_MAX;
    c.envlevel = 127 << 16;
    c.envstep = 0;
    c.volcurve = c.bendcurve = c.vlfo = c.plfo = nullptr;
    c.vlfolen = c.plfolen = c.vlfopos = c.plfopos = 0;
    c.pitchmult = SND_UNITY;
    c.timemult = SND_UNITY;
    c.pitchlin = 0;
}

// Integer volume steps the envelope and LFOs make, applied to every channel voice of a layer.
void ApplyVolume(s32 v) {
    iSNDcalcvol(v);
    Snd::Hal::SetVol(v);
}

s32 ReadBe32(const u8* p) {
    return static_cast<s32>((u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]});
}

}  // namespace

const u8 snddefaultenvelope[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0, 0, 0, 127};

// Indexed by iSNDdetunetolinear in steps of 1/256 octave. An entry is the fraction, in 256ths,
// that is added to 1 to get the frequency ratio within that octave.
const u8 sndcents[256] = {
    0,   1,   2,   2,   3,   4,   4,   5,   6,   7,   7,   8,   9,   9,   10,  11,  12,  12,  13,  14,  14,  15,
    16,  17,  17,  18,  19,  20,  20,  21,  22,  23,  23,  24,  25,  26,  26,  27,  28,  29,  30,  30,  31,  32,
    33,  33,  34,  35,  36,  37,  37,  38,  39,  40,  41,  41,  42,  43,  44,  45,  45,  46,  47,  48,  49,  50,
    50,  51,  52,  53,  54,  55,  55,  56,  57,  58,  59,  60,  61,  61,  62,  63,  64,  65,  66,  67,  67,  68,
    69,  70,  71,  72,  73,  74,  75,  75,  76,  77,  78,  79,  80,  81,  82,  83,  84,  85,  86,  86,  87,  88,
    89,  90,  91,  92,  93,  94,  95,  96,  97,  98,  99,  100, 101, 102, 103, 104, 105, 106, 107, 108, 108, 109,
    110, 111, 112, 113, 114, 115, 116, 117, 119, 120, 121, 122, 123, 124, 125, 126, 127, 128, 129, 130, 131, 132,
    133, 134, 135, 136, 137, 138, 139, 140, 142, 143, 144, 145, 146, 147, 148, 149, 150, 151, 152, 154, 155, 156,
    157, 158, 159, 160, 161, 163, 164, 165, 166, 167, 168, 169, 171, 172, 173, 174, 175, 176, 178, 179, 180, 181,
    182, 183, 185, 186, 187, 188, 189, 191, 192, 193, 194, 196, 197, 198, 199, 200, 202, 203, 204, 205, 207, 208,
    209, 210, 212, 213, 214, 216, 217, 218, 219, 221, 222, 223, 225, 226, 227, 229, 230, 231, 232, 234, 235, 236,
    238, 239, 240, 242, 243, 245, 246, 247, 249, 250, 251, 253, 254, 255};

// --- Allocation and handles ---

SNDVOICESTATS SNDVOICEI_stats(void) { return gStats; }
void SNDVOICEI_resetstats(void) { gStats = SNDVOICESTATS{}; }

bool SNDVOICEI_isreserved(s32 voice, s32 count) {
    for (s32 i = 0; i < count && i < 6; ++i) {
        if (gReserved[i] == voice) return true;
    }
    return false;
}

s32 SNDVOICEI_alloc(s32 n, s32 priority, s32* handle, s32 first, s32 end) {
    for (s16& r : gReserved) r = -1;
    // Steps of 256 leave the low byte free for the master's index: counter 512 with voice 5 makes
    // handle 517, and SNDVOICEI_get masks the 5 out again.
    gHandleCounter += 256;
    if (gHandleCounter < 0) gHandleCounter = 0;
    if (n < 1 || n > 6) return SNDERR_NOFREESLOT;
    s32 filled = 0;
    while (filled < n) {
        const s32 v = BestVoice(first, end, filled, false, 0);
        if (v < 0) break;
        gReserved[filled++] = static_cast<s16>(v);
    }
    // For priority 50, voices up to 50 may be stolen with stealequal set, and up to 49 without it.
    const s32 limit = sndgs.opts.set.stealequal ? priority : priority - 1;
    while (filled < n) {
        const s32 v = BestVoice(first, end, filled, true, limit);
        if (v < 0) break;
        gReserved[filled++] = static_cast<s16>(v);
    }
    // Until this point no voice has been touched, so a request that can't be filled completely
    // stops no sound.
    if (filled < n) return SNDERR_NOFREESLOT;
    // Sorted so that the lowest voice becomes the master and the channels follow in rising order.
    for (s32 i = 1; i < n; ++i) {
        for (s32 j = i; j > 0 && gReserved[j - 1] > gReserved[j]; --j) std::swap(gReserved[j - 1], gReserved[j]);
    }
    const s32 master = gReserved[0];
    *handle = gHandleCounter | master;
    for (s32 i = 0; i < n; ++i) {
        const s32 v = gReserved[i];
        ++gStats.allocated;
        if (IsBusy(v)) {
            ++gStats.stolen;
            const CHANPUB& victim = Voice(v);
            // A stolen voice may be one channel of a wider sound. Stopping through its master's
            // handle ends that whole sound instead of leaving it with a channel missing.
            SNDstop(victim.master >= 0 ? Voice(victim.master).handle : victim.handle);
            // A victim the driver did not give back is taken all the same.
            if (IsBusy(v)) Release(Voice(v));
        }
        CHANPUB& c = Voice(v);
        c.state = 1;
        c.stamp = sndgs.ticks100hz;
        c.priority = static_cast<u8>(priority);
        c.group = 0;
        c.leader = 0;
        Fresh(c);
    }
    CHANPUB& m = Voice(master);
    // The new handle is stored after the stealing loop, so no stop made there can reach the new
    // sound. The other channels get handle -1 and a link to the master, so they are controlled
    // through it.
    m.handle = *handle;
    m.master = -1;
    for (s32 c = 0; c < 6; ++c) m.chan[c] = -1;
    m.chan[0] = static_cast<s16>(master);
    m.nchan = static_cast<u8>(n);
    for (s32 i = 1; i < n; ++i) {
        CHANPUB& c = Voice(gReserved[i]);
        m.chan[i] = gReserved[i];
        c.handle = -1;
        c.master = static_cast<s16>(master);
    }
    return master;
}

// In a group, the leader's handle stands for all layers, so a leader that ends first is parked in
// state 2 and keeps its handle and group. With layers A (leader) and B, freeing A parks it;
// freeing B then finds two busy masters and a parked leader, and releases both. A voice without a
// group is released at once.
void SNDVOICEI_free(s32 v) {
    if (sndgs.voices == nullptr || v < 0 || v >= sndgs.totalvoices) return;
    CHANPUB& voice = Voice(v);
    if (voice.group == 0) {
        Release(voice);
        return;
    }
    s32 busy = 0;
    s32 leader = -1;
    for (s32 i = 0; i < sndgs.totalvoices; ++i) {
        const CHANPUB& c = Voice(i);
        if (c.group != voice.group || c.master >= 0 || c.state == 0) continue;
        ++busy;
        if (c.leader) leader = i;
    }
    if (busy > 1 && leader >= 0) {
        if (Voice(leader).state == 2 && v != leader && busy == 2) {
            Release(voice);
            Release(Voice(leader));
            return;
        }
        if (v == leader && voice.state == 1) {
            voice.state = 2;
            return;
        }
    }
    Release(voice);
}

void SNDI_freevoice(s32 voice) { SNDVOICEI_free(voice); }

// The low byte picks the voice and the full handle must still match, so a handle from before a
// reuse is refused. A parked leader in state 2 is accepted, which keeps its group reachable.
s32 SNDVOICEI_get(s32 handle) {
    if (handle < 0 || sndgs.voices == nullptr) return SNDERR_BADHANDLE;
    const s32 v = handle & 0xFF;
    if (v >= sndgs.totalvoices) return SNDERR_BADHANDLE;
    const CHANPUB& c = Voice(v);
    if (c.state == 0 || c.handle != handle) return SNDERR_BADHANDLE;
    return v;
}

// Steps through the layers that belong to v: start *k at -1 and call until the result is negative.
// An ungrouped voice yields itself once. In a group just the masters in state 1 are returned, so a
// parked leader is passed over while its group number still leads to the other layers.
s32 iSNDpatchkey(s32 v, s32* k) {
    const u8 group = Voice(v).group;
    if (group == 0) {
        if (*k != -1) return -1;
        *k = v;
        return v;
    }
    for (s32 i = *k + 1; i < sndgs.totalvoices; ++i) {
        const CHANPUB& c = Voice(i);
        if (c.group == group && c.state == 1 && c.handle >= 0) {
            *k = i;
            return i;
        }
    }
    return -1;
}

// --- Controls ---

s32 SNDover(s32 handle) { return SNDVOICEI_get(handle) < 0 ? 1 : 0; }

s32 SNDvol(s32 handle, s32 vol) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    const f32 level = static_cast<f32>(vol) / 127.0f;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        s16 channels[6];
        const s32 n = LayerChannels(layer, channels);
        for (s32 c = 0; c < n; ++c) {
            CHANPUB& voice = Voice(channels[c]);
            // Cleared before the comparison, so that a running fade ends even when the level
            // already equals the requested one.
            voice.fadestep = 0.0f;
            if (voice.level == level) continue;
            voice.level = level;
            ApplyVolume(channels[c]);
        }
    }
    return v;
}

s32 SNDCTRL_getprogvol(s32 handle) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    return SNDI_ftoiround(Voice(v).level * 127.0f);
}

s32 SNDfxlevel(s32 handle, s32 bus, s32 level) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    if (bus < 0 || bus >= Snd::gMaxFxBuses) return SNDERR_UNSUPPORTED;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        s16 channels[6];
        const s32 n = LayerChannels(layer, channels);
        for (s32 c = 0; c < n; ++c) {
            Voice(channels[c]).fxgain[bus] = static_cast<f32>(level) / 127.0f;
            SNDPLATFORM_setfxlevel(channels[c], bus);
        }
    }
    return v;
}

s32 SNDCTRL_drylevel(s32 handle, s32 dry) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        s16 channels[6];
        const s32 n = LayerChannels(layer, channels);
        for (s32 c = 0; c < n; ++c) {
            Voice(channels[c]).dry = static_cast<s8>(dry);
            Snd::Hal::SetDry(channels[c]);
        }
    }
    return v;
}

s32 SNDpitchmult(s32 handle, u16 mult) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        // Pitch is set on the layer's master alone, whereas volume, effect and dry levels are set
        // on each channel voice.
        CHANPUB& m = Voice(layer);
        if (m.pitchmult == mult) return 0;
        m.pitchmult = mult;
        iSNDcalcpitch(layer);
        SNDPLATFORM_setpitch(layer);
    }
    return v;
}

s32 SNDCTRL_timemult(s32 handle, u16 mult) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return 0;
    mult = mult < SND_TIMEMULT_MIN ? SND_TIMEMULT_MIN : (mult > SND_TIMEMULT_MAX ? SND_TIMEMULT_MAX : mult);
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        Voice(layer).timemult = mult;
        SNDPLATFORM_timemult(layer, mult);
    }
    return 0;
}

s32 SNDCTRL_lowpass(s32 handle, u16 cutoff) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) SNDPLATFORM_lowpass(layer, cutoff);
    return v;
}

s32 SNDCTRL_filteradd(s32 handle, const SNDFILTERDEF* def) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        const s32 result = SNDPLATFORM_filteradd(layer, def);
        if (result < 0) return result;
    }
    return v;
}

s32 SNDrelease(s32 handle) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        s16 channels[6];
        const s32 n = LayerChannels(layer, channels);
        for (s32 c = 0; c < n; ++c) {
            CHANPUB& voice = Voice(channels[c]);
            // Without a release segment there is nothing to play out, so the layer is stopped at
            // once. That stop covers all its channels, hence the break.
            if (voice.envrelease < 0) {
                if (SNDVOICEI_get(Voice(layer).handle) >= 0) SNDPLATFORM_stop(layer);
                break;
            }
            // A voice already in its release segment or past it is left alone, so a second call
            // does not restart the release.
            if (voice.envseg < voice.envrelease) SNDI_enventer(voice, voice.envrelease);
        }
    }
    return v;
}

s32 SNDstop(s32 handle) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return v;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) SNDPLATFORM_stop(layer);
    // A layer whose driver stop found no voice to give back is freed here all the same.
    if (Voice(v).group == 0 && IsBusy(v)) {
        s16 channels[6];
        const s32 n = LayerChannels(v, channels);
        for (s32 c = 0; c < n; ++c) SNDVOICEI_free(channels[c]);
    }
    return v;
}

// The longest layer decides. Looping layers, and those with no rate or no current frame, are left
// out; if none remains, or the handle is dead, the result is SNDERR_NOTIMPLEMENTED.
s32 SNDtimeremaining(s32 handle) {
    const s32 v = SNDVOICEI_get(handle);
    if (v < 0) return SNDERR_NOTIMPLEMENTED;
    s64 best = -1;
    s32 k = -1;
    for (s32 layer; (layer = iSNDpatchkey(v, &k)) >= 0;) {
        const CHANPUB& m = Voice(layer);
        if (m.loop || m.rate == 0) continue;
        const s32 frame = SNDPLATFORM_getcurframe(layer);
        if (frame < 0) continue;
        if (m.pitch <= 16) return INT_MAX;
        const u16 timemult = m.timemult == 0 ? SND_UNITY : m.timemult;
        // Hundredths of a second at the recorded rate, then scaled by pitch and time factor, where
        // 4096 is normal: 48000 frames left at rate 24000 give 200, and a pitch of 8192 halves
        // that to 100.
        s64 t = static_cast<s64>(m.frames - frame) * 100 / m.rate;
        t = t * 4096 / m.pitch * 4096 / timemult;
        if (t > best) best = t;
    }
    return best < 0 ? SNDERR_NOTIMPLEMENTED : static_cast<s32>(best > INT_MAX ? INT_MAX : best);
}

// --- Play options ---

void SNDplaysetdef(SNDPLAYOPTS* opts) {
    *opts = SNDPLAYOPTS{};
    opts->vol = 127;
    opts->bend = 64;
    opts->keynum = 60;
    opts->velocity = 127;
    opts->drylevel = 127;
    opts->pitchmult = SND_UNITY;
    opts->timemult = SND_UNITY;
    opts->tempomult = SND_UNITY;
    opts->lowpasscutoff = 0xFFFF;
}

void SNDI_checkplayopts(SNDPLAYOPTS* opts) {
    if (opts->timemult < SND_TIMEMULT_MIN) opts->timemult = SND_TIMEMULT_MIN;
    if (opts->timemult > SND_TIMEMULT_MAX) opts->timemult = SND_TIMEMULT_MAX;
}

// --- Pitch and volume ---

u16 iSNDdetunetolinear(s32 c) {
    u32 a = SND_UNITY;
    while (c >= 1200) {
        c -= 1200;
        a <<= 1;
    }
    while (c <= -1200) {
        c += 1200;
        a >>= 1;
    }
    s32 i = Snd::ShiftRight(c * 13981, 16);
    if (i < -255) i = -255;
    if (i >= 0) return static_cast<u16>(a * (256u + sndcents[i]) >> 8);
    return static_cast<u16>(a * (256u + sndcents[i + 256]) >> 9);
}

// A pitchlin of 0 marks the cached value as stale. Code that changes detune, bend or the pitch LFO
// must zero it first, or the old value is used; a new pitchmult needs just the last line.
void iSNDcalcpitch(s32 voice) {
    CHANPUB& v = Voice(voice);
    if (v.pitchlin == 0) {
        s32 cents = v.detune;
        if (v.bendrange != 0) {
            const s32 b = v.bendcurve != nullptr ? v.bendcurve[static_cast<u8>(v.bend) & 0x7F] : v.bend;
            // A bend of 64 is the centre: with a range of 200 cents, a bend of 96 gives 32 * 200 /
            // 64 = 100 cents up.
            cents += Snd::ShiftRight((b - 64) * v.bendrange, 6);
        }
        if (v.plfo != nullptr) cents += Snd::ShiftRight((v.plfo[v.plfopos] - 64) * v.plfodepth, 6);
        v.pitchlin = iSNDdetunetolinear(cents);
    }
    v.pitch = static_cast<u16>((u32{v.pitchlin} * v.pitchmult) >> 12);
}

void iSNDcalcvol(s32 voice) {
    CHANPUB& v = Voice(voice);
    // Velocity and the whole part of the envelope level both run to 127, and 16129 is 127 * 127:
    // full velocity and level with the envelope at 64 give about 0.504. The master volume is
    // applied last, so it does not shift the lookup in volcurve.
    f32 volume = static_cast<f32>(v.velocity) * v.level * static_cast<f32>(v.envlevel >> 16) / 16129.0f;
    if (v.vlfo != nullptr) volume *= static_cast<f32>(v.vlfo[v.vlfopos]) / 127.0f;
    if (v.volcurve != nullptr) {
        s32 index = SNDI_ftoiround(127.0f * volume);
        index = index < 0 ? 0 : (index > 127 ? 127 : index);
        volume = static_cast<f32>(v.volcurve[index]) / 127.0f;
    }
    v.volume = volume * Snd::gMasterVol;
}

// --- Envelope ---

void SNDI_envsegment(const CHANPUB& voice, s32 segment, s32* duration, s32* level) {
    const u8* seg = (voice.envelope != nullptr ? voice.envelope : snddefaultenvelope) + segment * 8;
    *duration = ReadBe32(seg);
    // Levels run 0 .. 127: a bank's larger ones would carry the 16.16 level out of range.
    const s32 raw = ReadBe32(seg + 4);
    *level = raw < 0 ? 0 : (raw > 127 ? 127 : raw);
}

// The step starts from the present level, not from the previous segment's target, so an early
// release does not jump. Falling from 127 to 0 in 100 ticks gives -8323072 / 100 = -83230 a tick.
// A negative duration gives a step of 0, so the voice holds the level it has until SNDrelease
// moves it on.
void SNDI_enventer(CHANPUB& voice, s32 segment) {
    s32 duration = 0;
    s32 level = 0;
    SNDI_envsegment(voice, segment, &duration, &level);
    voice.envseg = static_cast<s8>(segment);
    // A segment of no length (not in the data we play) passes in one tick instead of dividing by zero.
    voice.envcount = duration < 0 ? INT_MAX : (duration == 0 ? 1 : duration);
    voice.envstep = static_cast<s32>((static_cast<s64>(level) * 65536 - voice.envlevel) / voice.envcount);
}

void SNDI_tickvoices(void) {
    if (sndgs.voices == nullptr) return;
    for (s32 i = 0; i < sndgs.totalvoices; ++i) {
        CHANPUB& v = Voice(i);
        if (v.state != 1) continue;
        if (v.master < 0 && v.plfo != nullptr) {
            if (++v.plfopos >= v.plfolen) v.plfopos = 0;
            // Discards the cached pitch, since the LFO position has moved and iSNDcalcpitch would
            // otherwise keep the old value.
            v.pitchlin = 0;
            iSNDcalcpitch(i);
            SNDPLATFORM_setpitch(i);
        }
        bool changed = false;
        if (v.vlfo != nullptr) {
            if (++v.vlfopos >= v.vlfolen) v.vlfopos = 0;
            changed = true;
        }
        --v.envcount;
        if (v.envstep != 0) {
            const s64 level = static_cast<s64>(v.envlevel) + v.envstep;
            v.envlevel = static_cast<s32>(level < 0 ? 0 : (level > (127 << 16) ? (127 << 16) : level));
            changed = true;
        }
        if (v.envcount <= 0) {
            // The sound ends when its last segment runs out, and the stop goes through the
            // master's handle so that all channels end together. The continue is needed because
            // the voice may now be free and must not have its volume set.
            if (v.envseg + 1 >= v.envsegs) {
                SNDstop(v.master >= 0 ? Voice(v.master).handle : v.handle);
                continue;
            }
            SNDI_enventer(v, v.envseg + 1);
        }
        if (changed) ApplyVolume(i);
    }
}
