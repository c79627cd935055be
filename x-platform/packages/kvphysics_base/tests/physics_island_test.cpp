// Whole steps through the island: populate, schedule, compile, solve, integrate and extract, with
// contacts injected from exact box geometry, joints and drives, spies, refusals and determinism.
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "island_test_helpers.h"

namespace {

using namespace island_test;

// At gravity 9.8 one step of this length adds about 0.163 to a falling body's speed, so the
// resting limits of 0.01 and 0.02 used below fail as soon as contacts miss a single step of
// gravity.
constexpr float kDt = 1.0f / 60.0f;

float Length(const Vector3& v) { return std::sqrt(fpu::Dot(v, v)); }

// Looks at the velocities and the stored energy as well as the transform, because a velocity can
// still be finite when its square has overflowed. std::isfinite rejects both NaN and the
// infinities.
bool BodyFinite(const RigidBody& b) {
    const Matrix44Affine m = b.GetTransform();
    const Vector3 values[] = {m.xAxis, m.yAxis, m.zAxis, m.wAxis, b.GetLinearVelocity(), b.GetAngularVelocity()};
    for (const Vector3& v : values) {
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) {
            return false;
        }
    }
    return std::isfinite(b.mKineticEnergy);
}

// Sizes are compared as differences and lower bounds, so alignment padding and further tables may
// grow without breaking the test. The second half checks that a World built with the same
// capacities really lays its workspace out that way.
TEST(Island, WorkspaceLayoutFollowsTheHostRecords) {
    // The two descriptors differ by exactly 100 contacts, so everything whose size does not depend
    // on the contact capacity cancels out in more - small.
    const u32 small = SimulationIsland::GetResourceDescriptor(1, 1, 1, 1).GetMemoryResourceDescriptor().GetSize();
    const u32 more = SimulationIsland::GetResourceDescriptor(1, 1, 1, 101).GetMemoryResourceDescriptor().GetSize();
    EXPECT_EQ(SimulationIsland::GetResourceDescriptor(1, 1, 1, 1).GetMemoryResourceDescriptor().GetAlignment(), 32u);
    // 100 more contacts take at least their records, constraints, impulses, schedulings and tables.
    const u32 perContact = u32(sizeof(ss::MainMemoryContact) + sizeof(ss::MainMemoryContactCoefficients)) +
                           41 * 4 + 4 * 4 + 3 * 4 + u32(sizeof(BodyPair) + sizeof(ContactTags));
    EXPECT_GE(more - small, 100 * perContact);
    // The sum below counts the contacts, one joint spy and one drive spy on top of the island, but
    // no contact spies: those share the contacts' memory, as the m_CS_Stack check further down
    // shows.
    const u32 workspace = SimulationWorkspace::GetResourceDescriptor(4, 1, 1, 10).GetMemoryResourceDescriptor().GetSize();
    EXPECT_GE(workspace, SimulationIsland::GetResourceDescriptor(4, 1, 1, 10).GetMemoryResourceDescriptor().GetSize() +
                             10 * sizeof(Contact) + sizeof(JointSpy) + sizeof(DriveSpy));
    // The form without a body count must equal the full form with 500 bodies, so 500 is the
    // default that callers of the short form get.
    EXPECT_EQ(SimulationWorkspace::GetResourceDescriptor(1, 1, 10), SimulationWorkspace::GetResourceDescriptor(500, 1, 1, 10));

    World w(4, 1, 1, 10);
    Simulation* s = w.sim;
    EXPECT_EQ(s->m_CT_Max, 10u);
    EXPECT_EQ(s->m_JT_Max, 1u);
    EXPECT_EQ(s->m_DR_Max, 1u);
    // One address for both stacks means that writing contact spies overwrites contacts. Spies
    // therefore have to be read after a step and before the contacts of the next one are filled
    // in.
    EXPECT_EQ(static_cast<void*>(s->m_CS_Stack), static_cast<void*>(s->m_CT_Stack));
    EXPECT_EQ(s->m_workspaceSize, workspace);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(s->m_CT_Stack) % 16, 0u);
    // 11 is the capacity of 10 contacts plus one: the scheduler's pair list begins with a null
    // pair, the AddPair(0, 0) that the schedule test below also puts first.
    EXPECT_EQ(s->m_islands.m_maxContactConstraints, ss::CalculateMaxScheduledConstraints(11));
    // Contacts handed out stop at the capacity.
    for (u32 i = 0; i < 10; ++i) {
        EXPECT_NE(s->GetFreeContact(), nullptr);
    }
    // The eleventh request gives null instead of running past the stack, so code that asks for
    // contacts near the capacity has to check the result.
    EXPECT_EQ(s->GetFreeContact(), nullptr);
}

// Each block makes SimulationUpdate return false for one reason. Where there are bodies, it checks
// with exact equality that positions, and mostly velocities too, are what they were before the
// call, so a refusal must come before anything is integrated.
TEST(Island, RefusalsMoveNothing) {
    {
        SCOPED_TRACE("no bodies");
        World w(3, 0, 0, 4);
        EXPECT_FALSE(w.sim->SimulationUpdate(kDt));
    }
    {
        SCOPED_TRACE("more bodies than the workspace takes");
        // The last argument gives the workspace room for two bodies while the world itself takes
        // three, so adding them all succeeds and it is the step that has to refuse.
        World w(3, 0, 0, 4, 2);
        std::vector<RigidBody*> bodies;
        for (u32 i = 0; i < 3; ++i) {
            bodies.push_back(w.AddBox({float(i), 0, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).body);
            bodies.back()->SetLinearVelocity({1, 0, 0});
        }
        EXPECT_FALSE(w.sim->SimulationUpdate(kDt));
        for (u32 i = 0; i < 3; ++i) {
            EXPECT_EQ(bodies[i]->GetPosition(), (Vector3{float(i), 0, 0}));
            EXPECT_EQ(bodies[i]->GetLinearVelocity(), (Vector3{1, 0, 0}));
        }
        // With one body gone the remaining two fit, and the same simulation steps normally. Body 0
        // moves at speed 1 for 1/60 s, so its x becomes kDt, which also shows that the refused
        // step left no extra motion behind.
        ASSERT_TRUE(w.sim->RemoveRigidBody(bodies[2]));
        EXPECT_TRUE(w.sim->SimulationUpdate(kDt));
        EXPECT_NEAR(bodies[0]->GetPosition().x, kDt, 1e-6f);
    }
    {
        SCOPED_TRACE("a step that is not a positive finite length");
        World w(1, 0, 0, 4);
        RigidBody* b = w.AddBox({0, 1, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).body;
        // NaN and infinity are listed apart from zero and the negative step because they pass
        // simpler checks: NaN makes dt <= 0 false, and infinity satisfies dt > 0.
        for (float dt : {0.0f, -kDt, std::nanf(""), INFINITY}) {
            EXPECT_FALSE(w.sim->SimulationUpdate(dt));
            EXPECT_EQ(b->GetPosition(), (Vector3{0, 1, 0}));
            EXPECT_EQ(b->GetLinearVelocity(), (Vector3{0, 0, 0}));
        }
        // A valid step straight after four refusals must work, so a refusal may not leave the
        // simulation in a half-prepared state.
        EXPECT_TRUE(w.sim->SimulationUpdate(kDt));
    }
    {
        SCOPED_TRACE("a detached workspace");
        World w(1, 0, 0, 4);
        RigidBody* b = w.AddBox({0, 1, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).body;
        // A null resource with zero capacities takes the workspace away. From then on contacts
        // cannot be handed out and steps are refused, while the bodies stay in the world
        // untouched.
        w.sim->SetWorkspace(kv::Resource(nullptr), 0, 0, 0);
        EXPECT_EQ(w.sim->GetFreeContact(), nullptr);
        EXPECT_FALSE(w.sim->SimulationUpdate(kDt));
        EXPECT_EQ(b->GetPosition(), (Vector3{0, 1, 0}));
    }
}

TEST(Island, AccumulatorsAreResetToGravityAfterTheStep) {
    World w(2, 0, 0, 4);
    RigidBody* b = w.AddBox({0, 5, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).body;
    // SetVector3 replaces the accumulator, so gravity is absent from this first step. That is why
    // the y velocity after the second step is a single step of gravity, -9.8 / 60 = -0.163, and
    // not two.
    b->mForce.SetVector3({1, 0, 0});
    b->mTorque.SetVector3({0, 6, 0});
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
    // The accumulators were this step's accelerations.
    EXPECT_NEAR(b->GetLinearVelocity().x, kDt, 1e-6f);
    // The expected value is 6 * kDt = 0.1 with no inertia factor in it, which is what tells an
    // acceleration from a torque here.
    EXPECT_NEAR(b->GetAngularVelocity().y, 6 * kDt, 1e-5f);
    EXPECT_EQ(b->mForce.GetVector3(), w.sim->m_Gravity);
    EXPECT_EQ(b->mTorque.GetVector3(), (Vector3{0, 0, 0}));
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
    EXPECT_NEAR(b->GetLinearVelocity().y, -9.8f * kDt, 1e-5f);
}

// The rule the table walks through: energy above m_MinEnergy sets the count to 0; quiet energy
// that is not above the last step's, or is below the floor, adds one up to m_CoolDown; quiet
// energy that rises above the floor leaves the count as it is.
TEST(Island, CoolDownCountsQuietStepsUpToTheLimit) {
    World w(1, 0, 0, 4);
    // Gravity is cleared before the box is added. Tests that clear it afterwards also have to
    // clear mForce, because the accumulator already holds gravity for the coming step.
    w.sim->m_Gravity = {0, 0, 0};
    RigidBody* b = w.AddBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).body;
    w.sim->m_MinEnergy = 1.0f;
    w.sim->m_CoolDown = 3;
    struct Step {
        float speed;  // set before the step; energy = speed^2
        u32 cooldown;
    };
    // Energies for the rows are the squares of the speeds: 0, 0.25, 0.25, 0.09, 0.09 and 4 against
    // the limit of 1. The floor is 1/65536 = 1.526e-5, so 0.0039 (1.521e-5) lies just under it and
    // 0.0040 (1.6e-5) just over.
    const Step steps[] = {
        {0.0f, 1},  // quiet and below the first measure
        {0.5f, 1},  // quiet but rising: kept
        {0.5f, 2},  // level counts as not rising
        {0.3f, 3},  // falling
        {0.3f, 3},  // no further than the limit
        {2.0f, 0},  // energetic
        // Below a 65,536th of the quiet energy (a speed of 1/256) a body is still: the rise that rounding
        // leaves a resting body from step to step does not hold its count.
        {0.001f, 1},
        {0.0039f, 2},  // rising, still below the floor
        {0.0040f, 2},  // rising just above it: kept
        {0.0f, 3},
    };
    for (const Step& s : steps) {
        // The velocity is written anew before each step. With no gravity, contacts or joints
        // nothing else changes it, so the energy measured by the step is exactly the one the row
        // asks for.
        b->SetLinearVelocity({s.speed, 0, 0});
        ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
        EXPECT_NEAR(b->mKineticEnergy, s.speed * s.speed, 1e-6f);
        EXPECT_EQ(b->mCooldown, s.cooldown) << "speed " << s.speed;
    }
}

// A box dropped on a static box, contacts from the exact corners each step.
TEST(Island, ABoxDroppedOnAStaticBoxComesToRest) {
    // The scheduler algorithm changes the order in which the contacts are solved, so the resting
    // state is held to the same tolerances under all three.
    for (u32 algorithm : {SOLVER_SCHEDULER_NORMAL, SOLVER_SCHEDULER_LINEAR, SOLVER_SCHEDULER_WORST}) {
        SCOPED_TRACE(algorithm);
        World w(2, 0, 0, 16);
        w.sim->m_stasisSolverSchedulerAlgorithm = SolverSchedulerAlgorithm(algorithm);
        // With energy equal to speed squared for a unit mass, 1e-4 corresponds to a speed of 0.01,
        // the same bound the final velocity check uses. The box must then stay quiet for 10 steps
        // for mCooldown to reach its limit.
        w.sim->m_MinEnergy = 1e-4f;
        w.sim->m_CoolDown = 10;
        Box& floor = w.AddBox({0, -0.5f, 0}, {5, 0.5f, 5}, 0.0f, STATIC_BODY);
        // The underside starts at y = 1 and the floor's top is at y = 0. The fall takes sqrt(2 /
        // 9.8) = 0.45 s, about 27 steps, and lands at about 4.4 per second, which leaves more than
        // 100 of the 150 steps for settling.
        Box& box = w.AddBox({0.2f, 1.5f, -0.1f}, {0.5f, 0.5f, 0.5f}, 1.0f);
        float lowest = 1.0f;
        for (u32 step = 0; step < 150; ++step) {
            // Contacts belong to one step and are made afresh from the current transforms. The
            // workspace has room for 16, so they could not pile up over 150 steps.
            w.BeginStep();
            w.TouchTopFace(box, floor, 0.1f);
            ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
            // Tracks the deepest point over the whole run, not just the end: a box that sinks at
            // the impact and is pushed out again would pass the final position check.
            lowest = std::min(lowest, box.body->GetPosition().y - 0.5f);
        }
        // Sinks no more than 2 mm at the impact, rests level within 1 mm of the face.
        EXPECT_GT(lowest, -0.002f);
        EXPECT_NEAR(box.body->GetPosition().y, 0.5f, 0.001f);
        EXPECT_LT(Length(box.body->GetLinearVelocity()), 0.01f);
        EXPECT_LT(Length(box.body->GetAngularVelocity()), 0.01f);
        EXPECT_GT(box.body->GetTransform().yAxis.y, 0.9999f);
        EXPECT_NEAR(box.body->GetPosition().x, 0.2f, 0.001f);  // no sliding
        EXPECT_EQ(box.body->mCooldown, 10u);
    }
}

std::vector<Box*> BuildStack(World& w) {
    std::vector<Box*> boxes;
    boxes.push_back(&w.AddBox({0, -0.5f, 0}, {5, 0.5f, 5}, 0.0f, STATIC_BODY));
    for (u32 i = 0; i < 3; ++i) {
        boxes.push_back(&w.AddBox({0.05f * float(i), 0.52f + 1.02f * float(i), 0}, {0.5f, 0.5f, 0.5f}, 1.0f));
    }
    return boxes;
}

// Adds contacts for each neighbouring pair from the bottom up and then steps. The order is part of
// the result, so the determinism test calls this same function for both of its runs. It returns
// void because gtest's ASSERT macros need that, and a failed one leaves this function, not the
// caller's loop.
void StepStack(World& w, const std::vector<Box*>& boxes) {
    w.BeginStep();
    for (u32 i = 1; i < boxes.size(); ++i) {
        w.TouchTopFace(*boxes[i], *boxes[i - 1], 0.1f);
    }
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
}

TEST(Island, AStackOfThreeComesToRest) {
    World w(4, 0, 0, 32);
    const std::vector<Box*> boxes = BuildStack(w);
    float worstSink = 0.0f;
    for (u32 step = 0; step < 240; ++step) {
        StepStack(w, boxes);
        for (u32 i = 1; i < boxes.size(); ++i) {
            // Underside of the upper box minus top of the lower one, so a negative gap is overlap.
            // With centres at 1.495 and 0.5 it is 0.995 - 1.0 = -0.005, the deepest the test
            // accepts. The first term takes a half height of 0.5, which holds for every box but
            // the floor, and the floor is never the upper one.
            const float gap = (boxes[i]->body->GetPosition().y - 0.5f) - (boxes[i - 1]->body->GetPosition().y + boxes[i - 1]->half.y);
            worstSink = std::min(worstSink, gap);
        }
    }
    EXPECT_GT(worstSink, -0.005f);  // no box sinks more than 5 mm into the one below
    for (u32 i = 1; i < boxes.size(); ++i) {
        SCOPED_TRACE(i);
        // Touching boxes have their centres at 0.5, 1.5 and 2.5, slightly lower than they started.
        // The x check beside it asks that the 5 cm offsets survive, so the boxes may settle but
        // not slide.
        EXPECT_NEAR(boxes[i]->body->GetPosition().y, 0.5f + float(i - 1), 0.005f);
        EXPECT_NEAR(boxes[i]->body->GetPosition().x, 0.05f * float(i - 1), 0.005f);
        EXPECT_LT(Length(boxes[i]->body->GetLinearVelocity()), 0.02f);
        EXPECT_GT(boxes[i]->body->GetTransform().yAxis.y, 0.999f);
    }
}

// Two switches have to be on for a contact spy: SPY_CONTACTS on the simulation and SPY_BODY in the
// state word of at least one of the two bodies. The test turns the second one on and off while the
// first stays set.
TEST(Island, ContactSpiesOnlyForSpiedBodies) {
    World w(2, 0, 0, 16);
    w.sim->m_SpyFlag = SPY_CONTACTS;
    Box& floor = w.AddBox({0, -0.5f, 0}, {5, 0.5f, 5}, 0.0f, STATIC_BODY);
    Box& box = w.AddBox({0, 0.5f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    for (u32 step = 0; step < 5; ++step) {
        w.BeginStep();
        w.TouchTopFace(box, floor, 0.1f);
        ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
        EXPECT_EQ(w.sim->m_CS_Count, 0u);
    }
    // The state word holds more than this flag, so the bit is added with OR. Assigning SPY_BODY
    // alone would wipe the body's other state.
    box.body->SetStateWord(box.body->GetStateWord() | SPY_BODY);
    w.BeginStep();
    w.TouchTopFace(box, floor, 0.1f);
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
    ASSERT_GT(w.sim->m_CS_Count, 0u);
    Vector3 total;
    for (u32 i = 0; i < w.sim->m_CS_Count; ++i) {
        // Spies name the bodies in the contact's own order, A being the box that TouchTopFace was
        // given first. The tags 7, 8 and 9 are those the contacts carry, passed through the step
        // unchanged.
        const ContactSpy& spy = w.sim->m_CS_Stack[i];
        EXPECT_EQ(spy.mBodyA, box.body);
        EXPECT_EQ(spy.mBodyB, floor.body);
        EXPECT_EQ(spy.mTag, 7u);
        EXPECT_EQ(spy.mTagA, 8u);
        EXPECT_EQ(spy.mTagB, 9u);
        // The floor has no mass: the point is the box's corner.
        EXPECT_NEAR(std::fabs(spy.mPoint.x), 0.5f, 1e-3f);
        EXPECT_NEAR(spy.mPoint.y, 0.0f, 1e-3f);
        EXPECT_NEAR(std::fabs(spy.mPoint.z), 0.5f, 1e-3f);
        // The load may be shared unevenly between the corners, so the forces are summed before
        // they are compared with the weight. Evenly shared over four corners each would carry 9.8
        // / 4 = 2.45.
        total += spy.mNormalForce;
    }
    // Resting: the normal forces carry the weight (mass 1, gravity 9.8).
    EXPECT_NEAR(total.y, 9.8f, 0.05f);
    // Spied on B's side only, then on neither side again: the spies come and go with the spying.
    box.body->SetStateWord(box.body->GetStateWord() & ~u32{SPY_BODY});
    floor.body->SetStateWord(floor.body->GetStateWord() | SPY_BODY);
    for (bool floorSpied : {true, false}) {
        if (!floorSpied) {
            floor.body->SetStateWord(floor.body->GetStateWord() & ~u32{SPY_BODY});
        }
        w.BeginStep();
        w.TouchTopFace(box, floor, 0.1f);
        ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
        // One spy for each of the four corners. There is one even though both bodies could
        // qualify, and none once the flag is off on both sides, so the count does not linger from
        // the step before.
        EXPECT_EQ(w.sim->m_CS_Count, floorSpied ? 4u : 0u);
        for (u32 i = 0; i < w.sim->m_CS_Count; ++i) {
            EXPECT_EQ(w.sim->m_CS_Stack[i].mBodyA, box.body);
            EXPECT_EQ(w.sim->m_CS_Stack[i].mBodyB, floor.body);
            EXPECT_EQ(w.sim->m_CS_Stack[i].mTagB, 9u);
        }
    }
}

// The reported point is normally weighted between the two sides by mass, which is why the floor
// contact above reports the box's corner. With no inverse mass on either side those weights add up
// to zero, and the spy has to fall back to the midpoint without dividing by it.
TEST(Island, ASpiedContactWithoutMassOnEitherSideReportsTheMidpoint) {
    World w(2, 0, 0, 4);
    w.sim->m_SpyFlag = SPY_CONTACTS;
    w.sim->m_Gravity = {0, 0, 0};
    Box& lower = w.AddBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    Box& upper = w.AddBox({0, 0.98f, 0}, {0.5f, 0.5f, 0.5f}, 1.0f);
    for (Box* b : {&lower, &upper}) {
        // The inverse inertia tensor is left in place, so the contact can still turn the boxes and
        // build up a normal force although it cannot push them apart. InertiaUpdate has to follow,
        // since the body does not see the edited inertia until then.
        b->inertia.mInvMass = 0.0f;  // turning only
        b->body->InertiaUpdate();
    }
    upper.body->SetStateWord(upper.body->GetStateWord() | SPY_BODY);
    w.BeginStep();
    Contact* c = w.sim->GetFreeContact();
    // World points: the underside of the upper box is at 0.98 - 0.5 = 0.48 and the top of the
    // lower at 0.5, an overlap of 0.02. They lie on opposite z edges, so taking either point alone
    // would give z = 0.5 or -0.5, clearly apart from the midpoint's 0.
    const Vector3 onA{0.5f, 0.48f, 0.5f};
    const Vector3 onB{0.5f, 0.5f, -0.5f};
    c->GenerateFromCollision(upper.body, lower.body, onA, onB, {0, 1, 0}, 0.5f, 0.3f, 0.0f, 1, 2, 3);
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
    ASSERT_EQ(w.sim->m_CS_Count, 1u);
    const ContactSpy& spy = w.sim->m_CS_Stack[0];
    EXPECT_GT(spy.mNormalForce.y, 0.0f);
    // The arms are those from before the step, added to the positions after it. onA becomes (0.5,
    // -0.5, 0.5) once the upper centre is subtracted; onB needs no subtraction because the lower
    // box started at the origin. With both centres where they were this gives (0.5, 0.49, 0).
    const Vector3 expected = ((upper.body->GetPosition() + (onA - Vector3{0, 0.98f, 0})) +
                              (lower.body->GetPosition() + onB)) *
                             0.5f;
    EXPECT_NEAR(spy.mPoint.x, expected.x, 1e-5f);
    EXPECT_NEAR(spy.mPoint.y, expected.y, 1e-5f);
    EXPECT_NEAR(spy.mPoint.z, expected.z, 1e-5f);
    EXPECT_TRUE(std::isfinite(spy.mPoint.x) && std::isfinite(spy.mPoint.y) && std::isfinite(spy.mPoint.z));
}

// [Joints]

struct Pendulum {
    explicit Pendulum(SwingType swing, TwistType twist, float swingLimit = 0.0f, const Vector3& spin = {})
        : w(2, 1, 0, 4) {
        pivot = w.AddBox({0, 0, 0}, {0.1f, 0.1f, 0.1f}, 0.0f, STATIC_BODY).body;
        bob = w.AddBox({1, 0, 0}, {0.2f, 0.2f, 0.2f}, 1.0f).body;
        bob->SetAngularVelocity(spin);
        frames.mQuatA = frames.mQuatB = frames.mQuatL = {0, 0, 0, 1};
        frames.mPosA = {-1, 0, 0};  // the pivot, in the bob's frame
        frames.mPosB = {0, 0, 0};
        limits.mSwingf = swing;
        limits.mTwistf = twist;
        limits.mSwingc = swingLimit;
        // The pivot is passed first, yet the joint's body A is the bob, as the first pendulum test
        // asserts. This is why mPosA above is a point in the bob's frame and mPosB one in the
        // pivot's.
        joint = w.sim->AddJoint(pivot, bob, &frames, &limits);
    }
    World w;
    RigidBody* pivot = nullptr;
    RigidBody* bob = nullptr;
    JointFrames frames;
    JointLimits limits;
    Joint* joint = nullptr;
};

// 240 steps are 4 seconds, enough for a pendulum of length 1 to pass the bottom more than once.
// The distance is checked at every step because the pull on the joint is greatest at the bottom,
// not at the end of the run.
TEST(Island, APendulumKeepsItsAnchorDistance) {
    Pendulum p(SWING_FREE, TWIST_FREE);
    ASSERT_NE(p.joint, nullptr);
    ASSERT_EQ(p.joint->m_bodyA, p.bob);
    float lowest = 0.0f;
    for (u32 step = 0; step < 240; ++step) {
        ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
        // The bob's frame point (-1, 0, 0) stays on the pivot within 5 mm.
        const Vector3 anchor = fpu::TransformPoint({-1, 0, 0}, p.bob->GetTransform());
        ASSERT_LT(Length(anchor), 0.005f) << "step " << step;
        lowest = std::min(lowest, p.bob->GetPosition().y);
    }
    EXPECT_EQ(p.w.sim->m_JT_Count, 1u);
    // Without this check a bob that never moved would pass, since its anchor distance is zero from
    // the start.
    EXPECT_LT(lowest, -0.95f);  // it did swing down
}

// The same spin is given to a hinge and to a free joint. The free one is the control: it must tip,
// which proves that the hinge's straight axis is the joint's doing and not a spin too weak to
// matter.
TEST(Island, AHingeKeepsItsAxis) {
    const Vector3 spin{2, 1, 0};  // would tip the axis if nothing held it
    float hingeWorst = 1.0f;
    float freeWorst = 1.0f;
    // A limit of 10 rad is more than a full turn of 6.28, so it never stops the hinge in this test
    // and leaves just the axis to be judged.
    Pendulum hinge(SWING_HINGE, TWIST_LOCKED, 10.0f, spin);
    Pendulum free(SWING_FREE, TWIST_FREE, 0.0f, spin);
    for (u32 step = 0; step < 120; ++step) {
        ASSERT_TRUE(hinge.w.sim->SimulationUpdate(kDt));
        ASSERT_TRUE(free.w.sim->SimulationUpdate(kDt));
        // zAxis.z is the cosine of the tilt of the hinge axis. A worst value of 0.999 is a tilt of
        // about 2.6 degrees, and the 0.9 the free joint must fall below is about 26 degrees.
        hingeWorst = std::min(hingeWorst, hinge.bob->GetTransform().zAxis.z);
        freeWorst = std::min(freeWorst, free.bob->GetTransform().zAxis.z);
        const Vector3 anchor = fpu::TransformPoint({-1, 0, 0}, hinge.bob->GetTransform());
        ASSERT_LT(Length(anchor), 0.005f) << "step " << step;
    }
    EXPECT_GT(hingeWorst, 0.999f);
    EXPECT_LT(freeWorst, 0.9f);
    EXPECT_LT(hinge.bob->GetPosition().y, -0.5f);  // it still swings about the axis
}

TEST(Island, AHingeLimitHolds) {
    Pendulum p(SWING_HINGE, TWIST_LOCKED, 0.3f);
    float widest = 0.0f;
    for (u32 step = 0; step < 120; ++step) {
        ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
        const Vector3 x = p.bob->GetTransform().xAxis;
        // The bob starts level, so the direction of its x axis in the xy plane is the hinge angle.
        // The absolute value catches an overshoot on either side; the last check has the sign,
        // -0.3, since gravity turns it downwards.
        widest = std::max(widest, std::fabs(std::atan2(x.y, x.x)));
    }
    EXPECT_LT(widest, 0.3f + 0.01f);
    EXPECT_GT(widest, 0.29f);  // it reached the limit and rests against it
    const Vector3 x = p.bob->GetTransform().xAxis;
    EXPECT_NEAR(std::atan2(x.y, x.x), -0.3f, 0.01f);
}

TEST(Island, ConeAndArcLimitsHold) {
    {
        SCOPED_TRACE("a cone of 0.3 rad stops the fall from horizontal");
        Pendulum p(SWING_CONE, TWIST_FREE, 0.3f);
        float widest = 0.0f;
        for (u32 step = 0; step < 120; ++step) {
            ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
            // xAxis.x is the cosine of the angle from the starting direction, whichever way the
            // bob swings, which is what a cone limits. Rounding can lift it just above 1, where
            // acos gives NaN, so it is capped first.
            widest = std::max(widest, std::acos(std::min(1.0f, p.bob->GetTransform().xAxis.x)));
        }
        EXPECT_LT(widest, 0.31f);
        EXPECT_GT(widest, 0.29f);
    }
    // The free twist is the control for the arc. Starting at 3 rad/s it can turn about 3 rad in
    // the 60 steps, far beyond the 1 rad asked for, while the arc must stop the same spin near
    // 0.2.
    for (TwistType twist : {TWIST_ARC, TWIST_FREE}) {
        SCOPED_TRACE(twist == TWIST_ARC ? "an arc of 0.2 rad stops a twist" : "a free twist turns on");
        Pendulum p(SWING_FREE, twist, 0.0f, {3, 0, 0});
        p.limits.mTwistc = 0.2f;
        p.w.sim->m_Gravity = {0, 0, 0};
        // The accumulator still holds the gravity that was set when the bob was added, so clearing
        // m_Gravity alone would leave one step of fall in the run.
        p.bob->mForce.SetVector3({});
        float widest = 0.0f;
        for (u32 step = 0; step < 60; ++step) {
            ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
            const Vector3 y = p.bob->GetTransform().yAxis;
            // The twist is the turn about x, read from where the body's y axis points in the yz
            // plane. At most about 3 rad is turned, less than the pi at which atan2 would wrap.
            widest = std::max(widest, std::fabs(std::atan2(y.z, y.y)));
        }
        if (twist == TWIST_ARC) {
            EXPECT_LT(widest, 0.21f);
            EXPECT_GT(widest, 0.19f);
        } else {
            EXPECT_GT(widest, 1.0f);
        }
    }
}

TEST(Island, VelocityLimitsCapTheRelativeSpeed) {
    // A slider along x (10 either way) limited to 1 per second, and a free twist limited to 2 rad/s.
    Pendulum p(SWING_LOCKED, TWIST_FREE, 0.0f, {5, 0, 0});
    // A non-zero prismatic bound frees the slide along x, and the zeros keep y and z locked. The
    // bob enters at speed 5 in both slide and spin and must come out of the very first step at 1
    // and 2.
    p.limits.mPprism = {10, 0, 0};
    p.limits.mVprism = {1, 0, 0};
    p.limits.mVtwist = 2.0f;
    p.w.sim->m_Gravity = {0, 0, 0};
    p.bob->mForce.SetVector3({});
    p.bob->SetLinearVelocity({5, 0, 0});
    for (u32 step = 0; step < 10; ++step) {
        ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
        EXPECT_NEAR(p.bob->GetLinearVelocity().x, 1.0f, 1e-3f) << step;
        EXPECT_NEAR(p.bob->GetAngularVelocity().x, 2.0f, 1e-3f) << step;
    }
    EXPECT_NEAR(p.bob->GetPosition().x, 1.0f + 10 * kDt, 1e-4f);
    // Without the limits the slider runs at the speed it was given.
    p.limits.mVprism = {0, 0, 0};
    ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
    EXPECT_NEAR(p.bob->GetLinearVelocity().x, 1.0f, 1e-3f);
    p.bob->SetLinearVelocity({5, 0, 0});
    ASSERT_TRUE(p.w.sim->SimulationUpdate(kDt));
    EXPECT_NEAR(p.bob->GetLinearVelocity().x, 5.0f, 1e-3f);

    // Outside its bounds the slider goes back towards them no faster than its limit.
    Pendulum q(SWING_LOCKED, TWIST_LOCKED);
    q.limits.mPprism = {0.1f, 0, 0};
    q.limits.mVprism = {1, 0, 0};
    q.w.sim->m_Gravity = {0, 0, 0};
    q.bob->mForce.SetVector3({});
    // The anchored position is x = 1 and the bounds allow 0.1 either way, so the bob is 0.4 too
    // far out. Closing that in one step would take a speed of 0.4 * 60 = 24, but the limit holds
    // it to 1, so x goes from 1.5 to about 1.4833.
    q.bob->SetPosition({1.5f, 0, 0});
    ASSERT_TRUE(q.w.sim->SimulationUpdate(kDt));
    EXPECT_NEAR(q.bob->GetLinearVelocity().x, -1.0f, 1e-3f);
    EXPECT_NEAR(q.bob->GetPosition().x, 1.5f - kDt, 1e-5f);
}

// The bob hangs straight below the pivot and at rest, so the joint force is constant and equals
// the weight. No swing adds to it, and the final position check confirms that the bob stayed
// there.
TEST(Island, JointSpiesReportTheForceThatHoldsTheBody) {
    World w(2, 1, 0, 4);
    w.sim->m_SpyFlag = SPY_JOINTS;
    RigidBody* pivot = w.AddBox({0, 0, 0}, {0.1f, 0.1f, 0.1f}, 0.0f, STATIC_BODY).body;
    RigidBody* bob = w.AddBox({0, -1, 0}, {0.2f, 0.2f, 0.2f}, 1.0f).body;
    JointFrames frames;
    frames.mQuatA = frames.mQuatB = frames.mQuatL = {0, 0, 0, 1};
    frames.mPosA = {0, 1, 0};
    JointLimits limits;
    limits.mSwingf = SWING_FREE;
    limits.mTwistf = TWIST_FREE;
    Joint* joint = w.sim->AddJoint(pivot, bob, &frames, &limits);
    joint->m_tag = 5;
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
    EXPECT_EQ(w.sim->m_JS_Count, 0u);  // the joint's spy slot is empty
    // As with a drive, the slot has to be non-null besides the flag on the simulation. The step
    // before it shows that the flag alone yields no spy.
    joint->m_spy = joint;
    ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
    ASSERT_EQ(w.sim->m_JS_Count, 1u);
    const JointSpy& spy = w.sim->m_JS_Stack[0];
    EXPECT_EQ(spy.mJoint, joint);
    EXPECT_EQ(spy.mTag, 5u);
    EXPECT_NEAR(spy.mLinear.x, 0.0f, 1e-3f);
    EXPECT_NEAR(spy.mLinear.y, 9.8f, 0.01f);  // the weight of the unit mass, upwards on the bob
    EXPECT_NEAR(Length(spy.mAngular), 0.0f, 1e-3f);
    EXPECT_NEAR(bob->GetPosition().y, -1.0f, 1e-4f);
}

// [Drives]

struct DriveScene {
    DriveScene(const DriveDynamics::Params& linear, const DriveDynamics::Params& angular, const Matrix44Affine& start)
        : w(2, 0, 1, 4) {
        w.sim->m_Gravity = {0, 0, 0};
        anchor = w.AddBox({0, 0, 0}, {0.1f, 0.1f, 0.1f}, 0.0f, STATIC_BODY).body;
        body = w.AddBox({0, 0, 0}, {0.5f, 0.5f, 0.5f}, 1.0f).body;
        // The body is added at the origin and moved afterwards, so start is the drive's initial
        // error: the distance or turn that it has to undo.
        body->SetTransform(start);
        frames.mQuatA = frames.mQuatB = {0, 0, 0, 1};
        dynamics.mLinear = linear;
        dynamics.mAngular = angular;
        drive = w.sim->AddDrive(anchor, body, &frames, &dynamics);
    }
    World w;
    RigidBody* anchor = nullptr;
    RigidBody* body = nullptr;
    DriveFrames frames;
    DriveDynamics dynamics;
    Drive* drive = nullptr;
};

Matrix44Affine At(const Vector3& p) {
    Matrix44Affine m = fpu::GetMatrix44Affine_Identity();
    m.wAxis = p;
    return m;
}

// The reference solves v' = v - dt k (p + dt v') - dt c v' for v', which puts 1 + dt c + dt^2 k
// under the fraction. Here that is 1 + 0.03333 + 0.00694 = 1.04028; the first step gives v =
// -0.41667 / 1.04028 = -0.4005 and p = 0.9933.
TEST(Island, ASoftDriveFollowsItsImplicitSpringDamper) {
    const float k = 25.0f;
    const float c = 2.0f;
    // The four values are spring, damper, strength and type. A strength of 1e6 is far above the
    // spring's greatest pull of about 25, so no clamping disturbs the comparison.
    DriveScene d({k, c, 1e6f, SOFT_DRIVE}, {k, c, 1e6f, SOFT_DRIVE}, At({1, 0, 0}));
    d.w.sim->m_SpyFlag = SPY_DRIVES;
    d.drive->m_spy = d.drive;  // any non-null slot asks for spies
    d.drive->m_tag = 77;
    // The implicit-Euler spring-damper the drive states, in double precision.
    double p = 1.0;
    double v = 0.0;
    const double denominator = 1.0 + kDt * c + double(kDt) * kDt * k;
    for (u32 step = 0; step < 300; ++step) {
        ASSERT_TRUE(d.w.sim->SimulationUpdate(kDt));
        v = (v - kDt * k * p) / denominator;
        p += kDt * v;
        ASSERT_NEAR(d.body->GetPosition().x, p, 2e-4) << "step " << step;
        if (step == 0) {
            ASSERT_EQ(d.w.sim->m_DS_Count, 1u);
            const DriveSpy& spy = d.w.sim->m_DS_Stack[0];
            EXPECT_EQ(spy.mDrive, d.drive);
            EXPECT_EQ(spy.mTag, 77u);
            // Force = mass x spring acceleration of the first step: k x / D towards the anchor.
            EXPECT_NEAR(spy.mLinear.x, -k / denominator, 1e-3);
            EXPECT_NEAR(Length(spy.mAngular), 0.0f, 1e-5f);
        }
    }
    // The damping shrinks the swing by about exp(-c t / 2), which after 5 seconds is exp(-5) =
    // 0.007, so 0.05 leaves room for the phase of the swing.
    EXPECT_LT(std::fabs(d.body->GetPosition().x), 0.05f);
    EXPECT_LT(std::fabs(d.body->GetPosition().y), 1e-5f);
}

TEST(Island, AnAngularDriveTurnsBackToItsFrame) {
    // A quaternion holds half the angle, so 0.25 here is a turn of 0.5 rad about y.
    Matrix44Affine start = fpu::Matrix44AffineFromQuatPos({0, std::sin(0.25f), 0, std::cos(0.25f)}, {0, 0, 0});
    DriveScene d({25, 4, 1e6f, SOFT_DRIVE}, {25, 4, 1e6f, SOFT_DRIVE}, start);
    for (u32 step = 0; step < 300; ++step) {
        ASSERT_TRUE(d.w.sim->SimulationUpdate(kDt));
    }
    // The cosine grows as the angle shrinks, so being above cos(0.02) means that the body is
    // within 0.02 rad of the anchor's frame, down from 0.5.
    EXPECT_GT(d.body->GetTransform().xAxis.x, std::cos(0.02f));
    EXPECT_LT(Length(d.body->GetPosition()), 1e-3f);
}

TEST(Island, DriveStrengthClampsAndHardRowsTakeTheirFraction) {
    {
        SCOPED_TRACE("strength 0.5: one step moves the unit mass by exactly 0.5 dt^2");
        // A spring of 1000 at distance 1 asks for far more than 0.5, so the strength decides. The
        // speed becomes -0.5 / 60 = -0.00833 and the move 0.5 / 3600 = 0.00014, since the position
        // is advanced with the new velocity.
        DriveScene d({1000, 0, 0.5f, SOFT_DRIVE}, {0, 0, 0, NO_DRIVE}, At({1, 0, 0}));
        ASSERT_TRUE(d.w.sim->SimulationUpdate(kDt));
        EXPECT_NEAR(d.body->GetPosition().x, 1.0f - 0.5f * kDt * kDt, 1e-6f);
        EXPECT_NEAR(d.body->GetLinearVelocity().x, -0.5f * kDt, 1e-5f);
    }
    {
        SCOPED_TRACE("hard spring 0.5 halves the separation in one step");
        // For a hard drive the spring value is the fraction of the error removed per step, not a
        // stiffness. Half of a distance of 1 in 1/60 s needs a speed of 30, and that speed stays
        // on the body after the step.
        DriveScene d({0.5f, 0, 1e6f, HARD_DRIVE}, {0, 0, 0, NO_DRIVE}, At({1, 0, 0}));
        ASSERT_TRUE(d.w.sim->SimulationUpdate(kDt));
        EXPECT_NEAR(d.body->GetPosition().x, 0.5f, 1e-5f);
        EXPECT_NEAR(d.body->GetLinearVelocity().x, -0.5f / kDt, 1e-3f);
    }
    {
        SCOPED_TRACE("no drive does nothing");
        // The spring and damper are set high on purpose of the check: the type alone has to switch
        // the drive off. A damper of 50 would visibly slow the sideways speed of 1.
        DriveScene d({1000, 50, 1e6f, NO_DRIVE}, {1000, 50, 1e6f, NO_DRIVE}, At({1, 0, 0}));
        d.body->SetLinearVelocity({0, 1, 0});
        ASSERT_TRUE(d.w.sim->SimulationUpdate(kDt));
        EXPECT_NEAR(d.body->GetPosition().x, 1.0f, 1e-6f);
        EXPECT_NEAR(d.body->GetLinearVelocity().y, 1.0f, 1e-5f);
    }
}

// [Determinism and degenerate scenes]

std::vector<u8> Snapshot(const World& w, const std::vector<Box*>& boxes) {
    std::vector<u8> bytes;
    auto add = [&](const void* p, size_t n) {
        const u8* b = static_cast<const u8*>(p);
        bytes.insert(bytes.end(), b, b + n);
    };
    for (const Box* b : boxes) {
        // The copy ends before mInertia. An address among the bytes would differ between two runs
        // that are otherwise equal.
        add(b->body, offsetof(RigidBody, mInertia));
    }
    const SimulationIsland& island = w.sim->m_islands;
    // One more than the number of bodies, because entry 0 of these arrays is the null body and the
    // real ones start at 1.
    const u32 n = island.m_bodyCounts[0] + 1;
    add(island.m_positions.mCurrent, n * sizeof(ss::MainMemoryBodyPosition));
    add(island.m_velocities.mCurrent, n * sizeof(ss::MainMemoryBodyVelocity));
    add(island.m_displacements.mCurrent, n * sizeof(ss::MainMemoryBodyVelocity));
    add(island.m_corrections.mCurrent, n * sizeof(ss::MainMemoryBodyVelocity));
    add(island.m_contactSchedulings.mCurrent, ss::Schedulings::Bytes(island.m_contactConstraintsCount));
    // The contacts' impulses are in the compiled stream or in blocks compiled without it, as the step
    // went: they reach the bodies, and the spies where a test spies.
    return bytes;
}

// The first world is destroyed before the second is built, so the allocator could hand back the
// very same addresses. The clutter stays allocated for the rest of the test to prevent the
// comparison from depending on that.
TEST(Island, EqualInputsGiveBitIdenticalStepsWhereverTheyLive) {
    std::vector<u8> first;
    {
        World w(4, 0, 0, 32);
        const std::vector<Box*> boxes = BuildStack(w);
        for (u32 step = 0; step < 40; ++step) {
            StepStack(w, boxes);
        }
        first = Snapshot(w, boxes);
    }
    // Unrelated allocations move every address of the second run.
    std::vector<std::vector<u8>> clutter;
    for (u32 i = 0; i < 50; ++i) {
        clutter.emplace_back(1000 + 37 * i, u8(i));
    }
    World w(4, 0, 0, 32);
    const std::vector<Box*> boxes = BuildStack(w);
    for (u32 step = 0; step < 40; ++step) {
        StepStack(w, boxes);
    }
    const std::vector<u8> second = Snapshot(w, boxes);
    ASSERT_EQ(first.size(), second.size());
    EXPECT_EQ(first, second);
}

// The step solves gathered copies of the compiled contact entries, in waves of entries that share no
// moving body, eight to a block and a block at a time (in 256-bit vectors where the processor has
// them, and as two halves of four without), or one by one where the blocks do not fit the workspace; the stream macro solves
// the stream itself in schedule order. Pass for pass both give the same bodies, impulses and spies bit
// for bit, in scenes with static and frozen bodies, contacts of a body with itself and with nothing that
// moves, and odd counts (a blank lane): a small scene, a larger one with several blocks to a wave, one
// of few bodies whose waves of one block each need more blocks than the workspace holds, and one whose
// joints and drives are solved after the contacts in every pass, on the displacements the contacts'
// pass left.
TEST(Island, GatheredContactRowsSolveAsTheStreamMacroDoes) {
    // The capacity has to be at least contacts + 5, since every step adds one more contact than
    // the last and the result of GetFreeContact is used unchecked. For the third scene that is 105
    // of 110. The joints value is also the number of drives.
    struct Scene {
        u32 boxes, contacts, capacity, joints = 0;
    };
    // Builds and steps one scene and returns all its bytes. What is drawn from the generator does
    // not depend on throughTheMacro, so equal seeds give both ways the same bodies, joints and
    // contacts as long as their solves agree.
    const auto run = [](u32 seed, bool throughTheMacro, const Scene& scene) {
        std::mt19937 rng(seed);
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        auto vec = [&](float scale) { return Vector3{unit(rng) * scale, unit(rng) * scale, unit(rng) * scale}; };
        World w(scene.boxes, scene.joints, scene.joints, scene.capacity);
        w.sim->m_SpyFlag = SPY_CONTACTS;
        std::vector<Box*> boxes;
        for (u32 i = 0; i < scene.boxes; ++i) {
            // One kind in four is static and one in four frozen, so many contacts have one side or
            // both that does not move.
            const u32 kind = rng() % 4;
            Box& b = w.AddBox(vec(2), {0.5f, 0.3f, 0.7f}, kind == 0 ? 0.0f : 0.5f + float(rng() % 4),
                              kind == 0 ? STATIC_BODY : (kind == 1 ? FROZEN_BODY : ACTIVE_BODY));
            b.body->SetStateWord(b.body->GetStateWord() | SPY_BODY);
            b.body->SetAngularVelocity(vec(2));
            boxes.push_back(&b);
        }
        // Sized once and never grown: joints and drives are given pointers to the elements, and a
        // reallocation would leave them pointing at freed memory.
        std::vector<JointFrames> jf(scene.joints);
        std::vector<JointLimits> jl(scene.joints);
        std::vector<DriveFrames> df(scene.joints);
        std::vector<DriveDynamics> dd(scene.joints);
        for (u32 i = 0; i < scene.joints; ++i) {
            jf[i].mPosA = vec(1);
            jf[i].mQuatL = {0, 0, 0, 0};
            jl[i].mSwingf = SwingType(i % 5);
            jl[i].mPprism = vec(0.2f);
            w.sim->AddJoint(boxes[(2 * i + 1) % scene.boxes]->body, boxes[(3 * i + 2) % scene.boxes]->body, &jf[i], &jl[i]);
            // The drive types are offset by one between the linear and the angular part, so each
            // of the three types occurs in both parts and no drive is switched off entirely.
            dd[i].mLinear = {20.0f, 2.0f, 100.0f, DriveType(i % 3)};
            dd[i].mAngular = {10.0f, 1.0f, 100.0f, DriveType((i + 1) % 3)};
            df[i].mPosB = vec(1);
            w.sim->AddDrive(boxes[(5 * i + 3) % scene.boxes]->body, boxes[(i + 4) % scene.boxes]->body, &df[i], &dd[i]);
        }
        std::vector<u8> trace;
        for (u32 step = 0; step < 6; ++step) {
            w.BeginStep();
            // One contact more each step changes the schedule from step to step and gives both
            // even and odd counts, for example 21 to 26 in the first scene.
            for (u32 k = 0; k < scene.contacts + step; ++k) {
                Contact* c = w.sim->GetFreeContact();
                RigidBody* a = boxes[rng() % scene.boxes]->body;
                RigidBody* b = k % 7 == 0 ? a : boxes[rng() % scene.boxes]->body;
                // The random part lies between -1 and 1, so adding 2 keeps y at 1 or more and the
                // normal can never have zero length.
                const Vector3 normal = fpu::Normalize(vec(1) + Vector3{0, 2, 0});
                c->GenerateFromCollision(a, b, a->GetPosition() + vec(0.5f), b->GetPosition() + vec(0.5f), normal,
                                         std::fabs(unit(rng)), std::fabs(unit(rng)), 0.3f * std::fabs(unit(rng)), k, 0, 0);
            }
            SimulationIsland& island = w.sim->m_islands;
            if (!throughTheMacro) {
                // EXPECT and not ASSERT, because gtest's ASSERT macros cannot be used in a
                // function that returns a value.
                EXPECT_TRUE(w.sim->SimulationUpdate(kDt));
            } else {
                // The step is taken apart by hand: prepare, then the stages up to the compiled
                // constraints, then the passes, then the remaining stages. The stages depend on
                // each other's results, so this order has to match the one inside a whole step.
                w.sim->PrepareSimulationUpdate(kDt);
                const u32 first = STAGE_POPULATE_BODIES | STAGE_POPULATE_CONTACTS | STAGE_COMPILE_CONTACTS |
                                  STAGE_POPULATE_JOINTS | STAGE_COMPILE_JOINTS | STAGE_POPULATE_DRIVES | STAGE_COMPILE_DRIVES;
                EXPECT_TRUE(island.SimulationUpdate(w.sim, first, nullptr, 0));
                // Contacts, joints and drives run in this order within each pass. All three read
                // and write the same displacements, so another order, or all contact passes before
                // the joints, would give other bits.
                for (u32 pass = 0; pass < island.m_numSolverIterations; ++pass) {
                    ss::SolveContactAndPenetrationTwoBodyMacro(island.m_contactAndPenetrationTwoBodyConstraints,
                                                               island.m_contactAndPenetrationImpulses,
                                                               island.m_displacements, island.m_corrections,
                                                               island.m_relaxations, island.m_contactConstraintsCount);
                    ss::SolveJointTwoBodyMacro(island.m_jointTwoBodyConstraints, island.m_jointImpulses, island.m_displacements,
                                               island.m_relaxations, island.m_jointConstraintsCount);
                    ss::SolveDriveTwoBodyMacro(island.m_driveTwoBodyConstraints, island.m_driveImpulses, island.m_displacements,
                                               island.m_relaxations, island.m_driveConstraintsCount);
                }
                // The passes have been made above. With zero iterations the solve stage among the
                // remaining stages adds none, and the rest works on the displacements the macros
                // left.
                island.m_numSolverIterations = 0;
                EXPECT_TRUE(island.SimulationUpdate(w.sim, STAGE_ALL & ~first, nullptr, 0));
            }
            const std::vector<u8> now = Snapshot(w, boxes);
            trace.insert(trace.end(), now.begin(), now.end());
            for (u32 i = 0; i < w.sim->m_CS_Count; ++i) {
                const ContactSpy& spy = w.sim->m_CS_Stack[i];
                // Takes three vectors starting at mPoint: the point, the normal force and the
                // friction force. The body pointers are left out because they differ between the
                // two worlds.
                const u8* forces = reinterpret_cast<const u8*>(&spy.mPoint);
                trace.insert(trace.end(), forces, forces + 3 * sizeof(Vector3));
            }
        }
        return trace;
    };
    // The eight lanes in the build for 32 registers (where the processor has them), in the one for 16,
    // and four lanes at a time.
    for (const auto& [wide, registers32] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, false}}) {
        // Both switches return their previous setting, which is put back after the scenes so that
        // later tests run with what the process had before.
        const bool before = ss::AllowWideContactSolve(wide);
        const bool registersBefore = ss::AllowWideContactRegisters(registers32);
        for (const Scene& scene : {Scene{8, 21, 40}, Scene{48, 150, 400}, Scene{6, 100, 110}, Scene{12, 60, 100, 3}}) {
            for (u32 seed : {1u, 2u, 3u, 4u}) {
                SCOPED_TRACE(::testing::Message() << scene.boxes << " boxes, seed " << seed << (wide ? ", wide" : "")
                                                  << (registers32 ? ", 32 registers" : ""));
                const std::vector<u8> rows = run(seed, false, scene);
                const std::vector<u8> macro = run(seed, true, scene);
                ASSERT_EQ(rows.size(), macro.size());
                EXPECT_TRUE(rows == macro);
            }
        }
        ss::AllowWideContactSolve(before);
        ss::AllowWideContactRegisters(registersBefore);
    }
}

// A step whose contacts join the same bodies in the same order keeps last step's schedule; any other
// change (one contact's body, one contact fewer, another algorithm, a body that stops moving) schedules
// again. After every step the island's schedulings are those the scheduler makes afresh from the step's
// pairs.
TEST(Island, ASchedulePassesToTheNextStepOnlyForTheSamePairs) {
    World w(7, 0, 0, 64);
    std::vector<Box*> boxes;
    for (u32 i = 0; i < 6; ++i) {
        boxes.push_back(&w.AddBox({0.0f, 1.0f + float(i), 0.0f}, {0.5f, 0.5f, 0.5f}, 1.0f));
    }
    Box& ground = w.AddBox({0.0f, -0.5f, 0.0f}, {5.0f, 0.5f, 5.0f}, 0.0f, STATIC_BODY);
    using Pairs = std::vector<std::pair<u32, u32>>;  // box indices, 6 for the ground
    // Repeated pairs, chains and bodies with several partners give the schedulers conflicts to
    // resolve. There are 15 pairs; with the null pair added below they just fill the 16 the
    // scheduler inputs are placed for.
    const Pairs base = {{0, 6}, {0, 6}, {1, 0}, {1, 0}, {2, 1}, {3, 2}, {3, 2}, {4, 3},
                        {5, 4}, {5, 3}, {5, 4}, {5, 2}, {5, 3}, {2, 0}, {4, 6}};
    Pairs otherBody = base;
    otherBody[7].second = 1;
    Pairs fewer = base;
    fewer.pop_back();
    // The same pairs with entries 2 and 4 exchanged, {1, 0} and {2, 1}. A comparison that ignored
    // the order would wrongly keep the old schedule, whose entries refer to contacts by position.
    Pairs swapped = base;
    std::swap(swapped[2], swapped[4]);
    struct Step {
        const Pairs* pairs;
        SolverSchedulerAlgorithm algorithm;
        bool freezeLast;
    };
    // Steps 1 and 10 repeat their predecessor in every respect and may keep the schedule; each of
    // the others differs from the one before in pairs, algorithm or frozen body. Going back to
    // base at step 3 also checks that nothing older than the last step is reused.
    const Step steps[] = {{&base, SOLVER_SCHEDULER_NORMAL, false},    {&base, SOLVER_SCHEDULER_NORMAL, false},
                          {&otherBody, SOLVER_SCHEDULER_NORMAL, false}, {&base, SOLVER_SCHEDULER_NORMAL, false},
                          {&fewer, SOLVER_SCHEDULER_NORMAL, false},     {&swapped, SOLVER_SCHEDULER_NORMAL, false},
                          {&swapped, SOLVER_SCHEDULER_LINEAR, false},   {&swapped, SOLVER_SCHEDULER_WORST, false},
                          {&base, SOLVER_SCHEDULER_NORMAL, false},      {&base, SOLVER_SCHEDULER_NORMAL, true},
                          {&base, SOLVER_SCHEDULER_NORMAL, true}};
    for (u32 at = 0; at < std::size(steps); ++at) {
        const Step& step = steps[at];
        SCOPED_TRACE(::testing::Message() << "step " << at);
        // The flag is set in two steps running, so the state is checked first and the body is
        // frozen once. The pairs stay the same, but body 5 no longer counts as moving, which
        // changes what may be solved together.
        if (step.freezeLast && boxes[5]->body->GetState() != FROZEN_BODY) {
            ASSERT_TRUE(w.sim->FreezeRigidBody(boxes[5]->body));
        }
        w.sim->m_stasisSolverSchedulerAlgorithm = step.algorithm;
        w.BeginStep();
        const auto body = [&](u32 i) { return i == 6 ? ground.body : boxes[i]->body; };
        for (const auto& [a, b] : *step.pairs) {
            Contact* c = w.sim->GetFreeContact();
            ASSERT_NE(c, nullptr);
            c->GenerateFromCollision(body(a), body(b), body(a)->GetPosition(), body(b)->GetPosition(), {0, 1, 0}, 0.5f,
                                     0.3f, 0.0f, 0, 0, 0);
        }
        ASSERT_TRUE(w.sim->SimulationUpdate(kDt));
        const SimulationIsland& island = w.sim->m_islands;
        // Entry 3 of the counts is the number of moving bodies: the six boxes, or five with the
        // last one frozen. The ground is never among them.
        const u32 dynamic = island.m_bodyCounts[3];
        EXPECT_EQ(dynamic, step.freezeLast ? 5u : 6u);
        // Read after the step, because the island's table is what this step filled in when it
        // gathered the bodies, and freezing a body can change its place.
        const auto iterator = [&](u32 i) { return island.m_bodyIndexToBodyIteratorIndexTable[body(i)->GetId()]; };
        // Room for 8 bodies and 16 pairs: six boxes, the ground and the null body, and the 15
        // contacts with the null pair.
        std::vector<u8> memory(ss::SchedulerInputs::Bytes(8, 16));
        ss::SchedulerInputs inputs;
        inputs.Place(memory.data(), 8, 16);
        inputs.Initialize(dynamic);
        inputs.AddPair(0, 0);
        for (const auto& [a, b] : *step.pairs) {
            inputs.AddPair(iterator(a), iterator(b));
        }
        const u32 maximum = island.m_maxContactConstraints;
        std::vector<u8> fresh(ss::Schedulings::Bytes(maximum));
        const ss::Schedulings out{fresh.data()};
        const u32 count = step.algorithm == SOLVER_SCHEDULER_LINEAR  ? ss::ScheduleLinear(inputs, out, maximum)
                          : step.algorithm == SOLVER_SCHEDULER_WORST ? ss::ScheduleWorst(inputs, out, maximum)
                                                                     : ss::ScheduleNormal(inputs, out, maximum);
        // The counts must agree before the bytes are compared, since count decides how many bytes
        // are read from both sides.
        ASSERT_EQ(island.m_contactConstraintsCount, count);
        EXPECT_EQ(std::memcmp(island.m_contactSchedulings.mCurrent, fresh.data(), ss::Schedulings::Bytes(count)), 0);
    }
}

// No outcome is predicted here beyond finite numbers: bodies without mass, extreme masses, zero
// normals, self-joined bodies and negative limits must not produce NaN or infinity anywhere in the
// state. The fixed seed makes a failing round and step repeatable.
TEST(Island, RandomDegenerateScenesStayFinite) {
    std::mt19937 rng(99);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    auto vec = [&](float scale) { return Vector3{unit(rng) * scale, unit(rng) * scale, unit(rng) * scale}; };
    for (u32 round = 0; round < 30; ++round) {
        World w(10, 4, 4, 40);
        w.sim->m_stasisSolverSchedulerAlgorithm = SolverSchedulerAlgorithm(round % 3);
        w.sim->m_SpyFlag = SpyingFlag(SPY_CONTACTS | SPY_JOINTS | SPY_DRIVES);
        std::vector<Box*> boxes;
        for (u32 i = 0; i < 10; ++i) {
            // Kind 0 is static, 1 has the tiny value 1e-6 beside others of up to 100, 2 loses its
            // mass and inertia below while staying active, 3 is ordinary and 4 is frozen.
            const u32 kind = rng() % 5;
            const float inverseMass = kind == 0 ? 0.0f : (kind == 1 ? 1e-6f : 1.0f + float(rng() % 100));
            Box& b = w.AddBox(vec(3), {0.5f, 0.5f, 0.5f}, inverseMass,
                              kind == 0 ? STATIC_BODY : (kind == 4 ? FROZEN_BODY : ACTIVE_BODY));
            if (kind == 2) {  // no mass and no inertia at all
                b.inertia.mInvMass = 0;
                b.inertia.mInvTens.SetVector3({});
                b.body->InertiaUpdate();
            }
            b.body->SetStateWord(b.body->GetStateWord() | SPY_BODY);
            boxes.push_back(&b);
        }
        std::vector<JointFrames> jf(4);
        std::vector<JointLimits> jl(4);
        std::vector<DriveFrames> df(4);
        std::vector<DriveDynamics> dd(4);
        for (u32 i = 0; i < 4; ++i) {
            jf[i].mPosA = vec(1);
            jf[i].mQuatL = {0, 0, 0, 0};  // reads as the identity
            jl[i].mSwingf = SwingType(rng() % 5);
            jl[i].mTwistf = TwistType(rng() % 3);
            // Drawn from -1 to 1, so about half of the limits are negative, and the same goes for
            // the prismatic bounds.
            jl[i].mSwingc = unit(rng);
            jl[i].mTwistc = unit(rng);
            jl[i].mPprism = vec(0.5f);
            w.sim->AddJoint(boxes[rng() % 10]->body, boxes[rng() % 10]->body, &jf[i], &jl[i]);
            // The strength is either 0 or 100, so some drives have a type and a spring but no
            // force to act with.
            dd[i].mLinear = {float(rng() % 100), float(rng() % 10), float(rng() % 2) * 100, DriveType(rng() % 3)};
            dd[i].mAngular = {float(rng() % 100), float(rng() % 10), float(rng() % 2) * 100, DriveType(rng() % 3)};
            df[i].mPosB = vec(1);
            w.sim->AddDrive(boxes[rng() % 10]->body, boxes[rng() % 10]->body, &df[i], &dd[i]);
        }
        for (u32 step = 0; step < 10; ++step) {
            w.BeginStep();
            for (u32 k = 0; k < 30; ++k) {
                Contact* c = w.sim->GetFreeContact();
                RigidBody* a = boxes[rng() % 10]->body;
                RigidBody* b = boxes[rng() % 10]->body;
                // A quarter of the contacts get a zero normal, which a solver that divides by its
                // length or effective mass would turn into NaN.
                const Vector3 normal = rng() % 4 == 0 ? Vector3{} : fpu::Normalize(vec(1) + Vector3{0, 2, 0});
                c->GenerateFromCollision(a, b, a->GetPosition() + vec(0.5f), b->GetPosition() + vec(0.5f), normal,
                                         std::fabs(unit(rng)), std::fabs(unit(rng)), std::fabs(unit(rng)), k, 0, 0);
            }
            w.sim->SimulationUpdate(kDt);
            for (const Box* b : boxes) {
                ASSERT_TRUE(BodyFinite(*b->body)) << "round " << round << " step " << step;
            }
            const SimulationIsland& island = w.sim->m_islands;
            const u32 n = island.m_bodyCounts[0] + 1;
            // The arrays are read as plain floats, 8 for each position entry and 6 for each
            // velocity entry, counted from the first field. If those records change their size,
            // these factors have to change too.
            ASSERT_TRUE(AllFinite(&island.m_positions.mCurrent[0].mPosition.x, n * 8));
            ASSERT_TRUE(AllFinite(&island.m_displacements.mCurrent[0].mAngular.x, n * 6));
            ASSERT_TRUE(AllFinite(&island.m_corrections.mCurrent[0].mAngular.x, n * 6));
            // The impulses live in one of two places. When the contacts were solved in blocks they
            // are in those blocks, so these are walked; otherwise they are in the compiled stream.
            // Checking the other place would test memory the step did not solve in.
            if (island.m_contactSpyBlocks != 0) {
                auto* blocks = reinterpret_cast<ss::ContactRowBlock*>(island.m_contactRows);
                ss::ForEachContactBlock(blocks, reinterpret_cast<const u32*>(island.m_penetrationImpulses.mCurrent),
                                        island.m_contactWaveCount, [&](const ss::ContactBlockAt& block) {
                                            // The passes load a block's fields as whole aligned vectors.
                                            ASSERT_EQ(reinterpret_cast<uintptr_t>(block.at) % 32, 0u);
                                            ASSERT_TRUE(AllFinite(block.Field(0), ss::kContactBlockFields * block.lanes));
                                        });
            } else {
                // The byte size is divided by 4 to count floats. It follows the number of
                // constraints scheduled in this step, not the capacity, so unused memory behind
                // them is not read.
                ASSERT_TRUE(AllFinite(reinterpret_cast<const float*>(island.m_contactAndPenetrationImpulses.mCurrent),
                                      ss::ContactAndPenetrationImpulses::Bytes(island.m_contactConstraintsCount) / 4));
            }
            ASSERT_TRUE(AllFinite(reinterpret_cast<const float*>(island.m_jointImpulses.mCurrent),
                                  ss::JointImpulses::Bytes(island.m_jointConstraintsCount) / 4));
            ASSERT_TRUE(AllFinite(reinterpret_cast<const float*>(island.m_driveImpulses.mCurrent),
                                  ss::DriveImpulses::Bytes(island.m_driveConstraintsCount) / 4));
            for (u32 i = 0; i < w.sim->m_CS_Count; ++i) {
                const ContactSpy& s = w.sim->m_CS_Stack[i];
                ASSERT_TRUE(AllFinite(&s.mPoint.x, 3) && AllFinite(&s.mNormalForce.x, 3) && AllFinite(&s.mFrictionForce.x, 3));
            }
            // The null body stays all zero.
            const ss::MainMemoryBodyVelocity& d0 = island.m_displacements[0];
            ASSERT_EQ(d0.mLinear, (Vector3{0, 0, 0}));
            ASSERT_EQ(d0.mAngular, (Vector3{0, 0, 0}));
        }
    }
}

}  // namespace
