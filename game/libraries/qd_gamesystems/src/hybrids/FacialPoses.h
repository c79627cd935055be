#pragma once
// The face rig's poses and the four-layer bone buffer a speaking character's face is blended in.
#include "Maths/cQuatTrans.h"
#include "platform/types.h"

// The face rig's emotion poses.
enum FacialEmotionPose : u32 {
    EP_BINDPOSE = 0,
    EP_NEUTRAL = 1,
    EP_AGGRESSIVE = 2,
    EP_HAPPY = 3,
    EP_SAD = 4,
    EP_SCARED = 5,
    EP_ARROGANT = 6,
    EP_SHY = 7,
    EP_GRUMPY = 8,
    EP_THOUGHTFULL = 9,
    EP_EYEBROWS_UP = 10,
    EP_EYEBROWS_DOWN = 11,
    EP_EYES_WIDE = 12,
    EP_EYES_NARROW = 13,
    EP_EYES_CLOSED = 14,
    EP_NUM_POSES = 15,
};

enum FacialVisemePose : u32 {
    FP_NEUTRAL = 0,
    FP_mbpx = 1,
    FP_AAAOOW = 2,
    FP_IHAEAHEYAYh = 3,
    FP_AW = 4,
    FP_nNGCHjDHdgtkzZHTHsSH = 5,
    FP_IYEHy = 6,
    FP_UWUHOY = 7,
    FP_fv = 8,
    FP_l = 9,
    FP_w = 10,
    FP_rER = 11,
    FP_NUM_POSES = 12,
};

struct FacialAnimationBoneBuffer {
    enum FacialLayer : u32 { FL_BINDPOSE = 0, FL_IDLE = 1, FL_EMOTION = 2, FL_VISEME = 3, FL_NUM_LAYERS = 4 };
    static constexpr u32 kMaxBones = 24;
    cQuatTrans m_Bones[FL_NUM_LAYERS][kMaxBones];  // identity at construction
};

