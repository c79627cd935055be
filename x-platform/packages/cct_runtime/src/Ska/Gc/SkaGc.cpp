// The newer SKA generation: 2-byte bone records whose flags choose each bone's rotation,
// translation and scale kinds, variable-length codes with frame offset tables, per-frame
// quaternions and blend-shape tracks.
#include <iterator>

#include "Common/Endian.h"
#include "Ska/Ska.h"
#include "platform/console_memory.h"

namespace Zeph::CCT {

using namespace Ska;

namespace {

// Header fields of the newer generation.
enum : u32 {
    // Byte offsets into the big-endian block header. Fields below 28 are read as 32-bit values,
    // except kQuatPitch, and those from 28 on as 16-bit values. Sizes and counts differ in
    // signedness, so the choice of U16At, S16At or S32At matters: a negative size must stay
    // negative for DistributeSections to reject it.
    kFlags = 0, kStaticRBytes = 4, kFloatTBytes = 8, kStaticTBytes = 12, kStaticSBytes = 16, kQuatPitch = 20,
    kBaseRBytes = 24, kNumBones = 28, kBoneInfoBytes = 30, kBase16TBytes = 32, kBase8TBytes = 34, k16TBytes = 36,
    k8TBytes = 38, kNumFrames = 40, kRotOffsetsBytes = 42, kRotWords = 44, kNum16BitBones = 46, kNumStaticBones = 48,
    kQuatBytes = 50, kNumFloatTBones = 52, kNum16BitTBones = 54, kNum8BitTBones = 56, k16TPitch = 58, k8TPitch = 60,
    k16SPitch = 62, kNum16BitSBones = 64, kBase16SBytes = 66, k16SBytes = 68, kScaleOffsetsBytes = 70,
    kScaleWords = 72, kNumStaticSBones = 74, kNumUVAnims = 76, kUVBytes = 78, kNumBlendShapes = 80,
    kBlendBytes = 82, kMaskPadBytes = 84,
};

// The word at kNewPointerWords holds the shared address, so the section offsets begin one word
// after it.
constexpr u32 kSectionWords = kNewPointerWords + 4;
// With this header flag set, kQuatBytes counts units of 16 bytes instead of single bytes.
constexpr u32 kQuatSectionOn16 = 0x2;

// Bone flags.
enum : u32 {
    // Rotation, Translation and PassScale take the first kind whose bit they find, so the order of
    // their tests decides which stream a bone reads when several bits of a group are set.
    kRotQuatDelta16 = 0x0001,
    kScaleDelta16 = 0x0002,
    kRotQuatCoded512 = 0x0004,
    kScaleCoded = 0x0008,
    kScaleStatic = 0x0010,
    kRotQuatCoded4096 = 0x0020,
    kRotQuatCoded2048 = 0x0040,
    kRotStaticEuler = 0x0100,
    kRotEulerCoded = 0x0200,
    kTransFloat = 0x0400,
    kTrans16 = 0x0800,
    kTrans8 = 0x1000,
    kTransNone = 0x2000,
    kRotFrameQuat = 0x4000,
    kRotStaticQuat = 0x8000,
};

// The reader is a by-value copy, so the seek does not move the caller's position.
u32 U16At(MotionReader header, u32 offset) {
    header.Seek(offset);
    return header.BE16();
}
s32 S16At(MotionReader header, u32 offset) {
    header.Seek(offset);
    return header.BES16();
}
s32 S32At(MotionReader header, u32 offset) {
    header.Seek(offset);
    return s32(header.BE32());
}

// The next 4-bit rotation mask entry, or -1 (the cursor failed) when there is none.
s32 NextRotationMask(AnimDataCursorS& c) {
    // Entries are used up in bone order, one per animated rotation. Failing the mask reader is
    // what lets the Ok() check at the end of Bone notice an overrun.
    if (c.rotMaskIndex < 0 || c.rotMaskIndex >= c.rotMaskCount) {
        c.rotMask.Fail();
        return -1;
    }
    return MaskEntry(c.rotMask, c.rotMaskIndex++, 4);
}

// Bit k selects component k, and 0 stands for all four. Mask 5 (binary 0101) selects components 0
// and 2; the failure value -1 has every bit set and selects all.
bool Selects(s32 mask, s32 component) { return mask == 0 || (mask & (1 << component)) != 0; }

// The four base values are read whatever the mask selects, so the next bone's base is always four
// values further on.
void BaseQuat(AnimDataCursorS& c, f32* q) {
    for (int k = 0; k < 4; ++k) q[k] = f32(c.rotBases.BES16()) * kQuatUnit;
}

// Fills q from the one rotation kind the flags choose; with no rotation bit set q keeps what the
// caller put there. Static kinds take no mask entry, while each animated kind takes exactly one.
// Read errors are not reported here but stay in the readers until Bone checks them.
void Rotation(AnimDataCursorS& c, u32 flags, f32* q) {
    if ((flags & kRotStaticQuat) != 0) {
        for (int k = 0; k < 4; ++k) q[k] = f32(c.rotStatic.BES16()) * kQuatUnit;
    } else if ((flags & kRotStaticEuler) != 0) {
        u16 angles[3];
        for (u16& a : angles) a = c.rotStatic.BE16();
        EulerToQuat(angles, q);
    } else if ((flags & kRotQuatDelta16) != 0) {
        const s32 mask = NextRotationMask(c);
        BaseQuat(c, q);
        for (int k = 0; k < 4; ++k) {
            // Base components are signed but the deltas are unsigned, and only selected components
            // have a delta in the frame data.
            if (Selects(mask, k)) q[k] += f32(c.quatFrames.BE16()) * kQuatUnit;
        }
    } else if ((flags & kRotEulerCoded) != 0) {
        const s32 mask = NextRotationMask(c);
        u16 angles[3];
        for (u16& a : angles) a = c.rotBases.BE16();
        // Mask 1 codes angle 0, 3 angle 1, 2 angle 2; any other all three.
        const int only = mask == 1 ? 0 : (mask == 3 ? 1 : (mask == 2 ? 2 : -1));
        for (int a = 0; a < 3; ++a) {
            // Codes are subtracted in steps of 16 and the result wraps at 16 bits: angle 0x0010
            // with code 2 becomes 0xFFF0. An unselected angle has no code in the stream, so
            // reading one for it would shift all later codes.
            if (only < 0 || only == a) angles[a] = u16(angles[a] - 16 * c.rotCodes.Next());
        }
        EulerToQuat(angles, q);
    } else if ((flags & kRotFrameQuat) != 0) {
        // The entry's value is not needed, since all four components are stored, but it must be
        // used up or later animated bones would get the wrong mask.
        NextRotationMask(c);
        for (int k = 0; k < 4; ++k) q[k] = f32(c.quatFrames.BES16()) * kQuatUnit;
    } else if ((flags & (kRotQuatCoded512 | kRotQuatCoded2048 | kRotQuatCoded4096)) != 0) {
        // The flag sets how finely a code counts: code 256 adds 0.5 at 1/512, 0.125 at 1/2048 and
        // 0.0625 at 1/4096.
        const f32 unit = (flags & kRotQuatCoded512) != 0 ? 1.0f / 512.0f
                                                         : ((flags & kRotQuatCoded2048) != 0 ? 1.0f / 2048.0f : 1.0f / 4096.0f);
        const s32 mask = NextRotationMask(c);
        BaseQuat(c, q);
        for (int k = 0; k < 4; ++k) {
            if (Selects(mask, k)) q[k] += f32(c.rotCodes.Next()) * unit;
        }
    }
}

// Static translation is the fallback: a bone with none of the four translation bits uses up one
// triple from transStatic. Only kTransNone reads nothing and leaves t as the caller set it.
void Translation(AnimDataCursorS& c, u32 flags, f32* t) {
    if ((flags & kTrans8) != 0) {
        DeltaTranslation(c.trans8, 1, t);
    } else if ((flags & kTrans16) != 0) {
        DeltaTranslation(c.trans16, 2, t);
    } else if ((flags & kTransFloat) != 0) {
        for (int k = 0; k < 3; ++k) t[k] = c.transFloat.BEF32();
    } else if ((flags & kTransNone) == 0) {
        for (int k = 0; k < 3; ++k) t[k] = c.transStatic.BEF32();
    }
}

// Scale is stored but never applied: its data is only passed over.
void PassScale(AnimDataCursorS& c, u32 flags) {
    if ((flags & kScaleDelta16) != 0) {
        // A null output still moves the base, frame and mask positions past this bone.
        DeltaScale(c.scale16, nullptr);
    } else if ((flags & kScaleCoded) != 0) {
        const s32 mode = NextEntry(c.scale16, 2);
        // Codes vary in length, so they have to be decoded to be passed over. Modes 1 to 3 have
        // one code, any other mode three.
        for (int k = mode >= 1 && mode <= 3 ? 1 : 3; k > 0; --k) c.scaleCodes.Next();
    } else if ((flags & kScaleStatic) != 0) {
        c.scaleStatic.Skip(6);
    }
}

// Serves both expanding and skipping. The streams have no per-bone index, so a skipped bone (null
// out) is decoded in full just to bring every reader to the next bone. Bones must therefore be
// taken strictly in order, with none left out.
bool Bone(AnimDataCursorS& c, ChrCntl_Transform* out) {
    if (c.boneIndex < 0 || c.boneIndex >= c.numBones) {
        c.boneInfo.Fail();
        return false;
    }
    const u32 flags = c.boneInfo.BE16();
    ChrCntl_Transform bone = kChrCntlIdentityTransform;
    Rotation(c, flags, bone.rotation);
    Translation(c, flags, bone.translation);
    PassScale(c, flags);
    ++c.boneIndex;
    // One check covers all the reads above. The result is copied out only after it, so a failed
    // bone leaves the caller's transform untouched.
    if (!c.Ok()) {
        return false;
    }
    if (out != nullptr) {
        *out = bone;
    }
    return true;
}

MotionReader SectionAt(const SectionTable& table, s32 section, s64 offset) {
    return AtFrame(table.Section(section), offset);
}

}  // namespace

bool AnimDataCursorS::Ok() const {
    return boneInfo.Ok() && rotMask.Ok() && rotStatic.Ok() && rotBases.Ok() && quatFrames.Ok() && rotCodes.Ok() &&
           KindOk(trans16) && KindOk(trans8) && transFloat.Ok() && transStatic.Ok() && KindOk(scale16) &&
           scaleCodes.Ok() && scaleStatic.Ok() && uvData.Ok() && uvOffsets.Ok() && blendData.Ok() && blendOffsets.Ok();
}

// Prepares a block in place: derives each section's size from the header, lays the sections end to
// end and writes their offsets into the header. SKA_InitCursor depends on those offsets. Returns
// the offset just past the last section, or 0 when the header does not fit the block.
u32 SKA_DistributePointers(u8* block, u32 size, const u8* shared) {
    if (size < kNewHeaderBytes) {
        return 0;
    }
    const MotionReader header(block, size);
    const u32 boneInfoBytes = U16At(header, kBoneInfoBytes);
    // The record table must hold at least one record per bone and lie inside the block, because
    // the bone walk is bounded by the bone count.
    if (boneInfoBytes < kNewBoneRecordBytes * U16At(header, kNumBones) || kNewHeaderBytes + boneInfoBytes > size) {
        return 0;
    }
    // Rounds up to the next multiple of kAlignment; the mask form works only for a power of two.
    const u32 start = (kNewHeaderBytes + boneInfoBytes + kAlignment - 1) & ~(kAlignment - 1);
    const u32 numBlendShapes = U16At(header, kNumBlendShapes);
    // With the flag set, a stored size of 256 means 4096 bytes.
    const s64 quatScale = (u32(S32At(header, kFlags)) & kQuatSectionOn16) != 0 ? 16 : 1;
    // The order is the order of the data in the block, so moving an entry shifts every section
    // after it. Section -1 is padding: it takes up space but gets no offset. Code sizes are stored
    // in 32-bit words, and the blend offsets have one entry more than there are shapes, so that
    // the last record has an end too.
    const SectionSize sizes[] = {
        {kNewMask16R, MaskBytes(S16At(header, kNum16BitBones), 4)},
        {kNewMask16T, MaskBytes(S16At(header, kNum16BitTBones), 2)},
        {kNewMask8T, MaskBytes(S16At(header, kNum8BitTBones), 2)},
        {kNewMask16S, MaskBytes(S16At(header, kNum16BitSBones), 2)},
        {-1, S16At(header, kMaskPadBytes)},
        {kNewStaticR, S32At(header, kStaticRBytes)},
        {kNewBaseR, S32At(header, kBaseRBytes)},
        {kNewFloatT, S32At(header, kFloatTBytes)},
        {kNewFrames16T, U16At(header, k16TBytes)},
        {kNewFrames8T, U16At(header, k8TBytes)},
        {kNewStaticT, S32At(header, kStaticTBytes)},
        {kNewBase16T, U16At(header, kBase16TBytes)},
        {kNewBase8T, U16At(header, kBase8TBytes)},
        {kNewRotOffsets, U16At(header, kRotOffsetsBytes)},
        {kNewRotCodes, 4 * s64{U16At(header, kRotWords)}},
        {kNewQuat, quatScale * U16At(header, kQuatBytes)},
        {kNewBase16S, S16At(header, kBase16SBytes)},
        {kNewFrames16S, S16At(header, k16SBytes)},
        {kNewScaleOffsets, U16At(header, kScaleOffsetsBytes)},
        {kNewScaleCodes, 4 * s64{U16At(header, kScaleWords)}},
        {kNewStaticS, S16At(header, kNumStaticSBones) != 0 ? S32At(header, kStaticSBytes) : 0},
        {kNewUVData, U16At(header, kUVBytes)},
        {kNewUVOffsets, 2 * s64{U16At(header, kNumUVAnims)}},
        {kNewBlendData, U16At(header, kBlendBytes)},
        {kNewBlendOffsets, numBlendShapes > 0 ? 2 * (s64{numBlendShapes} + 1) : 0},
    };
    const u32 end = DistributeSections(block, size, kSectionWords, start, sizes, s32(std::size(sizes)), kNewSectionCount);
    // The address is written only once the layout has been accepted; 0 stands for no shared block.
    if (end != 0) {
        Endian::big_put(block + kNewPointerWords, shared != nullptr ? Platform::ToConsoleAddress(shared) : 0, 4);
    }
    return end;
}

// Places every stream of the cursor at the given frame. The block must already have been through
// SKA_DistributePointers, since the section offsets are read from its header. Any reader that
// fails on the way makes the whole call fail.
bool SKA_InitCursor(AnimDataCursorS* cursor, const MotionReader& block, s32 frame) {
    *cursor = AnimDataCursorS{};
    // Goes first because it checks the frame against the frame count; the offsets below are
    // computed without a further check.
    if (!SKA_InitCursorAnimatedUV(cursor, block, frame)) {
        return false;
    }
    const SectionTable table(block, kSectionWords, kNewSectionCount);
    // Widened so the products below cannot overflow: 12 * 65534 * 32767 is about 25.8 billion, far
    // beyond 32 bits.
    const s64 f = frame;
    AnimDataCursorS& c = *cursor;
    c.numBones = s32(U16At(block, kNumBones));
    c.boneInfo = block.Sub(kNewHeaderBytes, U16At(block, kBoneInfoBytes));
    c.rotMaskCount = S16At(block, kNum16BitBones);
    if (c.rotMaskCount > 0) {
        c.rotMask = table.Section(kNewMask16R);
        c.rotMaskIndex = 0;
    }
    c.rotStatic = table.Section(kNewStaticR);
    c.rotBases = table.Section(kNewBaseR);
    c.quatFrames = SectionAt(table, kNewQuat, f * S16At(block, kQuatPitch));
    const MotionReader rotOffsets = table.Section(kNewRotOffsets);
    if (rotOffsets.Size() > 0) {
        // Codes have no fixed size per frame, so the start comes from an offset table. A lookup
        // failure returns -1, which AtFrame turns into a failed reader.
        c.rotCodes = CodeReader(SectionAt(table, kNewRotCodes, PitchedFrameOffset(rotOffsets, frame)));
    }
    // This pitch counts 16-bit values, hence the factor 2; the 8-bit pitch below is already in
    // bytes.
    SetUpKind(c.trans16, S16At(block, kNum16BitTBones), SectionAt(table, kNewFrames16T, 2 * f * S16At(block, k16TPitch)),
              table.Section(kNewBase16T), table.Section(kNewMask16T));
    SetUpKind(c.trans8, S16At(block, kNum8BitTBones), SectionAt(table, kNewFrames8T, f * S16At(block, k8TPitch)),
              table.Section(kNewBase8T), table.Section(kNewMask8T));
    // A frame stores 12 bytes per float bone: with 5 such bones, frame 3 starts at byte 180.
    c.transFloat = SectionAt(table, kNewFloatT, 12 * f * S16At(block, kNumFloatTBones));
    c.transStatic = table.Section(kNewStaticT);
    const u32 scalePitch = U16At(block, k16SPitch);
    SetUpKind(c.scale16, S16At(block, kNum16BitSBones),
              scalePitch != 0 ? SectionAt(table, kNewFrames16S, f * scalePitch) : MotionReader(), table.Section(kNewBase16S),
              table.Section(kNewMask16S));
    MotionReader scaleOffsets = table.Section(kNewScaleOffsets);
    if (scaleOffsets.Size() > 0) {
        scaleOffsets.Seek(2 * u64(f));
        const u32 offset = scaleOffsets.BE16();
        // Unlike the rotation table, entries here are plain byte offsets with no pitch. If the
        // lookup failed, the failed reader itself is passed on so that Ok() sees it.
        c.scaleCodes = CodeReader(scaleOffsets.Ok() ? SectionAt(table, kNewScaleCodes, offset) : scaleOffsets);
    }
    c.scaleStatic = table.Section(kNewStaticS);
    c.blendData = table.Section(kNewBlendData);
    c.blendOffsets = table.Section(kNewBlendOffsets);
    c.blendCount = s32(U16At(block, kNumBlendShapes));
    return c.Ok();
}

// Also used alone by ExpandFrame_SKA for views that want only texture coordinates. It does not
// reset the cursor, so the caller has to pass a fresh one. The frame index stored here is what
// SKA_ExpandNextBlendShape later decodes at.
bool SKA_InitCursorAnimatedUV(AnimDataCursorS* cursor, const MotionReader& block, s32 frame) {
    const s32 numFrames = s32(U16At(block, kNumFrames));
    if (!block.Ok() || frame < 0 || frame >= numFrames) {
        return false;
    }
    const SectionTable table(block, kSectionWords, kNewSectionCount);
    cursor->uvData = table.Section(kNewUVData);
    cursor->uvOffsets = table.Section(kNewUVOffsets);
    cursor->frameIndex = frame;
    return cursor->uvData.Ok() && cursor->uvOffsets.Ok();
}

bool SKA_ExpandNextBone(AnimDataCursorS* cursor, ChrCntl_Transform* out) { return Bone(*cursor, out); }

bool SKA_SkipNextBone(AnimDataCursorS* cursor) { return Bone(*cursor, nullptr); }

bool SKA_ExpandNextBlendShape(AnimDataCursorS* cursor, f32& weight, u32& hash) {
    AnimDataCursorS& c = *cursor;
    // Running past the last track is not an error: callers may ask once per character shape, and
    // get weight 0 with a filler hash.
    if (c.blendIndex < 0 || c.blendIndex >= c.blendCount) {
        weight = 0.0f;
        hash = 0xFFFFFFFFu;
        return true;
    }
    MotionReader offsets = c.blendOffsets;
    offsets.Seek(2 * u64(u32(c.blendIndex)));
    const u32 begin = offsets.BE16();
    const u32 end = offsets.BE16();
    // A record ends where the next one begins. Offsets that run backwards ask for an impossible
    // length instead of a wrapped difference.
    MotionReader record = c.blendData.Sub(begin, end >= begin ? end - begin : ~u64{0});
    ++c.blendIndex;
    // Types 0 and 2 hold keys, 1 and 3 one byte per frame; 2 and 3 carry a name hash first, stored
    // little-endian unlike the offsets. Without one the hash is 0.
    const u32 type = record.U8();
    hash = type == 2 || type == 3 ? record.LE32() : 0;
    const s32 frame = c.frameIndex;
    if (type == 1 || type == 3) {
        record.Skip(u32(frame));
        weight = f32(s8(record.U8())) / 127.0f;
    } else if (type == 0 || type == 2) {
        // Keys: the weight at frame 0, then (frame step, weight) pairs; the last holds after the end.
        s32 keyFrame = 0;
        weight = f32(s8(record.U8())) / 127.0f;
        while (frame > keyFrame && record.Remaining() >= 2) {
            const s32 step = record.U8();
            const f32 next = f32(s8(record.U8())) / 127.0f;
            if (frame <= keyFrame + step) {
                // From weight 0 with the pair (4, 127), frame 1 gives 0 + 1 * 1 / 4 = 0.25. A step
                // of 0 never gets here, because frame is greater than keyFrame inside the loop, so
                // the division is by a nonzero step.
                weight += (next - weight) * f32(frame - keyFrame) / f32(step);
                break;
            }
            keyFrame += step;
            weight = next;
        }
    } else {
        record.Fail();
    }
    return offsets.Ok() && record.Ok();
}

}  // namespace Zeph::CCT
