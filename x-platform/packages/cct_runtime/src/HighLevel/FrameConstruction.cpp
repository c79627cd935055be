/*
 * Decodes a motion at a frame number, as a whole pose, a single bone, or the bones of a given
 * filter. For a whole pose the motion's filter is joined with the skeleton's mapping table to find
 * the wanted bones, the decoder for the motion's compression form writes them densely into a
 * packed frame, and that frame is spread out to one transform per bone. Filter results and packed
 * frames are cached separately. A packed entry carries no bone number, so the filter used for
 * decoding must also be the one used for spreading.
 */
#include <cmath>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "HighLevel/Codecs.h"
#include "kettra_rt_cct/CCTRuntime.h"

namespace Zeph::CCT {

// A bone number from 0 up forces that bone to identity in each frame
// ChrCntl_AnimFrame_ConstructFrame returns; -1 turns this off.
s32 _ignoreBone = -1;

namespace {

constexpr bool bCacheEnabled = true;
constexpr u32 kRawHeaderBytes = 16;
// The stride of one bone. ReadRawTransform reads seven floats from it, four for rotation and three
// for translation, and skips the rest.
constexpr u32 kRawTransformBytes = 40;

s32 Min(s32 a, s32 b) { return a < b ? a : b; }

// The mapping table of the instance's model for this skeleton, or null.
const ChrCntl_BigS32* MappingTable(const ChrCntl_Skeleton_s* skeleton, const ChrCntl_AnimViewInfo_s* view) {
    if (skeleton->mappingTables.Address() == 0 || view == nullptr || view->character == nullptr) {
        return nullptr;
    }
    // A negative model index falls back to model 0, while one past the character's skeletons
    // yields no table.
    const s32 model = view->modelIndex < 0 ? 0 : view->modelIndex;
    if (model >= s32{view->character->numSkeletons}) {
        return nullptr;
    }
    return skeleton->mappingTables.Get()[model].Get();
}

s32 NumBlendShapesOf(const ChrCntl_AnimViewInfo_s* view) {
    const s32 n = view != nullptr ? view->numBlendShapes : 0;
    return n < 0 ? 0 : Min(n, kMaxBlendShapes);
}

// The raw transform of data frame f, bone i: rotation and translation x, y, z.
bool ReadRawTransform(MotionReader& reader, s64 f, s32 i, ChrCntl_Transform* out) {
    // The bone count is read through a copy, so the caller's reader is not moved by the look at
    // the header.
    MotionReader header = reader;
    header.Seek(5);
    const s32 numBones = header.U8();
    if (!header.Ok() || f < 0 || i < 0 || i >= numBones) {
        reader.Fail();
        return false;
    }
    // Data frames follow one another, each holding all bones. With 50 bones, frame 2 and bone 3
    // the offset is 16 + (2 * 50 + 3) * 40 = 4136. No frame count is checked here, so a frame past
    // the data has to be refused by the bounded reader.
    if (!reader.Seek(kRawHeaderBytes + (u64(f) * u64(numBones) + u64(i)) * kRawTransformBytes)) {
        return false;
    }
    for (f32& q : out->rotation) q = reader.BEF32();
    for (int c = 0; c < 3; ++c) out->translation[c] = reader.BEF32();
    out->translation[3] = 1.0f;
    return reader.Ok();
}

// Drops a cache entry whose decode failed, so the next request decodes again.
void ForgetCachedFrame(const AnimFrameKey& key) {
    if (AnimFrameCache* cache = AnimFrameCache::GetSingletonPtr()) {
        cache->ForgetFrame(key);
    }
}

}  // namespace

// Works out which motion bones to decode. Skeleton bone j maps to motion bone m, and m is wanted
// if the motion holds it, the bind type is 1 and every extra filter accepts it. With a table of 0,
// 2, 5 and all three wanted, extracted is 3 and evaluated is 6, the bound for a decoder's bone
// loop.
void FrameUtil_CombineSkeletonFilters(s32& evaluated, s32& extracted, u8* flags, SkeletonFilter* out,
                                      const ChrCntl_Skeleton_s* skeleton, const SkeletonFilter* motionFilter,
                                      const SkeletonFilter* const* extraFilters, s32 numExtra,
                                      const ChrCntl_AnimViewInfo_s* view) {
    evaluated = 0;
    extracted = 0;
    out->DisconnectAll();
    s32 n = Min(Min(out->m_boneCount, skeleton->numBones), motionFilter->m_boneCount);
    for (s32 e = 0; e < numExtra; ++e) {
        n = Min(n, extraFilters[e]->m_boneCount);
    }
    const s32 motionBones = Min(motionFilter->m_boneCount, kMaxBones);
    // Bones that the stream holds are marked present even if the skeleton does not map them, so
    // the flags still describe the stream's contents.
    for (s32 i = 0; i < motionBones; ++i) {
        if (motionFilter->Test(i)) {
            flags[i] = kBonePresent;
        }
    }
    const ChrCntl_BigS32* table = MappingTable(skeleton, view);
    // Without a table no bone is wanted: both counts stay 0 and out stays empty.
    if (table == nullptr) {
        return;
    }
    const ChrCntl_Bone_s* bones = skeleton->bones.Get();
    for (s32 j = 0; j < n; ++j) {
        const s32 m = table[j];
        flags[m] = 0;
        if (!motionFilter->Test(m)) {
            continue;
        }
        flags[m] = kBonePresent;
        bool wanted = s32{bones[j].bindType} == 1;
        for (s32 e = 0; wanted && e < numExtra; ++e) {
            wanted = extraFilters[e]->Test(m);
        }
        if (wanted) {
            flags[m] |= kBoneWanted;
            out->Set(m);
            // Takes the last wanted m rather than the largest, so it bounds all wanted bones as
            // long as the table rises with j.
            evaluated = m + 1;
            ++extracted;
        }
    }
}

// Spreads the dense entries back to bone positions. With bones 0, 2 and 5 in the filter, packed
// entries 0, 1 and 2 land there and the other bones become identity. A null packed frame gives
// identity throughout and leaves the blend weights and flags of out alone.
void FrameUtil_AssembleAnimationFrame(ChrCntl_AnimFrame* out, const ChrCntl_AnimFrame* packed, const SkeletonFilter* filter,
                                      s32 evaluated, s32 numBlendShapes) {
    s32 next = 0;
    const s32 bones = Min(filter->m_boneCount, kMaxBones);
    for (s32 j = 0; j < bones; ++j) {
        if (packed != nullptr && j < evaluated && filter->Test(j)) {
            out->transform[j] = packed->transform[next++];
        } else {
            out->transform[j] = kChrCntlIdentityTransform;
        }
    }
    if (packed != nullptr) {
        // The count must not be negative, or the byte size would wrap to a huge value;
        // NumBlendShapesOf clamps it at 0.
        std::memcpy(out->blendShapeWeight, packed->blendShapeWeight, sizeof(f32) * u32(Min(numBlendShapes, kMaxBlendShapes)));
        out->flags = packed->flags;
    }
}

bool ExpandFrame_Uncompressed(ExpandContext& context) {
    // The fraction is dropped and not blended: frame 3.7 reads data frame 3.
    const s64 f = s64(std::trunc(context.frame));
    for (s32 i = 0; i < context.evaluated; ++i) {
        if ((context.flags[i] & (kBonePresent | kBoneWanted)) != (kBonePresent | kBoneWanted)) {
            continue;
        }
        ChrCntl_Transform* entry = context.NextEntry();
        if (entry == nullptr || !ReadRawTransform(context.reader, f, i, entry)) {
            return false;
        }
    }
    // No weights are read for this form, but the assembly step copies them, so they are zeroed to
    // keep old values in the packed frame from showing through.
    for (s32 w = 0; w < context.numBlendShapes; ++w) {
        context.packed->blendShapeWeight[w] = 0.0f;
    }
    return true;
}

bool ExpandBone_Uncompressed(ChrCntl_Transform* out, MotionReader reader, f32 frame, s32 bone) {
    // The whole-frame layout: header, then every bone of every data frame.
    return ReadRawTransform(reader, s64(std::trunc(frame)), bone, out);
}

}  // namespace Zeph::CCT

using namespace Zeph::CCT;

// A motion that does not loop stops at its last data frame. A looping one wraps over numFrames -
// 1, so with 31 frames a time of 65 becomes 65 - 30 * 2 = 5, while exactly 30 stays 30. Negative
// times are not wrapped or clamped.
f32 ChrCntl_AnimFrame_NormaliseFrame(const ChrCntl_MotionRef_s* motionRef, f32 frame) {
    const f32 numFrames = ChrCntl_Motion_NumDataFrames(motionRef);
    if (s32{motionRef->isLooping} == 0) {
        return frame >= numFrames - 1.0f ? numFrames - 1.0f : frame;
    }
    if (numFrames == 1.0f) {
        return frame - std::trunc(frame);
    }
    const f32 last = numFrames - 1.0f;
    if (last > 0.0f && frame > last) {
        frame -= last * std::trunc(frame / last);
    }
    return frame;
}

namespace {

// Data frames are addressed by 32-bit numbers: a frame number from a damaged count or time that does
// not fit gives no pose.
bool DecodableFrame(f32 frame, const char* caller) {
    // Both bounds are exact as f32 values, so a number strictly between them can be truncated to
    // s32 without overflow. The finite test also turns away NaN.
    if (std::isfinite(frame) && frame > -2147483648.0f && frame < 2147483648.0f) {
        return true;
    }
    PlatformTrace("%s - ERROR frame number %g is outside the motion's range\n", caller, double(frame));
    return false;
}

MotionReader ReaderOf(const ChrCntl_MotionRef_s* motionRef) {
    return MotionReader(ChrCntl_Motion_Data(motionRef), ChrCntl_Motion_DataSize(motionRef));
}

bool Dispatch(ExpandContext& context, s32 code) {
    switch (code) {
        case CHRCNTL_COMPRESSION_SKA:
            return ExpandFrame_SKA(context);
        case CHRCNTL_COMPRESSION_TRICKY:
            return ExpandFrame_Tricky(context);
        case CHRCNTL_COMPRESSION_NONE:
            return ExpandFrame_Uncompressed(context);
        case CHRCNTL_COMPRESSION_STANNOCK:
            return ExpandFrame_Stannock(context);
        default:
            return false;  // no decoder for this form: no pose rather than an undefined one
    }
}

}  // namespace

// Returns a new frame that the caller must release, or null after releasing it here on failure.
// When no bones are wanted and there are no animated UVs, decoding is skipped and the result is an
// identity pose, not a failure.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_ConstructFrame(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motionRef,
                                                       SkeletonFilterRef* filterRef, ChrCntl_Skeleton_s* skeleton, f32 frame,
                                                       SkeletonFilterRef*) {
    if (view == nullptr || motionRef == nullptr || filterRef == nullptr || filterRef->m_filter.Address() == 0 ||
        skeleton == nullptr) {
        return nullptr;
    }
    ChrCntl_AnimFrameRef* result = ChrCntl_AnimFrame_AllocateFrame();
    if (result == nullptr) {
        return nullptr;
    }
    if (ChrCntl_Motion_Data(motionRef) == nullptr) {
        ChrCntl_AnimFrame_ReleaseFrame(result);
        return nullptr;
    }
    frame = ChrCntl_AnimFrame_NormaliseFrame(motionRef, frame);
    // The check comes after normalising, so a large time that clamps or wraps into the motion is
    // still accepted.
    if (!DecodableFrame(frame, "ChrCntl_AnimFrame_ConstructFrame")) {
        ChrCntl_AnimFrame_ReleaseFrame(result);
        return nullptr;
    }
    const SkeletonFilter& motionFilter = *filterRef->m_filter.Get();
    result->sfRef.Reset(Min(motionFilter.m_boneCount, kMaxFilterBones));
    s32 evaluated = 0;
    s32 extracted = 0;
    const u8* flags = gSkeletonDecompressionFlags;
    // With UVs only, both bone counts stay 0, so every bone ends up as identity.
    if ((view->flags & CHRCNTL_VIEWFLAG_UV_ONLY) == 0) {
        SkeletonFilterCache* filters = SkeletonFilterCache::GetSingletonPtr();
        // A dynamic filter bypasses this cache, because the lookup is given the motion filter,
        // skeleton name and bone count but nothing about the dynamic filter.
        if (view->dynSkelFilt == nullptr && filters != nullptr) {
            SkeletonFilterCache::CacheParms_s parms{&evaluated, &extracted, &result->sfRef, gSkeletonDecompressionFlags};
            u32 index = 0;
            if (filters->CacheSkeletonFilter(filterRef->m_ID, s32(u32{skeleton->nameID}), skeleton->numBones, parms, index)) {
                flags = parms.pFlags;
            } else {
                // On a miss the result is worked out in the shared flags buffer and then copied
                // into the entry named by index, ready for the next request.
                FrameUtil_CombineSkeletonFilters(evaluated, extracted, gSkeletonDecompressionFlags, &result->sfRef.m_filter,
                                                 skeleton, &motionFilter, nullptr, 0, view);
                SkeletonFilterCache::CacheEntry& entry = filters->m_pCacheEntries[index];
                entry.m_NumEvaluated = evaluated;
                entry.m_NumExtracted = extracted;
                entry.m_SkeletonFilter.Reset(result->sfRef.m_filter.m_boneCount);
                std::memcpy(entry.m_SkeletonFilter.m_buffer, result->sfRef.m_buffer, sizeof entry.m_SkeletonFilter.m_buffer);
                std::memcpy(entry.m_Flags, gSkeletonDecompressionFlags, u32(evaluated));
            }
        } else {
            const DynamicSkeletonFilterRef* dynamic = view->dynSkelFilt;
            const SkeletonFilter* extra = nullptr;
            // An index outside the list means that no extra filter is applied, and the motion
            // filter decides alone.
            if (dynamic != nullptr && dynamic->m_filterIndex >= 0 && dynamic->m_filterIndex < dynamic->m_numFilters &&
                dynamic->m_filterList != nullptr) {
                extra = dynamic->m_filterList[dynamic->m_filterIndex];
            }
            FrameUtil_CombineSkeletonFilters(evaluated, extracted, gSkeletonDecompressionFlags, &result->sfRef.m_filter,
                                             skeleton, &motionFilter, &extra, extra != nullptr ? 1 : 0, view);
        }
    }
    const s32 numBlendShapes = NumBlendShapesOf(view);
    const ChrCntl_AnimFrame* packedResult = nullptr;
    if (evaluated > 0 || view->m_NumAnimatedUVs != 0) {
        const s32 compression = motionRef->motion.compression;
        // The low 16 bits choose the decoder and the high bits carry flags. Bit 31 is the sign
        // bit, so compression < 0 tests it.
        const s32 code = compression & 0xFFFF;
        ChrCntl_AnimFrame* packed = nullptr;
        ChrCntl_AnimFrameRef* temporary = nullptr;
        bool hit = false;
        // The fraction of the frame is not part of the key, so 3.2 and 3.7 would share an entry.
        // _ConstructDataFrame passes whole data frame numbers.
        const AnimFrameKey key{u32(s32{motionRef->id}), motionRef->motion.compressedData.Address(), s32(std::trunc(frame)),
                               extracted};
        AnimFrameCache* cache = AnimFrameCache::GetSingletonPtr();
        // A decode without bones, as for animated UVs alone, goes into a temporary frame rather
        // than the cache.
        if (bCacheEnabled && extracted >= 1 && cache != nullptr) {
            hit = cache->CacheFrame(key.m_id1, key.m_id2, key.m_FrameNum, key.m_NumBones, &packed);
        } else {
            temporary = ChrCntl_AnimFrame_AllocateFrame();
            packed = temporary != nullptr ? &temporary->frame : nullptr;
        }
        bool ok = packed != nullptr;
        if (ok && !hit) {
            // The uncompressed form drops bit 31 from the stored flags: an upper half of 0x8001 is
            // kept as 0x0001 there and as 0x8001 for the other forms.
            packed->flags = u32(compression) & (code == CHRCNTL_COMPRESSION_NONE ? 0x7FFF0000u : 0xFFFF0000u);
            // The capacity is the number of wanted bones, so a decoder that asks for one entry
            // more fails in NextEntry instead of writing past them.
            ExpandContext context{packed,          extracted,     view,
                                  motionRef,       flags,         frame,
                                  evaluated,       numBlendShapes, compression < 0,
                                  &motionFilter,   Min(motionFilter.m_boneCount, kMaxBones), ReaderOf(motionRef),
                                  0};
            ok = Dispatch(context, code) && context.reader.Ok();
            // A null temporary means that packed lies in the cache, where a failed decode must not
            // be found as a hit later.
            if (!ok && temporary == nullptr) {
                ForgetCachedFrame(key);
            }
        }
        if (ok) {
            // This must run before the temporary is released, since packed may point into it. From
            // here on packedResult is only compared with null.
            FrameUtil_AssembleAnimationFrame(&result->frame, packed, &result->sfRef.m_filter, evaluated, numBlendShapes);
            packedResult = packed;
        }
        ChrCntl_AnimFrame_ReleaseFrame(temporary);
        if (!ok) {
            ChrCntl_AnimFrame_ReleaseFrame(result);
            return nullptr;
        }
    }
    if (packedResult == nullptr) {
        FrameUtil_AssembleAnimationFrame(&result->frame, nullptr, &result->sfRef.m_filter, evaluated, numBlendShapes);
    }
    // Applied to the result and not to the packed frame, so cached data keeps the real transform
    // of this bone.
    if (_ignoreBone >= 0 && _ignoreBone < kMaxBones) {
        result->frame.transform[_ignoreBone] = kChrCntlIdentityTransform;
    }
    return result;
}

// Decodes one bone without either cache and without normalising the frame, so the caller must pass
// a number already within the motion. _DecompressSingleGM keeps its own cache around this call.
ChrCntl_Transform* ChrCntl_AnimFrame_ConstructBoneTransform(ChrCntl_Transform* out, ChrCntl_AnimViewInfo_s*,
                                                            ChrCntl_MotionRef_s* motionRef, SkeletonFilterRef* filterRef,
                                                            s32 bone, f32 frame) {
    if (out == nullptr || motionRef == nullptr || ChrCntl_Motion_Data(motionRef) == nullptr || filterRef == nullptr ||
        filterRef->m_filter.Address() == 0 || !DecodableFrame(frame, "ChrCntl_AnimFrame_ConstructBoneTransform")) {
        return nullptr;
    }
    const SkeletonFilter& filter = *filterRef->m_filter.Get();
    // A bone the stream does not hold counts as success with the identity, unlike a failed decode,
    // which gives null.
    if (!filter.Test(bone)) {
        *out = kChrCntlIdentityTransform;
        return out;
    }
    const s32 compression = motionRef->motion.compression;
    bool ok = true;
    switch (compression & 0xFFFF) {
        case CHRCNTL_COMPRESSION_SKA:
            ok = ExpandBone_SKA(out, motionRef, filter, frame, bone);
            break;
        case CHRCNTL_COMPRESSION_TRICKY:
            ok = ExpandBone_Tricky(out, ReaderOf(motionRef), filter, frame, bone, compression < 0);
            break;
        case CHRCNTL_COMPRESSION_NONE:
            ok = ExpandBone_Uncompressed(out, ReaderOf(motionRef), frame, bone);
            break;
        case CHRCNTL_COMPRESSION_STANNOCK:
            ok = ExpandBone_Stannock(out, ReaderOf(motionRef), filter, frame, bone);
            break;
        default:
            break;
    }
    if (!ok) {
        return nullptr;
    }
    out->translation[3] = 1.0f;
    return out;
}

// Decodes the filter's bones straight into out, in motion order, with no mapping table or cache.
// The decoded array needs kMaxBones entries, and is not written when the motion or frame number is
// rejected at the start.
bool ChrCntl_AnimFrame_ExpandFilterBones(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motionRef,
                                         const SkeletonFilter& filter, f32 frame, ChrCntl_AnimFrame* out,
                                         bool* decoded) {
    if (motionRef == nullptr || ChrCntl_Motion_Data(motionRef) == nullptr ||
        !DecodableFrame(frame, "ChrCntl_Extensions_GrabFrame")) {
        return false;
    }
    const s32 bones = Min(filter.m_boneCount, kMaxBones);
    s32 marked = 0;
    s32 evaluated = 0;
    // This buffer is shared with ChrCntl_AnimFrame_ConstructFrame, so its contents hold only until
    // the next decode.
    for (s32 b = 0; b < kMaxBones; ++b) {
        gSkeletonDecompressionFlags[b] = 0;
        decoded[b] = false;
    }
    for (s32 b = 0; b < bones; ++b) {
        if (!filter.Test(b)) continue;
        gSkeletonDecompressionFlags[b] = kBonePresent | kBoneWanted;
        ++marked;
        evaluated = b + 1;
    }
    const s32 compression = motionRef->motion.compression;
    // Blend shapes are set to 0, and capacity is the number of marked bones.
    ExpandContext context{out,        marked,         view, motionRef,       gSkeletonDecompressionFlags,
                          frame,      evaluated,      0,    compression < 0, &filter,
                          bones,      ReaderOf(motionRef), 0};
    if (!Dispatch(context, compression & 0xFFFF) || !context.reader.Ok()) return false;
    // The decoded bones are packed in bone order: spread them back, last first, so none is overwritten.
    s32 next = context.nextEntry;
    // With bones 0, 2 and 5, entry 2 moves to 5, then entry 1 to 2, and entry 0 stays. Slot 1
    // still holds a copy of bone 2 afterwards, so callers must go by decoded to know which
    // transforms are meaningful.
    for (s32 b = evaluated - 1; b >= 0; --b) {
        if (gSkeletonDecompressionFlags[b] == 0 || next <= 0) continue;
        out->transform[b] = out->transform[--next];
        decoded[b] = true;
    }
    return true;
}
