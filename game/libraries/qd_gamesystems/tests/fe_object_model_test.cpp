// Objects and packages: cloning, values set from code, lookups, the current button, responses and
// their branches, target lists, spawn lists, pointer offsets, comments, library references and the
// object-type library.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEngine.h"
#include "fe_test_support.h"

namespace {

using FEngTesting::FEngTest;
using FEngTesting::RecordingInterface;

// Fixture for tests that need live objects: an engine, a package tied to it and a recording
// interface. Objects are built by the engine's type library and hung in the package, so a test can
// look them up, clone them or run package-wide passes. Messages that a call posts stay in the
// engine's queue until TakeMessages drains them.
class ObjectModelTest : public FEngTest {
protected:
    // The base fixture is set up first, before any engine or package is allocated, and TearDown
    // unwinds in the reverse order.
    void SetUp() override {
        FEngTest::SetUp();
        engine = new FEngine;
        engine->SetInterface(&iface);
        package = new FEPackage;
        package->pEnginePtr = engine;
    }
    // The package goes before the engine because it holds a pointer to it. The two static hooks
    // outlive the fixture, so they are reset here; otherwise a callback set by one test would
    // still be called in the next.
    void TearDown() override {
        delete package;
        delete engine;
        FEObjectDestructorCallback::pInstance = nullptr;
        FEString::pLabelCallback = nullptr;
        FEngTest::TearDown();
    }

    // A typed object with default data and its "Init" script, named, added under parent (or the package).
    FEObject* Add(u32 type, const char* name, FEGroup* parent = nullptr) {
        FEObject* o = engine->TypeLib.CreateFEObject(type, true);
        // Only the hash of the upper-cased name is set here. Lookups by name therefore match
        // whatever the case of the string they are given.
        o->NameHash = FEHashUpper(name);
        (parent != nullptr ? parent->Children : package->Objects).AddTail(o);
        return o;
    }
    // Returns the new response so that the caller can append commands to it. It is already linked
    // into the object's list at that point, and commands added later are seen through the same
    // node.
    static FEMessageResponse* AddResponse(FEObject* o, u32 msg) {
        auto* r = new FEMessageResponse;
        r->MsgID = msg;
        o->Responses.AddTail(r);
        return r;
    }
    // A copy of a message node's fields, needed because the node itself goes back to the engine's
    // ring buffer as soon as it has been read.
    struct Queued {
        u32 msg;
        FEObject* from;
        FEObject* target;
        u32 mask;
    };
    // Empties the queue from the front and returns the messages in the order they were sent. A
    // test that calls it after each step sees only what that step posted.
    std::vector<Queued> TakeMessages() {
        std::vector<Queued> out;
        // The fields are copied before Release, since the node may be handed out again after it.
        // Release names no node, so there is exactly one call for each node removed; skipping one
        // would leave the ring buffer short of a node.
        while (auto* node = static_cast<FEMessageNode*>(engine->MsgQ.RemHead())) {
            out.push_back({node->MsgID, node->pMsgFrom, node->pMsgTarget, node->ControlMask});
            engine->mMessageNodeRingBuffer.Release();
        }
        return out;
    }

    // Held by value, so it is destroyed only after TearDown has deleted the engine that was given
    // its address.
    RecordingInterface iface;
    FEngine* engine = nullptr;
    FEPackage* package = nullptr;
};

// Builds one image with a self-directed response, a keyed track and a script chain, then clones it
// in both modes. Whatever points back into the source must point into the clone instead, while key
// nodes are shared only in reference mode.
TEST_F(ObjectModelTest, CloneCopiesDataRetargetsResponsesAndSharesKeys) {
    FEObject* image = Add(FE_Image, "Icon");
    image->UserParam = 77;
    image->Handle = 5;
    image->GetObjData()->Pos = {1, 2, 3};
    FEMessageResponse* r = AddResponse(image, FEHash("PULSE"));
    // Parameter and target both carry the image's own GUID, so the test can tell that cloning
    // rewrites each of them to the clone's GUID.
    r->AddResponse(FERESP_SendMessage, std::uintptr_t{image->GUID});
    r->pResponseList[0].ResponseTarget = image->GUID;
    r->AddResponse(FERESP_PushPackage, "Options");
    FEScript* init = image->pCurrentScript;
    FEKeyTrack* pos = init->FindTrack(FETrack_Position);
    // The address of this node is what later shows whether a cloned track shares its keys or has
    // its own.
    auto* key = new FEKeyNode;
    key->Data.tTime = 10;
    pos->InsertKey(key);
    auto* hide = new FEScript;
    hide->SetName("HIDE");
    image->Scripts.AddTail(hide);
    // The chain links two scripts of the same object. A clone that copied the pointer as it stands
    // would chain into the source's script.
    init->pChainTo = hide;

    for (bool reference : {false, true}) {
        FEObject* clone = image->Clone(reference);
        ASSERT_NE(clone, nullptr);
        EXPECT_EQ(clone->Type, FE_Image);
        EXPECT_NE(clone->GUID, image->GUID);
        // Name hash and user parameter start from zero in a clone, whereas the handle is carried
        // over. Code that finds objects by name will not find a clone until it is given a name.
        EXPECT_EQ(clone->NameHash, 0u);
        EXPECT_EQ(clone->UserParam, 0u);
        EXPECT_EQ(clone->Handle, 5u);
        EXPECT_NE(clone->pData, image->pData);
        EXPECT_FLOAT_EQ(clone->GetObjData()->Pos.y, 2.0f);
        const FEResponse& send = clone->FindResponse(FEHash("PULSE"))->pResponseList[0];
        EXPECT_EQ(send.ResponseParam, clone->GUID);
        EXPECT_EQ(send.ResponseTarget, clone->GUID);
        const FEResponse& push = clone->FindResponse(FEHash("PULSE"))->pResponseList[1];
        EXPECT_STREQ(push.GetName(), "Options");
        // The text is equal but the addresses differ: each response holds its own copy of the
        // name, so deleting the clone leaves the source's name intact.
        EXPECT_NE(push.GetName(), r->pResponseList[1].GetName());
        ASSERT_NE(clone->pCurrentScript, nullptr);
        EXPECT_NE(clone->pCurrentScript, init);
        EXPECT_EQ(clone->pCurrentScript->ID, FEHashUpper("Init"));
        EXPECT_EQ(clone->pCurrentScript->pChainTo, clone->FindScript(FEHashUpper("HIDE")));
        EXPECT_NE(clone->pCurrentScript->pChainTo, hide);
        FEKeyTrack* clonedPos = clone->pCurrentScript->FindTrack(FETrack_Position);
        EXPECT_EQ(clonedPos->DeltaKeys.IsReference(), reference);
        // Compares node addresses: with reference true the clone's first key is the source's very
        // node, with false it is a different one.
        EXPECT_EQ(clonedPos->DeltaKeys.GetHead() == key, reference);
        delete clone;
    }
    // Both clones are gone by now, including the one that shared the keys. The source must still
    // have its key, so a referencing list must not delete the nodes it shows.
    EXPECT_EQ(pos->DeltaKeys.GetHead(), key);
}

// The group's response names its child by GUID. After cloning, that GUID must be the cloned
// child's, so the remapping has to cover the whole subtree and not just the object that was
// cloned.
TEST_F(ObjectModelTest, GroupCloneRetargetsChildren) {
    auto* group = static_cast<FEGroup*>(Add(FE_Group, "Menu"));
    FEObject* child = Add(FE_String, "Label", group);
    static_cast<FEString*>(child)->string = "Play";
    static_cast<FEString*>(child)->SetLabel("$PLAY");
    AddResponse(group, FEHash("GO"))->AddResponse(FERESP_SetCurrentButton, std::uintptr_t{child->GUID});
    FEObject* clone = group->Clone(false);
    auto* copy = static_cast<FEGroup*>(clone);
    ASSERT_EQ(copy->Children.numElements, 1u);
    auto* label = static_cast<FEString*>(copy->GetFirstChild());
    EXPECT_NE(label->GUID, child->GUID);
    EXPECT_TRUE(label->string == static_cast<FEString*>(child)->string);
    EXPECT_STREQ(label->pLabelName, "$PLAY");
    EXPECT_EQ(copy->FindResponse(FEHash("GO"))->pResponseList[0].ResponseParam, label->GUID);
    delete clone;
}

// The cases run in order on one object and build on each other's values. The position starts at x
// = 10 and is 10.01 after the fourth case's predecessor, which the checks after the loop rely on,
// so reordering the table changes the results.
TEST_F(ObjectModelTest, SettersMarkChangesPastTheirTolerance) {
    FEObject* o = Add(FE_Image, "Box");
    o->GetObjData()->Pos = {10, 10, 0};
    o->GetObjData()->Col = FEColor(100, 100, 100, 100);
    // The two colour cases belong together. Going from 100 to 101 raises no flag, yet the value is
    // stored; 99 is then 2 away from 101 and is flagged. Had 101 been dropped, 99 would differ
    // from 100 by only 1 and the second case would fail.
    const struct {
        const char* what;
        std::function<void()> set;
        bool changed;
    } cases[] = {
        {"relative zero", [&] { o->SetPosition({0, 0, 0}, true); }, false},
        {"absolute within 1e-6", [&] { o->SetPosition({10.0000005f, 10, 0}, false); }, false},
        {"absolute 0.01", [&] { o->SetPosition({10.01f, 10, 0}, false); }, true},
        {"relative 0.01", [&] { o->SetSize({0, 0.01f, 0}, true); }, true},
        {"colour by 1", [&] { o->SetColor(FEColor(101, 100, 100, 100), false); }, false},
        {"colour by 2", [&] { o->SetColor(FEColor(99, 100, 100, 100), false); }, true},  // now 101
        {"rotation", [&] { o->SetRotation({0, 0, 0.5f, 0.8660254f}, false); }, true},
    };
    for (const auto& c : cases) {
        // The flag stays set once raised, so it is cleared before each case to make the result
        // that case's own.
        o->Flags &= ~FEOBJ_Changed;
        c.set();
        EXPECT_EQ((o->Flags & FEOBJ_Changed) != 0, c.changed) << c.what;
    }
    // Values reach every script's base and the data block.
    EXPECT_FLOAT_EQ(o->GetObjData()->Pos.x, 10.01f);
    EXPECT_FLOAT_EQ(o->pCurrentScript->FindTrack(FETrack_Position)->BaseKey.Val.v3.x, 10.01f);
    // A relative move adds to what is stored: 10.01 + 1 = 11.01, both in the data block and in the
    // script's base key. If only one were updated, the two would drift apart.
    o->SetPosition({1, 1, 1}, true);
    EXPECT_FLOAT_EQ(o->GetObjData()->Pos.x, 11.01f);
    EXPECT_FLOAT_EQ(o->pCurrentScript->FindTrack(FETrack_Position)->BaseKey.Val.v3.x, 11.01f);

    FEObject* user = Add(FE_Image, "User");
    // The object is created as an image, so it has a data block to inspect, and only then retyped.
    // For this type the setter must do nothing: no flag, and x stays 0 rather than 50.
    user->Type = FE_UserMin;
    user->SetPosition({50, 50, 50}, false);
    EXPECT_EQ(user->Flags & FEOBJ_Changed, 0u);
    EXPECT_FLOAT_EQ(user->GetObjData()->Pos.x, 0.0f);
}

// The tree is First { Inner { Target }, Target } followed by a top-level Target. Three objects
// share a name, so the one that a lookup returns reveals its walking order.
TEST_F(ObjectModelTest, LookupsWalkInPreOrder) {
    auto* first = static_cast<FEGroup*>(Add(FE_Group, "First"));
    auto* inner = static_cast<FEGroup*>(Add(FE_Group, "Inner", first));
    FEObject* grandchild = Add(FE_Image, "Target", inner);
    FEObject* direct = Add(FE_Image, "Target", first);
    FEObject* top = Add(FE_Image, "Target");
    // The recursive search goes down into Inner before it looks at Inner's later sibling, so it
    // meets the grandchild first. FindChild looks at direct children only and skips it.
    EXPECT_EQ(first->FindChildRecursive("target"), grandchild);
    EXPECT_EQ(first->FindChild("TARGET"), direct);
    EXPECT_EQ(package->FindObjectByName("Target"), grandchild);
    EXPECT_EQ(package->FindObjectByGUID(top->GUID), top);
    EXPECT_EQ(package->FindObjectByGUID(0), nullptr);
    EXPECT_EQ(package->FindParentGroup(grandchild), inner);
    EXPECT_EQ(package->FindParentGroup(top), nullptr);

    // Returning false stops the walk. The object is recorded before the limit is tested, so with a
    // limit of 2 the second call stores its object, finds 2 < 2 false and ends the walk with two
    // objects seen.
    struct Collect : FEObjectCallback {
        bool Callback(FEObject* o) override {
            seen.push_back(o);
            return seen.size() < limit;
        }
        std::vector<FEObject*> seen;
        size_t limit = 100;
    } all, two;
    // The walk returns true when it ran to the end and false when the callback stopped it. A group
    // is visited before its children.
    EXPECT_TRUE(package->ForAllObjects(all));
    EXPECT_EQ(all.seen, (std::vector<FEObject*>{first, inner, grandchild, direct, top}));
    two.limit = 2;
    EXPECT_FALSE(package->ForAllObjects(two));
    EXPECT_EQ(two.seen.size(), 2u);
}

TEST_F(ObjectModelTest, CurrentButtonMessages) {
    FEObject* a = Add(FE_Image, "A");
    FEObject* b = Add(FE_Image, "B");
    package->SetCurrentButton(a, true, true);
    // Draining the queue here also matters for the next step, which expects it to be empty after
    // the same button is set again.
    auto sent = TakeMessages();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].msg, FEMSG_ButtonHighlight);
    EXPECT_EQ(sent[0].target, a);
    EXPECT_EQ(sent[0].from, nullptr);
    // The second message is addressed to a target code instead of an object, and names the button
    // as its sender.
    EXPECT_EQ(sent[1].target, FETargetCode(FETARGET_SpecialEvent));
    EXPECT_EQ(sent[1].from, a);

    package->SetCurrentButton(a, true, true);
    EXPECT_TRUE(TakeMessages().empty());

    package->SetCurrentButton(b, true, false);
    sent = TakeMessages();
    ASSERT_EQ(sent.size(), 4u);
    const u32 expected[4] = {FEMSG_ButtonUnhighlight, FEMSG_ButtonUnhighlight, FEMSG_ButtonUnhighlight,
                             FEMSG_ButtonUnhighlight};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[i].msg, expected[i]);
        EXPECT_EQ(sent[i].mask, 0u);
    }
    EXPECT_EQ(sent[0].target, a);
    EXPECT_EQ(sent[2].target, b);
    package->SetCurrentButton(nullptr, false, true);
    // With the second argument false nothing is posted, but the current button is still cleared.
    EXPECT_TRUE(TakeMessages().empty());
    EXPECT_EQ(package->GetCurrentButton(), nullptr);
}

// Runs a command list the way the engine's runner branches, collecting messages sent to the game.
std::vector<u32> RunBranches(const FEMessageResponse& r, u32 currentScript) {
    std::vector<u32> sent;
    for (u32 i = 0; i < r.Count; ++i) {
        const FEResponse& c = r.pResponseList[i];
        const bool isCurrent = c.ResponseParam == currentScript;
        // A condition that fails jumps ahead. An Else reached by stepping, not by a jump, means
        // the branch before it has just run, so it always jumps as well.
        if ((c.ResponseID == FERESP_If && !isCurrent) || (c.ResponseID == FERESP_IfNot && isCurrent) ||
            c.ResponseID == FERESP_Else) {
            // The target is the index of the matching command, and the loop's ++i then steps past
            // it. That is why a jump to an Else enters its body instead of triggering the Else
            // again. A target equal to Count simply ends the loop.
            i = r.FindConditionBranchTarget(i);
        } else if (c.ResponseID == FERESP_MessageToGame) {
            sent.push_back(static_cast<u32>(c.ResponseParam));
        }
    }
    return sent;
}

TEST_F(FEngTest, ConditionBranches) {
    enum : u32 { A = 0xA, B = 0xB, X = 1, Y = 2, Z = 3 };
    FEMessageResponse first;
    for (auto [code, param] : std::initializer_list<std::pair<u32, u32>>{
             {FERESP_If, A}, {FERESP_MessageToGame, X}, {FERESP_Else, 0}, {FERESP_MessageToGame, Y},
             {FERESP_EndIf, 0}, {FERESP_MessageToGame, Z}}) {
        first.AddResponse(code, std::uintptr_t{param});
    }
    // With A current, X is sent, the Else at 2 skips Y, and Z follows the EndIf. With B current,
    // the If at 0 jumps to the Else at 2 and stepping resumes at 3, which sends Y and then Z.
    EXPECT_EQ(RunBranches(first, A), (std::vector<u32>{X, Z}));
    EXPECT_EQ(RunBranches(first, B), (std::vector<u32>{Y, Z}));

    FEMessageResponse nested;
    for (auto [code, param] : std::initializer_list<std::pair<u32, u32>>{
             {FERESP_IfNot, A}, {FERESP_If, B}, {FERESP_MessageToGame, X}, {FERESP_EndIf, 0}, {FERESP_Else, 0},
             {FERESP_MessageToGame, Y}, {FERESP_EndIf, 0}}) {
        nested.AddResponse(code, std::uintptr_t{param});
    }
    // With A current the outer IfNot fails. Its target must be its own Else at 4, not the EndIf at
    // 3 that closes the inner If, so Y is sent. With B current both conditions hold and X is sent.
    EXPECT_EQ(RunBranches(nested, A), (std::vector<u32>{Y}));
    EXPECT_EQ(RunBranches(nested, B), (std::vector<u32>{X}));
    EXPECT_EQ(nested.FindConditionBranchTarget(0), 4u);
    // Index 6 is the last of seven commands, so nothing is left to match and the result is the
    // count, 7.
    EXPECT_EQ(nested.FindConditionBranchTarget(6), 7u);

    FEMessageResponse unclosed;
    unclosed.AddResponse(FERESP_If, std::uintptr_t{A});
    unclosed.AddResponse(FERESP_MessageToGame, std::uintptr_t{X});
    // An If without an EndIf also yields the count, here 2, so a runner skips the rest of the list
    // instead of running it.
    EXPECT_EQ(unclosed.FindConditionBranchTarget(0), 2u);
}

TEST_F(FEngTest, ResponseCommandsOwnTheirNames) {
    FEMessageResponse r;
    r.AddResponse(FERESP_SwitchPackage, "A");
    r.AddResponse(FERESP_MessageToGame, std::uintptr_t{7});
    r.AddResponse(FERESP_PushPackageInherit, "B");
    // The result is a signed index into the list, and -1 means that no command has that ID. Zero
    // is a valid hit.
    EXPECT_EQ(r.FindResponse(FERESP_PushPackageInherit), 2);
    EXPECT_EQ(r.FindResponse(FERESP_PopPackage), -1);
    // Deleting the first command moves the others down by one: the 7 goes from index 1 to 0, and
    // "B" from 2 to 1 with its name still attached.
    r.DeleteResponse(0);
    ASSERT_EQ(r.Count, 2u);
    EXPECT_EQ(r.pResponseList[0].ResponseParam, 7u);
    EXPECT_STREQ(r.pResponseList[1].GetName(), "B");
    // Growing from 2 to 5 must carry the existing names over and leave the new commands with a
    // zero ID.
    r.SetCount(5);
    EXPECT_STREQ(r.pResponseList[1].GetName(), "B");
    EXPECT_EQ(r.pResponseList[4].ResponseID, 0u);
    FEMessageResponse copy;
    // Assignment to an existing response is used on purpose here instead of construction from r.
    // Each side must end up with its own copy of the name.
    copy = r;
    EXPECT_STREQ(copy.pResponseList[1].GetName(), "B");
    EXPECT_NE(copy.pResponseList[1].GetName(), r.pResponseList[1].GetName());
    r.pResponseList[1].SetParam("C");
    EXPECT_STREQ(r.pResponseList[1].GetName(), "C");
}

// The package's walk order decides both lists. The inner image comes before the top-level one
// although its group has no responses, and within an object the responses are taken in list order.
TEST_F(ObjectModelTest, TargetListsAndSpawnList) {
    const u32 go = FEHash("GO");
    const u32 stop = FEHash("STOP");
    auto* group = static_cast<FEGroup*>(Add(FE_Group, "G"));
    FEObject* inner = Add(FE_Image, "I", group);
    FEObject* top = Add(FE_Image, "T");
    AddResponse(top, go);
    AddResponse(inner, stop);
    AddResponse(inner, go)->AddResponse(FERESP_PushPackage, "A");
    auto* pkgResponse = new FEMessageResponse;
    pkgResponse->MsgID = go;
    pkgResponse->AddResponse(FERESP_PushPackagePerController, "Pad");
    package->Responses.AddTail(pkgResponse);

    package->BuildMessageTargetLists();
    ASSERT_EQ(package->NumMsgTargets, 2u);
    // STOP comes first because the inner image lists it ahead of GO. The package's own GO response
    // adds no target, which is why GO has two targets and not three.
    EXPECT_EQ(package->pMsgTargets[0].MsgID, stop);
    FEMsgTargetList* targets = package->GetMessageTargets(go);
    ASSERT_NE(targets, nullptr);
    ASSERT_EQ(targets->Count, 2u);
    // The list is allocated to fit exactly, so the append below is certain to need more room.
    EXPECT_EQ(targets->Alloc, 2u);
    EXPECT_EQ(targets->pTargets[0], inner);
    EXPECT_EQ(targets->pTargets[1], top);
    EXPECT_EQ(package->GetMessageTargets(FEHash("NONE")), nullptr);
    // Growing keeps earlier targets.
    targets->AppendTarget(group);
    EXPECT_EQ(targets->pTargets[0], inner);
    EXPECT_EQ(targets->pTargets[2], group);

    FELoadPackageDescArray* spawn = package->GetLoadPackageDescArray();
    ASSERT_NE(spawn, nullptr);
    ASSERT_EQ(spawn->Num, 2u);
    // The package's own responses come before those of its objects, so "Pad" precedes "A". The
    // type tells the two kinds of push apart: 514 for the push per controller and 513 for the
    // plain one.
    EXPECT_EQ(spawn->Desc[0].Type, 514u);
    EXPECT_STREQ(spawn->Desc[0].pPackageName, "Pad");
    EXPECT_EQ(spawn->Desc[1].Type, 513u);
    EXPECT_STREQ(spawn->Desc[1].pPackageName, "A");
    // The names sit in the same block, behind the descriptors.
    EXPECT_GT(spawn->Desc[0].pPackageName, reinterpret_cast<const char*>(&spawn->Desc[1] + 1) - 1);
    FEPackage::FreeLoadPackageDescArray(spawn);

    FEPackage empty;
    // A package with nothing to spawn gives null instead of an array of length zero, so callers
    // must test the pointer before they read Num.
    EXPECT_EQ(empty.GetLoadPackageDescArray(), nullptr);
}

TEST_F(ObjectModelTest, StartupConnectsResourcesAndPointerStates) {
    auto* group = static_cast<FEGroup*>(Add(FE_Group, "Panel"));
    group->GetObjData()->Pos = {100, 50, 0};
    group->GetObjData()->Size = {2, 3, 1};
    FEObject* button = Add(FE_Image, "Button", group);
    button->GetObjData()->Pos = {10, 10, 0};
    button->Flags |= FEOBJ_MouseObject | FEOBJ_Button;
    // An index into the package's request array. The button picks up the handle and user parameter
    // of the second request, while the stray's index 9 lies outside the two requests.
    button->ResourceIndex = 1;
    FEObject* stray = Add(FE_Image, "Stray");
    stray->ResourceIndex = 9;
    FEObject* none = Add(FE_Image, "None");
    none->ResourceIndex = 0xFFFF;

    package->NumRequests = 2;
    package->pRequests = static_cast<FEResourceRequest*>(FEngMalloc(sizeof(FEResourceRequest) * 2));
    package->pRequests[0] = FEResourceRequest{};
    package->pRequests[1] = FEResourceRequest{};
    package->pRequests[1].Handle = 0x1234;
    package->pRequests[1].UserParam = 0x5678;
    // The capture has to exist before Startup runs, since the message about the stray's index is
    // written during that call.
    Morwel::PlatformTraceCapture trace;
    EXPECT_TRUE(package->Startup(&iface));
    EXPECT_EQ(button->Handle, 0x1234u);
    EXPECT_EQ(button->UserParam, 0x5678u);
    EXPECT_EQ(stray->Handle, 0u);
    EXPECT_TRUE(trace.Contains("names resource 9 of 2"));
    ASSERT_EQ(package->NumMouseObjects, 1);
    FEObjectMouseState* state = package->GetMouseObjectState(button);
    ASSERT_NE(state, nullptr);
    // The offset is the button's position scaled by the group's size and moved by the group's
    // position: 100 + 10 * 2 = 120 across and 50 + 10 * 3 = 80 down.
    EXPECT_FLOAT_EQ(state->Offset.h, 120.0f);
    EXPECT_FLOAT_EQ(state->Offset.v, 80.0f);

    package->BuildButtonMap();
    ASSERT_EQ(package->ButtonMap.Count, 1u);
    package->ButtonMap.SetGUID(0, button->GUID);
    package->ConnectButtonMap();
    // The map entry was given only a GUID; ConnectButtonMap turns it into the object pointer that
    // GetButton returns.
    EXPECT_EQ(package->ButtonMap.GetButton(0), button);

    iface.loadResult = false;
    // A failed load from the interface must come back as the result of Startup.
    EXPECT_FALSE(package->Startup(&iface));
}

TEST_F(ObjectModelTest, InitialisationPicksTheInitialScript) {
    FEObject* plain = Add(FE_Image, "Plain");
    FEObject* white = Add(FE_Image, "White");
    white->Flags |= FEOBJ_InitWhite;
    FEObject* hidden = Add(FE_Image, "Hidden");
    hidden->Flags |= FEOBJ_InitInvisible;
    // A leftover time, set so that the reset to 0 during initialisation can be seen.
    hidden->CurTime = 500;
    package->InitializePackage();
    EXPECT_EQ(plain->pCurrentScript->ID, FEScriptID_Init);
    EXPECT_EQ(white->pCurrentScript->ID, FEScriptID_White);
    EXPECT_EQ(hidden->pCurrentScript->ID, FEScriptID_Invisible);
    EXPECT_EQ(hidden->CurTime, 0);
    // The invisible script's values have already been written to the data block, so the alpha is 0
    // without any further update. All change bits are raised as well.
    EXPECT_EQ(hidden->GetObjData()->Col.a, 0);
    EXPECT_EQ(hidden->Flags & FEOBJ_ChangeBits, FEOBJ_ChangeBits);
}

TEST_F(ObjectModelTest, CommentsAndLibraryReferences) {
    package->SetComment(7, "first");
    package->SetComment(8, "other");
    EXPECT_STREQ(package->FindComment(7), "first");
    const char* buffer = package->FindComment(7);
    package->SetComment(7, "short");
    // "first" and "short" have the same length, so the new text fits the old buffer and the
    // pointer stays the same. Callers who keep the pointer will see its text change.
    EXPECT_EQ(package->FindComment(7), buffer);  // reused
    package->SetComment(7, "");
    EXPECT_EQ(package->FindComment(7), nullptr);
    EXPECT_STREQ(package->FindComment(8), "other");

    FEPackage lib;
    lib.SetName("Shared");
    FEPackage other;
    other.SetName("Extra");
    EXPECT_TRUE(package->AddLibraryReference(1, 100, &lib));
    EXPECT_TRUE(package->AddLibraryReference(2, 200, &lib));
    // An object can hold one library reference at a time. The second attempt for object 2 is
    // refused and the first stays in force, so its library GUID is still 200 below.
    EXPECT_FALSE(package->AddLibraryReference(2, 300, &lib));
    EXPECT_TRUE(package->AddLibraryReference(3, 300, &other));
    // Three references name two libraries; a library is listed once however many objects use it.
    EXPECT_EQ(package->LibrariesUsed.numElements, 2u);
    EXPECT_EQ(package->FindLibraryReference(2)->LibGUID, 200u);
    EXPECT_EQ(package->FindLibraryReference(2)->PackNameHash, FEHashUpper("Shared"));
    EXPECT_TRUE(package->RemoveLibraryReference(1));
    EXPECT_EQ(package->pLibRefs[0].ObjGUID, 2u);
    // Dropping the last reference to "Extra" is followed by an explicit purge, after which only
    // "Shared" is left in the library list.
    EXPECT_TRUE(package->RemoveLibraryReference(3));
    package->PurgeUnusedPackageLibraries();
    ASSERT_EQ(package->LibrariesUsed.numElements, 1u);
    EXPECT_STREQ(package->LibrariesUsed.GetFirst()->name, "Shared");
    package->SetNumLibraryRefs(3);
    // Growing the array keeps the remaining reference in front and marks the added entries with a
    // package hash of all ones.
    EXPECT_EQ(package->pLibRefs[0].ObjGUID, 2u);
    EXPECT_EQ(package->pLibRefs[2].PackNameHash, 0xFFFFFFFFu);
}

TEST_F(ObjectModelTest, LabelsMultiImagesAndObservers) {
    // Static so that the lambda can reach it without a capture. It keeps its contents between runs
    // in one process, hence the clear.
    static std::vector<FEString*> resolved;
    resolved.clear();
    FEString::pLabelCallback = [](FEString* s) { resolved.push_back(s); };
    auto* text = static_cast<FEString*>(Add(FE_String, "Text"));
    text->SetLabel("$TITLE");
    EXPECT_EQ(text->LabelHash, FEHashUpper("$TITLE"));
    const char* stored = text->pLabelName;
    text->Flags &= ~FEOBJ_Changed;
    text->SetLabel(stored);  // the same pointer: kept, still reported
    EXPECT_EQ(text->pLabelName, stored);
    EXPECT_NE(text->Flags & FEOBJ_Changed, 0u);
    EXPECT_EQ(resolved.size(), 2u);
    text->SetLabel(nullptr);
    EXPECT_EQ(text->LabelHash, 0xFFFFFFFFu);

    auto* multi = static_cast<FEMultiImage*>(Add(FE_MultiImage, "Multi"));
    multi->SetUVs(1, {0.25f, 0.5f}, {0.75f, 1.0f});
    const FEMultiImageData before = *static_cast<FEMultiImageData*>(multi->pData);
    multi->SetUVs(3, {9, 9}, {9, 9});
    // Valid image indices end at 2. A write to index 3 must leave every byte of the data as it
    // was, and reading texture 3 gives all ones.
    EXPECT_EQ(std::memcmp(&before, multi->pData, sizeof(before)), 0);
    FEVector2 ul, lr;
    ASSERT_TRUE(multi->GetUVs(1, ul, lr));
    // Each corner takes 8 bytes, two floats, so image 1 starts at 84 + 1 * 8 = 92, which is float
    // 23 of the block.
    EXPECT_FLOAT_EQ(reinterpret_cast<float*>(multi->pData)[(92) / 4], 0.25f);  // byte 84 + 8
    multi->SetTextureFlag(2, 6, true);
    EXPECT_EQ(multi->GetTextureFlags(2), 7u);
    EXPECT_EQ(multi->GetTexture(3), 0xFFFFFFFFu);

    // Destroyed objects are recorded by GUID because their pointers are useless once the delete
    // has finished.
    struct Observer : FEObjectDestructorCallback {
        void ObjectDestroyed(FEObject* o) override { destroyed.push_back(o->GUID); }
        void OnClone(FEObject* s, FEObject* c) override { clones.push_back({s, c}); }
        std::vector<u32> destroyed;
        std::vector<std::pair<FEObject*, FEObject*>> clones;
    } observer;
    FEObjectDestructorCallback::pInstance = &observer;
    auto* instance = static_cast<FEInstance*>(Add(FE_Instance, "Inst"));
    FEPackage inner;
    instance->pPackage = &inner;
    FEObject* byRef = instance->Clone(true);
    FEObject* byCopy = instance->Clone(false);
    EXPECT_EQ(static_cast<FEInstance*>(byRef)->pPackage, &inner);
    // Only a clone made by reference keeps the source's nested package; a full clone starts
    // without one.
    EXPECT_EQ(static_cast<FEInstance*>(byCopy)->pPackage, nullptr);
    ASSERT_EQ(observer.clones.size(), 2u);
    EXPECT_EQ(observer.clones[0].second, byRef);
    const u32 guid = byRef->GUID;
    delete byRef;
    delete byCopy;
    EXPECT_EQ(observer.destroyed.front(), guid);
    // The observer is a local and dies before TearDown deletes the package's objects, so it must
    // be unhooked here or those deletions would call into a dead object.
    FEObjectDestructorCallback::pInstance = nullptr;
}

TEST_F(FEngTest, TypeLibraryLayout) {
    FETypeLib lib;
    lib.Startup();
    ASSERT_EQ(lib.List.numElements, 16u);
    // The list order is fixed and is not numeric. The sizes below run parallel to it, so both
    // arrays must be edited together.
    const u32 order[16] = {1, 9, 10, 11, 12, 2, 3, 7, 8, 4, 5, 6, 13, 14, 15, 16};
    const u32 sizes[16] = {84, 148, 88, 68, 144, 108, 68, 68, 68, 68, 68, 68, 68, 100, 68, 68};
    u32 i = 0;
    for (FENode* n = lib.List.GetFirst(); n != nullptr; n = FEList::Next(n), ++i) {
        auto* type = static_cast<FETypeNode*>(n);
        EXPECT_EQ(type->TypeID, order[i]) << n->name;
        EXPECT_EQ(type->GetTypeSize(), sizes[i]) << n->name;
        // Every class holds at least its type's data.
        FEObject* o = lib.CreateFEObject(type, false);
        ASSERT_NE(o, nullptr);
        EXPECT_GE(o->GetDataSize(), type->GetTypeSize()) << n->name;
        delete o;
    }
    EXPECT_STREQ(lib.FindType(12)->name, "MultiImage");
    EXPECT_EQ(lib.FindType(0), nullptr);
    FEFieldNode* ul = lib.FindType(FE_Image)->GetField("upper left");
    ASSERT_NE(ul, nullptr);
    EXPECT_EQ(ul->Offset, 68u);

    FEScript* s = lib.CreateObjectScript(FE_String);
    ASSERT_EQ(s->TrackCount, 8u);
    // The gaps between offsets are the widths of the values: 4, 3, 3, 4, 3, 4, 4. Track 4, a
    // three-part vector, takes 14 to 16, and the colour in track 5 starts at 17.
    const u8 offsets[8] = {0, 4, 7, 10, 14, 17, 21, 25};
    for (u32 t = 0; t < 8; ++t) {
        EXPECT_EQ(s->pTracks[t].LongOffset, offsets[t]);
        EXPECT_EQ(s->pTracks[t].BaseKey.tTime, -1);
    }
    EXPECT_EQ(s->pTracks[5].BaseKey.Val.c, FEColor(0, 0, 0, 255));
    EXPECT_FLOAT_EQ(s->pTracks[4].BaseKey.Val.v3.y, 1.0f);
    EXPECT_EQ(s->pTracks[3].InterpType, FEInterp_Linear);
    delete s;

    FEObject* control = lib.CreateFEObject(16, true);
    ASSERT_NE(control, nullptr);
    EXPECT_EQ(control->Type, FE_Control);
    EXPECT_EQ(control->Scripts.numElements, 1u);
    EXPECT_EQ(control->pCurrentScript->ID, FEHashUpper("Init"));
    // Applies the script's base values to the data block, which is what makes the colour white in
    // the next check.
    control->UpdateObjectTracks(control->pCurrentScript);
    EXPECT_EQ(control->GetObjData()->Col, FEColor(255, 255, 255, 255));
    delete control;

    // Must be set before the object is created. The control above got one script; with this on,
    // the image also gets "Hide", whose base colour is zero in all four channels.
    lib.bAutoCreateHideScripts = true;
    FEObject* image = lib.CreateFEObject(FE_Image, true);
    ASSERT_EQ(image->Scripts.numElements, 2u);
    FEScript* hide = image->FindScript(FEHashUpper("Hide"));
    ASSERT_NE(hide, nullptr);
    EXPECT_EQ(hide->FindTrack(FETrack_Color)->BaseKey.Val.c, FEColor(0, 0, 0, 0));
    delete image;
    EXPECT_EQ(lib.CreateFEObject(99, true), nullptr);
}

// Nothing takes messages out here, so the nodes run out after 256. The next message is refused and
// traced, and the waiting ones are not overwritten: the queue still runs from 0 to 255.
TEST_F(FEngTest, EngineQueueRefusesWhenEveryNodeWaits) {
    FEngine engine;
    Morwel::PlatformTraceCapture trace;
    for (u32 i = 0; i < FEngine::kMessageNodes; ++i) {
        ASSERT_TRUE(engine.QueueMessage(i, nullptr, nullptr, nullptr, 0));
    }
    EXPECT_FALSE(engine.QueueMessage(999, nullptr, nullptr, nullptr, 0));
    EXPECT_TRUE(trace.Contains("queue full"));
    EXPECT_EQ(engine.MsgQ.numElements, 256u);
    auto* first = static_cast<FEMessageNode*>(engine.MsgQ.GetHead());
    EXPECT_EQ(first->MsgID, 0u);
    EXPECT_EQ(static_cast<FEMessageNode*>(engine.MsgQ.GetTail())->MsgID, 255u);
}

}  // namespace
