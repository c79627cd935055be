/*
 * Turns a view's current and previous times into a pose, a game movement, or both. A time first
 * becomes two data frames and a blend factor, by a rule that loops for the bones and one that runs
 * past the ends for game movement. Poses are decoded as whole frames and blended, while game
 * movement is decoded from its one bone through a small cache in the view, measured against data
 * frame 0 and applied as the step from previous to current. A null result means that decoding or
 * allocation failed; a returned frame belongs to the caller.
 */
#include <cmath>

#include "kettra_rt_cct/ChrCntlAnimTree.h"
#include "kettra_rt_cct/ChrCntlMotion.h"
#include "kettra_rt_math.h"

// Past the last data frame the bones blend back towards data frame 0 over the time left until
// length. With n 10, rate 2, length 19 and frameNum 18.5, c is 9.25, d is 0.25 and e is 0.5, so
// frame 9 blends into frame 0 at 0.5.
void ChrCntl_FrameSlerp::CalcForRegularBones(f32 frameNum, f32 length, s32 n, f32 rate) {
    const f32 c = frameNum / rate;
    if (n > 1 && c >= f32(n - 1)) {
        m_left = n - 1;
        m_right = 0;
        const f32 d = c - f32(n - 1);
        const f32 e = length / rate - f32(n - 1);
        // The test on e prevents a division by zero when the motion ends exactly on its last data
        // frame.
        m_factor = d == 0.0f || e == 0.0f ? 0.0f : d / e;
    } else {
        m_left = ChrCntl_TruncToS32(c);
        // A negative time is held at frame 0 while the factor stays negative, which is why
        // _ConstructSlerpedFrame compares its absolute value.
        if (m_left < 0) m_left = 0;
        m_factor = c - f32(m_left);
        // The sum is made in 64 bits so that a huge left cannot overflow, and an n of zero must
        // not reach the modulo.
        m_right = n > 0 ? s32((s64{m_left} + 1) % n) : 0;
    }
    m_wrapped = m_right < m_left;
}

// Game movement must not loop here, as a blend back to frame 0 would undo the distance travelled.
// Times outside the data extend the first or last pair instead: with n 10 and c 9.5 the pair is 8
// and 9 with factor 1.5.
void ChrCntl_FrameSlerp::CalcForGameMovement(f32 frameNum, s32 n, f32 rate) {
    const f32 c = frameNum / rate;
    if (n < 2) {
        m_left = 0;
        m_right = 0;
        m_factor = 0.0f;
    } else if (c < 0.0f) {
        m_left = 0;
        m_right = 1;
        m_factor = c;
    } else if (c > f32(n - 1)) {
        m_left = n - 2;
        m_right = n - 1;
        m_factor = c - f32(n - 2);
    } else {
        m_left = ChrCntl_TruncToS32(c);
        // When c is exactly n - 1, right becomes n, one past the data. The factor is then 0, so
        // _ConstructSlerpedGM takes left alone and does not decode right.
        m_right = m_left + 1;
        m_factor = c - f32(m_left);
    }
    m_wrapped = m_right < m_left;
}

ChrCntl_FrameBuilder::ChrCntl_FrameBuilder(ChrCntl_AnimViewInfo_s* view, ChrCntl_MotionRef_s* motionRef,
                                           Zeph::CCT::SkeletonFilterRef* filterRef,
                                           Zeph::CCT::SkeletonFilterRef* animatedUVFilterRef)
    : m_viewInfo(view),
      m_motionRef(motionRef),
      m_filterRef(filterRef),
      m_skeleton(ChrCntl_AnimView_Skeleton(view)),
      m_animatedUVFilterRef(animatedUVFilterRef) {}

void ChrCntl_FrameBuilder::_SetGameMovementBit(ChrCntl_AnimFrameRef* frame) {
    const s32 bone = m_motionRef->gameMovementBone;
    ChrCntl_AnimFrameCursor gm = ChrCntl_AnimFrame_Cursor(frame, kChrCntlGameMovementBit);
    if (bone >= 0 && m_filterRef != nullptr && m_filterRef->m_filter.Address() != 0 &&
        m_filterRef->m_filter.Get()->Test(bone)) {
        gm.Set();
    } else {
        gm.Clear();
    }
}

ChrCntl_AnimFrameRef* ChrCntl_FrameBuilder::_AllocateSingleFrame() {
    ChrCntl_AnimFrameRef* frame = ChrCntl_AnimFrame_AllocateFrame();
    if (frame != nullptr) {
        frame->sfRef.Reset(Zeph::CCT::kMaxFilterBones);
        _SetGameMovementBit(frame);
    }
    return frame;
}

// Gives the raw transform of the game movement bone at data frame d, before any extraction. The
// view's eight cache entries are split into two halves of four, one per motion, so two motions can
// alternate without pushing each other out.
ChrCntl_Transform* ChrCntl_FrameBuilder::_DecompressSingleGM(ChrCntl_Transform* out, s32 d) {
    if (s32{m_motionRef->gameMovementBone} < 0) {
        *out = kChrCntlIdentityTransform;
        return out;
    }
    ChrCntl_AnimViewInfo_s& view = *m_viewInfo;
    ++view.m_NumGMCacheRequests;
    ChrCntl_GMCacheEntry_s* half = nullptr;
    bool search = true;
    if (m_motionRef == view.m_MotionRef0) {
        half = &view.m_GMCache[0];
    } else if (m_motionRef == view.m_MotionRef1) {
        half = &view.m_GMCache[4];
    } else {
        // A third motion takes the half that does not hold the motion used last.
        if (view.m_LastMotionRef == view.m_MotionRef0) {
            view.m_MotionRef1 = m_motionRef;
            half = &view.m_GMCache[4];
        } else {
            view.m_MotionRef0 = m_motionRef;
            half = &view.m_GMCache[0];
        }
        // Entries record a frame number but not their motion, so the half must be emptied before
        // the new motion uses it. A frame number of -1 marks an empty entry.
        for (s32 i = 0; i < 4; ++i) {
            half[i].m_TimeOfLastUse = 0.0f;
            half[i].m_FrameNum = -1;
        }
        search = false;
    }
    // Set after the half is chosen, because that choice reads the motion of the previous request.
    view.m_LastMotionRef = m_motionRef;
    ChrCntl_GMCacheEntry_s* victim = &half[0];
    if (search) {
        ChrCntl_GMCacheEntry_s* oldest = nullptr;
        for (s32 i = 0; i < 4; ++i) {
            ChrCntl_GMCacheEntry_s& entry = half[i];
            if (entry.m_FrameNum == d) {
                ++view.m_NumGMCacheHits;
                entry.m_TimeOfLastUse = view.curTime;
                *out = entry.m_GameMovement;
                return out;
            }
            // Frame 0 (the initial transform) is wanted by every request: never evicted.
            if (entry.m_FrameNum != 0 &&
                (oldest == nullptr || entry.m_TimeOfLastUse < oldest->m_TimeOfLastUse ||
                 (entry.m_TimeOfLastUse == oldest->m_TimeOfLastUse && entry.m_FrameNum < oldest->m_FrameNum))) {
                // The least recently used entry goes. On equal times the lower frame number loses,
                // so an empty entry at -1 is taken before a real frame of the same time.
                oldest = &entry;
            }
        }
        if (oldest != nullptr) victim = oldest;
    }
    ChrCntl_Transform* result = ChrCntl_AnimFrame_ConstructBoneTransform(out, m_viewInfo, m_motionRef, m_filterRef,
                                                                         m_motionRef->gameMovementBone, f32(d));
    // The entry is overwritten only after a successful decode, so a failure leaves its old
    // contents valid.
    if (result != nullptr) {
        victim->m_TimeOfLastUse = view.curTime;
        victim->m_FrameNum = d;
        victim->m_GameMovement = *out;
    }
    return result;
}

ChrCntl_Transform* ChrCntl_FrameBuilder::_ConstructSingleGM(ChrCntl_Transform* out, const ChrCntl_Transform* gm,
                                                            const ChrCntl_Transform* initial) {
    // Extraction takes the bone by non-const pointer, so it works on a copy and gm stays as it
    // was. Copying before out is reset also lets out and gm be the same transform.
    ChrCntl_Transform bone = *gm;
    *out = kChrCntlIdentityTransform;
    ChrCntl_GameMovement_Extract(out, &bone, initial, m_motionRef->gameMovementFlags);
    return out;
}

ChrCntl_AnimFrameRef* ChrCntl_FrameBuilder::_ConstructDataFrame(const ChrCntl_Transform* initial, s32 dataFrame) {
    ChrCntl_AnimFrameRef* frame = ChrCntl_AnimFrame_ConstructFrame(m_viewInfo, m_motionRef, m_filterRef, m_skeleton,
                                                                   f32(dataFrame), m_animatedUVFilterRef);
    if (frame == nullptr) return nullptr;
    _SetGameMovementBit(frame);
    const s32 k = m_motionRef->gameMovementBone;
    frame->frame.gameMovement = kChrCntlIdentityTransform;
    // The extraction gets the bone inside the frame itself, not a copy as in _ConstructSingleGM. A
    // bone number outside the transform array leaves the identity movement set above.
    if (k >= 0 && k < Zeph::CCT::kMaxBones) {
        ChrCntl_GameMovement_Extract(&frame->frame.gameMovement, &frame->frame.transform[k], initial,
                                     m_motionRef->gameMovementFlags);
    }
    return frame;
}

ChrCntl_AnimFrameRef* ChrCntl_FrameBuilder::_ConstructSlerpedFrame(const ChrCntl_Transform* initial,
                                                                   const ChrCntl_FrameSlerp* slerp, s32 flags) {
    // A factor close to either end takes the nearer data frame and saves a second decode and a
    // blend. With coarse frames a factor of 0.3 gives left and 0.7 gives right, while 0.5 is still
    // blended.
    const f32 threshold = (m_viewInfo->flags & CHRCNTL_VIEWFLAG_COARSE_FRAMES) != 0 ? 0.333f : 0.05f;
    const f32 factor = slerp->m_factor;
    if (slerp->m_left == slerp->m_right || std::fabs(factor) <= threshold) {
        return _ConstructDataFrame(initial, slerp->m_left);
    }
    if (std::fabs(1.0f - factor) < threshold) return _ConstructDataFrame(initial, slerp->m_right);
    ChrCntl_AnimFrameRef* a = _ConstructDataFrame(initial, slerp->m_left);
    ChrCntl_AnimFrameRef* b = _ConstructDataFrame(initial, slerp->m_right);
    // If one side failed, the other is returned unblended and passes to the caller, so nothing is
    // released here.
    if (a == nullptr || b == nullptr) return a != nullptr ? a : b;
    ChrCntl_AnimFrameRef* r = ChrCntl_AnimFrame_SlerpFrames(m_viewInfo, a, b, factor, flags);
    // The blend result is a separate frame, so both sources go back whether or not r is null.
    ChrCntl_AnimFrame_ReleaseFrame(a);
    ChrCntl_AnimFrame_ReleaseFrame(b);
    return r;
}

// Extracts the movement on each side first and then blends the two extracted movements. The
// threshold is much tighter than for bone poses, so game movement snaps to a data frame far less
// often.
ChrCntl_Transform* ChrCntl_FrameBuilder::_ConstructSlerpedGM(ChrCntl_Transform* out, const ChrCntl_Transform* initial,
                                                             const ChrCntl_FrameSlerp* slerp) {
    constexpr f32 kThreshold = 0.01f;
    const f32 factor = slerp->m_factor;
    ChrCntl_Transform raw;
    const bool atLeft = slerp->m_left == slerp->m_right || std::fabs(factor) < kThreshold;
    if (atLeft || std::fabs(1.0f - factor) < kThreshold) {
        if (_DecompressSingleGM(&raw, atLeft ? slerp->m_left : slerp->m_right) == nullptr) {
            *out = kChrCntlIdentityTransform;
            return nullptr;
        }
        return _ConstructSingleGM(out, &raw, initial);
    }
    ChrCntl_Transform left;
    ChrCntl_Transform right;
    // Both sides share raw, so left must be extracted before the second decode overwrites it.
    const bool hasLeft = _DecompressSingleGM(&raw, slerp->m_left) != nullptr;
    if (hasLeft) _ConstructSingleGM(&left, &raw, initial);
    const bool hasRight = _DecompressSingleGM(&raw, slerp->m_right) != nullptr;
    if (hasRight) _ConstructSingleGM(&right, &raw, initial);
    if (hasLeft && hasRight) {
        Quat_Slerp(factor, left.rotation, right.rotation, out->rotation);
        vec4flt_Interpolate3(left.translation, right.translation, factor, out->translation);
        out->translation[3] = 1.0f;
    } else if (hasLeft || hasRight) {
        *out = hasLeft ? left : right;
    } else {
        *out = kChrCntlIdentityTransform;
        return nullptr;
    }
    return out;
}

void ChrCntl_FrameBuilder::_ApplyUniformScale(ChrCntl_Transform* t) {
    if (m_viewInfo != nullptr && m_viewInfo->uniformScale != 1.0f) {
        const f32 s = m_viewInfo->uniformScale;
        ChrCntl_GameMovement_ScaleTranslation(t, s, s, s);
    }
}

// Prepares what ChrCntl_GameMovement_Apply needs: the movement at both times, each relative to
// data frame 0, and optionally the base movement of frame 0 itself. It returns false if any of
// these cannot be decoded.
bool ChrCntl_FrameBuilder::_GameMovementEnds(GameMovementEnds& ends, f32 frameNum, f32 prevFrameNum, s32 n, f32 rate,
                                             s32 flags) {
    ChrCntl_FrameSlerp current;
    ChrCntl_FrameSlerp previous;
    current.CalcForGameMovement(frameNum, n, rate);
    previous.CalcForGameMovement(prevFrameNum, n, rate);
    if (_DecompressSingleGM(&ends.initial, 0) == nullptr) return false;
    ends.base = kChrCntlIdentityTransform;
    ends.useBase = (flags & CHRCNTL_EVAL_INITIAL_GM) != 0;
    if (ends.useBase) _ConstructSingleGM(&ends.base, &ends.initial, &ends.initial);
    return _ConstructSlerpedGM(&ends.prev, &ends.initial, &previous) != nullptr &&
           _ConstructSlerpedGM(&ends.cur, &ends.initial, &current) != nullptr;
}

// The unnamed parameter is the length, which plays no part because game movement does not loop. On
// failure out is left untouched.
ChrCntl_Transform* ChrCntl_FrameBuilder::ConstructGameMovement(ChrCntl_Transform* out, f32 frameNum, f32 prevFrameNum,
                                                               f32, s32 n, f32 rate, s32 flags) {
    GameMovementEnds ends;
    if (!_GameMovementEnds(ends, frameNum, prevFrameNum, n, rate, flags)) return nullptr;
    ChrCntl_GameMovement_Apply(out, &ends.cur, &ends.prev, &ends.base, ends.useBase);
    _ApplyUniformScale(out);
    return out;
}

ChrCntl_AnimFrameRef* ChrCntl_FrameBuilder::ConstructFullAnimationFrame(f32 frameNum, f32 prevFrameNum, f32 length,
                                                                        s32 n, f32 rate, s32 flags) {
    ChrCntl_FrameSlerp bones;
    bones.CalcForRegularBones(frameNum, length, n, rate);
    // Without game movement no end transforms are decoded, and the identity stands in for the
    // initial transform.
    if ((flags & CHRCNTL_EVAL_NO_GM) != 0) return _ConstructSlerpedFrame(&kChrCntlIdentityTransform, &bones, flags);
    GameMovementEnds ends;
    if (!_GameMovementEnds(ends, frameNum, prevFrameNum, n, rate, flags)) return nullptr;
    ChrCntl_AnimFrameRef* r = _ConstructSlerpedFrame(&ends.initial, &bones, flags);
    if (r == nullptr) return nullptr;
    // The blended frame already carries a movement extracted from the looping bone pair. The step
    // from prev to cur goes into that field instead, since it is worked out without looping.
    ChrCntl_GameMovement_Apply(&r->frame.gameMovement, &ends.cur, &ends.prev, &ends.base, ends.useBase);
    // This keeps the previous movement as extracted; the uniform scale below is applied to
    // gameMovement alone.
    r->frame.absoluteGM = ends.prev;
    _ApplyUniformScale(&r->frame.gameMovement);
    return r;
}

ChrCntl_AnimFrameRef* ChrCntl_FrameBuilder::ConstructGameMovementFrame(f32 frameNum, f32 prevFrameNum, f32 length,
                                                                       s32 n, f32 rate, s32 flags) {
    ChrCntl_Transform gm = kChrCntlIdentityTransform;
    // The movement is computed before a frame is allocated, so a failed decode leaves no frame to
    // release.
    if (ConstructGameMovement(&gm, frameNum, prevFrameNum, length, n, rate, flags) == nullptr) return nullptr;
    ChrCntl_AnimFrameRef* frame = _AllocateSingleFrame();
    if (frame == nullptr) return nullptr;
    frame->frame.gameMovement = gm;
    return frame;
}
