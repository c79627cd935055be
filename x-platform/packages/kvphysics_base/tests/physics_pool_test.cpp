// The simulation's pools and state lists, assemblies going in and out of them, and the pair set.
#include <gtest/gtest.h>

#include <array>
#include <map>
#include <random>
#include <set>
#include <vector>

#include "collision_test_helpers.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/physics/Assembly.h"
#include "kv/physics/PairSet.h"
#include "physics_test_helpers.h"

namespace {

using namespace kv::physics;
namespace fpu = kv::math::fpu;

// Tests that drive the physics pools through their public calls and then compare the counters,
// list links and returned pointers with what the calls should have left. Counts snapshots the nine
// pool counters, so that a refused or rolled back operation can be shown to leave them equal,
// while ListOf walks the index-linked body lists themselves. The simulation tests work on bodies,
// joints, drives and contacts directly; the Assemblies fixture builds a definition and an assembly
// in its own memory and moves it in and out of a simulation. PairSet is tested alone, against a
// model kept in a std::map.
struct Counts {
    u32 free, stat, key, frozen, active, freeJT, activeJT, freeDR, activeDR;
    friend bool operator==(const Counts&, const Counts&) = default;
};

Counts CountsOf(const Simulation& s) {
    // The values fill Counts by position, so this order must follow the field order of the struct;
    // a swap would compile, because the fields are all u32.
    return {s.m_FreeRB_Count,  s.m_StaticRB_Count, s.m_KeyframedRB_Count, s.m_FrozenRB_Count, s.m_ActiveRB_Count,
            s.m_FreeJT_Count, s.m_ActiveJT_Count, s.m_FreeDR_Count,      s.m_ActiveDR_Count};
}

// The bodies of one list, walked forward from its anchor, with the backward links checked on the way.
std::vector<RigidBody*> ListOf(const Simulation& s, RigidBody* anchor) {
    std::vector<RigidBody*> bodies;
    // The list is a ring of slot indices that the anchor belongs to, so the first body must point
    // back at the anchor's own slot.
    u32 prev = s.GetBodySlotIndex(anchor);
    // The walk ends on returning to the anchor's index. In an empty list the anchor is its own
    // successor, so the body never runs and the closing check expects the anchor to be its own
    // predecessor too.
    for (u32 slot = anchor->GetNextIndex(); slot != s.GetBodySlotIndex(anchor); slot = s.GetBodySlot(slot)->GetNextIndex()) {
        RigidBody* body = s.GetBodySlot(slot);
        EXPECT_EQ(body->GetPrevIndex(), prev);
        bodies.push_back(body);
        prev = slot;
        // A damaged ring that bypasses the anchor would never end the loop. The largest pool here
        // has 12 bodies, so 1000 is far above a valid length.
        if (bodies.size() > 1000) {
            ADD_FAILURE() << "list does not close";
            break;
        }
    }
    // The anchor's backward link has to name the last body visited, which closes the ring in the
    // other direction.
    EXPECT_EQ(anchor->GetPrevIndex(), prev);
    return bodies;
}

const Matrix44Affine kIdentity = fpu::GetMatrix44Affine_Identity();

TEST(SimulationPool, ThreeBodiesAndDefaults) {
    PhysicsPool pool(3);
    Simulation* s = pool.sim;
    EXPECT_EQ(s->m_Gravity, (Vector3{0, -600, 0}));
    EXPECT_EQ(s->m_CoolDown, 30u);
    EXPECT_EQ(s->m_MaxIteration, 50u);
    // The size recorded in the simulation must equal what its descriptor asks for with 3 bodies,
    // no joints and no drives.
    EXPECT_EQ(s->m_simulationSize, s->GetResourceDescriptor(3, 0, 0).GetMemoryResourceDescriptor().GetSize());
    EXPECT_EQ(ListOf(*s, s->m_FreeRB_Anchor).size(), 3u);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(s->m_RB_Stack[i].GetId(), i);
    }
    RigidBody* bodies[3];
    for (RigidBody*& b : bodies) {
        b = s->AddRigidBody(kIdentity, &pool.inertia, ACTIVE_BODY);
        ASSERT_NE(b, nullptr);
    }
    // All three slots are taken, so a fourth request yields null instead of a body.
    EXPECT_EQ(s->AddRigidBody(kIdentity, &pool.inertia, ACTIVE_BODY), nullptr);
    EXPECT_EQ(s->m_ActiveRB_Count, 3u);
    EXPECT_TRUE(s->RemoveRigidBody(bodies[1]));
    // The slot just released is the only free one, so the pool has to return that same pointer.
    // The checks below then show that a reused body starts from the defaults: the full cooldown of
    // 30, gravity as its force and the largest finite float as its kinetic energy.
    EXPECT_EQ(s->AddRigidBody(kIdentity, &pool.inertia, FROZEN_BODY), bodies[1]);
    EXPECT_EQ(bodies[1]->mCooldown, 30u);
    EXPECT_EQ(bodies[1]->mForce.GetVector3(), s->m_Gravity);
    EXPECT_EQ(bodies[1]->mKineticEnergy, 3.4028235e38f);

    // With capacity zero the free list is just its anchor, and even a static body, which needs no
    // mass properties, is refused.
    PhysicsPool empty(0);
    EXPECT_EQ(empty.sim->AddRigidBody(kIdentity, &empty.inertia, STATIC_BODY), nullptr);
    EXPECT_TRUE(ListOf(*empty.sim, empty.sim->m_FreeRB_Anchor).empty());
}

TEST(SimulationPool, StaticBodyAndSpyFlag) {
    PhysicsPool pool(2);
    Simulation* s = pool.sim;
    // An inertia is passed in on purpose: a static body drops it and reports a null inertia and an
    // inverse mass of zero, so it is immovable whatever the caller supplies.
    RigidBody* st = s->AddRigidBody(collision_test::At({1, 2, 3}), &pool.inertia, STATIC_BODY);
    ASSERT_NE(st, nullptr);
    EXPECT_EQ(st->GetInertia(), nullptr);
    EXPECT_EQ(st->GetInverseMass(), 0.0f);
    EXPECT_EQ(st->GetLinearVelocity(), Vector3{});
    EXPECT_EQ(st->mCooldown, 30u);

    RigidBody* b = s->AddRigidBody(kIdentity, &pool.inertia, FROZEN_BODY);
    // The state word carries flag bits beside the state. Activating and freezing must replace the
    // state and keep SPY_BODY, while removal resets the whole word to FREE_BODY, so the flag does
    // not leak to the next user of the slot.
    b->SetStateWord(b->GetStateWord() | SPY_BODY);
    EXPECT_TRUE(s->ActivateRigidBody(b));
    EXPECT_EQ(b->GetStateWord(), u32{ACTIVE_BODY | SPY_BODY});
    // Activation leaves the counter one below the simulation's cooldown of 30, whereas a newly
    // added body holds the full 30.
    EXPECT_EQ(b->mCooldown, 29u);
    EXPECT_TRUE(s->FreezeRigidBody(b));
    EXPECT_EQ(b->GetStateWord(), u32{FROZEN_BODY | SPY_BODY});
    EXPECT_TRUE(s->RemoveRigidBody(b));
    EXPECT_EQ(b->GetStateWord(), u32{FREE_BODY});

    // A dynamic body cannot be made without mass properties.
    EXPECT_EQ(s->AddRigidBody(kIdentity, nullptr, ACTIVE_BODY), nullptr);
    // One of the two slots holds the static body and the other was released, so the count of 1
    // shows that the refused add did not use up a slot.
    EXPECT_EQ(s->m_FreeRB_Count, 1u);
}

// Sets up one body in each of the four in-use lists, plus a released body, a body of another pool
// and a list anchor. Each case applies an operation that does not fit its body, and must return
// false and leave the counters, the state word and the lists as they were.
TEST(SimulationPool, MisuseChangesNothing) {
    PhysicsPool pool(6);
    PhysicsPool other(1);
    Simulation* s = pool.sim;
    RigidBody* frozen = s->AddRigidBody(kIdentity, &pool.inertia, FROZEN_BODY);
    RigidBody* active = s->AddRigidBody(kIdentity, &pool.inertia, ACTIVE_BODY);
    RigidBody* stat = s->AddRigidBody(kIdentity, nullptr, STATIC_BODY);
    RigidBody* key = s->AddRigidBody(kIdentity, nullptr, KEYFRAMED_BODY);
    RigidBody* removed = s->AddRigidBody(kIdentity, &pool.inertia, ACTIVE_BODY);
    ASSERT_TRUE(s->RemoveRigidBody(removed));
    // This body is active in its own pool, so its state alone would allow a freeze or a removal;
    // the refusal has to come from its not belonging to this simulation.
    RigidBody* foreign = other.sim->AddRigidBody(kIdentity, &other.inertia, ACTIVE_BODY);
    RigidBody* anchor = s->m_ActiveRB_Anchor;

    enum Op { Freeze, Activate, Remove };
    const struct {
        const char* name;
        Op op;
        RigidBody* body;
    } cases[] = {
        {"freeze frozen", Freeze, frozen},      {"freeze static", Freeze, stat},   {"freeze keyframed", Freeze, key},
        {"freeze free", Freeze, removed},       {"activate active", Activate, active},
        {"activate keyframed", Activate, key},  {"activate static", Activate, stat},
        {"remove twice", Remove, removed},      {"remove foreign", Remove, foreign}, {"remove anchor", Remove, anchor},
        {"remove null", Remove, nullptr},       {"freeze foreign", Freeze, foreign},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Counts before = CountsOf(*s);
        const u32 word = c.body != nullptr ? c.body->GetStateWord() : 0;
        const bool changed = c.op == Freeze ? s->FreezeRigidBody(c.body)
                             : c.op == Activate ? s->ActivateRigidBody(c.body)
                                                : s->RemoveRigidBody(c.body);
        EXPECT_FALSE(changed);
        EXPECT_EQ(CountsOf(*s), before);
        if (c.body != nullptr) {
            EXPECT_EQ(c.body->GetStateWord(), word);
        }
        // Comparing the exact members finds a body moved to a wrong list even when the counters
        // still agree. It runs after every case, so damage is reported under the case that caused
        // it.
        EXPECT_EQ(ListOf(*s, s->m_StaticRB_Anchor), std::vector<RigidBody*>{stat});
        EXPECT_EQ(ListOf(*s, s->m_KeyframedRB_Anchor), std::vector<RigidBody*>{key});
        EXPECT_EQ(ListOf(*s, s->m_FrozenRB_Anchor), std::vector<RigidBody*>{frozen});
        EXPECT_EQ(ListOf(*s, s->m_ActiveRB_Anchor), std::vector<RigidBody*>{active});
        EXPECT_EQ(stat->GetInertia(), nullptr);
        EXPECT_EQ(other.sim->m_ActiveRB_Count, 1u);
    }
}

// Random adds, removes, activations and freezes (valid and not) against a model of list membership.
TEST(SimulationPool, RandomOperationsAgreeWithModel) {
    constexpr u32 kBodies = 12;
    PhysicsPool pool(kBodies);
    Simulation* s = pool.sim;
    std::map<RigidBody*, BodyState> model;  // bodies in use
    std::mt19937 random(5);
    const BodyState states[] = {STATIC_BODY, KEYFRAMED_BODY, FROZEN_BODY, ACTIVE_BODY};
    for (int step = 0; step < 3000; ++step) {
        // The pick covers free slots as well as used ones, so removals, activations and freezes
        // are regularly tried on bodies that must refuse them.
        RigidBody* any = &s->m_RB_Stack[random() % kBodies];
        switch (random() % 4) {
            case 0: {
                const BodyState state = states[random() % 4];
                RigidBody* b = s->AddRigidBody(collision_test::At({1, 0, 0}), &pool.inertia, state);
                if (model.size() == kBodies) {
                    EXPECT_EQ(b, nullptr);
                } else {
                    ASSERT_NE(b, nullptr);
                    EXPECT_EQ(model.count(b), 0u);
                    model[b] = state;
                }
                break;
            }
            case 1:
                // Erasing from the model returns 1 just when the body was in use, so this one line
                // both predicts the result and updates the model.
                EXPECT_EQ(s->RemoveRigidBody(any), model.erase(any) == 1);
                break;
            case 2: {
                // The count test has to come first: indexing the map with an absent body would
                // insert it and make the model believe the body is in use.
                const bool expected = model.count(any) == 1 && model[any] == FROZEN_BODY;
                EXPECT_EQ(s->ActivateRigidBody(any), expected);
                if (expected) {
                    model[any] = ACTIVE_BODY;
                }
                break;
            }
            default: {
                const bool expected = model.count(any) == 1 && model[any] == ACTIVE_BODY;
                EXPECT_EQ(s->FreezeRigidBody(any), expected);
                if (expected) {
                    model[any] = FROZEN_BODY;
                }
                break;
            }
        }
        // The membership per state is rebuilt from the model at each step. A state with no bodies
        // gets an empty set when it is indexed below, which matches an empty list.
        std::map<BodyState, std::set<RigidBody*>> expected;
        for (const auto& [body, state] : model) {
            expected[state].insert(body);
        }
        const std::pair<RigidBody*, BodyState> lists[] = {{s->m_StaticRB_Anchor, STATIC_BODY},
                                                          {s->m_KeyframedRB_Anchor, KEYFRAMED_BODY},
                                                          {s->m_FrozenRB_Anchor, FROZEN_BODY},
                                                          {s->m_ActiveRB_Anchor, ACTIVE_BODY}};
        for (const auto& [anchor, state] : lists) {
            const std::vector<RigidBody*> list = ListOf(*s, anchor);
            ASSERT_EQ(std::set<RigidBody*>(list.begin(), list.end()), expected[state]) << "step " << step;
            for (RigidBody* b : list) {
                EXPECT_EQ(b->GetState(), state);
            }
        }
        ASSERT_EQ(ListOf(*s, s->m_FreeRB_Anchor).size(), kBodies - model.size());
        const Counts c = CountsOf(*s);
        // The counters are kept apart from the links, so they are compared with the model
        // separately; a correct list with a stale count would otherwise pass.
        ASSERT_EQ(c.stat, expected[STATIC_BODY].size());
        ASSERT_EQ(c.key, expected[KEYFRAMED_BODY].size());
        ASSERT_EQ(c.frozen, expected[FROZEN_BODY].size());
        ASSERT_EQ(c.active, expected[ACTIVE_BODY].size());
        ASSERT_EQ(c.free, kBodies - model.size());
    }
}

TEST(SimulationPool, JointsDrivesAndContacts) {
    PhysicsPool pool(2, 1, 1);
    Simulation* s = pool.sim;
    RigidBody* a = s->AddRigidBody(kIdentity, &pool.inertia, ACTIVE_BODY);
    RigidBody* b = s->AddRigidBody(kIdentity, &pool.inertia, ACTIVE_BODY);
    Joint* j = s->AddJoint(a, b, nullptr, nullptr);
    ASSERT_NE(j, nullptr);
    // The first argument of AddJoint becomes m_bodyB and the second m_bodyA. The assembly test
    // further down relies on the same order.
    EXPECT_EQ(j->m_bodyB, a);
    EXPECT_EQ(j->m_bodyA, b);
    EXPECT_EQ(s->AddJoint(a, b, nullptr, nullptr), nullptr);
    s->RemoveJoint(j);
    // The pool holds a single joint, so success here proves that RemoveJoint gave it back, and the
    // same pointer must return although the bodies are swapped.
    EXPECT_EQ(s->AddJoint(b, a, nullptr, nullptr), j);
    Drive* d = s->AddDrive(a, b, nullptr, nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(s->AddDrive(a, b, nullptr, nullptr), nullptr);
    EXPECT_EQ(s->m_ActiveDR_Count, 1u);

    // The contact records of one step, as a workspace hands them over.
    Contact contacts[2];
    // The simulation hands out records from an array it is given: in order, up to m_CT_Max, then
    // null. The refused third request must leave the count at 2.
    s->m_CT_Stack = contacts;
    s->m_CT_Max = 2;
    EXPECT_EQ(s->GetFreeContact(), &contacts[0]);
    EXPECT_EQ(s->GetFreeContact(), &contacts[1]);
    EXPECT_EQ(s->GetFreeContact(), nullptr);
    EXPECT_EQ(s->m_CT_Count, 2u);
}

// Fixture whose Build returns an assembly living in the fixture's own vectors. A further Build in
// the same test reuses both blocks, so an earlier assembly pointer must not be used after it.
class Assemblies : public ::testing::Test {
protected:
    void SetUp() override { kv::collision::InitializeVTables(); }

    // An assembly of n box parts in a block of its own; joints link parts i and i + 1.
    Assembly* Build(u32 parts, u32 joints, u32 drives) {
        const auto dd = AssemblyDefinition::GetResourceDescriptor(parts, joints, drives);
        // The 16 spare bytes leave room for Aligned to move the start up to a 16-byte boundary.
        m_defBlock.assign(dd.GetMemoryResourceDescriptor().GetSize() + 16, 0);
        AssemblyDefinition* def = AssemblyDefinition::Initialize(kv::Resource(Aligned(m_defBlock)), parts, joints, drives);
        for (u32 i = 0; i < parts; ++i) {
            def->m_partDef[i].m_volume = &m_box;
        }
        for (u32 j = 0; j < joints; ++j) {
            // Joint j uses part j + 1, so a caller must ask for fewer joints than parts; 3 parts
            // allow 2 joints.
            def->m_jointParts[j] = {static_cast<s32>(j), static_cast<s32>(j + 1)};
        }
        for (u32 k = 0; k < drives; ++k) {
            // Drives fan out from part 0 instead of forming a chain: with two drives the pairs are
            // (0, 1) and (0, 2). There must again be fewer drives than parts.
            def->m_driveParts[k] = {0, static_cast<s32>(k + 1)};
        }
        const auto ad = Assembly::GetResourceDescriptor(*def);
        m_block.assign(ad.GetMemoryResourceDescriptor().GetSize() + 16, 0);
        // The assembly keeps a pointer to its definition, so m_defBlock has to stay untouched for
        // as long as the assembly is used.
        Assembly* assembly = Assembly::Initialize(kv::Resource(Aligned(m_block)), def);
        for (u32 i = 0; i < parts; ++i) {
            assembly->m_partList[i].m_partTM = collision_test::At({static_cast<float>(i), 0, 0});
        }
        return assembly;
    }
    static void* Aligned(std::vector<unsigned char>& block) {
        return kv::MemAlign(block.data(), 16);
    }

    kv::collision::BoxVolume m_box{{1, 1, 1}, 0.0f};
    std::vector<unsigned char> m_defBlock, m_block;
};

TEST_F(Assemblies, RollbackWhenBodiesRunOut) {
    PhysicsPool pool(2);
    Assembly* assembly = Build(3, 0, 0);
    const Counts before = CountsOf(*pool.sim);
    // Three parts compete for two bodies, so the add cannot be completed. It must give back what
    // it took and leave the parts without bodies, still reporting their own transforms.
    EXPECT_FALSE(assembly->AddToSimulation(pool.sim, ACTIVE_BODY));
    EXPECT_EQ(CountsOf(*pool.sim), before);
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(assembly->m_partList[i].m_body, nullptr);
        collision_test::ExpectNear(assembly->m_partList[i].GetTransform().wAxis, {static_cast<float>(i), 0, 0});
    }
    EXPECT_EQ(ListOf(*pool.sim, pool.sim->m_FreeRB_Anchor).size(), 2u);
}

TEST_F(Assemblies, RollbackWhenJointsOrDrivesRunOut) {
    {
        PhysicsPool pool(3, 1, 0);
        Assembly* assembly = Build(3, 2, 0);
        const Counts before = CountsOf(*pool.sim);
        EXPECT_FALSE(assembly->AddToSimulation(pool.sim, ACTIVE_BODY));
        EXPECT_EQ(CountsOf(*pool.sim), before);
        EXPECT_EQ(assembly->m_jointList[0].m_joint, nullptr);
    }
    {
        // Bodies and joints suffice here and only the second drive is lacking, so the rollback has
        // to undo all three kinds of object.
        PhysicsPool pool(3, 2, 1);
        Assembly* assembly = Build(3, 2, 2);
        const Counts before = CountsOf(*pool.sim);
        EXPECT_FALSE(assembly->AddToSimulation(pool.sim, ACTIVE_BODY));
        EXPECT_EQ(CountsOf(*pool.sim), before);
        EXPECT_EQ(assembly->m_driveList[0].m_drive, nullptr);
        EXPECT_EQ(assembly->m_jointList[1].m_joint, nullptr);
    }
    {
        PhysicsPool pool(3, 2, 2);
        Assembly* assembly = Build(3, 2, 2);
        const Counts before = CountsOf(*pool.sim);
        ASSERT_TRUE(assembly->AddToSimulation(pool.sim, ACTIVE_BODY));
        EXPECT_EQ(pool.sim->m_ActiveJT_Count, 2u);
        EXPECT_EQ(assembly->m_jointList[0].m_joint->m_bodyB, assembly->m_partList[0].m_body);
        // Drive 1 links parts 0 and 2, and the second part of a pair ends up as m_bodyA.
        EXPECT_EQ(assembly->m_driveList[1].m_drive->m_bodyA, assembly->m_partList[2].m_body);
        assembly->RemoveFromSimulation(pool.sim);
        EXPECT_EQ(CountsOf(*pool.sim), before);
    }
}

TEST_F(Assemblies, StatesFromPartFlags) {
    PhysicsPool pool(4);
    Assembly* assembly = Build(3, 0, 0);
    // With both flags set the static one wins. Part 2 has no flag and takes the state passed to
    // AddToSimulation.
    assembly->m_partList[0].m_internalFlags = Part::kStaticPart | Part::kKeyframedPart;
    assembly->m_partList[1].m_internalFlags = Part::kKeyframedPart;
    ASSERT_TRUE(assembly->AddToSimulation(pool.sim, ACTIVE_BODY));
    EXPECT_EQ(assembly->m_partList[0].m_body->GetState(), STATIC_BODY);
    EXPECT_EQ(assembly->m_partList[1].m_body->GetState(), KEYFRAMED_BODY);
    EXPECT_EQ(assembly->m_partList[2].m_body->GetState(), ACTIVE_BODY);
    assembly->RemoveFromSimulation(pool.sim);
    // A frozen request ignores the flags.
    ASSERT_TRUE(assembly->AddToSimulation(pool.sim, FROZEN_BODY));
    EXPECT_EQ(assembly->m_partList[0].m_body->GetState(), FROZEN_BODY);
    EXPECT_EQ(pool.sim->m_FrozenRB_Count, 3u);
}

TEST_F(Assemblies, InverseBodyMatrixRoundTrip) {
    PhysicsPool pool(1);
    Assembly* assembly = Build(1, 0, 0);
    PartDefinition& def = assembly->m_definition->m_partDef[0];
    // The body frame sits one unit up the part's y axis, turned a quarter about z.
    const Matrix44Affine bodyInPart = collision_test::TurnZ(90, {0, 1, 0});
    const Matrix44Affine partToBody = fpu::InverseOfMatrixWithOrthonormal3x3(bodyInPart);
    def.SetInverseBodyLTM(&partToBody);
    // Build initialized the part before the definition had this matrix, so the part is initialized
    // again to match the changed definition. Its transform is set afterwards.
    Part::Initialize(kv::Resource(&assembly->m_partList[0]), &def);
    Part& part = assembly->m_partList[0];
    part.m_partTM = collision_test::TurnZ(30, {5, 0, 0});
    ASSERT_TRUE(assembly->AddToSimulation(pool.sim, ACTIVE_BODY));
    // The body sits at the part's origin moved by (0, 1, 0) in the part's frame.
    collision_test::ExpectNear(part.m_body->GetPosition(), fpu::TransformPoint({0, 1, 0}, part.m_partTM));
    // Moving the body by 2 along z must come back through the inverse of the body matrix: on
    // removal the part goes from (5, 0, 0) to (5, 0, 2). Its x axis must still show the 30 degree
    // turn, without the body frame's extra quarter turn.
    part.m_body->SetPosition(part.m_body->GetPosition() + Vector3{0, 0, 2});
    assembly->RemoveFromSimulation(pool.sim);
    collision_test::ExpectNear(part.m_partTM.wAxis, {5, 0, 2});
    collision_test::ExpectNear(part.m_partTM.xAxis, collision_test::TurnZ(30).xAxis);
}

TEST(PairSetTest, CapacityTwoAndSelfPairs) {
    std::vector<unsigned char> block(PairSet::GetResourceDescriptor(4, 2).GetMemoryResourceDescriptor().GetSize() + 8);
    PairSet* set = PairSet::Initialize(kv::Resource(kv::MemAlign(block.data(), 8)), 4, 2);
    EXPECT_EQ(set->LinkParts(0, 1, 5), 0u);
    EXPECT_EQ(set->LinkParts(1, 2, 6), 1u);
    EXPECT_EQ(set->LinkParts(2, 3, 7), PairSet::kNone);
    set->UnlinkPair(0);
    set->UnlinkPair(0);  // already free: nothing
    // A part may be paired with itself. The pair takes index 0, freed just above, and the second
    // unlink of that index must not have put it on the free list twice.
    EXPECT_EQ(set->LinkParts(3, 3, 9), 0u);
    EXPECT_EQ(set->m_links[set->m_linkLists[3]].partIndex, 3u);
    // Both links of the self pair sit in part 3's list, yet the pair is counted once and the list
    // ends up empty.
    EXPECT_EQ(set->UnlinkPart(3), 1u);
    EXPECT_EQ(set->m_linkLists[3], PairSet::kNone);
    // A part index beyond the set is refused and writes nothing.
    EXPECT_EQ(set->LinkParts(4, 0, 1), PairSet::kNone);
    EXPECT_EQ(set->LinkParts(0, 100, 1), PairSet::kNone);
    // Pair 0 is still the head of the free list, so neither refused call took a pair before
    // checking its part indices.
    EXPECT_EQ(set->m_freePair, 0u);
    // Pair 1 still links parts 1 and 2 at this point; after clearing, the same two parts can be
    // linked again and receive pair 0.
    set->ClearAll();
    EXPECT_EQ(set->LinkParts(1, 2, 0), 0u);
}

// Random links and unlinks against a model of the pairs; walks every part's list each step.
TEST(PairSetTest, RandomAgainstModel) {
    constexpr u32 kParts = 6, kPairs = 10;
    std::vector<unsigned char> block(PairSet::GetResourceDescriptor(kParts, kPairs).GetMemoryResourceDescriptor().GetSize() + 8);
    PairSet* set = PairSet::Initialize(kv::Resource(kv::MemAlign(block.data(), 8)), kParts, kPairs);
    std::map<u32, std::array<u32, 3>> model;  // pair -> (a, b, flags)
    std::mt19937 random(9);
    for (int step = 0; step < 2000; ++step) {
        // The two parts may be equal, so self pairs occur throughout the run.
        const u32 a = random() % kParts, b = random() % kParts;
        switch (random() % 4) {
            case 0:
            case 1: {
                const u32 flags = random() & 0xFFu;
                const u32 pair = set->LinkParts(a, b, flags);
                if (model.size() == kPairs) {
                    EXPECT_EQ(pair, PairSet::kNone);
                } else {
                    ASSERT_LT(pair, kPairs);
                    EXPECT_EQ(model.count(pair), 0u);
                    model[pair] = {a, b, flags};
                }
                break;
            }
            case 2: {
                // The newest pair of a's list whose partner is b goes.
                u32 newest = PairSet::kNone;
                for (u32 l = set->m_linkLists[a]; l != PairSet::kNone; l = set->m_links[l].next) {
                    // Pair p owns links 2p and 2p + 1, so flipping the low bit gives the partner's
                    // link and halving gives the pair. Link 7, for example, belongs to pair 3 and
                    // its partner is link 6. The search has to run before UnlinkParts changes the
                    // list.
                    if (set->m_links[l ^ 1u].partIndex == b) {
                        newest = l / 2;
                        break;
                    }
                }
                set->UnlinkParts(a, b);
                if (newest != PairSet::kNone) {
                    EXPECT_EQ(model.erase(newest), 1u);
                }
                break;
            }
            default: {
                u32 expected = 0;
                for (auto it = model.begin(); it != model.end();) {
                    // A pair matches if either end is the part, and a self pair is still one
                    // entry, so the expected number counts pairs and not links.
                    if (it->second[0] == a || it->second[1] == a) {
                        it = model.erase(it);
                        ++expected;
                    } else {
                        ++it;
                    }
                }
                EXPECT_EQ(set->UnlinkPart(a), expected);
                break;
            }
        }
        // Each part's list holds exactly the links of its pairs.
        for (u32 part = 0; part < kParts; ++part) {
            std::multiset<std::array<u32, 3>> listed, wanted;
            u32 prev = PairSet::kNone;
            for (u32 l = set->m_linkLists[part]; l != PairSet::kNone; l = set->m_links[l].next) {
                ASSERT_EQ(set->m_links[l].partIndex, part);
                // The head must have no predecessor and each later link must name the one before
                // it. This also stops the walk if the list loops, because a link reached a second
                // time comes from a different predecessor.
                ASSERT_EQ(set->m_links[l].prev, prev);
                // An entry is the pair, the side (0 for the first part, 1 for the second) and the
                // flags, which are read from the pair's even link. A self pair gives two entries,
                // one for each side.
                listed.insert({l / 2, l & 1u, set->m_links[l & ~1u].flags});
                prev = l;
            }
            for (const auto& [pair, abf] : model) {
                if (abf[0] == part) {
                    wanted.insert({pair, 0, abf[2]});
                }
                if (abf[1] == part) {
                    wanted.insert({pair, 1, abf[2]});
                }
            }
            ASSERT_EQ(listed, wanted) << "part " << part << " step " << step;
        }
    }
}

}  // namespace
