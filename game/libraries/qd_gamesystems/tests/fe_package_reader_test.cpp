// The package reader: both file forms give the same tree, files that break a rule are refused with one
// diagnostic and nothing written outside a block, libraries are shared and counted.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEPackageReader.h"
#include "FEngModule/FEng/FEngine.h"
#include "fe_test_support.h"
#include "testing/fng_writer.h"

namespace {

using FEngTesting::FEngTest;
using FEngTesting::RecordingInterface;
using Testing::ByteWriter;
using Testing::FngCommand;
using Testing::FngKey;
using Testing::FngObject;
using Testing::FngResponse;
using Testing::FngScript;
using Testing::FngTrack;
using Testing::FngWriter;

u32 ReaderFloat(float v) { return FngWriter::FloatBits(v); }

// Words of a 68-byte data block: white, zero pivot, position, identity rotation, unit size.
std::vector<u32> BaseData(float x, float y) {
    // Word by word: 0-3 colour, 4-6 pivot, 7-9 position (x, y, 0), 10-13 rotation with w last,
    // 14-16 size. That makes 17 words of 4 bytes. The order matters to the tests: InitScript aims
    // its position track at word 7, and images add four more words behind these. The plain 0
    // entries can stand for floats because 0.0f has the same bits.
    return {255, 255, 255, 255, 0, 0, 0, ReaderFloat(x), ReaderFloat(y), ReaderFloat(0), ReaderFloat(0), ReaderFloat(0), ReaderFloat(0), ReaderFloat(1), ReaderFloat(1), ReaderFloat(1), ReaderFloat(1)};
}

// Builds the script used across these tests. A key whose time is 0xFFFFFFFF carries the track's
// base value, and the keys after it are offsets from that base at their own times. The position
// track has base (10, 20, 0), so it gives x = 10 + 0 = 10 at time 0 and x = 10 + 50 = 60 at time
// 100.
FngScript InitScript(u32 length) {
    FngScript s;
    s.id = FEHash("INIT");
    s.name = "Init";
    s.length = length;
    FngTrack colour{6, 16, 1, 0, length, {}};
    // The colour base is white and its only other key adds zero, so the object stays white with
    // alpha 255 while the script runs.
    colour.keys = {{0xFFFFFFFFu, {255, 255, 255, 255}}, {0, {0, 0, 0, 0}}};
    FngTrack pos{4, 12, 1, 0, length, {}};
    pos.keys = {{0xFFFFFFFFu, {ReaderFloat(10), ReaderFloat(20), ReaderFloat(0)}}, {0, {ReaderFloat(0), ReaderFloat(0), ReaderFloat(0)}}, {100, {ReaderFloat(50), ReaderFloat(0), ReaderFloat(0)}}};
    pos.offset = 7;  // the position, past the pivot
    s.tracks = {colour, pos};
    s.events = {{FEHash("HELLO"), static_cast<u32>(FETARGET_Game), 50}};
    return s;
}

// A menu: a group holding a button image and a string, responses, targets, a resource.
FngWriter Menu() {
    // Returns the writer and not the bytes, so that a test can build the same content in both file
    // forms and compare the results.
    FngWriter w("MainMenu");
    // The count of 1 covers the one object flagged FEOBJ_Button below. The reader refuses a file
    // with more buttons than this count.
    w.Resource({"art/button.tga", 7, 1, 0, 0, 0}).Buttons(1);
    FngObject group{FE_Group, 100, FEHashUpper("Panel"), 0, 0xFFFF, 0, BaseData(100, 50), {}, {InitScript(200)}, {}};
    // The sixth value, 100, is the parent: the GUID of the group above. The title below names the
    // same parent, which gives the group its two children.
    FngObject button{FE_Image, 101, FEHashUpper("Play"), FEOBJ_Button | FEOBJ_MouseObject, 0, 100, BaseData(5, 6), {}, {InitScript(100)}, {}};
    // An image's data goes on for four words after the common 17, 21 in total. Here they are two
    // corners, (0, 0) and (1, 1).
    button.data.insert(button.data.end(), {ReaderFloat(0), ReaderFloat(0), ReaderFloat(1), ReaderFloat(1)});
    ByteWriter display;
    display.LE32(3);
    button.tags.push_back({"Id", display});
    button.responses = {{FEHash("BUTTON_PRESSED"),
                         {{FERESP_PushPackage, 0, "Options", 0}, {FERESP_MessageToGame, FEHash("PLAY"), "", 0}}}};
    // The title has no data block and no script of its own, so what the loaded object holds in
    // their place must come from the reader. FEOBJ_InitWhite selects the script it starts with.
    FngObject text{FE_String, 102, FEHashUpper("Title"), FEOBJ_InitWhite, 0xFFFF, 100, {}, {}, {}, {}};
    ByteWriter label;
    // The text is 16-bit little-endian units, closed by a zero unit.
    label.LE16('H').LE16('i').LE16(0);
    text.tags.push_back({"St", label});
    w.Object(group).Object(button).Object(text);
    w.PackageResponse({FEHash("BACK"), {{FERESP_PopPackage, 0, "", 0}}});
    // GUID 999 belongs to no object on purpose. The list must keep its place for it, with a null
    // pointer, and still count two targets.
    w.Targets(FEHash("BUTTON_PRESSED"), {101, 999});
    return w;
}

// Gives each test its own engine, connected to a recording interface that also serves library
// files out of its packages map. The interface is a member and the engine is deleted in TearDown,
// so the interface outlives the engine that uses it.
class ReaderTest : public FEngTest {
protected:
    void SetUp() override {
        // The base fixture is set up before the engine is created, and TearDown goes the opposite
        // way: the engine is deleted first.
        FEngTest::SetUp();
        engine = new FEngine;
        engine->SetInterface(&iface);
    }
    void TearDown() override {
        delete engine;
        FEngTest::TearDown();
    }
    // Returns null when the reader refuses the bytes. A package that did load belongs to the test,
    // which deletes it before TearDown deletes the engine.
    FEPackage* Load(const std::vector<unsigned char>& bytes, bool library = false) {
        return engine->LoadPackage(bytes.data(), static_cast<u32>(bytes.size()), library);
    }

    RecordingInterface iface;
    FEngine* engine = nullptr;
};

// Describes a loaded tree in text, so that two trees compare at once.
std::string Describe(const FEPackage& p) {
    std::string out = std::string(p.name) + "|" + p.pFilename + "|";
    for (u32 i = 0; i < p.NumRequests; ++i) {
        out += std::string(p.pRequests[i].pFilename) + ":" + std::to_string(p.pRequests[i].Type) + "|";
    }
    // Shared by the package's own responses and those of each object. A command that takes a name
    // is written with its text, and others with their number, so the comparison covers the content
    // and not the address of a name.
    auto responses = [&](const FEGenericRefList<FEMessageResponse>& list) {
        for (FEMessageResponse* r = list.GetFirst(); r != nullptr; r = FEGenericList<FEMessageResponse>::Next(r)) {
            out += "R" + std::to_string(r->MsgID);
            for (u32 i = 0; i < r->Count; ++i) {
                const FEResponse& c = r->pResponseList[i];
                out += "," + std::to_string(c.ResponseID) + ":" +
                       (FEResponseTakesName(c.ResponseID) ? std::string(c.GetName()) : std::to_string(c.ResponseParam)) +
                       ":" + std::to_string(c.ResponseTarget);
            }
            out += "|";
        }
    };
    responses(p.Responses);
    // A local struct cannot capture the variables around it, so the output string and the response
    // writer are handed in as pointers before the walk starts.
    struct Walk : FEObjectCallback {
        bool Callback(FEObject* o) override {
            *out += "O" + std::to_string(o->Type) + "/" + std::to_string(o->GUID) + "/" + std::to_string(o->Flags) + "/" +
                    std::to_string(o->NameHash) + "/" + std::to_string(o->CurTime) + "/";
            const auto* words = static_cast<const u32*>(o->pData);
            // The whole data block goes in as raw words, so a difference of a single bit in a
            // float shows up. GetDataSize is in bytes, hence the division by 4.
            for (u32 i = 0; i < o->GetDataSize() / 4; ++i) {
                *out += std::to_string(words[i]) + ".";
            }
            for (FEScript* s = o->Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
                *out += "S" + std::to_string(s->ID) + ":" + std::to_string(s->Length) + ":" + std::to_string(s->Events.Count);
                for (u32 t = 0; t < s->TrackCount; ++t) {
                    // Base and delta keys are described by their time and first value word only.
                    // Later components of a key do not take part in the comparison.
                    const FEKeyTrack& k = s->pTracks[t];
                    *out += "T" + std::to_string(k.ParamType) + ":" + std::to_string(k.LongOffset) + ":" +
                            std::to_string(k.BaseKey.Val.words[0]);
                    for (FEKeyNode* n = k.DeltaKeys.GetHead(); n != nullptr; n = n->Next()) {
                        *out += "K" + std::to_string(n->Data.tTime) + ":" + std::to_string(n->Data.Val.words[0]);
                    }
                }
            }
            (*responder)(o->Responses);
            *out += "\n";
            return true;
        }
        std::string* out;
        std::function<void(const FEGenericRefList<FEMessageResponse>&)>* responder;
    } walk;
    // The lambda has no type name that Walk could use for its member, so it is wrapped in a
    // std::function. The wrapper and the string are locals that stay alive until ForAllObjects
    // returns.
    std::function<void(const FEGenericRefList<FEMessageResponse>&)> responder = responses;
    walk.out = &out;
    walk.responder = &responder;
    p.ForAllObjects(walk);
    // Only the message and the length of each target list are written. The target pointers differ
    // between two loads of the same file and would make equal trees compare as different.
    for (u32 i = 0; i < p.NumMsgTargets; ++i) {
        out += "M" + std::to_string(p.pMsgTargets[i].MsgID) + ":" + std::to_string(p.pMsgTargets[i].Count);
    }
    return out;
}

// Compares the two forms through Describe first, then checks one tree in detail, since equal
// descriptions alone would also come from two trees that are wrong in the same way.
TEST_F(ReaderTest, BothFormsBuildTheSameTree) {
    const std::vector<unsigned char> tags = Menu().Build(false);
    const std::vector<unsigned char> ready = Menu().Build(true);
    FEPackage* a = Load(tags);
    FEPackage* b = Load(ready);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    EXPECT_FALSE(a->bMemoryReady);
    EXPECT_TRUE(b->bMemoryReady);
    EXPECT_EQ(Describe(*a), Describe(*b));

    EXPECT_STREQ(a->name, "MainMenu");
    EXPECT_STREQ(a->pFilename, "MainMenu.fng");
    ASSERT_EQ(a->NumRequests, 1u);
    EXPECT_STREQ(a->pRequests[0].pFilename, "art/button.tga");
    // The file has the hash of "Panel", so finding it as "panel" also shows that the lookup
    // ignores case.
    auto* group = static_cast<FEGroup*>(a->FindObjectByName("panel"));
    ASSERT_NE(group, nullptr);
    ASSERT_EQ(group->Children.numElements, 2u);
    auto* button = static_cast<FEImage*>(a->FindObjectByGUID(101));
    EXPECT_EQ(button->DisplayMode, static_cast<u32>(FEImageDisplay_Sprite));
    EXPECT_EQ(a->ButtonMap.GetButton(0), button);
    // The initial script was evaluated at time 0: alpha 0 from its key, position from base + first key.
    EXPECT_EQ(button->GetObjData()->Col, FEColor(255, 255, 255, 255));
    // The data block places the button at x = 5. The script's value replaces it at load: base 10
    // plus the key at time 0, which is 0.
    EXPECT_FLOAT_EQ(button->GetObjData()->Pos.x, 10.0f);
    ASSERT_NE(button->FindResponse(FEHash("BUTTON_PRESSED")), nullptr);
    EXPECT_STREQ(button->FindResponse(FEHash("BUTTON_PRESSED"))->pResponseList[0].GetName(), "Options");
    auto* title = static_cast<FEString*>(a->FindObjectByGUID(102));
    EXPECT_EQ(std::u16string(title->string.GetString()), u"Hi");
    // The file gives the title no script, so the white one was supplied because of its
    // FEOBJ_InitWhite flag.
    EXPECT_EQ(title->pCurrentScript->ID, FEScriptID_White);
    FEMsgTargetList* targets = a->GetMessageTargets(FEHash("BUTTON_PRESSED"));
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(targets->Count, 2u);
    EXPECT_EQ(targets->pTargets[0], button);
    // The unknown GUID 999 leaves an empty slot, so code that walks a target list has to expect
    // null entries.
    EXPECT_EQ(targets->pTargets[1], nullptr);
    ASSERT_NE(a->GetMouseObjectState(button), nullptr);
    delete a;
    delete b;
}

// Plants a marker inside the raw script lists of a memory-ready file and expects the same tree as
// from the unmarked tag form. The content of a file must not be able to make the reader skip its
// conversion.
TEST_F(ReaderTest, MemoryReadyMarkerIsNeverTrusted) {
    std::vector<unsigned char> bytes = Menu().Build(true);
    // Mark every raw list as "already converted", as a second load on the console would see it.
    const std::vector<unsigned char> scripts = FngWriter::RawScripts({InitScript(100)});
    size_t marked = 0;
    // The bound is written as a sum, because bytes.size() - scripts.size() would wrap round to a
    // huge value if the file were the shorter of the two.
    for (size_t at = 0; at + scripts.size() <= bytes.size(); ++at) {
        // Only the first 44 bytes of the list are compared, which is enough to recognise where one
        // starts. The match is made before the marker is written, as the marker changes bytes 4 to
        // 7 of that same range.
        if (std::memcmp(bytes.data() + at, scripts.data(), 44) == 0) {
            bytes[at + 4] = 0xAB, bytes[at + 5] = 0xAD, bytes[at + 6] = 0xCA, bytes[at + 7] = 0xFE;
            ++marked;
        }
    }
    // Without a match nothing would have been marked, and the comparison below would pass without
    // testing the marker.
    ASSERT_GT(marked, 0u);
    FEPackage* p = Load(bytes);
    ASSERT_NE(p, nullptr);
    FEPackage* reference = Load(Menu().Build(false));
    EXPECT_EQ(Describe(*p), Describe(*reference));
    // Loading never writes the block: a second load of the same bytes builds the same tree.
    const std::vector<unsigned char> before = bytes;
    FEPackage* again = Load(bytes);
    ASSERT_NE(again, nullptr);
    EXPECT_EQ(bytes, before);
    EXPECT_EQ(Describe(*again), Describe(*reference));
    delete p;
    delete again;
    delete reference;
}

// Each case breaks one rule in an otherwise loadable file, so the diagnostic can be tied to that
// rule.
TEST_F(ReaderTest, RefusedFiles) {
    // The edit runs before the object is added, and receives both the writer and the object. A
    // case can therefore change the object itself or add chunks and counts around it.
    auto withObject = [](auto&& edit) {
        FngWriter w("Bad");
        FngObject o{FE_Image, 1, 0, 0, 0xFFFF, 0, {}, {}, {InitScript(10)}, {}};
        edit(w, o);
        w.Object(o);
        return w.Build(false);
    };
    // Takes the bytes by value, so the shared good file stays intact. The bad magic case changes
    // byte 3, the last of the magic, from 0xE7 to 0xE8.
    auto patch = [](std::vector<unsigned char> bytes, size_t at, unsigned char value) {
        bytes[at] = value;
        return bytes;
    };
    const std::vector<unsigned char> good = withObject([](FngWriter&, FngObject&) {});
    ByteWriter noHeader;
    // The magic is right and the size of 8 matches the one empty chunk that follows (4 bytes of
    // id, 4 of length). Only the kind of the first chunk is left to object to.
    noHeader.BE32(0x46456EE7).LE32(8).Bytes("TypS").LE32(0);
    FngWriter resourcesMissing("X");
    // The reason is a part of the expected diagnostic. Two cases sit just past the end of an
    // image's 21 data words: a three-word position at word 19 would end at 22, and 22 words of
    // data are one too many.
    const struct {
        const char* what;
        std::vector<unsigned char> bytes;
        const char* reason;
    } cases[] = {
        {"bad magic", patch(good, 3, 0xE8), "bad magic"},
        {"first chunk not the header", noHeader.Data(), "first chunk is not the header"},
        {"old version", FngWriter("Old").Version(0x1FFFF).Build(), "version too old"},
        {"library without references", FngWriter("L").Library("Shared").Build(), "a library package is missing"},
        {"references not 12-byte records", withObject([](FngWriter& w, FngObject&) { w.RawChunk("LibR", {1, 2, 3}); }),
         "multiple of 12"},
        {"too many buttons", withObject([](FngWriter& w, FngObject& o) {
             // One button against a count of zero is the smallest excess.
             w.Buttons(0);
             o.flags |= FEOBJ_Button;
         }),
         "more buttons"},
        {"track type and size disagree", withObject([](FngWriter&, FngObject& o) { o.scripts[0].tracks[0].size = 12; }),
         "disagree"},
        {"track outside the data", withObject([](FngWriter&, FngObject& o) { o.scripts[0].tracks[1].offset = 19; }),
         "outside the object's data"},
        {"track index above 10", withObject([](FngWriter&, FngObject& o) {
             // The last two values are the track index, 11, and an offset of -1. Its type and size
             // agree, 4 with 12 bytes as in InitScript, so the index is what gets refused.
             o.scripts[0].tracks.push_back({4, 12, 1, 0, 0, {{0, {0, 0, 0}}}, 11, -1});
         }),
         "above 10"},
        {"data longer than the type", withObject([](FngWriter&, FngObject& o) { o.data.assign(22, 0); }),
         "longer than its type"},
        {"more commands than counted", [] {
             FngWriter w("C");
             ByteWriter tags;
             // The tags are written by hand to make the count and the content disagree: "MC"
             // announces one command and two "Ri" tags follow, so the second has no room.
             FngWriter::Tag(tags, "Mi", {1, 0, 0, 0});
             FngWriter::Tag(tags, "MC", {1, 0, 0, 0});
             FngWriter::Tag(tags, "Ri", {2, 0, 0, 0});
             FngWriter::Tag(tags, "Ri", {2, 0, 0, 0});
             w.RawChunk("PkgR", tags.Data());
             return w.Build();
         }(),
         "more commands"},
        {"more target lists than counted", [] {
             ByteWriter tags;
             // The same disagreement for target lists: "Tc" announces one, and the second "Mt" is
             // one too many.
             FngWriter::Tag(tags, "Tc", {1, 0, 0, 0});
             FngWriter::Tag(tags, "Mt", {1, 0, 0, 0});
             FngWriter::Tag(tags, "Mt", {2, 0, 0, 0});
             return FngWriter("T").RawChunk("Targ", tags.Data()).Build();
         }(),
         "more target lists"},
    };
    for (const auto& c : cases) {
        // A new capture for each case, so the count of exactly one line covers this load alone.
        Morwel::PlatformTraceCapture trace;
        EXPECT_EQ(Load(c.bytes), nullptr) << c.what;
        EXPECT_EQ(trace.Lines().size(), 1u) << c.what << ": " << trace.Text();
        EXPECT_TRUE(trace.Contains(c.reason)) << c.what << ": " << trace.Text();
    }
    // A library named without references is refused for the missing references once the library exists.
    iface.packages["Shared"] = FngWriter("Shared").Build();
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(Load(FngWriter("L").Library("Shared").Build()), nullptr);
    EXPECT_TRUE(trace.Contains("without references"));

    // Version 0x1FFFF is refused above and 0x20000 is accepted here, which fixes the limit exactly
    // between the two.
    FEPackage* accepted = Load(FngWriter("New").Version(0x20000).Build());
    ASSERT_NE(accepted, nullptr);
    delete accepted;
}

TEST_F(ReaderTest, EveryTruncationIsRefusedSafely) {
    // Both forms are cut at every length from 0 to one byte short of the whole. The complete file
    // is left out because it would load.
    for (bool memoryReady : {false, true}) {
        const std::vector<unsigned char> whole = Menu().Build(memoryReady);
        for (size_t n = 0; n < whole.size(); ++n) {
            // A copy of exactly n bytes, so that any read past it is caught by the sanitizers.
            std::vector<unsigned char> prefix(whole.begin(), whole.begin() + static_cast<std::ptrdiff_t>(n));
            std::vector<unsigned char> bytes = prefix;
            Morwel::PlatformTraceCapture trace;
            // At length 0 the reader is given a null pointer, so the empty file is tested without
            // any address to read from.
            FEPackage* p = engine->LoadPackage(bytes.empty() ? nullptr : bytes.data(), static_cast<u32>(n), false);
            EXPECT_EQ(p, nullptr) << n;
            // At most one line, not exactly one as in RefusedFiles: this test also accepts a
            // refusal without a diagnostic.
            EXPECT_LE(trace.Lines().size(), 1u) << n;
            // Deleting null does nothing. The line matters only if a prefix was wrongly accepted,
            // so that the failing test does not keep the package.
            delete p;
        }
    }
}

TEST_F(ReaderTest, ButtonCountOnlyBeforeTheFirstObject) {
    const FngObject plain{FE_Image, 1, 0, 0, 0xFFFF, 0, {}, {}, {InitScript(10)}, {}};
    const FngObject button{FE_Image, 2, 0, FEOBJ_Button, 0xFFFF, 0, {}, {}, {InitScript(10)}, {}};
    // The objects chunk written by hand: the "Butn" chunk before or after the first object.
    auto file = [&](bool countFirst) {
        ByteWriter objects;
        if (countFirst) {
            // The payload is 8 bytes, and its first four are the count, 1, in little-endian order.
            FngWriter::Chunk(objects, "Butn", {1, 0, 0, 0, 0, 0, 0, 0});
        }
        FngWriter::Chunk(objects, "FOb\xEA", FngWriter::ObjectChunk(plain, false));
        if (!countFirst) {
            FngWriter::Chunk(objects, "Butn", {1, 0, 0, 0, 0, 0, 0, 0});
        }
        FngWriter::Chunk(objects, "FOb\xEA", FngWriter::ObjectChunk(button, false));
        std::vector<unsigned char> bytes = FngWriter("B").Build();
        // Replace the writer's empty objects chunk (its last 8 bytes) by this one.
        bytes.resize(bytes.size() - 8);
        ByteWriter tail;
        FngWriter::Chunk(tail, "Obj\xCC", objects.Data());
        bytes.insert(bytes.end(), tail.Data().begin(), tail.Data().end());
        // The size field leaves out the 8 bytes of the magic and of itself, and has to be written
        // again because the chunk put in is longer than the one removed. The copy uses the host's
        // byte order, which matches the file's on a little-endian machine.
        const u32 body = static_cast<u32>(bytes.size() - 8);
        std::memcpy(bytes.data() + 4, &body, 4);
        return bytes;
    };
    FEPackage* counted = Load(file(true));
    ASSERT_NE(counted, nullptr);
    // The button is the second object, yet it takes slot 0: slots go to buttons, not to objects in
    // general.
    EXPECT_EQ(counted->ButtonMap.GetButton(0), counted->FindObjectByGUID(2));
    delete counted;
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(Load(file(false)), nullptr);  // read as an object: no count before the button
    EXPECT_TRUE(trace.Contains("more buttons"));
}

TEST_F(ReaderTest, InitialScriptsAndDisplayModes) {
    FngWriter w("Init");
    FngObject hidden{FE_Image, 1, 0, FEOBJ_InitInvisible, 0xFFFF, 0, {}, {}, {}, {}};
    FngObject background{FE_Image, 2, 0, 0, 0xFFFF, 0, {}, {}, {InitScript(10)}, {}};
    ByteWriter zero;
    zero.LE32(0);
    // An explicit display mode of 0 must be kept as 0, unlike the button in Menu, whose tag holds
    // 3.
    background.tags.push_back({"Id", zero});
    FngObject tracked{FE_String, 3, 0, 0, 0xFFFF, 0, {}, {}, {}, {}};
    FngScript ti;
    ti.id = FEHash("INIT");
    ti.length = 100;
    // Type, size and length are all 0 and the offset is -1, so only the index, 8, says what the
    // track is. The reader has to fill in the rest: a two-component vector, and the script's
    // length of 100.
    ti.tracks.push_back({0, 0, 1, 0, 0, {{0xFFFFFFFFu, {ReaderFloat(3), ReaderFloat(4)}}}, 8, -1});  // "Offset" of a string
    tracked.scripts.push_back(ti);
    w.Object(hidden).Object(background).Object(tracked);
    FEPackage* p = Load(w.Build());
    ASSERT_NE(p, nullptr);
    FEObject* h = p->FindObjectByGUID(1);
    EXPECT_EQ(h->pCurrentScript->ID, FEScriptID_Invisible);
    EXPECT_EQ(h->GetObjData()->Col.a, 0);
    EXPECT_EQ(static_cast<FEImage*>(p->FindObjectByGUID(2))->DisplayMode, 0u);
    FEObject* s = p->FindObjectByGUID(3);
    FEKeyTrack* offset = s->pCurrentScript->FindTrack(FETrack_Offset);
    ASSERT_NE(offset, nullptr);
    EXPECT_EQ(offset->ParamType, FEKeyType_Vector2);
    EXPECT_EQ(offset->Length, 100);
    // The track has a base key and no others. Its value (3, 4) reaches the object's data at load,
    // although the file gave the string no data block.
    EXPECT_FLOAT_EQ(static_cast<FEStringData*>(s->pData)->Offset.y, 4.0f);
    delete p;
}

TEST_F(ReaderTest, LibrariesAreSharedCountedAndCopied) {
    FngWriter shared("Shared");
    // The position (7, 8) and the flag 0x40 are there to be followed: the flag must turn up in the
    // copy, while the position is replaced by the script's.
    FngObject art{FE_Image, 500, FEHashUpper("Art"), 0x40, 0xFFFF, 0, BaseData(7, 8), {}, {InitScript(60)}, {}};
    art.data.insert(art.data.end(), {0, 0, ReaderFloat(1), ReaderFloat(1)});
    shared.Object(art);
    iface.packages["Shared"] = shared.Build();
    auto user = [](const char* name) {
        FngWriter w(name);
        // Links the local object 10 to object 500 of the library, which is named by its hash.
        // Object 10 itself brings only a name and FEOBJ_LibraryObject; data and scripts come from
        // the library.
        w.Library("Shared").LibraryRef(10, FEHashUpper("Shared"), 500);
        w.Object({FE_Image, 10, FEHashUpper("Copy"), FEOBJ_LibraryObject, 0xFFFF, 0, {}, {}, {}, {}});
        return w.Build();
    };
    FEPackage* first = Load(user("One"));
    ASSERT_NE(first, nullptr);
    FEPackage* library = engine->FindLibraryPackage(FEHashUpper("Shared"));
    ASSERT_NE(library, nullptr);
    EXPECT_TRUE(library->bIsLibrary);
    // For a library, Priority serves as the number of packages using it: 1 after the first user
    // and 2 after the second.
    EXPECT_EQ(library->Priority, 1);
    FEPackage* second = Load(user("Two"));
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(library->Priority, 2);
    // One entry after two users: the second load found the library already in the engine and did
    // not ask the interface for it again.
    EXPECT_EQ(iface.loaded.size(), 1u);

    FEObject* copy = first->FindObjectByGUID(10);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(copy->NameHash, FEHashUpper("Copy"));
    EXPECT_EQ(copy->Flags & 0x40, 0x40u);
    EXPECT_FLOAT_EQ(copy->GetObjData()->Pos.x, 10.0f);  // the library's script, evaluated for the copy
    FEKeyTrack* pos = copy->pCurrentScript->FindTrack(FETrack_Position);
    // The copy's track refers to the library's keys and does not duplicate them, so the library
    // has to stay loaded as long as such a copy exists. That is what the count of users is for.
    EXPECT_TRUE(pos->DeltaKeys.IsReference());
    delete first;
    delete second;

    // A library that lists itself is refused, not loaded for ever.
    FngWriter loop("Loop");
    // Loading "Loop" asks the interface for "Loop", whose bytes ask for it again. The reader ends
    // this with a limit on nesting depth, and the refusal passes back up to the outermost load.
    loop.Library("Loop").LibraryRef(1, FEHashUpper("Loop"), 1);
    iface.packages["Loop"] = loop.Build();
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(Load(iface.packages["Loop"]), nullptr);
    EXPECT_TRUE(trace.Contains("nested too deep"));
}

// The name is read straight from the bytes, without an engine or a loaded package.
TEST(ParsePackageNameTest, NameAtByte44) {
    const std::vector<unsigned char> bytes = FngWriter("Wii_pointers").Build(true);
    EXPECT_STREQ(ParsePackageName(bytes.data(), static_cast<u32>(bytes.size())), "Wii_pointers");
    std::vector<unsigned char> old = FngWriter("Old").Version(0x1FFFF).Build();
    // A version that the reader refuses gives no name either.
    EXPECT_EQ(ParsePackageName(old.data(), static_cast<u32>(old.size())), nullptr);
    // 40 bytes end before byte 44, where the name starts, so the length has to be checked before
    // the name is read.
    EXPECT_EQ(ParsePackageName(bytes.data(), 40), nullptr);
}

}  // namespace
