// Contact callbacks: which spied contacts reach the entities, what each side hears, listeners that are
// not attached, and the dispatcher's part lists.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hybrid_fixture.h"
#include "testing/physics_world.h"

namespace {

using kv::physics::Vector3;
using Testing::Physics::SmallParameters;
using Testing::Physics::TestWorld;

// Every call a listener hears, in order.
struct Heard {
    std::string call;
    // Null for scenery. The log does not say which listener wrote an entry, so in calls between
    // the two boxes this tells it: an entry naming b was heard by a.
    const Hybrid* other;
    cVector position, normal;
    u32 filter;
};

// Both listeners of the fixture append to one shared log, so the order of calls across the two
// sides can be checked, not just each side's own calls.
class RecordingListener : public PhysicsListener {
public:
    explicit RecordingListener(std::vector<Heard>& log) : m_log(log) {}
    bool OnHybridImpact(Hybrid* other, const cVector& position, const cVector& normal, float, float,
                        u32 filter) override {
        m_log.push_back({"hybrid", other, position, normal, filter});
        return m_keep;
    }
    bool OnSceneryImpact(const cVector& position, const cVector& normal, float, u32 filter,
                         PhysicsKVListener::ContactInformation*) override {
        m_log.push_back({"scenery", nullptr, position, normal, filter});
        return m_keep;
    }
    // A separation carries no geometry or filter, so those fields are left zeroed and only the
    // other entity is worth checking.
    void OnHybridSeparate(Hybrid* other) override { m_log.push_back({"separate", other, {}, {}, 0}); }

    bool m_keep = true;

private:
    std::vector<Heard>& m_log;
};

class ContactCallbackTest : public HybridTest::HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        // Part 0 is the floor, parts 1 and 2 the boxes. With half extents of 0.5 they span y 0 to
        // 1 and 1 to 2, so only the lower box touches the floor.
        scene.Floor().Box({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1).Box({0, 1.5f, 0}, {0.5f, 0.5f, 0.5f}, 1);
        world = std::make_unique<TestWorld>(SmallParameters());
        world->Insert(scene);
        a = MakeLive("BoxA");
        b = MakeLive("BoxB");
        ASSERT_NE(a, nullptr);
        ASSERT_NE(b, nullptr);
        Attach(a, 1, listenerA);
        Attach(b, 2, listenerB);
        // Each assembly gets a different filter word, so the word a listener hears shows which
        // body it was taken from.
        scene.Assembly(1).m_groupID = 0x00030000u;
        scene.Assembly(2).m_groupID = 0x00050000u;
        scene.Assembly(0).m_groupID = 0x00070000u;
    }

    // The part's user data names the entity that the other side is told about, while Init hooks up
    // the listener. The floor gets neither, which is why it is heard as scenery.
    void Attach(HybridTest::TestEntity* entity, unsigned part, RecordingListener& listener) {
        scene.Part(part).m_userData = entity;
        entity->mPhysics.m_pEntity = nullptr;
        entity->mPhysics.m_PhysicsKVListener.Init(entity->mPhysics.m_Entity, listener, entity);
    }

    // One cache entry and one spy record between parts i and j, the given force.
    void Spy(unsigned i, unsigned j, const Vector3& force, u32 tag1 = 0, u32 tag2 = 0) {
        // The cache entry comes first because the spy record refers to it through the key
        // AddContact returns.
        KVPContactCache* cache = world->world->ContactCache();
        const u32 k = cache->AddContact({0, 1, 0}, {1, 2, 3}, {4, 5, 6}, tag1, tag2);
        kv::physics::Simulation* sim = world->world->Simulation();
        // The record goes straight onto the simulation's stack with no bounds check, so the stack
        // must exist and have room. The first record after ClearSpies lands at index 0.
        kv::physics::ContactSpy& spy = sim->m_CS_Stack[sim->m_CS_Count++];
        spy = {};
        spy.mNormalForce = force;
        spy.mBodyA = scene.Part(i).m_body;
        spy.mBodyB = scene.Part(j).m_body;
        spy.mTag = k;
    }
    // Spy records hold keys into the contact cache, so both are emptied together; clearing the
    // cache alone would leave records with stale keys.
    void ClearSpies() {
        world->world->ContactCache()->Clear();
        world->world->Simulation()->m_CS_Count = 0;
        log.clear();
    }

    Testing::PhysicsScene scene;
    // Declared after the scene, so the world is destroyed before the parts inserted into it.
    std::unique_ptr<TestWorld> world;
    HybridTest::TestEntity* a = nullptr;
    HybridTest::TestEntity* b = nullptr;
    // Declared ahead of the listeners, which keep a reference to it, so it is built before them
    // and outlives them.
    std::vector<Heard> log;
    RecordingListener listenerA{log};
    RecordingListener listenerB{log};
};

TEST_F(ContactCallbackTest, ConsecutiveRecordsOfOnePairReportOnce) {
    ASSERT_NE(world->world->Simulation()->m_CS_Stack, nullptr);
    ClearSpies();
    // The forces differ on purpose: records are merged by pair, not by equal contents. Three
    // records give one report, heard once by each side.
    Spy(1, 2, {0, 5, 0});
    Spy(1, 2, {0, 6, 0});
    Spy(1, 2, {0, 7, 0});
    world->world->DispatchContactCallbacks();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].call, "hybrid");
    EXPECT_EQ(log[0].other, b);
    EXPECT_EQ(log[1].other, a);

    ClearSpies();
    Spy(1, 2, {0, 5, 0});
    Spy(0, 1, {0, 5, 0});  // another pair in between
    Spy(1, 2, {0, 5, 0});
    world->world->DispatchContactCallbacks();
    // a hears b, b hears a; a hears the floor (scenery); then the first pair again.
    ASSERT_EQ(log.size(), 5u);
    EXPECT_EQ(log[2].call, "scenery");
    EXPECT_EQ(log[4].other, a);
}

TEST_F(ContactCallbackTest, TouchingWithoutPushingAndLostCacheEntriesAreNotReported) {
    ClearSpies();
    Spy(1, 2, {0, 0, 0});
    Spy(0, 1, {0, 3, 0});
    // Index 1 is the floor contact just added. Its force is non-zero, so only the lost cache key
    // can keep it quiet.
    world->world->Simulation()->m_CS_Stack[1].mTag = KVPContactCache::kFull;
    world->world->DispatchContactCallbacks();
    EXPECT_TRUE(log.empty());
}

TEST_F(ContactCallbackTest, EachSideHearsItsOwnPointNormalAndTheOthersFilter) {
    ClearSpies();
    Spy(1, 2, {0, 5, 0}, 0x1234u, 0xABCDu);
    world->world->DispatchContactCallbacks();
    ASSERT_EQ(log.size(), 2u);
    // The first part hears the point on the second and the stored normal; the second the point on the
    // first and the normal turned round.
    EXPECT_EQ(log[0].position.x, 4.0f);
    EXPECT_EQ(log[0].position.z, 6.0f);
    EXPECT_EQ(log[0].position.w, 0.0f);
    EXPECT_EQ(log[0].normal.y, 1.0f);
    EXPECT_EQ(log[1].position.x, 1.0f);
    EXPECT_EQ(log[1].normal.y, -1.0f);
    // The other body's filter word with its low byte from the other volume's tag.
    EXPECT_EQ(log[0].filter, 0x000500CDu);
    // The word is the first assembly's 0x00030000 with the low byte of tag 0x1234, which is 0x34.
    // The tag's upper byte 0x12 does not show up.
    EXPECT_EQ(log[1].filter, 0x00030034u);
}

TEST_F(ContactCallbackTest, OnlyAttachedListenersHear) {
    // Detaching removes only a's listener. The part's user data still points to a, so b can go on
    // naming it.
    a->mPhysics.m_PhysicsKVListener.DeInit();
    ClearSpies();
    Spy(1, 2, {0, 5, 0});
    world->world->DispatchContactCallbacks();
    ASSERT_EQ(log.size(), 1u);
    EXPECT_EQ(log[0].other, a) << "only b hears, and still of a";
    EXPECT_FALSE(a->mPhysics.m_PhysicsKVListener.m_bAttachedToTargetEntity);
}

TEST_F(ContactCallbackTest, ABodyRestingOnSceneryHearsItEveryStep) {
    for (unsigned i : {1u, 2u}) {
        kv::physics::RigidBody* body = scene.Part(i).m_body;
        // The flag is ORed in to keep the body's other state bits.
        body->SetStateWord(body->GetStateWord() | kv::physics::SPY_BODY);
    }
    // Let the stack settle first, so the counts below come from resting contact.
    world->Steps(10);
    for (int step = 0; step < 5; ++step) {
        log.clear();
        world->Step();
        u32 scenery = 0, hybrid = 0;
        for (const Heard& h : log) {
            scenery += h.call == "scenery" ? 1u : 0u;
            hybrid += h.call == "hybrid" ? 1u : 0u;
        }
        // The counts are for a single step, as the log is cleared before each: a hears the floor
        // once, and a and b hear each other once.
        EXPECT_EQ(scenery, 1u) << step;
        EXPECT_EQ(hybrid, 2u) << step;
    }
}

TEST_F(ContactCallbackTest, UnseenRecordedContactsSeparateOnceFromTheLowerIndex) {
    KVPContactCallbackDispatcher* d = world->world->Dispatcher();
    const u32 freeBefore = d->m_freeNodeCount;
    // The parts are passed higher index first, yet a is told first below, so the order of the
    // calls does not follow the order of the arguments. One contact takes two nodes, one for each
    // part.
    ASSERT_TRUE(d->RecordContact(scene.Part(2), scene.Part(1)));
    EXPECT_EQ(d->m_usedNodeCount, 2u);
    log.clear();
    d->EndOfStep();  // seen this step: kept
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(d->m_usedNodeCount, 2u);
    d->EndOfStep();  // not seen again: both sides hear once, the nodes go back
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].call, "separate");
    EXPECT_EQ(log[0].other, b);
    EXPECT_EQ(log[1].other, a);
    EXPECT_EQ(d->m_usedNodeCount, 0u);
    EXPECT_EQ(d->m_freeNodeCount, freeBefore);
    // Removing a part frees its nodes and their twins, silently.
    ASSERT_TRUE(d->RecordContact(scene.Part(1), scene.Part(2)));
    // Emptied just before the removal, so a separation call caused by it would show.
    log.clear();
    world->world->RemoveAssembly(scene.Assembly(2));
    EXPECT_TRUE(log.empty());
    EXPECT_EQ(d->m_usedNodeCount, 0u);
    EXPECT_EQ(d->m_freeNodeCount, freeBefore);
    // Part 1 stays in the world, so its list must have let go of the node that paired it with the
    // removed part.
    EXPECT_EQ(d->m_partLists[scene.Part(1).m_worldIndex], nullptr);
}

}  // namespace
