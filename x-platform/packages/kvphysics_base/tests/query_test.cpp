// Mapped arrays, the aggregate volume and the line and box queries over nested aggregates.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <random>
#include <set>
#include <vector>

#include "kv/collision/GPInstance.h"
#include "kv/collision/PrimitivePairIntersect.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "kv/collision/VolumeQueries.h"
#include "kv/core/resource/Creator.h"
#include "kv/core/resource/ResourceAllocatorRegistry.h"
#include "collision_test_helpers.h"

namespace {

using namespace collision_test;
using namespace kv::collision;

// Owns the memory blocks of the aggregates and queries a test builds.
class Blocks {
public:
    // Counts in max_align_t units and adds one, so the block holds at least the size asked for:
    // with 16-byte units, 100 bytes give 7 units or 112 bytes. The contents start uninitialised,
    // and the caller's Initialize has to fill them.
    void* Get(const kv::ResourceDescriptor& descriptor) {
        m_blocks.emplace_back(new std::max_align_t[descriptor.GetMemoryResourceDescriptor().GetSize() /
                                                   sizeof(std::max_align_t) + 1]);
        return m_blocks.back().get();
    }

    // The descriptor and Initialize have to be given the same count and object size, since the
    // first sizes the block that the second lays out. The volumes are copied in before Update, so
    // later changes to the caller's vector do not reach the array.
    SimpleMappedArray* Simple(const std::vector<Volume>& volumes) {
        const u32 n = static_cast<u32>(volumes.size());
        SimpleMappedArray* array = SimpleMappedArray::Initialize(
            kv::Resource(Get(SimpleMappedArray::GetResourceDescriptor(n, &SimpleMappedArray::sm_vTable,
                                                                      sizeof(SimpleMappedArray)))),
            n, &SimpleMappedArray::sm_vTable, sizeof(SimpleMappedArray));
        std::copy(volumes.begin(), volumes.end(), array->m_volumes);
        array->Update();
        return array;
    }

    // A k-d tree mapped array whose root splits the volumes (sorted by x) into two leaves.
    KDTreeMappedArray* KDTree(std::vector<Volume> volumes) {
        // The vector was taken by value, so sorting leaves the caller's order alone. Child
        // indices, and therefore tags, follow the sorted order and not the order passed in.
        std::sort(volumes.begin(), volumes.end(),
                  [](const Volume& a, const Volume& b) { return a.transform.wAxis.x < b.transform.wAxis.x; });
        const u32 n = static_cast<u32>(volumes.size());
        const u32 half = n / 2;
        KDTreeMappedArray* array = KDTreeMappedArray::Initialize(
            kv::Resource(Get(KDTreeMappedArray::GetResourceDescriptor(n, 1, {}, &KDTreeMappedArray::sm_vTable,
                                                                      sizeof(KDTreeMappedArray)))),
            n, 1, {}, &KDTreeMappedArray::sm_vTable, sizeof(KDTreeMappedArray));
        std::copy(volumes.begin(), volumes.end(), array->m_volumes);
        array->Update();
        // The extents of the two halves along x, taken from the children's boxes and not their
        // centres. Five spheres of radius 0.4 at x = 0 to 4 give half = 2, upper0 = 1.4 and lower1
        // = 1.6. The halves may overlap when the shapes are wide.
        float upper0 = -1e30f, lower1 = 1e30f;
        for (u32 i = 0; i < n; ++i) {
            AABBox box;
            volumes[i].GetBBox(nullptr, 0, box);
            if (i < half) {
                upper0 = std::max(upper0, box.m_max.x);
            } else {
                lower1 = std::min(lower1, box.m_min.x);
            }
        }
        array->m_kdtree->m_bbox = array->m_AABB;
        // Each leaf is a count and a first index. Five volumes give {2, 0} and {3, 2}, which
        // together cover the sorted array without a gap or a repeat.
        array->m_kdtree->m_branchNodes[0] = {0, 0, {{half, 0}, {n - half, half}}, {upper0, lower1}};
        // The node above is written by hand, so its consistency is checked before a query walks
        // it. A failure marks the test as failed but still returns the array.
        EXPECT_TRUE(array->m_kdtree->CheckStructure());
        return array;
    }

    // The volume refers to the aggregate by pointer and does not own it. Both live in blocks of
    // the same owner, so neither outlasts the other.
    AggregateVolume* Wrap(Aggregate* aggregate, const Matrix44Affine& transform) {
        AggregateVolume* volume =
            AggregateVolume::Initialize(kv::Resource(Get(AggregateVolume::GetResourceDescriptor(aggregate))), aggregate);
        volume->transform = transform;
        return volume;
    }

    // The stack size bounds the aggregates waiting to be searched, the buffer size the results
    // that one call can return. Tests keep both small to force overflow or resumption.
    VolumeLineQuery* Line(u32 stack, u32 buffer) {
        return VolumeLineQuery::Initialize(kv::Resource(Get(VolumeLineQuery::GetResourceDescriptor(stack, buffer))),
                                           stack, buffer);
    }
    VolumeBBoxQuery* Box(u32 stack, u32 buffer) {
        return VolumeBBoxQuery::Initialize(kv::Resource(Get(VolumeBBoxQuery::GetResourceDescriptor(stack, buffer))),
                                           stack, buffer);
    }

private:
    // Growing the vector moves the owning pointers but not the memory they own, so addresses
    // handed out earlier stay valid. The blocks are released as raw memory, without running
    // destructors of the objects built in them.
    std::vector<std::unique_ptr<std::max_align_t[]>> m_blocks;
};

// Returning by value slices the sphere to a plain Volume, which still carries its shape and
// transform. That is what lets mixed shapes sit in one vector or mapped array.
Volume Sphere(float r, const Vector3& p) {
    SphereVolume s(r);
    s.transform = At(p);
    return s;
}

// Sets the volume tables before each test body, since the bodies call through them. Blocks belongs
// to the fixture, so whatever a test builds lives until that test ends.
class QueryTest : public ::testing::Test {
protected:
    void SetUp() override { InitializeVTables(); }
    Blocks blocks;
};

// Checks the tag arithmetic first, because the later tests identify hits by these tags, then the
// child walk and the boxes the queries start from.
TEST_F(QueryTest, TagsWalkerAndBoxes) {
    EXPECT_EQ(HowManyBits(0), 0u);
    EXPECT_EQ(HowManyBits(1), 1u);
    EXPECT_EQ(HowManyBits(3), 2u);
    EXPECT_EQ(HowManyBits(5), 3u);
    // A child is stored as its index plus one, so that zero can mean no child: index 4 gives 5.
    EXPECT_EQ(ChildTag(0, 0, 4), 5u);
    // The child's number goes above the bits already used: 2 + (5 << 2) = 22.
    EXPECT_EQ(ChildTag(2, 2, 4), 22u);
    EXPECT_EQ(ChildTag(7, 32, 4), 7u);  // no room left in the tag

    SimpleMappedArray* five = blocks.Simple(std::vector<Volume>(5, Sphere(1, {})));
    // The five children are numbered 1 to 5, and 5 needs three bits.
    EXPECT_EQ(five->m_numTagBits, 3u);
    SimpleMappedArray* two = blocks.Simple({Sphere(1, {0, 0, 0}), Sphere(0.5f, {3, 0, 0})});
    // The walker holds the position between calls. Each successful call leaves the child it
    // reached in the walker, and the call after the last child returns 0 and leaves m_finished
    // set.
    Aggregate::VolumeWalker walker(two);
    ASSERT_EQ(two->m_vTable->m_GetNextVolume(two, walker), 1u);
    EXPECT_EQ(walker.m_volumePointer, &two->m_volumes[0]);
    ASSERT_EQ(two->m_vTable->m_GetNextVolume(two, walker), 1u);
    EXPECT_EQ(walker.m_childIndex, 1u);
    EXPECT_EQ(two->m_vTable->m_GetNextVolume(two, walker), 0u);
    EXPECT_EQ(walker.m_finished, 1u);
    // The union of both spheres: the unit sphere gives -1 and 1 on every axis, and the small one
    // at x = 3 extends x to 3.5.
    EXPECT_EQ(two->m_AABB.Min(), (Vector3{-1, -1, -1}));
    EXPECT_EQ(two->m_AABB.Max(), (Vector3{3.5f, 1, 1}));
    EXPECT_EQ(two->GetSize(), SimpleMappedArray::GetResourceDescriptor(2, nullptr, sizeof(SimpleMappedArray))
                                  .GetMemoryResourceDescriptor()
                                  .GetSize());

    // A single child away from the origin shows that the box starts from the first child. Had it
    // grown from a zero box, the minimum would be 0 on each axis.
    SimpleMappedArray* one = blocks.Simple({Sphere(0.5f, {1, 2, 3})});
    EXPECT_EQ(one->m_AABB.Min(), (Vector3{0.5f, 1.5f, 2.5f}));

    // The aggregate volume: the aggregate's box, turned with it; no instance, no feature.
    AggregateVolume* volume = blocks.Wrap(two, At({}));
    AABBox box;
    ASSERT_EQ(volume->GetBBox(nullptr, 0, box), 1u);
    EXPECT_EQ(box.Min(), two->m_AABB.Min());
    EXPECT_EQ(box.Max(), two->m_AABB.Max());
    // A quarter turn about z swaps the extents: 4.5 by 2 becomes 2 by 4.5.
    volume->transform = TurnZ(90, {});
    volume->GetBBox(nullptr, 0, box);
    EXPECT_NEAR(box.m_max.x - box.m_min.x, 2.0f, 1e-5f);
    EXPECT_NEAR(box.m_max.y - box.m_min.y, 4.5f, 1e-5f);
    EXPECT_NEAR(volume->GetBBoxDiag().y, 4.5f, 1e-5f);
    // The 7 and the 9 are markers. Both calls below have to return 0 and leave the output as it
    // was.
    GPInstance instance{};
    instance.mFatness = 7.0f;
    Feature feature{};
    feature.numedges = 9;
    EXPECT_EQ(volume->CreateGPInstance(instance, nullptr), 0u);
    EXPECT_EQ(volume->GetMaximumFeature(0, {1, 0, 0}, feature), 0u);
    EXPECT_EQ(instance.mFatness, 7.0f);
    EXPECT_EQ(feature.numedges, 9);
    // An empty resource gives null back instead of a volume.
    EXPECT_EQ(AggregateVolume::Initialize(kv::Resource(), two), nullptr);
}

// The physics world makes its ray query through a creator on the default allocator, with (100, 100).
TEST_F(QueryTest, ARayQueryComesFromACreator) {
    // The creator sizes and allocates the block itself, so this test does not use Blocks.
    kv::IResourceAllocator& allocator = *kv::ResourceAllocatorRegistry::GetDefaultAllocator();
    const kv::AllocatedResource<VolumeLineQuery> made = kv::Creator<VolumeLineQuery>(allocator).New(100, 100);
    ASSERT_NE(made.Get(), nullptr);
    VolumeLineQuery& query = *made.Get();
    EXPECT_EQ(query.m_stackMax, 100u);
    EXPECT_EQ(query.m_resBufferSize, 100u);
    const Volume target = Sphere(1, {0, 0, 5});
    const Volume* inputs[] = {&target};
    // A null matrix array means the inputs are placed by their own transforms alone.
    query.SetUp(inputs, nullptr, 1, {0, 0, 0}, {0, 0, 10}, 0.0f);
    const VolumeLineSegIntersectResult* hit = query.GetNearestIntersection();
    ASSERT_NE(hit, nullptr);
    // The segment enters the unit sphere at z = 4, which is 0.4 of the way from 0 to 10.
    EXPECT_NEAR(hit->lineParam, 0.4f, 1e-5f);
    // The block is handed back explicitly to the allocator it came from, after the last use of the
    // query inside it.
    allocator.DoFree(made.m_resource);
}

// One query object is set up again for each case, so SetUp also has to clear what the previous run
// left behind.
TEST_F(QueryTest, LineQueryResultsNearestAndResumption) {
    const Volume a = Sphere(1, {0, 0, 0}), b = Sphere(1, {1, 0, 0});
    const Volume* inputs[] = {&a, &b};
    VolumeLineQuery* query = blocks.Line(4, 4);
    query->SetUp(inputs, nullptr, 2, {-5, 0, 0}, {5, 0, 0}, 0.0f);
    EXPECT_EQ(query->GetIntersections(), 2u);
    EXPECT_TRUE(query->IsFinished());

    // Running the line backwards makes the second input the nearer one. It enters b at x = 2, so
    // the parameter is (5 - 2) / 10 = 0.3, while a is met at x = 1 with 0.4.
    query->SetUp(inputs, nullptr, 2, {5, 0, 0}, {-5, 0, 0}, 0.0f);
    const VolumeLineSegIntersectResult* nearest = query->GetNearestIntersection();
    ASSERT_NE(nearest, nullptr);
    EXPECT_EQ(nearest->vRef.volume, &b);
    EXPECT_NEAR(nearest->lineParam, 0.3f, 1e-5f);

    // No hit: null, the buffer untouched.
    query->m_resBuffer[0].lineParam = 42.0f;
    query->SetUp(inputs, nullptr, 2, {-5, 3, 0}, {5, 3, 0}, 0.0f);
    EXPECT_EQ(query->GetNearestIntersection(), nullptr);
    EXPECT_EQ(query->m_resBuffer[0].lineParam, 42.0f);

    // A disabled input is never tested.
    Volume off = Sphere(1, {0, 0, 0});
    off.m_flags = 0;
    const Volume* disabled[] = {&off};
    query->SetUp(disabled, nullptr, 1, {-5, 0, 0}, {5, 0, 0}, 0.0f);
    EXPECT_EQ(query->GetIntersections(), 0u);

    // Three hits, one per call.
    AggregateVolume* row = blocks.Wrap(blocks.Simple({Sphere(0.5f, {0, 0, 0}), Sphere(0.5f, {2, 0, 0}), Sphere(0.5f, {4, 0, 0})}),
                                       At({0, 0, 1}));
    const Volume* rowInput[] = {row};
    query->SetUp(rowInput, nullptr, 1, {-5, 0, 1}, {9, 0, 1}, 0.0f);
    // Lowers the limit below the four results allocated, so the query has to stop inside the array
    // after each hit and resume there on the next call.
    query->m_resMax = 1;
    std::vector<u32> tags;
    for (int call = 0; call < 3; ++call) {
        ASSERT_EQ(query->GetIntersections(), 1u) << call;
        tags.push_back(query->m_resBuffer[0].vRef.tag);
        // The result names the top-level input in v, and the tag tells which child of it was hit.
        EXPECT_EQ(query->m_resBuffer[0].v, row);
    }
    // With all three children reported, a further call has to find nothing and leave the query
    // finished. The order of the hits is not part of the check, so the tags are sorted.
    EXPECT_EQ(query->GetIntersections(), 0u);
    EXPECT_TRUE(query->IsFinished());
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<u32>{1, 2, 3}));
}

// Inputs that meet a full buffer are offered again: three spheres through a buffer of one give three
// hits, each naming its own input, and the nearest is the middle input, not the first or the last.
TEST_F(QueryTest, InputsMeetingAFullBufferAreOfferedAgain) {
    const Volume far = Sphere(1, {6, 0, 0}), nearest = Sphere(1, {-4, 0, 0}), middle = Sphere(1, {1, 0, 0});
    const Volume* inputs[] = {&far, &nearest, &middle};
    VolumeLineQuery* line = blocks.Line(4, 1);
    line->SetUp(inputs, nullptr, 3, {-10, 0, 0}, {10, 0, 0}, 0.0f);
    std::vector<const Volume*> named;
    std::vector<float> params;
    // Loops on IsFinished and not on the count, so a call that returns nothing does not end the
    // loop early.
    while (!line->IsFinished()) {
        const u32 count = line->GetIntersections();
        ASSERT_LE(count, 1u);
        if (count == 1) {
            EXPECT_EQ(line->m_resBuffer[0].vRef.volume, line->m_resBuffer[0].v);
            named.push_back(line->m_resBuffer[0].v);
            params.push_back(line->m_resBuffer[0].lineParam);
        }
    }
    EXPECT_EQ(named, (std::vector<const Volume*>{&far, &nearest, &middle}));
    ASSERT_EQ(params.size(), 3u);
    EXPECT_NEAR(params[0], 0.75f, 1e-5f);  // x = 5 of -10 to 10
    EXPECT_NEAR(params[1], 0.25f, 1e-5f);  // x = -5
    EXPECT_NEAR(params[2], 0.5f, 1e-5f);   // x = 0

    // The nearest hit comes from the second input. With room for one result, the search has to go
    // on after the first input has filled the buffer with its hit at 0.75.
    line->SetUp(inputs, nullptr, 3, {-10, 0, 0}, {10, 0, 0}, 0.0f);
    const VolumeLineSegIntersectResult* hit = line->GetNearestIntersection();
    ASSERT_NE(hit, nullptr);
    EXPECT_EQ(hit->v, &nearest);
    EXPECT_EQ(hit->vRef.volume, &nearest);
    EXPECT_NEAR(hit->lineParam, 0.25f, 1e-5f);

    // The box query has to resume in the same way. The region reaches all three spheres, so they
    // come out one at a time in input order.
    VolumeBBoxQuery* box = blocks.Box(4, 1);
    box->InitQuery(inputs, nullptr, 3, {{-10, -1, -1}, {10, 1, 1}});
    std::vector<const Volume*> overlapping;
    while (!box->IsFinished()) {
        const u32 count = box->GetOverlaps();
        ASSERT_LE(count, 1u);
        if (count == 1) overlapping.push_back(box->m_primVRefBuffer[0].volume);
    }
    EXPECT_EQ(overlapping, (std::vector<const Volume*>{&far, &nearest, &middle}));
}

// Calls the array's own line query directly, without the input loop of GetIntersections, to see
// its return value and its resumption.
TEST_F(QueryTest, KDTreeArrayResumesAfterAFullBuffer) {
    std::vector<Volume> spheres;
    for (int i = 0; i < 5; ++i) {
        spheres.push_back(Sphere(0.4f, {static_cast<float>(i), 0, 0}));
    }
    KDTreeMappedArray* array = blocks.KDTree(spheres);
    VolumeLineQuery* query = blocks.Line(2, 2);
    // SetUp is used here just to set the line, with a count of zero. The array has one null entry
    // because C++ has no arrays of length zero.
    const Volume* none[] = {nullptr};
    query->SetUp(none, nullptr, 0, {-3, 0, 0}, {8, 0, 0}, 0.0f);
    const Matrix44Affine identity = At({});
    std::vector<u32> calls;
    u32 found = 0;
    for (int call = 0; call < 5; ++call) {
        // Returns 0 when it stopped with children still to test and 1 when it is through.
        calls.push_back(array->m_vTable->m_LineIntersectionQuery(array, query, &identity));
        found += query->m_primNext;
        // Empties the buffer by hand so the next call has room. Without this the second call would
        // start with a full buffer.
        query->m_primNext = 0;
        if (calls.back() == 1) {
            break;
        }
    }
    // Five hits through a buffer of two come as 2, 2 and 1, and the third call reports the end.
    EXPECT_EQ(calls, (std::vector<u32>{0, 0, 1}));
    EXPECT_EQ(found, 5u);

    // A line that misses every child: nothing, finished at once.
    query->SetUp(none, nullptr, 0, {-3, 5, 0}, {8, 5, 0}, 0.0f);
    EXPECT_EQ(array->m_vTable->m_LineIntersectionQuery(array, query, &identity), 1u);
    EXPECT_EQ(query->m_primNext, 0u);
}

TEST_F(QueryTest, BoxQueryTouchingFullListAndDisabledInputs) {
    VolumeBBoxQuery* query = blocks.Box(4, 2);
    BoxVolume cube({1, 1, 1}, 0.0f);
    const Volume* inputs[] = {&cube};
    query->InitQuery(inputs, nullptr, 1, {{1, -1, -1}, {2, 1, 1}});  // touches the +x face
    EXPECT_EQ(query->GetOverlaps(), 1u);
    // Clearing the flags disables the cube, so even a region equal to its own box finds nothing.
    cube.m_flags = 0;
    query->InitQuery(inputs, nullptr, 1, {{-1, -1, -1}, {1, 1, 1}});
    EXPECT_EQ(query->GetOverlaps(), 0u);

    AggregateVolume* five = blocks.Wrap(
        blocks.Simple({Sphere(0.5f, {0, 0, 0}), Sphere(0.5f, {1, 0, 0}), Sphere(0.5f, {2, 0, 0}), Sphere(0.5f, {3, 0, 0}),
                       Sphere(0.5f, {4, 0, 0})}),
        At({}));
    const Volume* aggregateInput[] = {five};
    query->InitQuery(aggregateInput, nullptr, 1, {{-1, -1, -1}, {5, 1, 1}});
    std::vector<u32> tags;
    std::vector<u32> sizes;
    // The sizes are recorded before the end is tested, so the last, partly filled call is counted
    // too. The expected 2, 2, 1 also rules out an extra empty call at the end.
    while (true) {
        const u32 count = query->GetOverlaps();
        sizes.push_back(count);
        for (u32 i = 0; i < count; ++i) {
            tags.push_back(query->m_primVRefBuffer[i].tag);
        }
        if (count == 2) {
            EXPECT_NE(query->m_flags & VolumeQueryBase::kFlagPrimitivesFull, 0u);
        }
        if (query->IsFinished()) {
            break;
        }
    }
    EXPECT_EQ(sizes, (std::vector<u32>{2, 2, 1}));
    std::sort(tags.begin(), tags.end());
    EXPECT_EQ(tags, (std::vector<u32>{1, 2, 3, 4, 5}));
}

// A scene of nested aggregates: an outer simple array (placed by the input's matrix) holding primitives,
// a simple array and a k-d tree array, each placed by its own transform.
struct Scene {
    // One expected leaf: its shape, its full placement with all the levels above it applied, and
    // the tag a query has to report for it.
    struct Primitive {
        const Volume* volume;
        Matrix44Affine world;  // the placement of the volume's frame
        u32 tag;
    };

    Scene(Blocks& blocks, std::mt19937& random) {
        std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
        const auto primitive = [&](int i) -> Volume {
            // Braces evaluate their elements from left to right, so the sequence of random
            // numbers, and with it the scene, is the same on each run with a given seed.
            const Vector3 p{4 * unit(random), 4 * unit(random), 4 * unit(random)};
            Volume v = i % 3 == 0 ? Volume(SphereVolume(0.3f + 0.3f * std::fabs(unit(random))))
                                  : (i % 3 == 1 ? Volume(BoxVolume({0.5f, 0.3f, 0.4f}, 0.05f))
                                                : Volume(CapsuleVolume(0.2f, 0.5f)));
            v.transform = TurnZ(90 * unit(random), p);
            return v;
        };
        std::vector<Volume> simpleChildren, treeChildren, outerChildren;
        for (int i = 0; i < 6; ++i) {
            simpleChildren.push_back(primitive(i));
        }
        // The offset of one, and of two further down, shifts which shape each list starts with: i
        // % 3 picks sphere, box or capsule.
        for (int i = 0; i < 7; ++i) {
            treeChildren.push_back(primitive(i + 1));
        }
        SimpleMappedArray* inner = blocks.Simple(simpleChildren);
        KDTreeMappedArray* tree = blocks.KDTree(treeChildren);
        const AggregateVolume* innerVolume = blocks.Wrap(inner, TurnZ(30, {2, 1, 0}));
        const AggregateVolume* treeVolume = blocks.Wrap(tree, TurnZ(-60, {-2, 0, 1}));
        for (int i = 0; i < 3; ++i) {
            outerChildren.push_back(primitive(i + 2));
        }
        // Copying the wrapped volumes into the outer list copies the pointer to their aggregate,
        // so the copies lead to the same inner arrays. They become children 3 and 4, with tags 4
        // and 5.
        outerChildren.push_back(*innerVolume);
        outerChildren.push_back(*treeVolume);
        outer = blocks.Simple(outerChildren);
        input = blocks.Wrap(outer, TurnZ(15, {0.5f, -0.5f, 0}));
        placement = TurnZ(10, {1, 0, 0});

        // Brute force: every primitive with its world placement and tag.
        const Matrix44Affine outerWorld = kv::math::fpu::Mult(input->transform, placement);
        for (u32 i = 0; i < outer->m_numVolumes; ++i) {
            const Volume& child = outer->m_volumes[i];
            const u32 tag = ChildTag(0, 0, i);
            if (child.GetType() != VOLUMETYPEAGGREGATE) {
                all.push_back({&child, kv::math::fpu::Mult(child.transform, outerWorld), tag});
                continue;
            }
            // One level down is enough here, because both inner arrays hold nothing but
            // primitives. The leaves are read from the arrays and not from the lists above, since
            // the k-d tree array holds its children in sorted order.
            const Aggregate* aggregate = child.aggregateData.agg;
            const Matrix44Affine world = kv::math::fpu::Mult(child.transform, outerWorld);
            const MappedArray* array = static_cast<const MappedArray*>(aggregate);
            for (u32 j = 0; j < array->m_numVolumes; ++j) {
                const Volume& leaf = array->m_volumes[j];
                // The outer array has five children and so uses three tag bits. The first leaf of
                // the inner array, whose own tag is 4, gets 4 + (1 << 3) = 12, and the last of the
                // tree's seven gets 5 + (7 << 3) = 61.
                all.push_back({&leaf, kv::math::fpu::Mult(leaf.transform, world), ChildTag(tag, outer->m_numTagBits, j)});
            }
        }
    }

    SimpleMappedArray* outer;
    AggregateVolume* input;
    Matrix44Affine placement;
    std::vector<Primitive> all;
};

// Compares both queries with a plain loop over the scene's leaves, for random lines and regions.
// The buffer size changes how often a query stops and resumes, and must not change what it
// reports.
TEST_F(QueryTest, NestedArraysAgreeWithBruteForceForAnyBufferSize) {
    std::mt19937 random(17);
    std::uniform_real_distribution<float> unit(-1.0f, 1.0f);
    const Scene scene(blocks, random);
    const Volume* inputs[] = {scene.input};
    const Matrix44Affine* matrices[] = {&scene.placement};
    int lineHits = 0, boxHits = 0;
    for (u32 buffer : {1u, 2u, 5u}) {
        VolumeLineQuery* line = blocks.Line(4, buffer);
        VolumeBBoxQuery* box = blocks.Box(4, buffer);
        for (int n = 0; n < 60; ++n) {
            const Vector3 from{8 * unit(random), 8 * unit(random), 8 * unit(random)};
            const Vector3 to{3 * unit(random), 3 * unit(random), 3 * unit(random)};
            // Even rounds use a thin line, odd rounds one with a thickness of 0.3.
            const float fatness = n % 2 == 0 ? 0.0f : 0.3f;
            std::map<u32, float> expected;
            for (const Scene::Primitive& p : scene.all) {
                // The copy's own transform is reset because p.world already includes it. Leaving
                // it in would apply that step twice.
                Volume placed = *p.volume;
                placed.transform = kv::math::fpu::GetMatrix44Affine_Identity();
                VolumeLineSegIntersectResult hit{};
                if (placed.LineSegIntersect(from, to, &p.world, hit, fatness) != 0) {
                    expected[p.tag] = hit.lineParam;
                }
            }
            line->SetUp(inputs, matrices, 1, from, to, fatness);
            std::map<u32, float> found;
            while (!line->IsFinished()) {
                const u32 count = line->GetIntersections();
                for (u32 i = 0; i < count; ++i) {
                    EXPECT_EQ(found.count(line->m_resBuffer[i].vRef.tag), 0u) << "reported twice";
                    found[line->m_resBuffer[i].vRef.tag] = line->m_resBuffer[i].lineParam;
                }
            }
            // Equal sizes, together with each expected tag being found below, mean that the two
            // sets of tags are the same.
            ASSERT_EQ(found.size(), expected.size()) << "buffer " << buffer << " line " << n;
            for (const auto& [tag, param] : expected) {
                ASSERT_EQ(found.count(tag), 1u) << "tag " << tag;
                EXPECT_NEAR(found[tag], param, 1e-4f);
            }
            lineHits += static_cast<int>(expected.size());

            const Vector3 corner{6 * unit(random), 6 * unit(random), 6 * unit(random)};
            const AABBox region{corner, corner + Vector3{3, 3, 3}};
            std::set<u32> overlapping;
            for (const Scene::Primitive& p : scene.all) {
                Volume placed = *p.volume;
                placed.transform = kv::math::fpu::GetMatrix44Affine_Identity();
                AABBox bounds;
                placed.GetBBox(&p.world, 0, bounds);
                if (bounds.Overlaps(region)) {
                    overlapping.insert(p.tag);
                }
            }
            box->InitQuery(inputs, matrices, 1, region);
            // A multiset keeps repeats, so a leaf reported twice after a resumption fails the
            // comparison instead of vanishing into a set.
            std::multiset<u32> reported;
            while (!box->IsFinished()) {
                const u32 count = box->GetOverlaps();
                for (u32 i = 0; i < count; ++i) {
                    reported.insert(box->m_primVRefBuffer[i].tag);
                }
            }
            EXPECT_EQ(reported, std::multiset<u32>(overlapping.begin(), overlapping.end())) << "buffer " << buffer;
            boxHits += static_cast<int>(overlapping.size());
        }
    }
    // Guards against a scene in which almost nothing is hit, where the comparisons above would
    // agree on empty results and prove nothing.
    EXPECT_GT(lineHits, 30);
    EXPECT_GT(boxHits, 30);
}

TEST_F(QueryTest, AFullStackLeavesChildrenOutWithAFlagAndTheQueryEnds) {
    std::mt19937 random(4);
    const Scene scene(blocks, random);
    const Volume* inputs[] = {scene.input};
    VolumeLineQuery* line = blocks.Line(1, 4);  // room for the input, none for its two child arrays
    // The diagonal line is given a large thickness so that it reaches the child arrays and the
    // stack has to take them.
    line->SetUp(inputs, nullptr, 1, {-9, -9, -9}, {9, 9, 9}, 5.0f);
    // The limit of 100 calls turns a query that fails to end into a failed check below instead of
    // a hang.
    for (int guard = 0; guard < 100 && !line->IsFinished(); ++guard) {
        line->GetIntersections();
    }
    EXPECT_TRUE(line->IsFinished());
    EXPECT_NE(line->m_flags & VolumeQueryBase::kFlagStackOverflow, 0u);

    VolumeBBoxQuery* box = blocks.Box(1, 4);
    box->InitQuery(inputs, nullptr, 1, {{-20, -20, -20}, {20, 20, 20}});
    u32 total = 0;
    u32 flags = 0;
    for (int guard = 0; guard < 100 && !box->IsFinished(); ++guard) {
        total += box->GetOverlaps();
        // Flags are gathered after each call, so an overflow is noticed whichever call raised it.
        flags |= box->m_flags;
    }
    EXPECT_TRUE(box->IsFinished());
    EXPECT_NE(flags & VolumeQueryBase::kFlagStackOverflow, 0u);
    // The region covers the whole scene, so with enough stack the total would be 3 + 6 + 7 = 16.
    // The seven leaves of the tree array are the ones left out.
    EXPECT_EQ(total, 3u + 6u);  // the outer array's own primitives and the inner array that found room
}

}  // namespace

namespace {

using kv::collision::BitTable;
using kv::collision::PrimitivePairIntersectResult;
using kv::collision::VolumeVolumeQuery;

VolumeVolumeQuery* MakeVolumeVolume(Blocks& blocks, u32 stack, u32 results) {
    return VolumeVolumeQuery::Initialize(
        kv::Resource(blocks.Get(VolumeVolumeQuery::GetResourceDescriptor(stack, results))), stack, results);
}

// A slab under a row of spheres, some resting on it and some above it.
class VolumeVolumeTest : public QueryTest {
protected:
    // Even spheres sit at z = 0.85 and reach down to 0.45, just into a slab whose top is at 0.5.
    // Odd ones at z = 3 stay well clear. The spread row runs from x = -2.5 to 37.5 instead of 2.5.
    // Calling this again replaces array and input, while the old ones stay alive in blocks.
    void Build(bool spread) {
        std::vector<Volume> spheres;
        for (int i = 0; i < 6; ++i) {
            const float x = spread ? 8.0f * static_cast<float>(i) : static_cast<float>(i);
            spheres.push_back(Sphere(0.4f, {x - 2.5f, 0, i % 2 == 0 ? 0.85f : 3.0f}));
            spheres.back().groupID = 1;
        }
        array = blocks.Simple(spheres);
        input = blocks.Wrap(array, At({}));
    }
    // The touching spheres' child tags by brute force.
    std::vector<u32> BruteForce(const Volume& query, float padding) {
        // Null matrices are enough because the array is wrapped at the origin, so each child's own
        // transform is also its world placement. Indices 0, 2 and 4 touching the slab give tags 1,
        // 3 and 5.
        std::vector<u32> tags;
        for (u32 i = 0; i < array->m_numVolumes; ++i) {
            PrimitivePairIntersectResult result{};
            if (PrimitivePairIntersect(result, query, nullptr, array->m_volumes[i], nullptr, padding, nullptr) != 0) {
                tags.push_back(ChildTag(0, 0, i));
            }
        }
        return tags;
    }
    // Checks that the query volume is on the first side of each result and the row's child on the
    // second. The tags are sorted because BruteForce lists them in ascending order.
    std::vector<u32> Found(const VolumeVolumeQuery& query, u32 count, const Volume& queryVolume) {
        std::vector<u32> tags;
        for (u32 i = 0; i < count; ++i) {
            const PrimitivePairIntersectResult& r = query.m_intersectionBuffer[i];
            EXPECT_EQ(r.v1, &queryVolume);
            EXPECT_LT(r.distance, 0.2f);
            tags.push_back(static_cast<u32>(r.tag2));
        }
        std::sort(tags.begin(), tags.end());
        return tags;
    }

    SimpleMappedArray* array = nullptr;
    AggregateVolume* input = nullptr;
};

TEST_F(VolumeVolumeTest, PairsOfTheLargerSideAgreeWithBruteForce) {
    Build(false);
    BoxVolume slab({4, 4, 0.5f}, 0.0f);  // larger than the row: broken into its primitive, the row searched
    VolumeVolumeQuery* query = MakeVolumeVolume(blocks, 4, 8);
    const Volume* inputs[] = {input};
    query->SetUp(inputs, nullptr, 1, &slab, nullptr, 0.05f, nullptr);
    const u32 count = query->GetPrimitiveIntersections();
    // Three candidates out of six show that the raised spheres were dropped before the exact pair
    // test, not by it.
    EXPECT_EQ(query->m_volRefPairCount, 3u);
    EXPECT_EQ(Found(*query, count, slab), BruteForce(slab, 0.05f));
    EXPECT_EQ(count, 3u);

    // A small query sphere among spread spheres: the row is the larger side; the query still comes first.
    Build(true);
    // Its centre is 0.35 from that of the first sphere, less than the radii's sum of 0.9, and the
    // next sphere is 8 further along x.
    const Volume small = Sphere(0.5f, {-2.5f, 0.0f, 1.2f});
    // Build has replaced input, so a new list is needed: the earlier one still points to the
    // closely spaced row.
    const Volume* spread[] = {input};
    query->SetUp(spread, nullptr, 1, &small, nullptr, 0.05f, nullptr);
    const u32 found = query->GetPrimitiveIntersections();
    EXPECT_EQ(Found(*query, found, small), BruteForce(small, 0.05f));
    EXPECT_EQ(found, 1u);
}

TEST_F(VolumeVolumeTest, CulledGroupPairsAreNeverReported) {
    Build(false);
    BoxVolume slab({4, 4, 0.5f}, 0.0f);
    const Volume* inputs[] = {input};
    VolumeVolumeQuery* query = MakeVolumeVolume(blocks, 4, 8);
    // The bit index is the sphere's group times the column count plus the slab's group: 1 * 2 + 0
    // = 2.
    const u32 bits[] = {1u << 2};  // slab group 0 against sphere group 1, two columns
    const BitTable cull{2, 2, 1, bits};
    query->SetUp(inputs, nullptr, 1, &slab, nullptr, 0.05f, &cull);
    EXPECT_EQ(query->GetPrimitiveIntersections(), 0u);
    // No candidates at all means the group test comes before a pair is listed.
    EXPECT_EQ(query->m_volRefPairCount, 0u);

    // A bit past the table's words counts as not culled: the table holds one word of a longer array
    // whose further words cull everything, so reading past the table would cull the pairs.
    const u32 words[3] = {1u << 2, ~0u, ~0u};
    // With 64 columns the same pair falls on bit 1 * 64 + 0 = 64, in words[2], while the table
    // declares one word.
    const BitTable shortTable{2, 64, 1, words};
    query->SetUp(inputs, nullptr, 1, &slab, nullptr, 0.05f, &shortTable);
    EXPECT_EQ(query->GetPrimitiveIntersections(), 3u);
}

}  // namespace
