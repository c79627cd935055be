// The spatial index: the grid over last step's bounds, and the sphere and box queries.
#include <algorithm>

#include "hybrid_fixture.h"

namespace {

using namespace HybridTest;
using Strings = std::vector<std::string>;

class SpatialIndexTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        gSpatialIndex.Init();
    }

    TestEntity* At(const char* name, float x, float y, float z, u32 flags = 0) {
        TestEntity* entity = MakeLive(name, flags);
        entity->mPosition.SetAxisW(cVector(x, y, z));
        return entity;
    }

    template <typename Iterator>
    static Strings Found(Iterator iterator) {
        Strings names;
        for (Hybrid* entity = iterator.Current(); entity != nullptr; entity = iterator.Next()) {
            names.push_back(NameOf(entity));
        }
        return names;
    }
    static Strings Sorted(Strings names) {
        std::sort(names.begin(), names.end());
        return names;
    }
};

// The first step's grid spans -80 to 80 (cells of 2.5); a position far outside falls into the edge cell
// and the next step's grid grows to include it (and the origin).
TEST_F(SpatialIndexTest, GridOverLastStepsBounds) {
    TestEntity* centre = At("Centre", 0.0f, 0.0f, 0.0f);
    TestEntity* corner = At("Corner", -80.0f, 0.0f, -80.0f);
    TestEntity* far = At("Far", 1.0e30f, 5.0f, -1.0e30f);
    TestEntity* loading = Make("Loading");
    gSpatialIndex.SimUpdate(cTime(0));
    EXPECT_FLOAT_EQ(gSpatialIndex.m_CellSize.x, 2.5f);
    EXPECT_FLOAT_EQ(gSpatialIndex.m_CellSize.y, 160.0f);
    EXPECT_EQ(centre->mCellID, 32 * 64 + 32);
    EXPECT_EQ(corner->mCellID, 0);
    EXPECT_EQ(far->mCellID, 63 * 64 + 0);
    EXPECT_EQ(loading->mCellID, -1) << "entities still loading are not binned";
    EXPECT_EQ(gSpatialIndex.m_NewBounds.max.x, 1.0e30f);
    EXPECT_EQ(gSpatialIndex.m_NewBounds.min.z, -1.0e30f);

    far->mPosition.SetAxisW(cVector(100.0f, 0.0f, 100.0f));
    gSpatialIndex.SimUpdate(cTime(0));
    gSpatialIndex.SimUpdate(cTime(0));
    EXPECT_FLOAT_EQ(gSpatialIndex.m_CurrentBounds.min.x, -80.0f);
    EXPECT_FLOAT_EQ(gSpatialIndex.m_CurrentBounds.max.x, 100.0f);
    EXPECT_EQ(far->mCellID, 63 * 64 + 63);

    // Destroying an entity takes it out of its cell.
    gHybridManager.HybridDestroy(corner);
    EXPECT_EQ(gSpatialIndex.CellHead(0), nullptr);
}

// With every entity at the origin the extent is 0: reciprocals are 1 and all share cell 0, most
// recently binned first.
TEST_F(SpatialIndexTest, EverythingAtTheOrigin) {
    At("A", 0.0f, 0.0f, 0.0f);
    At("B", 0.0f, 0.0f, 0.0f);
    gSpatialIndex.SimUpdate(cTime(0));
    gSpatialIndex.SimUpdate(cTime(0));
    EXPECT_EQ(gSpatialIndex.mCellRecipX, 1.0f);
    EXPECT_EQ(gSpatialIndex.mCellRecipY, 1.0f);
    EXPECT_EQ(Found(SphereSpatialIterator(cVector(0.0f, 0.0f, 0.0f), 1.0f)), (Strings{"B", "A"}));
    EXPECT_EQ(gSpatialIndex.CellHead(0) != nullptr, true);
}

// Sphere queries: strictly inside the radius (radius 0 finds nothing), filtered by a flag mask, type,
// plugin kind and, on request, the off state.
TEST_F(SpatialIndexTest, SphereQueries) {
    At("Near", 1.0f, 0.0f, 0.0f, 0x2);
    At("Edge", 3.0f, 0.0f, 0.0f);
    TestEntity* off = At("Off", 0.0f, 1.0f, 0.0f, 0x2);
    At("Far", 40.0f, 0.0f, 40.0f);
    off->SetOff(1);
    gSpatialIndex.SimUpdate(cTime(0));
    const cVector origin(0.0f, 0.0f, 0.0f);
    EXPECT_TRUE(Found(SphereSpatialIterator(origin, 0.0f)).empty());
    EXPECT_EQ(Sorted(Found(SphereSpatialIterator(origin, 3.0f))), (Strings{"Near", "Off"})) << "3 is on the sphere";
    EXPECT_EQ(Sorted(Found(SphereSpatialIterator(origin, 3.5f))), (Strings{"Edge", "Near", "Off"}));
    EXPECT_EQ(Sorted(Found(SphereSpatialIterator(origin, 3.5f, 0x6))), (Strings{"Near", "Off"}));
    EXPECT_EQ(Found(SphereSpatialIterator(origin, 3.5f, 0x6, -1, -1, true)), Strings{"Near"});
    EXPECT_TRUE(Found(SphereSpatialIterator(origin, 3.5f, -1, static_cast<s32>(BareEntity::mBaseID))).empty());
    EXPECT_EQ(Found(SphereSpatialIterator(origin, 3.5f, -1, -1, ePLUGIN_AUDIO)).size(), 0u);
    EXPECT_EQ(Found(SphereSpatialIterator(origin, 3.5f, -1, -1, ePLUGIN_PHYSICS)).size(), 3u);
    EXPECT_EQ(Found(SphereSpatialIterator(cVector(40.0f, 0.0f, 40.0f), 100.0f)).size(), 4u);
}

// Box queries: bounds included on the faces, but nothing at or beyond the bounding-sphere distance;
// the filter is a bit number; the box's rotation takes offsets into its frame.
TEST_F(SpatialIndexTest, BoxQueries) {
    At("Face", 1.0f, 0.0f, 0.0f, 0x10);
    At("Inside", 0.0f, 0.5f, 0.0f);
    At("Corner", 1.0f, 1.0f, 1.0f);
    At("Outside", 0.0f, 0.0f, 1.5f);
    gSpatialIndex.SimUpdate(cTime(0));
    cMatrix box;
    box.BuildIdentity();
    const cVector size(2.0f, 2.0f, 2.0f);
    EXPECT_EQ(Sorted(Found(BoxSpatialIterator(box, size))), (Strings{"Face", "Inside"}));
    EXPECT_EQ(Found(BoxSpatialIterator(box, size, 4)), Strings{"Face"});
    EXPECT_TRUE(Found(BoxSpatialIterator(box, size, 5)).empty());

    // A long thin box along x, turned a quarter turn about y, reaches along z instead.
    box.BuildRotateY(1.5707963f);
    EXPECT_EQ(Sorted(Found(BoxSpatialIterator(box, cVector(3.2f, 0.2f, 0.2f)))), (Strings{"Outside"}));
}

}  // namespace
