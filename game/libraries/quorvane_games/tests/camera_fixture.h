#pragma once
// Cameras for tests: camera-shot entities with a rail-camera plugin placed in a fresh entity world, a
// camera manager, the in-game clock stepped by hand at 25 steps a second, and curve animations loaded
// from blocks that the test keeps.
#include <gtest/gtest.h>

#include <deque>
#include <vector>

#include "hybrid_fixture.h"
#include "plugins/camera/PluginQuorvaneRailCamera.h"
#include "presentation/AnimManager/AnimManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "testing/anim_file_writer.h"
#include "test_entity_type.h"

namespace CameraTest {

class ShotEntity : public TestEntityType<ShotEntity> {
public:
    PluginQuorvaneRailCamera mRail;

    static constexpr const char* kTypeName = "HybridTestShot";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(ShotEntity, mRail), ePLUGIN_QUORVANE_RAIL_CAMERA),
        };
    }
};

// The matrix of a camera placed at `position` turned `yaw` radians about y (authored convention).
inline cMatrix Placement(const cVector& position, float yaw) {
    cMatrix m;
    m.BuildRotateY(yaw);
    m.wa = cVector(position.x, position.y, position.z, 1.0f);
    return m;
}

class CameraFixture : public HybridTest::HybridFixture {
protected:
    static constexpr s32 kStepMs = 40;

    void SetUp() override {
        HybridFixture::SetUp();
        mCameras = new CameraManager();
        mCameras->Initialise();
        Morwel::Clocks::m_GameClock[0] = cTime::FromMilliseconds(1000);
        gAnimAssetHandler.ResetForTests();
    }
    void TearDown() override {
        gAnimAssetHandler.ResetForTests();
        delete mCameras;
        Morwel::Clocks::m_GameClock[0] = cTime(0);
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        ShotEntity::sInfo.Register();
    }

    ShotEntity* Shot(const char* name, const cVector& position, float yaw, float fov = 50.0f) {
        ShotEntity* shot = HybridTest::MakeLiveEntity<ShotEntity>(name);
        EXPECT_NE(shot, nullptr);
        shot->mPosition = Placement(position, yaw);
        shot->mRail.mFOV = fov;
        return shot;
    }

    void Advance(s32 ms) { Morwel::Clocks::m_GameClock[0] += cTime::FromMilliseconds(ms); }

    AnimAssetClient* LoadAnim(const char* name, const Testing::AnimFileWriter& writer) {
        mBlocks.push_back(writer.Build());
        cRillFileIdentifier id;
        id.SetFileName(name, "ANIM");
        std::vector<u8>& block = mBlocks.back();
        EXPECT_TRUE(gAnimAssetHandler.Init(block.data(), static_cast<u32>(block.size()), &id));
        return gAnimAssetHandler.GetAnimData(name);
    }

    CameraManager* mCameras = nullptr;
    std::deque<std::vector<u8>> mBlocks;
};

// An authored camera move along x over `points` (time, x) at height 2, level.
inline Testing::AnimFileWriter PathAlongX(const std::vector<std::pair<float, float>>& points) {
    std::vector<std::pair<float, float>> flat;
    std::vector<std::pair<float, float>> height;
    for (const auto& point : points) {
        flat.push_back({point.first, 0.0f});
        height.push_back({point.first, 2.0f});
    }
    Testing::AnimFileWriter writer;
    writer.PolyLine("translateX", points)
        .PolyLine("translateY", height)
        .PolyLine("translateZ", flat)
        .PolyLine("rotateX", flat)
        .PolyLine("rotateY", flat)
        .PolyLine("rotateZ", flat)
        .PolyLine("focalLength", {{points.front().first, 35.0f}, {points.back().first, 35.0f}});
    return writer;
}

}  // namespace CameraTest
