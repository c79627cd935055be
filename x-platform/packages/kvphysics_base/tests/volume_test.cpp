// Volume tables, primitive construction, bounding boxes, instances, intervals and maximum features.
#include <gtest/gtest.h>

#include <cmath>
#include <random>

#include "kv/collision/GPInstance.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "collision_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;
using kv::math::fpu::Cross;
using kv::math::fpu::Dot;
using kv::math::fpu::Magnitude;
using kv::math::fpu::Normalize;

// Rotation taking local z onto the world x axis.
Matrix44Affine AxisAlongX() { return {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}, {}}; }

// Fixture shared by the volume tests. It fills the type tables before each test and offers four
// raw slots in which volumes can be built in place.
class VolumeTest : public ::testing::Test {
protected:
    // A fatal failure here makes the framework skip the test body, so no test runs on missing
    // tables.
    void SetUp() override { ASSERT_EQ(InitializeVTables(), 1u); }
    // One slot of sizeof(Volume) is enough for any of the primitives used here because they keep
    // their data in the base class; a primitive that added members would no longer fit.
    alignas(16) unsigned char memory[4][sizeof(Volume)] = {};
    // Wraps slot i without taking ownership; i must be 0 to 3.
    kv::Resource Slot(int i) { return kv::Resource(memory[i]); }
};

TEST_F(VolumeTest, TablesAreFilledByTypeAndReservedTypesHaveNone) {
    struct Row {
        VolumeType type;
        const Volume::VTable* table;
        const char* name;
    };
    const Row rows[] = {{VOLUMETYPESPHERE, &globalSphereVTable, "SphereVolume"},
                        {VOLUMETYPECAPSULE, &globalCapsuleVTable, "CapsuleVolume"},
                        {VOLUMETYPETRIANGLE, &globalTriangleVTable, "TriangleVolume"},
                        {VOLUMETYPEBOX, &globalBoxVTable, "BoxVolume"},
                        {VOLUMETYPECYLINDER, &globalCylinderVTable, "CylinderVolume"},
                        {VOLUMETYPEAGGREGATE, &globalAggregateVolumeVTable, "AggregateVolume"}};
    for (const Row& row : rows) {
        EXPECT_EQ(Volume::vTableArray[row.type], row.table);
        EXPECT_EQ(row.table->typeID, row.type);
        EXPECT_STREQ(row.table->name, row.name);
        // These two entries are empty in all six tables, so code that reads them has to test for
        // null before calling.
        EXPECT_EQ(row.table->getMoments, nullptr);
        EXPECT_EQ(row.table->getAsTriangles, nullptr);
    }
    for (u32 type : {0u, 7u, 8u, 9u, 15u}) {
        EXPECT_EQ(Volume::vTableArray[type], nullptr) << type;
    }
    // The constructor accepts a type without a table and leaves vTable null, so such a volume has
    // nothing to dispatch through.
    EXPECT_EQ(Volume(VOLUMETYPECONVEXHULL, 1.0f).vTable, nullptr);
    EXPECT_EQ(Volume(VOLUMETYPECUSTOM, 1.0f).vTable, nullptr);

    // The aggregate has neither features nor instances of its own.
    const Volume aggregate(VOLUMETYPEAGGREGATE, 0.0f);
    Feature feature;
    GPInstance instance;
    // The aggregate answers these two queries with 0, whereas its lineSegIntersect entry is itself
    // null.
    EXPECT_EQ(aggregate.GetMaximumFeature(0, {1, 0, 0}, feature), 0u);
    EXPECT_EQ(aggregate.CreateGPInstance(instance, nullptr), 0u);
    EXPECT_EQ(aggregate.vTable->lineSegIntersect, nullptr);
}

TEST_F(VolumeTest, InitializeBuildsInPlaceAndRefusesMissingMemory) {
    // A default resource holds no memory, and each Initialize must pass that on as a null result
    // instead of constructing.
    const kv::Resource none;
    EXPECT_EQ(SphereVolume::Initialize(none, 1.0f), nullptr);
    EXPECT_EQ(CapsuleVolume::Initialize(none, 1.0f, 2.0f), nullptr);
    EXPECT_EQ(CylinderVolume::Initialize(none, 1.0f, 2.0f, 0.1f), nullptr);
    EXPECT_EQ(BoxVolume::Initialize(none, {1, 2, 3}, 0.1f), nullptr);

    const Volume* volumes[] = {SphereVolume::Initialize(Slot(0), 1.5f), CapsuleVolume::Initialize(Slot(1), 0.5f, 2.0f),
                               CylinderVolume::Initialize(Slot(2), 0.75f, 3.0f, 0.25f),
                               BoxVolume::Initialize(Slot(3), {1, 2, 3}, 0.1f)};
    const VolumeType types[] = {VOLUMETYPESPHERE, VOLUMETYPECAPSULE, VOLUMETYPECYLINDER, VOLUMETYPEBOX};
    for (int i = 0; i < 4; ++i) {
        // The returned pointer is the start of the slot, so nothing was allocated on the side.
        ASSERT_EQ(static_cast<const void*>(volumes[i]), memory[i]);
        EXPECT_EQ(volumes[i]->GetType(), types[i]);
        EXPECT_EQ(volumes[i]->transform, kv::math::fpu::GetMatrix44Affine_Identity());
        EXPECT_EQ(volumes[i]->groupID, 0u);
        EXPECT_EQ(volumes[i]->GetSurface(), 0u);
        // The primitives start with bit 0 alone, in contrast to the triangle, whose constructor
        // sets further bits.
        EXPECT_EQ(volumes[i]->m_flags, 1u);
    }
    EXPECT_EQ(volumes[0]->radius, 1.5f);
    EXPECT_EQ(volumes[1]->capsuleData.hh, 2.0f);
    // The cylinder keeps its core radius in innerRadius, while the base radius field holds only
    // the rounding, 0.25. For the sphere that same field is the whole radius.
    EXPECT_EQ(volumes[2]->cylinderData.innerRadius, 0.75f);
    EXPECT_EQ(volumes[2]->cylinderData.hh, 3.0f);
    EXPECT_EQ(volumes[2]->radius, 0.25f);
    EXPECT_EQ(volumes[3]->boxData.hz, 3.0f);

    // Through a creator on the default allocator.
    kv::Creator<BoxVolume> creator(*kv::ResourceAllocatorRegistry::GetDefaultAllocator());
    const kv::AllocatedResource<BoxVolume> made = creator.New(Vector3{1, 1, 1}, 0.0f);
    ASSERT_NE(made.Get(), nullptr);
    EXPECT_EQ(made.Get()->vTable, &globalBoxVTable);
    // The result carries the allocator it came from, and the memory has to go back to that one.
    made.m_allocator->DoFree(made.m_resource);
}

TEST_F(VolumeTest, SmallValueRecords) {
    // The points are 1e-4 apart, which counts as no length at all: both length and direction
    // become exact zeros and no division by a tiny number takes place.
    const FeatureEdge degenerate({1, 1, 1}, {1.0001f, 1, 1});
    EXPECT_EQ(degenerate.length, 0.0f);
    EXPECT_EQ(degenerate.dir, (Vector3{}));
    const FeatureEdge edge({1, 0, 0}, {1, 0, 3});
    EXPECT_FLOAT_EQ(edge.length, 3.0f);
    ExpectNear(edge.dir, {0, 0, 1});

    // Each pair is a numerator and a denominator: 1/2 < 2/3 holds. The comparison is strict, so
    // 2/4 against 1/2 is false.
    EXPECT_TRUE(FracLT({1, 2}, {2, 3}));
    EXPECT_FALSE(FracLT({2, 4}, {1, 2}));
    EXPECT_FALSE(FracLT({2, 3}, {1, 2}));

    Vector3 a{3, 0, 4}, b{0, 2, 0}, c{1, 1, 1};
    // The three vectors are normalized in place and their former lengths come back as one vector,
    // so (3, 0, 4) turns into (0.6, 0, 0.8) and yields 5.
    const Vector3 lengths = NormalizeReturnMagnitude3Fast(a, b, c);
    ExpectNear(lengths, {5, 2, std::sqrt(3.0f)});
    ExpectNear(a, {0.6f, 0, 0.8f});
    ExpectNear(b, {0, 1, 0});
    EXPECT_NEAR(Magnitude(c), 1.0f, 1e-5f);

    // A copy keeps the table and answers like the original.
    SphereVolume sphere(2.0f);
    sphere.transform.wAxis = {1, 2, 3};
    // Assigning the sphere to a plain Volume keeps only the base part. That is enough since type,
    // table, transform and radius all live there, and the copy no longer behaves as the null type
    // it was built with.
    Volume copy(VOLUMETYPENULL, 0.0f);
    copy = sphere;
    AABBox original, copied;
    sphere.GetBBox(nullptr, 0, original);
    ASSERT_EQ(copy.GetBBox(nullptr, 0, copied), 1u);
    EXPECT_EQ(copied.Min(), original.Min());
    EXPECT_EQ(copied.Max(), original.Max());
}

TEST_F(VolumeTest, BoundingBoxes) {
    // The volume is held by value as its base class, which again relies on the primitives having
    // no members of their own. half is the expected half size of the box.
    struct Case {
        const char* what;
        Volume volume;
        Matrix44Affine transform;
        Vector3 half;
    };
    // The turned box reaches cos 45 + sin 45 = 1.4142 in x and y, plus the fatness of 0.1. The
    // capsule lying along x reaches 2 + 0.5 = 2.5 there and its radius elsewhere; the cylinder
    // reaches 2 + 0.1 and 0.5 + 0.1.
    const Case cases[] = {
        {"sphere", SphereVolume(1.5f), TurnZ(30, {1, 2, 3}), {1.5f, 1.5f, 1.5f}},
        {"box at 45 degrees", BoxVolume({1, 1, 1}, 0.1f), TurnZ(45, {1, 2, 3}), {1.5142136f, 1.5142136f, 1.1f}},
        {"box along the axes", BoxVolume({1, 2, 3}, 0.5f), TurnZ(0, {1, 2, 3}), {1.5f, 2.5f, 3.5f}},
        {"cylinder along x", CylinderVolume(0.5f, 2.0f, 0.1f), AxisAlongX(), {2.1f, 0.6f, 0.6f}},
        {"upright cylinder", CylinderVolume(0.5f, 2.0f, 0.1f), TurnZ(30, {1, 2, 3}), {0.6f, 0.6f, 2.1f}},
        {"capsule along x", CapsuleVolume(0.5f, 2.0f), AxisAlongX(), {2.5f, 0.5f, 0.5f}},
    };
    for (const Case& c : cases) {
        Volume volume = c.volume;
        volume.transform = c.transform;
        AABBox box;
        ASSERT_EQ(volume.GetBBox(nullptr, 0, box), 1u) << c.what;
        // Half the span gives the size and half the sum the centre, which must be the translation
        // because the shapes are symmetric about their origin.
        ExpectNear((box.Max() - box.Min()) * 0.5f, c.half);
        ExpectNear((box.Max() + box.Min()) * 0.5f, c.transform.wAxis);
    }

    // The owner transform follows the volume's own: (1, 0, 0) turned a quarter about z is (0, 1, 0).
    SphereVolume sphere(1.0f);
    sphere.transform.wAxis = {1, 0, 0};
    // Applying the transforms in the other order would leave the centre at (1, 0, 5) instead of
    // (0, 1, 5).
    const Matrix44Affine owner = TurnZ(90, {0, 0, 5});
    AABBox placed;
    sphere.GetBBox(&owner, 0, placed);
    ExpectNear((placed.Max() + placed.Min()) * 0.5f, {0, 1, 5});

    // Diagonals use the own transform only; the cylinder's ignores orientation and fatness.
    CylinderVolume cylinder(0.5f, 2.0f, 0.1f);
    const Vector3 upright = cylinder.GetBBoxDiag();
    // Twice the core radius and twice the half height: (1, 1, 4), where counting the fatness would
    // give (1.2, 1.2, 4.2). After turning the cylinder the value must be exactly equal, not merely
    // close.
    ExpectNear(upright, {1, 1, 4});
    cylinder.transform = AxisAlongX();
    EXPECT_EQ(cylinder.GetBBoxDiag(), upright);
    BoxVolume box({1, 1, 1}, 0.1f);
    box.transform = TurnZ(45);
    // Twice the half sizes found for the turned box above: 2 * (1.4142 + 0.1) = 3.0284 in x and y,
    // and 2 * 1.1 = 2.2 in z.
    ExpectNear(box.GetBBoxDiag(), {3.0284271f, 3.0284271f, 2.2f});
    CapsuleVolume capsule(0.5f, 2.0f);
    capsule.transform = AxisAlongX();
    ExpectNear(capsule.GetBBoxDiag(), {5, 1, 1});
    ExpectNear(SphereVolume(0.5f).GetBBoxDiag(), {1, 1, 1});
}

TEST_F(VolumeTest, InstancesCarryWorldAxesDimensionsAndTheWholeAddress) {
    const Matrix44Affine owner = TurnZ(90, {0, 0, 5});
    const Matrix44Affine local = TurnZ(0, {1, 0, 0});
    struct Case {
        Volume volume;
        GPInstance::VolumeType type;
        u8 faces, edges;
        Vector3 dimensions;
    };
    // The dimensions describe the core only: the half length for the capsule, half height then
    // inner radius for the cylinder, half sizes for the box, nothing for the sphere. The rounding
    // travels separately in mFatness, which for the sphere is its whole radius.
    const Case cases[] = {
        {SphereVolume(1.0f), GPInstance::SPHERE, 0, 0, {}},
        {CapsuleVolume(1.0f, 2.0f), GPInstance::CAPSULE, 0, 1, {2, 0, 0}},
        {CylinderVolume(0.5f, 2.0f, 0.25f), GPInstance::CYLINDER, 1, 1, {2, 0.5f, 0}},
        {BoxVolume({1, 2, 3}, 0.25f), GPInstance::BOX, 3, 3, {1, 2, 3}},
    };
    for (const Case& c : cases) {
        Volume volume = c.volume;
        volume.transform = local;
        // Differs from the constructor's value of 1, so the check on Flags shows that the volume's
        // own flags are carried over.
        volume.m_flags = 0x5;
        GPInstance instance;
        ASSERT_EQ(volume.CreateGPInstance(instance, &owner), 1u);
        EXPECT_EQ(instance.mVolumeType, c.type);
        EXPECT_EQ(instance.mNumFaceNormals, c.faces);
        EXPECT_EQ(instance.mNumEdgeDirections, c.edges);
        EXPECT_EQ(instance.mDimensions, c.dimensions);
        // The local shift (1, 0, 0) is turned a quarter to (0, 1, 0) and then raised by 5. The
        // dimensions are compared exactly because the placement does not touch them.
        ExpectNear(instance.mPos, {0, 1, 5});
        EXPECT_EQ(instance.mFatness, volume.radius);
        // The tag points at this loop's local copy, so it is valid only within the iteration.
        EXPECT_EQ(instance.mVolumeTag, reinterpret_cast<uintptr_t>(&volume));
        EXPECT_EQ(instance.mUserTag, 0u);
        EXPECT_EQ(instance.Flags(), 0x5u);
        // The instance carries its own copy of the method entries for its type. They must match
        // both the accessor and the static array, since feature and interval queries go through
        // them.
        EXPECT_EQ(instance.mVolumeMethods.mGetInterval, GPInstance::GetVolumeMethods(c.type).mGetInterval);
        EXPECT_EQ(instance.mVolumeMethods.mGetMaximumFeature, GPInstance::sVolumeMethods[c.type].mGetMaximumFeature);
    }
    BoxVolume box({1, 2, 3}, 0);
    GPInstance instance;
    box.CreateGPInstance(instance, &owner);
    // The axes are the rotated local ones: local x becomes world y, and local y becomes -x.
    ExpectNear(instance.mFaceNormals[0], {0, 1, 0});
    ExpectNear(instance.mEdgeDirections[1], {-1, 0, 0});
    CylinderVolume cylinder(0.5f, 2.0f, 0);
    cylinder.transform = AxisAlongX();
    cylinder.CreateGPInstance(instance, nullptr);
    ExpectNear(instance.mEdgeDirections[0], {1, 0, 0});
    // The first normal is the cylinder's axis, its local z, followed by local y and local x. The
    // latter two are filled in although mNumFaceNormals is 1, so they are extra axes and not faces
    // to test.
    ExpectNear(instance.mFaceNormals[0], {1, 0, 0});
    ExpectNear(instance.mFaceNormals[1], {0, 1, 0});
    ExpectNear(instance.mFaceNormals[2], {0, 0, -1});
}

// Intervals are the core shape's extent along a direction: checked against sampled surface points.
TEST_F(VolumeTest, IntervalsMatchTheExtremesOfTheCoreShape) {
    // The factors apply from left to right: local z is first laid along x, then turned by 33
    // degrees and shifted. The axes end up oblique, so mixing up axes or dropping the translation
    // would show in the intervals.
    const Matrix44Affine placement = kv::math::fpu::Mult(AxisAlongX(), TurnZ(33, {1, -2, 0.5f}));
    Volume volumes[] = {SphereVolume(1.0f), CapsuleVolume(1.0f, 2.0f), CylinderVolume(0.5f, 2.0f, 0.25f),
                        BoxVolume({1, 2, 3}, 0.25f)};
    std::mt19937 random(7);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    for (Volume& volume : volumes) {
        volume.transform = placement;
        GPInstance instance;
        volume.CreateGPInstance(instance, nullptr);
        Vector3 dirs[8];
        for (Vector3& dir : dirs) {
            dir = Normalize(Vector3{unit(random), unit(random), unit(random)});
        }
        Interval intervals[8];
        ASSERT_EQ(instance.GetIntervals(dirs, 8, intervals), 1u);
        for (u32 d = 0; d < 8; ++d) {
            Interval single;
            instance.GetInterval(dirs[d], single);
            // The batch and the single query must agree to the last bit, hence exact comparison.
            EXPECT_EQ(single.min, intervals[d].min);
            EXPECT_EQ(single.max, intervals[d].max);
            // Sample the core: box corners, cylinder rims, capsule segment ends, sphere centre.
            float low = 1e30f, high = -1e30f;
            // The angle advances by half a degree over a full circle while top alternates, so each
            // rim is sampled every degree. The largest miss is about 0.5 * (1 - cos 0.5 degrees),
            // or 2e-5, far below the tolerance of 1e-3.
            for (int s = 0; s < 720; ++s) {
                const float angle = static_cast<float>(s) * 3.14159265f / 360.0f;
                Vector3 local;
                const float top = s % 2 ? 1.0f : -1.0f;
                switch (volume.GetType()) {
                    case VOLUMETYPEBOX:
                        // The three low bits of s choose the signs, so any eight successive
                        // samples visit all eight corners.
                        local = {s & 1 ? 1.0f : -1.0f, s & 2 ? 2.0f : -2.0f, s & 4 ? 3.0f : -3.0f};
                        break;
                    case VOLUMETYPECYLINDER:
                        local = {0.5f * std::cos(angle), 0.5f * std::sin(angle), 2.0f * top};
                        break;
                    case VOLUMETYPECAPSULE:
                        local = {0, 0, 2.0f * top};
                        break;
                    default:
                        // The core of the sphere is just its centre, so the interval has no width:
                        // minimum and maximum are both the centre's projection.
                        local = {};
                }
                const float p = Dot(kv::math::fpu::TransformPoint(local, placement), dirs[d]);
                low = std::min(low, p);
                high = std::max(high, p);
            }
            EXPECT_NEAR(single.min, low, 1e-3f) << volume.vTable->name;
            EXPECT_NEAR(single.max, high, 1e-3f) << volume.vTable->name;
        }
    }
}

// A face loop: closed, counter-clockwise about the outward normal for index 1 (clockwise for 0), edge
// normals pointing out of the face.
void ExpectFaceLoop(const Feature& face, s32 count, const Vector3& normal, u32 index) {
    // A fatal check leaves only this helper; the calling test goes on after it.
    ASSERT_EQ(face.numedges, count);
    ExpectNear(face.ownNormal, normal);
    // The average of the corners lies inside the convex face and serves as the reference for which
    // way is out.
    Vector3 centre{};
    for (s32 k = 0; k < count; ++k) {
        centre += face.edges[k].base;
    }
    centre /= static_cast<float>(count);
    for (s32 k = 0; k < count; ++k) {
        const FeatureEdge& edge = face.edges[k];
        const FeatureEdge& next = face.edges[(k + 1) % count];
        // The end of an edge must meet the base of the next, and the modulo ties the last edge to
        // the first, which proves the loop closed.
        ExpectNear(edge.base + edge.dir * edge.length, next.base);
        const float turn = Dot(Cross(edge.dir, next.dir), normal);
        EXPECT_TRUE(index == 1 ? turn > 0.0f : turn < 0.0f) << "edge " << k;
        // Measured from the centre to the middle of the edge, a positive value means that pn
        // points outwards. The next two checks keep pn in the plane of the face and square to its
        // edge.
        EXPECT_GT(Dot(edge.pn, edge.base + edge.dir * (edge.length * 0.5f) - centre), 0.0f) << "edge " << k;
        EXPECT_NEAR(Dot(edge.pn, normal), 0.0f, 1e-5f);
        EXPECT_NEAR(Dot(edge.pn, edge.dir), 0.0f, 1e-5f);
    }
}

TEST_F(VolumeTest, CapsuleAndBoxFeatures) {
    CapsuleVolume capsule(0.5f, 2.0f);
    GPInstance instance;
    capsule.CreateGPInstance(instance, nullptr);
    // Unit direction in the xz plane, tilted by the given angle from the capsule's axis: 0 is
    // along +z, 90 is square to it.
    const auto at = [](float degrees) {
        const float a = degrees * 3.14159265f / 180.0f;
        return Vector3{std::sin(a), 0.0f, std::cos(a)};
    };
    Feature feature;
    // A stale value, to show that the capsule's query resets region to 0.
    feature.region = 9;
    // Two degrees off square still gives the whole segment, of length 2 * 2 = 4. Ten degrees off
    // gives the end on the side of the direction. The points are those of the core segment,
    // without the radius of 0.5.
    instance.GetMaximumFeature(0, at(88), feature);
    ASSERT_EQ(feature.numedges, 1);
    EXPECT_EQ(feature.region, 0u);
    EXPECT_FLOAT_EQ(feature.edges[0].length, 4.0f);
    instance.GetMaximumFeature(0, at(80), feature);
    EXPECT_EQ(feature.numedges, 0);
    ExpectNear(feature.pt, {0, 0, 2});
    instance.GetMaximumFeature(0, at(100), feature);
    ExpectNear(feature.pt, {0, 0, -2});

    BoxVolume box({1, 2, 3}, 0.1f);
    // In world axes the half sizes become 2 in x, 1 in y and 3 in z, around (10, 0, 0).
    box.transform = TurnZ(90, {10, 0, 0});  // local x is world y
    box.CreateGPInstance(instance, nullptr);
    struct FaceCase {
        Vector3 dir;
        Vector3 normal;
        float area;
    };
    // The directions lean slightly, and the nearest face is still chosen. The areas follow from
    // the world sizes 4, 2 and 6: 4 * 2 = 8 across z, 4 * 6 = 24 across y and 2 * 6 = 12 across x.
    const FaceCase faces[] = {{{0.1f, 0.1f, -1.0f}, {0, 0, -1}, 8.0f},
                              {{0.05f, 1.0f, 0.1f}, {0, 1, 0}, 24.0f},
                              {{-1.0f, 0.0f, 0.15f}, {-1, 0, 0}, 12.0f}};
    for (const FaceCase& c : faces) {
        for (u32 index : {0u, 1u}) {
            instance.GetMaximumFeature(index, Normalize(c.dir), feature);
            ExpectFaceLoop(feature, 4, c.normal, index);
            EXPECT_NEAR(feature.edges[0].length * feature.edges[1].length, c.area, 1e-4f);
        }
    }
    // Front and back of the face (index 0 against index 1) visit the same corners.
    Feature front, back;
    instance.GetMaximumFeature(0, {0, 0, 1}, front);
    instance.GetMaximumFeature(1, {0, 0, 1}, back);
    // Both loops start at the same corner and run in opposite directions, so the second corner of
    // one is the last of the other.
    ExpectNear(front.edges[0].base, back.edges[0].base);
    ExpectNear(front.edges[1].base, back.edges[3].base);

    // Perpendicular to world z only: the edge along z nearest (1, 1) in the plane.
    instance.GetMaximumFeature(0, Normalize(Vector3{1, 1, 0}), feature);
    ASSERT_EQ(feature.numedges, 1);
    // The edge stands at x = 10 + 2 and y = 1, its middle is at z = 0 and its length is twice the
    // half size 3.
    ExpectNear(feature.edges[0].base + feature.edges[0].dir * (feature.edges[0].length * 0.5f), {12, 1, 0});
    EXPECT_FLOAT_EQ(feature.edges[0].length, 6.0f);
    // No axis is close to square or parallel to the diagonal, so a single corner is left, (10 + 2,
    // 1, 3). The opposite direction gives (10 - 2, -1, -3).
    instance.GetMaximumFeature(0, Normalize(Vector3{1, 1, 1}), feature);
    EXPECT_EQ(feature.numedges, 0);
    ExpectNear(feature.pt, {12, 1, 3});
    instance.GetMaximumFeature(0, Normalize(Vector3{-1, -1, -1}), feature);
    ExpectNear(feature.pt, {8, -1, -3});
}

TEST_F(VolumeTest, CylinderFeatures) {
    CylinderVolume cylinder(0.5f, 2.0f, 0.1f);
    cylinder.transform = AxisAlongX();
    // The axis runs along x through y = 1, so the caps are centred at (2, 1, 0) and (-2, 1, 0).
    cylinder.transform.wAxis = {0, 1, 0};
    GPInstance instance;
    cylinder.CreateGPInstance(instance, nullptr);
    Feature feature;
    feature.region = 7;
    for (u32 index : {0u, 1u}) {
        for (float side : {1.0f, -1.0f}) {
            instance.GetMaximumFeature(index, {side, 0.01f, 0}, feature);
            // A cap is reported as a polygon of eight corners on the circle of the inner radius
            // 0.5. The fatness of 0.1 is not included.
            ExpectFaceLoop(feature, 8, {side, 0, 0}, index);
            for (s32 k = 0; k < 8; ++k) {
                const Vector3 offset = feature.edges[k].base - Vector3{2 * side, 1, 0};
                EXPECT_NEAR(offset.x, 0.0f, 1e-5f);
                EXPECT_NEAR(Magnitude(offset), 0.5f, 1e-5f);
            }
        }
    }
    // Unlike the capsule, the cylinder's cap query leaves region as it found it, so its value says
    // nothing about the cap.
    EXPECT_EQ(feature.region, 7u);

    // Almost square to the axis, so the result is the line along the side facing the direction,
    // from cap to cap: z = -0.5 and length 2 * 2 = 4.
    instance.GetMaximumFeature(0, Normalize(Vector3{0.01f, 0, -1}), feature);
    ASSERT_EQ(feature.numedges, 1);
    ExpectNear(feature.edges[0].base, {-2, 1, -0.5f});
    EXPECT_FLOAT_EQ(feature.edges[0].length, 4.0f);

    // Neither near the axis nor square to it, so the result is one point of the rim: the cap at x
    // = 2, and from its centre 0.5 towards +y, to y = 1.5.
    instance.GetMaximumFeature(0, Normalize(Vector3{0.5f, 1, 0}), feature);
    EXPECT_EQ(feature.numedges, 0);
    ExpectNear(feature.pt, {2, 1.5f, 0});
}

}  // namespace
