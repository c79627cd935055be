#pragma once
// Trees over raw motions whose bone 0 translation is (data frame, motion index, 0), so the frame at
// which a tree plays each motion reads straight off the pose.
#include <string>
#include <vector>

#include "cct_fixture.h"
#include "kettra_rt_cct/ChrCntlAnimTree.h"
#include "testing/motion_writers.h"

namespace CctTest {

inline std::vector<u8> FrameNumberMotion(int motionIndex, int frames, int bones = 3) {
    Testing::RawMotionWriter writer{u8(bones)};
    for (int f = 0; f < frames; ++f) {
        std::vector<Testing::RawBone> pose(static_cast<std::size_t>(bones));
        pose[0].translation = {float(f), float(motionIndex), 0.0f};
        for (int i = 1; i < bones; ++i) pose[std::size_t(i)].translation = {float(i), 0.0f, 0.0f};
        writer.Frame(pose);
    }
    return writer.Build();
}

inline Testing::CctNodeDesc MotionNode(int motion, u8 type = CHRCNTL_NODE_MOTION) {
    Testing::CctNodeDesc node;
    node.type = type;
    node.motion = motion;
    return node;
}

inline Testing::CctNodeDesc Node(u8 type, std::vector<Testing::CctNodeDesc> children, std::vector<u32> info = {}) {
    Testing::CctNodeDesc node;
    node.type = type;
    node.children = std::move(children);
    node.info = std::move(info);
    return node;
}

inline u32 F(float value) { return Testing::FloatBits(value); }

// Frame-count slots 0, 1, 2, ... in writing order; node parameters use slots from 100 on.
inline void NumberSlots(Testing::CctNodeDesc& node, int& next) {
    for (Testing::CctNodeDesc& child : node.children) NumberSlots(child, next);
    node.numFramesInstVarIndex = s16(next++);
}

class TreeRuntime : public Runtime {
protected:
    // One character of `bones` bones and one bank of raw motions of the given lengths, one state per tree.
    void Load(std::vector<int> motionFrames, std::vector<Testing::CctNodeDesc> trees, int bones = 3,
              std::vector<int> looping = {}, std::vector<Testing::CctTransitionDesc> transitions = {},
              std::vector<std::vector<Testing::CctEventDesc>> events = {}) {
        Testing::CharacterDesc desc = SimpleCharacter(0xC1, bones);
        const int streamBones = motionBones != 0 ? motionBones : bones;
        desc.filters = {{9, streamBones, {}}};
        desc.poseAdjustments = poseAdjustments;
        desc.locators = locators;
        character = LoadCharacter(desc);
        Testing::MotionBankDesc bankDesc = SimpleBank(0xC1, {}, 0);
        for (std::size_t m = 0; m < motionFrames.size(); ++m) {
            Testing::CctMotionDesc motion;
            motion.id = int(m) + 1;
            motion.numFrames = motionFrames[m];
            motion.skeletonFilterId = 9;
            motion.isLooping = m < looping.size() ? looping[m] : 0;
            motion.data = FrameNumberMotion(int(m), motionFrames[m], streamBones);
            if (m < events.size()) motion.events = events[m];
            bankDesc.motions.push_back(motion);
        }
        for (std::size_t s = 0; s < trees.size(); ++s) {
            int next = 0;
            NumberSlots(trees[s], next);
            bankDesc.states.push_back({"state" + std::to_string(s), trees[s]});
        }
        bankDesc.transitions = std::move(transitions);
        bank = LoadBank(bankDesc);
        ASSERT_TRUE(Character_RegisterMotionBank(bank, character));
        vars = new (&varsStorage) ChrCntl_InstVars{ManagedArray<float>(Zeph::CCT::GetInstVarsAllocator())};
        view = ChrCntl_AnimViewInfo_s{};
        view.character = character;
        view.modelIndex = -1;
        view.uniformScale = 1.0f;
        view.lastSelectChild = -1;
        for (ChrCntl_GMCacheEntry_s& entry : view.m_GMCache) entry.m_FrameNum = -1;
    }
    void TearDown() override {
        if (vars != nullptr) vars->~ChrCntl_InstVars();
        vars = nullptr;
        Runtime::TearDown();
    }

    static s32 StateId(int state) { return s32(Testing::CctNameHash("state" + std::to_string(state))); }
    ChrCntl_AnimNode_s* Root(int state) { return bank->states.Get()[state].Get()->stateTree.Get(); }
    f32 Count(int state) { return ChrCntl_AnimTree_EvalNumFrames(&view, Root(state), vars); }
    // The state's tree at (frame, prev) after a fresh count, as the frame calculation runs it.
    ChrCntl_AnimFrameRef* Eval(int state, f32 frame, f32 prev, s32 flags = 0) {
        ChrCntl_AnimFrame_ResetBlendStack();
        Count(state);
        return AnimTree_Evaluate(&view, Root(state), vars, frame, prev, flags, 1.0f);
    }
    f32 Slot(s32 index) { return ChrCntl_InstVars_Get(vars, index); }

    std::vector<Testing::CharacterDesc::PoseAdjustment> poseAdjustments;
    std::vector<std::vector<Testing::CharacterDesc::Locator>> locators;
    int motionBones = 0;  // bones of the motions and their filter; 0: the skeleton's
    ChrCntl_ChrInfo_s* character = nullptr;
    ChrCntl_MotionBankHeader_s* bank = nullptr;
    ChrCntl_AnimViewInfo_s view{};
    alignas(ChrCntl_InstVars) unsigned char varsStorage[sizeof(ChrCntl_InstVars)];
    ChrCntl_InstVars* vars = nullptr;
};

// Pose readings: the data frame and the motion bone 0 shows.
inline f32 PlayedFrame(const ChrCntl_AnimFrameRef* frame) { return frame->frame.transform[0].translation[0]; }
inline f32 PlayedMotion(const ChrCntl_AnimFrameRef* frame) { return frame->frame.transform[0].translation[1]; }

}  // namespace CctTest
