// The engine step: pad bits turned into messages (press, repeat, diagonals, accept and release rules),
// the message queue and its deliveries, the responses packages run and the package commands they queue.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "FEngModule/FEng/FEngine.h"
#include "fe_test_support.h"
#include "testing/fng_writer.h"

namespace {

using FEngTesting::FEngTest;
using FEngTesting::RecordingInterface;
using Testing::FngObject;
using Testing::FngResponse;
using Testing::FngScript;
using Testing::FngWriter;

// Bits of the mask a test puts in the interface's padMask; they are or-ed for combinations, so up
// with left is 0x01 | 0x04 = 0x05.
constexpr u32 kFeRight = 1u << 3, kFeUp = 1u << 0, kFeLeft = 1u << 2, kFeAccept = 1u << 4, kFeStart = 1u << 6;
const u32 kPadRight = FEHash("PAD_RIGHT");

// Sets only the id and leaves the other script fields at their defaults, which is enough for
// objects whose tests are about messages.
FngScript Init() {
    FngScript s;
    s.id = FEHash("INIT");
    return s;
}

// A response that tells the game the message it answers (code 2 with the message itself).
FngResponse Echo(u32 msg) { return {msg, {{FERESP_MessageToGame, msg, "", 0}}}; }

// Builds a fresh engine for each test and feeds it through a recording interface. Pad masks go in
// through Step, and Told returns what the engine reported. The engine is made after the base
// fixture's set-up and deleted before its tear-down, so it must not be used outside that span.
class EngineTest : public FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        engine = new FEngine;
        engine->SetInterface(&iface);
        engine->SetNumJoyPads(4);
    }
    void TearDown() override {
        delete engine;
        FEngTest::TearDown();
    }
    // Loads a package from bytes built in memory. They are gone when this returns, so a loaded
    // package must not point into them. The mask becomes the package's Controllers, and 0 gives a
    // package that no pad drives. A failed load returns null, which callers assert on before going
    // further.
    FEPackage* Push(const FngWriter& writer, u32 mask = 1) {
        const std::vector<unsigned char> bytes = writer.Build();
        FEPackage* p = engine->LoadPackage(bytes.data(), static_cast<u32>(bytes.size()), mask, false, 0, engine->PackList.GetLast());
        if (p != nullptr) {
            // Input is switched on by hand so that the very next Step can reach the package.
            p->bInputEnabled = true;
        }
        return p;
    }
    // Messages the game received, oldest first; the record is emptied.
    std::vector<u32> Told() {
        // Emptying the record makes each call report just what came since the call before. Some
        // tests call it and ignore the result to drop messages they don't care about.
        std::vector<u32> out;
        for (const auto& n : iface.notifications) {
            out.push_back(n.msg);
        }
        iface.notifications.clear();
        return out;
    }
    // The mask stays in the interface after the call, so a button counts as held until a later
    // Step clears its bit. A release is therefore Step(0).
    void Step(u32 pad0) {
        iface.padMask[0] = pad0;
        engine->Update(48);
    }

    RecordingInterface iface;
    FEngine* engine = nullptr;
};

TEST_F(EngineTest, HeldDirectionRepeatsAfter320ThenEvery120Ticks) {
    FngWriter w("Menu");
    w.PackageResponse(Echo(kPadRight));
    ASSERT_NE(Push(w), nullptr);
    std::vector<int> fired;
    for (int step = 0; step < 21; ++step) {  // 1 s of 48-tick steps
        Step(kFeRight);
        if (!Told().empty()) {
            fired.push_back(step);
        }
    }
    // Step n has held the direction for 48 * n ticks. The thresholds are 320, 440, 560, 680, 800
    // and 920, first reached at 336, 480, 576, 720, 816 and 960. Repeats are timed from the
    // threshold and not from the step that fired: restarting the count at each repeat would give
    // an even 7, 10, 13, 16, 19.
    EXPECT_EQ(fired, (std::vector<int>{0, 7, 10, 12, 15, 17, 20}));
    // One step with the bit clear ends the hold; without it the next loop would go on with the old
    // held time.
    Step(0);
    fired.clear();
    for (int step = 0; step < 8; ++step) {
        Step(kFeRight);
        if (!Told().empty()) {
            fired.push_back(step);
        }
    }
    EXPECT_EQ(fired, (std::vector<int>{0, 7}));  // a new press waits 320 ticks again
}

// With steps of 40 ticks the held time reaches the thresholds exactly: the first repeat comes on the
// step where 320 ticks have been held, the next ones every 120 ticks (3 steps).
TEST_F(EngineTest, RepeatFiresWhenTheHeldTimeReachesTheThresholdExactly) {
    FngWriter w("Menu");
    w.PackageResponse(Echo(kPadRight));
    ASSERT_NE(Push(w), nullptr);
    std::vector<int> fired;
    for (int step = 0; step < 21; ++step) {
        // Step always advances 48 ticks, so the mask and the update are done here directly.
        iface.padMask[0] = kFeRight;
        engine->Update(40);
        if (!Told().empty()) {
            fired.push_back(step);
        }
    }
    // 8 * 40 = 320, 11 * 40 = 440 and so on, each exactly on its threshold. A strict greater-than
    // comparison would fire one step late, at 9, 12 and so on.
    EXPECT_EQ(fired, (std::vector<int>{0, 8, 11, 14, 17, 20}));
}

// Packages of equal priority keep the order they were added in; a lower priority goes below them.
TEST_F(FEngTest, PackagesOfEqualPriorityKeepInsertionOrder) {
    FEPackageList list;
    const struct {
        const char* name;
        s32 priority;
    } added[] = {{"A", 1}, {"B", 2}, {"C", 1}, {"D", 2}, {"E", 0}, {"F", 1}};
    for (const auto& a : added) {
        auto* package = new FEPackage;
        package->SetName(a.name);
        package->Priority = a.priority;
        list.AddPackage(package);
    }
    std::string order;
    for (FEPackage* p = list.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
        order += p->name;
    }
    // C goes in behind A and ahead of B, D behind B, E in front of everything, and F behind C: A,
    // AB, ACB, ACBD, EACBD, EACFBD.
    EXPECT_EQ(order, "EACFBD");
    // The links live in the package itself, so it is taken out of the list before it is deleted,
    // and the loop reads the head afresh each time.
    while (FEPackage* p = list.GetFirst()) {
        list.RemNode(p);
        delete p;
    }
}

// The package answers both single directions as well as the diagonal, so an extra message for up
// or left would show in the record.
TEST_F(EngineTest, DiagonalsWinAndOnlyOneDirectionPerStep) {
    FngWriter w("Menu");
    for (const char* name : {"PAD_UP", "PAD_LEFT", "PAD_UPLEFT"}) {
        w.PackageResponse(Echo(FEHash(name)));
    }
    ASSERT_NE(Push(w), nullptr);
    Step(kFeUp | kFeLeft);
    EXPECT_EQ(Told(), (std::vector<u32>{FEHash("PAD_UPLEFT")}));
    // These seven steps bring the held time to 336 ticks, just past 320, so exactly one repeat is
    // due and it is still the diagonal.
    for (int i = 0; i < 7; ++i) {
        Step(kFeUp | kFeLeft);
    }
    EXPECT_EQ(Told(), (std::vector<u32>{FEHash("PAD_UPLEFT")}));
}

// The button answers both messages, which shows that start doesn't replace its own message when it
// stands in for accept: the button hears the press first and PAD_START after it.
TEST_F(EngineTest, StartActsAsAcceptOnButtons) {
    FngWriter w("Menu");
    FngObject button{FE_Image, 1, 0, FEOBJ_Button, 0xFFFF, 0, {}, {}, {Init()}, {}};
    button.responses = {Echo(FEMSG_ButtonPressed), Echo(FEHash("PAD_START"))};
    w.Buttons(1).Object(button);
    FEPackage* p = Push(w);
    ASSERT_NE(p, nullptr);
    p->bStartEqualsAccept = true;
    // The press is aimed at the current button, so one has to be chosen before the step.
    p->SetCurrentButton(p->FindObjectByGUID(1), false, true);
    Step(kFeStart);
    EXPECT_EQ(Told(), (std::vector<u32>{FEMSG_ButtonPressed, FEHash("PAD_START")}));
    // Stops here if the interface got no special message, since the next line reads the first
    // entry.
    ASSERT_FALSE(iface.special.empty());
    EXPECT_EQ(iface.special[0].obj, p->FindObjectByGUID(1));
}

// Both buttons answer the release and the package answers the pad's own release message, so the
// record shows which of the three was reached.
TEST_F(EngineTest, ReleaseGoesToTheButtonThatTookThePress) {
    FngWriter w("Menu");
    for (u32 guid : {1u, 2u}) {
        FngObject button{FE_Image, guid, 0, FEOBJ_Button, 0xFFFF, 0, {}, {}, {Init()}, {}};
        button.responses = {Echo(FEMSG_ButtonReleased)};
        w.Object(button);
    }
    w.Buttons(2).PackageResponse(Echo(FEHash("PAD_ACCEPT_RELEASED")));
    FEPackage* p = Push(w);
    ASSERT_NE(p, nullptr);
    FEObject* a = p->FindObjectByGUID(1);
    FEObject* b = p->FindObjectByGUID(2);
    p->SetCurrentButton(a, false, true);
    Step(kFeAccept);
    // The second step with the same bit is a hold and not a new press; whatever the two steps
    // reported is dropped below.
    Step(kFeAccept);
    Told();
    // The current button changes while accept is still down. The release must not reach the new
    // button, which never took the press, nor the old one, which is no longer current.
    p->SetCurrentButton(b, false, true);
    Step(0);
    // The button moved: only the package hears the release.
    EXPECT_EQ(Told(), (std::vector<u32>{FEHash("PAD_ACCEPT_RELEASED")}));
    // Released on the button that took it: the button hears "BUTTON_RELEASED", which the package
    // does not answer.
    Step(kFeAccept);
    Step(0);
    EXPECT_EQ(Told(), (std::vector<u32>{FEMSG_ButtonReleased}));
}

// The same press is tried three times: with no controller, with a controller but in error screen
// mode, and with the package marked as an error screen. Only the last one gets through.
TEST_F(EngineTest, NoInputWithoutControllersOrInErrorScreenMode) {
    FngWriter w("Menu");
    w.PackageResponse(Echo(kPadRight));
    FEPackage* p = Push(w, 0);
    ASSERT_NE(p, nullptr);
    Step(kFeRight);
    EXPECT_TRUE(Told().empty());
    p->Controllers = 1;
    // The mode and its count are set by hand, so no error package has to be pushed for this.
    engine->bErrorScreenMode = true;
    engine->NumErrorPackages = 1;
    // Right is still down from the step before. Releasing it makes the following step a new press;
    // otherwise silence could just mean that no repeat was due yet.
    Step(0);
    Step(kFeRight);
    EXPECT_TRUE(Told().empty());
    p->bErrorScreen = true;
    Step(0);
    Step(kFeRight);
    EXPECT_EQ(Told(), (std::vector<u32>{kPadRight}));
}

// Follows one delivery that causes two more. The response to the first message tells the game,
// whose callback queues the second; then the same response goes on and queues the third behind it.
// The outer loop delivers both in that order.
TEST_F(EngineTest, QueueDeliversInOrderAndNestedCallsReturn) {
    const u32 first = FEHash("FIRST"), second = FEHash("SECOND"), third = FEHash("THIRD");
    FngWriter w("Menu");
    w.PackageResponse({first, {{FERESP_MessageToGame, first, "", 0}, {FERESP_SendMessage, third, "", 0xFFFFFFFC}}});
    w.PackageResponse(Echo(third));
    FEPackage* p = Push(w);
    ASSERT_NE(p, nullptr);
    std::size_t toldWhenNestedReturned = 0;
    iface.onNotification = [&](u32 msg) {
        // Without this test the delivery of the second message would queue it again, and the queue
        // would never run dry.
        if (msg == first) {
            engine->QueueMessage(second, nullptr, p, FETargetCode(FETARGET_Game), 0);
            engine->ProcessMessageQueue();  // nested: returns at once
            toldWhenNestedReturned = iface.notifications.size();
        }
    };
    engine->QueueMessage(first, nullptr, p, FETargetCode(FETARGET_PackageResponses), 0);
    engine->ProcessMessageQueue();
    // The one notification is the first message itself, already recorded when the callback runs.
    EXPECT_EQ(toldWhenNestedReturned, 1u) << "the nested call delivered nothing; the outer loop did";
    EXPECT_EQ(Told(), (std::vector<u32>{first, second, third}));
    // Equal ends of the ring mean that it is empty.
    EXPECT_EQ(engine->mMessageNodeRingBuffer.front, engine->mMessageNodeRingBuffer.back);
}

// Two messages for the unloaded package lie ahead of one for a package that stays. The dead ones
// must be passed over without holding up the live one.
TEST_F(EngineTest, MessagesOfAnUnloadedPackageAreSkipped) {
    FngWriter w("Gone");
    w.PackageResponse(Echo(FEHash("LATE")));
    FEPackage* gone = Push(w);
    FEPackage* stays = Push(FngWriter("Stays"));
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(stays, nullptr);
    engine->QueueMessage(FEHash("LATE"), nullptr, gone, FETargetCode(FETARGET_PackageResponses), 0);
    // One addressed to the game: a cancelled message that went out would be seen there.
    engine->QueueMessage(FEHash("LATE"), nullptr, gone, FETargetCode(FETARGET_Game), 0);
    engine->QueueMessage(FEHash("ALIVE"), nullptr, stays, FETargetCode(FETARGET_Game), 0);
    EXPECT_TRUE(engine->UnloadPackage(gone));
    EXPECT_FALSE(engine->UnloadPackage(gone));
    engine->ProcessMessageQueue();
    EXPECT_EQ(Told(), (std::vector<u32>{FEHash("ALIVE")}));
    // Cancelled messages still have to leave the ring, or front and back would differ here.
    EXPECT_EQ(engine->mMessageNodeRingBuffer.front, engine->mMessageNodeRingBuffer.back);
}

// Runs in two parts: first the branch commands on an object and on the package, then a response
// that queues pushes. No Update is called, so the queued package commands stay where they can be
// inspected.
TEST_F(EngineTest, ResponsesBranchAndQueuePackageCommands) {
    const u32 a = FEHash("A"), b = FEHash("B"), go = FEHash("GO");
    FngWriter w("Menu");
    FngScript scriptA = Init();
    FngScript scriptB;
    scriptB.id = b;
    FngObject o{FE_Image, 1, 0, 0, 0xFFFF, 0, {}, {}, {scriptA, scriptB}, {}};
    // The object holds its own copy of the script, so the id is changed there. It ends up with the
    // scripts a and b, and none named INIT.
    o.scripts[0].id = a;
    o.flags = FEOBJ_InitDefault;
    o.responses = {{go,
                    {{FERESP_If, a, "", 0},
                     {FERESP_MessageToGame, 1, "", 0},
                     {FERESP_Else, 0, "", 0},
                     {FERESP_MessageToGame, 2, "", 0},
                     {FERESP_EndIf, 0, "", 0},
                     {FERESP_MessageToGame, 3, "", 0}}}};
    w.Object(o);
    // A package response: conditions without an object are false.
    w.PackageResponse({go, {{FERESP_IfNot, a, "", 0}, {FERESP_MessageToGame, 4, "", 0}, {FERESP_EndIf, 0, "", 0}}});
    // The command pushes one package for each controller in the mask of the message that triggers
    // it.
    w.PackageResponse({FEHash("SPAWN"), {{FERESP_PushPackagePerController, 0, "Pad", 0}}});
    FEPackage* p = Push(w, 0x05);
    ASSERT_NE(p, nullptr);
    p->BuildMessageTargetLists();
    FEObject* object = p->FindObjectByGUID(1);
    // The If command compares its parameter with the object's current script, so choosing the
    // script chooses the branch.
    object->SetScript(a, true);
    engine->QueueMessage(go, nullptr, p, FETargetCode(FETARGET_Package), 0);
    engine->ProcessMessageQueue();
    // The package's own responses run before those of its objects, hence 4 first. IfNot takes its
    // branch there because the condition is false. The object is on script a, so it says 1, skips
    // the Else part and goes on with 3 after EndIf.
    EXPECT_EQ(Told(), (std::vector<u32>{4, 1, 3}));
    object->SetScript(b, true);
    engine->QueueMessage(go, nullptr, p, FETargetCode(FETARGET_Package), 0);
    engine->ProcessMessageQueue();
    // On script b the If part is skipped and the Else part says 2.
    EXPECT_EQ(Told(), (std::vector<u32>{4, 2, 3}));

    engine->QueueMessage(FEHash("SPAWN"), nullptr, p, FETargetCode(FETARGET_PackageResponses), 0x05);
    engine->ProcessMessageQueue();
    // Mask 0x05 has bits 0 and 2 set, so there are two pushes, with masks 1 and 4 in that order.
    ASSERT_EQ(engine->PackageCommands.numElements, 2u);
    FEPackageCommand* first = engine->PackageCommands.GetFirst();
    // The command codes used in these tests are 1 for a pop, 2 for a push and 3 for a switch.
    EXPECT_EQ(first->iCommand, 2);
    EXPECT_EQ(first->uControlMask, 1u);
    EXPECT_STREQ(first->name, "Pad");
    EXPECT_EQ(FEGenericList<FEPackageCommand>::Next(first)->uControlMask, 4u);
    // The package that had control lost it at once.
    EXPECT_EQ(p->Controllers, 0u);
    // The lost mask is remembered here, which is what a later return of control can be based on.
    EXPECT_EQ(p->OldControllers, 0x05u);

    // A switch while a push waits redirects the newest push.
    engine->QueuePackageCommand(3, 1, "Other");
    ASSERT_EQ(engine->PackageCommands.numElements, 2u);
    EXPECT_STREQ(engine->PackageCommands.GetLast()->name, "Other");
    // The count stays at two and the code stays 2: the waiting push takes the new name, and no
    // separate switch command is added.
    EXPECT_EQ(engine->PackageCommands.GetLast()->iCommand, 2);
}

// The two memories fill up differently. The button memory holds 32 entries and makes room by
// overwriting the oldest, while the marker list holds 16 and refuses the next one.
TEST_F(EngineTest, NavigationMemory) {
    for (u32 i = 0; i < 33; ++i) {
        engine->RecordLastPackageButton(100 + i, i);
    }
    EXPECT_EQ(engine->RecallLastPackageButton(100), 0u);  // the first entry was overwritten
    EXPECT_EQ(engine->RecallLastPackageButton(132), 32u);
    // Recording a package that is already known replaces its button.
    engine->RecordLastPackageButton(132, 7);
    EXPECT_EQ(engine->RecallLastPackageButton(132), 7u);
    for (int i = 0; i < 16; ++i) {
        // The string is a temporary that dies at the end of this statement, so the engine has to
        // copy the name for the recall below to work.
        EXPECT_TRUE(engine->RecordPackageMarker(("M" + std::to_string(i)).c_str()));
    }
    EXPECT_FALSE(engine->RecordPackageMarker("M16"));
    // The refused marker leaves the newest accepted one in place.
    EXPECT_STREQ(engine->RecallPackageMarker(), "M15");
    engine->ClearPackageMarkers();
    EXPECT_EQ(engine->RecallPackageMarker(), nullptr);
}

}  // namespace

namespace {

// Adds a view of the package list to the engine fixture, for tests that let Update carry out
// package commands. Loaded files come from iface.packages, keyed by package name.
class CommandTest : public EngineTest {
protected:
    // Active packages from the bottom, by name.
    std::vector<std::string> Stack() {
        std::vector<std::string> names;
        for (FEPackage* p = engine->PackList.GetFirst(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
            // Names are copied into strings, so a result stays valid after its packages are
            // unloaded.
            names.emplace_back(p->name);
        }
        return names;
    }
};

TEST_F(CommandTest, PushesPopsAndSwitchesThroughTheStep) {
    const u32 open = FEHash("OPEN"), close = FEHash("CLOSE");
    FngWriter menu("Menu");
    menu.PackageResponse({open, {{FERESP_PushPackage, 0, "Options", 0}}});
    // The lambda is called on the spot, so the map gets the finished bytes of a package that pops
    // itself when told to close.
    iface.packages["Options"] = [&] {
        FngWriter w("Options");
        w.PackageResponse({close, {{FERESP_PopPackage, 0, "", 0}}});
        return w.Build();
    }();
    FEPackage* root = Push(menu, 1);
    ASSERT_NE(root, nullptr);
    engine->QueueMessage(open, nullptr, root, FETargetCode(FETARGET_PackageResponses), 1);
    // A single Update is enough: it delivers the message, and the push this queues is carried out
    // in the same step.
    engine->Update(48);
    ASSERT_EQ(Stack(), (std::vector<std::string>{"Menu", "Options"}));
    FEPackage* options = engine->PackList.GetLast();
    EXPECT_EQ(options->Controllers, 1u);
    EXPECT_EQ(options->Priority, 1);
    EXPECT_EQ(root->Controllers, 0u);
    EXPECT_EQ(root->OldControllers, 1u);
    EXPECT_TRUE(engine->bDoRender);
    // Pushing the package that already has control does nothing.
    engine->QueuePackageCommand(2, 1, "Options");
    engine->Update(48);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu", "Options"}));
    EXPECT_EQ(options->Controllers, 1u);

    // The parent link is set by hand because the pop hands control back along it; the last check
    // expects the root to hold mask 1 again.
    options->pParentPackage = root;
    options->bInputEnabled = true;
    engine->QueueMessage(close, nullptr, options, FETargetCode(FETARGET_PackageResponses), 1);
    engine->Update(48);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu"}));
    EXPECT_EQ(root->Controllers, 1u);
}

TEST_F(CommandTest, MissingPackagePushIsDroppedAndInputComesBack) {
    FEPackage* root = Push(FngWriter("Menu"), 1);
    ASSERT_NE(root, nullptr);
    // Control is taken from the root as soon as the push is queued, before any load is tried. If
    // the load then fails for good, it has to be given back.
    engine->QueuePackageCommand(2, 0, "Nowhere");
    EXPECT_EQ(root->Controllers, 0u);
    Morwel::PlatformTraceCapture trace;
    // The load is tried again over several updates, so the loop runs until the queue is empty. Its
    // upper bound keeps a command that is never dropped from hanging the test; the check below
    // then fails.
    for (u32 i = 0; i <= FEngine::kMaxLoadRetries + 1 && engine->PackageCommands.numElements != 0; ++i) {
        engine->Update(48);
    }
    EXPECT_EQ(engine->PackageCommands.numElements, 0u);
    EXPECT_EQ(root->Controllers, 1u);
    EXPECT_TRUE(trace.Contains("could not be loaded"));
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu"}));
}

// A pop with nothing to pop must not block the push queued behind it: one Update deals with both.
// With no package below, the new one gets priority 0, where a push from the menu above got 1.
TEST_F(CommandTest, PopWithoutControlThenPushAtPriorityZero) {
    iface.packages["Next"] = FngWriter("Next").Build();
    engine->QueuePackageCommand(1, 0, nullptr);
    engine->QueuePackageCommand(2, 1, "Next");
    engine->Update(48);
    ASSERT_EQ(Stack(), (std::vector<std::string>{"Next"}));
    EXPECT_EQ(engine->PackList.GetFirst()->Priority, 0);
}

TEST_F(CommandTest, ControlMovesToTheParentWithItsMessage) {
    FngWriter parentFile("Parent");
    parentFile.PackageResponse(Echo(FEMSG_ControlGained));
    FEPackage* parent = Push(parentFile, 0);
    FEPackage* child = Push(FngWriter("Child"), 0x03);
    ASSERT_NE(parent, nullptr);
    ASSERT_NE(child, nullptr);
    child->pParentPackage = parent;
    engine->QueuePackageUserTransfer(child, false, 0x01);
    engine->Update(48);
    // Only the bits named in the transfer move: 0x03 without 0x01 leaves 0x02, and the parent
    // gains 0x01.
    EXPECT_EQ(child->Controllers, 0x02u);
    EXPECT_EQ(parent->Controllers, 0x01u);
    EXPECT_EQ(Told(), (std::vector<u32>{FEMSG_ControlGained}));
}

}  // namespace

namespace {

// An error package has to be loaded beforehand and parked on the idle list. Pushing it acts inside
// the call, with no Update between, while ordinary package commands wait until the error screen is
// gone.
TEST_F(CommandTest, ErrorScreensComeFromTheIdleListAndHoldOtherCommands) {
    FEPackage* root = Push(FngWriter("Menu"), 1);
    ASSERT_NE(root, nullptr);
    Morwel::PlatformTraceCapture trace;
    EXPECT_EQ(engine->PushErrorPackage("DiscError", 0), nullptr);  // never loaded: nothing changes
    EXPECT_TRUE(trace.Contains("is not idle"));
    EXPECT_EQ(root->Controllers, 1u);

    FEPackage* error = Push(FngWriter("DiscError"), 0);
    ASSERT_NE(error, nullptr);
    // With this flag the unload parks the package instead of destroying it, which is why the push
    // below can return the same pointer.
    error->bUseIdleList = true;
    ASSERT_TRUE(engine->UnloadPackage(error));
    // The idle test and the push read the name alike: a folder in front is stripped by both.
    ASSERT_EQ(engine->PushErrorPackage("Errors/DiscError", 0), error);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu", "DiscError"}));
    EXPECT_EQ(error->Priority, 105);
    EXPECT_EQ(error->Controllers, 1u);
    EXPECT_EQ(root->Controllers, 0u);
    EXPECT_TRUE(engine->bErrorScreenMode);

    // A switch of a normal package waits while the error screen is up.
    iface.packages["Options"] = FngWriter("Options").Build();
    engine->QueuePackageCommand(3, 1, "Options");
    engine->Update(48);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu", "DiscError"}));
    engine->PopErrorPackage();
    // The first update ends error screen mode; the second one gives the waiting switch its turn.
    engine->Update(48);
    EXPECT_FALSE(engine->bErrorScreenMode);
    engine->Update(48);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu", "Options"}));
}

}  // namespace
