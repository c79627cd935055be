// The tag reader and timbre parsing: every value, length and pointer checked against the bank.
#include "snd/sndbank.h"

#include <cstring>

#include "snd/sndspeaker.h"

namespace {

u32 Be32(const u8* p) { return (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | u32{p[3]}; }

bool Inside(const SNDBANKVIEW& bank, const u8* p, u64 bytes) {
    return p >= bank.base && static_cast<u64>(p - bank.base) + bytes <= bank.size;
}

// A self-relative pointer: data address + value, the sum wrapping at 32 bits as on the console.
const u8* Relative(const SNDBANKVIEW& bank, const SNDTAGINFO& t) {
    // The value is sign-extended for short fields, so a tag can point backwards: data at offset
    // 0x100 holding the bytes FF F0 gives -16 and lands on offset 0xF0. Just the start is checked
    // here; Consistent checks the extent once the counts are known.
    const u32 at = static_cast<u32>(t.data - bank.base) + static_cast<u32>(t.value);
    return at < bank.size ? bank.base + at : nullptr;
}

// Runs before any tag is stored, so these are the values of a timbre that leaves a tag out. The -1
// in envrelease means no release segment, and the -1 in loopend makes Consistent skip the loop
// tests.
void SetDefaults(SNDIPATCHHEADER* h, const u8* start) {
    std::memset(h, 0, sizeof *h);
    h->velocityhigh = 127;
    h->keyhigh = 127;
    h->rootkey = 60;
    h->envrelease = -1;
    h->envsegs = 1;
    h->pan = 64;
    h->volume = 127;
    h->envstartlevel = 127;
    h->kept[0] = 1;
    h->version = 2;
    h->nchan = 1;
    h->rate = 24000;
    h->loopstart = -1;
    h->loopend = -1;
    h->render = SNDRENDER_DSP;
    h->format = 7;
    h->timbrestart = start;
}

// The position in a table is the channel number, so the order of the entries matters: in
// kLoopTags, tag 139 belongs to channel 2, after 141 and 142. Gives -1 when the tag is not in the
// table.
s32 ChannelOf(s32 tag, const u8 (&tags)[6]) {
    for (s32 c = 0; c < 6; ++c) {
        if (tags[c] == tag) return c;
    }
    return -1;
}

constexpr u8 kOffsetTags[6] = {136, 137, 148, 149, 162, 163};
constexpr u8 kCoefTags[6] = {143, 144, 145, 171, 172, 173};
constexpr u8 kLoopTags[6] = {141, 142, 139, 168, 169, 170};
constexpr u8 kStretchTags[6] = {152, 153, 154, 155, 164, 165};
constexpr u8 kAzimuthTags[6] = {156, 157, 158, 159, 166, 167};

// Where a pointer tag's data went, until the counts that size it are known.
struct Pointers {
    const u8* volcurve = nullptr;
    const u8* bendcurve = nullptr;
    const u8* envelope = nullptr;
    const u8* vlfo = nullptr;
    const u8* plfo = nullptr;
    bool bad = false;
};

// Tags may come in any order and a repeated number overwrites the earlier one, so relations
// between fields can't be tested here and are left to Consistent. A tag that matches no case and
// no table is ignored.
void Store(const SNDTAGINFO& t, const SNDBANKVIEW& bank, SNDIPATCHHEADER* h, Pointers* p) {
    const s32 v = static_cast<s32>(t.value);
    const auto pointer = [&](const u8** out) {
        *out = Relative(bank, t);
        if (*out == nullptr || t.length == 0) p->bad = true;
    };
    switch (t.tag) {
        case 1: h->velocitylow = v; return;
        case 2: h->velocityhigh = v; return;
        case 3: h->keylow = v; return;
        case 4: h->keyhigh = v; return;
        case 6: h->priority = v; return;
        case 7: h->rootkey = v; return;
        case 8: h->envrelease = v; return;
        case 9: h->envsegs = v; return;
        case 10: h->bendrange = v; return;
        case 12: h->pan = v; return;
        case 13: h->panrandom = v; return;
        case 14: h->volume = v; return;
        case 15: h->volumerandom = v; return;
        case 16: h->detune = v; return;
        case 17: h->detunerandom = v; return;
        case 18: pointer(&p->volcurve); return;
        case 19: h->fxlevel0 = v; return;
        case 20:
            if (h->nuserdata < 4) {
                h->userdata[h->nuserdata] = t.data;
                h->userdatalength[h->nuserdata] = static_cast<s32>(t.length);
                ++h->nuserdata;
            }
            return;
        case 23: pointer(&p->bendcurve); return;
        case 25: pointer(&p->envelope); return;
        case 26: h->keptword = v; return;
        case 28: h->envstartlevel = v; return;
        case 29: pointer(&p->vlfo); return;
        case 30: h->vlfolen = v; return;
        case 31: h->vlforandom = v; return;
        case 32: pointer(&p->plfo); return;
        case 33: h->plfolen = v; return;
        case 34: h->plfodepth = v; return;
        case 35: h->plforandom = v; return;
        case 128: h->version = v; return;
        case 130: h->nchan = v; return;
        case 132: h->rate = v; return;
        case 133: h->frames = v; return;
        case 134: h->loopstart = v; return;
        case 135: h->loopend = v; return;
        case 138:
            if (t.length < 4) p->bad = true;
            h->physaddrslot = const_cast<u8*>(t.data);
            return;
        case 140: h->render = static_cast<u16>(v); return;
        case 160: h->format = v; return;
        default: break;
    }
    if (t.tag >= 36 && t.tag <= 42) {
        h->kept[t.tag - 36] = v;
    } else if (const s32 c = ChannelOf(t.tag, kOffsetTags); c >= 0) {
        h->dataoffset[c] = static_cast<u32>(t.value);
    } else if (const s32 c2 = ChannelOf(t.tag, kCoefTags); c2 >= 0) {
        if (t.length < 33) p->bad = true;
        h->adpcmcoefs[c2] = t.data;
    } else if (const s32 c3 = ChannelOf(t.tag, kLoopTags); c3 >= 0) {
        if (t.length < 5) p->bad = true;
        h->adpcmloop[c3] = t.data;
    } else if (const s32 c4 = ChannelOf(t.tag, kStretchTags); c4 >= 0) {
        h->stretchdata[c4] = t.data;
        // Saturates instead of truncating: a length of 70000 is stored as 65535, not as 4464.
        h->stretchlength[c4] = static_cast<u16>(t.length > 0xFFFF ? 0xFFFF : t.length);
    } else if (const s32 c5 = ChannelOf(t.tag, kAzimuthTags); c5 >= 0) {
        h->azimuthoffset[c5] = static_cast<u16>(v);
    }
}

// Bytes of one channel's samples, where the representation says (0: not known here).
u64 SampleBytes(s32 format, s32 frames) {
    if (format == 7) return static_cast<u64>(frames) * 2;
    // Fourteen frames take 8 bytes and a part block counts as a whole one: 15 frames give (15 +
    // 13) / 14 = 2 blocks, 16 bytes.
    if (format == 18) return (static_cast<u64>(frames) + 13) / 14 * 8;
    return 0;
}

// The curve, envelope and LFO pointers reach the header after all tests have passed, so a rejected
// header still has them null. The range tests come first because later ones lean on them: nchan
// bounds the walk over dataoffset, and a negative frames would become a huge unsigned size.
bool Consistent(const SNDBANKVIEW& bank, SNDIPATCHHEADER* h, const Pointers& p, bool withdata) {
    if (p.bad) return false;
    if (h->nchan < 1 || h->nchan > 6 || h->rate < 1 || h->rate > 0xFFFF || h->frames < 0) return false;
    // SNDI_enventer keeps the current segment in an s8, which 127 segments still fit. SNDrelease
    // enters segment envrelease, so that must lie below envsegs.
    if (h->envsegs < 1 || h->envsegs > 127 || h->envrelease < -1 || h->envrelease >= h->envsegs) return false;
    if (p.envelope == nullptr && h->envsegs != 1) return false;
    if (h->vlfolen < 0 || h->vlfolen > 255 || h->plfolen < 0 || h->plfolen > 255) return false;
    if (h->loopend >= 0 && (h->loopend >= h->frames || h->loopstart < 0 || h->loopstart > h->loopend)) return false;
    const auto fits = [&](const u8* q, u64 bytes) { return q == nullptr || Inside(bank, q, bytes); };
    if (!fits(p.volcurve, 128) || !fits(p.bendcurve, 128) || !fits(p.envelope, u64(h->envsegs) * 8)) return false;
    // A length of 0 still needs one byte, because SNDI_tickvoices then keeps the position at 0 and
    // entry 0 is read.
    if (!fits(p.vlfo, h->vlfolen > 0 ? u64(h->vlfolen) : 1) || !fits(p.plfo, h->plfolen > 0 ? u64(h->plfolen) : 1)) return false;
    for (s32 c = 0; withdata && c < h->nchan; ++c) {
        const u64 need = SampleBytes(h->format, h->frames);
        if (static_cast<u64>(h->dataoffset[c]) + (need == 0 ? 1 : need) > bank.size) return false;
    }
    h->volcurve = reinterpret_cast<const s8*>(p.volcurve);
    h->bendcurve = reinterpret_cast<const s8*>(p.bendcurve);
    h->envelope = p.envelope;
    h->vlfo = reinterpret_cast<const s8*>(p.vlfo);
    h->plfo = reinterpret_cast<const s8*>(p.plfo);
    return true;
}

}  // namespace

// Big-endian, with a sign that depends on the width: one to three bytes are signed, so FF gives -1
// and 80 00 gives -32768, while four bytes stay unsigned, so FF FF FF FF gives 4294967295. No
// bytes give 0.
s64 SNDI_getb(const u8* data, s32 n) {
    u32 v = 0;
    for (s32 i = 0; i < n; ++i) v = (v << 8) | data[i];
    if (n == 4) return v;
    if (n > 0 && (data[0] & 0x80)) return static_cast<s64>(v) - (s64{1} << (8 * n));
    return v;
}

// info->pos moves on success alone; after a false return it still marks the old place, though the
// other fields may already be overwritten.
bool SNDI_gettag(SNDTAGINFO* info, const u8* end) {
    const u8* p = info->pos;
    while (p < end && *p == SNDTAG_PAD) ++p;
    if (p >= end) return false;
    info->tag = *p++;
    info->value = 0;
    info->length = 0;
    info->data = p;
    // These three tags stand alone, without a length byte. Reading one for them would swallow the
    // first byte of what follows.
    if (info->tag == SNDTAG_MARK || info->tag == SNDTAG_NEXTTIMBRE || info->tag == SNDTAG_END) {
        info->pos = p;
        return true;
    }
    if (p >= end) return false;
    u32 length = *p++;
    if (length == 255) {
        if (end - p < 4) return false;
        length = Be32(p);
        p += 4;
    }
    if (static_cast<u64>(end - p) < length) return false;
    info->data = p;
    info->length = length;
    info->value = length <= 4 ? SNDI_getb(p, static_cast<s32>(length)) : 0;
    info->pos = p + length;
    return true;
}

// Reads the first 16 bytes before any size is known, so the caller must supply at least those. The
// size is the sum of two header words, added in 64 bits so that it can't wrap, and must cover 20
// bytes plus four per slot: 3 slots need 32.
bool SNDI_bankview(u8* bank, SNDBANKVIEW* view) {
    if (bank == nullptr) return false;
    const u64 size = u64{Be32(bank + 8)} + Be32(bank + 12);
    const u32 slots = static_cast<u32>((bank[6] << 8) | bank[7]);
    if (size > 0xFFFFFFFFu || size < 20 + 4 * u64{slots}) return false;
    *view = SNDBANKVIEW{bank, static_cast<u32>(size), slots};
    return true;
}

s32 SNDI_patchtags(const SNDBANKVIEW& bank, s32 patch, const u8** tags, bool* generic) {
    if (patch < 0 || static_cast<u32>(patch) >= bank.slots) return SNDERR_BADHANDLE;
    const u32 slot = 20 + 4 * static_cast<u32>(patch);
    const u32 offset = Be32(bank.base + slot);
    if (offset == 0) return 0;
    // Offsets count from the slot itself, not from the start of the bank: patch 2 has its slot at
    // 28, so an offset of 100 leads to 128. A sum that wraps comes out below slot and is refused.
    const u32 at = slot + offset;
    if (at < slot || static_cast<u64>(at) + 8 > bank.size) return SNDERR_BADHANDLE;
    *generic = std::memcmp(bank.base + at, "GSTR", 4) == 0;
    *tags = bank.base + at + (*generic ? 8 : 4);
    return 1;
}

// Gives 1 when another timbre follows, 0 after the last one, or an error. On 1 the cursor stands
// at the next timbre's first tag, so a caller can pass it straight back in for the next header.
s32 SNDI_parsetimbre(const u8** cursor, const SNDBANKVIEW& bank, SNDIPATCHHEADER* hdr, bool generic, bool withdata) {
    SetDefaults(hdr, *cursor);
    if (generic) {
        hdr->rate = 48000;
        hdr->format = 10;
        hdr->render = SNDRENDER_MAINCPU;
    }
    Pointers pointers;
    SNDTAGINFO t{*cursor, 0, 0, nullptr, 0};
    const u8* end = bank.base + bank.size;
    s32 result = -1;
    while (result < 0) {
        if (!SNDI_gettag(&t, end)) return SNDERR_BADHANDLE;
        if (t.tag == SNDTAG_NEXTTIMBRE) result = 1;
        else if (t.tag == SNDTAG_END) result = 0;
        else if (t.tag != SNDTAG_MARK) Store(t, bank, hdr, &pointers);
    }
    *cursor = t.pos;
    if (!Consistent(bank, hdr, pointers, withdata)) return SNDERR_BADHANDLE;
    for (s32 c = 0; c < hdr->nchan; ++c) {
        const bool pairedStereo = hdr->nchan == 2 && Snd::gFoldDownTarget == 1;
        hdr->chanazimuth[c] = static_cast<u16>(SNDI_defaultazimuth(hdr->nchan, c) + (pairedStereo ? 0 : hdr->azimuthoffset[c]));
    }
    return result;
}

s32 SNDI_validrendermode(s32* index, u16 render) {
    const SNDSYSCAPS& caps = sndgs.opts.caps;
    const u16 devices = render & SNDRENDER_DEVICEBITS;
    const u16 classes = render & SNDRENDER_CLASSBITS;
    // *index is the caller's place in the list. It is left one past a match, so calling again with
    // it gives the next match, until -1 ends the walk.
    for (; *index < caps.nrendermodes && *index < static_cast<s32>(SND_MAXRENDERMODES); ++*index) {
        const u16 entry = caps.rendermodes[*index];
        if (devices != 0 && (entry & devices) == 0) continue;
        if (classes != 0 && (entry & classes) == 0) continue;
        const u16 device = devices != 0 ? static_cast<u16>(entry & devices) : static_cast<u16>(entry & SNDRENDER_DEVICEBITS);
        const u16 placement = classes != 0 ? static_cast<u16>(entry & classes) : static_cast<u16>(entry & SNDRENDER_CLASSBITS);
        ++*index;
        return device | placement;
    }
    return -1;
}
