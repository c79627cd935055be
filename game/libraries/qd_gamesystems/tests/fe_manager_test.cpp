// The UI manager module and the game's interface: the package stack by name over the loaded "FEngScreen"
// assets (priority order, who has the input, unloading giving it back), the module's step, the paused
// tick and the render delta; the messages a package gets when it loads, package references, instances,
// effects, and text into string objects with arguments and labels.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Rill/RillAssetManager.h"
#include "NGC/Screen.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "Models/cModelInstance.h"
#include "fe_model_asset.h"
#include "Models/cModelInstanceManager.h"
#include "cRenderFrameWork.h"
#include "fe_test_support.h"
#include "input/InputManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/effects_runtime.h"
#include "testing/fng_writer.h"
#include "testing/tx_writer.h"
#include "input/InputRecords.h"
#include "Common/ELFHASH.h"
#include "modules/FrontEnd/TxData.h"

namespace {

using Testing::FngResponse;
using Testing::FngWriter;

// The game's interface, recording what reaches the game before passing it on.
struct RecordingFEInterface : FEInterface {
    // The message is recorded before the base class handles it, so anything the base handling
    // causes in turn is listed after the message that caused it. The package arrives as an integer
    // and is cast back to a pointer.
    void NotificationMessage(u32 msg, FEObject* obj, u32 param, std::uintptr_t package) override {
        told.push_back({msg, reinterpret_cast<FEPackage*>(package)});
        FEInterface::NotificationMessage(msg, obj, param, package);
    }
    // Message and package in order of arrival. Loading a package already adds entries, so a test
    // clears the list just before the step it wants to measure.
    std::vector<std::pair<u32, FEPackage*>> told;
};

// Fixture with a real manager over the asset manager, in place of a running game. Each test builds
// package files in memory with FngWriter, registers them through Asset, and drives the manager by
// hand with SimUpdate, Render or RenderUpdate.
class ManagerTest : public FEngTesting::FEngTest {
protected:
    // The order matters: the engine is started before the interface is set, and the interface is
    // in place before Init, after which the manager must report that its setup is complete. The
    // pointer in iface stays for the tests to inspect, and the fixture does not delete it itself.
    void SetUp() override {
        FEngTest::SetUp();
        // A message registry an earlier test built lives in a heap that has been rebuilt since.
        KVS::ResetMessageSystem();
        SAS::RillAssetManagerResetForTests();
        // A logic step of 0.04 seconds. The tests' times count 3000 units to the second, so one
        // step is the cTime(120) they pass to SimUpdate.
        Morwel::Clocks::Dispatcher::SetSimRate(0.04f);
        ASSERT_EQ(manager.PreInit(Morwel::GlobalAllocator::GetSingleton()), MODULE_DONE);
        manager.StartupFEng();
        iface = new (FEngMalloc(sizeof(RecordingFEInterface))) RecordingFEInterface;
        manager.SetInterface(iface);
        ASSERT_EQ(manager.Init(), MODULE_DONE);
        ASSERT_TRUE(manager.IsSetupComplete());
        ASSERT_EQ(manager.GetFEInterface(), iface);
    }
    // The engine is shut down first, while the assets and memory its packages use still exist; the
    // asset manager and the memory pool are reset after it. The platform pause and the aspect are
    // global, so they go back to their defaults or the next test would inherit them.
    void TearDown() override {
        manager.ShutdownFEng();
        manager.ResetForTests();
        GameState::SetPlatformTRCPaused(false);
        SetAspect(eTVASPECT_4_3);
        SAS::RillAssetManagerResetForTests();
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        FEngTest::TearDown();
    }
    // The television's aspect and the render aspect the frame driver takes from it at start.
    static void SetAspect(eTvAspectType aspect) {
        // Both globals are written together because no frame driver runs here to copy one to the
        // other. Code that reads the aspect at its own start, such as the interface's Init, must
        // be run again after a change.
        Screen::m_TVAspectType = aspect;
        cRenderFrameWork::GetMe()->SetRenderAspect(aspect == eTVASPECT_16_9 ? dASPECT_WIDESCREEN : dASPECT_NORMAL);
    }
    // A package file loaded as an "FEngScreen" asset of that file name.
    void Asset(const std::string& file, const FngWriter& writer) { Asset(file, writer.Build()); }
    // The bytes are moved into files before the asset manager gets their address, because it works
    // on that memory directly: FindPackageData later answers the same pointer. They must therefore
    // stay in place as long as the asset is in use.
    void Asset(const std::string& file, std::vector<u8> bytes) {
        files.push_back(std::move(bytes));
        names.push_back(file);
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), "FEngScreen");
        gRillAssetManager.AssetLoad(files.back().data(), static_cast<u32>(files.back().size()), &id);
    }
    // Writes an empty package, registers it as name plus ".fng" and pushes it by that file name.
    // The name stored inside the package has no extension, so Stack shows "Menu" for "Menu.fng".
    FEPackage* Push(const std::string& name, u32 mask, s32 priority) {
        Asset(name + ".fng", FngWriter(name));
        return manager.PushPackage((name + ".fng").c_str(), mask, false, priority);
    }
    // Package names from the first in the engine's list to the last, which is from the lowest
    // priority to the top of the stack.
    std::vector<std::string> Stack() const {
        std::vector<std::string> out;
        for (FEPackage* p = manager.GetFEngine()->GetFirstPackage(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
            out.emplace_back(p->name);
        }
        return out;
    }

    cFEngManager manager;
    RecordingFEInterface* iface = nullptr;
    // A deque, since adding at its end leaves the existing elements where they are. The asset
    // manager holds addresses into these buffers.
    std::deque<std::vector<unsigned char>> files;
    // The identifier is given c_str() of an element here. A short string may keep its characters
    // inside the object itself, so a container that moves its elements when it grows would
    // invalidate that pointer.
    std::deque<std::string> names;
};

// Follows the controller masks as packages come and go. A mask sits in Controllers while the
// package has the input and in OldControllers while it waits, and pParentPackage is the chain
// along which the input is given back.
TEST_F(ManagerTest, PushesByPriorityAndTheNewestOfEqualPriorityTakesTheInput) {
    FEPackage* menu = Push("Menu", 1, 0);
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->Controllers, 1u);
    EXPECT_EQ(menu->pParentPackage, nullptr);
    FEPackage* popup = Push("Popup", 1, 0);
    ASSERT_NE(popup, nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu", "Popup"}));
    EXPECT_EQ(popup->Controllers, 1u);
    EXPECT_EQ(menu->Controllers, 0u);
    // The mask 1 that Menu lost to Popup is kept here, which is what lets unloading Popup restore
    // it further down.
    EXPECT_EQ(menu->OldControllers, 1u);
    EXPECT_EQ(popup->pParentPackage, menu);

    // Below the focused chain a package waits for the input.
    FEPackage* back = Push("Backdrop", 2, -5);
    // Priority -5 puts Backdrop below Menu although it was pushed last. Its mask 2 goes straight
    // to OldControllers, and Popup keeps the input.
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Backdrop", "Menu", "Popup"}));
    EXPECT_EQ(back->Controllers, 0u);
    EXPECT_EQ(back->OldControllers, 2u);
    EXPECT_EQ(menu->pParentPackage, back);
    // The argument is a priority ceiling, and the answer is the topmost package at or below it.
    // With priorities -5, 0 and 0, a ceiling of 0 finds Popup, -1 finds Backdrop and -6 finds
    // nothing.
    EXPECT_EQ(manager.GetTopPackage(0), popup);
    EXPECT_EQ(manager.GetTopPackage(-1), back);
    EXPECT_EQ(manager.GetTopPackage(-6), nullptr);

    // Unloading the top gives the input back along its parent chain.
    manager.UnloadPackage(popup);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Backdrop", "Menu"}));
    EXPECT_EQ(menu->Controllers, 1u);
}

TEST_F(ManagerTest, MissingOrBadDataPushesNothing) {
    Push("Menu", 1, 0);
    // Registered like any good asset but with a different version in its header, so its push gets
    // as far as reading the data, while "Nowhere.fng" already fails at the lookup.
    Asset("Broken.fng", FngWriter("Broken").Version(0x10000));
    EXPECT_EQ(manager.PushPackage("Nowhere.fng", 1, false, 0), nullptr);
    EXPECT_EQ(manager.PushPackage("Broken.fng", 1, false, 0), nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu"}));
    // A failed push must not have touched the masks: Menu would otherwise have lost the input to a
    // package that does not exist.
    EXPECT_EQ(manager.GetFEngine()->GetFirstPackage()->Controllers, 1u);
}

// Builds the chain Menu, panel, card from a single file loaded twice, then removes the middle
// link. The child survives and is attached one level up instead of going with its parent.
TEST_F(ManagerTest, InstanceChildrenMoveToTheGrandparentWhenTheirParentGoes) {
    FEPackage* menu = Push("Menu", 1, 0);
    Asset("Card.fng", FngWriter("Card"));
    u32 size = 0;
    const unsigned char* data = manager.GetPackageData("Card.fng", &size);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(size, files.back().size());
    EXPECT_STREQ(cFEngManager::ParsePackageName(data, size), "Card");
    FEPackage* panel = manager.LoadInstancePackage(data, menu);
    ASSERT_NE(panel, nullptr);
    FEPackage* card = manager.LoadInstancePackage(data, panel);
    ASSERT_NE(card, nullptr);
    EXPECT_FALSE(card->bIsRoot);
    EXPECT_EQ(card->Controllers, 1u);
    // The search climbs from card through panel, which is an instance too, and stops at Menu, the
    // package that was pushed.
    EXPECT_EQ(cFEngManager::FindRootPackage(card), menu);
    manager.UnloadPackage(panel);
    EXPECT_EQ(card->pParentPackage, menu);
    manager.UnloadInstancePackage(card);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu"}));
    // Data that is not a loaded package asset is refused.
    const std::vector<unsigned char> loose = FngWriter("Loose").Build();
    // These bytes form a proper package, so the refusal comes from their address: it is not one
    // the asset manager knows.
    EXPECT_EQ(manager.LoadInstancePackage(loose.data(), menu), nullptr);
}

// The list is Menu, its instance Card, then the root Top. Setting the mask on Menu walks upward
// and changes Card as well, and ends at Top, which keeps its own mask 1.
TEST_F(ManagerTest, SetControlMaskReachesEveryPackageUpToTheNextRoot) {
    FEPackage* menu = Push("Menu", 1, 0);
    Asset("Card.fng", FngWriter("Card"));
    FEPackage* card = manager.LoadInstancePackage(manager.GetPackageData("Card.fng"), menu);
    FEPackage* top = Push("Top", 1, 3);
    ASSERT_NE(card, nullptr);
    ASSERT_NE(top, nullptr);
    manager.SetControlMask(menu, 6);
    EXPECT_EQ(menu->Controllers, 6u);
    EXPECT_EQ(card->Controllers, 6u);
    EXPECT_EQ(top->Controllers, 1u);
}

// Counts the steps through a response that tells the screen code.
struct CountingScreen : FEngPackageCode {
    // Stores the message with its parameter, which for these messages is the mask of the
    // controllers that caused it: 1 for the first pad.
    void HandleEvent(u32 msg, FEObject*, u32 param) override { events.push_back({msg, param}); }
    std::vector<std::pair<u32, u32>> events;
};

// A press counts when it begins, so the button has to be released in one step and pressed again in
// the next to give another event. The expected total is one event from the logic step, one from
// the paused ticks and none under the platform pause.
TEST_F(ManagerTest, StepsOnLogicStepsAndPausedTicksButNotUnderThePlatformPause) {
    const u32 tick = FEHash("TICK");
    FngWriter w("Clock");
    // A pad press reaches the package as PAD_ACCEPT, and this response turns it into a message to
    // the game, which ends up in the attached screen's HandleEvent.
    w.PackageResponse(FngResponse{FEHash("PAD_ACCEPT"), {{FERESP_MessageToGame, tick, "", 0}}});
    Asset("Clock.fng", w);
    FEPackage* clock = manager.PushPackage("Clock.fng", 1, false, 0);
    ASSERT_NE(clock, nullptr);
    CountingScreen screen;
    FEInterface::GetPackageHandle(clock)->screen = &screen;
    clock->bInputEnabled = true;
    InputManager::mMenuStruct[0].SetSelect(true, true);

    manager.SimUpdate(cTime(120));
    ASSERT_EQ(screen.events.size(), 1u);
    EXPECT_EQ(screen.events[0], std::make_pair(tick, 1u));
    EXPECT_EQ(manager.mPrevTime, cTime(120));

    // SetUp has reset the message registry, so the message must be registered again before the
    // manager can be linked to it.
    KVS::CEventHandler::RegisterMsg(KVS::iMsgPausedTick, "iMsgPausedTick", nullptr);
    manager.LinkMsg(KVS::iMsgPausedTick, nullptr, cFEngManager::kPausedTickPriority);
    InputManager::mMenuStruct[0].SetSelect(false, true);
    KVS::SendIfRegistered(KVS::iMsgPausedTick, nullptr);
    InputManager::mMenuStruct[0].SetSelect(true, true);
    KVS::SendIfRegistered(KVS::iMsgPausedTick, nullptr);
    EXPECT_EQ(screen.events.size(), 2u);
    // A paused tick runs the UI without moving the logic time, which still reads 120.
    EXPECT_EQ(manager.mPrevTime, cTime(120));

    GameState::SetPlatformTRCPaused(true);
    // The same release and press as before, now through two logic steps with a paused tick after
    // them. Without the platform pause this would add an event.
    InputManager::mMenuStruct[0].SetSelect(false, true);
    manager.SimUpdate(cTime(240));
    InputManager::mMenuStruct[0].SetSelect(true, true);
    manager.SimUpdate(cTime(360));
    KVS::SendIfRegistered(KVS::iMsgPausedTick, nullptr);
    EXPECT_EQ(screen.events.size(), 2u);
    // The input records are global. The button is left released, and the link is removed before
    // the registry it belongs to is reset.
    InputManager::mMenuStruct[0].SetSelect(false, false);
    manager.UnLinkMsg(KVS::iMsgPausedTick);
    KVS::ResetMessageSystem();
}

// The delta is how far the logic time is ahead of the drawing time, converted from 3000 units to
// 1200 ticks a second, or two fifths. With logic at 3000 and drawing at 2940, 60 units become 24
// ticks.
TEST_F(ManagerTest, RenderDeltaIsTheLogicLeadInUiTicks) {
    Push("Menu", 1, 0);
    manager.SimUpdate(cTime(3000));
    FEngine* engine = manager.GetFEngine();
    sRenderView view{};
    struct Case {
        RENDERVIEW_TYPE type;
        s32 now;
        bool trc;
        s32 delta;  // -1: the engine is not asked
    } cases[] = {
        {RENDERVIEW_FULL, 2940, false, 24},  // 20 ms behind: 24 ticks
        {RENDERVIEW_PRESENTATIONFULL, 3000, false, 0},
        {RENDERVIEW_FULL, 3300, false, 0},   // ahead of the logic: never negative
        {RENDERVIEW_FULL, 2940, true, 0},
        {RENDERVIEW_NONE, 2940, false, -1},
    };
    for (const Case& c : cases) {
        // -1 and false are values that a render request replaces, so a view that skips the engine
        // can be told from one that asks for a delta of 0.
        engine->tRenderDeltaTicks = -1;
        engine->bRenderedRecently = false;
        GameState::SetPlatformTRCPaused(c.trc);
        view.mViewType = c.type;
        manager.Render(view, cTime(c.now));
        EXPECT_EQ(engine->tRenderDeltaTicks, c.delta) << c.now;
        EXPECT_EQ(engine->bRenderedRecently, c.delta >= 0) << c.now;
    }
    // The interface keeps the address of the view and not a copy, so the view object has to live
    // as long as something may read it there.
    EXPECT_EQ(manager.GetFEInterface()->mpView, &view);

    // A long pause between logic step and drawing: the lead is converted without overflowing 32 bits.
    GameState::SetPlatformTRCPaused(false);
    view.mViewType = RENDERVIEW_FULL;
    const struct {
        // The delta is two fifths of the lead, rounded down: 2,147,483,647 gives 858,993,458.8 and
        // so 858,993,458. Multiplying by 1200 in 32 bits before dividing by 3000 would already
        // overflow for the lead of 5,400,000.
        s32 logic, now, delta;
    } leads[] = {
        {5'403'000, 3000, 2'160'000},        // 5,400,000 ticks (30 minutes) ahead
        {INT32_MAX, 0, 858'993'458},          // the largest lead a time difference holds
    };
    for (const auto& c : leads) {
        manager.SimUpdate(cTime(c.logic));
        manager.Render(view, cTime(c.now));
        EXPECT_EQ(engine->tRenderDeltaTicks, c.delta) << c.logic;
    }
}

// Builds a package that answers each given message by sending the same message to the game. What
// the package heard can then be read from RecordingFEInterface::told.
FngWriter Replying(const std::string& name, std::initializer_list<u32> messages) {
    FngWriter w(name);
    for (u32 m : messages) {
        w.PackageResponse(FngResponse{m, {{FERESP_MessageToGame, m, "", 0}}});
    }
    return w;
}

TEST_F(ManagerTest, APackageHearsInitPackageAndOnAWideScreenInitWide) {
    const u32 init = FEngInitPackageMessage(), wide = FEngInitWideMessage();
    EXPECT_EQ(init, FEHashUpper("InitPackage"));
    for (const eTvAspectType aspect : {eTVASPECT_4_3, eTVASPECT_16_9}) {
        // The aspect must be set before the push, because the messages are sent while the package
        // loads.
        SetAspect(aspect);
        iface->told.clear();
        const std::string name = aspect == eTVASPECT_4_3 ? "Narrow" : "Wide";
        Asset(name + ".fng", Replying(name, {init, wide}));
        FEPackage* p = manager.PushPackage((name + ".fng").c_str(), 1, false, 0);
        ASSERT_NE(p, nullptr);
        ASSERT_NE(FEInterface::GetPackageHandle(p), nullptr);
        std::vector<u32> heard;
        for (const auto& [msg, package] : iface->told) {
            EXPECT_EQ(package, p);
            heard.push_back(msg);
        }
        // The order counts as well: on a wide screen InitPackage comes first and InitWide adjusts
        // what it has set up.
        EXPECT_EQ(heard, aspect == eTVASPECT_4_3 ? std::vector<u32>{init} : (std::vector<u32>{init, wide}));
    }
}

// The effect object answers play, stop and an unrelated message alike by telling the game. Play
// and stop must be caught on the way and switch the effect, so that the unrelated one is all the
// screen sees.
TEST_F(ManagerTest, PlayEffectSwitchesTheEffectAndNeverReachesTheScreen) {
    const u32 play = FEMSG_PlayEffect, stop = FEMSG_StopEffect, other = FEHash("CONTINUE");
    FngWriter w("Fx");
    w.Resource({"Sparkle.bef", 0, 5, 0, 0, 0});
    // The fifth value is the index of the object's resource in the order the resources were added,
    // here 0 for Sparkle.bef. Objects without a resource use 0xFFFF.
    Testing::FngObject fx{FE_Effect, 1, FEHashUpper("Sparkle"), 0, 0, 0, {}, {}, {}, {}};
    for (u32 m : {play, stop, other}) {
        fx.responses.push_back({m, {{FERESP_MessageToGame, m, "", 0}}});
    }
    w.Object(fx);
    Asset("Fx.fng", w);
    FEPackage* p = manager.PushPackage("Fx.fng", 1, false, 0);
    ASSERT_NE(p, nullptr);
    CountingScreen screen;
    FEInterface::GetPackageHandle(p)->screen = &screen;
    FEObject* effect = p->FindObjectByName("Sparkle");
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(p->pRequests[0].Handle, ELFHASH::BuildHash("Sparkle.bef", '.')) << "the resource names the effect";
    FEngEffectHandle* handle = FEngGetEffectHandle(effect);
    ASSERT_NE(handle, nullptr) << "each built effect object has its own effect";
    const cBrisaInstance& fx1 = handle->effect;
    EXPECT_EQ(handle->nameHash, ELFHASH::BuildHash("Sparkle.bef", '.'));
    // With no effect data loaded yet, being on can only be a wish held in a flag. The first Update
    // after loading acts on it, which the GetIsOn check below shows.
    EXPECT_EQ(fx1.mFlags & cBrisaInstance::kFlagWantedOn, cBrisaInstance::kFlagWantedOn) << "wanted on before its file loads";
    Testing::EffectsRuntime effects(Morwel::GlobalAllocator::GetSingleton());
    ASSERT_TRUE(effects.ok);
    effects.Load(handle->effect);
    handle->effect.Update(Morwel::Clocks::m_GameRenderClock[1]);
    EXPECT_TRUE(fx1.GetIsOn()) << "built effects start switched on";
    EXPECT_EQ(fx1.mFlags & cBrisaInstance::kFlagWantedOn, cBrisaInstance::kFlagWantedOn);
    EXPECT_EQ(fx1.mFilterTag, 0x11u);
    FEngine* engine = manager.GetFEngine();
    engine->QueueMessage(stop, nullptr, p, effect, 2);
    engine->ProcessMessageQueue();
    EXPECT_FALSE(fx1.GetIsOn());
    EXPECT_EQ(fx1.mFlags & cBrisaInstance::kFlagWantedOn, 0u);
    engine->QueueMessage(play, nullptr, p, effect, 2);
    // Queued behind play and handled in the same pass. It proves that the screen is reachable, so
    // the absence of play and stop in its events means they were held back.
    engine->QueueMessage(other, nullptr, p, effect, 2);
    engine->ProcessMessageQueue();
    EXPECT_TRUE(fx1.GetIsOn());
    EXPECT_EQ(screen.events, (std::vector<std::pair<u32, u32>>{{other, 2}}));
    handle->effect.EffectDestroy();  // before the runtime goes; the package goes later
}

// An image resource named after a package makes its object load that package. Three cases are
// covered: one that loads, one whose asset is absent and one whose bytes are not a package.
TEST_F(ManagerTest, PackageReferencesLoadInsideTheirPackageAndTakeItsMessages) {
    const u32 ping = FEHash("PING");
    Asset("Card.fng", Replying("Card", {ping}));
    FngWriter w("Board");
    w.Resource({"art/Card.fng.tga", 0, 1, 0, 0, 0});
    w.Resource({"Missing.fng.tga", 1, 1, 0, 0, 0});
    // Bytes that are no package: loading them fails.
    Asset("Damaged.fng", std::vector<u8>(64, 0xA5));
    w.Resource({"Damaged.fng.tga", 2, 1, 0, 0, 0});
    w.Object({FE_Image, 1, FEHashUpper("Slot"), 0, 0, 0, {}, {}, {}, {{ping, {{FERESP_MessageToGame, ping, "", 0}}}}});
    w.Object({FE_Image, 2, FEHashUpper("Empty"), 0, 1, 0, {}, {}, {}, {}});
    w.Object({FE_Image, 3, FEHashUpper("Broken"), 0, 2, 0, {}, {}, {}, {}});
    Asset("Board.fng", w);
    FEPackage* board = manager.PushPackage("Board.fng", 1, false, 0);
    ASSERT_NE(board, nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Board", "Card"}));
    FEObject* slot = board->FindObjectByName("Slot");
    // Loading replaces the object's handle: the resource gave the address of the package's file
    // data, and the object now holds the loaded package itself.
    auto* card = reinterpret_cast<FEPackage*>(slot->Handle);
    ASSERT_EQ(card, manager.GetFEngine()->GetLastPackage());
    EXPECT_EQ(card->pParentPackage, board);
    EXPECT_FALSE(card->bIsRoot);
    EXPECT_EQ(board->FindObjectByName("Empty")->Handle, 0u) << "a reference whose package is not loaded keeps no data";
    EXPECT_EQ(board->FindObjectByName("Broken")->Handle, 0u) << "a reference whose package does not load keeps no bytes";

    // A message the reference sends to the game goes to the referenced package instead.
    iface->told.clear();
    manager.GetFEngine()->QueueMessage(ping, nullptr, board, slot, 1);
    manager.GetFEngine()->ProcessMessageQueue();
    // The first pass runs the slot's response on Board, which leads to a message for Card. The
    // second pass makes sure that one is delivered too, giving the two entries in this order.
    manager.GetFEngine()->ProcessMessageQueue();
    EXPECT_EQ(iface->told, (std::vector<std::pair<u32, FEPackage*>>{{ping, board}, {ping, card}}));

    manager.UnloadPackage(board);
    // Card goes together with the object that loaded it. This differs from a child loaded by hand
    // with LoadInstancePackage, which moves to its grandparent.
    EXPECT_TRUE(Stack().empty());
}

TEST_F(ManagerTest, InstanceObjectsLoadTheirPackage) {
    Asset("Row.fng", FngWriter("Row"));
    FngWriter w("List");
    w.Resource({"Row.fng", 0, 9, 0, 0, 0});
    w.Resource({"Row.placeholder.fng", 1, 9, 0, 0, 0});
    w.Object({FE_Instance, 1, FEHashUpper("First"), 0, 0, 0, {}, {}, {}, {}});
    w.Object({FE_Instance, 2, FEHashUpper("Blank"), 0, 1, 0, {}, {}, {}, {}});
    Asset("List.fng", w);
    FEPackage* list = manager.PushPackage("List.fng", 1, false, 0);
    ASSERT_NE(list, nullptr);
    auto* first = static_cast<FEInstance*>(list->FindObjectByName("First"));
    auto* blank = static_cast<FEInstance*>(list->FindObjectByName("Blank"));
    ASSERT_NE(first->pPackage, nullptr);
    EXPECT_STREQ(first->pPackage->name, "Row");
    EXPECT_EQ(first->pPackage->pParentPackage, list);
    EXPECT_EQ(blank->Handle, 0u) << "a placeholder package resource has no data";
    // An instance that loaded nothing points at the package that contains it, not at null. To tell
    // an empty instance from a loaded one, look at Handle or compare pPackage with the owner.
    EXPECT_EQ(blank->pPackage, list);
    manager.UnloadPackage(list);
    EXPECT_TRUE(Stack().empty()) << "the instance package went with its object";
}

// Writes a fixed text; `answer` moves the position it reports.
struct Argument {
    // Copies the text into the given room and stops at range.last, which is one past the end, so a
    // longer text is cut there. It writes no terminator; the caller learns the length from the
    // returned position.
    static char16_t* Write(void* context, const ArrayRange<char16_t>& range) {
        auto* self = static_cast<Argument*>(context);
        char16_t* out = range.first;
        for (char16_t c : self->text) {
            if (out == range.last) {
                break;
            }
            *out++ = c;
        }
        return self->answer != nullptr ? self->answer : out;
    }
    // The argument carries a pointer to this object, which must therefore outlive each use of the
    // returned value.
    FEngTextArgument Callback() { return FEngTextArgument(&Argument::Write, this); }
    std::u16string text;
    // Null means the true end of the written text is reported. Any other pointer is returned in
    // its place, to see how the caller treats a wrong answer.
    char16_t* answer = nullptr;
};

std::u16string Text(const FEString& s) { return s.string.GetString() != nullptr ? std::u16string(s.string.GetString()) : u""; }

// %1 and %2 are replaced by the arguments and %% becomes a single percent sign. A marker without
// an argument, such as %3 or %0 here, stays as written, and so does a lone % at the end.
TEST_F(ManagerTest, TextsTakeTheirArgumentsAndStayInsideTheirBuffers) {
    FEString string;
    Argument one{u"one"}, two{u"two"};
    const FEngTextArgument args[] = {one.Callback(), two.Callback()};
    struct Case {
        std::u16string text;
        std::u16string expected;
    } cases[] = {
        {u"A%1B%2C%3D%%E%", u"AoneBtwoC%3D%E%"},
        {u"%2%1 %0", u"twoone %0"},
        {u"no markers", u"no markers"},
    };
    for (const Case& c : cases) {
        // The same string object is reused, so each call must replace the former text completely.
        SetFEStringValue(&string, c.text.c_str(), args, 2);
        EXPECT_EQ(Text(string), c.expected);
    }
    EXPECT_EQ(string.Format & FESTRING_StyleMarkup, 0u);
    SetFEStringValue(&string, u"\\<b>bold", args, 2);
    EXPECT_NE(string.Format & FESTRING_StyleMarkup, 0u);

    // A long text and a long argument are cut at 511 characters.
    const std::u16string longText(600, u'x');
    SetFEStringValue(&string, longText.c_str(), args, 2);
    // The buffer holds 512 characters, one of which is the terminator. Of the 600 given, 511
    // remain.
    EXPECT_EQ(Text(string).size(), kFEngTextBuffer - 1);
    Argument big{std::u16string(700, u'y')};
    const FEngTextArgument bigArg[] = {big.Callback()};
    SetFEStringValue(&string, u"ab%1cd", bigArg, 1);
    // "ab" takes 2 of the 511 places, the argument is cut to the 509 left, and nothing remains for
    // "cd".
    EXPECT_EQ(Text(string), u"ab" + std::u16string(kFEngTextBuffer - 3, u'y'));
    // An argument that answers a position outside its room adds nothing.
    char16_t elsewhere[4] = {};
    // The writer does put "zz" into its room but reports a position in another array. The result
    // keeps neither, and the text around the marker closes up to "<>".
    Argument liar{u"zz", elsewhere + 2};
    const FEngTextArgument liarArg[] = {liar.Callback()};
    SetFEStringValue(&string, u"<%1>", liarArg, 1);
    EXPECT_EQ(Text(string), u"<>");

    // 8-bit text: kept as it is without arguments, widened as signed bytes with them.
    string.Flags = 0;
    SetFEStringValue(&string, "plain", nullptr, 0);
    EXPECT_EQ(Text(string), u"plain");
    EXPECT_NE(string.Flags & FEOBJ_Changed, 0u);
    // As a signed byte 0xE9 is -23, which widens to 0xFFE9 and not 0x00E9. The hex escape ends at
    // the percent sign, so %1 is still a marker.
    SetFEStringValue(&string, "\xE9%1", args, 1);
    EXPECT_EQ(Text(string), std::u16string(1, static_cast<char16_t>(0xFFE9)) + u"one");
    // The overload for unsigned characters leaves the string alone when there are no arguments, so
    // the text of the call before is still there.
    SetFEStringValue(&string, reinterpret_cast<const unsigned char*>("ignored"), nullptr, 0);
    EXPECT_EQ(Text(string), std::u16string(1, static_cast<char16_t>(0xFFE9)) + u"one");
    // The debug form writes a dollar sign and then at most the given number of characters of the
    // name: 2 of "Key" give "$Ke".
    SetFEStringDebug(&string, "Key", 2);
    EXPECT_EQ(Text(string), u"$Ke");
    SetFEStringValue(&string, u"abcdef", 3);
    EXPECT_EQ(Text(string), u"abc");
}

TEST_F(ManagerTest, LabelsResolveThroughTheStringTablesOrShowTheirName) {
    const std::vector<std::uint8_t> table = Testing::TxWriter().Add("Greeting", u"Hello %1").Build();
    // The string table is handed the address of these bytes, so the vector has to stay alive until
    // the Reset at the end.
    Morwel::g_TxData.OnLoad(const_cast<std::uint8_t*>(table.data()), static_cast<u32>(table.size()), "test.tx");
    FEString string;
    Argument name{u"Ann"};
    const FEngTextArgument args[] = {name.Callback()};
    iface->mStringLabelCallback.arguments = args;
    iface->mStringLabelCallback.argumentCount = 1;
    // The table has "Greeting" while the label is written in capitals: the lookup does not depend
    // on case.
    string.SetLabel("GREETING");
    EXPECT_EQ(Text(string), u"Hello Ann");
    EXPECT_NE(string.Format & FESTRING_Localised, 0u);
    // Were they kept, the next label would be filled with arguments meant for this one, through a
    // pointer to an array that may be gone by then.
    EXPECT_EQ(iface->mStringLabelCallback.arguments, nullptr) << "the arguments are used once";

    string.SetLabel("NoSuchLabel");
    // An unknown label is shown by its name behind a dollar sign, and the Localised bit left by
    // the label before is cleared.
    EXPECT_EQ(Text(string), u"$NoSuchLabel");
    EXPECT_EQ(string.Format & FESTRING_Localised, 0u);
    string.string = u"authored";
    // This name is special: it resolves to no table entry and leaves the text already in the
    // string as it is.
    string.SetLabel("UNLOCALIZED_TEXT");
    EXPECT_EQ(Text(string), u"authored");
    string.Flags = 0;
    string.SetLabel("");
    EXPECT_EQ(Text(string), u"");
    EXPECT_NE(string.Flags & FEOBJ_Changed, 0u);
    Morwel::g_TxData.Reset();
}

// A texture that has been freed has no entry and counts as 0 references. The tests check for 1
// beforehand, so that 0 really means released.
u32 References(s32 texture) {
    const EngineTexture* entry = EngineTextureManager::TextureGetFromId(texture);
    return entry != nullptr ? entry->refcount : 0;
}

// A release takes effect at the third render update after the latest entry. The first texture sees
// one update, then the second is added and three more follow, so both go at the fourth update.
TEST_F(ManagerTest, LastTextureReferencesWaitOutTheCountdownOfRenderUpdates) {
    EngineTextureManager::ResetForTests();
    ASSERT_EQ(EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton()), 1);
    const s32 first = EngineTextureManager::Register_Texture("first", 0);
    const s32 second = EngineTextureManager::Register_Texture("second", 0);
    ASSERT_EQ(References(first), 1u);
    sRenderScene scene{};
    iface->DeferTextureRelease(first);
    manager.RenderUpdate(scene, cTime(0));
    iface->DeferTextureRelease(second);  // a new entry restarts the countdown for the whole list
    manager.RenderUpdate(scene, cTime(0));
    manager.RenderUpdate(scene, cTime(0));
    // The first texture has waited through three updates here. Without the restart it would
    // already be gone.
    EXPECT_EQ(References(first), 1u);
    EXPECT_EQ(iface->BusyTextureCount(), 2u);
    manager.RenderUpdate(scene, cTime(0));
    EXPECT_EQ(References(first), 0u);
    EXPECT_EQ(References(second), 0u);
    EXPECT_EQ(iface->BusyTextureCount(), 0u);

    // Past its 256 entries the list grows: every texture still waits for the countdown.
    for (u32 i = 0; i < cFEInterfacePlatform::kBusyTextures; ++i) {
        // Invalid handles fill the 256 entries without needing that many textures, so the third
        // texture below becomes entry 257.
        iface->DeferTextureRelease(EngineTextureManager::INVALID_TEXTURE_HANDLE);
    }
    const s32 third = EngineTextureManager::Register_Texture("third", 0);
    iface->DeferTextureRelease(third);
    EXPECT_EQ(References(third), 1u);
    EXPECT_EQ(iface->BusyTextureCount(), cFEInterfacePlatform::kBusyTextures + 1);
    for (int frame = 0; frame < 3; ++frame) {
        manager.RenderUpdate(scene, cTime(0));
    }
    EXPECT_EQ(References(third), 0u);
    EXPECT_EQ(iface->BusyTextureCount(), 0u);
    EngineTextureManager::Close();
    EngineTextureManager::ResetForTests();
}

// Shader-core registries for the tests whose packages hold images.
struct Registries {
    // Both registries are reset before Init, so nothing from an earlier test remains. The
    // destructor closes materials before textures, the reverse of this order, since a material
    // refers to textures; it also runs when an ASSERT leaves the test early.
    Registries() {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        EngineTextureManager::Init(Morwel::GlobalAllocator::GetSingleton(), Morwel::GlobalAllocator::GetSingleton());
        EngineMaterialManager::Init(Morwel::GlobalAllocator::GetSingleton());
    }
    ~Registries() {
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
    }
};

// Looks the texture up by name. Passing false leaves the count unchanged, so asking does not alter
// the result.
u32 TextureReferences(const char* name) {
    const EngineTexture* entry = EngineTextureManager::TextureGetFromName(name, false);
    return entry != nullptr ? entry->refcount : 0;
}

// What each resource type becomes: a placeholder image names the texture before ".placeholder"; an
// image named after a package draws that package; a placeholder package is none; an unknown type keeps
// its file value. The image's material draws blended over the scene without depth, clamped.
TEST_F(ManagerTest, ResourcesBecomeHandlesByType) {
    Registries registries;
    Asset("Card.fng", FngWriter("Card"));
    FngWriter w("Menu");
    w.Resource({"art\\menu.placeholder.tga", 0, 1, 0, 0, 7});
    w.Resource({"x.placeholder.fng", 1, 9, 0, 0, 0});
    w.Resource({"ui/Card.fng", 2, 9, 0, 0, 0});
    // The image name holds the package name in a different case and still resolves to Card.fng.
    w.Resource({"Card.FNG.tga", 3, 1, 0, 0, 0});
    w.Resource({"Thing.bin", 4, 4, 0, 0x1234, 0});
    Asset("Menu.fng", w);
    FEPackage* p = manager.PushPackage("Menu.fng", 1, false, 0);
    ASSERT_NE(p, nullptr);
    ASSERT_EQ(p->NumRequests, 5u);
    const FEResourceRequest* r = p->pRequests;
    const auto card = reinterpret_cast<std::uintptr_t>(cFEInterfacePlatform::FindPackageData("Card.fng"));
    ASSERT_NE(card, 0u);

    ASSERT_NE(r[0].Handle, 0u);
    // UserParam tells the two kinds of image apart: 0 for one that draws a texture, and the owning
    // package for one that draws a package, as checked for r[3] below.
    EXPECT_EQ(r[0].UserParam, 0u) << "a plain image";
    const auto* image = reinterpret_cast<const FEngImageHandle*>(r[0].Handle);
    EXPECT_EQ(image->texture, EngineTextureManager::HandleOf(EngineTextureManager::TextureGetFromName("menu", false)));
    EXPECT_EQ(TextureReferences("menu"), 1u) << "the image holds the one reference";
    EXPECT_STREQ(EngineTextureManager::TextureGetFromId(image->texture)->name, "menu");
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(image->material);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->rstate.zdepthtest_enable(), 0u);
    EXPECT_EQ(material->rstate.zdepthtest_method(), 1u);
    EXPECT_EQ(material->rstate.zwrite_enable(), 0u);
    EXPECT_EQ(material->rstate.alphablend_enable(), 1u);
    EXPECT_EQ(material->rstate.alpha_mode(), 2u);
    EXPECT_EQ(material->rstate.frame_mask(), alphamode_framemask_default[2]);
    EXPECT_EQ(material->texture_list[0].not_wrapping_u(), 1u);
    EXPECT_EQ(material->texture_list[0].not_wrapping_v(), 1u);

    EXPECT_EQ(r[1].Handle, 0u);
    // Resources that name a package hold the address of its file data, not a loaded package.
    // Loading is left to the object that uses the resource.
    EXPECT_EQ(r[2].Handle, card);
    EXPECT_EQ(r[3].Handle, card);
    EXPECT_EQ(r[3].UserParam, reinterpret_cast<std::uintptr_t>(p));
    EXPECT_EQ(r[4].Handle, 0x1234u);

    // Unloading releases the texture's last reference through the countdown: freed at the third
    // render update.
    manager.UnloadPackage(p);
    sRenderScene scene{};
    manager.RenderUpdate(scene, cTime(0));
    manager.RenderUpdate(scene, cTime(0));
    EXPECT_EQ(TextureReferences("menu"), 1u);
    manager.RenderUpdate(scene, cTime(0));
    EXPECT_EQ(TextureReferences("menu"), 0u);
}

// Each model object holds a reference to the model resource it draws; the instance is hidden from the
// 3-D renderer, lit, in world 1 on the UI's layers, and goes when the package and both objects have let go.
TEST_F(ManagerTest, ObjectsSharingAModelHoldAReferenceEach) {
    FngWriter w("Garage");
    w.Resource({"models/Ship.mdl", 0, 3, 0, 0, 0});
    w.Object({FE_Model, 1, FEHashUpper("ShipA"), 0, 0, 0, {}, {}, {}, {}});
    w.Object({FE_Model, 2, FEHashUpper("ShipB"), 0, 0, 0, {}, {}, {}, {}});
    Asset("Garage.fng", w);
    // The pool has to exist before the push creates a model instance, and it outlives the unload
    // below.
    FEngTesting::ModelInstancePool pool;
    const u32 before = cModelInstanceManager::LiveInstances();
    FEPackage* p = manager.PushPackage("Garage.fng", 1, false, 0);
    ASSERT_NE(p, nullptr);
    const auto* model = reinterpret_cast<const FEngModelHandle*>(p->pRequests[0].Handle);
    ASSERT_NE(model, nullptr);
    EXPECT_EQ(model->refcount, 3u) << "the package's resource and two objects";
    EXPECT_EQ(p->FindObjectByName("ShipB")->Handle, p->pRequests[0].Handle);
    ASSERT_NE(model->model, nullptr);
    EXPECT_STREQ(model->model->mFileName, "Ship.mdl");
    EXPECT_EQ(model->model->mHiddenFlag, 1u) << "the UI draws it, the 3-D renderer does not";
    EXPECT_EQ(model->model->mWorldIndex, 1u);
    EXPECT_EQ(model->model->mAttachMode, eUNATTACHED);
    EXPECT_STREQ(model->model->mModel.pContextName, "FE");
    // Two objects and a single new instance: they share what the resource made, and the reference
    // count decides when it goes.
    EXPECT_EQ(cModelInstanceManager::LiveInstances(), before + 1);
    manager.UnloadPackage(p);
    EXPECT_EQ(cModelInstanceManager::LiveInstances(), before);
}

// The lookup cuts off folders written with either slash and ignores case. A name that merely
// begins the same, such as "Menus.fng", does not match, and a null name finds nothing.
TEST_F(ManagerTest, PackageDataIsFoundByFileNameWithoutItsFolders) {
    Asset("Menu.fng", FngWriter("Menu"));
    for (const char* name : {"Menu.fng", "art/screens/Menu.fng", "c:\\art\\Menu.fng", "MENU.fng"}) {
        u32 size = 0;
        EXPECT_EQ(cFEInterfacePlatform::FindPackageData(name, &size), files.back().data()) << name;
        EXPECT_EQ(size, files.back().size());
    }
    EXPECT_EQ(cFEInterfacePlatform::FindPackageData("Menus.fng"), nullptr);
    EXPECT_EQ(cFEInterfacePlatform::FindPackageData(nullptr), nullptr);
    // The size is looked up by the exact start of an asset, so an address one byte inside it is
    // unknown and gives 0.
    EXPECT_EQ(cFEInterfacePlatform::PackageDataSize(files.back().data() + 1), 0u);
}

// Each queue and memory is filled first, because a check for emptiness after ResetState would mean
// nothing otherwise. The package itself stays loaded.
TEST_F(ManagerTest, ResetStateForgetsQueuesMemoryAndCurrentButtons) {
    FngWriter w("Menu");
    w.Buttons(1);
    w.Object({FE_Image, 1, FEHashUpper("Play"), FEOBJ_Button, 0xFFFF, 0, {}, {}, {}, {}});
    Asset("Menu.fng", w);
    FEPackage* menu = manager.PushPackage("Menu.fng", 1, false, 0);
    ASSERT_NE(menu, nullptr);
    FEngine* engine = manager.GetFEngine();
    menu->SetCurrentButton(menu->FindObjectByName("Play"), false, true);
    engine->RecordPackageMarker("Menu");
    engine->RecordLastPackageButton(menu->nameHash, 1);
    engine->QueueMessage(FEHash("X"), nullptr, menu, FETargetCode(FETARGET_Package), 1);
    engine->QueuePackagePush("Other", 1);
    engine->ResetState();
    EXPECT_EQ(menu->pCurrentButton, nullptr);
    EXPECT_EQ(engine->RecallPackageMarker(), nullptr);
    EXPECT_EQ(engine->RecallLastPackageButton(menu->nameHash), 0u);
    EXPECT_EQ(engine->MsgQ.GetNumElements(), 0u);
    EXPECT_EQ(engine->PackageCommands.GetNumElements(), 0u);

    FEObject* play = menu->FindObjectByName("Play");
    // The change bits are cleared by hand so that finding them set afterwards is the work of
    // FlushRenderCache, which makes the next draw treat the object as changed.
    play->Flags &= ~FEOBJ_ChangeBits;
    engine->bRenderedRecently = true;
    engine->FlushRenderCache();
    EXPECT_FALSE(engine->bRenderedRecently);
    EXPECT_EQ(play->Flags & FEOBJ_ChangeBits, FEOBJ_ChangeBits);
    engine->pJoyPad[2].Update(0x10, 48);
    engine->pMouse[1].Update(FEMouseInfo{5, 6, 0, 1}, 48);
    engine->SetInitialState();
    EXPECT_EQ(engine->pJoyPad[2].CurMask, 0u);
    EXPECT_EQ(engine->pMouse[1].CurMask, 0u);
    EXPECT_EQ(engine->pMouse[1].XPos, 0);
}

// A remote pointer the tests move: on screen or not, at a cursor position of the 800 by 450 screen.
struct FakePointer {
    // Answers for the first controller alone and expects to be asked with a count of 2. Other
    // calls report a pointer that is off the screen.
    static bool OnScreen(s32 controller, s32 count) { return count == 2 && controller == 0 && on; }
    static void Cursor(s32, s32* x, s32* y) {
        *x = cx;
        *y = cy;
    }
    static void Install() {
        FEngPointerSource source;
        source.IsPointerOnScreen = &OnScreen;
        source.GetCursorPosition = &Cursor;
        FEngSetPointerSource(source);
    }
    // The pointer source takes plain function pointers with no context, so the state they read has
    // to be static. PointerTest::SetUp switches it off before each test.
    static inline bool on = false;
    static inline s32 cx = 0;
    static inline s32 cy = 0;
};

u32 F(float v) { return Testing::FngWriter::FloatBits(v); }

// Object data placed at (x, y) with that size.
std::vector<u32> At(float x, float y, float w, float h) {
    // The position is in the eighth and ninth values and the size in the fifteenth and sixteenth.
    // Numbers go in as the bits of a float, for which a plain 0 is the same as 0.0f.
    return {255, 255, 255, 255, 0, 0, 0, F(x), F(y), F(0), F(0), F(0), F(0), F(1), F(w), F(h), F(1)};
}

class PointerTest : public ManagerTest {
protected:
    void SetUp() override {
        ManagerTest::SetUp();
        FakePointer::Install();
        FakePointer::on = false;
        InputManager::ResetForTests();
    }
    // The fake source is replaced by an empty one before the manager shuts down, and the button
    // records, which are global, are cleared for the next test.
    void TearDown() override {
        FEngSetPointerSource(FEngPointerSource{});
        InputManager::ResetForTests();
        ManagerTest::TearDown();
    }
    // Points at UI point (x, y) of a 4:3 screen (480 by 360 points from the centre).
    void PointAt(float x, float y) {
        // The inverse of the interface's transform, cut to whole pixels. A pixel is 1.2 points
        // wide and 1.6 high, so the point read back can be slightly off: -40 becomes pixel 366 and
        // reads as -40.8. Test points should stay clear of edges.
        FakePointer::on = true;
        FakePointer::cx = static_cast<s32>((x / 480.0f + 1.0f) * 400.0f);
        FakePointer::cy = static_cast<s32>((y / 360.0f + 1.0f) * 225.0f);
    }
    void Step() { manager.SimUpdate(cTime(120)); }
};

TEST_F(PointerTest, PointerRecordsAreScreenPointsThroughTheScreenTransform) {
    FEMouseInfo info{1, 2, 0, 0x7};
    iface->GetMouseInfo(info, 0);
    EXPECT_EQ(info.XPos, 0x7FFF);
    EXPECT_EQ(info.YPos, 0x7FFF);
    // From the starting mask 7 the two lowest bits are removed and the third is left alone, so the
    // call edits the given record and does not rebuild its mask.
    EXPECT_EQ(info.ButtonMask, 0x4) << "left and right go while the pointer is off the screen";
    struct Case {
        s32 x, y;
        eTvAspectType aspect;
        s16 ux, uy;
    } cases[] = {
        {400, 225, eTVASPECT_4_3, 0, 0},
        {800, 450, eTVASPECT_4_3, 480, 360},
        {0, 0, eTVASPECT_4_3, -480, -360},
        {800, 0, eTVASPECT_16_9, 640, -360},
    };
    for (const Case& c : cases) {
        SetAspect(c.aspect);
        // The transform depends on the aspect, so Init is run again after each change. At 4:3 the
        // half width is 480 points, at 16:9 it is 640, and the half height stays 360: pixel 800
        // maps to (800 / 400 - 1) * 640 = 640.
        iface->Init();
        FakePointer::on = true;
        FakePointer::cx = c.x;
        FakePointer::cy = c.y;
        info = FEMouseInfo{};
        iface->GetMouseInfo(info, 0);
        EXPECT_EQ(info.XPos, c.ux) << c.x;
        EXPECT_EQ(info.YPos, c.uy) << c.y;
        EXPECT_EQ(info.ButtonMask, 0);
    }
    InputManager::mQuorvaneStruct[0].aButtons[aInputMappings[10]].Set(true, true);
    iface->GetMouseInfo(info, 0);
    EXPECT_EQ(info.ButtonMask, 1) << "the pointer's select button is the left button";
}

TEST_F(PointerTest, PadBitsComeFromTheMenuAndGameRecords) {
    sLocalMenuInput& menu = InputManager::mMenuStruct[1];
    sQuorvaneGameInput& game = InputManager::mQuorvaneStruct[1];
    menu.SetLeft(true, false);
    menu.SetBack(true, true);
    game.aButtons[eButton2].Set(true, false);
    game.aButtons[eTriggerRight3].Set(true, false);
    // One bit for each of the four inputs set above, two from the menu record and two from the
    // game record. The mask shows what is held down: inputs set with false as their second value
    // count too.
    EXPECT_EQ(iface->GetJoyPadMask(1), (1u << 2) | (1u << 5) | (1u << 10) | (1u << 18));
    EXPECT_EQ(iface->GetJoyPadMask(0), 0u);
    EXPECT_EQ(iface->GetJoyPadMask(4), 0u);
}

TEST_F(PointerTest, HitRectanglesGrowForButtonsUnlessScalingIsOff) {
    FngWriter w("Hit");
    w.Buttons(2);
    w.Object({FE_Image, 1, FEHashUpper("A"), FEOBJ_Button, 0xFFFF, 0, At(0, 0, 100, 100), {}, {}, {}});
    // The negative width mirrors the image but covers the same area as A, so the hit check must
    // work with the size's absolute value.
    w.Object({FE_Image, 2, FEHashUpper("B"), FEOBJ_Button, 0xFFFF, 0, At(0, 0, -100, 100), {}, {}, {}});
    Asset("Hit.fng", w);
    FEPackage* p = manager.PushPackage("Hit.fng", 1, false, 0);
    ASSERT_NE(p, nullptr);
    FEObject* a = p->FindObjectByName("A");
    FEObject* b = p->FindObjectByName("B");
    // The current button grows more than the others, so A and B differ in the rows with scaling
    // on.
    p->SetCurrentButton(a, false, true);
    struct Case {
        float x;
        bool scaling;
        bool a, b;
    } cases[] = {
        {49, false, true, true},  {50, false, false, false}, {54, true, true, true},
        {80, true, true, false},  {87.5f, true, false, false},
    };
    for (const Case& c : cases) {
        // The setter's argument means the opposite of its name: true turns the growth off. Without
        // it both rectangles end just before 50. With it the current button still takes 80 but not
        // 87.5, and the other takes 54 but not 80.
        iface->SetButtonScaling(!c.scaling);
        EXPECT_EQ(iface->DoesPointTouchObject(c.x, 10, a, p), c.a) << c.x;
        EXPECT_EQ(iface->DoesPointTouchObject(c.x, 10, b, p), c.b) << c.x << " (negative size)";
    }
    a->Flags |= 1u;
    EXPECT_FALSE(iface->DoesPointTouchObject(0, 0, a, p)) << "hidden";
    EXPECT_FALSE(iface->DoesPointTouchObject(0, 0, nullptr, p));
}

// Walks the pointer over two overlapping buttons and back. The buttons under it are kept in the
// order they were entered, and the last one entered is the current one.
TEST_F(PointerTest, ThePointedButtonIsHighlightedAndAClickPressesIt) {
    const u32 pressed = FEHash("PRESSED_A");
    FngWriter w("Menu");
    w.Buttons(2);
    const u32 flags = FEOBJ_Button | FEOBJ_MouseObject;
    w.Object({FE_Image, 1, FEHashUpper("A"), flags, 0xFFFF, 0, At(0, 0, 100, 40), {}, {},
              {{FEMSG_ButtonPressed, {{FERESP_MessageToGame, pressed, "", 0}}}}});
    // A spans -50 to 50 and B spans 10 to 110. The points -40, 30 and 100 lie over A, both and B,
    // and remain so even if the current button's half width grows to 87.5.
    w.Object({FE_Image, 2, FEHashUpper("B"), flags, 0xFFFF, 0, At(60, 0, 100, 40), {}, {}, {}});
    Asset("Menu.fng", w);
    FEPackage* p = manager.PushPackage("Menu.fng", 1, false, 0);
    ASSERT_NE(p, nullptr);
    p->bInputEnabled = true;
    ASSERT_EQ(iface->GetCurrentScreen(), p);
    FEObject* a = p->FindObjectByName("A");
    FEObject* b = p->FindObjectByName("B");
    InputManager::SetActiveControllerIndex(0);

    Step();
    EXPECT_TRUE(iface->GetButtonEventsEnabled()) << "pads drive the screen while the pointer is off it";
    PointAt(-40, 0);  // over A only
    Step();
    // While the pointer is on the screen it picks the button, so the pad's button events are
    // switched off to keep the two from competing.
    EXPECT_FALSE(iface->GetButtonEventsEnabled());
    EXPECT_EQ(iface->mCurrentButton[0], a);
    EXPECT_EQ(iface->GetCurrentButton(), a);
    EXPECT_EQ(p->pCurrentButton, a);
    EXPECT_EQ(InputManager::mRumbleJoypad, 0) << "a highlight change rumbles the remote";
    PointAt(30, 0);  // over both: the one entered last is on top
    Step();
    EXPECT_EQ(iface->mCurrentButton[0], b);
    EXPECT_EQ(p->pCurrentButton, b);
    PointAt(100, 0);  // over B only
    Step();
    PointAt(30, 0);  // A entered again: it is on top now
    Step();
    // Same point as two steps before but with the other result: A was left and entered again, so
    // what counts is the order of entry and not the order of the objects.
    EXPECT_EQ(iface->mCurrentButton[0], a);
    PointAt(-40, 0);  // left B
    Step();
    EXPECT_EQ(iface->mCurrentButton[0], a);
    EXPECT_EQ(iface->mButtonOverlap[0].Count(), 1u);

    // The highlight changes before this have sent messages too; clearing the list leaves just what
    // the click causes.
    iface->told.clear();
    InputManager::mQuorvaneStruct[0].aButtons[aInputMappings[10]].Set(true, true);
    Step();
    EXPECT_EQ(iface->told, (std::vector<std::pair<u32, FEPackage*>>{{pressed, p}})) << "a click presses the button";

    FakePointer::on = false;
    InputManager::mQuorvaneStruct[0].aButtons[aInputMappings[10]].Set(false, true);
    Step();
    EXPECT_TRUE(iface->GetButtonEventsEnabled());
    // With the pointer gone the interface falls back to the package's own current button, so the
    // pad carries on from where the pointer left off.
    EXPECT_EQ(iface->GetCurrentButton(), p->pCurrentButton);
    EXPECT_EQ(iface->mButtonOverlap[0].Count(), 0u) << "leaving the screen leaves every button";
}

}  // namespace
