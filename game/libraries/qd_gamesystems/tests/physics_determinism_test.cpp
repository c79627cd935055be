// Two worlds built from one scene at different addresses step alike: the same bodies bit for bit and
// the same contact calls in the same order, through a tower's fall (18 layers lean and go over while a
// heavy ball ploughs through them).
#include <gtest/gtest.h>

#include <bit>
#include <memory>
#include <vector>

#include "hybrid_fixture.h"
#include "testing/physics_world.h"

namespace {

using kv::physics::Vector3;
using Testing::Physics::SmallParameters;
using Testing::Physics::TestWorld;

// A running FNV-1a hash: xor a byte in, then multiply. Each step works on the result of the last,
// so the order of the values counts as well as the values themselves.
struct Fnv {
    // Feeds the word low byte first by shifting, whatever the machine's byte order: 0x11223344
    // goes in as 44, 33, 22, 11.
    void Add(u32 v) {
        for (int i = 0; i < 4; ++i) {
            value = (value ^ ((v >> (8 * i)) & 0xFFu)) * 0x100000001B3ull;
        }
    }
    // Hashes the float's bits, so a difference in the last place or between 0 and -0 changes the
    // result.
    void Add(float f) { Add(std::bit_cast<u32>(f)); }
    void Add(const Vector3& v) {
        Add(v.x);
        Add(v.y);
        Add(v.z);
    }
    u64 value = 0xCBF29CE484222325ull;
};

// Folds every call it hears, with the entity's and the other's names, into one running hash.
class HashingListener : public PhysicsListener {
public:
    // Keeps a reference to the fixture's pointer, not the pointer's value: each Simulate aims that
    // pointer at its own hash, and the listeners follow without being rebuilt.
    HashingListener(Fnv*& sink, u32 self) : m_sink(sink), m_self(self) {}
    bool OnHybridImpact(Hybrid* other, const cVector& position, const cVector& normal, float me, float him,
                        u32 filter) override {
        // The leading 1 or 2 keeps a hit on a hybrid apart from a hit on scenery with the same
        // numbers.
        Fold(1, other, position, normal, filter);
        m_sink->Add(me);
        m_sink->Add(him);
        return true;
    }
    bool OnSceneryImpact(const cVector& position, const cVector& normal, float me, u32 filter,
                         PhysicsKVListener::ContactInformation*) override {
        Fold(2, nullptr, position, normal, filter);
        m_sink->Add(me);
        return true;
    }
    // Not reset between runs, so at the end it holds the calls of both.
    u32 calls = 0;

private:
    // Only values that mean the same in both worlds go in: the listener's number and the other's
    // name hash, no pointers, since addresses are expected to differ. No other entity counts as 0.
    void Fold(u32 kind, const Hybrid* other, const cVector& p, const cVector& n, u32 filter) {
        ++calls;
        m_sink->Add(kind);
        m_sink->Add(m_self);
        m_sink->Add(other != nullptr ? other->mEntityNameHash : 0u);
        for (float f : {p.x, p.y, p.z, n.x, n.y, n.z}) {
            m_sink->Add(f);
        }
        m_sink->Add(filter);
    }
    Fnv*& m_sink;
    u32 m_self;
};

class PhysicsDeterminism : public HybridTest::HybridFixture {
protected:
    static constexpr unsigned kLayers = 18;
    static constexpr unsigned kPerLayer = 3;
    // 18 x 3 = 54 blocks. With the floor as part 0, the blocks are parts 1 to 54, the last added
    // being in the top layer, and the ball is part 55.
    static constexpr unsigned kBlocks = kLayers * kPerLayer;

    void MakeScene(Testing::PhysicsScene& scene) {
        scene.Floor(0.0f, 40.0f).Tower({0, 0, 0}, kLayers, kPerLayer, 0.5f, 1.0f).Ball({-6, 2, 0}, 0.8f, 40.0f);
    }

    // The state of every body, bit for bit.
    static u64 StateHash(Testing::PhysicsScene& scene) {
        Fnv h;
        for (unsigned i = 0; i < scene.Count(); ++i) {
            const kv::physics::RigidBody* body = scene.Part(i).m_body;
            h.Add(body->GetPosition());
            const kv::physics::Quaternion q = body->mQuat.GetQuaternion();
            h.Add(q.x);
            h.Add(q.y);
            h.Add(q.z);
            h.Add(q.w);
            h.Add(body->GetLinearVelocity());
            h.Add(body->GetAngularVelocity());
            // The state word goes in too, so two bodies at the same place but with different flags
            // count as different.
            h.Add(body->GetStateWord());
        }
        return h.value;
    }

    // One hash a step for the bodies, so a mismatch can be pinned to its step, but a single hash
    // for all the calls of the run.
    struct Run {
        std::vector<u64> states;
        u64 calls = 0;
        float topBefore = 0.0f, topAfter = 0.0f;
    };

    // Builds a scene and world of its own and drops them on return. The sink points at a local
    // hash, so the listeners may be called only while this function runs.
    Run Simulate(std::vector<HybridTest::TestEntity*>& entities) {
        Testing::PhysicsScene scene;
        MakeScene(scene);
        TestWorld world(SmallParameters(64, 700, 1500));
        world.Insert(scene);
        Fnv calls;
        sink = &calls;
        // Starts at 1: the floor has no entity and entities[0] is null.
        for (unsigned i = 1; i < scene.Count(); ++i) {
            scene.Part(i).m_userData = entities[i];
            kv::physics::RigidBody* body = scene.Part(i).m_body;
            // Added to the word's other flags, which have to survive.
            body->SetStateWord(body->GetStateWord() | kv::physics::SPY_BODY);
            // The same entities serve both runs, so each one's listener is taken down and bound
            // afresh.
            entities[i]->mPhysics.m_PhysicsKVListener.DeInit();
            entities[i]->mPhysics.m_PhysicsKVListener.Init(entities[i]->mPhysics.m_Entity, *listeners[i], entities[i]);
        }
        const Vector3 ballVelocity{12.0f, 0.0f, 0.0f};
        Run run;
        for (unsigned step = 0; step < 500; ++step) {
            // The tower stands or leans by itself for the first 100 steps; then the ball, 6 m out
            // on the -x side, is sent towards it at 12 m/s.
            if (step == 100) {
                run.topBefore = scene.Part(kBlocks).m_body->GetPosition().y;
                kv::physics::RigidBody* ball = scene.Part(kBlocks + 1).m_body;
                ball->SetLinearVelocity(ballVelocity);
            }
            world.Step();
            run.states.push_back(StateHash(scene));
        }
        // With blocks 0.5 high the top centre starts at 17 x 0.5 + 0.25 = 8.75, so a fall of 4 m
        // leaves it at 4.75.
        run.topAfter = scene.Part(kBlocks).m_body->GetPosition().y;
        run.calls = calls.value;
        return run;
    }

    Fnv* sink = nullptr;
    std::vector<std::unique_ptr<HashingListener>> listeners;
};

TEST_F(PhysicsDeterminism, TwoWorldsAtDifferentAddressesStepAlikeThroughATowersFall) {
    // Sized to match the part numbers: 54 blocks, the ball and an empty slot 0 for the floor.
    std::vector<HybridTest::TestEntity*> entities(kBlocks + 2, nullptr);
    listeners.resize(kBlocks + 2);
    for (unsigned i = 1; i < kBlocks + 2; ++i) {
        // Each entity gets a name of its own, because the hash tells the other side of an impact
        // by its name.
        entities[i] = MakeLive(("Block" + std::to_string(i)).c_str());
        ASSERT_NE(entities[i], nullptr) << i;
        listeners[i] = std::make_unique<HashingListener>(sink, i);
    }
    const Run first = Simulate(entities);
    // Everything the second world touches now lives elsewhere.
    std::vector<std::unique_ptr<unsigned char[]>> spacers;
    for (unsigned i = 0; i < 64; ++i) {
        // Sizes run from 1024 to 4048 bytes, and the blocks stay allocated through the second run
        // so that it cannot be given the same memory.
        spacers.emplace_back(new unsigned char[1024 + 48 * i]);
    }
    const Run second = Simulate(entities);

    // The tower is down at the end (the top block fell more than 4 m).
    EXPECT_LT(first.topAfter, 4.75f);
    ASSERT_EQ(first.states.size(), second.states.size());
    for (size_t step = 0; step < first.states.size(); ++step) {
        // Stops at the first step that differs; the later ones would only follow from it.
        ASSERT_EQ(first.states[step], second.states[step]) << "bodies differ after step " << step;
    }
    EXPECT_EQ(first.calls, second.calls);
    u32 heard = 0;
    for (unsigned i = 1; i < kBlocks + 2; ++i) {
        heard += listeners[i]->calls;
    }
    // Guards against an empty success: with no calls at all, both hashes would keep their starting
    // value and match.
    EXPECT_GT(heard, 1000u);
}

}  // namespace
