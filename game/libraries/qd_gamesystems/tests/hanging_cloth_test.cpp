// The hanging cloth: a start-furled cloth is furled from its first step; after Unfurl it furls again
// 15,000 ticks later, the overrides fading in over 0.2 s and the corners reaching their furled places
// at 6 s along the S-curves; a missing corner bone leaves both corners alone; the crest hangs on its
// bone with its offset.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animated_entity_fixture.h"
#include "hybrids/HybridHangingCloth.h"
#include "testing/entity_file_writer.h"
#include "testing/verlet_bank_writer.h"
#include "verlet_fixture.h"

namespace {

using Cloth = cHybridHangingCloth;

constexpr u32 kBank = 0x7A;
// The corners are bones 2 (A) and 3 (B); each has a particle.
const std::vector<std::string> kBones = {"root", "joint05", "joint06", "joint11"};

class HangingClothTest : public AnimTest::AnimatedEntityTest<VerletTest::VerletFixture> {
protected:
    void SetUp() override {
        AnimatedEntityTest::SetUp();
        Now() = cTime(3001);
        Testing::VerletGlobalDesc still;
        still.gravity = {0.0f, 0.0f, 0.0f};
        Load(Testing::VerletBankWriter().Global(still).Particle({0, 0, 2, 0.0f}).Particle({0, 0, 3, 0.0f}).Build(), kBank);
        Cloth::ms_Counters = {};
    }

    // A cloth at (10, 0, 0) on a character of those bones with its static animation, its view made (the
    // skin never loads here, so the character is asked for at once).
    Cloth* MakeCloth(bool startFurled, const std::vector<std::string>& bones = kBones, const char* crest = nullptr) {
        EXPECT_NE(mAssets->Load("banner", bones, {{"_A_Static", 4, 0.0f}}), nullptr);
        Testing::EntityFileWriter writer("HybridHangingCloth");
        writer.Name("Banner").Translation(10.0f, 0.0f, 0.0f).U32("Start Furled", startFurled ? 1 : 0);
        if (crest != nullptr) {
            writer.Words("Crest Attached", {ELFHASH::BuildHash(crest), 0, 0, 0});
        }
        writer.Plugin("PluginRenderSkinned", 0).Words("MeshName", {ELFHASH::BuildHash("banner"), 0, 0, 0});
        writer.Plugin("PluginAnimate", 0).Words("RcbFileName", {mAssets->Rcb("banner").m_Data[0], 0, 0, 0}).U32("EnableViewCull", 0);
        writer.Plugin("PluginVerlet", 0).Words("VerletFileName", {kBank, 0, 0, 0});
        auto* cloth = LoadEntity<Cloth>(writer.Build(), "Banner");
        if (cloth != nullptr) {
            cloth->m_Animate.SetRcbResource(mAssets->Rcb("banner"));
            EXPECT_NE(cloth->m_Animate.GetView(), nullptr);
        }
        return cloth;
    }
    // One logic step: the plugins in the type's order, then the entity.
    static void Step(Cloth& cloth) {
        const cTime& now = NextStep();
        cloth.m_Animate.SimUpdate(now);
        cloth.m_Verlet.SimUpdate(now);
        cloth.SimUpdate(now);
    }
    static const PluginVerlet::ParticleOverride* Pin(const Cloth& cloth, s32 bone) {
        const s32 slot = cloth.m_Verlet.GetParticleOverride(bone);
        return slot >= 0 ? &cloth.m_Verlet.m_ParticleOverrides[slot] : nullptr;
    }
    static void ExpectPin(const Cloth& cloth, s32 bone, float x, float y, float z, float weight) {
        const PluginVerlet::ParticleOverride* pin = Pin(cloth, bone);
        ASSERT_NE(pin, nullptr) << "bone " << bone;
        EXPECT_NEAR(pin->m_BonePositionMS.wa.x, x, 1e-5f) << "bone " << bone;
        EXPECT_NEAR(pin->m_BonePositionMS.wa.y, y, 1e-5f) << "bone " << bone;
        EXPECT_NEAR(pin->m_BonePositionMS.wa.z, z, 1e-5f) << "bone " << bone;
        EXPECT_EQ(pin->m_BonePositionMS.xa.x, 1.0f);
        EXPECT_NEAR(pin->m_Sticky, weight, 1e-6f) << "bone " << bone;
    }

};

TEST_F(HangingClothTest, StartFurledIsFurledFromItsFirstStep) {
    Cloth* cloth = MakeCloth(true);
    ASSERT_NE(cloth, nullptr);
    EXPECT_EQ(cloth->m_FurlState, Cloth::FURLED);
    EXPECT_NE(cloth->mFlags & eHYBRIDFLAG_CHARACTER_INTEREST, 0u);
    Step(*cloth);
    EXPECT_EQ(cloth->m_BoneIndexCornerA, 2);
    EXPECT_EQ(cloth->m_BoneIndexCornerB, 3);
    EXPECT_NE(cloth->m_Animate.m_CurrentAnimation, -1);
    EXPECT_EQ(cloth->m_Animate.m_CurrentAnimation, cloth->m_Animate.GetAnimationIdFromName("_A_Static"));
    EXPECT_EQ(cloth->m_FurlState, Cloth::FURLED);
    ExpectPin(*cloth, 2, -0.9f, 2.0f, 0.75f, 1.0f);
    ExpectPin(*cloth, 3, 0.9f, 2.0f, 0.75f, 1.0f);
    for (int i = 0; i < 200; ++i) {
        Step(*cloth);
    }
    EXPECT_EQ(cloth->m_FurlState, Cloth::FURLED);
    EXPECT_EQ(Cloth::ms_Counters.mFurlChanges, 0u) << "never furling on the way";

    // A cloth that does not start furled stays unfurled and pins nothing.
    mLive.clear();
    gHybridManager.HybridDestroy(cloth);
    gVerletDataManager.Clear();
    Load(Testing::VerletBankWriter().Particle({0, 0, 2, 0.0f}).Particle({0, 0, 3, 0.0f}).Build(), kBank);
    Cloth* loose = MakeCloth(false);
    ASSERT_NE(loose, nullptr);
    for (int i = 0; i < 200; ++i) {
        Step(*loose);
    }
    EXPECT_EQ(loose->m_FurlState, Cloth::UNFURLED);
    EXPECT_EQ(Pin(*loose, 2), nullptr);
}

// Unfurled at 3001 + 121 ticks (1040 ms, so 3120 + 15000 = 18120), the cloth furls in the first step
// after 18120; the corners start where their particles are (the set was made before the first pose, so
// both stand at the entity's origin, and nothing simulates them) and move along the S-curves, height
// only after 0.75 s.
TEST_F(HangingClothTest, AfterUnfurlItFurlsAgainOverSixSeconds) {
    Cloth* cloth = MakeCloth(true);
    ASSERT_NE(cloth, nullptr);
    Step(*cloth);
    Now() += cTime(1);
    cloth->Unfurl();
    EXPECT_EQ(cloth->m_FurlState, Cloth::UNFURLED);
    EXPECT_EQ(cloth->m_TimeToFurlUpAgain.mTicks, 18120);
    EXPECT_EQ(Pin(*cloth, 2), nullptr);
    EXPECT_EQ(Pin(*cloth, 3), nullptr);
    cloth->Unfurl();
    EXPECT_EQ(Cloth::ms_Counters.mFurlChanges, 1u) << "a second Unfurl does nothing";

    // Steps land on 3242 + 120 k ticks; 18122 is the first after 18120.
    while (Now().mTicks + 120 < 18122) {
        Step(*cloth);
    }
    EXPECT_EQ(cloth->m_FurlState, Cloth::UNFURLED);
    Step(*cloth);
    ASSERT_EQ(cloth->m_FurlState, Cloth::FURLING);
    EXPECT_EQ(cloth->m_FurlStartTime.mTicks, 18122);
    // e = 0: weight 0, the corners where they are.
    ExpectPin(*cloth, 2, 0.0f, 0.0f, 0.0f, 0.0f);
    ExpectPin(*cloth, 3, 0.0f, 0.0f, 0.0f, 0.0f);
    Step(*cloth);  // e = 0.04
    ExpectPin(*cloth, 3, 0.9f * 0.00013274f, 0.0f, 0.75f * 0.00013274f, 0.2f);
    Step(*cloth);  // e = 0.08
    EXPECT_NEAR(Pin(*cloth, 3)->m_Sticky, 0.4f, 1e-6f);
    for (int i = 0; i < 3; ++i) {
        Step(*cloth);
    }
    EXPECT_NEAR(Pin(*cloth, 3)->m_Sticky, 1.0f, 1e-6f) << "e = 0.2";
    // e = 3.0: a = SCurve(0.5) = 0.5; b = SCurve(2.25 / 5.25) = 0.393586.
    while ((Now() - cloth->m_FurlStartTime).mTicks + 120 <= 9000) {
        Step(*cloth);
    }
    ASSERT_EQ((Now() - cloth->m_FurlStartTime).mTicks, 9000);
    ExpectPin(*cloth, 2, -0.45f, 2.0f * 0.3935860f, 0.375f, 1.0f);
    ExpectPin(*cloth, 3, 0.45f, 2.0f * 0.3935860f, 0.375f, 1.0f);
    while ((Now() - cloth->m_FurlStartTime).mTicks + 120 < 18000) {
        Step(*cloth);
    }
    EXPECT_EQ(cloth->m_FurlState, Cloth::FURLING) << "e = 5.96";
    Step(*cloth);
    EXPECT_EQ(cloth->m_FurlState, Cloth::FURLED) << "e = 6.0";
    ExpectPin(*cloth, 3, 0.9f, 2.0f, 0.75f, 1.0f);
}

// Without "joint11" the corner indices are 2 and -1: no override is set, furled or furling.
TEST_F(HangingClothTest, AMissingCornerBoneLeavesBothCornersAlone) {
    Cloth* cloth = MakeCloth(true, {"root", "joint05", "joint06"});
    ASSERT_NE(cloth, nullptr);
    Step(*cloth);
    EXPECT_EQ(cloth->m_BoneIndexCornerA, 2);
    EXPECT_EQ(cloth->m_BoneIndexCornerB, -1);
    EXPECT_EQ(Pin(*cloth, 2), nullptr);
    for (const PluginVerlet::ParticleOverride& slot : cloth->m_Verlet.m_ParticleOverrides) {
        EXPECT_EQ(slot.m_BoneIdx, -1);
    }
    cloth->Unfurl();
    for (int i = 0; i < 140; ++i) {
        Step(*cloth);
    }
    EXPECT_EQ(cloth->m_FurlState, Cloth::FURLING);
    EXPECT_EQ(Pin(*cloth, 2), nullptr);
    EXPECT_EQ(Cloth::ms_Counters.mOverridesSet, 0u);
}

// The crest entity hangs on "joint05" with rows -Y, -X, -Z and 0.85 up, 0.1 behind.
TEST_F(HangingClothTest, TheCrestHangsOnItsBone) {
    Testing::EntityFileWriter crestFile("HybridRender");
    crestFile.Name("Crest");
    ASSERT_NE(LoadEntity<Hybrid>(crestFile.Build(), "Crest"), nullptr);
    Cloth* cloth = MakeCloth(false, kBones, "Crest");
    ASSERT_NE(cloth, nullptr);
    Step(*cloth);
    const PluginAnimate::AttachedModel& model = cloth->m_Animate.m_AttachedModel;
    EXPECT_TRUE(model.m_IsActive);
    EXPECT_EQ(model.m_BoneId, 1);
    EXPECT_EQ(model.m_Hybrid.GetpHybrid(), gHybridManager.GetpHybridFromEntityName("Crest", 0));
    const cMatrix& m = model.m_BoneOffsetLS;
    EXPECT_EQ(m.xa.y, -1.0f);
    EXPECT_EQ(m.ya.x, -1.0f);
    EXPECT_EQ(m.za.z, -1.0f);
    EXPECT_EQ(m.xa.x, 0.0f);
    EXPECT_FLOAT_EQ(m.wa.x, 0.0f);
    EXPECT_FLOAT_EQ(m.wa.y, 0.85f);
    EXPECT_FLOAT_EQ(m.wa.z, -0.1f);
}

}  // namespace
