// Effect arrays and owned clones: copies of a named template linked into the entity manager and
// destroyed through it, refused for names that resolve to nothing or to another kind.
#include <gtest/gtest.h>

#include "ClonedHybrid.h"
#include "Common/PlatformTraceCapture.h"
#include "EffectArray.h"
#include "hybrid_fixture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrids/HybridRender.h"
#include "testing/effects_runtime.h"

namespace {

using HybridTest::ConsoleText;

// Drives EffectArray, FixedEffectArray and ClonedHybrid against three entities that SetUp places:
// an effect, a render entity and one that is neither. A test asks for copies of a template by name
// or pointer, then counts the unnamed entities on the manager's active list. A copy left linked,
// or one never linked, therefore shows up as a wrong count. Owners are closed in inner scopes
// where their destructors are under test, so that the count can be read again afterwards.
class EffectArrayTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        mSpark = Place<cHybridBrisaEffect>(gHybridBrisaEffectInfo, "Spark");
        mProp = Place<cHybridRender>(gHybridRenderInfo, "Prop");
        mOther = MakeLive("NotAnEffect");
    }

    // Builds a seed for the type behind `info`, names it and has the manager create the entity
    // from it. The cast to T is unchecked, so T must be the type that `info` describes.
    template <typename T>
    T* Place(const HybridInfo& info, const char* name) {
        // Every call reuses the same buffer, so a seed is overwritten by the next Place.
        auto* seed = reinterpret_cast<HybridSeed*>(mSeedBuffer);
        // An EXPECT, because gtest's ASSERT macros return void and cannot be used in a function
        // that returns a pointer.
        EXPECT_NE(CreateHybridSeed(info.mNameHash, seed, sizeof mSeedBuffer), nullptr);
        seed->mpEntityName = ConsoleText(name);
        auto* entity = static_cast<T*>(gHybridManager.HybridCreate(seed));
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return entity;
    }

    // The entities of the active list that are not named: the clones.
    static u32 ActiveClones() {
        u32 count = 0;
        for (Hybrid* entity = gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE]; entity != nullptr;
             entity = entity->mpNext) {
            // Any entity with a null name counts, whoever made it, so templates placed for these
            // tests need a name.
            count += entity->mpEntityName == nullptr ? 1u : 0u;
        }
        return count;
    }

    cHybridBrisaEffect* mSpark = nullptr;
    cHybridRender* mProp = nullptr;
    HybridTest::TestEntity* mOther = nullptr;
};

TEST_F(EffectArrayTest, ClonesAreLinkedCarryTheTemplatesEffectAndShrinkOnASmallerCount) {
    ASSERT_NE(mSpark, nullptr);
    Testing::EffectsRuntime effects(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(effects.ok);
    effects.Load(mSpark->mBrisa.mBrisaEffect);
    // The template is switched on before it is copied, and each copy is then expected to be on as
    // well.
    mSpark->mBrisa.TurnOn();
    {
        EffectArray sparks;
        ASSERT_TRUE(sparks.Create("Spark", 3));
        EXPECT_EQ(sparks.Size(), 3u);
        EXPECT_EQ(ActiveClones(), 3u);
        for (u32 i = 0; i < 3; ++i) {
            cHybridBrisaEffect& clone = sparks[i];
            EXPECT_NE(&clone, mSpark);
            EXPECT_EQ(clone.mTypeID, cHybridBrisaEffect::mBaseID);
            // The effect must point back at its own clone; a pointer copied unchanged would still
            // lead to mSpark.
            EXPECT_EQ(clone.mBrisa.mpHybrid, &clone);
            EXPECT_TRUE(clone.mBrisa.IsOn());
            EXPECT_FALSE(clone.mAudio.IsPlaying());
            EXPECT_EQ(clone.mPosition.GetAxisW().y, -10.0f);
        }
        // The manager steps the clones like any entity.
        gHybridManager.SimUpdate(cTime());

        // Create on a filled array sets the total and does not add to it: 3 clones then a count of
        // 1 leaves 1, not 4.
        ASSERT_TRUE(sparks.Create("Spark", 1));
        EXPECT_EQ(sparks.Size(), 1u);
        EXPECT_EQ(ActiveClones(), 1u);

        // With false the clone goes dark but keeps its effect object; with true, below, the object
        // goes too. The template stays on through both.
        sparks.TurnAllOff(false);
        EXPECT_FALSE(sparks[0].mBrisa.IsOn());
        EXPECT_NE(sparks[0].mBrisa.mBrisaEffect.mpEff, nullptr) << "switched off, the effect stays";
        sparks.TurnAllOff(true);
        EXPECT_EQ(sparks[0].mBrisa.mBrisaEffect.mpEff, nullptr);
        EXPECT_TRUE(mSpark->mBrisa.IsOn());

        ASSERT_TRUE(sparks.Create("Spark", 4));
        EXPECT_EQ(ActiveClones(), 4u);
        sparks.Destroy();
        // A second Destroy on an empty array must change nothing.
        sparks.Destroy();
        EXPECT_EQ(sparks.Size(), 0u);
        EXPECT_EQ(ActiveClones(), 0u);
        EXPECT_FALSE(sparks.m_BaseEffect.IsBound());
        // Two clones are left alive on purpose, to give the destructor something to remove.
        ASSERT_TRUE(sparks.Create("Spark", 2));
    }
    // Going out of scope takes the clones away.
    EXPECT_EQ(ActiveClones(), 0u);
    // The template's own effect is destroyed while `effects` still exists, since that local goes
    // at the end of this body.
    mSpark->mBrisa.mBrisaEffect.EffectDestroy();
}

TEST_F(EffectArrayTest, ANameWithoutAnEffectEntityCreatesNothing) {
    EffectArray sparks;
    // Starts from two live clones, so the failed Create that follows also shows that the old
    // copies are dropped, not kept.
    ASSERT_TRUE(sparks.Create("Spark", 2));
    EXPECT_FALSE(sparks.Create("NoSuchEffect", 2));
    EXPECT_EQ(sparks.Size(), 0u);
    EXPECT_EQ(ActiveClones(), 0u);

    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(sparks.Create("NotAnEffect", 2));
    EXPECT_TRUE(trace.Contains("EffectArray::Create - WARNING \"NotAnEffect\" is not an effect entity"));
    EXPECT_FALSE(sparks.Create("Prop", 2));
    EXPECT_FALSE(sparks.Create("Spark", -1));
    EXPECT_EQ(ActiveClones(), 0u);
}

TEST_F(EffectArrayTest, AFixedArrayHoldsAtMostItsCapacity) {
    FixedEffectArray<5> glows;
    Morwel::PlatformTraceCapture trace;
    // One over the capacity of 5 is refused outright: no clones appear, rather than the first
    // five.
    EXPECT_FALSE(glows.Create("Spark", 6));
    EXPECT_TRUE(trace.Contains("FixedEffectArray::Create - WARNING 6 copies"));
    EXPECT_EQ(ActiveClones(), 0u);
    ASSERT_TRUE(glows.Create("Spark", 5));
    EXPECT_EQ(ActiveClones(), 5u);
    ASSERT_TRUE(glows.Create("Spark", 2));
    EXPECT_EQ(ActiveClones(), 2u);
    EXPECT_EQ(glows[1].mBrisa.mpHybrid, &glows[1]);
    glows.Destroy();
    glows.Destroy();
    EXPECT_EQ(ActiveClones(), 0u);
}

TEST_F(EffectArrayTest, AClonedEntityIsMadeOnlyFromATemplateOfItsKind) {
    // Hides the template so that the later check means something: the clone must come out visible
    // all the same.
    mProp->mRender.SetHiddenFlag(true);
    {
        ClonedHybrid<cHybridRender> prop;
        EXPECT_FALSE(prop.Create("Spark"));  // another kind
        // The casts pick the overload that takes an entity; a bare nullptr could also be meant as
        // a name.
        EXPECT_FALSE(prop.Create(static_cast<const Hybrid*>(mOther)));
        EXPECT_FALSE(prop.Create(static_cast<const Hybrid*>(nullptr)));
        EXPECT_FALSE(prop.Create("Nothing"));
        EXPECT_FALSE(prop.m_Initialized);
        EXPECT_EQ(ActiveClones(), 0u);

        ASSERT_TRUE(prop.Create("Prop"));
        EXPECT_TRUE(prop.m_Initialized);
        EXPECT_EQ(ActiveClones(), 1u);
        EXPECT_EQ(prop.m_Clone.mTypeID, cHybridRender::mBaseID);
        EXPECT_EQ(prop.m_Clone.mRender.mpHybrid, &prop.m_Clone);
        EXPECT_FALSE(prop.m_Clone.mRender.IsHidden());
        // Creating again replaces the clone already held, so the count stays at 1.
        ASSERT_TRUE(prop.Create(static_cast<const Hybrid*>(mProp)));
        EXPECT_EQ(ActiveClones(), 1u);

        prop.Destroy();
        prop.Destroy();
        EXPECT_FALSE(prop.m_Initialized);
        EXPECT_EQ(ActiveClones(), 0u);

        // Two owners of different kinds are alive when the scope ends, and the count must fall
        // from 2 to 0.
        ClonedHybrid<cHybridBrisaEffect> effect;
        ASSERT_TRUE(effect.Create("Spark"));
        ASSERT_TRUE(prop.Create("Prop"));
        EXPECT_EQ(ActiveClones(), 2u);
    }
    EXPECT_EQ(ActiveClones(), 0u);
}

}  // namespace
