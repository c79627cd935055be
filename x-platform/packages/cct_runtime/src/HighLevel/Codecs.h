#pragma once
// The whole-frame and single-bone expanders of each motion form. Each reads the motion through its
// bounded reader and answers false when the data cannot be decoded (the caller then gives no pose).
#include "HighLevel/MotionReader.h"
#include "kettra_rt_cct/ChrCntlMotion.h"

namespace Zeph::CCT {

struct ExpandContext {
    ChrCntl_AnimFrame* packed;  // wanted bones densely, then blend shapes
    s32 capacity;               // entries the packed frame holds
    ChrCntl_AnimViewInfo_s* view;
    const ChrCntl_MotionRef_s* motion;
    const u8* flags;  // kBonePresent / kBoneWanted per bone
    f32 frame;        // normalised
    s32 evaluated;
    s32 numBlendShapes;
    bool withoutScale;  // bit 31 of the compression word
    const SkeletonFilter* motionFilter;  // the bones the stream holds
    s32 motionBones;                     // the motion filter's bone count, at most 130
    MotionReader reader;
    s32 nextEntry;  // packed entries written so far

    // The next packed entry, or null (decode failed) when the list is full.
    ChrCntl_Transform* NextEntry() {
        if (nextEntry >= capacity) {
            reader.Fail();
            return nullptr;
        }
        return &packed->transform[nextEntry++];
    }
};

// One channel at time t, the reader moved past it; a channel that cannot be decoded fails the reader.
f32 TrickyDecode(MotionReader& reader, f32 t);
bool TrickySkipChannel(MotionReader& reader);
namespace Stannock {
// Writes one float for a scalar channel, three for a vector channel.
void Decode(MotionReader& reader, f32 t, f32* out);
bool SkipChannel(MotionReader& reader);
}  // namespace Stannock

bool ExpandFrame_SKA(ExpandContext& context);
bool ExpandFrame_Uncompressed(ExpandContext& context);
bool ExpandFrame_Tricky(ExpandContext& context);
bool ExpandFrame_Stannock(ExpandContext& context);

bool ExpandBone_SKA(ChrCntl_Transform* out, const ChrCntl_MotionRef_s* motion, const SkeletonFilter& filter, f32 frame,
                    s32 bone);
// One bone (`bone` in motion order) of data frame `frame`; `filter` says which bones the stream holds.
bool ExpandBone_Uncompressed(ChrCntl_Transform* out, MotionReader reader, f32 frame, s32 bone);
bool ExpandBone_Tricky(ChrCntl_Transform* out, MotionReader reader, const SkeletonFilter& filter, f32 frame, s32 bone,
                       bool withoutScale);
bool ExpandBone_Stannock(ChrCntl_Transform* out, MotionReader reader, const SkeletonFilter& filter, f32 frame, s32 bone);

}  // namespace Zeph::CCT
