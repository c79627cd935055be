// The UI manager module: the package stack by name over the loaded "FEngScreen" assets (priority order,
// who has the input, unloading giving it back), the module's step, the paused tick and the render delta.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <vector>

#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Rill/RillAssetManager.h"
#include "cRenderFrameWork.h"
#include "fe_test_support.h"
#include "input/InputManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/toolkits/time/Clocks.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "testing/fng_writer.h"

namespace {

using Testing::FngResponse;
using Testing::FngWriter;

class ManagerTest : public FEngTesting::FEngTest {
protected:
    void SetUp() override {
        FEngTest::SetUp();
        SAS::RillAssetManagerResetForTests();
        Morwel::Clocks::Dispatcher::SetSimRate(0.04f);
        ASSERT_EQ(manager.PreInit(Morwel::GlobalAllocator::GetSingleton()), MODULE_DONE);
        ASSERT_EQ(manager.Init(), MODULE_DONE);
        ASSERT_TRUE(manager.IsSetupComplete());
    }
    void TearDown() override {
        manager.ShutdownFEng();
        manager.ResetForTests();
        GameState::SetPlatformTRCPaused(false);
        SAS::RillAssetManagerResetForTests();
        InitFEngMemoryPool(Morwel::GlobalAllocator::GetSingleton());
        FEngTest::TearDown();
    }
    // A package file loaded as an "FEngScreen" asset of that file name.
    void Asset(const std::string& file, const FngWriter& writer) {
        files.push_back(writer.Build());
        names.push_back(file);
        cRillFileIdentifier id;
        id.SetFileName(names.back().c_str(), "FEngScreen");
        gRillAssetManager.AssetLoad(files.back().data(), static_cast<u32>(files.back().size()), &id);
    }
    FEPackage* Push(const std::string& name, u32 mask, s32 priority) {
        Asset(name + ".fng", FngWriter(name));
        return manager.PushPackage((name + ".fng").c_str(), mask, false, priority);
    }
    std::vector<std::string> Stack() const {
        std::vector<std::string> out;
        for (FEPackage* p = manager.GetFEngine()->GetFirstPackage(); p != nullptr; p = FEGenericList<FEPackage>::Next(p)) {
            out.emplace_back(p->name);
        }
        return out;
    }

    cFEngManager manager;
    std::deque<std::vector<unsigned char>> files;
    std::deque<std::string> names;
};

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
    EXPECT_EQ(menu->OldControllers, 1u);
    EXPECT_EQ(popup->pParentPackage, menu);

    // Below the focused chain a package waits for the input.
    FEPackage* back = Push("Backdrop", 2, -5);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Backdrop", "Menu", "Popup"}));
    EXPECT_EQ(back->Controllers, 0u);
    EXPECT_EQ(back->OldControllers, 2u);
    EXPECT_EQ(menu->pParentPackage, back);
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
    Asset("Broken.fng", FngWriter("Broken").Version(0x10000));
    EXPECT_EQ(manager.PushPackage("Nowhere.fng", 1, false, 0), nullptr);
    EXPECT_EQ(manager.PushPackage("Broken.fng", 1, false, 0), nullptr);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu"}));
    EXPECT_EQ(manager.GetFEngine()->GetFirstPackage()->Controllers, 1u);
}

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
    EXPECT_EQ(cFEngManager::FindRootPackage(card), menu);
    manager.UnloadPackage(panel);
    EXPECT_EQ(card->pParentPackage, menu);
    manager.UnloadInstancePackage(card);
    EXPECT_EQ(Stack(), (std::vector<std::string>{"Menu"}));
    // Data that is not a loaded package asset is refused.
    const std::vector<unsigned char> loose = FngWriter("Loose").Build();
    EXPECT_EQ(manager.LoadInstancePackage(loose.data(), menu), nullptr);
}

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
    void HandleEvent(u32 msg, FEObject*, u32 param) override { events.push_back({msg, param}); }
    std::vector<std::pair<u32, u32>> events;
};

TEST_F(ManagerTest, StepsOnLogicStepsAndPausedTicksButNotUnderThePlatformPause) {
    const u32 tick = FEHash("TICK");
    FngWriter w("Clock");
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

    KVS::CEventHandler::RegisterMsg(KVS::iMsgPausedTick, "iMsgPausedTick", nullptr);
    manager.LinkMsg(KVS::iMsgPausedTick, nullptr, cFEngManager::kPausedTickPriority);
    InputManager::mMenuStruct[0].SetSelect(false, true);
    KVS::SendIfRegistered(KVS::iMsgPausedTick, nullptr);
    InputManager::mMenuStruct[0].SetSelect(true, true);
    KVS::SendIfRegistered(KVS::iMsgPausedTick, nullptr);
    EXPECT_EQ(screen.events.size(), 2u);
    EXPECT_EQ(manager.mPrevTime, cTime(120));

    GameState::SetPlatformTRCPaused(true);
    InputManager::mMenuStruct[0].SetSelect(false, true);
    manager.SimUpdate(cTime(240));
    InputManager::mMenuStruct[0].SetSelect(true, true);
    manager.SimUpdate(cTime(360));
    KVS::SendIfRegistered(KVS::iMsgPausedTick, nullptr);
    EXPECT_EQ(screen.events.size(), 2u);
    InputManager::mMenuStruct[0].SetSelect(false, false);
    manager.UnLinkMsg(KVS::iMsgPausedTick);
    KVS::ResetMessageSystem();
}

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
        engine->tRenderDeltaTicks = -1;
        engine->bRenderedRecently = false;
        GameState::SetPlatformTRCPaused(c.trc);
        view.mViewType = c.type;
        manager.Render(view, cTime(c.now));
        EXPECT_EQ(engine->tRenderDeltaTicks, c.delta) << c.now;
        EXPECT_EQ(engine->bRenderedRecently, c.delta >= 0) << c.now;
    }
    EXPECT_EQ(manager.GetFEInterface()->mpView, &view);
}

}  // namespace
