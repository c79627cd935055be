// Handles on package objects, loaded from package files: type and hash both match, the first in walk
// order wins and a group comes before its children; the shared package reference; script retiming and
// the script edits.
#include <gtest/gtest.h>

#include <vector>

#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEKeyTrack.h"
#include "FEngModule/FEng/FEMsgResponse.h"
#include "FEngModule/FEng/FEScript.h"
#include "FEngModule/FEng/FEngine.h"
#include "Frontend/GUIObjects.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "testing/fng_writer.h"

namespace {

using Testing::FngObject;
using Testing::FngScript;
using Testing::FngTrack;
using Testing::FngWriter;

// Stub of the engine's callbacks to the game: loads and queries report success, matrices come back
// as identity, and drawing, sounds and notifications are dropped. GetPackageData returns null, so
// the tests hand the package bytes to LoadPackage themselves.
class QuietInterface : public FEGameInterface {
public:
    unsigned char* GetPackageData(const char*, unsigned char**, bool&, u32&) override { return nullptr; }
    bool LoadResources(FEPackage*, s32, FEResourceRequest*) override { return true; }
    bool UnloadResources(FEPackage*, s32, FEResourceRequest*) override { return true; }
    void PackageWasLoaded(FEPackage*) override {}
    bool PackageWillUnload(FEPackage*) override { return true; }
    void NotificationMessage(u32, FEObject*, u32, std::uintptr_t) override {}
    void NotifySoundMessage(u32, FEObject*, u32, std::uintptr_t) override {}
    void BeginPackageRendering(FEPackage*) override {}
    void EndPackageRendering(FEPackage*) override {}
    bool GenerateRenderContext(u16, FEObject*) override { return true; }
    bool GetContextTransform(u16, FEMatrix4& out) override {
        out.Identify();
        return true;
    }
    void RenderObject(FEObject*) override {}
    void GetViewTransformation(FEMatrix4* out) override { out->Identify(); }
    u32 GetJoyPadMask(unsigned char) override { return 0; }
    void GetMouseInfo(FEMouseInfo&, unsigned char) override {}
};

// Object data and track keys are written as 32-bit words, so a float goes in as its bit pattern; a
// plain conversion would store 1 instead of the bits of 1.0f.
u32 F(float v) { return FngWriter::FloatBits(v); }

// Seventeen words: seven integers, then ten floats. The image objects append four more floats to
// it, which makes 21, while the strings here pass an empty list instead.
std::vector<u32> BaseData() {
    return {255, 255, 255, 255, 0, 0, 0, F(0), F(0), F(0), F(0), F(0), F(0), F(1), F(1), F(1), F(1)};
}

// Message ids hash the upper-case spelling ("SLIDE") and script ids the mixed-case one ("Slide");
// object names go through FEHashUpper. A lookup has to use the same function and spelling as the
// writer.
const u32 kSlide = FEHash("SLIDE");
const u32 kScrollMessage = FEHash("SCROLL");
const u32 kTint = FEHash("TINT");

// A script of the given length with one track at a data offset and keys at 0 and the end.
FngScript Script(const char* name, u32 length, int offset, u8 size, float from, float to) {
    FngScript s;
    s.id = FEHash(name);
    s.name = name;
    s.length = length;
    // The key size picks the track type: 8 bytes is type 3 with two floats per key, and any other
    // size is written as type 4 with three floats, so callers pass 8 or 12.
    FngTrack track{static_cast<u8>(size == 8 ? 3 : 4), size, 1, 0, length, {}};
    const bool pair = size == 8;
    // The key at time 0xFFFFFFFF comes first and is not part of the DeltaKeys list that
    // ScriptEdits walks: there the head is the key at time 0 and its Next() the key at the end.
    // The y of 5 in the last key lets a test see that an edit of x leaves y alone.
    track.keys = pair ? std::vector<Testing::FngKey>{{0xFFFFFFFFu, {F(0), F(0)}}, {0, {F(from), F(0)}}, {length, {F(to), F(5)}}}
                      : std::vector<Testing::FngKey>{{0xFFFFFFFFu, {F(0), F(0), F(0)}}, {0, {F(from), F(0), F(0)}},
                                                     {length, {F(to), F(5), F(0)}}};
    track.offset = offset;
    s.tracks = {track};
    return s;
}

// Two objects named "Title" (a group, then a string inside it), a second string "Title" after the
// group, an image "Logo", and a "Mover" that runs scripts on messages.
FngWriter Screen() {
    FngWriter w("Screen");
    const u32 title = FEHashUpper("Title");
    w.Object(FngObject{FE_Group, 10, title, 0, 0xFFFF, 0, BaseData(), {}, {}, {}});
    // The 10 near the end is the GUID of the group, which makes this string its child. The group
    // is written first, then this string, then the outer one, so a search for a string meets 11
    // before 12.
    FngObject inner{FE_String, 11, title, 0, 0xFFFF, 10, {}, {}, {}, {}};
    FngObject outer{FE_String, 12, title, 0, 0xFFFF, 0, {}, {}, {}, {}};
    FngObject logo{FE_Image, 13, FEHashUpper("Logo"), 0, 0xFFFF, 0, BaseData(), {}, {}, {}};
    // Completes the image block, 17 base words plus 4.
    logo.data.insert(logo.data.end(), {F(0), F(0), F(1), F(1)});
    // A text that scrolls (the scroll value is the text's offset in its data block).
    FngObject mover{FE_String, 14, FEHashUpper("Mover"), 0, 0xFFFF, 0, {}, {}, {}, {}};
    // Scroll moves from 0 to 400 in 200 ticks, a speed of 2 per tick, and ScriptEdits relies on
    // that number. Slide has a 12-byte track at another offset, so it counts as a script without a
    // scroll track.
    mover.scripts = {Script("Slide", 100, 7, 12, 10, 50), Script("Scroll", 200, 25, 8, 0, 400)};
    // SLIDE and SCROLL each run exactly one script. TWO also starts with a run of Slide but adds a
    // second command, which is what stops FindScriptRunOnMessage from returning a script for it.
    mover.responses = {{kSlide, {{FERESP_RunScript, FEHash("Slide"), "", 0}}},
                       {kScrollMessage, {{FERESP_RunScript, FEHash("Scroll"), "", 0}}},
                       {FEHash("TWO"), {{FERESP_RunScript, FEHash("Slide"), "", 0}, {FERESP_MessageToGame, 1, "", 0}}}};
    // A recolourable image with one colour script, and a gradient text with two scripts.
    FngScript glow;
    glow.id = FEHash("Glow");
    glow.name = "Glow";
    glow.length = 50;
    // Four integer channels of 4 bytes give the key size of 16. The offset stays at its default
    // here, and the gradient copy below changes only that.
    FngTrack colour{6, 16, 1, 0, 50, {}};
    colour.keys = {{0xFFFFFFFFu, {255, 255, 255, 255}}, {0, {0, 0, 0, 0}}, {50, {10, 10, 10, 10}}};
    glow.tracks = {colour};
    FngObject lamp{FE_Image, 15, FEHashUpper("Lamp"), 0x40000, 0xFFFF, 0, BaseData(), {}, {glow}, {}};
    lamp.data.insert(lamp.data.end(), {F(0), F(0), F(1), F(1)});
    lamp.responses = {{kTint, {{FERESP_RunScript, FEHash("Glow"), "", 0}}}};
    // The copy keeps the id of Glow, so TINT resolves to a script of that id on both the lamp and
    // the label, though the label's version has a second track.
    FngScript fade = glow;
    FngTrack gradient = colour;
    // This offset is all that tells the gradient track from the colour track. The recolour test
    // fetches it with FindTrack(7) and expects the bottom colour there, while FindTrack(0) gives
    // the top one.
    gradient.offset = 21;
    fade.tracks = {colour, gradient};
    // Shares the colour track but has its own id, so no message runs it. The recolour test makes
    // it current to show that editing a script that isn't playing leaves the object alone.
    FngScript idle = glow;
    idle.id = FEHash("Idle");
    idle.name = "Idle";
    FngObject label{FE_String, 16, FEHashUpper("Label"), 0x40000 | 0x20, 0xFFFF, 0, {}, {}, {fade, idle}, {}};
    label.responses = {{kTint, {{FERESP_RunScript, FEHash("Glow"), "", 0}}}};
    w.Object(inner).Object(outer).Object(logo).Object(mover).Object(lamp).Object(label);
    return w;
}

// Loads the Screen() package into a fresh engine for each test, so edits to objects and scripts
// don't carry over. The memory pool has to exist before the engine and the interface has to be set
// before the load; TearDown goes the opposite way. If the load fails, the fatal assertion skips
// the test body but TearDown still runs, and deleting the null package does nothing.
class GUIObjectsTest : public ::testing::Test {
protected:
    void SetUp() override {
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        FEObject::ResetGUIDCounter();
        engine = new FEngine;
        engine->SetInterface(&iface);
        // Kept in a member, so the buffer outlives the package that was loaded from it.
        bytes = Screen().Build();
        package = engine->LoadPackage(bytes.data(), static_cast<u32>(bytes.size()), false);
        ASSERT_NE(package, nullptr);
    }
    void TearDown() override {
        // The package goes before its engine and the pool is closed last, when nothing made by the
        // test is left in it.
        delete package;
        delete engine;
        CloseFEngMemoryPool();
    }

    QuietInterface iface;
    FEngine* engine = nullptr;
    std::vector<unsigned char> bytes;
    FEPackage* package = nullptr;
};

TEST_F(GUIObjectsTest, LookupNeedsTypeAndHashAndTakesTheFirstInWalkOrder) {
    const u32 title = FEHashUpper("Title");
    // The handle's class supplies the type to match, so one hash gives the group here, a string
    // below, and nothing for an image.
    const GUIGroup group(package, title);
    ASSERT_TRUE(group.IsValid());
    EXPECT_EQ(group.object->GUID, 10u) << "the group itself before its children";
    const GUIString text(package, title);
    ASSERT_TRUE(text.IsValid());
    EXPECT_EQ(text.object->GUID, 11u) << "the group's child comes before the later string";
    EXPECT_FALSE(GUIImage(package, title).IsValid()) << "right name, wrong type";
    EXPECT_FALSE(GUIString(package, FEHashUpper("Logo")).IsValid());
    EXPECT_FALSE(GUIString(nullptr, title).IsValid());
    // No instance is named "Title", so the handle is invalid, and asking it for a package gives
    // null instead of reading through a missing object.
    EXPECT_EQ(GUIInstance(package, title).GetFEPackage(), nullptr);

    GUIImage images[2];
    const u32 hashes[] = {FEHashUpper("Logo"), FEHashUpper("Nothing"), 0};
    // One hash is used for each handle, found or not, and the return value points after the last
    // one used. Two handles therefore stop at the third entry, and the unknown second name only
    // leaves its own handle invalid.
    EXPECT_EQ(ConstructGUIObjectArray(package, images, images + 2, hashes), hashes + 2);
    EXPECT_EQ(images[0].object->GUID, 13u);
    EXPECT_FALSE(images[1].IsValid());
}

// Only an image that draws a package (it names the package that asked for it) gives its handle as a
// package: a plain picture's handle is a texture's, which a screen taking it for a package would write through.
TEST_F(GUIObjectsTest, PackageReferenceReadsOnlyAPackageImagesHandle) {
    FEObject* logo = FindGUIObject(package, FE_Image, FEHashUpper("Logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_EQ(GUIPackageRef(package, FEHashUpper("Logo")).GetFEPackage(), nullptr);
    FEPackage shown;
    logo->Handle = reinterpret_cast<std::uintptr_t>(&shown);
    EXPECT_EQ(GUIPackageRef(package, FEHashUpper("Logo")).GetFEPackage(), nullptr) << "a picture, not a package";
    // A non-null handle was not enough above. With UserParam naming the owning package as well,
    // the same handle is accepted as a package.
    logo->UserParam = reinterpret_cast<std::uintptr_t>(package);
    EXPECT_EQ(GUIPackageRef(package, FEHashUpper("Logo")).GetFEPackage(), &shown);
    // The local package dies when the test returns, before TearDown deletes the loaded one, so the
    // object must not keep its address.
    logo->Handle = 0;
    logo->UserParam = 0;
}

// A code object built on a package that counts its lives.
struct CountedCode {
    explicit CountedCode(FEPackage* p) : package(p) { ++alive; }
    virtual ~CountedCode() { --alive; }
    FEPackage* package;
    static inline int alive = 0;
};

// The count follows the handles: first makes 1, copy 2, assigned 3, and the end of the inner block
// takes it back to 1. Assigning over a handle releases what it held, so the second object dies
// there and both handles then share the first.
TEST_F(GUIObjectsTest, SharedPackageCodeIsDestroyedOnceByTheLastHandle) {
    using Ref = GUIPackageRefGeneric<CountedCode>;
    EXPECT_EQ(Ref::CreatePackageCode(nullptr), nullptr);
    {
        Ref first(Ref::CreatePackageCode(package));
        ASSERT_NE(first.Get(), nullptr);
        EXPECT_EQ(first->package, package);
        EXPECT_EQ(CountedCode::alive, 1);
        {
            Ref copy(first);
            Ref assigned;
            assigned = copy;
            assigned = first;  // the same object again changes nothing
            EXPECT_EQ(first.package->count, 3u);
        }
        EXPECT_EQ(CountedCode::alive, 1) << "copies going leave the shared object";
        Ref other(Ref::CreatePackageCode(package));
        other = first;
        EXPECT_EQ(CountedCode::alive, 1) << "the replaced object had no other handle";
        EXPECT_EQ(first.package->count, 2u);
    }
    EXPECT_EQ(CountedCode::alive, 0);
}

// The callback visits each object, looks up the script its response to SLIDE runs, makes that
// current and holds it at time 40. Only Mover answers SLIDE, so Logo must come out without the
// held flag.
TEST_F(GUIObjectsTest, ScriptTimeCallbackHoldsTheScriptOfTheMessage) {
    FEngSetScriptTimeCallback hold(kSlide, 40);
    package->ForAllObjects(hold);
    FEObject* mover = FindGUIObject(package, FE_String, FEHashUpper("Mover"));
    EXPECT_EQ(mover->pCurrentScript, mover->FindScript(FEHash("Slide")));
    EXPECT_EQ(mover->CurTime, 40);
    EXPECT_NE(mover->Flags & FEOBJ_TimeHeld, 0u);
    // A response of more than one command, or to no message, runs no script to retime.
    EXPECT_EQ(FindScriptRunOnMessage(mover, FEHash("TWO")), nullptr);
    EXPECT_EQ(FindScriptRunOnMessage(mover, FEHash("NONE")), nullptr);
    FEObject* logo = FindGUIObject(package, FE_Image, FEHashUpper("Logo"));
    EXPECT_EQ(logo->Flags & FEOBJ_TimeHeld, 0u);
}

// The engine and the GUI code have separate colour types, so the channels are compared one by one.
bool SameColour(const FEColor& c, const GUIColour& g) { return c.r == g.r && c.g == g.g && c.b == g.b && c.a == g.a; }

// The twelve channel values all differ, so a swapped channel or a top colour used for the bottom
// would show. The lamp has a single colour track and takes the plain colour; the label has a
// gradient and takes the top and bottom pair.
TEST_F(GUIObjectsTest, ScriptColourCallbackRecolours) {
    const GUIStringColour colours{{10, 20, 30, 40}, {50, 60, 70, 80}, {90, 100, 110, 120}};
    FEObject* label = FindGUIObject(package, FE_String, FEHashUpper("Label"));
    // Must come before the callback: with Idle current, the edit of Glow may change the tracks but
    // not the colour the label holds.
    label->SetCurrentScript(label->FindScript(FEHash("Idle")));
    const FEColor gradientBefore = static_cast<FEStringData*>(label->pData)->Gradient;
    FEngSetScriptColourCallback tint(kTint, colours);
    package->ForAllObjects(tint);

    FEObject* lamp = FindGUIObject(package, FE_Image, FEHashUpper("Lamp"));
    FEKeyTrack* track = lamp->FindScript(FEHash("Glow"))->FindTrack(0);
    FEGenericVal at{};
    // Evaluates the track at the object's own time, because the recolouring is judged by what the
    // script shows at that moment and not by single key values.
    FEKeyInterp(track, lamp->CurTime, &at);
    EXPECT_TRUE(SameColour(at.c, colours.colour)) << "the track shows the colour at the object's time";
    EXPECT_TRUE(SameColour(lamp->GetObjData()->Col, colours.colour)) << "its only script: the object too";

    FEScript* fade = label->FindScript(FEHash("Glow"));
    FEKeyInterp(fade->FindTrack(0), label->CurTime, &at);
    EXPECT_TRUE(SameColour(at.c, colours.gradientTop));
    FEKeyInterp(fade->FindTrack(7), label->CurTime, &at);
    EXPECT_TRUE(SameColour(at.c, colours.gradientBottom));
    const FEColor gradientAfter = static_cast<FEStringData*>(label->pData)->Gradient;
    EXPECT_TRUE(gradientAfter.r == gradientBefore.r && gradientAfter.a == gradientBefore.a)
        << "another script is current: the object keeps its colour";
}

TEST_F(GUIObjectsTest, ScriptEdits) {
    FEObject* mover = FindGUIObject(package, FE_String, FEHashUpper("Mover"));
    SetFEngScriptEndPosition(mover, kSlide, FEVector3{1, 2, 3});
    FEScript* slide = mover->FindScript(FEHash("Slide"));
    // Head is the key at time 0, so its Next() is the end key, the one the call has to move.
    const FEKeyNode* end = static_cast<FEKeyNode*>(slide->pTracks[0].DeltaKeys.GetHead())->Next();
    EXPECT_EQ(end->Data.Val.v3.x, 1.0f);
    EXPECT_EQ(end->Data.Val.v3.z, 3.0f);

    // Speed 2 per tick: 100 more units take 50 ticks.
    EXPECT_EQ(SetFEngScriptScrollWidth(mover, kScrollMessage, 100.0f), 100.0f);
    FEScript* scroll = mover->FindScript(FEHash("Scroll"));
    EXPECT_EQ(scroll->Length, 50);
    // The offset shifts the whole scroll and not just its start: with the width of 100 set above,
    // the keys go from 0 and 100 to 30 and 130.
    SetFEngScriptScrollInitialOffset(mover, kScrollMessage, 30.0f);
    const FEKeyNode* first = static_cast<FEKeyNode*>(scroll->pTracks[0].DeltaKeys.GetHead());
    EXPECT_EQ(first->Data.Val.v2.x, 30.0f);
    EXPECT_EQ(first->Next()->Data.Val.v2.x, 130.0f);
    EXPECT_EQ(first->Next()->Data.Val.v2.y, 5.0f) << "y is kept";
    // A script without a scroll track, or a huge width, cannot break the script's time.
    EXPECT_EQ(SetFEngScriptScrollWidth(mover, kSlide, 100.0f), 0.0f);
    // At 2 units per tick this width would need about 5e29 ticks, beyond any integer length, so
    // the conversion has to be limited or the length could turn negative.
    SetFEngScriptScrollWidth(mover, kScrollMessage, 1e30f);
    EXPECT_GE(scroll->Length, 0);
}

}  // namespace
