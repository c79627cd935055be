// The engine's render pass: which packages draw, groups and objects walked depth first with their render
// contexts, the depth sort (stable, across groups), nested packages drawn from inside their parent's
// list, tracks evaluated at the render time without moving the objects' own time, and the fixed tables
// of a pass refusing what does not fit with one diagnostic.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <functional>
#include <random>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEngine.h"
#include "fe_test_support.h"

namespace {

using FEngTesting::FEngTest;

// Records the pass: contexts asked for (with the parent context the object names), the lists handed
// over and the objects drawn; the view puts the UI plane 100 units in front of the eye.
struct PassRecorder : FEngTesting::RecordingInterface {
    struct Context {
        u16 number;
        FEObject* object;
        u16 parent;
    };
    bool GenerateRenderContext(u16 n, FEObject* o) override {
        contexts.push_back({n, o, o->RenderContext});
        return true;
    }
    void RenderObjectList(FEObjectListEntry* entries, u32 count) override {
        lists.emplace_back(entries, entries + count);
        FEGameInterface::RenderObjectList(entries, count);
    }
    void RenderObject(FEObject* o) override {
        drawn.push_back(o);
        if (onDraw) {
            onDraw(o);
        }
    }
    void GetViewTransformation(FEMatrix4* out) override {
        out->Identify();
        out->m43 = 100.0f;
    }
    bool IsFEObjectVisible(FEObject* o) override { return o->Type == FE_Group || (o->Flags & 1u) == 0; }

    std::vector<Context> contexts;
    std::vector<std::vector<FEObjectListEntry>> lists;
    std::vector<FEObject*> drawn;
    std::function<void(FEObject*)> onDraw;
};

class RenderPassTest : public FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        engine = new FEngine;
        engine->SetInterface(&iface);
    }
    void TearDown() override {
        delete engine;
        FEngTest::TearDown();
    }
    FEPackage* Package(bool root = true) {
        auto* p = new FEPackage;
        p->bIsRoot = root;
        p->pEnginePtr = engine;
        engine->PackList.AddTail(p);
        return p;
    }
    // A white object of a type at a position, at the end of the package or of a group.
    static FEObject* Add(FEPackage* package, FEGroup* parent, u32 type, float x, float y, float z) {
        FEObject* o = FECreateObjectOfType(type);
        o->AllocateData(o->GetDataSize());
        FEObjData& d = *o->GetObjData();
        d.Col = FEColor(255, 255, 255, 255);
        d.Pos = {x, y, z};
        d.Rot = {0.0f, 0.0f, 0.0f, 1.0f};
        d.Size = {1.0f, 1.0f, 1.0f};
        if (parent != nullptr) {
            parent->Children.AddTail(o);
        } else {
            package->Objects.AddTail(o);
        }
        return o;
    }
    static FEGroup* Group(FEPackage* package, FEGroup* parent, float x, float y, float z) {
        return static_cast<FEGroup*>(Add(package, parent, FE_Group, x, y, z));
    }

    PassRecorder iface;
    FEngine* engine = nullptr;
};

std::vector<FEObject*> Objects(const std::vector<FEObjectListEntry>& list) {
    std::vector<FEObject*> out;
    for (const FEObjectListEntry& e : list) {
        out.push_back(e.pObject);
    }
    return out;
}

TEST_F(RenderPassTest, SortsByDepthAcrossGroupsKeepingTraversalOrderForEqualDepths) {
    FEPackage* p = Package();
    FEObject* a = Add(p, nullptr, FE_Image, 0, 0, 20);
    FEGroup* g = Group(p, nullptr, 0, 0, 5);
    FEObject* b = Add(p, g, FE_Image, 0, 0, 15);  // depth 100 + 5 + 15 = 120, as a and d
    FEObject* c = Add(p, g, FE_Image, 0, 0, -5);  // 100, as e
    FEObject* d = Add(p, nullptr, FE_Image, 0, 0, 20);
    FEObject* e = Add(p, nullptr, FE_Image, 0, 0, 0);
    engine->Render(0, false);

    ASSERT_EQ(iface.lists.size(), 1u);
    EXPECT_EQ(Objects(iface.lists[0]), (std::vector<FEObject*>{c, e, a, b, d}));
    EXPECT_EQ(iface.lists[0][2].Key, std::bit_cast<u32>(120.0f));
    // The base list drawing goes from the deepest to the nearest.
    EXPECT_EQ(iface.drawn, (std::vector<FEObject*>{d, b, a, e, c}));
    // The group got context 1 in context 0; its children are drawn in it.
    ASSERT_EQ(iface.contexts.size(), 1u);
    EXPECT_EQ(iface.contexts[0].number, 1u);
    EXPECT_EQ(iface.contexts[0].object, g);
    EXPECT_EQ(iface.contexts[0].parent, 0u);
    EXPECT_EQ(b->RenderContext, 1u);
    EXPECT_EQ(a->RenderContext, 0u);
    EXPECT_EQ(engine->uGroupContext, 1u);
}

TEST_F(RenderPassTest, RotatedGroupTurnsItsChildrenAboutItsPivot) {
    FEPackage* p = Package();
    FEGroup* g = Group(p, nullptr, 0, 0, 0);
    // A half turn about the y axis through the pivot (0, 0, 10): a child 5 beyond it ends 5 before it.
    g->GetObjData()->Pivot = {0, 0, 10};
    g->GetObjData()->Rot = {0.0f, 1.0f, 0.0f, 0.0f};
    Add(p, g, FE_Image, 0, 0, 15);
    engine->Render(0, false);
    ASSERT_EQ(iface.lists.size(), 1u);
    ASSERT_EQ(iface.lists[0].size(), 1u);
    EXPECT_FLOAT_EQ(std::bit_cast<float>(iface.lists[0][0].Key), 105.0f);
}

TEST_F(RenderPassTest, SkipsWhatCannotBeSeenButWritesContexts) {
    FEPackage* p = Package();
    FEGroup* faded = Group(p, nullptr, 0, 0, 0);
    faded->GetObjData()->Col.a = 0;
    FEObject* inFaded = Add(p, faded, FE_Image, 0, 0, 0);
    FEGroup* hidden = Group(p, nullptr, 0, 0, 0);
    hidden->Flags |= 1u;
    FEObject* inHidden = Add(p, hidden, FE_Image, 0, 0, 0);
    FEGroup* stopped = Group(p, nullptr, 0, 0, 0);
    stopped->Flags |= 0x80000000u;
    FEObject* inStopped = Add(p, stopped, FE_Image, 0, 0, 0);
    FEObject* behind = Add(p, nullptr, FE_Image, 0, 0, -100);  // exactly at the eye
    FEObject* clear = Add(p, nullptr, FE_Image, 0, 0, 0);
    clear->GetObjData()->Col.a = 0;
    FEObject* plain = Add(p, nullptr, FE_Image, 0, 0, 0);
    behind->RenderContext = 7;
    inFaded->RenderContext = 9;

    engine->Render(0, false);
    // The hidden group still has a context: its visibility is the interface's to apply.
    EXPECT_EQ(Objects(iface.lists.at(0)), (std::vector<FEObject*>{inHidden, inStopped, plain}));
    EXPECT_EQ(behind->RenderContext, 0u) << "written although not drawn";
    EXPECT_EQ(inFaded->RenderContext, 9u) << "a group of alpha 0 is left with its children";

    // With the engine stopped, groups flagged 0x80000000 go; the others stay.
    iface.lists.clear();
    engine->SetExecution(false);
    engine->Render(0, false);
    EXPECT_EQ(Objects(iface.lists.at(0)), (std::vector<FEObject*>{inHidden, plain}));
    EXPECT_FALSE(engine->bRenderedRecently);
}

TEST_F(RenderPassTest, DrawsRootPackagesOfThePassKindBottomFirst) {
    FEPackage* bottom = Package();
    FEObject* b = Add(bottom, nullptr, FE_Image, 0, 0, 0);
    FEPackage* world = Package();
    world->mbRenderInWorld = true;
    FEObject* w = Add(world, nullptr, FE_Image, 0, 0, 0);
    FEPackage* child = Package(false);
    Add(child, nullptr, FE_Image, 0, 0, 0);
    FEPackage* top = Package();
    FEObject* t = Add(top, nullptr, FE_Image, 0, 0, 0);

    engine->Render(0, false);
    EXPECT_EQ(iface.drawn, (std::vector<FEObject*>{b, t}));
    EXPECT_TRUE(engine->bRenderedRecently);
    iface.drawn.clear();
    engine->Render(0, true);
    EXPECT_EQ(iface.drawn, (std::vector<FEObject*>{w}));
    iface.drawn.clear();
    engine->bDoRender = false;
    engine->Render(0, false);
    EXPECT_TRUE(iface.drawn.empty());
}

// An instance draws its package from inside the outer list: the outer list stays whole in its block while
// the inner package reuses the sorter, and the instance's contents get a context of their own.
TEST_F(RenderPassTest, InstancePackageDrawsFromInsideTheOuterList) {
    FEPackage* outer = Package();
    FEObject* near = Add(outer, nullptr, FE_Image, 0, 0, 10);
    auto* instance = static_cast<FEInstance*>(Add(outer, nullptr, FE_Instance, 0, 0, 20));
    FEObject* far = Add(outer, nullptr, FE_Image, 0, 0, 30);
    FEPackage* inner = Package(false);
    FEObject* innerNear = Add(inner, nullptr, FE_Image, 0, 0, 1);
    FEObject* innerFar = Add(inner, nullptr, FE_Image, 0, 0, 2);
    instance->pPackage = inner;
    iface.onDraw = [&](FEObject* o) {
        if (o == instance) {
            FEMatrix4 view;
            iface.GetViewTransformation(&view);
            engine->RenderPackage(inner, view, instance->InstanceRenderContext);
        }
    };
    engine->Render(0, false);
    EXPECT_EQ(iface.drawn, (std::vector<FEObject*>{far, instance, innerFar, innerNear, near}));
    EXPECT_EQ(instance->InstanceRenderContext, 1u);
    EXPECT_EQ(innerNear->RenderContext, 1u);
    EXPECT_EQ(engine->SortedObjects.OpenBlocks(), 0u);
}

// Render-time tracks: the object's time minus the pass's delta, looping scripts wrapping, held time kept,
// and the object's own time left as it was.
TEST_F(RenderPassTest, TracksAreEvaluatedAtTheRenderTime) {
    FEPackage* p = Package();
    FEObject* o = Add(p, nullptr, FE_Image, 0, 0, 0);
    auto* script = new FEScript;
    script->Length = 100;
    script->SetTrackCount(1);
    FEKeyTrack& track = script->pTracks[0];
    track.ParamType = FEKeyType_Vector3;
    track.ParamSize = FEKeyTypeSize[FEKeyType_Vector3];
    track.InterpType = FEInterp_Linear;
    track.LongOffset = 7;  // position
    track.Length = 100;
    track.BaseKey.tTime = -1;
    for (const auto& [time, x] : {std::pair{0, 0.0f}, std::pair{100, 100.0f}}) {
        auto* key = new FEKeyNode;
        key->Data.tTime = time;
        key->Data.Val.v3 = {x, 0.0f, 0.0f};
        track.InsertKey(key);
    }
    o->Scripts.AddTail(script);
    o->SetScript(script, true);

    const struct {
        u32 endMode;
        s32 time;
        s32 delta;
        bool held;
        float x;  // -1: not evaluated (the last value stays)
    } cases[] = {
        {FEScriptEnd_Loop, 5, 15, false, 90.0f},   // -10 wraps to Length - 10
        {FEScriptEnd_Hold, 5, 15, false, 0.0f},    // -10 is clamped to the start
        {FEScriptEnd_Loop, 250, 0, false, 50.0f},  // past the end of a loop: modulo Length
        {FEScriptEnd_Hold, 250, 0, false, -1.0f},  // past the end otherwise: last values kept
        {FEScriptEnd_Hold, 30, 15, true, 30.0f},   // held time ignores the delta
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        script->Flags = c.endMode;
        o->CurTime = c.time;
        o->Flags = c.held ? (o->Flags | FEOBJ_TimeHeld) : (o->Flags & ~FEOBJ_TimeHeld);
        o->GetObjData()->Pos.x = -1.0f;
        o->Flags |= FEOBJ_ChangeBits;
        engine->Render(c.delta, false);
        EXPECT_FLOAT_EQ(o->GetObjData()->Pos.x, c.x);
        EXPECT_EQ(o->CurTime, c.time);
        EXPECT_EQ(o->Flags & FEOBJ_ChangeBits, FEOBJ_ChangeBits) << "the drawing clears no change bit";
    }
}

TEST_F(RenderPassTest, FullTablesDropWhatDoesNotFitWithOneDiagnostic) {
    Morwel::PlatformTraceCapture trace;
    // 600 objects: the sort holds 512.
    FEPackage* many = Package();
    for (int i = 0; i < 600; ++i) {
        Add(many, nullptr, FE_Image, 0, 0, static_cast<float>(600 - i));
    }
    engine->Render(0, false);
    ASSERT_EQ(iface.lists.size(), 1u);
    EXPECT_EQ(iface.lists[0].size(), FEngine::kSortedObjects);
    EXPECT_TRUE(std::is_sorted(iface.lists[0].begin(), iface.lists[0].end(),
                               [](const FEObjectListEntry& x, const FEObjectListEntry& y) { return x.Key < y.Key; }));
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_TRUE(trace.Contains("depth sort"));

    // 520 groups: contexts 1 to 511 are handed out, the rest are not drawn; each pass says so once.
    engine->PackList.RemovePackage(many);
    delete many;
    FEPackage* groups = Package();
    for (int i = 0; i < 520; ++i) {
        Add(groups, Group(groups, nullptr, 0, 0, 0), FE_Image, 0, 0, 0);
    }
    for (int pass = 0; pass < 2; ++pass) {
        trace.Clear();
        iface.lists.clear();
        engine->Render(0, false);
        EXPECT_EQ(engine->uGroupContext, 511u);
        EXPECT_EQ(iface.lists.at(0).size(), 511u);
        EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
        EXPECT_TRUE(trace.Contains("render contexts"));
    }
}

// Packages drawn inside packages: each open list keeps its block, so a chain deeper than the marks, or
// lists larger than the entries left, are not drawn; the chain ends instead of running on.
TEST_F(RenderPassTest, NestedListsBeyondTheTableAreNotDrawn) {
    Morwel::PlatformTraceCapture trace;
    const auto chain = [&](int depth, int objects) {
        std::vector<FEPackage*> packages;
        for (int level = 0; level < depth; ++level) {
            FEPackage* p = Package(level == 0);
            for (int i = 0; i < objects; ++i) {
                Add(p, nullptr, FE_Image, 0, 0, 1);
            }
            packages.push_back(p);
        }
        for (int level = 0; level + 1 < depth; ++level) {
            static_cast<FEInstance*>(Add(packages[level], nullptr, FE_Instance, 0, 0, 2))->pPackage = packages[level + 1];
        }
        return packages;
    };
    std::vector<FEPackage*> drawnPackages;
    iface.onDraw = [&](FEObject* o) {
        if (o->Type == FE_Instance) {
            FEMatrix4 view;
            iface.GetViewTransformation(&view);
            FEPackage* inner = static_cast<FEInstance*>(o)->pPackage;
            drawnPackages.push_back(inner);
            engine->RenderPackage(inner, view, static_cast<FEInstance*>(o)->InstanceRenderContext);
        }
    };
    // 70 levels: 63 lists may be open at once.
    const std::vector<FEPackage*> deep = chain(70, 1);
    engine->Render(0, false);
    EXPECT_EQ(iface.lists.size(), FEngine::kSortedListMarks - 1);
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
    EXPECT_TRUE(trace.Contains("sorted lists"));
    EXPECT_EQ(engine->SortedObjects.OpenBlocks(), 0u);
    for (FEPackage* p : deep) {
        engine->PackList.RemovePackage(p);
        delete p;
    }

    // Three levels of 400 objects and an instance: the third list does not fit in the 1024 entries.
    trace.Clear();
    iface.lists.clear();
    chain(3, 400);
    engine->Render(0, false);
    ASSERT_EQ(iface.lists.size(), 2u);
    EXPECT_EQ(iface.lists[0].size(), 401u);
    EXPECT_EQ(iface.lists[1].size(), 401u);
    EXPECT_EQ(trace.Lines().size(), 1u) << trace.Text();
}

// The depth sort against the standard library's stable sort, on keys with many equal values and on
// float depths; an empty list and a full one.
TEST(FEObjectSorter, MatchesAStableSort) {
    std::mt19937 random(7);
    FEObject objects[512];
    const std::function<u32()> keyKinds[] = {
        [&] { return static_cast<u32>(random() % 8); },
        [&] { return std::bit_cast<u32>(1.0f + static_cast<float>(random() % 1000) * 0.5f); },
        [&] { return static_cast<u32>(random()); },
        [&] { return 0x3F800000u; },
    };
    for (const u32 count : {0u, 1u, 100u, 512u}) {
        for (const auto& key : keyKinds) {
            FEObjectSorter<512> sorter;
            std::vector<SFERadixKey> expected;
            for (u32 i = 0; i < count; ++i) {
                const SFERadixKey entry{&objects[i], key()};
                ASSERT_TRUE(sorter.Add(entry.pobObject, entry.ulKey));
                expected.push_back(entry);
            }
            std::stable_sort(expected.begin(), expected.end(), [](const SFERadixKey& x, const SFERadixKey& y) { return x.ulKey < y.ulKey; });
            sorter.SortObjects();
            for (u32 i = 0; i < count; ++i) {
                ASSERT_EQ(sorter.mastFinalList[i].pobObject, expected[i].pobObject) << i;
                ASSERT_EQ(sorter.mastFinalList[i].ulKey, expected[i].ulKey) << i;
            }
            EXPECT_EQ(sorter.Add(&objects[0], 0), count < 512);
        }
    }
}

}  // namespace
