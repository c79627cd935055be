// The physics helper: filter words, the part definition it prepares and the bodies it builds.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "kv/collision/PrimitiveVolumes.h"
#include "physics/KVPhysicsManager.h"
#include "physics/PhysicsHelper.h"
#include "physics_manager_fixture.h"

namespace {

using kv::physics::Vector3;

// The layout these words show: group in bits 16 to 31, don't-collide group in 12 to 15,
// don't-collide in 8 to 11 and identifier in 0 to 7. The arguments come in another order: group,
// identifier, don't-collide, don't-collide group. So (3, 7, 2, 4) packs to 0x00034207.
TEST(PhysicsHelperFilters, WordsPackAndUnpackByField) {
    EXPECT_EQ(PhysicsHelper::GetCollisionFilter(1, 5, 0, 0), 0x10005u);
    EXPECT_EQ(PhysicsHelper::GetCollisionFilter(3, 7, 2, 4), 0x00034207u);
    EXPECT_EQ(PhysicsHelper::GetCollisionFilter(0xFFFF, 0xFF, 0xF, 0xF), 0xFFFFFFFFu);

    // The last four words fill one field each with ones, so a wrong shift or mask would spill into
    // a neighbour that must read 0.
    struct Case {
        u32 word, group, dontCollideGroup, dontCollide, identifier;
    } cases[] = {
        {0x00034207, 3, 4, 2, 7},
        {0x00030008, 3, 0, 0, 8},
        {0xFFFF0000, 0xFFFF, 0, 0, 0},
        {0x0000F000, 0, 0xF, 0, 0},
        {0x00000F00, 0, 0, 0xF, 0},
        {0x000000FF, 0, 0, 0, 0xFF},
    };
    for (const Case& c : cases) {
        CollisionFilterInfo info;
        // The or of the fields is 0 only if every one of them starts at 0.
        EXPECT_EQ(info.m_CollisionGroup | info.m_DontCollideGroup | info.m_DontCollide | info.m_CollisionIdentifier, 0u);
        PhysicsHelper::InterpretCollisionFilter(c.word, info);
        EXPECT_EQ(info.m_CollisionGroup, c.group) << std::hex << c.word;
        EXPECT_EQ(info.m_DontCollideGroup, c.dontCollideGroup) << std::hex << c.word;
        EXPECT_EQ(info.m_DontCollide, c.dontCollide) << std::hex << c.word;
        EXPECT_EQ(info.m_CollisionIdentifier, c.identifier) << std::hex << c.word;
    }

    // The value is the place of the lowest set bit among the low 16, counted from 1, or 0 if there
    // is none. 0x0006 has bits 1 and 2 and gives 2; 0x18000 has bits 15 and 16 and gives 16;
    // 0x10000 has only bit 16, which is out of range, and gives 0.
    struct Mask {
        u32 mask, value;
    } masks[] = {{0x0008, 4}, {0x10000, 0}, {0, 0}, {1, 1}, {0x8000, 16}, {0x0006, 2}, {0x18000, 16}};
    for (const Mask& m : masks) {
        EXPECT_EQ(PhysicsHelper::GetDontCollideGroupValue(m.mask), m.value) << std::hex << m.mask;
    }
}

class PhysicsHelperTest : public PhysicsTest::ManagerFixture {
protected:
    static cMatrix At(float x, float y, float z) {
        cMatrix m;
        m.BuildIdentity();
        m.wa = cVector(x, y, z, 1.0f);
        return m;
    }
    static void ExpectNear(const Vector3& a, const Vector3& b, float tolerance = 1e-5f) {
        EXPECT_NEAR(a.x, b.x, tolerance);
        EXPECT_NEAR(a.y, b.y, tolerance);
        EXPECT_NEAR(a.z, b.z, tolerance);
    }
};

TEST_F(PhysicsHelperTest, PartDefinitionTakesTheParametersWithinTheirCaps) {
    const RigidBodyParameters defaults;
    EXPECT_EQ(defaults.m_CollisionFilter, 0u);
    EXPECT_EQ(defaults.m_Mass, 10.0f);
    EXPECT_EQ(defaults.m_Friction, 0.4f);
    EXPECT_EQ(defaults.m_Restitution + defaults.m_LinearDamping + defaults.m_AngularDamping, 0.0f);
    EXPECT_EQ(defaults.m_OffsetX + defaults.m_OffsetY + defaults.m_OffsetZ, 0.0f);
    EXPECT_FALSE(defaults.m_CharacterInertia);

    // The rows are the defaults, all four values over their caps, values exactly on the caps, and
    // one damping over while the other is not. The caps are 255 for friction, 1 for restitution
    // and 25 for each damping.
    struct Case {
        float friction, restitution, linear, angular;
        float expectFriction, expectRestitution, expectLinear, expectAngular;
    } cases[] = {
        {0.4f, 0.0f, 0.0f, 0.0f, 0.4f, 0.0f, 0.0f, 0.0f},
        {300.0f, 1.5f, 100.0f, 100.0f, 255.0f, 1.0f, 25.0f, 25.0f},  // 1 / (1/25 s)
        {255.0f, 1.0f, 25.0f, 3.0f, 255.0f, 1.0f, 25.0f, 3.0f},
        {0.7f, 0.5f, 2.0f, 26.0f, 0.7f, 0.5f, 2.0f, 25.0f},
    };
    for (const Case& c : cases) {
        KVEntity entity;
        // The volume is built in place inside the entity, and has to be there before
        // InitialisePartDefinition, which takes the inertia from its shape.
        new (&entity.m_vol) kv::collision::SphereVolume(1.0f);
        RigidBodyParameters p;
        p.m_Friction = c.friction;
        p.m_Restitution = c.restitution;
        p.m_LinearDamping = c.linear;
        p.m_AngularDamping = c.angular;
        p.InitialisePartDefinition(entity);
        const kv::physics::PartDefinition& d = *entity.GetPartDefinition();
        // The definition points at the entity's own volume and keeps no copy, so the entity has to
        // stay in place while the definition is used.
        EXPECT_EQ(d.m_volume, &entity.m_vol);
        // The one friction parameter fills both the static and the dynamic friction.
        EXPECT_FLOAT_EQ(d.m_material.GetStaticFriction(), c.expectFriction);
        EXPECT_FLOAT_EQ(d.m_material.GetDynamicFriction(), c.expectFriction);
        EXPECT_FLOAT_EQ(d.m_material.GetRestitution(), c.expectRestitution);
        EXPECT_FLOAT_EQ(d.m_inertia.mLinearDrag, c.expectLinear);
        EXPECT_FLOAT_EQ(d.m_inertia.mAngularDrag, c.expectAngular);
        // A 10 kg ball of radius 1: moment 2/5 m r^2 = 4, doubled to 8.
        EXPECT_FLOAT_EQ(d.m_inertia.mInvMass, 0.1f);
        // The inverse of the doubled moment: 1 / 8 = 0.125 about each axis.
        ExpectNear(d.m_inertia.mInvTens.GetVector3(), {0.125f, 0.125f, 0.125f});
        EXPECT_NEAR(d.m_inertia.mSpherical, 8.0f, 1e-4f);
        // Built, and not static.
        ASSERT_NE(entity.GetPart(), nullptr);
        EXPECT_EQ(d.m_isStaticBody, 0u);
        EXPECT_EQ(entity.GetPart()->m_internalFlags, 0u);
        // The part, too, refers to the inertia inside the definition.
        EXPECT_EQ(entity.GetPart()->m_inertia, &d.m_inertia);
    }
}

TEST_F(PhysicsHelperTest, SpheresAndShortCapsulesGoIntoTheWorldAtTheirOffsetPlace) {
    RigidBodyParameters p;
    p.m_CollisionFilter = 0x00034207;
    // Added to the position the caller gives, so both bodies asked for at y = 5 end up at y = 6.
    p.m_OffsetY = 1.0f;
    KVEntity sphere;
    PhysicsHelper::CreateKVSphere(sphere, cVector(2, 5, 0, 1), 0.5f, p);
    // Nothing left between the caps: a sphere of the radius.
    KVEntity capsule;
    // Total length 1 less two caps of 0.5 leaves a core of 0, which is why the type below is a
    // sphere.
    PhysicsHelper::CreateKVCapsule(capsule, cVector(0, 1, 0, 0), cVector(-2, 5, 0, 1), 0.5f, 1.0f, p, "capsule");
    EXPECT_EQ(capsule.m_vol.GetType(), kv::collision::VOLUMETYPESPHERE);
    EXPECT_FLOAT_EQ(capsule.m_vol.radius, 0.5f);
    for (KVEntity* e : {&sphere, &capsule}) {
        ASSERT_NE(e->GetAssembly(), nullptr);
        // The whole filter word becomes the assembly's group id, unchanged.
        EXPECT_EQ(e->GetAssembly()->m_groupID, 0x00034207u);
        EXPECT_TRUE(manager->GetWorld()->ContainsAssembly(*e->GetAssembly()));
        ASSERT_NE(e->GetPart()->m_body, nullptr);
    }
    // The part's stored matrix, its transform and the body's position must agree on the offset
    // place.
    ExpectNear(sphere.GetPart()->m_partTM.wAxis, {2, 6, 0});
    ExpectNear(sphere.GetPart()->GetTransform().wAxis, {2, 6, 0});
    ExpectNear(sphere.GetPart()->m_body->GetPosition(), {2, 6, 0});
    ExpectNear(capsule.GetPart()->m_body->GetPosition(), {-2, 6, 0});

    // A longer capsule keeps its core between the caps, along the given axis.
    KVEntity longCapsule;
    // The length includes the caps: (3 - 2 x 0.5) / 2 gives a half height of 1. The axis (0, 2, 0)
    // need not be of unit length; the volume's z axis comes out as (0, 1, 0).
    PhysicsHelper::CreateKVCapsule(longCapsule, cVector(0, 2, 0, 0), cVector(0, 5, 4, 1), 0.5f, 3.0f, RigidBodyParameters(),
                                   nullptr);
    // The type is asserted first, because the next line reads the data that belongs to a capsule.
    ASSERT_EQ(longCapsule.m_vol.GetType(), kv::collision::VOLUMETYPECAPSULE);
    EXPECT_FLOAT_EQ(longCapsule.m_vol.capsuleData.hh, 1.0f);
    // Shortest along x: s = y x x = -z, t = y x -z = -x.
    ExpectNear(longCapsule.m_vol.transform.zAxis, {0, 1, 0});
    ExpectNear(longCapsule.m_vol.transform.xAxis, {0, 0, -1});
    ExpectNear(longCapsule.m_vol.transform.yAxis, {-1, 0, 0});
    ExpectNear(longCapsule.GetPart()->GetTransform().wAxis, {0, 5, 4});
    // The turn towards the axis is kept in the volume and the place in the part, so only the two
    // together give the capsule's direction in the world.
    const kv::physics::Matrix44Affine world = longCapsule.m_vol.WorldTransform(&longCapsule.GetPart()->m_partTM);
    ExpectNear(world.zAxis, {0, 1, 0});
}

TEST_F(PhysicsHelperTest, BoxesKeepTheirQuarterTurnAndCylindersPointDown) {
    cMatrix turned;
    turned.BuildIdentity();
    // Half a turn about z, and a position.
    turned.xa = cVector(-1, 0, 0, 0);
    // The half turn is there to be ignored: had it been used, the placed y axis would be (0, -1,
    // 0) and not (0, 1, 0). Only the position is taken from the matrix.
    turned.ya = cVector(0, -1, 0, 0);
    turned.wa = cVector(1, 2, 3, 1);
    KVEntity box;
    PhysicsHelper::CreateKVBox(box, turned, cVector(2, 4, 6, 0), RigidBodyParameters());
    ASSERT_EQ(box.m_vol.GetType(), kv::collision::VOLUMETYPEBOX);
    // The size is given in full, (2, 4, 6), and stored as half extents, (1, 2, 3).
    EXPECT_FLOAT_EQ(box.m_vol.boxData.hx, 1.0f);
    EXPECT_FLOAT_EQ(box.m_vol.boxData.hy, 2.0f);
    EXPECT_FLOAT_EQ(box.m_vol.boxData.hz, 3.0f);
    EXPECT_FLOAT_EQ(box.m_vol.radius, 0.0f);
    // 1.57075 rad about y: x row (cos, 0, -sin), z row (sin, 0, cos).
    const float c = std::cos(1.57075f), s = std::sin(1.57075f);
    const kv::physics::Matrix44Affine placed = box.GetPart()->GetTransform();
    ExpectNear(placed.xAxis, {c, 0, -s});
    ExpectNear(placed.yAxis, {0, 1, 0});
    ExpectNear(placed.zAxis, {s, 0, c});
    ExpectNear(placed.wAxis, {1, 2, 3});
    EXPECT_TRUE(manager->GetWorld()->ContainsAssembly(*box.GetAssembly()));
    ASSERT_NE(box.GetPart()->m_body, nullptr);
    ExpectNear(box.GetPart()->m_body->GetPosition(), {1, 2, 3});

    KVEntity cylinder;
    // The vector (9, 9, 9) has no effect: the cylinder points down -y whatever is passed there.
    PhysicsHelper::CreateKVCylinder(cylinder, cVector(9, 9, 9, 0), cVector(-3, 1, 0, 1), 0.5f, 2.0f, RigidBodyParameters(),
                                    "unused");
    ASSERT_EQ(cylinder.m_vol.GetType(), kv::collision::VOLUMETYPECYLINDER);
    // Length 2 is halved to 1, while the radius of 0.5 goes in whole as the inner radius.
    EXPECT_FLOAT_EQ(cylinder.m_vol.cylinderData.hh, 1.0f);
    EXPECT_FLOAT_EQ(cylinder.m_vol.cylinderData.innerRadius, 0.5f);
    const kv::physics::Matrix44Affine part = cylinder.GetPart()->GetTransform();
    // The part itself is not turned; the direction lies in the volume's own transform, checked
    // next.
    ExpectNear(part.xAxis, {1, 0, 0});
    ExpectNear(part.wAxis, {-3, 1, 0});
    ExpectNear(cylinder.m_vol.WorldTransform(&part).zAxis, {0, -1, 0}, 1e-4f);
}

TEST_F(PhysicsHelperTest, CharacterInertiaTurnsAboutYOnly) {
    RigidBodyParameters p;
    p.m_CharacterInertia = true;
    // Runs the flag through a sphere and a box, since each has its own creation call and its own
    // moment about y.
    for (bool inserted : {true, false}) {
        KVEntity entity;
        if (inserted) {
            PhysicsHelper::CreateKVSphere(entity, cVector(0, 1, 0, 1), 1.0f, p);
        } else {
            PhysicsHelper::CreateKVBox(entity, At(0, 1, 0), cVector(2, 2, 2, 0), p);
        }
        ASSERT_NE(entity.GetPart()->m_body, nullptr);
        // Read through the body, since that is the inertia it moves with.
        const kv::physics::Inertia* inertia = entity.GetPart()->m_body->GetInertia();
        ASSERT_NE(inertia, nullptr);
        const Vector3 d = inertia->mInvTens.GetVector3();
        // An inverse moment of 0.00001 is a moment of 100000, so the body hardly tips about x or z
        // while it turns about y as its shape would.
        EXPECT_FLOAT_EQ(d.x, 0.00001f);
        EXPECT_FLOAT_EQ(d.z, 0.00001f);
        // Ball: moment 4 doubled; cube of side 2: m (4 + 4) / 12 doubled.
        EXPECT_NEAR(d.y, inserted ? 0.125f : 1.0f / (2.0f * 10.0f * 8.0f / 12.0f), 1e-5f);
        // Matches the largest of the three moments, here the 100000 about x and z.
        EXPECT_NEAR(inertia->mSpherical, 100000.0f, 1.0f);
    }
}

TEST_F(PhysicsHelperTest, ANonFiniteFrameLeavesNoPartToBodyMatrix) {
    // A prop whose volume the caller built off centre keeps its part-to-body matrix ...
    KVEntity prop;
    // The volume sits 1 above the part's origin. The body is placed at the volume's centre, so a
    // part at y = 3 has its body at y = 4, and the part-to-body matrix holds the difference.
    auto* volume = new (&prop.m_vol) kv::collision::BoxVolume({0.5f, 0.5f, 0.5f}, 0.0f);
    volume->transform.wAxis = {0.0f, 1.0f, 0.0f};
    PhysicsHelper::InitialiseProp(prop, At(0, 3, 0), cVector(), RigidBodyParameters());
    EXPECT_EQ(prop.GetPartDefinition()->m_hasInverseBodyLTM, 1u);
    ExpectNear(prop.GetPart()->m_body->GetPosition(), {0, 4, 0});
    ExpectNear(prop.GetPart()->GetTransform().wAxis, {0, 3, 0});

    // ... but not one with a number missing from it.
    KVEntity broken;
    volume = new (&broken.m_vol) kv::collision::BoxVolume({0.5f, 0.5f, 0.5f}, 0.0f);
    volume->transform.wAxis = {std::numeric_limits<float>::quiet_NaN(), 1.0f, 0.0f};
    RigidBodyParameters p;
    // Stops at the definition and does not put the prop into the world, so the bad frame is tested
    // without a body being placed by it.
    p.InitialisePartDefinition(broken);
    EXPECT_EQ(broken.GetPartDefinition()->m_hasInverseBodyLTM, 0u);
    // The part must agree with its definition: no flag there, no matrix pointer here.
    EXPECT_EQ(broken.GetPart()->m_inverseBodyLTM, nullptr);

    KVEntity offset;
    new (&offset.m_vol) kv::collision::SphereVolume(0.5f);
    // Infinity minus infinity is NaN. This time the bad number comes in through the offset
    // parameter, while the volume itself is sound.
    p.m_OffsetX = std::numeric_limits<float>::infinity() - std::numeric_limits<float>::infinity();
    p.InitialisePartDefinition(offset);
    EXPECT_EQ(offset.GetPartDefinition()->m_hasInverseBodyLTM, 0u);
}

TEST_F(PhysicsHelperTest, ANewFilterWordIsStoredAndRebuildsOverlaps) {
    KVEntity entity;
    PhysicsHelper::CreateKVSphere(entity, cVector(0, 1, 0, 1), 0.5f, RigidBodyParameters());
    KVPWorld* world = manager->GetWorld();
    const u32 index = world->GetPartIndex(*entity.GetPart());
    // Cleared by hand, so that finding the bit set at the end can only come from the filter
    // update.
    world->m_dirty.Reset(index);
    // Group 1 with the other fields 0, which differs from the default word of 0 that the sphere
    // was created with.
    PhysicsHelper::UpdateCollisionFilter(entity, 0x10000);
    EXPECT_EQ(entity.GetAssembly()->m_groupID, 0x10000u);
    EXPECT_TRUE(world->m_dirty.Get(index));
}

}  // namespace
