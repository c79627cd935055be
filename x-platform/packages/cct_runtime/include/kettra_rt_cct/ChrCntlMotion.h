#pragma once
// Frame construction: the pose of one motion at one data frame. The wanted bones come from the
// motion's filter, the instance's skeleton and an optional dynamic filter (combined once per filter
// and skeleton in the filter cache); decoded frames are kept packed (wanted bones only) in the frame
// cache. Every decoder reads through one bounded reader over the motion's data: data that is short or
// damaged gives no pose, never a read outside the motion.
// Main thread only.
#include "kettra_rt_cct/ChrCntlFrame.h"

namespace Zeph::CCT {

// Per-bone decode flags, one byte per bone in motion order.
enum : u8 {
    kBonePresent = 0x1,  // the bone has data in the stream
    kBoneWanted = 0x2,   // the bone is decoded
};

// A bone forced to the identity after construction; -1 for none.
extern s32 _ignoreBone;

void FrameUtil_CombineSkeletonFilters(s32& evaluated, s32& extracted, u8* flags, SkeletonFilter* out,
                                      const ChrCntl_Skeleton_s* skeleton, const SkeletonFilter* motionFilter,
                                      const SkeletonFilter* const* extraFilters, s32 numExtra,
                                      const ChrCntl_AnimViewInfo_s* view);
// Spreads the packed bone list over the bones whose bits are set below `evaluated`; every other bone
// becomes the identity. `packed` may be null (no bones decoded).
void FrameUtil_AssembleAnimationFrame(ChrCntl_AnimFrame* out, const ChrCntl_AnimFrame* packed, const SkeletonFilter* filter,
                                      s32 evaluated, s32 numBlendShapes);

}  // namespace Zeph::CCT

// A blend-stack frame with the motion's pose at `frame` (its bits the decoded bones), or null.
ChrCntl_AnimFrameRef* ChrCntl_AnimFrame_ConstructFrame(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motionRef,
                                                       Zeph::CCT::SkeletonFilterRef* filterRef,
                                                       ChrCntl_Skeleton_s* skeleton, f32 frame,
                                                       Zeph::CCT::SkeletonFilterRef* animatedUVFilterRef);
// One bone of one data frame into `out`; `out`, or null when the motion, its data or the filter is
// missing or the data cannot be read.
ChrCntl_Transform* ChrCntl_AnimFrame_ConstructBoneTransform(ChrCntl_Transform* out, ChrCntl_AnimViewInfo_s* view,
                                                            ChrCntl_MotionRef_s* motionRef,
                                                            Zeph::CCT::SkeletonFilterRef* filterRef, s32 bone, f32 frame);
// The filter's bones of one data frame into `out` at their bone indices (decoded[b] says which were);
// false when the data cannot be read.
bool ChrCntl_AnimFrame_ExpandFilterBones(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motionRef,
                                         const Zeph::CCT::SkeletonFilter& filter, f32 frame, ChrCntl_AnimFrame* out,
                                         bool* decoded);
// The frame number construction decodes: clamped to the last frame, or wrapped into a looping motion.
f32 ChrCntl_AnimFrame_NormaliseFrame(const ChrCntl_MotionRef_s* motionRef, f32 frame);
