// The verlet plugin on an animated entity: its sets are made once the animation view and the bank are
// both there, with the particles on their bones; bone numbers from the bank and from callers outside the
// skeleton are never used; particle overrides pin, update and release bones; the sets follow their bank's
// unload and return.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "animated_entity_fixture.h"
#include "plugins/render/PluginRenderSkinned.h"
#include "testing/entity_file_writer.h"
#include "testing/verlet_bank_writer.h"
#include "verlet_fixture.h"
#include "test_entity_type.h"

namespace {

using Testing::VerletBankWriter;

// An animated entity with cloth on its skeleton.
class AnimatedCloth : public TestEntityType<AnimatedCloth> {
public:
    PluginRenderSkinned mSkinned;
    PluginAnimate mAnimate;
    PluginVerlet mVerlet;
    static constexpr const char* kTypeName = "HybridTestAnimatedCloth";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(AnimatedCloth, mSkinned), ePLUGIN_RENDER_SKINNED),
            HybridPluginEntry(offsetof(AnimatedCloth, mAnimate), ePLUGIN_ANIMATE),
            HybridPluginEntry(offsetof(AnimatedCloth, mVerlet), ePLUGIN_VERLET),
        };
    }
};

constexpr u32 kBodyBank = 0x51;
constexpr u32 kHeadBank = 0x52;

// Bones stand at (0, b, 0): root, joint01, joint02.
const std::vector<std::string> kBones = {"root", "joint01", "joint02"};

// No gravity and no wind: particles move only by their stickiness.
Testing::VerletGlobalDesc StillVerletDesc() {
    Testing::VerletGlobalDesc global;
    global.gravity = {0.0f, 0.0f, 0.0f};
    return global;
}

::testing::AssertionResult At(const cVector& v, float x, float y, float z) {
    if (std::fabs(v.x - x) <= 1e-5f && std::fabs(v.y - y) <= 1e-5f && std::fabs(v.z - z) <= 1e-5f) {
        return ::testing::AssertionSuccess();
    }
    return ::testing::AssertionFailure() << "at (" << v.x << ", " << v.y << ", " << v.z << "), expected (" << x << ", "
                                         << y << ", " << z << ")";
}

class VerletPluginTest : public AnimTest::AnimatedEntityTest<VerletTest::VerletFixture> {
protected:
    void RegisterTypes() override {
        AnimatedEntityTest::RegisterTypes();
        AnimatedCloth::sInfo.Register();
    }

    // The entity at (10, 0, 0), its character streamed in, its body and head banks named.
    AnimatedCloth* Cloth(u32 bodyBank = kBodyBank, u32 headBank = kHeadBank) {
        EXPECT_NE(mAssets->Load("flag", kBones, {{"Idle", 4, 0.0f}}), nullptr);
        Testing::EntityFileWriter writer("HybridTestAnimatedCloth");
        writer.Name("Flag").Translation(10.0f, 0.0f, 0.0f);
        writer.Plugin("PluginRenderSkinned", 0).Words("MeshName", {ELFHASH::BuildHash("flag"), 0, 0, 0});
        writer.Plugin("PluginAnimate", 0).Words("RcbFileName", {mAssets->Rcb("flag").m_Data[0], 0, 0, 0}).U32("EnableViewCull", 0);
        writer.Plugin("PluginVerlet", 0).Words("VerletFileName", {bodyBank, 0, 0, 0}).Words("VerletHeadFileName",
                                                                                            {headBank, 0, 0, 0});
        return LoadEntity<AnimatedCloth>(writer.Build(), "Flag");
    }
    // One logic step of both plugins, in the entity's plugin order.
    static void Step(AnimatedCloth& cloth) {
        const cTime& now = NextStep();
        cloth.mAnimate.SimUpdate(now);
        cloth.mVerlet.SimUpdate(now);
    }
    // The view made (the skin never loads here, so the character is asked for at once), its idle state
    // started and posed.
    void Pose(AnimatedCloth& cloth) {
        cloth.mAnimate.SetRcbResource(mAssets->Rcb("flag"));
        EXPECT_TRUE(cloth.mAnimate.StartAnimationByName("Idle", false, false, Callback0<void>()));
        Step(cloth);
    }
    // A posed cloth whose body set is made.
    AnimatedCloth* MadeCloth(const VerletBankWriter& body) {
        AnimatedCloth* cloth = Cloth();
        if (cloth == nullptr) {
            return nullptr;
        }
        Pose(*cloth);
        Load(body.Build(), kBodyBank);
        Step(*cloth);
        EXPECT_NE(cloth->mVerlet.m_VerletSet[0].m_pVerlet, nullptr);
        return cloth->mVerlet.m_VerletSet[0].m_pVerlet != nullptr ? cloth : nullptr;
    }
};

// The entity file names both banks; a set is made in the first step in which the view and its bank are
// both there, each particle on its bone in world space; a particle whose bone the skeleton lacks belongs
// to no bone and stands at the entity's origin; a bank never loaded leaves its set waiting.
TEST_F(VerletPluginTest, SetsAreMadeOnceTheViewAndTheBankAreThere) {
    AnimatedCloth* cloth = Cloth();
    ASSERT_NE(cloth, nullptr);
    PluginVerlet& verlet = cloth->mVerlet;
    EXPECT_EQ(verlet.m_VerletSet[0].m_VerletFileNameHash, kBodyBank);
    EXPECT_EQ(verlet.m_VerletSet[1].m_VerletFileNameHash, kHeadBank);

    const std::vector<u8> bank =
        VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 2, 1.0f}).Particle({0, 0, 7, 0.0f}).Particle({0, 0, 1, 0.5f}).Build();
    Load(bank, kBodyBank);
    verlet.SimUpdate(Now());
    EXPECT_EQ(verlet.m_pAnimate, nullptr) << "no view before the animation plugin's first step";
    EXPECT_EQ(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    ASSERT_TRUE(gVerletHandler.DeInit(mBlocks.back().data(), 0, nullptr));

    Pose(*cloth);
    EXPECT_EQ(verlet.m_pAnimate, &cloth->mAnimate) << "the view is adopted while the bank is missing";
    EXPECT_EQ(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    Load(bank, kBodyBank);
    Step(*cloth);
    ASSERT_NE(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    EXPECT_EQ(verlet.m_VerletSet[1].m_pVerlet, nullptr) << "the head bank is not loaded";
    const VerletInstance& body = *verlet.m_VerletSet[0].m_pVerlet;
    EXPECT_EQ(body.m_pParticles[0].m_BoneIdx, 2);
    EXPECT_EQ(body.m_pParticles[1].m_BoneIdx, -1) << "bone 7 is past the skeleton's three";
    EXPECT_EQ(body.m_pParticles[2].m_BoneIdx, 1);
    EXPECT_TRUE(At(body.m_pParticles[0].m_CurrentPositionWS, 10.0f, 2.0f, 0.0f));
    EXPECT_TRUE(At(body.m_pParticles[1].m_CurrentPositionWS, 10.0f, 0.0f, 0.0f));
    EXPECT_TRUE(At(body.m_pParticles[2].m_CurrentPositionWS, 10.0f, 1.0f, 0.0f));

    EXPECT_TRUE(At(verlet.GetCurrentPositionWS(2), 10.0f, 2.0f, 0.0f));
    EXPECT_TRUE(At(verlet.GetCurrentPositionWS(1), 10.0f, 1.0f, 0.0f));
    // Bone 0 has no particle; 7 and -1 are outside the skeleton, although a particle's bone is -1.
    cloth->mPosition.wa = cVector(3.0f, 4.0f, 5.0f, 1.0f);
    for (s32 bone : {0, 7, -1, 3}) {
        EXPECT_TRUE(At(verlet.GetCurrentPositionWS(bone), 3.0f, 4.0f, 5.0f)) << "bone " << bone;
    }

    // The head bank arriving later gets its set in the next step; the body set is not made again.
    const VerletInstance* first = verlet.m_VerletSet[0].m_pVerlet;
    Load(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 0, 1.0f}).Build(), kHeadBank);
    Step(*cloth);
    EXPECT_EQ(verlet.m_VerletSet[0].m_pVerlet, first);
    ASSERT_NE(verlet.m_VerletSet[1].m_pVerlet, nullptr);
    EXPECT_EQ(verlet.m_VerletSet[1].m_pVerlet->m_pParticles[0].m_BoneIdx, 0);
}

// Two slots: pinning a pinned bone updates its slot, a third bone is refused, a bone outside the
// skeleton is never pinned, and removing frees the slot for another bone.
TEST_F(VerletPluginTest, OverrideSlots) {
    AnimatedCloth* cloth = MadeCloth(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 1, 1.0f}));
    ASSERT_NE(cloth, nullptr);
    PluginVerlet& verlet = cloth->mVerlet;
    cMatrix m;
    m.BuildIdentity();
    verlet.SetParticleOverride(-1, m, 1.0f);
    verlet.SetParticleOverride(3, m, 1.0f);
    EXPECT_EQ(verlet.m_ParticleOverrides[0].m_BoneIdx, -1) << "bones outside the skeleton are skipped";
    verlet.SetParticleOverride(2, m, 0.25f);
    verlet.SetParticleOverride(1, m, 0.5f);
    m.wa = cVector(0.0f, 7.0f, 0.0f, 1.0f);
    verlet.SetParticleOverride(2, m, 0.75f);
    verlet.SetParticleOverride(0, m, 1.0f);
    EXPECT_EQ(verlet.GetParticleOverride(2), 0);
    EXPECT_EQ(verlet.GetParticleOverride(1), 1);
    EXPECT_EQ(verlet.GetParticleOverride(0), -1) << "both slots pin other bones";
    EXPECT_EQ(verlet.GetParticleOverride(-1), -1);
    EXPECT_FLOAT_EQ(verlet.m_ParticleOverrides[0].m_Sticky, 0.75f);
    EXPECT_EQ(verlet.m_ParticleOverrides[0].m_BonePositionMS.wa.y, 7.0f);
    verlet.RemoveParicleOverride(2);
    verlet.RemoveParicleOverride(2);
    EXPECT_EQ(verlet.GetParticleOverride(2), -1);
    verlet.SetParticleOverride(0, m, 1.0f);
    EXPECT_EQ(verlet.GetParticleOverride(0), 0) << "the freed slot is taken";
    EXPECT_EQ(verlet.GetParticleOverride(1), 1);
}

// In the skeleton callback's step an override pulls its bone's particle to the pinned matrix (in model
// space, carried into world space by the entity) with its stickiness; once removed the particle goes
// back to its bone with the bank's own stickiness.
TEST_F(VerletPluginTest, OverridesPullAndReleaseParticles) {
    AnimatedCloth* cloth = MadeCloth(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 1, 1.0f}).Particle({0, 0, 2, 0.0f}));
    ASSERT_NE(cloth, nullptr);
    PluginVerlet& verlet = cloth->mVerlet;
    const cMatrix world = cloth->mPosition;
    cMatrix pin;
    pin.BuildIdentity();
    pin.wa = cVector(0.0f, 5.0f, 1.0f, 1.0f);
    verlet.SetParticleOverride(1, pin, 1.0f);
    pin.wa = cVector(4.0f, 2.0f, 0.0f, 1.0f);
    verlet.SetParticleOverride(2, pin, 0.5f);
    verlet.SimulateSets(world, 0.04f);
    EXPECT_TRUE(At(verlet.GetCurrentPositionWS(1), 10.0f, 5.0f, 1.0f)) << "fully sticky: on the pin";
    // Half sticky, standing still at (10, 2, 0): half way to (14, 2, 0).
    EXPECT_TRUE(At(verlet.GetCurrentPositionWS(2), 12.0f, 2.0f, 0.0f));

    verlet.RemoveParicleOverride(1);
    verlet.RemoveParicleOverride(2);
    verlet.SimulateSets(world, 0.04f);
    EXPECT_TRUE(At(verlet.GetCurrentPositionWS(1), 10.0f, 1.0f, 0.0f)) << "back on its bone, which the bank pins";
    const VerletInstance& body = *verlet.m_VerletSet[0].m_pVerlet;
    EXPECT_FLOAT_EQ(body.m_pParticles[1].m_StickyOverride, -1.0f);
    EXPECT_TRUE(At(body.m_pParticles[1].m_BonePositionWS.wa, 10.0f, 2.0f, 0.0f)) << "its anchor is its bone again";
}

// Unloading a bank frees the sets and forgets the view; both sets are made again once the bank is back.
TEST_F(VerletPluginTest, SetsFollowTheirBankAway) {
    AnimatedCloth* cloth = MadeCloth(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 1, 1.0f}));
    ASSERT_NE(cloth, nullptr);
    PluginVerlet& verlet = cloth->mVerlet;
    ASSERT_TRUE(gVerletHandler.DeInit(mBlocks.back().data(), 0, nullptr));
    EXPECT_EQ(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    EXPECT_EQ(verlet.m_pAnimate, nullptr);
    EXPECT_EQ(verlet.m_VerletSet[0].m_VerletFileNameHash, kBodyBank);
    Step(*cloth);
    EXPECT_EQ(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    Load(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 2, 1.0f}).Build(), kBodyBank);
    Step(*cloth);
    ASSERT_NE(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    EXPECT_TRUE(At(verlet.GetCurrentPositionWS(2), 10.0f, 2.0f, 0.0f));

    verlet.DeInit();
    EXPECT_EQ(verlet.m_VerletSet[0].m_pVerlet, nullptr);
    EXPECT_EQ(verlet.m_VerletSet[0].m_VerletFileNameHash, 0u);
    EXPECT_EQ(gVerletDataManager.m_VerletInstances.mpHead, nullptr);
}

// The manager's close drops the banks it still holds (no unload reaches it once its handler has gone)
// and the sets on them, as an unload would: the plugin lets go of its set and waits for a bank again.
TEST_F(VerletPluginTest, TheManagersCloseDropsItsBanksAndTheSetsOnThem) {
    AnimatedCloth* cloth = MadeCloth(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 1, 1.0f}));
    ASSERT_NE(cloth, nullptr);
    Load(VerletBankWriter().Global(StillVerletDesc()).Particle({0, 0, 2, 1.0f}).Build(), kHeadBank);
    Step(*cloth);
    ASSERT_NE(cloth->mVerlet.m_VerletSet[1].m_pVerlet, nullptr);
    const u32 resets = cloth->mVerlet.mResetCount;

    gVerletDataManager.DeInit();
    EXPECT_EQ(gVerletDataManager.m_VerletDataFiles.mpHead, nullptr);
    EXPECT_EQ(gVerletDataManager.m_VerletInstances.mpHead, nullptr);
    EXPECT_EQ(gVerletDataManager.GetVerletData(kBodyBank), nullptr);
    EXPECT_GT(cloth->mVerlet.mResetCount, resets);
    EXPECT_EQ(cloth->mVerlet.m_VerletSet[0].m_pVerlet, nullptr);
    EXPECT_EQ(cloth->mVerlet.m_VerletSet[1].m_pVerlet, nullptr);
    EXPECT_EQ(cloth->mVerlet.m_VerletSet[0].m_VerletFileNameHash, kBodyBank) << "waiting for its bank again";
    gVerletDataManager.Init();
}

}  // namespace
