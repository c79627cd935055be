#pragma once
// SKA motion blocks (big-endian), in two generations told apart by the first word: 0 for the older
// (TSkeletonAnimationS, 240-byte header, 8-byte bone records), anything else for the newer
// (SkeletonAnimationS, 208 bytes before 2-byte bone records). A block is sampled at whole data frames.
//
// Registration prepares each block once (SKA_LoadFromMem): its sections, laid out one after another
// from the sizes in its header, are checked against the motion's data and their offsets within the
// block are written into the header's pointer words, with the block's end after the last of them. A
// decode reads those offsets back and gives every section its own bounded reader, so a stream that
// runs short fails the decode instead of reading another section.
#include "HighLevel/MotionReader.h"
#include "kettra_rt_cct/ChrCntlFrame.h"

namespace Zeph::CCT {

namespace Ska {

constexpr f32 kAngleUnit = 6.2831853f / 65536.0f;
constexpr f32 kQuatUnit = 1.0f / 4096.0f;
constexpr f32 kTransUnit = 1.0f / 1024.0f;
constexpr u32 kAlignment = 16;

constexpr u32 kOldHeaderBytes = 240;
constexpr u32 kOldPointerWords = 144;
constexpr u32 kOldBoneRecordBytes = 8;
constexpr u32 kNewHeaderBytes = 208;
constexpr u32 kNewPointerWords = 88;  // pShared, then the sections
constexpr u32 kNewBoneRecordBytes = 2;

// Older sections in block order; the word after the last holds the block's end.
enum OldSection : s32 {
    kOldMask16R, kOldMask8R, kOldMask16T, kOldMask8T, kOldMask16S, kOldStaticR, kOldBase8R, kOldBase16R,
    kOldFrames16R, kOldFrames8R, kOldFloatT, kOldFrames16T, kOldFrames8T, kOldStaticT, kOldBase16T, kOldBase8T,
    kOldFrames16S, kOldBase16S, kOldSectionCount
};

// Newer sections in block order (pointer words 1 onwards); the word after the last holds the end.
enum NewSection : s32 {
    kNewMask16R, kNewMask16T, kNewMask8T, kNewMask16S, kNewStaticR, kNewBaseR, kNewFloatT, kNewFrames16T,
    kNewFrames8T, kNewStaticT, kNewBase16T, kNewBase8T, kNewRotOffsets, kNewRotCodes, kNewQuat, kNewBase16S,
    kNewFrames16S, kNewScaleOffsets, kNewScaleCodes, kNewStaticS, kNewUVData, kNewUVOffsets, kNewBlendData,
    kNewBlendOffsets, kNewSectionCount
};

// One section size in block order; `section` is -1 for padding that belongs to no section.
struct SectionSize {
    s32 section;
    s64 bytes;
};

// Lays the sections out from `start` and writes their offsets (0 for an empty section) and the end
// into the words at `words`; the end, or 0 (nothing written) when a size is negative or the sections
// pass `size`.
u32 DistributeSections(u8* block, u32 size, u32 words, u32 start, const SectionSize* sizes, s32 count, s32 sections);

// The sections of a prepared block: a reader over each, empty for an absent one.
class SectionTable {
public:
    SectionTable(const MotionReader& block, u32 words, s32 count);
    MotionReader Section(s32 section) const;

private:
    static constexpr s32 kMaxSections = kNewSectionCount;
    MotionReader m_block;
    u32 m_start[kMaxSections + 1] = {};
    s32 m_count;
};

// Entry `index` of a mask section of `bits`-bit entries (2 or 4), or -1 (and the reader failed)
// when the section does not hold it.
s32 MaskEntry(MotionReader& mask, s32 index, u32 bits);

// Variable-length codes read most significant bit first from a byte position: a 2-bit prefix, then
// 12 (00), 8 (01), 4 (10) or no (11, value 0) payload bits.
class CodeReader {
public:
    CodeReader() = default;
    explicit CodeReader(const MotionReader& bytes) : m_bytes(bytes) {}
    u32 Next();
    bool Ok() const { return m_bytes.Ok(); }

private:
    u32 Bits(u32 count);

    MotionReader m_bytes;
    s32 m_bit = 7;
};

// The byte at which data frame `frame` starts in a code stream, from its offset table: with o[0] of
// 0 the table holds every frame's offset, otherwise frame f > 0 starts at f o[0] + o[f] (signed).
// -1 when the table does not hold the frame.
s64 PitchedFrameOffset(MotionReader table, s32 frame);

// The rotation of an angle triple (A0, A1, A2) in 1/65536 turns.
void EulerToQuat(const u16 angles[3], f32* out);

// A reader over the prepared block that follows the motion record, from its 16-byte boundary.
MotionReader Block(const ChrCntl_MotionRef_s* motion);

// The section moved to `offset` (failed when it is negative or past the end).
MotionReader AtFrame(MotionReader section, s64 offset);
// Bytes of a mask section of `count` entries: 8 ceil(count / entries per word); -1 for a negative count.
s64 MaskBytes(s32 count, u32 bits);

}  // namespace Ska

// [SECTION] Older generation

// One data kind: its frame data (at the cursor's frame), bases, mask and next entry (-1: none).
struct TSkaKind {
    MotionReader frames;
    MotionReader bases;
    MotionReader mask;
    s32 index = -1;
    s32 count = 0;
};

struct TAnimDataCursorS {
    MotionReader boneInfo;
    s32 boneIndex = 0;
    s32 numBones = 0;
    TSkaKind rot16;
    TSkaKind rot8;
    TSkaKind rotStatic;
    TSkaKind trans16;
    TSkaKind trans8;
    TSkaKind transFloat;
    TSkaKind transStatic;
    TSkaKind scale16;
    s32 frameIndex = 0;

    bool Ok() const;
};

namespace Ska {

// A kind with `count` entries; with none its readers are empty and its index -1.
void SetUpKind(TSkaKind& kind, s32 count, MotionReader frames, MotionReader bases, MotionReader mask);
// Takes the kind's next entry: its mask entry of `maskBits` bits (0 for none: 0), or -1 (the kind
// failed) when the kind has no more entries.
s32 NextEntry(TSkaKind& kind, u32 maskBits);
bool KindOk(const TSkaKind& kind);
// Base (3 floats) + value / 1024 for the components the entry's 2-bit mode selects, values of
// `width` bytes; written to `out` when it is not null.
bool DeltaTranslation(TSkaKind& kind, u32 width, f32* out);
// The same for 16-bit scale over a base of three u16: (base + value) / 1024.
bool DeltaScale(TSkaKind& kind, f32* out);

}  // namespace Ska

// Prepares an older block of `size` bytes in place; the block's end, or 0 when it does not fit.
u32 SKA_DistributePointers(u8* block, u32 size);
bool SKA_InitCursor(TAnimDataCursorS* cursor, const MotionReader& block, s32 frame);
bool SKA_ExpandNextBone(TAnimDataCursorS* cursor, ChrCntl_Transform* out);
bool SKA_SkipNextBone(TAnimDataCursorS* cursor);

// Steps over the entries of one kind: pass over entries up to `from`, then decode entries up to
// `to` into out[0 ...] (passed over when out is null). False when the data cannot be read.
bool SKAUtil_EulerAnglesToQTs8(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
bool SKAUtil_EulerAnglesToQTs16(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
bool SKAUtil_EulerAnglesToQTsStatic(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
bool SKAUtil_Expand8BitTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
bool SKAUtil_Expand16BitTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
bool SKAUtil_CopyFloatTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
bool SKAUtil_CopyStaticTrans(TAnimDataCursorS* cursor, ChrCntl_Transform* out, s32 from, s32 to);
// Scale (base + value) / 1024 per component.
bool SKAUtil_Expand16BitScale(TAnimDataCursorS* cursor, f32 (*out)[3], s32 from, s32 to);

// Angle triples from a base and one frame's values by a component mode: R replaces angle 0, P angle
// 1, Y angle 2, RPY all three. 8-bit values are deltas (base - 16 value), 16-bit ones the angle.
void SKAUtil_8BitExpandAngles_R(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_8BitExpandAngles_P(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_8BitExpandAngles_Y(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_8BitExpandAngles_RPY(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_16BitExpandAngles_R(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_16BitExpandAngles_P(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_16BitExpandAngles_Y(const u16 base[3], MotionReader& frames, u16 out[3]);
void SKAUtil_16BitExpandAngles_RPY(const u16 base[3], MotionReader& frames, u16 out[3]);

// [SECTION] Newer generation

struct AnimDataCursorS {
    MotionReader boneInfo;
    s32 boneIndex = 0;
    s32 numBones = 0;
    MotionReader rotMask;  // 4-bit entries of every animated-rotation bone
    s32 rotMaskIndex = -1;
    s32 rotMaskCount = 0;
    MotionReader rotStatic;
    MotionReader rotBases;
    MotionReader quatFrames;  // per-frame quaternions and 16-bit quaternion deltas, at the frame
    Ska::CodeReader rotCodes;
    TSkaKind trans16;
    TSkaKind trans8;
    MotionReader transFloat;
    MotionReader transStatic;
    TSkaKind scale16;  // coded scale takes its mask entries too
    Ska::CodeReader scaleCodes;
    MotionReader scaleStatic;
    MotionReader uvData;
    MotionReader uvOffsets;
    MotionReader blendData;
    MotionReader blendOffsets;
    s32 blendIndex = 0;
    s32 blendCount = 0;
    s32 frameIndex = 0;

    bool Ok() const;
};

// Prepares a newer block of `size` bytes in place, with the bank's shared buffer; the block's end,
// or 0 when it does not fit.
u32 SKA_DistributePointers(u8* block, u32 size, const u8* shared);
bool SKA_InitCursor(AnimDataCursorS* cursor, const MotionReader& block, s32 frame);
// Sets up only the texture-coordinate sections and the frame.
bool SKA_InitCursorAnimatedUV(AnimDataCursorS* cursor, const MotionReader& block, s32 frame);
bool SKA_ExpandNextBone(AnimDataCursorS* cursor, ChrCntl_Transform* out);
bool SKA_SkipNextBone(AnimDataCursorS* cursor);
// The next blend shape's weight at the cursor's frame and its name hash; past the last, 0 and
// 0xFFFFFFFF. False when its record cannot be read.
bool SKA_ExpandNextBlendShape(AnimDataCursorS* cursor, f32& weight, u32& hash);

}  // namespace Zeph::CCT

// Prepares the SKA block in the `size` bytes at `data`, moved up to the next multiple of `alignment`
// of its console address: its section offsets go into its header. The block's end from `data` (the
// bytes a decoder may read), or 0 (nothing changed past the header check) when the block does not
// fit. The older generation's own total goes to `totalSize` when it is not null.
u32 SKA_LoadFromMem(u8* data, u32 size, s32* totalSize, u32 alignment, const u8* shared);
