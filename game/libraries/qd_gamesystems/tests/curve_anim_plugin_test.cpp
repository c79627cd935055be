// The curve-animation plugin on the simple animated prop: the entity follows its curves in seconds of
// the game clock, holds the first frame when not started, stays where its file put it without an
// animation, and stays where it is once the animation's block is unloaded.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/toolkits/time/Clocks.h"
#include "hybrid_fixture.h"
#include "hybrids/Quorvane/HybridQuorvaneProps.h"
#include "plugins/animate/PluginAnim.h"
#include "presentation/AnimManager/AnimManager.h"
#include "testing/anim_file_writer.h"
#include "testing/entity_file_writer.h"

namespace {

// x runs 0 to 10 over the first two seconds (5 a second), then holds; y stays 1; no turn.
std::vector<u8> Slide() {
    return Testing::AnimFileWriter()
        .Times(0.0f, 2.0f)
        .PolyLine("translateX", {{0.0f, 0.0f}, {2.0f, 10.0f}})
        .PolyLine("translateY", {{0.0f, 1.0f}, {2.0f, 1.0f}})
        .PolyLine("translateZ", {{0.0f, 0.0f}, {2.0f, 0.0f}})
        .PolyLine("rotateX", {{0.0f, 0.0f}, {2.0f, 0.0f}})
        .PolyLine("rotateY", {{0.0f, 0.0f}, {2.0f, 0.0f}})
        .PolyLine("rotateZ", {{0.0f, 0.0f}, {2.0f, 0.0f}})
        .Build();
}

class CurveAnimTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        gAnimAssetHandler.ResetForTests();
        Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] = cTime(3000);
        mBlock = Slide();
        cRillFileIdentifier id;
        id.SetFileName("Slide.anim", "ANIM");
        ASSERT_TRUE(gAnimAssetHandler.Init(mBlock.data(), static_cast<u32>(mBlock.size()), &id));
    }
    void TearDown() override {
        gAnimAssetHandler.ResetForTests();
        HybridFixture::TearDown();
    }

    // A prop placed at (7, 7, 7) with the animation named (none when empty) and "StartOn".
    cHybridQuorvaneSimpleAnim* Prop(const char* name, const std::string& animation, u32 startOn) {
        Testing::EntityFileWriter writer("HybridQuorvaneSimpleAnim");
        writer.Name(name).Translation(7.0f, 7.0f, 7.0f);
        writer.Plugin("PluginAnim", 0).U32("StartOn", startOn);
        if (!animation.empty()) {
            writer.Text("InitalAnimation", animation);
        }
        const std::vector<u8> bytes = writer.Build();
        return static_cast<cHybridQuorvaneSimpleAnim*>(HybridTest::LoadLiveEntity(bytes, name));
    }
    // Logic steps of 1/25 s of game time.
    static void Steps(cHybridQuorvaneSimpleAnim& prop, int count) {
        for (int i = 0; i < count; ++i) {
            Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline] += cTime(120);
            prop.mAnim.SimUpdate(Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]);
        }
    }

    std::vector<u8> mBlock;
};

TEST_F(CurveAnimTest, PlayingFollowsTheCurveInSecondsOfGameTime) {
    cHybridQuorvaneSimpleAnim* prop = Prop("Slider", "Slide", 1);
    ASSERT_NE(prop, nullptr);
    EXPECT_EQ(prop->mAnim.mAssetClient, gAnimAssetHandler.GetAnimData("Slide"));
    EXPECT_FLOAT_EQ(prop->mPosition.wa.x, 0.0f) << "the first frame from Init on";
    EXPECT_FLOAT_EQ(prop->mPosition.wa.y, 1.0f);
    EXPECT_FLOAT_EQ(prop->mPosition.wa.z, 0.0f);
    // Half a second (12.5 steps) is 2.5 along; the timer counts whole milliseconds.
    const struct {
        int steps;
        float x;
    } kPath[] = {{5, 1.0f}, {20, 5.0f}, {15, 8.0f}, {25, 10.0f}};
    for (const auto& at : kPath) {
        Steps(*prop, at.steps);
        EXPECT_NEAR(prop->mPosition.wa.x, at.x, 1e-4f) << "after " << prop->mAnim.mTimer.m_Time << " ms";
        EXPECT_FLOAT_EQ(prop->mPosition.wa.y, 1.0f);
    }
    EXPECT_EQ(prop->mAnim.mTimer.m_Time, 2600u);
}

// Not started: the first frame for good. Without an animation, or with one that is not loaded, the
// entity keeps its file's placement every step, even when something else moved it meanwhile.
TEST_F(CurveAnimTest, HeldOrWithoutAnimationTheEntityStays) {
    cHybridQuorvaneSimpleAnim* held = Prop("Held", "Slide", 0);
    cHybridQuorvaneSimpleAnim* bare = Prop("Bare", "", 1);
    cHybridQuorvaneSimpleAnim* missing = Prop("Missing", "Swing", 1);
    ASSERT_NE(held, nullptr);
    ASSERT_NE(bare, nullptr);
    ASSERT_NE(missing, nullptr);
    Steps(*held, 30);
    EXPECT_EQ(held->mAnim.mTimer.m_Time, 0u);
    EXPECT_FLOAT_EQ(held->mPosition.wa.x, 0.0f);
    EXPECT_FLOAT_EQ(held->mPosition.wa.y, 1.0f);
    for (cHybridQuorvaneSimpleAnim* prop : {bare, missing}) {
        EXPECT_EQ(prop->mAnim.mAssetClient, nullptr);
        prop->mPosition.wa = cVector(1.0f, 2.0f, 3.0f, 1.0f);
        Steps(*prop, 10);
        EXPECT_FLOAT_EQ(prop->mPosition.wa.x, 7.0f);
        EXPECT_FLOAT_EQ(prop->mPosition.wa.y, 7.0f);
        EXPECT_FLOAT_EQ(prop->mPosition.wa.z, 7.0f);
    }
}

// The curves live in the animation's block: once it is unloaded (and its slot reused by another
// animation), the entity stays where the last evaluation put it.
TEST_F(CurveAnimTest, AnUnloadedAnimationNoLongerMovesTheEntity) {
    cHybridQuorvaneSimpleAnim* prop = Prop("Slider", "Slide", 1);
    ASSERT_NE(prop, nullptr);
    Steps(*prop, 25);
    ASSERT_NEAR(prop->mPosition.wa.x, 5.0f, 1e-4f);
    cRillFileIdentifier id;
    id.SetFileName("Slide.anim", "ANIM");
    gAnimAssetHandler.DeInit(mBlock.data(), 0, &id);
    std::vector<u8> other = Testing::AnimFileWriter().PolyLine("translateX", {{0.0f, 50.0f}, {1.0f, 60.0f}}).Build();
    cRillFileIdentifier otherId;
    otherId.SetFileName("Other.anim", "ANIM");
    ASSERT_TRUE(gAnimAssetHandler.Init(other.data(), static_cast<u32>(other.size()), &otherId));
    Steps(*prop, 10);
    EXPECT_NEAR(prop->mPosition.wa.x, 5.0f, 1e-4f);
    EXPECT_FLOAT_EQ(prop->mPosition.wa.y, 1.0f);
}

}  // namespace
