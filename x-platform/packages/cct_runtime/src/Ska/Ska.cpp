// SKA blocks: preparation, what both generations share, the older generation's cursor and kind
// steps, and the expanders frame construction calls.
#include "Ska/Ska.h"

#include <cmath>
#include <iterator>

#include "Common/Endian.h"
#include "HighLevel/Codecs.h"
#include "kettra_rt_math.h"
#include "platform/console_memory.h"

namespace Zeph::CCT {

namespace Ska {

// Lays the sections end to end from start and stores their offsets, big-endian, at words, followed
// by one more word with the end of the data. An empty section gets offset 0, which readers take as
// absent. With start 0x100 and sizes 0x20, 0 and 0x10 the words are 0x100, 0, 0x120 and the end
// 0x130. Returns that end, or 0 on failure.
u32 DistributeSections(u8* block, u32 size, u32 words, u32 start, const SectionSize* sizes, s32 count, s32 sections) {
    // Sized for the newer generation but used for both, so the older section count must not be
    // larger.
    u64 offsets[kNewSectionCount] = {};
    u64 at = start;
    for (s32 i = 0; i < count; ++i) {
        // MaskBytes reports a negative count as -1, and signed header sizes can be negative too;
        // both are refused here.
        if (sizes[i].bytes < 0) {
            return 0;
        }
        if (sizes[i].section >= 0 && sizes[i].bytes > 0) {
            offsets[sizes[i].section] = at;
        }
        at += u64(sizes[i].bytes);
    }
    // Both the data and the table of sections + 1 words must fit. Nothing has been written before
    // this point, so a refused block is left unchanged.
    if (at > size || u64{words} + 4 * (u64(sections) + 1) > size) {
        return 0;
    }
    for (s32 s = 0; s < sections; ++s) {
        Endian::big_put(block + words + 4 * u32(s), offsets[s], 4);
    }
    Endian::big_put(block + words + 4 * u32(sections), at, 4);
    return u32(at);
}

// Reads count offsets plus the end word that DistributeSections wrote; words and count must match
// the generation of the block. A constructor has no result, so a table that cannot be read is
// recorded by failing the stored block.
SectionTable::SectionTable(const MotionReader& block, u32 words, s32 count) : m_block(block), m_count(count) {
    MotionReader table = block;
    table.Seek(words);
    for (s32 i = 0; i <= count; ++i) {
        m_start[i] = table.BE32();
    }
    if (!table.Ok()) {
        m_block.Fail();
    }
}

// Cuts one section out of the block. Only starts are stored, so the end is the start of the next
// section present, or the end word after the last one. This relies on section numbers rising in
// layout order. Padding between two sections counts as part of the earlier one.
MotionReader SectionTable::Section(s32 section) const {
    const u32 start = m_start[section];
    if (start == 0) {
        return MotionReader();
    }
    u32 end = m_start[m_count];
    for (s32 next = section + 1; next < m_count; ++next) {
        if (m_start[next] != 0) {
            end = m_start[next];
            break;
        }
    }
    // Offsets that run backwards ask for an impossible length instead of letting the subtraction
    // wrap to a plausible one.
    return m_block.Sub(start, end >= start ? end - start : ~u64{0});
}

// Reads entry index of a packed mask without moving the reader. Entries fill each big-endian
// 32-bit word from its low bits up: with 4-bit entries, index 9 is in word 1, shifted down by 4.
// On failure the mask reader is failed and -1 returned, which callers treat as all components
// until they check the reader.
s32 MaskEntry(MotionReader& mask, s32 index, u32 bits) {
    if (index < 0) {
        mask.Fail();
        return -1;
    }
    const u32 perWord = 32 / bits;
    MotionReader word = mask;
    word.Seek(4 * u64(u32(index) / perWord));
    const u32 value = word.BE32();
    if (!word.Ok()) {
        mask.Fail();
        return -1;
    }
    return s32((value >> (bits * (u32(index) % perWord))) & ((1u << bits) - 1));
}

// Reads count bits, highest first, across byte boundaries. m_bit is the next bit within the
// current byte and runs from 7 down to 0. A count of 0 reads nothing and returns 0.
u32 CodeReader::Bits(u32 count) {
    u32 value = 0;
    for (u32 i = 0; i < count; ++i) {
        // Peeks through a copy, because the byte must stay current until its last bit has been
        // used.
        MotionReader peek = m_bytes;
        const u32 byte = peek.U8();
        if (!peek.Ok()) {
            m_bytes.Fail();
            return 0;
        }
        value = (value << 1) | ((byte >> m_bit) & 1u);
        if (--m_bit < 0) {
            m_bit = 7;
            m_bytes.Skip(1);
        }
    }
    return value;
}

// A 2-bit prefix gives the payload length: 00 is 12 bits, 01 is 8, 10 is 4 and 11 none. The bits
// 10 0101 decode to 5, and 11 alone is 0, so an unchanged value costs two bits. Codes are
// unsigned, at most 4095.
u32 CodeReader::Next() {
    static constexpr u32 kPayloadBits[4] = {12, 8, 4, 0};
    return Bits(kPayloadBits[Bits(2)]);
}

// Finds a frame's byte offset in one of two table forms. If the first entry is 0, entries are
// plain offsets. Otherwise it is an average pitch and later entries are signed corrections: pitch
// 100, frame 3 and entry -6 give 3 * 100 - 6 = 294. Returns -1 when the table is too short.
s64 PitchedFrameOffset(MotionReader table, s32 frame) {
    const u32 pitch = table.BE16();
    // In the pitched form entry 0 holds the pitch, not a correction, so frame 0 is always at
    // offset 0.
    if (pitch != 0 && frame == 0) {
        return table.Ok() ? 0 : -1;
    }
    table.Seek(2 * u64(u32(frame)));
    const u16 entry = table.BE16();
    if (!table.Ok()) {
        return -1;
    }
    return pitch == 0 ? s64{entry} : s64{frame} * pitch + s16(entry);
}

// Angles are stored as roll, pitch, yaw, while the builder takes pitch, yaw, roll; hence the
// indices 1, 2, 0. The signs are flipped as well.
void EulerToQuat(const u16 angles[3], f32* out) {
    Quat_BuildFromEulerAnglesPYR(-kAngleUnit * angles[1], -kAngleUnit * angles[2], -kAngleUnit * angles[0], out);
}

// Finds where the prepared block begins inside the motion's data. The shift must equal the one
// SKA_LoadFromMem applied, otherwise the header would be read from the wrong place; both work from
// the console address, not the host pointer.
MotionReader Block(const ChrCntl_MotionRef_s* motion) {
    const u8* data = ChrCntl_Motion_Data(motion);
    if (data == nullptr) {
        // Asks for a range beyond an empty reader, so that a motion without data gives a failed
        // reader instead of an empty one.
        return MotionReader().Sub(1, 0);
    }
    const u32 size = ChrCntl_Motion_DataSize(motion);
    // The outer remainder turns a full step of kAlignment into 0 when the data is already aligned.
    const u32 shift = (kAlignment - Platform::ToConsoleAddress(data) % kAlignment) % kAlignment;
    return MotionReader(data, size).Sub(shift, size >= shift ? size - shift : 0);
}

// A negative offset, such as the -1 of PitchedFrameOffset or one from a negative pitch, would
// become a huge value when cast, so it fails the reader explicitly.
MotionReader AtFrame(MotionReader section, s64 offset) {
    if (offset < 0) {
        section.Fail();
    } else {
        section.Seek(u64(offset));
    }
    return section;
}

// Mask space is counted in groups of 8 bytes, one for each started set of 32 / bits entries: 9
// entries of 4 bits need two groups, 16 bytes. A negative count gives -1, which DistributeSections
// refuses.
s64 MaskBytes(s32 count, u32 bits) {
    if (count < 0) {
        return -1;
    }
    const s32 perWord = 32 / s32(bits);
    return 8 * ((s64{count} + perWord - 1) / perWord);
}

void SetUpKind(TSkaKind& kind, s32 count, MotionReader frames, MotionReader bases, MotionReader mask) {
    kind.count = count;
    // An unused kind drops the readers it was given, so a failed seek in a section nobody needs
    // cannot fail the whole cursor. Its count of 0 still makes NextEntry fail if a bone asks for
    // this kind.
    if (count <= 0) {
        kind = TSkaKind{};
        kind.count = 0;
        return;
    }
    kind.frames = frames;
    kind.bases = bases;
    kind.mask = mask;
    kind.index = 0;
}

// Moves the kind on by one entry and returns its mask value, or 0 for kinds without a mask. It
// does not touch frames or bases, so the caller must read exactly one entry's data after it. Going
// past count fails the bases reader, which KindOk then reports.
s32 NextEntry(TSkaKind& kind, u32 maskBits) {
    if (kind.index < 0 || kind.index >= kind.count) {
        kind.bases.Fail();
        return -1;
    }
    const s32 index = kind.index++;
    return maskBits != 0 ? MaskEntry(kind.mask, index, maskBits) : 0;
}

bool KindOk(const TSkaKind& kind) { return kind.frames.Ok() && kind.bases.Ok() && kind.mask.Ok(); }

// The component a 2-bit mode selects (1 x, 2 y, 3 z), or -1 for all three.
s32 ModeComponent(s32 mode) { return mode >= 1 && mode <= 3 ? mode - 1 : -1; }

// One entry is three base floats plus an unsigned delta for each selected component. Mode 2 takes
// a single delta for y and leaves x and z at their bases. With a null out the entry is still read,
// which is how callers skip it. The width is 1 or 2 bytes.
bool DeltaTranslation(TSkaKind& kind, u32 width, f32* out) {
    const s32 component = ModeComponent(NextEntry(kind, 2));
    f32 value[3];
    for (f32& v : value) v = kind.bases.BEF32();
    for (s32 c = 0; c < 3; ++c) {
        if (component < 0 || component == c) {
            value[c] += f32(width == 1 ? kind.frames.U8() : kind.frames.BE16()) * kTransUnit;
        }
    }
    if (out != nullptr) {
        for (s32 c = 0; c < 3; ++c) out[c] = value[c];
    }
    return KindOk(kind);
}

bool DeltaScale(TSkaKind& kind, f32* out) {
    const s32 component = ModeComponent(NextEntry(kind, 2));
    // Sums are kept in 32 bits because a 16-bit base plus a 16-bit delta can exceed 0xFFFF, up to
    // 0x1FFFE.
    u32 value[3];
    for (u32& v : value) v = kind.bases.BE16();
    for (s32 c = 0; c < 3; ++c) {
        if (component < 0 || component == c) {
            value[c] += kind.frames.BE16();
        }
    }
    if (out != nullptr) {
        for (s32 c = 0; c < 3; ++c) out[c] = f32(value[c]) * kTransUnit;
    }
    return KindOk(kind);
}

}  // namespace Ska

using namespace Ska;

// [SECTION] Older generation

namespace {

// Header fields of the older generation.
enum : u32 {
    // Byte offsets into the older header. kO16BitSPitch is a single byte at an odd offset, and the
    // two names ending in On16 are sizes in units of 16 bytes.
    kO8BitFramesBytes = 4, kONum16BitBones = 10, kONumFrames = 12, kONumBones = 28, kOBoneInfoBytes = 36,
    kOTotalByteSize = 40, kONumStaticBones = 44, kONum8BitBones = 46, kO16BitFramesBytes = 48, kO8BitBaseBytes = 52,
    kOStaticBytes = 56, kOFloatTBytes = 64, kOStaticTBytes = 68, kO16BitPitch = 88, kO8BitPitch = 90,
    kO16BitBaseBytes = 92, kO16BitBaseTBytes = 96, kO8BitBaseTBytes = 100, kO16BitTBytes = 104, kO8BitTBytes = 108,
    kONumFloatTBones = 114, kONum16BitTBones = 116, kONum8BitTBones = 118, kO16BitTPitch = 120, kO8BitTPitch = 122,
    kOMaskPadBytes = 124, kO16BitSPitch = 137, kONum16BitSBones = 138, kO16BitBaseSOn16 = 140, kO16BitSOn16 = 142,
};

s32 S32At(MotionReader header, u32 offset) {
    header.Seek(offset);
    return s32(header.BE32());
}
s32 S16At(MotionReader header, u32 offset) {
    header.Seek(offset);
    return header.BES16();
}

// A kind's step over entries [from, to): `entry(decode)` reads one entry, writing it when `decode`.
template <typename Entry>
bool Steps(TSkaKind& kind, s32 from, s32 to, Entry entry) {
    // Entries can be reached only by reading the ones before them, so those below from are read
    // and dropped. With the index at 2, from 4 and to 6, four entries are read and the last two
    // written to out[0] and out[1]. The callback must advance kind.index through NextEntry, or the
    // loop would not end. There is no way back: an index already at to reads nothing.
    while (kind.index < to && KindOk(kind)) {
        entry(kind.index >= from);
    }
    return KindOk(kind) && kind.index >= to;
}

using AngleBuilder = void (*)(const u16*, MotionReader&, u16*);

// The builder a mode chooses: 1 angle 0, 3 angle 1, 2 angle 2, anything else all three.
AngleBuilder BuilderFor(s32 mode, const AngleBuilder builders[4]) {
    // Not the numbering of ModeComponent: here 2 means index 2 and 3 means index 1, the other way
    // round from translation and scale.
    switch (mode) {
        case 1:
            return builders[0];
        case 3:
            return builders[1];
        case 2:
            return builders[2];
        default:
            return builders[3];
    }
}

bool AnimatedAngles(TSkaKind& kind, u32 maskBits, const AngleBuilder builders[4], ChrCntl_Transform* out, s32 from,
                    s32 to) {
    return Steps(kind, from, to, [&](bool decode) {
        // Taken before NextEntry advances the index, since it gives the output slot.
        const s32 at = kind.index;
        const AngleBuilder build = BuilderFor(NextEntry(kind, maskBits), builders);
        u16 base[3];
        // The base has three angles for every entry, even when the builder ignores some of them,
        // so they are always read.
        for (u16& a : base) a = kind.bases.BE16();
        u16 angles[3];
        build(base, kind.frames, angles);
        if (decode && out != nullptr) {
            EulerToQuat(angles, out[at - from].rotation);
        }
    });
}

// Shared by per-frame and static float translations, which differ only in the reader that holds
// the triples. The source must be one of the kind's own readers, because Steps looks for failures
// only there.
bool FloatTriples(TSkaKind& kind, MotionReader& source, ChrCntl_Transform* out, s32 from, s32 to) {
    return Steps(kind, from, to, [&](bool decode) {
        const s32 at = kind.index;
        NextEntry(kind, 0);
        f32 value[3];
        for (f32& v : value) v = source.BEF32();
        if (decode && out != nullptr) {
            for (s32 c = 0; c < 3; ++c) out[at - from].translation[c] = value[c];
        }
    });
}

// Reads one 8-byte bone record, then takes one entry from each kind its flags name, passing the
// kind's current index as the range. Flags 0x220 with one rotated axis mean 8-bit angles and, with
// no translation bit, a static translation. A null out skips the bone by the same reads. On
// failure out may already be partly written.
bool OldBone(TAnimDataCursorS* cursor, ChrCntl_Transform* out) {
    if (cursor->boneIndex < 0 || cursor->boneIndex >= cursor->numBones) {
        cursor->boneInfo.Fail();
        return false;
    }
    const u32 flags = cursor->boneInfo.BE32();
    const s32 numAxis = cursor->boneInfo.BES16();
    cursor->boneInfo.BES16();  // translated axes: the masks say which
    bool ok = cursor->boneInfo.Ok();
    if (ok && out != nullptr) {
        *out = kChrCntlIdentityTransform;
    }
    if ((flags & 0x10) != 0) {
        ok = ok && SKAUtil_EulerAnglesToQTsStatic(cursor, out, cursor->rotStatic.index, cursor->rotStatic.index + 1);
    } else if ((flags & 0x20) != 0 && numAxis > 0) {
        ok = ok && ((flags & 0x200) != 0 ? SKAUtil_EulerAnglesToQTs8(cursor, out, cursor->rot8.index, cursor->rot8.index + 1)
                                         : SKAUtil_EulerAnglesToQTs16(cursor, out, cursor->rot16.index, cursor->rot16.index + 1));
    }
    if ((flags & 0x40) != 0) {
        ok = ok && SKAUtil_CopyFloatTrans(cursor, out, cursor->transFloat.index, cursor->transFloat.index + 1);
    } else if ((flags & 0x80) != 0) {
        ok = ok && SKAUtil_Expand16BitTrans(cursor, out, cursor->trans16.index, cursor->trans16.index + 1);
    } else if ((flags & 0x100) != 0) {
        ok = ok && SKAUtil_Expand8BitTrans(cursor, out, cursor->trans8.index, cursor->trans8.index + 1);
    } else {
        ok = ok && SKAUtil_CopyStaticTrans(cursor, out, cursor->transStatic.index, cursor->transStatic.index + 1);
    }
    if ((flags & 0x800) != 0) {
        // The scale goes to a local and is dropped; the call is there to move the kind on to the
        // next scaled bone.
        f32 scale[1][3];
        ok = ok && SKAUtil_Expand16BitScale(cursor, scale, cursor->scale16.index, cursor->scale16.index + 1);
    }
    ++cursor->boneIndex;
    return ok && cursor->Ok();
}

}  // namespace

bool TAnimDataCursorS::Ok() const {
    return boneInfo.Ok() && KindOk(rot16) && KindOk(rot8) && KindOk(rotStatic) && KindOk(trans16) && KindOk(trans8) &&
           KindOk(transFloat) && KindOk(transStatic) && KindOk(scale16);
}

// The older counterpart of the newer preparation: checks the record table, computes section sizes
// from the header and writes the offsets. It returns the end of the data or 0.
u32 SKA_DistributePointers(u8* block, u32 size) {
    if (size < kOldHeaderBytes) {
        return 0;
    }
    const MotionReader header(block, size);
    const s32 numBones = S32At(header, kONumBones);
    const s32 boneInfoBytes = S32At(header, kOBoneInfoBytes);
    // These two fields are signed 32-bit values, so negatives are refused first and the product is
    // taken in 64 bits.
    if (numBones < 0 || boneInfoBytes < 0 || s64{boneInfoBytes} < s64{numBones} * kOldBoneRecordBytes ||
        u64{kOldHeaderBytes} + u64(boneInfoBytes) > size) {
        return 0;
    }
    const u32 start = (kOldHeaderBytes + u32(boneInfoBytes) + kAlignment - 1) & ~(kAlignment - 1);
    // Listed in data order, which the offsets depend on; the -1 entry is padding without an
    // offset.
    const SectionSize sizes[] = {
        {kOldMask16R, MaskBytes(S16At(header, kONum16BitBones), 4)},
        {kOldMask8R, MaskBytes(S16At(header, kONum8BitBones), 2)},
        {kOldMask16T, MaskBytes(S16At(header, kONum16BitTBones), 2)},
        {kOldMask8T, MaskBytes(S16At(header, kONum8BitTBones), 2)},
        {kOldMask16S, MaskBytes(S16At(header, kONum16BitSBones), 2)},
        {-1, S32At(header, kOMaskPadBytes)},
        {kOldStaticR, S32At(header, kOStaticBytes)},
        {kOldBase8R, S32At(header, kO8BitBaseBytes)},
        {kOldBase16R, S32At(header, kO16BitBaseBytes)},
        {kOldFrames16R, S32At(header, kO16BitFramesBytes)},
        {kOldFrames8R, S32At(header, kO8BitFramesBytes)},
        {kOldFloatT, S32At(header, kOFloatTBytes)},
        {kOldFrames16T, S32At(header, kO16BitTBytes)},
        {kOldFrames8T, S32At(header, kO8BitTBytes)},
        {kOldStaticT, S32At(header, kOStaticTBytes)},
        {kOldBase16T, S32At(header, kO16BitBaseTBytes)},
        {kOldBase8T, S32At(header, kO8BitBaseTBytes)},
        {kOldFrames16S, 16 * s64{S16At(header, kO16BitSOn16)}},
        {kOldBase16S, 16 * s64{S16At(header, kO16BitBaseSOn16)}},
    };
    return DistributeSections(block, size, kOldPointerWords, start, sizes, s32(std::size(sizes)), kOldSectionCount);
}

// Places every kind at the given frame of a prepared block. Frame readers are moved by frame times
// pitch, while bases and masks start at their beginning because they are stored once for all
// frames.
bool SKA_InitCursor(TAnimDataCursorS* cursor, const MotionReader& block, s32 frame) {
    *cursor = TAnimDataCursorS{};
    const s32 numFrames = S16At(block, kONumFrames);
    if (!block.Ok() || frame < 0 || frame >= numFrames) {
        return false;
    }
    const SectionTable table(block, kOldPointerWords, kOldSectionCount);
    const s64 f = frame;
    cursor->numBones = S32At(block, kONumBones);
    cursor->boneInfo = block.Sub(kOldHeaderBytes, u32(S32At(block, kOBoneInfoBytes)));
    // 16-bit pitches count values and are doubled to get bytes; the 8-bit ones are used as they
    // are.
    SetUpKind(cursor->rot16, S16At(block, kONum16BitBones),
              AtFrame(table.Section(kOldFrames16R), 2 * f * S16At(block, kO16BitPitch)), table.Section(kOldBase16R),
              table.Section(kOldMask16R));
    SetUpKind(cursor->rot8, S16At(block, kONum8BitBones),
              AtFrame(table.Section(kOldFrames8R), f * S16At(block, kO8BitPitch)), table.Section(kOldBase8R),
              table.Section(kOldMask8R));
    SetUpKind(cursor->rotStatic, S16At(block, kONumStaticBones), MotionReader(), table.Section(kOldStaticR), MotionReader());
    const s32 numFloat = S16At(block, kONumFloatTBones);
    SetUpKind(cursor->transFloat, numFloat, AtFrame(table.Section(kOldFloatT), 12 * f * numFloat), MotionReader(),
              MotionReader());
    SetUpKind(cursor->trans16, S16At(block, kONum16BitTBones),
              AtFrame(table.Section(kOldFrames16T), 2 * f * S16At(block, kO16BitTPitch)), table.Section(kOldBase16T),
              table.Section(kOldMask16T));
    SetUpKind(cursor->trans8, S16At(block, kONum8BitTBones),
              AtFrame(table.Section(kOldFrames8T), f * S16At(block, kO8BitTPitch)), table.Section(kOldBase8T),
              table.Section(kOldMask8T));
    const MotionReader statics = table.Section(kOldStaticT);
    // The number of static triples comes from the section's size, 12 bytes each: 60 bytes give 5
    // entries.
    SetUpKind(cursor->transStatic, s32(statics.Size() / 12), MotionReader(), statics, MotionReader());
    MotionReader pitch = block;
    pitch.Seek(kO16BitSPitch);
    SetUpKind(cursor->scale16, S16At(block, kONum16BitSBones), AtFrame(table.Section(kOldFrames16S), 2 * f * pitch.U8()),
              table.Section(kOldBase16S), table.Section(kOldMask16S));
    cursor->frameIndex = frame;
    return cursor->Ok();
}

bool SKA_ExpandNextBone(TAnimDataCursorS* cursor, ChrCntl_Transform* out) { return OldBone(cursor, out); }

bool SKA_SkipNextBone(TAnimDataCursorS* cursor) { return OldBone(cursor, nullptr); }

// The 8-bit builders subtract an unsigned byte in steps of 16 from the base: 0x0100 with byte 3
// gives 0x00D0. They wrap at 16 bits and read a byte only for the angles they animate.
void SKAUtil_8BitExpandAngles_R(const u16 base[3], MotionReader& frames, u16 out[3]) {
    out[0] = u16(base[0] - 16 * frames.U8());
    out[1] = base[1];
    out[2] = base[2];
}
void SKAUtil_8BitExpandAngles_P(const u16 base[3], MotionReader& frames, u16 out[3]) {
    out[0] = base[0];
    out[1] = u16(base[1] - 16 * frames.U8());
    out[2] = base[2];
}
void SKAUtil_8BitExpandAngles_Y(const u16 base[3], MotionReader& frames, u16 out[3]) {
    out[0] = base[0];
    out[1] = base[1];
    out[2] = u16(base[2] - 16 * frames.U8());
}
void SKAUtil_8BitExpandAngles_RPY(const u16 base[3], MotionReader& frames, u16 out[3]) {
    for (int a = 0; a < 3; ++a) out[a] = u16(base[a] - 16 * frames.U8());
}
// The 16-bit builders take the frame value as the angle itself, not as a delta; the base serves
// only the angles that are not animated.
void SKAUtil_16BitExpandAngles_R(const u16 base[3], MotionReader& frames, u16 out[3]) {
    out[0] = frames.BE16();
    out[1] = base[1];
    out[2] = base[2];
}
void SKAUtil_16BitExpandAngles_P(const u16 base[3], MotionReader& frames, u16 out[3]) {
    out[0] = base[0];
    out[1] = frames.BE16();
    out[2] = base[2];
}
void SKAUtil_16BitExpandAngles_Y(const u16 base[3], MotionReader& frames, u16 out[3]) {
    out[0] = base[0];
    out[1] = base[1];
    out[2] = frames.BE16();
}
void SKAUtil_16BitExpandAngles_RPY(const u16*, MotionReader& frames, u16 out[3]) {
    for (int a = 0; a < 3; ++a) out[a] = frames.BE16();
}

bool SKAUtil_EulerAnglesToQTs8(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    static constexpr AngleBuilder kBuilders[4] = {SKAUtil_8BitExpandAngles_R, SKAUtil_8BitExpandAngles_P,
                                                  SKAUtil_8BitExpandAngles_Y, SKAUtil_8BitExpandAngles_RPY};
    return AnimatedAngles(cursor->rot8, 2, kBuilders, out, from, to);
}

// The mask here has 4 bits per entry against 2 for the 8-bit kind. Values 4 to 15 select all three
// angles, as 0 does.
bool SKAUtil_EulerAnglesToQTs16(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    static constexpr AngleBuilder kBuilders[4] = {SKAUtil_16BitExpandAngles_R, SKAUtil_16BitExpandAngles_P,
                                                  SKAUtil_16BitExpandAngles_Y, SKAUtil_16BitExpandAngles_RPY};
    return AnimatedAngles(cursor->rot16, 4, kBuilders, out, from, to);
}

// Static angles are kept in the bases reader and have neither mask nor frame data, so the same
// values result for any frame.
bool SKAUtil_EulerAnglesToQTsStatic(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    TSkaKind& kind = cursor->rotStatic;
    return Steps(kind, from, to, [&](bool decode) {
        const s32 at = kind.index;
        NextEntry(kind, 0);
        u16 angles[3];
        for (u16& a : angles) a = kind.bases.BE16();
        if (decode && out != nullptr) {
            EulerToQuat(angles, out[at - from].rotation);
        }
    });
}

bool SKAUtil_Expand8BitTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    TSkaKind& kind = cursor->trans8;
    return Steps(kind, from, to, [&](bool decode) {
        const s32 at = kind.index;
        // The result can be ignored because Steps checks the kind after each entry.
        DeltaTranslation(kind, 1, decode && out != nullptr ? out[at - from].translation : nullptr);
    });
}

bool SKAUtil_Expand16BitTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    TSkaKind& kind = cursor->trans16;
    return Steps(kind, from, to, [&](bool decode) {
        const s32 at = kind.index;
        DeltaTranslation(kind, 2, decode && out != nullptr ? out[at - from].translation : nullptr);
    });
}

bool SKAUtil_CopyFloatTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    return FloatTriples(cursor->transFloat, cursor->transFloat.frames, out, from, to);
}

bool SKAUtil_CopyStaticTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to) {
    return FloatTriples(cursor->transStatic, cursor->transStatic.bases, out, from, to);
}

bool SKAUtil_Expand16BitScale(TAnimDataCursorS* cursor, f32 (*out)[3], s32 from, s32 to) {
    TSkaKind& kind = cursor->scale16;
    return Steps(kind, from, to, [&](bool decode) {
        const s32 at = kind.index;
        DeltaScale(kind, decode && out != nullptr ? out[at - from] : nullptr);
    });
}

// [SECTION] Preparation and expansion

namespace {

// The whole data frame a decode reads, when the frame number is one.
bool WholeFrame(f32 frame, s32& out) {
    // Written as a negated range so that NaN is refused too. The upper bound keeps the cast within
    // s32, and fractions are cut off: 7.9 reads frame 7.
    if (!(frame >= 0.0f && frame < 2147483648.0f)) {
        return false;
    }
    out = s32(frame);
    return true;
}

void ZeroWeights(ExpandContext& context) {
    for (s32 w = 0; w < context.numBlendShapes; ++w) {
        context.packed->blendShapeWeight[w] = 0.0f;
    }
}

// Walks the evaluated bones in order for either cursor type. A bone that is not present has no
// record, so the cursor must stay where it is; one that is present but not wanted has to be
// skipped through the cursor. Output entries are taken only for wanted bones, and running out of
// them fails the frame.
template <typename Cursor>
bool WalkBones(ExpandContext& context, Cursor& cursor) {
    for (s32 i = 0; i < context.evaluated; ++i) {
        if ((context.flags[i] & kBonePresent) == 0) {
            continue;
        }
        if ((context.flags[i] & kBoneWanted) != 0) {
            ChrCntl_Transform* entry = context.NextEntry();
            if (entry == nullptr || !SKA_ExpandNextBone(&cursor, entry)) {
                return false;
            }
        } else if (!SKA_SkipNextBone(&cursor)) {
            return false;
        }
    }
    return true;
}

// Blend-shape weights go to the character's shape whose name hash the track carries.
bool ExpandBlendShapes(ExpandContext& context, AnimDataCursorS& cursor) {
    const ChrCntl_ChrInfo_s* character = context.view != nullptr ? context.view->character : nullptr;
    const s32 numShapes = character != nullptr ? s32{character->mNumBlendShapes} : 0;
    if (character == nullptr || s32{character->version} < 26 || numShapes <= 0) {
        ZeroWeights(context);
        return true;
    }
    // Cleared first because tracks are matched by hash, and a shape that no track names must end
    // up at 0.
    for (f32& w : context.packed->blendShapeWeight) w = 0.0f;
    const ChrCntl_BigU32* hashes = character->mBlendShapeHashes.Get();
    // Counts character shapes, not tracks. If the motion has fewer tracks, the extra calls succeed
    // with weight 0.
    for (s32 j = 0; j < numShapes; ++j) {
        f32 weight = 0.0f;
        u32 hash = 0;
        if (!SKA_ExpandNextBlendShape(&cursor, weight, hash)) {
            return false;
        }
        // The shape count may exceed the weight array, so the search stops at kMaxBlendShapes.
        // Only the first shape with a matching hash is set.
        for (s32 k = 0; k < numShapes && k < kMaxBlendShapes; ++k) {
            if (u32{hashes[k]} == hash) {
                context.packed->blendShapeWeight[k] = weight;
                break;
            }
        }
    }
    return true;
}

// The first word tells the generations apart: 0 means older, and a newer block has its flags
// there. Reading through a copy leaves the block at its start.
bool IsOlder(const MotionReader& block, bool& older) {
    MotionReader head = block;
    older = head.BE32() == 0;
    return head.Ok();
}

}  // namespace

// Decodes one frame into the context: finds the block, picks the generation, then runs cursor
// setup, bone walk and blend weights in that order, since they share the cursor. A false result
// can leave entries that were already written.
bool ExpandFrame_SKA(ExpandContext& context) {
    const MotionReader block = Block(context.motion);
    bool older = false;
    s32 frame = 0;
    if (!IsOlder(block, older) || !WholeFrame(context.frame, frame)) {
        return false;
    }
    if (older) {
        TAnimDataCursorS cursor;
        if (!SKA_InitCursor(&cursor, block, frame) || !WalkBones(context, cursor)) {
            return false;
        }
        // The older decoder has no blend-shape tracks, so the weights are cleared rather than left
        // over from an earlier use.
        ZeroWeights(context);
        return true;
    }
    AnimDataCursorS cursor;
    if (context.view != nullptr && (context.view->flags & CHRCNTL_VIEWFLAG_UV_ONLY) != 0) {
        // Texture coordinates only: no bone is walked and no blend shape decoded.
        if (!SKA_InitCursorAnimatedUV(&cursor, block, frame)) {
            return false;
        }
        ZeroWeights(context);
        return true;
    }
    return SKA_InitCursor(&cursor, block, frame) && WalkBones(context, cursor) && ExpandBlendShapes(context, cursor);
}

// Decodes a single bone by setting up a cursor and skipping the bones before it, so the cost grows
// with the bone's index. The filter has to pass the same bones that have records in the block. The
// requested bone is not tested itself, so the caller must ask only for one that passes.
bool ExpandBone_SKA(ChrCntl_Transform* out, const ChrCntl_MotionRef_s* motion, const SkeletonFilter& filter, f32 frame,
                    s32 bone) {
    const MotionReader block = Block(motion);
    bool older = false;
    s32 f = 0;
    if (!IsOlder(block, older) || !WholeFrame(frame, f)) {
        return false;
    }
    const auto walk = [&](auto& cursor) {
        if (!SKA_InitCursor(&cursor, block, f)) {
            return false;
        }
        for (s32 i = 0; i < bone; ++i) {
            if (filter.Test(i) && !SKA_SkipNextBone(&cursor)) {
                return false;
            }
        }
        return SKA_ExpandNextBone(&cursor, out);
    };
    if (older) {
        TAnimDataCursorS cursor;
        return walk(cursor);
    }
    AnimDataCursorS cursor;
    return walk(cursor);
}

}  // namespace Zeph::CCT

using namespace Zeph::CCT;

// Prepares a loaded block in place, which must happen before any expansion. Returns the number of
// bytes used counted from data, alignment shift included, or 0 on failure.
u32 SKA_LoadFromMem(u8* data, u32 size, s32* totalSize, u32 alignment, const u8* shared) {
    if (data == nullptr) {
        return 0;
    }
    // Measured on the console address: 0x1004 with alignment 32 gives a shift of 28. An alignment
    // of 0 or 1 means no shift and avoids a remainder by zero.
    const u32 shift = alignment > 1 ? (alignment - Platform::ToConsoleAddress(data) % alignment) % alignment : 0;
    // The shift is compared first, so that the unsigned subtraction cannot wrap; 4 bytes are
    // needed to read the generation word.
    if (size < shift || size - shift < 4) {
        return 0;
    }
    u8* block = data + shift;
    const u32 bytes = size - shift;
    const bool older = Zeph::Endian::big_get(block, 4) == 0;
    const u32 end = older ? SKA_DistributePointers(block, bytes) : SKA_DistributePointers(block, bytes, shared);
    if (end == 0) {
        return 0;
    }
    // Only the older header has this field; for a newer block the caller's value is left as it
    // was.
    if (older && totalSize != nullptr) {
        *totalSize = s32(Zeph::Endian::big_get(block + kOTotalByteSize, 4));
    }
    return shift + end;
}
