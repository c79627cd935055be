// The follower plugin keeping its entity at another one, and the development text plugin, both through
// entity files.
#include <algorithm>
#include <string>
#include <vector>

#include "hybrid_fixture.h"
#include "hybrids/HybridModels.h"
#include "plugins/debug/PluginDebugText.h"
#include "plugins/shared/PluginFollower.h"
#include "testing/entity_file_writer.h"
#include "test_entity_type.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

class FollowerEntity : public TestEntityType<FollowerEntity> {
public:
    PluginFollower mFollower;

    static constexpr const char* kTypeName = "HybridTestFollower";
    static constexpr auto Plugins() {
        return std::array{
            HybridPluginEntry(offsetof(FollowerEntity, mFollower), ePLUGIN_FOLLOWER),
        };
    }
};

class FollowerDebugTextTest : public HybridFixture {
protected:
    void TearDown() override {
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        HybridFixture::TearDown();
    }
    void RegisterTypes() override {
        HybridFixture::RegisterTypes();
        FollowerEntity::sInfo.Register();
    }

    template <typename T>
    T* Load(EntityFileWriter& writer, const char* name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }

    // The leader: x axis (0, 0, -2), y (0, 1, 0), z (1, 0, 0), at (5, 1, 0).
    Hybrid* Leader() {
        EntityFileWriter writer("HybridBare");
        const float rows[16] = {0, 0, -2, 0, 0, 1, 0, 0, 1, 0, 0, 0, 5, 1, 0, 1};
        writer.Matrix(rows);
        return Load<Hybrid>(writer, "Leader");
    }

    // A follower of "Leader" at (0, 7, 0) with an offset of (1, 2, 3).
    FollowerEntity* Follower(const char* name, u32 update, u32 orient) {
        EntityFileWriter writer("HybridTestFollower");
        writer.Translation(0.0f, 7.0f, 0.0f)
            .Plugin("PluginFollower", 0)
            .Words("Follow", {EntityFileWriter::Hash("Leader"), 0, 0, 0})
            .U32("UpdateBehaviour", update)
            .U32("OrientBehaviour", orient)
            .Floats("Offset", {1.0f, 2.0f, 3.0f, 0.0f});
        return Load<FollowerEntity>(writer, name);
    }

    static void Step() { gHybridManager.SimUpdate(cTime(0)); }
    static void ExpectAt(const Hybrid* entity, float x, float y, float z) {
        EXPECT_FLOAT_EQ(entity->mPosition.wa.x, x);
        EXPECT_FLOAT_EQ(entity->mPosition.wa.y, y);
        EXPECT_FLOAT_EQ(entity->mPosition.wa.z, z);
        EXPECT_EQ(entity->mPosition.wa.w, 1.0f);
    }

    std::vector<Hybrid*> mLive;
};

// [SECTION] Follower

// The three orientations: the leader's whole matrix with the offset in its (scaled) axes, the own axes
// with the offset in world axes, and the own height kept.
TEST_F(FollowerDebugTextTest, FollowerTakesPositionAndAxesByItsSeed) {
    ASSERT_NE(Leader(), nullptr);
    FollowerEntity* whole = Follower("Whole", UPDATE_ALWAYS, POSITION_AND_ORIENTATION);
    FollowerEntity* place = Follower("Place", UPDATE_ALWAYS, POSITION_ONLY);
    FollowerEntity* flat = Follower("Flat", UPDATE_ALWAYS, POSITION_XZ_ONLY);
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(place, nullptr);
    ASSERT_NE(flat, nullptr);
    Step();
    // (5, 1, 0) + 1 (0, 0, -2) + 2 (0, 1, 0) + 3 (1, 0, 0).
    ExpectAt(whole, 8.0f, 3.0f, -2.0f);
    EXPECT_EQ(whole->mPosition.xa.z, -2.0f);
    EXPECT_EQ(whole->mPosition.za.x, 1.0f);
    ExpectAt(place, 6.0f, 3.0f, 3.0f);
    EXPECT_EQ(place->mPosition.xa.x, 1.0f) << "own axes";
    ExpectAt(flat, 6.0f, 7.0f, 3.0f);
}

// The defaults follow every step; a follower switched on updates once and stays put; a follower whose
// leader does not exist yet stays where it is and starts following once it does.
TEST_F(FollowerDebugTextTest, FollowerUpdatesByItsBehaviourAndWaitsForItsLeader) {
    EntityFileWriter plain("HybridTestFollower");
    plain.Translation(0.0f, 7.0f, 0.0f).Plugin("PluginFollower", 0).Words("Follow", {EntityFileWriter::Hash("Leader"), 0, 0, 0});
    FollowerEntity* always = Load<FollowerEntity>(plain, "Always");
    FollowerEntity* onSwitch = Follower("OnSwitch", UPDATE_WHEN_TURNED_ON, POSITION_ONLY);
    ASSERT_NE(always, nullptr);
    ASSERT_NE(onSwitch, nullptr);
    EXPECT_EQ(always->mFollower.mUpdateBehaviour, UPDATE_ALWAYS);
    Step();
    ExpectAt(always, 0.0f, 7.0f, 0.0f);

    Hybrid* leader = Leader();
    ASSERT_NE(leader, nullptr);
    Step();
    ExpectAt(always, 5.0f, 1.0f, 0.0f);
    ExpectAt(onSwitch, 0.0f, 7.0f, 0.0f);
    onSwitch->SetOff(1);
    onSwitch->SetOff(0);
    ExpectAt(onSwitch, 6.0f, 3.0f, 3.0f);
    leader->mPosition.wa = cVector(-5.0f, 0.0f, 0.0f, 1.0f);
    Step();
    ExpectAt(always, -5.0f, 0.0f, 0.0f);
    ExpectAt(onSwitch, 6.0f, 3.0f, 3.0f);
}

// [SECTION] Debug text

// A short text is stored with zero bytes to the end of the field; a long one is cut to 255 characters
// and ended; a null text leaves the field; live tuning of attribute 0 sets it, other attributes do not.
TEST_F(FollowerDebugTextTest, DebugTextIsCopiedBoundedAndEnded) {
    EntityFileWriter shortText("HybridRenderDebugText_OnlyUseInSandbox");
    shortText.Plugin("PluginDebugText", 0).Text("TextMessage", "hello");
    auto* hello = Load<cHybridRenderDebugText_OnlyUseInSandbox>(shortText, "Hello");
    ASSERT_NE(hello, nullptr);
    EXPECT_STREQ(hello->mDebugText.mTextMessage, "hello");
    EXPECT_TRUE(std::all_of(hello->mDebugText.mTextMessage + 5, hello->mDebugText.mTextMessage + 256,
                            [](char c) { return c == 0; }));
    EXPECT_EQ(hello->mDebugText.mpPosition, nullptr);

    const std::string longText(300, 'x');
    EntityFileWriter longWriter("HybridRenderDebugText_OnlyUseInSandbox");
    longWriter.Plugin("PluginDebugText", 0).Text("TextMessage", longText);
    auto* lengthy = Load<cHybridRenderDebugText_OnlyUseInSandbox>(longWriter, "Long");
    ASSERT_NE(lengthy, nullptr);
    EXPECT_EQ(std::string(lengthy->mDebugText.mTextMessage), longText.substr(0, 255));

    EntityFileWriter none("HybridRenderDebugText_OnlyUseInSandbox");
    auto* empty = Load<cHybridRenderDebugText_OnlyUseInSandbox>(none, "None");
    ASSERT_NE(empty, nullptr);
    EXPECT_STREQ(empty->mDebugText.mTextMessage, "");

    hello->mDebugText.Tweak(0, "tuned");
    EXPECT_STREQ(hello->mDebugText.mTextMessage, "tuned");
    hello->mDebugText.Tweak(1, "ignored");
    EXPECT_STREQ(hello->mDebugText.mTextMessage, "tuned");
}

}  // namespace
