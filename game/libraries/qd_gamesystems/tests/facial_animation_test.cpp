// The face rig entity on a fake rig: active bones under "head" (the first 24), the mouth bones, poses
// read as (x, y, z, -w), viseme and emotion layers eased toward their poses, the idle retargeted through
// the shared reference pose, poses outside their tables refused, and the blended face written onto a
// character's skeleton, leaving bones the character lacks alone.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrids/HybridFacialAnimation.h"
#include "plugins/lip_sync/PluginLipSync.h"
#include "presentation/AnimManager/Skeleton.h"

namespace {

using namespace HybridTest;
using Layer = FacialAnimationBoneBuffer::FacialLayer;

// Bones: 0 root, 1 neck, 2 head, then 30 descendants of the head (3 "jaw_visual", 4 "lt_lip_lower" under
// the jaw, 5 "brow", 6.. "face_n"), then "spine" under the root. Animations: 0 "Expressions",
// 1 "Phonemes", 2 "base", 3 "generic_talk_09". A pose's translation is (10 x anim + frame, bone, 0);
// its rotation is the identity stored raw, unless a test sets one.
class FakeRig : public FacialRig {
public:
    FakeRig() {
        Add("root", -1);
        Add("neck", 0);
        Add("head", 1);
        Add("jaw_visual", 2);
        Add("lt_lip_lower", 3);
        Add("brow", 2);
        for (s32 n = 6; n < 33; ++n) {
            Add("face_" + std::to_string(n), 2);
        }
        Add("spine", 0);
    }
    bool HasView() const override { return view; }
    s32 GetAnimationId(const char* name) const override {
        const auto found = anims.find(name);
        return found != anims.end() ? found->second : -1;
    }
    s32 GetNumBones() const override { return static_cast<s32>(parents.size()); }
    s32 GetParent(s32 bone) const override { return parents[bone]; }
    u32 GetBoneHash(s32 bone) const override { return 1000u + static_cast<u32>(bone); }
    s32 GetBoneIndex(const char* name) const override {
        const auto found = bones.find(name);
        return found != bones.end() ? found->second : -1;
    }
    bool Grab(s32 id, f32 frame, bool) override {
        anim = -1;
        for (s32 n = 0; n < 4; ++n) {
            anim = anims.at(kAnimNames[n]) == id ? n : anim;
        }
        grabbed = frame;
        return anim >= 0 && anim != missingFrames;
    }
    void Pose(s32 bone, cQuat& rotation, cVector& translation) const override {
        rotation = raw;
        translation = cVector(10.0f * static_cast<f32>(anim) + grabbed, static_cast<f32>(bone), 0.0f, 7.0f);
    }
    void Local(s32 bone, cMatrix& local) const override {
        local.BuildTranslation(cVector(10.0f * static_cast<f32>(anim) + grabbed, static_cast<f32>(bone), 0.0f));
    }

    bool view = true;
    s32 missingFrames = -1;
    cQuat raw{0.0f, 0.0f, 0.0f, 1.0f};
    // Ids by name; a pose's translation follows the name's place in kAnimNames, whatever its id.
    static constexpr const char* kAnimNames[] = {"Expressions", "Phonemes", "base", "generic_talk_09"};
    std::map<std::string, s32> anims = {{"Expressions", 0}, {"Phonemes", 1}, {"base", 2}, {"generic_talk_09", 3}};

private:
    void Add(const std::string& name, s32 parent) {
        bones[name] = static_cast<s32>(parents.size());
        parents.push_back(parent);
    }
    std::vector<s32> parents;
    std::map<std::string, s32> bones;
    s32 anim = -1;
    f32 grabbed = 0.0f;
};

// A character that has only some of the face's bones: by hash, to its own bone index.
class FakeTarget : public FacialTarget {
public:
    s32 BoneIndex(u32 hash) const override {
        const auto found = bones.find(hash);
        return found != bones.end() ? found->second : -1;
    }
    f32 Scale() const override { return scale; }
    std::map<u32, s32> bones;
    f32 scale = 1.0f;
};

cMatrix Translation(float x, float y, float z) {
    cMatrix m;
    m.BuildTranslation(cVector(x, y, z));
    return m;
}

class FacialAnimationTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        cHybridFacialAnimation::ResetSharedPose();
        mFace = MakeLiveEntity<cHybridFacialAnimation>("Face", gHybridFacialAnimationInfo);
        ASSERT_NE(mFace, nullptr);
        mFace->UseRig(&mRig);
        mFace->m_IdleAnimTimeOffset = 0.0f;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime(0);
    }
    void TearDown() override {
        PluginLipSync::ms_GlobalFacialBuffer.Reset();
        mFace->UseRig(nullptr);
        cHybridFacialAnimation::ResetSharedPose();
        HybridFixture::TearDown();
    }
    void Ready() {
        mFace->SimUpdate(cTime(0));
        ASSERT_TRUE(mFace->IsReady());
    }

    FakeRig mRig;
    cHybridFacialAnimation* mFace = nullptr;
    FacialAnimationBoneBuffer mBuffer;
};

TEST_F(FacialAnimationTest, SetsUpTheFirst24HeadBonesOnceLoaded) {
    mRig.view = false;
    mFace->SimUpdate(cTime(0));
    EXPECT_FALSE(mFace->IsReady()) << "nothing before the rig has its view";
    EXPECT_EQ(mFace->m_NumActiveBones, 0);
    mRig.view = true;
    mFace->SimUpdate(cTime(0));
    ASSERT_TRUE(mFace->IsReady());
    ASSERT_EQ(mFace->m_NumActiveBones, 24) << "30 descendants of the head, the first 24 kept";
    for (u8 n = 0; n < 24; ++n) {
        EXPECT_EQ(mFace->m_ActiveBonesId[n], 3 + n) << "in index order, the head and the spine left out";
        EXPECT_EQ(mFace->m_ActiveBonesHash[n], 1003u + n);
        EXPECT_EQ(mFace->GetVisemeBoneFlag(n), n < 2) << "jaw_visual and lt_lip_lower follow visemes";
    }
    EXPECT_EQ(mFace->m_IdleAnimID, 3);
    EXPECT_TRUE(cHybridFacialAnimation::ms_SharedPoseLoaded);
    // The shared reference pose inverts "base" (translation (20, bone, 0)).
    EXPECT_NEAR(cHybridFacialAnimation::ms_SharedInvBindPose[0].m_Translation.x, -20.0f, 1e-5f);
    cHybridFacialAnimation::ResetSharedPose();
    EXPECT_FALSE(cHybridFacialAnimation::ms_SharedPoseLoaded);
    EXPECT_FALSE(mFace->SetIdleAnimation("unknown"));
    EXPECT_EQ(mFace->m_IdleAnimID, -1);
    EXPECT_TRUE(mFace->SetIdleAnimation(nullptr));
}

// A character's animation ids are its state names' hashes, as often negative as not (the runtime's
// hashes below, h = 65599 h + lower-case byte): only -1 means none.
TEST_F(FacialAnimationTest, AnimationIdsThatAreNegativeHashesStillName) {
    mRig.anims = {{"Expressions", static_cast<s32>(0xD889515Bu)}, {"Phonemes", static_cast<s32>(0xB73FB34Du)},
                  {"base", static_cast<s32>(0xFFD2E5B1u)}, {"generic_talk_09", 0x09B65794}};
    Ready();
    EXPECT_EQ(mFace->m_NumActiveBones, 24);
    EXPECT_EQ(mFace->m_IdleAnimID, 0x09B65794);
    EXPECT_TRUE(cHybridFacialAnimation::ms_SharedPoseLoaded) << "the reference pose was taken from \"base\"";
    EXPECT_NEAR(cHybridFacialAnimation::ms_SharedInvBindPose[0].m_Translation.x, -20.0f, 1e-5f);
    ASSERT_TRUE(mFace->ResetToPose(mBuffer, EP_NEUTRAL));
    EXPECT_FLOAT_EQ(mBuffer.m_Bones[Layer::FL_EMOTION][0].m_Translation.x, 2.0f) << "Expressions frame 2";
    ASSERT_TRUE(mFace->SlerpToEmotion(mBuffer, EP_HAPPY, 0.5f, 0.5f));
    EXPECT_NEAR(mBuffer.m_Bones[Layer::FL_IDLE][0].m_Translation.x, 10.0f, 1e-4f) << "the idle took part";
}

TEST_F(FacialAnimationTest, PosesAreReadWithTheirScalarNegated) {
    Ready();
    mRig.raw = cQuat(0.1f, 0.2f, 0.3f, 0.927f);
    ASSERT_TRUE(mFace->SnapLayerToBoneBuffer(mBuffer, Layer::FL_EMOTION, 1, 4.0f));
    const cQuatTrans& entry = mBuffer.m_Bones[Layer::FL_EMOTION][1];
    EXPECT_FLOAT_EQ(entry.m_Quat.x, 0.1f);
    EXPECT_FLOAT_EQ(entry.m_Quat.z, 0.3f);
    EXPECT_FLOAT_EQ(entry.m_Quat.w, -0.927f);
    EXPECT_FLOAT_EQ(entry.m_Translation.x, 14.0f);
    EXPECT_FLOAT_EQ(entry.m_Translation.y, 4.0f) << "active position 1 is rig bone 4";
    EXPECT_FLOAT_EQ(entry.m_Translation.w, 0.0f);
}

TEST_F(FacialAnimationTest, VisemesWeighByIntensityTimesTheirScale) {
    Ready();
    ASSERT_TRUE(mFace->ResetToPose(mBuffer, EP_NEUTRAL));
    EXPECT_FLOAT_EQ(mBuffer.m_Bones[Layer::FL_BINDPOSE][0].m_Translation.x, 0.0f) << "Expressions frame 0";
    EXPECT_FLOAT_EQ(mBuffer.m_Bones[Layer::FL_EMOTION][0].m_Translation.x, 2.0f) << "neutral is frame 2";
    EXPECT_FLOAT_EQ(mBuffer.m_Bones[Layer::FL_VISEME][0].m_Translation.x, 0.0f);
    struct Case {
        FacialVisemePose viseme;
        f32 x;  // viseme layer after one step from the bind pose
        f32 emphasis;
    };
    // mbpx: 0.01 x 200 weighs 1.0 toward Phonemes frame 0 (x 10), rate 0.7: 7. IHAEAHEYAYh: 0.01 x 1
    // weighs 0.01 toward frame 4 (x 14), rate 0.5: 0.07.
    const Case cases[] = {{FP_mbpx, 7.0f, 1.0f + 0.7f * (2.0f - 1.0f)}, {FP_IHAEAHEYAYh, 0.07f, 1.0f}};
    for (const Case& c : cases) {
        FacialAnimationBoneBuffer buffer = mBuffer;
        mFace->m_VisemeEmphasis = 1.0f;
        ASSERT_TRUE(mFace->SlerpToViseme(buffer, c.viseme, 0.01f));
        EXPECT_NEAR(buffer.m_Bones[Layer::FL_VISEME][0].m_Translation.x, c.x, 1e-5f) << c.viseme;
        EXPECT_NEAR(mFace->m_VisemeEmphasis, c.emphasis, 1e-5f);
    }
    // Out of their tables: refused, the buffer untouched.
    FacialAnimationBoneBuffer before = mBuffer;
    EXPECT_FALSE(mFace->SlerpToViseme(mBuffer, static_cast<FacialVisemePose>(FP_NUM_POSES), 1.0f));
    EXPECT_FALSE(mFace->SlerpToEmotion(mBuffer, static_cast<FacialEmotionPose>(EP_NUM_POSES), 1.0f, 1.0f));
    EXPECT_FALSE(mFace->ResetToPose(mBuffer, static_cast<FacialEmotionPose>(200)));
    for (u32 layer = 0; layer < 4; ++layer) {
        EXPECT_FLOAT_EQ(mBuffer.m_Bones[layer][0].m_Translation.x, before.m_Bones[layer][0].m_Translation.x);
    }
    // A rig that cannot give the frame: the layer stays.
    mRig.missingFrames = 1;
    EXPECT_FALSE(mFace->SlerpToViseme(mBuffer, FP_mbpx, 1.0f));
    EXPECT_FLOAT_EQ(mBuffer.m_Bones[Layer::FL_VISEME][0].m_Translation.x, 0.0f);
}

TEST_F(FacialAnimationTest, EmotionEasesAndTheIdleIsRetargeted) {
    Ready();
    ASSERT_TRUE(mFace->ResetToPose(mBuffer, EP_NEUTRAL));
    // Happy is frame 6; weight 0.5 aims half way (3), rate 0.5 moves from 2 half way there: 2.5.
    ASSERT_TRUE(mFace->SlerpToEmotion(mBuffer, EP_HAPPY, 0.5f, 0.5f));
    EXPECT_NEAR(mBuffer.m_Bones[Layer::FL_EMOTION][0].m_Translation.x, 2.5f, 1e-5f);
    // The idle's change from "base" (30 - 20) laid on the bind pose (0).
    EXPECT_NEAR(mBuffer.m_Bones[Layer::FL_IDLE][0].m_Translation.x, 10.0f, 1e-4f);
    EXPECT_NEAR(mBuffer.m_Bones[Layer::FL_IDLE][5].m_Translation.y, 8.0f, 1e-4f) << "bone 8 against its own base";
    // Without an idle animation the idle layer is the bind pose, and the call says so.
    mFace->SetIdleAnimation(nullptr);
    EXPECT_FALSE(mFace->SlerpToEmotion(mBuffer, EP_HAPPY, 0.5f, 0.5f));
    EXPECT_FLOAT_EQ(mBuffer.m_Bones[Layer::FL_IDLE][0].m_Translation.x, 0.0f);
}

TEST_F(FacialAnimationTest, PushesTheBlendedFaceOntoTheCharacter) {
    Ready();
    // The character: bone 1 stands for the face's first active bone; it lacks the second (the lip).
    SkeletonHierarchy hierarchy;
    for (s32 parent : {-1, 0, 0}) {
        hierarchy.AddParentIndex(parent);
    }
    hierarchy.AllParentIndicesAdded();
    std::vector<cMatrix> local = {Translation(0, 0, 0), Translation(0, 1, 0), Translation(5, 5, 5)};
    std::vector<cMatrix> model(3, Translation(0, 0, 0));
    FakeTarget target;
    target.bones[mFace->m_ActiveBonesHash[0]] = 1;
    target.bones[mFace->m_ActiveBonesHash[2]] = 0;
    target.scale = 2.0f;

    // Layers by hand: bind at x 0, emotion at 2, idle at 4, no viseme movement.
    for (u32 layer = 0; layer < 4; ++layer) {
        for (u32 n = 0; n < 24; ++n) {
            mBuffer.m_Bones[layer][n].m_Translation = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        }
    }
    for (u32 n = 0; n < 24; ++n) {
        mBuffer.m_Bones[Layer::FL_EMOTION][n].m_Translation.x = 2.0f;
        mBuffer.m_Bones[Layer::FL_IDLE][n].m_Translation.x = 4.0f;
    }
    struct Case {
        const char* idle;
        f32 x;  // before the character's scale of 2
    };
    // With an idle: dE 4, dI 16, w = 0.1 x 16 / 20 = 0.08: 2 + 0.08 x 2. Without: the emotion alone.
    const Case cases[] = {{"generic_talk_09", 2.16f}, {nullptr, 2.0f}};
    for (const Case& c : cases) {
        Skeleton skeleton(model.data(), local.data(), 0, hierarchy, Skeleton::FAST, 1.0f);
        mFace->SetIdleAnimation(c.idle);
        mFace->PushBoneBufferToAnimation(mBuffer, target, skeleton);
        EXPECT_NEAR(skeleton.GetBoneLocalSpace(1).wa.x, 2.0f * c.x, 1e-4f) << (c.idle != nullptr);
        EXPECT_NEAR(skeleton.GetBoneLocalSpace(0).wa.x, 2.0f * c.x, 1e-4f);
        EXPECT_FLOAT_EQ(skeleton.GetBoneLocalSpace(2).wa.x, 5.0f) << "a bone the character lacks is left alone";
    }

    // A mouth bone follows the viseme layer by the emphasis: e 1 gives the share of distances.
    mFace->SetIdleAnimation(nullptr);
    mBuffer.m_Bones[Layer::FL_VISEME][0].m_Translation.x = -4.0f;  // dV 16 against dE 4: 0.8 of the way
    mFace->m_VisemeEmphasis = 1.0f;
    Skeleton skeleton(model.data(), local.data(), 0, hierarchy, Skeleton::FAST, 1.0f);
    mFace->PushBoneBufferToAnimation(mBuffer, target, skeleton);
    EXPECT_NEAR(skeleton.GetBoneLocalSpace(1).wa.x, 2.0f * (2.0f + 0.8f * (-6.0f)), 1e-4f);

    // Single poses: Expressions frame 0 to the emotion's frame, weighted.
    Skeleton posed(model.data(), local.data(), 0, hierarchy, Skeleton::FAST, 1.0f);
    ASSERT_TRUE(mFace->PushEmotionPoseToAnimation(EP_HAPPY, 0.25f, target, posed));
    EXPECT_NEAR(posed.GetBoneLocalSpace(1).wa.x, 2.0f * (0.25f * 6.0f), 1e-4f);
    EXPECT_FALSE(mFace->PushEmotionPoseToAnimation(static_cast<FacialEmotionPose>(EP_NUM_POSES), 1.0f, target, posed));
    ASSERT_TRUE(mFace->PushLipSyncPoseToAnimation(FP_AW, 1.0f, target, posed));
    EXPECT_NEAR(posed.GetBoneLocalSpace(1).wa.x, 2.0f * 16.0f, 1e-4f) << "Phonemes frame 6";
}

// Two faces at a time are blended from buffers: a speaker takes the slot of a lower priority holder,
// a background face gets none while both are held, and the lip sync moves its speaker's viseme layer
// and gives the slot back as speech stops and the character goes.
TEST_F(FacialAnimationTest, SpeakersShareTwoFacialBuffersByPriority) {
    Ready();
    using Buffers = StaticFacialBoneBuffer;
    Buffers& buffers = PluginLipSync::ms_GlobalFacialBuffer;
    buffers.Reset();
    Hybrid* a = MakeLiveEntity<BareEntity>("A");
    Hybrid* b = MakeLiveEntity<BareEntity>("B");
    Hybrid* c = MakeLiveEntity<BareEntity>("C");
    auto priority = [&](Hybrid* who) {
        const Buffers::StaticFacialBoneBufferData* slot = buffers.SlotOf(who);
        return slot != nullptr ? static_cast<s32>(slot->m_SpeakerPriority) : -1;
    };
    EXPECT_FALSE(buffers.GrabBuffer(a, nullptr, Buffers::FPL_SPEAKER));
    ASSERT_TRUE(buffers.GrabBuffer(a, mFace, Buffers::FPL_BACKGROUND));
    ASSERT_TRUE(buffers.GrabBuffer(b, mFace, Buffers::FPL_CONVERSATION));
    EXPECT_FLOAT_EQ(buffers.SlotOf(a)->m_BoneBuffer.m_Bones[Layer::FL_EMOTION][0].m_Translation.x, 2.0f)
        << "a new holder's buffer starts from the neutral pose";
    EXPECT_FALSE(buffers.GrabBuffer(c, mFace, Buffers::FPL_BACKGROUND)) << "both held, none below background";
    ASSERT_TRUE(buffers.GrabBuffer(c, mFace, Buffers::FPL_SPEAKER));
    EXPECT_EQ(priority(a), -1) << "the background holder lost its slot";
    EXPECT_EQ(priority(c), Buffers::FPL_SPEAKER);
    ASSERT_TRUE(buffers.GrabBuffer(c, mFace, Buffers::FPL_BACKGROUND));
    EXPECT_EQ(priority(c), Buffers::FPL_SPEAKER) << "a holder's priority only rises";
    ASSERT_TRUE(buffers.GrabBuffer(a, mFace, Buffers::FPL_SPEAKER));
    EXPECT_EQ(priority(b), -1) << "the conversation holder was the lowest";

    // A's lip sync with the face rig bound: visemes move its slot's viseme layer.
    PluginLipSync lip;
    lip.mpHybrid = a;
    lip.m_FacialAnimationHybrid.Register(mFace);
    FacialAnimationBoneBuffer& face = buffers.SlotOf(a)->m_BoneBuffer;
    lip.UpdateViseme(20, 0.01f);  // code 20 shows mbpx: weight 1, rate 0.7 toward x 10
    EXPECT_NEAR(face.m_Bones[Layer::FL_VISEME][0].m_Translation.x, 7.0f, 1e-5f);
    lip.StopLipSync();
    EXPECT_EQ(priority(a), Buffers::FPL_CONVERSATION);
    PluginLipSync::StopAllActiveLipSync();
    EXPECT_EQ(priority(a), Buffers::FPL_BACKGROUND);
    EXPECT_EQ(priority(c), Buffers::FPL_BACKGROUND);
    lip.DeInit();
    EXPECT_EQ(priority(a), -1);
    EXPECT_FALSE(buffers.m_BoneBuffers[0].m_CurrentSpeakerRef.IsBound() && buffers.m_BoneBuffers[1].m_CurrentSpeakerRef.IsBound());
    lip.m_FacialAnimationHybrid.UnRegister();
}

}  // namespace
