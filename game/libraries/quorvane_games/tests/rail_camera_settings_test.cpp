// Camera-shot entities from entity files drive the shared rail camera: the lens, clip distances, springs
// and look offset of a shot's rail-camera plugin are what the camera takes on its first shot and on each
// change, and the shot's curves are what its rail data finds.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "Common/ELFHASH.h"
#include "QuorvaneRailCamera.h"
#include "camera_fixture.h"
#include "hybrids/presentation/HybridCameras.h"
#include "testing/entity_file_writer.h"

namespace {

using Testing::EntityFileWriter;

class RailCameraSettingsTest : public CameraTest::CameraFixture {
protected:
    void TearDown() override {
        mRail.reset();
        CameraFixture::TearDown();
    }
    Hybrid* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()), 4));
        std::memcpy(data, bytes.data(), bytes.size());
        if (!gHybridAssetHandler.Init(data, static_cast<u32>(bytes.size()), nullptr)) {
            return nullptr;
        }
        gHybridManager.StreamPrepareCallback(SAS::StreamBufferId(0));
        return gHybridManager.GetpHybridFromEntityName(name, 0);
    }
    void Step() {
        Advance(kStepMs);
        mRail->SimUpdate();
    }

    std::unique_ptr<QuorvaneRailCamera> mRail = std::make_unique<QuorvaneRailCamera>();
};

TEST_F(RailCameraSettingsTest, ShotEntitiesSetTheSharedCamera) {
    EntityFileWriter first("HybridQuorvaneRailCamera");
    first.Plugin("PluginQuorvaneRailCamera", 0)
        .Float("FOV", 35.0f)
        .Float("NearClip", 0.5f)
        .Float("FarClip", 250.0f)
        .Float("LookSpringStiffness", 12.0f)
        .Float("PositionSpringStiffness", 34.0f)
        .Floats("LookOffset", {0.0f, 0.5f, 0.0f, 0.0f})
        .Words("RailPath", {ELFHASH::BuildHash("Rail"), 0, 0, 0})
        .Words("GuidePath", {ELFHASH::BuildHash("Guide"), 0, 0, 0});
    ASSERT_NE(Load(first, "First"), nullptr);
    EntityFileWriter second("HybridQuorvaneRailCamera");
    second.Translation(4.0f, 2.0f, 0.0f).Plugin("PluginQuorvaneRailCamera", 0).Float("FOV", 75.0f);
    ASSERT_NE(Load(second, "Second"), nullptr);
    EntityFileWriter rail("HybridBezier");
    rail.Vectors("Bezier", {0, 0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 0, 3, 0, 0, 0});
    Hybrid* railCurve = Load(rail, "Rail");
    EntityFileWriter guide("HybridBezier");
    guide.Vectors("Bezier", {0, 1, 0, 0, 1, 1, 0, 0, 2, 1, 0, 0, 3, 1, 0, 0});
    Hybrid* guideCurve = Load(guide, "Guide");
    ASSERT_NE(railCurve, nullptr);
    ASSERT_NE(guideCurve, nullptr);

    mRail->Init(nullptr, "First");
    EXPECT_EQ(mRail->m_State.m_Fov, 35.0f);
    EXPECT_EQ(mRail->m_State.m_NearClipDistance, 0.5f);
    EXPECT_EQ(mRail->m_State.m_FarClipDistance, 250.0f);
    EXPECT_EQ(mRail->m_LookAtSpring.responsiveness, 12.0f);
    EXPECT_EQ(mRail->m_PositionSpring.responsiveness, 34.0f);
    EXPECT_EQ(mRail->m_LookOffset.y, 0.5f);
    Step();
    EXPECT_EQ(mRail->m_Rail, railCurve) << "the shot's curves reach the camera's rail data";
    EXPECT_EQ(mRail->m_GuideRail, guideCurve);

    // The second shot keeps the defaults of its file: springs 100, no offset, no curves; its lens is
    // reached at the blend's end.
    mRail->ChangeCamera("Second", 0.0f);
    EXPECT_EQ(mRail->m_LookAtSpring.responsiveness, 100.0f);
    EXPECT_EQ(mRail->m_PositionSpring.responsiveness, 100.0f);
    EXPECT_EQ(mRail->m_LookOffset.y, 0.0f);
    Step();
    EXPECT_EQ(mRail->m_State.m_Fov, 75.0f);
    EXPECT_NEAR(mRail->m_State.m_ViewMatrix.wa.x, 4.0f, 1e-5f);
    EXPECT_EQ(mRail->m_Rail, nullptr);
    EXPECT_EQ(mRail->m_GuideRail, nullptr);
}

}  // namespace
