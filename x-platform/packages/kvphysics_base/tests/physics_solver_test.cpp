// The contact rows and the integrator on hand-built streams: values worked out by hand from the row
// equations, and degenerate rows that must give exact zeros and never a non-finite value.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <utility>
#include <vector>

#include "Zeph/StasisSolver/StasisSolver.h"
#include "kv/physics/Contact.h"

namespace {

using namespace Zeph::StasisSolver;

constexpr float kTol = 1e-6f;

void ExpectNear(const Vector3& a, const Vector3& b, float tol = kTol) {
    EXPECT_NEAR(a.x, b.x, tol);
    EXPECT_NEAR(a.y, b.y, tol);
    EXPECT_NEAR(a.z, b.z, tol);
}

// Iterator index 0 is the null body, 1 and 2 are active, 3 frozen, 4 static.
struct Streams {
    static constexpr u32 kBodies = 6;
    static constexpr u32 kEntries = 8;

    Streams() {
        for (u32 i = 1; i <= 2; ++i) {
            inertias[i].mInverseMass = 1.0f;
            inertias[i].mInverseInertia = {1, 0, 0, 1, 0, 1};
        }
    }

    Schedulings Sched() { return {sched.data()}; }
    ContactAndPenetrationTwoBodyConstraints Constraints() { return {constraints.data()}; }
    ContactAndPenetrationImpulses Impulses() { return {impulses.data()}; }
    MainMemoryBodyLimits Limits() { return {limits.data()}; }

    void Schedule(u32 entry, u32 contact, u32 a, u32 b) {
        Sched().SetU(entry, kSchedConstraint, contact);
        Sched().SetU(entry, kSchedBodyA, a);
        Sched().SetU(entry, kSchedBodyB, b);
    }
    // A contact of body a on body b with both points given, the record's masses from the body table.
    void Contact(u32 k, u32 a, u32 b, const Vector3& onA, const Vector3& onB, const Vector3& n, float mus = 0.5f,
                 float mud = 0.3f, float res = 0.0f) {
        MainMemoryContact& c = contacts[k];
        c.mInverseMassA = a <= 3 ? 1.0f : 0.0f;
        c.mInverseMassB = b <= 3 ? 1.0f : 0.0f;
        c.mInverseInertiaA = a <= 3 ? Sym33{1, 0, 0, 1, 0, 1} : Sym33{};
        c.mInverseInertiaB = b <= 3 ? Sym33{1, 0, 0, 1, 0, 1} : Sym33{};
        c.mPointOnA = onA;
        c.mPointOnB = onB;
        c.mDirection = n;
        coefficients[k] = {mus, mud, res, 0};
    }
    void Compile(u32 count) {
        CompileContactAndPenetrationTwoBodyMacro(Constraints(), Impulses(), {contacts.data()}, {coefficients.data()},
                                                 {positions.data()}, {velocities.data()}, {accelerations.data()}, Sched(), dt,
                                                 bodyCounts, count);
    }
    void Solve(u32 count) {
        SolveContactAndPenetrationTwoBodyMacro(Constraints(), Impulses(), {displacements.data()}, {corrections.data()},
                                               relaxation, count);
    }
    Vector3 P(u32 i) { return Impulses().GetV(i, 1); }
    float Pen(u32 i) { return Impulses().GetF(i, 0); }

    bool NullBodyIsZero() const {
        const MainMemoryBodyVelocity zero{};
        return std::memcmp(&displacements[0], &zero, sizeof zero) == 0 &&
               std::memcmp(&corrections[0], &zero, sizeof zero) == 0;
    }
    bool AllFinite() const {
        auto floats = [](const void* p, size_t bytes) {
            const float* f = static_cast<const float*>(p);
            for (size_t i = 0; i < bytes / 4; ++i) {
                if (!std::isfinite(f[i])) {
                    return false;
                }
            }
            return true;
        };
        return floats(positions.data(), positions.size() * sizeof(positions[0])) &&
               floats(velocities.data(), velocities.size() * sizeof(velocities[0])) &&
               floats(displacements.data(), displacements.size() * sizeof(displacements[0])) &&
               floats(corrections.data(), corrections.size() * sizeof(corrections[0])) &&
               floats(constraints.data(), constraints.size()) && floats(impulses.data(), impulses.size()) &&
               floats(spies.data(), spies.size());
    }

    std::vector<MainMemoryBodyPosition> positions = std::vector<MainMemoryBodyPosition>(kBodies);
    std::vector<MainMemoryBodyVelocity> velocities = std::vector<MainMemoryBodyVelocity>(kBodies);
    std::vector<MainMemoryBodyVelocity> accelerations = std::vector<MainMemoryBodyVelocity>(kBodies);
    std::vector<MainMemoryBodyVelocity> displacements = std::vector<MainMemoryBodyVelocity>(kBodies);
    std::vector<MainMemoryBodyVelocity> corrections = std::vector<MainMemoryBodyVelocity>(kBodies);
    std::vector<MainMemoryBodyInertia> inertias = std::vector<MainMemoryBodyInertia>(kBodies);
    std::vector<MainMemoryContact> contacts = std::vector<MainMemoryContact>(kEntries);
    std::vector<MainMemoryContactCoefficients> coefficients = std::vector<MainMemoryContactCoefficients>(kEntries);
    std::vector<u8> sched = std::vector<u8>(Schedulings::Bytes(kEntries));
    std::vector<u8> constraints = std::vector<u8>(ContactAndPenetrationTwoBodyConstraints::Bytes(kEntries));
    std::vector<u8> impulses = std::vector<u8>(ContactAndPenetrationImpulses::Bytes(kEntries));
    std::vector<u8> spies = std::vector<u8>(ContactSpies::Bytes(kEntries));
    std::vector<u8> limits = std::vector<u8>(MainMemoryBodyLimits::Bytes(kBodies));
    float dt[1] = {0.1f};
    float relaxation[1] = {1.0f};
    u32 bodyCounts[4] = {4, 4, 2, 2};
};

TEST(ContactSolve, PenetratingContactAtRestPushesApart) {
    // Body 1 at the origin on the static body 4; the contact at its centre, 0.1 deep: K = 1, so the
    // first pass gives P = d and p = mn dn = 0.1, and moves body 1 up by 0.1 in both streams.
    Streams s;
    s.Contact(1, 1, 4, {0, 0, 0}, {0, 0.1f, 0}, {0, 1, 0});
    s.Schedule(0, 1, 1, 4);
    s.Schedule(1, 0, 0, 0);
    s.Compile(2);
    s.Solve(2);
    ExpectNear(s.P(0), {0, 0.1f, 0});
    EXPECT_NEAR(s.Pen(0), 0.1f, kTol);
    ExpectNear(s.displacements[1].mLinear, {0, 0.1f, 0});
    ExpectNear(s.corrections[1].mLinear, {0, 0.1f, 0});
    // The second pass sees the penetration already corrected: the displacement (which would become
    // velocity) goes back to zero, the correction stays; a third pass changes nothing.
    for (u32 pass = 0; pass < 2; ++pass) {
        s.Solve(2);
        ExpectNear(s.P(0), {0, 0, 0});
        ExpectNear(s.displacements[1].mLinear, {0, 0, 0});
        ExpectNear(s.corrections[1].mLinear, {0, 0.1f, 0});
        EXPECT_NEAR(s.Pen(0), 0.1f, kTol);
    }
    EXPECT_TRUE(s.NullBodyIsZero());
}

TEST(ContactSolve, FrictionAndTheUnilateralNormal) {
    struct Case {
        const char* name;
        Vector3 d;
        Vector3 expected;
        float penetration;
    };
    // mus 0.5, mud 0.3; K = 1 so the unprojected impulse is d.
    const Case cases[] = {
        {"sticking stays whole", {0.02f, 0.1f, 0}, {0.02f, 0.1f, 0}, 0.1f},
        {"sliding is scaled to mud Pn", {0.5f, 0.1f, 0.0f}, {0.03f, 0.1f, 0}, 0.1f},
        {"sliding in two directions", {0.3f, 0.1f, 0.4f}, {0.018f, 0.1f, 0.024f}, 0.1f},
        {"a pulling impulse is dropped", {0.5f, -0.1f, 0}, {0, 0, 0}, 0.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        s.Contact(1, 1, 4, {0, 0, 0}, c.d, {0, 1, 0});
        s.Schedule(0, 1, 1, 4);
        s.Schedule(1, 0, 0, 0);
        s.Compile(2);
        s.Solve(2);
        ExpectNear(s.P(0), c.expected);
        EXPECT_NEAR(s.Pen(0), c.penetration, kTol);
        const Vector3 p = s.P(0);
        const Vector3 t{p.x, 0, p.z};
        if (c.d.x > 0.1f) {
            EXPECT_NEAR(std::sqrt(kv::math::fpu::Dot(t, t)), 0.3f * p.y, kTol);  // exactly mud Pn
        }
    }
}

TEST(ContactSolve, RestitutionShiftsTheTargetOnlyWhenClosingAndAhead) {
    struct Case {
        const char* name;
        float dn;
        float velocityA;  // along the normal
        float targetY;
    };
    // e = 0.5, dt = 0.1, u.n = -vA.
    const Case cases[] = {
        {"closing, predicted ahead", 0.1f, -2.0f, 0.1f + 0.2f + 0.1f},  // X.n = 0.3, b = -0.1
        {"closing, predicted behind", -1.0f, -2.0f, -0.8f},             // X.n < 0: no shift
        {"separating", 0.1f, 2.0f, 0.1f - 0.2f},                        // e u.n < 0: no shift
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        s.velocities[1].mLinear = {0, c.velocityA, 0};
        s.Contact(1, 1, 4, {0, 0, 0}, {0, c.dn, 0}, {0, 1, 0}, 0.5f, 0.3f, 0.5f);
        s.Schedule(0, 1, 1, 4);
        s.Schedule(1, 0, 0, 0);
        s.Compile(2);
        EXPECT_NEAR(s.Constraints().GetF(0, kCTarget + 1), c.targetY, 1e-5f);
    }
}

TEST(ContactSolve, LeverArmsGiveTheHandComputedMatrix) {
    // Point 1 to the side of body 1's centre, static B: K = m I + |r|^2 I - r r^T = diag(1, 2, 2).
    // n = (0, 1, 0) is already an eigenvector, so K^-1 = diag(1, 1/2, 1/2) and mn = 1/2.
    Streams s;
    s.Contact(1, 1, 4, {1, 0, 0}, {1, 0.2f, 0}, {0, 1, 0});
    s.Schedule(0, 1, 1, 4);
    s.Schedule(1, 0, 0, 0);
    s.Compile(2);
    const auto c = s.Constraints();
    EXPECT_NEAR(c.GetF(0, kCKinv + 0), 1.0f, kTol);
    EXPECT_NEAR(c.GetF(0, kCKinv + 3), 0.5f, kTol);
    EXPECT_NEAR(c.GetF(0, kCKinv + 5), 0.5f, kTol);
    EXPECT_NEAR(c.GetF(0, kCMnDn), 0.5f * 0.2f, kTol);
    s.Solve(2);
    ExpectNear(s.P(0), {0, 0.1f, 0});
    // Body 1 rises by m P and turns by I (r x P) = (0, 0, 0.1).
    ExpectNear(s.displacements[1].mLinear, {0, 0.1f, 0});
    ExpectNear(s.displacements[1].mAngular, {0, 0, 0.1f});
}

TEST(ContactSolve, NonDynamicSidesWriteOnlyZerosToTheNullBody) {
    // Body 3 is frozen: its record carries a mass, but it does not move this step.
    Streams s;
    s.Contact(1, 1, 3, {0, 0, 0}, {0, 0.1f, 0}, {0, 1, 0});
    s.Contact(2, 2, 4, {1, 0, 0}, {1, 0.1f, 0}, {0, 1, 0});
    s.positions[2].mPosition = {1, 0, 0};
    s.Schedule(0, 1, 1, 3);
    s.Schedule(1, 2, 2, 4);
    s.Compile(2);
    EXPECT_EQ(s.Constraints().GetU(0, kCDynB), 0u);
    EXPECT_EQ(s.Constraints().GetF(0, kCMassB), 0.0f);
    s.Solve(2);
    EXPECT_GT(s.P(0).y, 0.0f);
    EXPECT_TRUE(s.NullBodyIsZero());
    for (u32 pass = 0; pass < 4; ++pass) {
        s.Solve(2);
    }
    EXPECT_TRUE(s.NullBodyIsZero());
    ExpectNear(s.corrections[1].mLinear, {0, 0.1f, 0}, 1e-5f);
}

TEST(ContactSolve, DegenerateRowsGiveExactZerosAndFiniteStreams) {
    struct Case {
        const char* name;
        void (*setUp)(Streams&);
    };
    const Case cases[] = {
        {"dummy contact", [](Streams& s) { s.contacts[0].mDirection = {1, 0, 0}; s.Schedule(0, 0, 0, 0); }},
        {"blank entry over a real contact",
         [](Streams& s) {
             s.Contact(1, 1, 2, {0, 0, 0}, {0, 1, 0}, {0, 1, 0});
             s.Schedule(0, 0, 0, 0);
         }},
        {"zero inverse masses and inertias",
         [](Streams& s) {
             s.Contact(1, 1, 4, {0, 0, 0}, {0, 1, 0}, {0, 1, 0});
             s.contacts[1].mInverseMassA = 0;
             s.contacts[1].mInverseInertiaA = {};
             s.Schedule(0, 1, 1, 4);
         }},
        {"zero determinant",
         [](Streams& s) {
             // No mass and a lever arm along the normal: K = diag(0, 1, 1).
             s.Contact(1, 1, 4, {1, 0, 0}, {1.5f, 0, 0}, {1, 0, 0});
             s.contacts[1].mInverseMassA = 0;
             s.Schedule(0, 1, 1, 4);
         }},
        {"zero normal",
         [](Streams& s) {
             s.Contact(1, 1, 4, {0, 0, 0}, {0.2f, 0.3f, 0}, {0, 0, 0});
             s.Schedule(0, 1, 1, 4);
         }},
        {"no friction at all",
         [](Streams& s) {
             s.Contact(1, 1, 4, {0, 0, 0}, {0, 0, 0}, {0, 1, 0}, 0.0f, 0.0f);
             s.Schedule(0, 1, 1, 4);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Streams s;
        c.setUp(s);
        s.Schedule(1, 0, 0, 0);
        // Four entries (two blank after the pair) are compiled four lanes at once, two one by one.
        for (u32 count : {4u, 2u}) {
            s.Compile(count);
            for (u32 pass = 0; pass < 3; ++pass) {
                s.Solve(count);
            }
            for (u32 i = 0; i < count; ++i) {
                EXPECT_EQ(s.P(i), (Vector3{0, 0, 0}));
                EXPECT_EQ(s.Pen(i), 0.0f);
            }
        }
        EXPECT_EQ(SpyContactAndPenetrationTwoBody({s.spies.data()}, s.Constraints(), s.Impulses(), s.dt, 2), 0u);
        s.Limits().SetF(1, kMaxOmega, 1e30f);
        s.Limits().SetF(1, kMaxVelocity, 1e30f);
        DynamicUpdateFullCorrection({s.positions.data()}, {s.velocities.data()}, {s.accelerations.data()}, s.Limits(),
                                    {s.displacements.data()}, {s.corrections.data()}, s.dt, s.bodyCounts);
        EXPECT_TRUE(s.NullBodyIsZero());
        EXPECT_TRUE(s.AllFinite());
    }
}

namespace {

// Random contacts among moving, keyframed, frozen and static bodies and degenerate ones (no mass and a lever arm
// along the normal, a zero normal, both sides one body), scheduled in contact order.
void RandomContacts(Streams& s, std::mt19937& rng) {
    s.bodyCounts[2] = 3;  // body 3 keyframed: it moves, but takes no impulse
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const auto vec = [&](float scale) { return Vector3{unit(rng) * scale, unit(rng) * scale, unit(rng) * scale}; };
    for (u32 b = 1; b < Streams::kBodies; ++b) {
        s.positions[b].mPosition = vec(2);
        s.velocities[b] = {vec(3), vec(3)};
        s.accelerations[b] = {vec(1), {0, -9.8f, 0}};
    }
    for (u32 k = 0; k < Streams::kEntries; ++k) {
        const u32 a = 1 + rng() % 4;
        const u32 b = k == 5 ? a : rng() % 5;
        const Vector3 onA = s.positions[a].mPosition + vec(0.5f);
        s.Contact(k, a, b, onA, onA + vec(0.05f), kv::math::fpu::Normalize(vec(1) + Vector3{0, 1.5f, 0}),
                  std::fabs(unit(rng)), std::fabs(unit(rng)), 0.5f * std::fabs(unit(rng)));
        s.contacts[k].mInverseInertiaA = {std::fabs(unit(rng)) + 0.1f, 0.1f * unit(rng), 0.1f * unit(rng),
                                          std::fabs(unit(rng)) + 0.1f, 0.1f * unit(rng), std::fabs(unit(rng)) + 0.1f};
        if (k == 2) {
            s.Contact(k, a, 4, {1, 0, 0}, {1.5f, 0, 0}, {1, 0, 0});
            s.contacts[k].mInverseMassA = 0;
        } else if (k == 6) {
            s.contacts[k].mDirection = {0, 0, 0};
        }
        s.Schedule(k, k, a, b);
    }
}

// The records' contacts 1.. as the contact generator keeps them, every byte the compile must not read
// all ones (a NaN wherever a float is read from it).
std::vector<kv::physics::Contact> InPlace(const Streams& s) {
    std::vector<kv::physics::Contact> placed(Streams::kEntries - 1);
    std::memset(static_cast<void*>(placed.data()), 0xff, placed.size() * sizeof(placed[0]));
    for (u32 k = 1; k < Streams::kEntries; ++k) {
        const MainMemoryContact& r = s.contacts[k];
        kv::physics::Contact& c = placed[k - 1];
        c.mPositionOnA = r.mPointOnA;
        c.mPositionOnB = r.mPointOnB;
        c.mNormal = r.mDirection;
        c.mBodyAInvm = r.mInverseMassA;
        c.mBodyBInvm = r.mInverseMassB;
        c.mBodyAIfull = {r.mInverseInertiaA.xx, r.mInverseInertiaA.xy, r.mInverseInertiaA.xz};
        c.mBodyAIsplt = {r.mInverseInertiaA.zz, r.mInverseInertiaA.yy, r.mInverseInertiaA.yz};
        c.mBodyBIfull = {r.mInverseInertiaB.xx, r.mInverseInertiaB.xy, r.mInverseInertiaB.xz};
        c.mBodyBIsplt = {r.mInverseInertiaB.zz, r.mInverseInertiaB.yy, r.mInverseInertiaB.yz};
        c.mMus = s.coefficients[k].mStaticFriction;
        c.mMud = s.coefficients[k].mDynamicFriction;
        c.mRes = s.coefficients[k].mRestitution;
    }
    return placed;
}

// Compiling from the contacts where they lie gives, byte for byte, the blocks, waves, wave ends and
// entry lanes that compiling from their records gives, the null pair's (index 0) included; over a kept
// order too.
void ExpectTheSameBlocksFromTheContactsInPlace(const Streams& from, u32 count, bool wide) {
    constexpr u32 kCapacity = 16;
    constexpr u32 kTable = 32;
    Streams s = from;
    s.contacts[0] = {};
    s.contacts[0].mDirection = {1, 0, 0};
    s.coefficients[0] = {};
    // Each of B's fields unlike A's, so that no field can stand in for another.
    for (u32 k = 1; k < Streams::kEntries; ++k) {
        MainMemoryContact& c = s.contacts[k];
        if (c.mInverseMassB != 0.0f) {
            c.mInverseMassB = 0.75f;
            c.mInverseInertiaB = {1.1f, 0.05f * float(k), -0.03f, 0.9f, 0.02f, 0.7f + 0.01f * float(k)};
        }
    }
    std::vector<kv::physics::Contact> placed = InPlace(s);
    struct Out {
        std::vector<ContactRowBlock> blocks = std::vector<ContactRowBlock>(kCapacity);
        std::vector<u32> order = std::vector<u32>(2 * Streams::kEntries), table = std::vector<u32>(kTable),
                         lanes = std::vector<u32>(Streams::kEntries, ~0u);
        u32 waves = 0, made = 0;
        Out() { std::memset(static_cast<void*>(blocks.data()), 0xa5, kCapacity * sizeof(ContactRowBlock)); }
    };
    Out records, inPlace;
    for (bool kept : {false, true}) {
        SCOPED_TRACE(::testing::Message() << "in place" << (kept ? ", over a kept order" : "") << (wide ? ", wide" : ""));
        if (kept) {
            // The next step: the same pairs, the contacts and bodies moved on.
            for (u32 k = 1; k < Streams::kEntries; ++k) {
                s.contacts[k].mPointOnB += Vector3{0.01f, -0.02f, 0.005f} * float(k);
                s.coefficients[k].mDynamicFriction *= 0.5f;
            }
            s.positions[1].mPosition += Vector3{0.1f, 0.2f, -0.1f};
            placed = InPlace(s);
        }
        records.made = CompileContactBlocks(records.blocks.data(), kCapacity, records.order.data(), records.table.data(),
                                            kTable, &records.waves, records.lanes.data(), {s.contacts.data()},
                                            {s.coefficients.data()}, {s.positions.data()}, {s.velocities.data()},
                                            {s.accelerations.data()}, s.Sched(), s.dt, s.bodyCounts, count, kept);
        inPlace.made = CompileContactBlocks(inPlace.blocks.data(), kCapacity, inPlace.order.data(), inPlace.table.data(),
                                            kTable, &inPlace.waves, inPlace.lanes.data(),
                                            ContactsInPlace{reinterpret_cast<const u8*>(placed.data()),
                                                            u32{sizeof(kv::physics::Contact)}},
                                            {s.positions.data()}, {s.velocities.data()}, {s.accelerations.data()}, s.Sched(),
                                            s.dt, s.bodyCounts, count, kept);
        ASSERT_GT(records.made, 0u);
        ASSERT_EQ(inPlace.made, records.made);
        ASSERT_EQ(inPlace.waves, records.waves);
        EXPECT_EQ(inPlace.table, records.table);
        EXPECT_EQ(inPlace.order, records.order);
        EXPECT_EQ(inPlace.lanes, records.lanes);
        EXPECT_EQ(std::memcmp(inPlace.blocks.data(), records.blocks.data(), kCapacity * sizeof(ContactRowBlock)), 0);
    }
}

}  // namespace

// Entries are compiled four at a time and the rest one by one: each entry gets the same bits either
// way.
TEST(ContactSolve, AnEntryCompilesToTheSameBitsInAGroupOfFourAsAlone) {
    std::mt19937 rng(5);
    for (u32 round = 0; round < 50; ++round) {
        Streams s;
        RandomContacts(s, rng);
        s.Compile(Streams::kEntries);
        for (u32 k = 0; k < Streams::kEntries; ++k) {
            Streams alone = s;
            alone.Schedule(0, k, s.Sched().GetU(k, kSchedBodyA), s.Sched().GetU(k, kSchedBodyB));
            alone.Schedule(1, 0, 0, 0);
            alone.Compile(2);
            for (u32 f = 0; f < kContactFields; ++f) {
                ASSERT_EQ(alone.Constraints().GetU(0, f), s.Constraints().GetU(k, f))
                    << "round " << round << ", entry " << k << ", field " << f;
            }
        }
    }
}

// Compiling straight into the passes' blocks (a block's eight lanes at once where the processor has
// 256-bit vectors, and four at a time without) gives the blocks, wave ends and waves that compiling the
// stream, ordering it and gathering it give, byte for byte, and leaves the stream alone; each entry's
// lane names where it went. After the same passes over both, the spies read from the blocks are the
// stream's once its impulses are scattered back. Odd counts too. The contacts read where they lie give
// the blocks their records give.
TEST(ContactSolve, CompilingIntoBlocksGivesTheGatheredStreamsBlocksAndSpies) {
    std::mt19937 rng(9);
    constexpr u32 kCapacity = 16;
    constexpr u32 kTable = 32;
    u32 spiedInAll = 0;
    // The eight lanes in the build for 32 registers (where the processor has them), in the one for 16,
    // and four lanes at a time.
    for (const auto& [wide, registers32] : {std::pair{true, true}, std::pair{true, false}, std::pair{false, false}}) {
        const bool before = AllowWideContactSolve(wide);
        const bool registersBefore = AllowWideContactRegisters(registers32);
        for (u32 round = 0; round < 40; ++round) {
            Streams s;
            RandomContacts(s, rng);
            const u32 count = Streams::kEntries - round % 2;
            Streams direct = s;
            std::vector<ContactRowBlock> blocks(kCapacity);
            std::memset(blocks.data(), 0xa5, kCapacity * sizeof(ContactRowBlock));
            std::vector<u32> order(2 * Streams::kEntries), table(kTable), lanes(Streams::kEntries, ~0u);
            u32 waves = 0;
            const u32 made = CompileContactBlocks(blocks.data(), kCapacity, order.data(), table.data(), kTable, &waves,
                                                  lanes.data(), {direct.contacts.data()}, {direct.coefficients.data()},
                                                  {direct.positions.data()}, {direct.velocities.data()},
                                                  {direct.accelerations.data()}, direct.Sched(), direct.dt, direct.bodyCounts,
                                                  count);
            ExpectTheSameBlocksFromTheContactsInPlace(s, count, wide);
            s.Compile(count);
            std::vector<ContactRowBlock> gathered(kCapacity);
            std::vector<u32> order2(2 * Streams::kEntries), table2(kTable);
            u32 waves2 = 0;
            ASSERT_TRUE(OrderContactRows(order2.data(), order2.data() + Streams::kEntries, table2.data(), kTable,
                                         s.Constraints(), s.bodyCounts[3], count, &waves2));
            const u32 expected = GatherContactBlocks(gathered.data(), kCapacity, s.Constraints(), s.Impulses(),
                                                     order2.data(), table2.data(), waves2);
            SCOPED_TRACE(::testing::Message() << "round " << round << (wide ? ", wide" : "")
                                              << (registers32 ? ", 32 registers" : ""));
            ASSERT_GT(expected, 0u);
            ASSERT_EQ(made, expected);
            ASSERT_EQ(waves, waves2);
            EXPECT_TRUE(std::equal(table.begin(), table.begin() + waves + 1, table2.begin()));
            EXPECT_EQ(std::memcmp(blocks.data(), gathered.data(), made * kBlockUnitBytes), 0);
            // A block of four or fewer entries takes half a block's bytes, one of five to eight a whole
            // one, and nothing past them is written.
            u32 units = 0;
            for (u32 w = 0, start = 0; w < waves; start = order[Streams::kEntries + w], ++w) {
                const u32 entries = order[Streams::kEntries + w] - start;
                ASSERT_LE(entries, 8u);
                units += entries <= 4 ? 1 : 2;
            }
            EXPECT_EQ(made, units);
            // Every block lies on 32 bytes, also one after a wave's block of four.
            ForEachContactBlock(blocks.data(), table.data(), waves, [](const ContactBlockAt& block) {
                EXPECT_EQ(reinterpret_cast<uintptr_t>(block.at) % 32, 0u);
            });
            const u8* bytes = reinterpret_cast<const u8*>(blocks.data());
            EXPECT_TRUE(std::all_of(bytes + made * kBlockUnitBytes, bytes + kCapacity * sizeof(ContactRowBlock),
                                    [](u8 b) { return b == 0xa5; }));
            EXPECT_EQ(direct.constraints, Streams().constraints);
            EXPECT_EQ(direct.impulses, Streams().impulses);
            const u32 n = (count + 1) & ~1u;
            for (u32 e = 0; e < n; ++e) {
                ASSERT_LT(lanes[e] & ~kFourLaneBlock, made * kBlockLanes);
                u32 lane = 0;
                EXPECT_EQ(BlockOfLane(blocks.data(), lanes[e], lane).Entry()[lane], e);
            }

            std::vector<BlockBodyMotion> motions(4 * Streams::kBodies);
            const auto toBlocks = [&](Streams& t, BlockBodyMotion* m) {
                ToBlockBodies({m}, {t.displacements.data()}, Streams::kBodies);
                ToBlockBodies({m + Streams::kBodies}, {t.corrections.data()}, Streams::kBodies);
            };
            toBlocks(direct, motions.data());
            toBlocks(s, motions.data() + 2 * Streams::kBodies);
            for (u32 pass = 0; pass < 3; ++pass) {
                SolveContactBlocks(blocks.data(), table.data(), waves, {motions.data()}, {motions.data() + Streams::kBodies},
                                   direct.relaxation);
                SolveContactBlocks(gathered.data(), table2.data(), waves2, {motions.data() + 2 * Streams::kBodies},
                                   {motions.data() + 3 * Streams::kBodies}, s.relaxation);
            }
            ScatterContactBlocks(gathered.data(), table2.data(), waves2, s.Impulses());
            const u32 spied = SpyContactAndPenetrationTwoBody({s.spies.data()}, s.Constraints(), s.Impulses(), s.dt, count);
            spiedInAll += spied;
            EXPECT_EQ(SpyContactBlocks({direct.spies.data()}, blocks.data(), lanes.data(), direct.Sched(), direct.dt, count),
                      spied);
            EXPECT_EQ(std::memcmp(direct.spies.data(), s.spies.data(), ContactSpies::Bytes((spied + 1) & ~1u)), 0);
        }
        AllowWideContactSolve(before);
        AllowWideContactRegisters(registersBefore);
    }
    EXPECT_GT(spiedInAll, 200u);  // most rounds push with most of their eight entries
    // Too few blocks: nothing compiled, the caller compiles the stream alone.
    Streams s;
    RandomContacts(s, rng);
    ContactRowBlock one;
    u32 order[2 * Streams::kEntries], table[kTable], lanes[Streams::kEntries], waves = 0;
    EXPECT_EQ(CompileContactBlocks(&one, 1, order, table, kTable, &waves, lanes, {s.contacts.data()},
                                   {s.coefficients.data()}, {s.positions.data()}, {s.velocities.data()},
                                   {s.accelerations.data()}, s.Sched(), s.dt, s.bodyCounts, Streams::kEntries),
              0u);
}

// A step that keeps the schedule keeps the compile's order, waves, entry lanes and the blocks' bodies:
// compiling new numbers over what the last compile left gives what compiling them afresh gives, and
// leaves it all for the next.
TEST(ContactSolve, CompilingOverAKeptOrderGivesAFreshCompilesBlocks) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    constexpr u32 kCapacity = 16;
    constexpr u32 kTable = 32;
    for (u32 round = 0; round < 20; ++round) {
        Streams s;
        RandomContacts(s, rng);
        const u32 count = Streams::kEntries - round % 2;
        std::vector<ContactRowBlock> blocks(kCapacity);
        std::vector<u32> order(2 * Streams::kEntries), table(kTable), lanes(Streams::kEntries);
        u32 waves = 0;
        const auto compile = [&](Streams& t, ContactRowBlock* into, u32* o, u32* w, u32* n, u32* l, bool kept) {
            return CompileContactBlocks(into, kCapacity, o, w, kTable, n, l, {t.contacts.data()}, {t.coefficients.data()},
                                        {t.positions.data()}, {t.velocities.data()}, {t.accelerations.data()}, t.Sched(),
                                        t.dt, t.bodyCounts, count, kept);
        };
        ASSERT_GT(compile(s, blocks.data(), order.data(), table.data(), &waves, lanes.data(), false), 0u);
        // Three later steps: the same pairs, the bodies moved on, the blocks solved in between.
        for (u32 step = 0; step < 3; ++step) {
            std::vector<BlockBodyMotion> motions(2 * Streams::kBodies);
            SolveContactBlocks(blocks.data(), table.data(), waves, {motions.data()}, {motions.data() + Streams::kBodies},
                               s.relaxation);
            for (u32 b = 1; b < Streams::kBodies; ++b) {
                s.positions[b].mPosition += Vector3{unit(rng), unit(rng), unit(rng)} * 0.1f;
                s.velocities[b].mLinear = s.velocities[b].mLinear * 0.5f + Vector3{unit(rng), 0, unit(rng)};
            }
            for (u32 k = 0; k < Streams::kEntries; ++k) {
                s.coefficients[k].mDynamicFriction = std::fabs(unit(rng));
            }
            Streams fresh = s;
            std::vector<ContactRowBlock> expected(kCapacity);
            std::vector<u32> order2(2 * Streams::kEntries), table2(kTable), lanes2(Streams::kEntries);
            u32 waves2 = 0;
            const u32 want = compile(fresh, expected.data(), order2.data(), table2.data(), &waves2, lanes2.data(), false);
            const u32 made = compile(s, blocks.data(), order.data(), table.data(), &waves, lanes.data(), true);
            SCOPED_TRACE(::testing::Message() << "round " << round << ", step " << step);
            ASSERT_GT(want, 0u);
            ASSERT_EQ(made, want);
            ASSERT_EQ(waves, waves2);
            EXPECT_TRUE(std::equal(table.begin(), table.begin() + waves + 1, table2.begin()));
            EXPECT_TRUE(std::equal(order.begin(), order.begin() + count, order2.begin()));
            EXPECT_TRUE(std::equal(lanes.begin(), lanes.begin() + count, lanes2.begin()));
            EXPECT_EQ(std::memcmp(blocks.data(), expected.data(), made * kBlockUnitBytes), 0);
        }
    }
}

TEST(ContactSolve, SpiesPackThePushingContacts) {
    Streams s;
    s.positions[2].mPosition = {5, 0, 0};
    s.Contact(1, 1, 4, {0, 0, 0}, {0, 0.1f, 0}, {0, 1, 0});
    s.Contact(2, 2, 4, {5, 0, 0}, {5, -0.1f, 0}, {0, 1, 0});  // separated: no push
    s.Schedule(0, 1, 1, 4);
    s.Schedule(1, 2, 2, 4);
    s.Compile(2);
    s.Solve(2);
    ContactSpies spies{s.spies.data()};
    ASSERT_EQ(SpyContactAndPenetrationTwoBody(spies, s.Constraints(), s.Impulses(), s.dt, 2), 1u);
    EXPECT_EQ(spies.GetU(0, kSIndex), 1u);
    ExpectNear(spies.GetV(0, kSNormalForce), {0, 0.1f / 0.01f, 0}, 1e-4f);
    ExpectNear(spies.GetV(0, kSFriction), {0, 0, 0});
    // An odd count fills the free lane with a copy of the last entry.
    EXPECT_EQ(spies.GetU(1, kSIndex), 1u);
    ExpectNear(spies.GetV(1, kSNormalForce), {0, 10.0f, 0}, 1e-4f);
}

// [Integrator]

struct OneBody {
    OneBody() {
        limits.SetF(1, kMaxOmega, 1e30f);
        limits.SetF(1, kMaxVelocity, 1e30f);
    }
    void Step() {
        DynamicUpdateFullCorrection({s.positions.data()}, {s.velocities.data()}, {s.accelerations.data()}, limits,
                                    {s.displacements.data()}, {s.corrections.data()}, s.dt, s.bodyCounts);
    }
    Streams s;
    MainMemoryBodyLimits limits = s.Limits();
};

TEST(Integrator, ABodyAtRestStaysExactlyAtRest) {
    OneBody b;
    b.s.positions[1].mPosition = {1, 2, 3};
    b.s.positions[1].SetAngular(0.5f, 0.5f, 0.5f, 0.5f);
    const MainMemoryBodyPosition before = b.s.positions[1];
    b.Step();
    EXPECT_EQ(std::memcmp(&before, &b.s.positions[1], sizeof before), 0);
    EXPECT_EQ(b.s.velocities[1].mLinear, (Vector3{0, 0, 0}));
    EXPECT_EQ(b.s.velocities[1].mAngular, (Vector3{0, 0, 0}));
}

TEST(Integrator, GravityDragAndSpeedLimits) {
    {
        SCOPED_TRACE("free fall: v += dt a, p += dt v");
        OneBody b;
        b.s.accelerations[1].mLinear = {0, -10, 0};
        b.Step();
        ExpectNear(b.s.velocities[1].mLinear, {0, -1, 0}, 1e-5f);
        ExpectNear(b.s.positions[1].mPosition, {0, -0.1f, 0}, 1e-6f);
    }
    {
        SCOPED_TRACE("drag at 1/dt stops the body");
        OneBody b;
        b.s.velocities[1] = {{1, 2, 3}, {4, 5, 6}};
        b.limits.SetF(1, kAngularDrag, 10.0f);
        b.limits.SetF(1, kLinearDrag, 25.0f);
        b.Step();
        EXPECT_EQ(b.s.velocities[1].mLinear, (Vector3{0, 0, 0}));
        EXPECT_EQ(b.s.velocities[1].mAngular, (Vector3{0, 0, 0}));
        ExpectNear(b.s.positions[1].mPosition, {0.4f, 0.5f, 0.6f});
    }
    {
        SCOPED_TRACE("half drag halves the velocity");
        OneBody b;
        b.s.velocities[1].mLinear = {4, 0, 0};
        b.limits.SetF(1, kLinearDrag, 5.0f);
        b.Step();
        ExpectNear(b.s.velocities[1].mLinear, {2, 0, 0}, 1e-5f);
    }
    {
        SCOPED_TRACE("speeds clamp to exactly the maximum, same direction");
        OneBody b;
        b.s.velocities[1] = {{0, 0, 3}, {30, 40, 0}};
        b.limits.SetF(1, kMaxVelocity, 10.0f);
        b.limits.SetF(1, kMaxOmega, 2.0f);
        b.Step();
        ExpectNear(b.s.velocities[1].mLinear, {6, 8, 0}, 1e-5f);
        EXPECT_NEAR(std::sqrt(kv::math::fpu::Dot(b.s.velocities[1].mLinear, b.s.velocities[1].mLinear)), 10.0f, 1e-5f);
        ExpectNear(b.s.velocities[1].mAngular, {0, 0, 2}, 1e-6f);
    }
    {
        SCOPED_TRACE("corrections move without adding velocity");
        OneBody b;
        b.s.corrections[1].mLinear = {0, 0.5f, 0};
        b.Step();
        ExpectNear(b.s.positions[1].mPosition, {0, 0.5f, 0});
        EXPECT_EQ(b.s.velocities[1].mLinear, (Vector3{0, 0, 0}));
    }
    {
        SCOPED_TRACE("a turn about y by dt w stays a unit quaternion");
        OneBody b;
        b.s.velocities[1].mAngular = {0, 1, 0};
        b.Step();
        const MainMemoryBodyPosition& p = b.s.positions[1];
        EXPECT_NEAR(p.mW * p.mW + p.mX * p.mX + p.mY * p.mY + p.mZ * p.mZ, 1.0f, 1e-6f);
        EXPECT_NEAR(p.mY / p.mW, 0.05f, 1e-6f);  // h = dt w / 2
        ExpectNear(b.s.velocities[1].mAngular, {0, 1, 0}, 1e-5f);
    }
}

}  // namespace
