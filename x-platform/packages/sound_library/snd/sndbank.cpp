// The bank table, patch information and playing patches and timbres as layered voices.
#include "snd/sndbank.h"

#include <climits>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "platform/console_memory.h"
#include "snd/sndspeaker.h"
#include "snd/sndvoice.h"

namespace {

// Registers banks in a table of slots and turns their patches into playing voices. Adding walks
// every timbre before the slot is filled, and removal stops the bank's voices before the slot is
// cleared. Playing a patch parses its timbres one after another, starts a layer for each one whose
// key and velocity ranges match, then ties the surviving layers together under one group key. Each
// layer is a master voice plus one further voice per extra channel, so the master is filled in
// first and the channels copy from it. The voices, the bank table and the user-data clients are
// shared through sndgs.
u8 gLastGroupKey = 0;
SNDBANKSTATS gStats{};

bool TableReady(s32 index) { return sndgs.banks != nullptr && index >= 0 && index < sndgs.opts.set.maxbanks; }

s32 ClampS32(s32 v, s32 lo, s32 hi) { return v < lo ? lo : (v > hi ? hi : v); }
s64 ClampS64(s64 v, s64 lo, s64 hi) { return v < lo ? lo : (v > hi ? hi : v); }

// Calls fn(hdr) for every timbre of every patch; false (with nothing more called) on a damaged one.
template <typename Fn>
bool EachTimbre(const SNDBANKVIEW& bank, Fn fn) {
    // An empty slot is skipped, while a damaged one ends the walk. The inner loop relies on
    // SNDI_parsetimbre moving the cursor on and returning 1 for as long as another timbre follows.
    for (u32 p = 0; p < bank.slots; ++p) {
        const u8* cursor = nullptr;
        bool generic = false;
        const s32 present = SNDI_patchtags(bank, static_cast<s32>(p), &cursor, &generic);
        if (present < 0) return false;
        if (present == 0) continue;
        for (s32 more = 1; more == 1;) {
            SNDIPATCHHEADER hdr;
            more = SNDI_parsetimbre(&cursor, bank, &hdr, generic);
            if (more < 0) return false;
            fn(hdr);
        }
    }
    return true;
}

// Every user-data client hears each of the timbre's entries, last entry first.
void Announce(const SNDIPATCHHEADER& hdr, s32 type, s32 handle) {
    for (s32 e = hdr.nuserdata - 1; e >= 0; --e) {
        for (s32 c = 0; c < sndgs.nuserdataclients; ++c) {
            sndgs.userdataclients[c](type, const_cast<void*>(hdr.userdata[e]), hdr.userdatalength[e], handle);
        }
    }
}

bool View(s32 index, SNDBANKVIEW* view) { return SNDBANKI_valid(index) == 0 && SNDI_bankview(sndgs.banks[index].data, view); }

// At shut-down (-1) a load under way ends first, so that nothing writes into a bank being taken away.
void BankRestoreHook(s32 index) {
    if (index == -1) SNDBANK_asyncabort();
    // The abort above has already given back the slot of an unfinished load, so the sweep for -1
    // meets only registered banks and empty slots.
    SNDbankremove(index);
}

// Steps a rolling counter through 1 .. 255 and skips keys still held by an active voice: after 7
// comes 8, after 255 comes 1. Key 0 is never handed out, because it marks a voice without a group.
// 255 tries visit every key once; if all are in use, the last one tried is shared.
u8 FindFreeKey() {
    for (s32 tries = 0; tries < 255; ++tries) {
        gLastGroupKey = static_cast<u8>(gLastGroupKey >= 255 ? 1 : gLastGroupKey + 1);
        bool used = false;
        for (s32 v = 0; v < sndgs.totalvoices && !used; ++v) used = sndgs.voices[v].state != 0 && sndgs.voices[v].group == gLastGroupKey;
        if (!used) return gLastGroupKey;
    }
    return gLastGroupKey;
}


// The master voice of a layer: what every channel shares.
void InitMaster(CHANPUB& m, const SNDIPATCHHEADER* hdr, const SNDPLAYOPTS* opts, s32 key, s32 shareddetune, s32 bankindex,
                s32 patchindex) {
    s32 pan = hdr->pan;
    // The random offset may push the pan off the scale, hence the clamp: 120 with an offset of +20
    // gives 140, held to 127.
    if (hdr->panrandom != 0) pan = static_cast<s32>(ClampS64(s64{pan} + randrange(hdr->panrandom), 0, 127));
    m.panazimuth = SNDI_pantoazimuth(pan);
    // In 64 bits: a bank's detune and root key may be any 32-bit values.
    s64 detune = s64{hdr->detune} + (s64{key} - hdr->rootkey) * 100 + shareddetune;
    // One key is 100 units: key 62 on root key 60 with detune 10 and a shared -5 gives 10 + 200 -
    // 5 = 205. This roll belongs to the layer alone and comes on top of the shared one.
    if (hdr->detunerandom != 0) detune += randrange(hdr->detunerandom);
    m.detune = static_cast<s16>(ClampS64(detune, SHRT_MIN, SHRT_MAX));
    m.bendcurve = hdr->bendcurve;
    // Same scale as detune, 100 units per key: a range of 2 is stored as 200.
    m.bendrange = static_cast<s16>(ClampS64(s64{hdr->bendrange} * 100, SHRT_MIN, SHRT_MAX));
    m.bend = opts->bend;
    m.envelope = hdr->envelope;
    // The level sits above 16 low bits, so a start level of 64 is stored as 4194304.
    m.envlevel = ClampS32(hdr->envstartlevel, 0, 127) << 16;
    m.envseg = 0;
    // Enters segment 0 once envelope, level and segment number are set. InitChannel later copies
    // the master's envcount and envstep, so the master must be complete before any other channel
    // is set up.
    SNDI_enventer(m, 0);
    m.plfo = hdr->plfo;
    m.plfolen = static_cast<u8>(hdr->plfolen);
    m.plfodepth = static_cast<s16>(ClampS32(hdr->plfodepth, SHRT_MIN, SHRT_MAX));
    // Reduced a second time below by the table length: a draw of 37 with a table of 16 starts at
    // 5.
    m.vlfopos = hdr->vlforandom != 0 ? static_cast<u8>(iSNDrandom() % static_cast<u32>(hdr->vlforandom)) : 0;
    // The length is tested first, since an empty table would mean a division by zero.
    m.plfopos = hdr->plforandom != 0 && hdr->plfolen > 0 ? static_cast<u8>(iSNDrandom() % static_cast<u32>(hdr->plfolen)) : 0;
    // The random start stays inside the table, whatever range the timbre gives it.
    m.vlfopos = hdr->vlfolen > 0 ? static_cast<u8>(m.vlfopos % hdr->vlfolen) : 0;
    m.timemult = opts->timemult;
    m.pitchmult = opts->pitchmult;
    m.pitchlin = 0;
    m.patchidx = static_cast<s16>(patchindex);
    m.bankidx = static_cast<s16>(bankindex);
    // Only a negative loopend means no loop; 0 is a valid loop end.
    m.loop = hdr->loopend >= 0 ? 1 : 0;
    m.frames = hdr->frames;
    m.rate = static_cast<u16>(hdr->rate);
    m.format = static_cast<u8>(hdr->format);
    // Last, because the call gets nothing but the voice's index and depends on the fields stored
    // above. The subtraction gives that index only if m is an element of sndgs.voices.
    iSNDcalcpitch(static_cast<s32>(&m - sndgs.voices));
}

// Fills in one channel's own voice from the timbre, the options and the finished master. It also
// runs for the master itself, as channel 0, so v and m may be the same voice.
void InitChannel(CHANPUB& v, const CHANPUB& m, s32 c, const SNDIPATCHHEADER* hdr, const SNDPLAYOPTS* opts, u16 render,
                 s32 volume, s32 velocity) {
    const s32 index = static_cast<s32>(&v - sndgs.voices);
    v.render = render;
    // Velocity scales the volume: volume 100 at velocity 64 gives 6400 / 127 = 50, the fraction
    // dropped.
    v.velocity = static_cast<s8>(volume * velocity / 127);
    v.dry = opts->drylevel;
    v.level = static_cast<f32>(opts->vol) / 127.0f;
    v.volcurve = hdr->volcurve;
    v.fadestep = 0.0f;
    v.envsegs = static_cast<s8>(hdr->envsegs);
    v.envrelease = static_cast<s8>(hdr->envrelease);
    v.envseg = 0;
    // The master already holds its envelope state; the other channels take a copy, so that all
    // start from the same point.
    if (index != static_cast<s32>(&m - sndgs.voices)) {
        v.envelope = m.envelope;
        v.envlevel = m.envlevel;
        v.envcount = m.envcount;
        v.envstep = m.envstep;
    }
    v.vlfo = hdr->vlfo;
    v.vlfolen = static_cast<u8>(hdr->vlfolen);
    // Taken from the master rather than drawn again, so the channels of one layer stay in step.
    v.vlfopos = m.vlfopos;
    v.fxonly = c == 5 ? 1 : 0;
    v.fxlevel = static_cast<u8>(opts->fxlevel0);
    for (s32 b = 0; b < Snd::gMaxFxBuses; ++b) v.fxgain[b] = static_cast<f32>(opts->fxlevel0) / 127.0f;
    iSNDcalcvol(index);
}

// The DSP reads 16-bit PCM on 2-byte and DSP-ADPCM on 8-byte (frame) boundaries of console memory;
// data elsewhere would run it past the sample's end.
bool DspPlayable(const SNDBANKVIEW& bank, const SNDIPATCHHEADER* hdr) {
    // An alignment of 0 stands for a format the DSP cannot play and leads to a refusal.
    const u32 alignment = hdr->format == 18 ? 8 : (hdr->format == 7 ? 2 : 0);
    if (alignment == 0 || !Platform::IsConsoleMemory(bank.base, bank.size)) return false;
    for (s32 c = 0; c < hdr->nchan; ++c) {
        // Each channel has its own offset, so one misaligned channel rules out the whole timbre.
        // An address ending in 4 passes for format 7 but not for format 18.
        if (Platform::ToConsoleAddress(bank.base + hdr->dataoffset[c]) % alignment != 0) return false;
    }
    return true;
}

void FreeLayer(s32 master) {
    CHANPUB& m = sndgs.voices[master];
    const s32 n = m.nchan < 1 ? 1 : m.nchan;
    // Backwards, so the master goes last: its chan list is still being read while the other voices
    // are freed.
    for (s32 c = n - 1; c >= 0; --c) SNDVOICEI_free(c == 0 ? master : m.chan[c]);
}

}  // namespace

SNDBANKSTATS SNDBANKI_stats(void) { return gStats; }
void SNDBANKI_resetstats(void) { gStats = SNDBANKSTATS{}; }

// Tells the cases apart: 0 for a usable bank, SNDERR_BADFORMAT while a load holds the slot,
// SNDERR_BADHANDLE for an empty slot or an index outside the table.
s32 SNDBANKI_valid(s32 index) {
    if (!TableReady(index)) return SNDERR_BADHANDLE;
    if (sndgs.banks[index].loading) return SNDERR_BADFORMAT;
    return sndgs.banks[index].data != nullptr ? 0 : SNDERR_BADHANDLE;
}

s32 SNDBANKI_addat(s32 slot, void* bank) {
    SNDBANKVIEW view{};
    // A dry run over all timbres with a callback that does nothing. The table and the clients are
    // untouched until it has passed, so no client hears of half a bank.
    if (!SNDI_bankview(static_cast<u8*>(bank), &view) || !EachTimbre(view, [](const SNDIPATCHHEADER&) {})) {
        PlatformTrace("SNDbankadd - WARNING the bank reaches past its own size; refused\n");
        return SNDERR_BADHANDLE;
    }
    sndgs.banks[slot].data = view.base;
    sndgs.restorehooks[SNDRESTORE_BANKS] = BankRestoreHook;
    ++gStats.added;
    if (sndgs.nuserdataclients > 0) EachTimbre(view, [](const SNDIPATCHHEADER& h) { Announce(h, SNDUSERDATA_ADDED, -1); });
    return slot;
}

s32 SNDbankadd(s32* index, void* bank) {
    *index = SNDERR_NOFREESLOT;
    if (sndgs.banks == nullptr) return SNDERR_NOTSTARTED;
    for (s32 i = 0; i < sndgs.opts.set.maxbanks; ++i) {
        const SNDBANKENTRY& e = sndgs.banks[i];
        // A slot reserved by a load has no data yet but is taken all the same.
        if (e.data != nullptr || e.loading) continue;
        *index = SNDBANKI_addat(i, bank);
        return *index;
    }
    return 0;
}

s32 SNDbankremove(s32 index) {
    if (index == -1) {
        for (s32 i = 0; sndgs.banks != nullptr && i < sndgs.opts.set.maxbanks; ++i) {
            // Passes over empty slots and one still loading; each remaining bank goes through the
            // single-bank path below.
            if (SNDBANKI_valid(i) == 0) SNDbankremove(i);
        }
        return 0;
    }
    SNDBANKVIEW view{};
    if (!View(index, &view)) return SNDERR_BADHANDLE;
    // The voices are stopped while the bank is still registered. Only masters are looked at, since
    // bankidx is set on them alone and one handle stands for the whole layer.
    for (s32 v = 0; v < sndgs.totalvoices; ++v) {
        const CHANPUB& voice = sndgs.voices[v];
        if (voice.state != 0 && voice.master < 0 && voice.bankidx == index && voice.handle >= 0) SNDstop(voice.handle);
    }
    // Must come before the entry is cleared: clients are told while the bank is still in the
    // table.
    if (sndgs.nuserdataclients > 0) EachTimbre(view, [](const SNDIPATCHHEADER& h) { Announce(h, SNDUSERDATA_REMOVED, -1); });
    sndgs.banks[index] = SNDBANKENTRY{};
    ++gStats.removed;
    return 0;
}

s32 SNDbankpatpresent(s32 index, s32 patch) {
    SNDBANKVIEW view{};
    if (!View(index, &view)) return SNDERR_BADHANDLE;
    const u8* tags = nullptr;
    bool generic = false;
    // A patch number out of range counts as absent and gives 0; only an unusable bank gives an
    // error.
    return SNDI_patchtags(view, patch, &tags, &generic) == 1 ? 1 : 0;
}

s32 SNDbankheadersize(s32 index) {
    SNDBANKVIEW view{};
    if (!View(index, &view)) return SNDERR_BADHANDLE;
    // This is the sum of both size words, thus the whole bank and not just its header.
    return static_cast<s32>(view.size);
}

s32 SNDbankheadercopy(void* dst, s32 index) {
    SNDBANKVIEW view{};
    if (!View(index, &view)) return SNDERR_BADHANDLE;
    // The two areas may overlap, which memmove allows. dst needs room for view.size bytes and must
    // outlive the registration, as the table points to it from here on.
    if (dst != view.base) std::memmove(dst, view.base, view.size);
    sndgs.banks[index].data = static_cast<u8*>(dst);
    return 0;
}

void SND_attrsetdef(SNDSAMPLEATTR* attr) {
    *attr = SNDSAMPLEATTR{};
    attr->vol = 127;
    attr->pan = 64;
    attr->platformver = 2;
    attr->rendermode = SNDRENDER_DSP;
}

// Describes a patch by its first timbre only; further layers are not looked at. The three records
// are cleared before anything can fail, but *isgeneric is written only once the patch has been
// found.
s32 SNDI_patchtohdr(const SNDBANKVIEW& bank, s32 patch, SNDSAMPLEFORMAT* fmt, SNDSAMPLEATTR* attr, SNDSAMPLEDESC* desc,
                    bool* isgeneric) {
    *fmt = SNDSAMPLEFORMAT{};
    *attr = SNDSAMPLEATTR{};
    *desc = SNDSAMPLEDESC{};
    const u8* cursor = nullptr;
    bool generic = false;
    if (SNDI_patchtags(bank, patch, &cursor, &generic) != 1) return SNDERR_BADHANDLE;
    *isgeneric = generic;
    SNDIPATCHHEADER h;
    if (SNDI_parsetimbre(&cursor, bank, &h, generic) < 0) return SNDERR_BADHANDLE;
    SND_attrsetdef(attr);
    const s32 channels = h.nchan;
    if (generic) {
        // Generic patches default to 48000 Hz, representation 10, and play on software voices.
        fmt->samplerate = static_cast<u16>(h.rate);
        fmt->samplerep = static_cast<u8>(h.format);
        attr->rendermode = SNDRENDER_MAINCPU;
        attr->platformver = 3;
    } else {
        fmt->samplerate = static_cast<u16>(h.rate);
        fmt->samplerep = static_cast<u8>(h.format);
        attr->detune = static_cast<s16>(h.detune);
        attr->priority = static_cast<s8>(h.priority);
        attr->vol = static_cast<s8>(h.volume);
        attr->pan = static_cast<s8>(h.pan);
        attr->fxlevel0 = static_cast<s8>(h.fxlevel0);
        attr->bendrange = static_cast<s8>(h.bendrange);
        attr->platformver = static_cast<u8>(h.version);
        attr->rendermode = h.render;
    }
    fmt->channels = static_cast<u8>(channels);
    desc->totalframes = static_cast<u32>(h.frames);
    for (s32 e = 0; e < h.nuserdata; ++e) {
        attr->puserdata[e] = h.userdata[e];
        attr->userdatasize[e] = static_cast<u32>(h.userdatalength[e]);
    }
    // Where the slot holds channel 0's address (written when it played on the DSP), the channels
    // follow it; otherwise they are the bank's own offsets.
    const u8* first = bank.base + h.dataoffset[0];
    if ((h.render & 0x308) && h.physaddrslot != nullptr) {
        // Built byte by byte in big-endian order, the order SNDBANKI_playtimbre writes, so neither
        // host byte order nor alignment matters.
        const u32 word = (u32{h.physaddrslot[0]} << 24) | (u32{h.physaddrslot[1]} << 16) | (u32{h.physaddrslot[2]} << 8) | h.physaddrslot[3];
        if (Platform::IsConsoleAddress(word)) {
            const auto* at = static_cast<const u8*>(Platform::FromConsoleAddress(word));
            // An address outside this bank is ignored and the bank's own offset stays in use.
            if (at >= bank.base && at < bank.base + bank.size) first = at;
        }
    }
    for (s32 c = channels - 1; c >= 0; --c) {
        attr->azimuth[c] = h.chanazimuth[c];
        // Keeps the spacing between channels. With offsets 0x100 and 0x900 and a slot pointing to
        // 0x140, channel 1 lands at 0x140 + 0x800 = 0x940. A result outside the bank falls back to
        // the channel's own offset.
        const s64 delta = static_cast<s64>(h.dataoffset[c]) - h.dataoffset[0];
        const s64 at = (first - bank.base) + delta;
        desc->psamples[c] = at >= 0 && at < bank.size ? bank.base + at : bank.base + h.dataoffset[c];
    }
    return 0;
}

s32 SNDBANK_patchinfo(s32 index, s32 patch, SNDSAMPLEFORMAT* fmt, SNDSAMPLEATTR* attr, SNDSAMPLEDESC* desc) {
    SNDBANKVIEW view{};
    if (!View(index, &view)) return SNDERR_BADHANDLE;
    bool generic = false;
    const s32 result = SNDI_patchtohdr(view, patch, fmt, attr, desc, &generic);
    // Time-stretch copies are not kept: the caller sees them cleared.
    for (s32 c = 0; c < 6; ++c) {
        attr->ptsdata[c] = nullptr;
        attr->tsdatasize[c] = 0;
    }
    return result;
}

// Starts one layer and returns its handle. Each pass takes the next capability entry that fits the
// timbre's render mode; an unsuitable format, a lack of voices or a failed start moves on to the
// next entry, and SNDERR_NOFREESLOT is returned when none is left.
s32 SNDBANKI_playtimbre(s32 bankindex, s32 patchindex, const SNDBANKVIEW& bank, const SNDPLAYOPTS* opts,
                        const SNDIPATCHHEADER* hdr, s32 key, s32 velocity, s32 shareddetune) {
    const s32 channels = hdr->nchan;
    // A sample of no frames has nothing to play: its last frame would lie before its first.
    if (hdr->frames < 1) return SNDERR_BADHANDLE;
    for (s32 entry = 0;;) {
        const s32 fitted = SNDI_validrendermode(&entry, hdr->render);
        if (fitted < 0) return SNDERR_NOFREESLOT;
        // DSP voices read their samples by console address, and only 16-bit PCM and DSP-ADPCM: a bank
        // outside console memory or another representation cannot be played on them.
        if ((fitted & SNDRENDER_DSP) && !DspPlayable(bank, hdr)) continue;
        s32 first = 0, end = 0;
        SNDPLATFORM_getvoicerange(static_cast<u32>(fitted), &first, &end);
        s32 handle = -1;
        const s32 master = SNDVOICEI_alloc(channels, ClampS32(hdr->priority, 0, 255), &handle, first, end);
        if (master < 0) continue;
        CHANPUB& m = sndgs.voices[master];
        InitMaster(m, hdr, opts, key, shareddetune, bankindex, patchindex);
        const s32 volume = hdr->volumerandom != 0 ? static_cast<s32>(ClampS64(s64{hdr->volume} + randrange(hdr->volumerandom), 0, 127))
                                                  : ClampS32(hdr->volume, 0, 127);
        // The mask keeps the table's first index within 0 .. 3.
        const u8 layout = Snd::gFoldDownTarget & 3;
        for (s32 c = 0; c < channels; ++c) {
            const s32 index = c == 0 ? master : m.chan[c];
            CHANPUB& v = sndgs.voices[index];
            // The difference wraps in 16 bits on purpose: 0x1000 against a default of 0x2000 gives
            // 0xF000, and adding that to 0x2000 below wraps back to 0x1000.
            m.azoffset[c] = static_cast<u16>(hdr->chanazimuth[c] - SNDI_defaultazimuth(channels, c));
            InitChannel(v, m, c, hdr, opts, static_cast<u16>(fitted), volume, velocity);
            // Only a single channel follows the caller's azimuth and elevation. Several channels
            // take fixed places from the table, whose entries are the high byte of the angle: 0x20
            // becomes 0x2000.
            if (channels == 1) {
                v.azimuth = static_cast<u16>(m.panazimuth + opts->azimuth + m.azoffset[0]);
                v.elevation = opts->elevation;
            } else {
                v.azimuth = static_cast<u16>((Snd::gAzimuthFoldDownLut[layout][channels - 1][c] << 8) + m.azoffset[c]);
                v.elevation = 0;
            }
        }
        // Writes into the bank itself: channel 0's console address, high byte first, which
        // SNDI_patchtohdr reads back later.
        if ((fitted & SNDRENDER_DSP) && hdr->physaddrslot != nullptr) {
            const u32 address = Platform::ToConsoleAddress(bank.base + hdr->dataoffset[0]);
            u8* slot = hdr->physaddrslot;
            slot[0] = static_cast<u8>(address >> 24);
            slot[1] = static_cast<u8>(address >> 16);
            slot[2] = static_cast<u8>(address >> 8);
            slot[3] = static_cast<u8>(address);
        }
        if (SNDPLATFORM_playtimbre(hdr, bank.base, master, opts->timemult, opts->lowpasscutoff, opts->highpasscutoff) < 0) {
            // A failed start may already have released the voices, so they are freed here only if
            // the master is still active.
            if (sndgs.voices[master].state != 0) FreeLayer(master);
            continue;
        }
        return handle;
    }
}

// Plays every timbre of the patch that matches key and velocity, and returns the handle of the
// last layer still playing. If one layer cannot start, those already started are stopped and its
// error is returned. When no timbre matches, the result is SNDERR_BADHANDLE.
s32 SNDBANK_play(s32 index, s32 patch, const SNDPLAYOPTS* given) {
    // Worked on as a copy, so the caller's options stay as they were given.
    SNDPLAYOPTS opts = *given;
    SNDI_checkplayopts(&opts);
    SNDBANKVIEW bank{};
    if (!View(index, &bank) || patch < 0 || static_cast<u32>(patch) >= bank.slots) return SNDERR_BADHANDLE;
    const u8* cursor = nullptr;
    bool generic = false;
    if (SNDI_patchtags(bank, patch, &cursor, &generic) != 1) return SNDERR_BADHANDLE;
    const s32 key = opts.keynum;
    const s32 velocity = opts.velocity;
    // Chosen before any layer starts, so the search sees only voices from earlier plays.
    const u8 group = FindFreeKey();
    s32 handles[32];
    s32 started = 0;
    s32 result = SNDERR_BADHANDLE;
    s32 shared = 0;
    for (s32 more = 1, timbre = 0; more == 1; ++timbre) {
        SNDIPATCHHEADER hdr;
        more = SNDI_parsetimbre(&cursor, bank, &hdr, generic);
        if (more < 0) break;  // a damaged timbre plays nothing; the layers before it stay
        // Rolled once, from the first timbre, and passed to all layers so that they drift
        // together. It is taken even if that timbre is then passed over for its key or velocity.
        if (timbre == 0 && hdr.detunerandom != 0) shared = randrange(hdr.detunerandom);
        // Both ends are inclusive: with layers for 0 .. 63 and 64 .. 127, velocity 64 starts only
        // the second.
        if (velocity < hdr.velocitylow || velocity > hdr.velocityhigh || key < hdr.keylow || key > hdr.keyhigh) continue;
        result = SNDBANKI_playtimbre(index, patch, bank, &opts, &hdr, key, velocity, shared);
        if (result < 0) {
            for (s32 i = 0; i < started; ++i) SNDstop(handles[i]);
            return result;
        }
        if (started < 32) handles[started++] = result;
        Announce(hdr, SNDUSERDATA_PLAYED, result);
    }
    s32 live = 0;
    // Layers already over are dropped by packing the live handles to the front, in order, so that
    // none becomes the leader below.
    for (s32 i = 0; i < started; ++i) {
        if (SNDover(handles[i]) == 0) handles[live++] = handles[i];
    }
    if (live == 0) return result;
    for (s32 i = 0; i < live; ++i) {
        // The low 8 bits of a handle are the index of its master voice.
        CHANPUB& m = sndgs.voices[handles[i] & 0xFF];
        m.group = live > 1 ? group : 0;
        // The last live layer leads and its handle goes to the caller. If the second of three
        // layers is over, live is 2 and the third one leads. A lone layer needs neither key nor
        // leader.
        m.leader = live > 1 && i == live - 1 ? 1 : 0;
    }
    return handles[live - 1];
}
