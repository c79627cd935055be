// Visibility levels: every reference and count of a level checked against its block, the spatial
// queries, and the portal walk (closed portals, teleportals, occluders, depth and view limits).
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "Visibility/Visibility.h"
#include "cRenderFrameWork.h"
#include "platform/console_memory.h"
#include "platform/sanitizer.h"
#include "testing/level_writer.h"

namespace {

using Testing::LevelWriter;
using Visibility::CellMask;
using Visibility::CVisibilityCull;
using Visibility::kNoCell;
using Visibility::kNoZone;
using Visibility::VisibilityModule;

constexpr u32 kGuard = 32;
constexpr u8 kGuardByte = 0xA5;

// A level block in console memory with guard bytes after it (poisoned under AddressSanitizer).
class LevelBlock {
public:
    explicit LevelBlock(const std::vector<u8>& bytes) : mSize(static_cast<u32>(bytes.size())) {
        static u8* const arena = static_cast<u8*>(OSAllocFromMEM2ArenaLo(kArena, 32));
        EXPECT_LE(mSize + kGuard, kArena);
        mBytes = arena;
        Platform::UnpoisonMemory(mBytes, kArena);
        if (!bytes.empty()) std::memcpy(mBytes, bytes.data(), bytes.size());
        std::memset(mBytes + mSize, kGuardByte, kGuard);
        Platform::PoisonMemory(mBytes + mSize, kGuard);
    }
    ~LevelBlock() { Platform::UnpoisonMemory(mBytes, kArena); }
    LevelBlock(const LevelBlock&) = delete;
    LevelBlock& operator=(const LevelBlock&) = delete;

    bool Load() const { return Visibility::Level::Load(Platform::ToConsoleAddress(mBytes), mSize); }
    Visibility::Level* Level() const { return reinterpret_cast<Visibility::Level*>(mBytes); }
    // The block and its guard as they are now.
    std::vector<u8> Snapshot() const {
        Platform::UnpoisonMemory(mBytes + mSize, kGuard);
        std::vector<u8> bytes(mBytes, mBytes + mSize + kGuard);
        Platform::PoisonMemory(mBytes + mSize, kGuard);
        return bytes;
    }

private:
    static constexpr u32 kArena = 0x4000;
    u8* mBytes;
    u32 mSize;
};

void PutField(std::vector<u8>& bytes, const LevelWriter::Field& field, u32 value) {
    for (int i = 0; i < field.width; ++i) {
        bytes[field.offset + static_cast<std::size_t>(i)] = static_cast<u8>(value >> (8 * (field.width - 1 - i)));
    }
}
u32 GetField(const std::vector<u8>& bytes, const LevelWriter::Field& field) {
    u32 value = 0;
    for (int i = 0; i < field.width; ++i) value = value << 8 | bytes[field.offset + static_cast<std::size_t>(i)];
    return value;
}

LevelWriter::Point P(float x, float y, float z) { return {x, y, z}; }
// A square portal in the plane z = `z`, centred on (cx, cy), half size h.
std::vector<LevelWriter::Point> SquareAtZ(float z, float h, float cx = 0.0f, float cy = 0.0f) {
    return {P(cx - h, cy - h, z), P(cx + h, cy - h, z), P(cx + h, cy + h, z), P(cx - h, cy + h, z)};
}

// Three cells along +z (A [-10, 10], B [10, 30], C [30, 50]) joined by portals at z 10 and 30, a teleportal
// from A to a far cell D (x 100) and an occluder in A; what each case switches on.
struct WalkLevel {
    bool closeBC = false;
    bool occluderInFront = false;
    bool occluderBehind = false;
    bool teleportal = false;
    float bcOffsetX = 0.0f;
};

LevelWriter MakeWalkLevel(const WalkLevel& shape) {
    LevelWriter w;
    const int a = w.AddCell("A", -10, -10, -10, 10, 10, 10);
    const int b = w.AddCell("B", -10, -10, 10, 10, 10, 30);
    const int c = w.AddCell("C", -10, -10, 30, 10, 10, 50);
    const int d = w.AddCell("D", 90, -10, -10, 110, 10, 10);
    const int ab = w.AddPortal(a, b, SquareAtZ(10, 2));
    const int ba = w.AddPortal(b, a, SquareAtZ(10, 2));
    w.SetSister(ab, ba);
    w.SetSister(ba, ab);
    w.AddPortal(b, c, SquareAtZ(30, 1, shape.bcOffsetX), shape.closeBC ? 0x10000u : 0u);
    if (shape.teleportal) {
        const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 100, 0, 0, 1};
        w.AddTeleportal(a, d, SquareAtZ(-10, 3), move);
    }
    if (shape.occluderInFront) {
        w.AddOccluder(a, P(0, 0, -1), P(0, 0, 5), 2, {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}});
    }
    if (shape.occluderBehind) {
        w.AddOccluder(a, P(0, 0, 1), P(0, 0, -5), 2, {{-3, -3}, {3, -3}, {3, 3}, {-3, 3}});
    }
    w.AddZone("walk", {a, b, c, d});
    return w;
}

// The default camera (at the origin looking down +z, 90 degrees across) turned to look along `dir`.
sRenderView CameraView(const cVector& pos, float yaw = 0.0f) {
    sRenderView view;
    view.mRegionHandle = RenderRegionManager::INVALID_RENDERREGION_HANDLE;
    view.mViewType = RENDERVIEW_FULL;
    cCamera& cam = view.mCam;
    cam.mPos = cVector(pos.x, pos.y, pos.z, 1.0f);
    cam.mDir = cVector(std::sin(yaw), 0.0f, std::cos(yaw));
    cam.mSide = cVector(std::cos(yaw), 0.0f, -std::sin(yaw));
    cam.mUp = cVector(0.0f, 1.0f, 0.0f);
    cam.Update();
    cRenderFrameWork::ViewInit(view, PERSPECTIVE);
    return view;
}

CellMask Mask(std::initializer_list<u32> cells) {
    CellMask mask;
    for (u32 c : cells) mask.Set(c);
    return mask;
}

class VisibilityTest : public ::testing::Test {
protected:
    void TearDown() override {
        VisibilityModule::msSingleton.mLevel = nullptr;
        VisibilityModule::lInitialCellIndex = kNoCell;
        Visibility::Zone::mZoneArrayStart = nullptr;
        Visibility::Zone::mZoneArrayCount = 0;
        CVisibilityCull::bcullenable = true;
        CVisibilityCull::mLevel = nullptr;
        CVisibilityCull::mvisiblecells = CellMask();
        Visibility::gTeleportalsEnable = true;
        Visibility::gCullClipSpace = true;
    }
    VisibilityModule& module = VisibilityModule::msSingleton;
};

// [SECTION] Level bounds

// Every reference and count of a level with portals, teleportals, occluders and an empty zone slot, set
// out of the block, off its alignment or record, or past its limit: one diagnostic, false, and the block
// and the guard after it untouched.
TEST_F(VisibilityTest, EveryReferenceAndCountIsCheckedBeforeAnythingIsWritten) {
    WalkLevel shape;
    shape.teleportal = true;
    shape.occluderInFront = true;
    LevelWriter writer = MakeWalkLevel(shape);
    writer.AddZone("sparse", {0, -1, 2}, {{0, {0}}, {1, {0, 0xFF}}}, 2);
    const std::vector<u8> good = writer.Build("walk");
    {
        LevelBlock block(good);
        ASSERT_TRUE(block.Load()) << "the undamaged level loads";
    }
    struct Damage {
        std::string what;
        std::vector<u8> bytes;
    };
    std::vector<Damage> damages;
    const u32 size = static_cast<u32>(good.size());
    const std::string kinds[] = {"name", "array", "record", "bytes", "count"};
    std::vector<std::string> covered;
    for (const LevelWriter::Field& field : writer.Fields()) {
        const auto add = [&](const char* how, u32 value) {
            std::vector<u8> bytes = good;
            PutField(bytes, field, value);
            damages.push_back({field.what + ": " + how, std::move(bytes)});
        };
        const u32 value = GetField(good, field);
        switch (field.kind) {
            case LevelWriter::Field::kName:
            case LevelWriter::Field::kBytes:
                add("past the block", size);
                add("far past the block", 0xFFFFFFF0u);
                break;
            case LevelWriter::Field::kArray:
                add("past the block", size);
                add("far past the block", 0xFFFFFFF0u);
                add("misaligned", value + 2);
                add("none with a count", 0);
                add("running over the end", size - 4);
                // Records sharing bytes with records whose references are fixed up.
                if (value != writer.CellOffset(0)) add("onto the cell array", static_cast<u32>(writer.CellOffset(0)));
                break;
            case LevelWriter::Field::kRecord:
                add("past the block", size);
                add("off its record", value + 4);
                break;
            case LevelWriter::Field::kCount:
                if (field.limit != 0) add("past its limit", field.limit + 1);
                // Units enough to run past the block, where the field is wide enough to say so.
                if (field.stride != 0 && static_cast<u64>(size / field.stride + 1) <= (field.width == 1 ? 0xFFu : 0xFFFFFFFFu)) {
                    add("past the block", size / field.stride + 1);
                }
                if (field.width == 4) add("largest", 0xFFFFFFFFu);
                break;
        }
        covered.push_back(field.what);
    }
    // Every kind of reference the format has is among them.
    for (const char* what : {"zone 1 cell slot 2", "portal 0 connected cell", "portal 0 sister", "portal 0 vertices",
                             "teleportal 3 vertices", "occluder 0 vertices", "occluder 0 projection", "cell 3 planes",
                             "zone 1 load order", "zone 1 row length", "cell count", "cell 0 teleportals"}) {
        EXPECT_NE(std::find(covered.begin(), covered.end(), what), covered.end()) << what;
    }
    // A block cut anywhere before its last name's end.
    for (std::size_t cut : {std::size_t{0}, std::size_t{19}, good.size() / 2, writer.UsedSize() - 1}) {
        damages.push_back({"cut at " + std::to_string(cut), std::vector<u8>(good.begin(), good.begin() + static_cast<long>(cut))});
    }
    for (const Damage& damage : damages) {
        LevelBlock block(damage.bytes);
        const std::vector<u8> before = block.Snapshot();
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(block.Load()) << damage.what;
        EXPECT_EQ(trace.Lines().size(), 1u) << damage.what;
        EXPECT_EQ(block.Snapshot(), before) << damage.what;
    }
}

// A block already fixed up is refused whole: a second fix-up would add the base to every reference again.
TEST_F(VisibilityTest, SecondLoadOfABlockIsRefused) {
    LevelWriter writer = MakeWalkLevel({});
    LevelBlock block(writer.Build("walk"));
    ASSERT_TRUE(block.Load());
    const std::vector<u8> loaded = block.Snapshot();
    Morwel::PlatformTraceCapture trace;
    EXPECT_FALSE(block.Load());
    EXPECT_EQ(trace.Lines().size(), 1u);
    EXPECT_NE(trace.Text().find("already loaded"), std::string::npos) << trace.Text();
    EXPECT_EQ(block.Snapshot(), loaded);
    EXPECT_STREQ(block.Level()->mName.Get(), "walk");
}

// Portals without vertices keep their references as offsets and are never followed.
TEST_F(VisibilityTest, PortalWithoutVerticesIsNeverFollowed) {
    LevelWriter writer;
    const int a = writer.AddCell("A", -10, -10, -10, 10, 10, 10);
    const int b = writer.AddCell("B", -10, -10, 10, 10, 10, 30);
    writer.AddPortal(a, b, {});
    writer.AddZone("z", {a, b});
    LevelBlock block(writer.Build("l"));
    ASSERT_TRUE(block.Load());
    const Visibility::Portal& portal = block.Level()->GetCell(0)->mPortals.Get()[0];
    EXPECT_EQ(Zeph::Endian::big_get(&portal.mConnectedCell, 4), static_cast<u32>(writer.CellOffset(b)));
    module.mLevel = block.Level();
    CellMask found;
    module.CellMaskFromOBBox(cMatrix(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1)),
                             cVector(1, 1, 1), Mask({0}), found);
    EXPECT_EQ(found, Mask({0}));
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), CameraView(cVector(0, 0, 0)), 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0}));
}

// [SECTION] Queries

TEST_F(VisibilityTest, QueriesAnswerAsTheirTableSays) {
    LevelWriter writer;
    const int c0 = writer.AddCell("c0", 0, 0, 0, 10, 10, 10);
    const int c1 = writer.AddCell("c1", 5, 0, 0, 15, 10, 10);  // overlaps c0 in x 5..10
    const int c2 = writer.AddCell("c2", 20, 0, 0, 30, 10, 10);
    writer.AddZone("First", {c0, -1});
    writer.AddZone("Second", {-1, c2, c1});
    LevelBlock block(writer.Build("q"));
    ASSERT_TRUE(block.Load());
    const cVector both(7, 5, 5);
    const cVector onlyFirst(2, 5, 5);
    const cVector inC2(25, 5, 5);
    const cVector nowhere(-5, 5, 5);
    CellMask all;
    all.v[0] = all.v[1] = ~u64{0};

    // No level: every query gives its empty value, the sphere query too.
    EXPECT_EQ(module.CellFromPoint(both), kNoCell);
    EXPECT_EQ(module.ZoneFromPoint(both), kNoZone);
    EXPECT_TRUE(module.CellMaskFromSphere(cVector(5, 5, 5, 100)).IsEmpty());
    EXPECT_EQ(module.FindCellInZone(nullptr, both), nullptr);

    module.mLevel = block.Level();
    Visibility::Zone* first = module.FindZone("first");
    Visibility::Zone* second = module.FindZone("SECOND");
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    struct Case {
        const char* what;
        u32 got;
        u32 expected;
    };
    const Case cases[] = {
        {"overlap: lowest index", module.CellFromPoint(both), 0},
        {"overlap in a mask: highest index", module.CellFromCellMaskContainingPoint(Mask({0, 1}), both), 1},
        {"all-ones mask stops at its highest cell", module.CellFromCellMaskContainingPoint(all, both), kNoCell},
        {"mask of cells without the point", module.CellFromCellMaskContainingPoint(Mask({2}), both), kNoCell},
        {"hint kept when it holds the point", module.CellFromPoint(both, 1), 1},
        {"hint without the point", module.CellFromPoint(onlyFirst, 1), 0},
        {"hint 0x7FFF", module.CellFromPoint(both, kNoCell), 0},
        {"hint past the cells", module.CellFromPoint(both, 3), 0},
        {"camera position as a hinted point", module.CellFromCameraPosition(inC2, 0), 2},
        {"point in no cell", module.CellFromPoint(nowhere), kNoCell},
        {"zone by point", module.ZoneFromPoint(both), 0},
        {"zone after none starts at zone 0", module.ZoneFromPointAfterZone(both, kNoZone), 0},
        {"zone after zone 0", module.ZoneFromPointAfterZone(both, 0), 1},
        {"zone after the last", module.ZoneFromPointAfterZone(both, 1), kNoZone},
        {"zone of an empty-slotted zone's cell", module.ZoneFromPoint(inC2), 1},
        {"zone index by name", module.FindZoneIndex("sEcOnD"), 1},
        {"empty name", module.FindZoneIndex(""), kNoZone},
        {"null name", module.FindZoneIndex(nullptr), kNoZone},
        {"cell in zone skips empty slots", block.Level()->GetCellIndex(module.FindCellInZone(second, both)), 1},
        {"cell in zone, point elsewhere", block.Level()->GetCellIndex(module.FindCellInZone(first, inC2)), kNoCell},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.got, c.expected) << c.what;
    }
    EXPECT_EQ(module.CellMaskFromPoint(CellMask(), both), Mask({0})) << "empty mask: the full search";
    EXPECT_EQ(module.CellMaskFromPoint(Mask({2}), both), Mask({0})) << "mask without the point: the full search";
    EXPECT_EQ(module.CellMaskFromPoint(Mask({0, 1, 2}), both), Mask({0, 1}));
    EXPECT_EQ(module.CellMaskFromPoint(CellMask(), nowhere), CellMask());
    EXPECT_EQ(module.ToCellMask(second), Mask({1, 2}));
    // A sphere reaches a cell when its centre is within its radius of every plane's inner side.
    EXPECT_EQ(module.CellMaskFromSphere(cVector(17, 5, 5, 2.5f)), Mask({1}));
    EXPECT_EQ(module.CellMaskFromSphere(cVector(17, 5, 5, 3.0f)), Mask({1, 2}));
    // Zone pointers: one past the last zone, and one inside a zone record, are no zones.
    EXPECT_EQ(module.DynamicCastToZone(second), second);
    EXPECT_EQ(module.DynamicCastToZone(second + 1), nullptr);
    EXPECT_EQ(module.DynamicCastToZone(reinterpret_cast<const u8*>(first) + 4), nullptr);
}

TEST_F(VisibilityTest, LoadOrderRowsAndScreenBoxes) {
    LevelWriter writer;
    const int cell = writer.AddCell("c", 0, 0, 0, 1, 1, 1);
    writer.AddZone("z0", {cell}, {{1, {0, 1}}, {0xFF, {0xFF}}}, 3);
    writer.AddZone("z1", {cell});
    LevelBlock block(writer.Build("l"));
    ASSERT_TRUE(block.Load());
    Visibility::Zone* z0 = block.Level()->GetZone(0);
    Visibility::Zone* z1 = block.Level()->GetZone(1);
    // Arrival from z1 takes row 0, which names zone 0 (an index, not an end) then zone 1.
    Visibility::ZoneLoadOrderIterator order = z0->GetZoneLoadOrder(z1);
    EXPECT_EQ(order.GetFirst(), z0);
    EXPECT_EQ(order.GetNext(), z1);
    EXPECT_EQ(order.GetNext(), nullptr);
    // Arrival from a zone that is no entry point, or from none, takes row 0 too.
    EXPECT_EQ(z0->GetZoneLoadOrder(z0).GetFirst(), z0);
    EXPECT_EQ(z0->GetZoneLoadOrder(nullptr).GetFirst(), z0);
    // A row starting with 0xFF is empty.
    Visibility::ZoneLoadOrderIterator empty(z0->mLoadOrderFromEntryPoint.Get() + 2 + 3, 3);
    EXPECT_EQ(empty.GetFirst(), nullptr);

    // Boxes that only touch along an edge do not intersect and stay as they were.
    Visibility::SBoundingBox box{cVector(0, 0, 0), cVector(1, 1, 0)};
    EXPECT_FALSE(box.Intersection2D({cVector(1, 0, 0), cVector(2, 1, 0)}));
    EXPECT_EQ(box.Max.x, 1.0f);
    EXPECT_TRUE(box.Intersection2D({cVector(0.5f, -1, 0), cVector(2, 0.25f, 0)}));
    EXPECT_EQ(box.Min.x, 0.5f);
    EXPECT_EQ(box.Min.y, 0.0f);
    EXPECT_EQ(box.Max.x, 1.0f);
    EXPECT_EQ(box.Max.y, 0.25f);
}

// The box walk follows portals from last frame's cells, and searches all cells only when it finds none.
TEST_F(VisibilityTest, OrientedBoxWalksThroughPortals) {
    LevelWriter writer = MakeWalkLevel({});
    writer.AddCell("island", -10, -10, 10, 10, 10, 30);  // B's space again, joined to nothing
    LevelBlock block(writer.Build("walk"));
    ASSERT_TRUE(block.Load());
    module.mLevel = block.Level();
    const cMatrix identity(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1));
    cMatrix atBC = identity;
    atBC.SetTrans(cVector(0, 0, 30));  // straddles B and C
    CellMask result;
    module.CellMaskFromOBBox(atBC, cVector(1, 1, 1), Mask({1}), result);
    EXPECT_EQ(result, Mask({1, 2})) << "from B through its portal to C; the island is not walked to";
    module.CellMaskFromOBBox(atBC, cVector(1, 1, 1), Mask({3}), result);
    EXPECT_EQ(result, Mask({1, 2, 4})) << "D does not hold it: a full search instead";
    CellMask all;
    all.v[0] = all.v[1] = ~u64{0};
    module.CellMaskFromOBBox(atBC, cVector(1, 1, 1), all, result);
    EXPECT_EQ(result, Mask({1, 2, 4})) << "an all-ones mask walks from every cell";
    // A plane's reach over the box is |k.x| + |k.y| + |k.z| with k = v x h, v the normal carried through
    // the box's axes: a box flat in z reaches 4 across x planes and nothing across z planes.
    cMatrix flat = identity;
    flat.SetTrans(cVector(12, 0, 20));
    module.CellMaskFromOBBox(flat, cVector(0, 0, 4), Mask({1}), result);
    EXPECT_EQ(result, Mask({1})) << "2 past B's x plane, within reach; A's z plane 10 away";
    flat.SetTrans(cVector(15, 0, 20));
    module.CellMaskFromOBBox(flat, cVector(0, 0, 4), Mask({1}), result);
    EXPECT_TRUE(result.IsEmpty()) << "5 past B's x plane";
    flat.SetTrans(cVector(0, 0, 12));
    module.CellMaskFromOBBox(flat, cVector(0, 0, 4), Mask({1}), result);
    EXPECT_EQ(result, Mask({1})) << "2 past A's z plane, out of reach";
}

// [SECTION] Portal walk

TEST_F(VisibilityTest, PortalWalkFindsTheCellsSeenFromTheCamera) {
    struct Case {
        const char* what;
        WalkLevel shape;
        cVector camera;
        float yaw;
        CellMask expected;
    };
    WalkLevel closed;
    closed.closeBC = true;
    WalkLevel hidden;
    hidden.occluderInFront = true;
    WalkLevel behind;
    behind.occluderBehind = true;
    WalkLevel aside;
    aside.bcOffsetX = 8.0f;  // inside the view, but outside the rectangle of the portal into B
    const Case cases[] = {
        {"open chain", {}, cVector(0, 0, 0), 0.0f, Mask({0, 1, 2})},
        {"closed portal leads nowhere", closed, cVector(0, 0, 0), 0.0f, Mask({0, 1})},
        {"occluder hides the portal into B", hidden, cVector(0, 0, 0), 0.0f, Mask({0})},
        {"occluder behind the camera hides nothing", behind, cVector(0, 0, 0), 0.0f, Mask({0, 1, 2})},
        {"portal outside the narrowed rectangle", aside, cVector(0, 0, 0), 0.0f, Mask({0, 1})},
        {"looking away: portals off the side", {}, cVector(0, 0, 0), 3.1415927f / 2, Mask({0})},
    };
    for (const Case& c : cases) {
        LevelBlock block(MakeWalkLevel(c.shape).Build("walk"));
        ASSERT_TRUE(block.Load()) << c.what;
        CVisibilityCull::ComputeVisibleCellMask(block.Level(), CameraView(c.camera, c.yaw), 0);
        EXPECT_EQ(CVisibilityCull::mvisiblecells, c.expected) << c.what;
        EXPECT_EQ(CVisibilityCull::mNumVisibleTeleportalViews, 1u) << c.what;
    }
    // Nothing is walked with the camera cell past the cells, with culling off, or without a level.
    LevelBlock block(MakeWalkLevel({}).Build("walk"));
    ASSERT_TRUE(block.Load());
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), CameraView(cVector(0, 0, 0)), 4);
    EXPECT_TRUE(CVisibilityCull::mvisiblecells.IsEmpty());
    CVisibilityCull::bcullenable = false;
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), CameraView(cVector(0, 0, 0)), 0);
    EXPECT_TRUE(CVisibilityCull::mvisiblecells.IsEmpty());
    CVisibilityCull::bcullenable = true;
    CVisibilityCull::ComputeVisibleCellMask(nullptr, CameraView(cVector(0, 0, 0)), 0);
    EXPECT_TRUE(CVisibilityCull::mvisiblecells.IsEmpty());
}

// Cells reached through more than four portals are not marked.
TEST_F(VisibilityTest, WalkStopsAtDepthFive) {
    LevelWriter writer;
    for (int i = 0; i < 7; ++i) {
        writer.AddCell("c" + std::to_string(i), -10, -10, -10 + 20.0f * static_cast<float>(i), 10, 10, 10 + 20.0f * static_cast<float>(i));
    }
    for (int i = 0; i < 6; ++i) {
        writer.AddPortal(i, i + 1, SquareAtZ(10 + 20.0f * static_cast<float>(i), 2));
    }
    LevelBlock block(writer.Build("deep"));
    ASSERT_TRUE(block.Load());
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), CameraView(cVector(0, 0, 0)), 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0, 1, 2, 3, 4}));
}

// A teleportal adds a view carried through its transform; switched off, it is not walked at all.
TEST_F(VisibilityTest, TeleportalsAddViews) {
    WalkLevel shape;
    shape.teleportal = true;
    LevelBlock block(MakeWalkLevel(shape).Build("walk"));
    ASSERT_TRUE(block.Load());
    // Looking back down -z at the teleportal in A's far wall.
    const sRenderView view = CameraView(cVector(0, 0, 0), 3.1415927f);
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), view, 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0, 3}));
    ASSERT_EQ(CVisibilityCull::mNumVisibleTeleportalViews, 2u);
    EXPECT_EQ(CVisibilityCull::mCellToTeleportalViewIndex[3], 1);
    EXPECT_EQ(CVisibilityCull::mCellToTeleportalViewIndex[0], 0);
    const cVector& moved = CVisibilityCull::mTeleportalView[1].mCam.mPos;
    EXPECT_FLOAT_EQ(moved.x, 100.0f);
    EXPECT_FLOAT_EQ(moved.z, 0.0f);
    EXPECT_NEAR(CVisibilityCull::mTeleportalView[1].mCam.mDir.z, -1.0f, 1e-5f);
    const cMatrix inverse = CVisibilityCull::GetTeleportalInvTransform(3);
    EXPECT_FLOAT_EQ(inverse.wa.x, -100.0f);
    EXPECT_FLOAT_EQ(CVisibilityCull::GetTeleportalInvTransform(0).wa.x, 0.0f);
    EXPECT_FLOAT_EQ(CVisibilityCull::GetTeleportalInvTransform(200).wa.x, 0.0f);
    EXPECT_EQ(CVisibilityCull::GetMatrixForCell(Mask({3})), nullptr);

    Visibility::gTeleportalsEnable = false;
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), view, 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0}));
    EXPECT_EQ(CVisibilityCull::mNumVisibleTeleportalViews, 1u);
}

// Past eight views, teleportals are walked as plain portals with the current view.
TEST_F(VisibilityTest, AtMostEightViews) {
    LevelWriter writer;
    const int a = writer.AddCell("A", -20, -10, -10, 20, 10, 10);
    for (int i = 0; i < 9; ++i) {
        const float x = -8.0f + 2.0f * static_cast<float>(i);
        const int far = writer.AddCell("far" + std::to_string(i), 100, -10, -10, 120, 10, 10);
        const float move[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 200, 0, 0, 1};
        writer.AddTeleportal(a, far, SquareAtZ(10, 0.5f, x), move);
    }
    LevelBlock block(writer.Build("many"));
    ASSERT_TRUE(block.Load());
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), CameraView(cVector(0, 0, 0)), 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(CVisibilityCull::mNumVisibleTeleportalViews, 8u);
    for (u32 cell = 1; cell <= 7; ++cell) EXPECT_EQ(CVisibilityCull::mCellToTeleportalViewIndex[cell], cell) << cell;
    EXPECT_EQ(CVisibilityCull::mCellToTeleportalViewIndex[8], 0);
    EXPECT_EQ(CVisibilityCull::mCellToTeleportalViewIndex[9], 0);
}

// A portal across the near plane, not wholly outside a side, keeps the parent's box: the cell behind it
// is entered with the whole screen, so a portal far off to its side is still seen.
TEST_F(VisibilityTest, PortalAcrossTheNearPlaneKeepsTheParentBox) {
    LevelWriter writer;
    const int a = writer.AddCell("A", -10, -10, -10, 0.5f, 10, 10);
    const int b = writer.AddCell("B", 0.5f, -10, -10, 20, 10, 10);
    const int c = writer.AddCell("C", 0.5f, -10, 10, 20, 10, 30);
    // In the plane x = 0.5 from z -1 to 1: two corners behind the camera.
    writer.AddPortal(a, b, {P(0.5f, -1, -1), P(0.5f, -1, 1), P(0.5f, 1, 1), P(0.5f, 1, -1)});
    writer.AddPortal(b, c, SquareAtZ(10, 1, 8));
    LevelBlock block(writer.Build("near"));
    ASSERT_TRUE(block.Load());
    const sRenderView view = CameraView(cVector(0, 0, 0));
    bool clipped = true;
    Visibility::SBoundingBox box{};
    EXPECT_TRUE(CVisibilityCull::GenerateClipBox(view, block.Level()->GetCell(0)->mPortals.Get()[0], box, clipped, box));
    EXPECT_FALSE(clipped);
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), view, 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0, 1, 2}));
    // The world-space method clips the same portal's edges to the sides and gives it a rectangle.
    Visibility::gCullClipSpace = false;
    CVisibilityCull::ComputeVisibleCellMask(block.Level(), view, 0);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({0, 1, 2}));
}

// An edge from (-1, 0) to (3, 4) lies on y = x + 1 and crosses x = 0 at (0, 1), a quarter of the way
// from the outer end: the two ends are at different distances, so each side's share shows.
TEST_F(VisibilityTest, ClipEdgeKeepsTheInnerPart) {
    const cPlane plane{cVector(1, 0, 0), 0.0f};  // x >= 0 is inside
    const cVector outside(-1, 0, 0, 1);
    const cVector inside(3, 4, 0, 1);
    cVector a;
    cVector b;
    float distance = 0.0f;
    ASSERT_TRUE(CVisibilityCull::ClipEdge(outside, inside, plane, a, b, distance));
    EXPECT_FLOAT_EQ(distance, -1.0f);
    EXPECT_FLOAT_EQ(a.x, 0.0f);
    EXPECT_FLOAT_EQ(a.y, 1.0f);
    EXPECT_FLOAT_EQ(a.w, 0.0f);
    EXPECT_FLOAT_EQ(b.x, 3.0f);
    EXPECT_FLOAT_EQ(b.y, 4.0f);
    ASSERT_TRUE(CVisibilityCull::ClipEdge(inside, outside, plane, a, b, distance));
    EXPECT_FLOAT_EQ(distance, 3.0f);
    EXPECT_FLOAT_EQ(a.x, 3.0f);
    EXPECT_FLOAT_EQ(a.y, 4.0f);
    EXPECT_FLOAT_EQ(b.x, 0.0f);
    EXPECT_FLOAT_EQ(b.y, 1.0f);
    EXPECT_FLOAT_EQ(b.w, 0.0f);
    EXPECT_FALSE(CVisibilityCull::ClipEdge(outside, cVector(-2, 5, 0), plane, a, b, distance));
}

// The render update finds the camera's cell from last frame's guess and walks from it.
TEST_F(VisibilityTest, RenderUpdateCarriesTheCameraCell) {
    LevelBlock block(MakeWalkLevel({}).Build("walk"));
    ASSERT_TRUE(block.Load());
    module.mLevel = block.Level();
    sRenderScene scene;
    scene.mViewCount = 2;
    scene.mViews[0] = CameraView(cVector(0, 0, 20));
    scene.mViews[1] = CameraView(cVector(0, 0, 0));
    scene.mViews[1].mViewType = RENDERVIEW_PRESENTATIONFULL;  // bit 0 clear: not walked
    CVisibilityCull::mvisiblecells = Mask({3});
    module.RenderUpdate(scene, cTime(0));
    EXPECT_EQ(VisibilityModule::lInitialCellIndex, 1u);
    EXPECT_EQ(CVisibilityCull::mvisiblecells, Mask({1, 2}));
    scene.mViews[0] = CameraView(cVector(0, 0, -200));
    module.RenderUpdate(scene, cTime(0));
    EXPECT_EQ(VisibilityModule::lInitialCellIndex, kNoCell);
    EXPECT_TRUE(CVisibilityCull::mvisiblecells.IsEmpty());
}

}  // namespace
