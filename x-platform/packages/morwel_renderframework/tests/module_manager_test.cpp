#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ModuleSystem/cModuleManager.h"
#include "cRenderFrameWork.h"

namespace {

using Log = std::vector<std::string>;

// A module whose answers a test scripts per call kind; every call lands in the log as "Name.Call".
class Scripted final : public iModule {
public:
    Scripted(std::string name, Log& log, int priority = 0) : mName(std::move(name)), mLog(&log), mPriority(priority) {}

    const char* GetpModuleName() const override { return mName.c_str(); }
    int GetPriority() const override { return mPriority; }
    int PreInit(Zeph::Allocator::ITaggedAllocator*) override { return Answer("PreInit", MODULE_CALL_PREINIT); }
    int Init() override { return Answer("Init", MODULE_CALL_INIT); }
    int SimUpdate(const cTime&) override { return Answer("Sim", MODULE_CALL_SIMUPDATE); }
    int LoadUpdate(const cTime&) override { return Answer("Load", MODULE_CALL_LOADUPDATE); }
    int RenderUpdate(sRenderScene&, const cTime&) override { return Answer("RenderUpdate", MODULE_CALL_RENDERUPDATE); }

    // The answer to a call kind; 0 unless scripted.
    std::function<int()> answers[MODULE_CALL_COUNT];

private:
    int Answer(const char* call, int kind) {
        mLog->push_back(mName + "." + call);
        return answers[kind] ? answers[kind]() : MODULE_DONE;
    }
    std::string mName;
    Log* mLog;
    int mPriority;
};

class ModuleManagerTest : public ::testing::Test {
protected:
    ModuleManagerTest() { manager->ResetForTests(); }
    ~ModuleManagerTest() override {
        modules.clear();
        manager->ResetForTests();
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    }

    Scripted& Add(const std::string& name, int priority = 0) {
        modules.push_back(std::make_unique<Scripted>(name, log, priority));
        return *modules.back();
    }
    std::vector<std::string> List(int kind) const {
        std::vector<std::string> names;
        for (iModule* m = manager->mpFuncModuleFirst[kind]; m != nullptr; m = m->mFuncEntries[kind].mpNext) {
            names.emplace_back(m->GetpModuleName());
        }
        return names;
    }
    std::vector<std::string> ModuleList() const {
        std::vector<std::string> names;
        for (iModule* m = manager->mpModules; m != nullptr; m = m->mpNextModule) {
            names.emplace_back(m->GetpModuleName());
        }
        return names;
    }

    cModuleManager* manager = cModuleManager::GetMe();
    Log log;
    std::vector<std::unique_ptr<Scripted>> modules;
    cTime time{0};
    sRenderScene scene{};
};

// Modules registered in the reverse of the module order come out of the sort in that order: priority
// first ("WiiPointer" at -1 before every module of priority 0), then the name order.
TEST_F(ModuleManagerTest, SortsIntoTheFixedModuleOrder) {
    const std::vector<std::string> order = {
        "QDStreamManager", "VisibilityModule", "WiiPointer", "AudioManager", "AutoTestModule", "AvatarManager",
        "BloomRender", "CarrouselManager", "ClothingManager", "DofRender", "FEngManager", "FadeRender", "FogMapRender",
        "FrontendEffects", "GameBabbleInterface", "GroperModule", "QuorvaneGames", "HybridClassManagerContinuousProxy",
        "HybridClassManagerInGameProxy", "Jukebox", "Lights", "BrisaModule", "ModelAssetManager", "ModelInstanceManager",
        "ModelPropManager", "ModelSkinManager", "Motion", "MotionBlurRenderCG", "Krumple", "PostOffice", "SASModule",
        "ScriptManager", "VodezModule", "ShadowRender", "SpatialIndex", "StartScreenModule", "StreamManager",
        "StringManager::Manager", "StringRenderManager", "TheAnimManager", "TimeTableManager", "VerletDataManager",
        "WaterRender", "WiiMotion", "WiimoteSpeaker", "c360AchievementManager", "cBadgeManager", "cQuorvanePlayerManager",
        "cQuorvaneProfileManager"};
    ASSERT_EQ(order.size(), 49u);
    // Registration puts each new module at the front, so registering in list order leaves the list reversed.
    for (const std::string& name : order) {
        const int priority = name == "QDStreamManager" ? -100 : name == "VisibilityModule" ? -10 : name == "WiiPointer" ? -1 : 0;
        Add(name, priority);
    }
    EXPECT_EQ(ModuleList(), std::vector<std::string>(order.rbegin(), order.rend()));
    manager->PreInit(nullptr);
    EXPECT_EQ(ModuleList(), order);
    EXPECT_EQ(List(MODULE_CALL_SIMUPDATE), order);
    EXPECT_EQ(manager->mModuleCount, 49);

    // A module made after the sort goes to the front of every list.
    Add("LoadingScreenModule");
    EXPECT_EQ(ModuleList().front(), "LoadingScreenModule");
    EXPECT_EQ(List(MODULE_CALL_LOADUPDATE).front(), "LoadingScreenModule");
}

// A module that overrides only SimUpdate leaves every other list at that call's first broadcast.
TEST_F(ModuleManagerTest, BaseAnswersRemoveModulesFromLists) {
    class SimOnly final : public iModule {
    public:
        const char* GetpModuleName() const override { return "SimOnly"; }
        int SimUpdate(const cTime&) override { return MODULE_DONE; }
    } simOnly;
    Add("Other");
    manager->PreInit(nullptr);
    EXPECT_TRUE(manager->Init());
    manager->LoadUpdate(time);
    manager->RenderUpdate(scene, time);
    manager->SimUpdate(time);
    EXPECT_EQ(List(MODULE_CALL_INIT), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(List(MODULE_CALL_LOADUPDATE), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(List(MODULE_CALL_RENDERUPDATE), (std::vector<std::string>{"Other"}));
    EXPECT_EQ(List(MODULE_CALL_SIMUPDATE), (std::vector<std::string>{"Other", "SimOnly"}));
    EXPECT_EQ(List(MODULE_CALL_PREINIT), (std::vector<std::string>{"Other"}));
}

// A module waiting for a later one answers 3, is called again after it in the same broadcast, and then
// finds the dependency complete.
TEST_F(ModuleManagerTest, MoveToEndWaitsForADependency) {
    // Names outside the module name order sort byte-wise among themselves.
    Add("Beta");
    Add("Alpha");
    Scripted& waiting = Add("Aardvark");
    manager->PreInit(nullptr);
    ASSERT_EQ(ModuleList(), (std::vector<std::string>{"Aardvark", "Alpha", "Beta"}));
    waiting.answers[MODULE_CALL_LOADUPDATE] = [&] {
        return waiting.CheckPrerequisite("Beta") ? MODULE_DONE : MODULE_MOVE_TO_END;
    };
    log.clear();
    manager->LoadUpdate(time);
    EXPECT_EQ(log, (std::vector<std::string>{"Aardvark.Load", "Alpha.Load", "Beta.Load", "Aardvark.Load"}));
    EXPECT_EQ(List(MODULE_CALL_LOADUPDATE), (std::vector<std::string>{"Alpha", "Beta", "Aardvark"}));
}

// Modules that all answer 3 are each called once and the broadcast ends.
TEST_F(ModuleManagerTest, MutuallyWaitingModulesEndThePass) {
    for (const char* name : {"A", "B", "C"}) {
        Add(name).answers[MODULE_CALL_LOADUPDATE] = [] { return MODULE_MOVE_TO_END; };
    }
    manager->PreInit(nullptr);
    log.clear();
    manager->LoadUpdate(time);
    EXPECT_EQ(log, (std::vector<std::string>{"A.Load", "B.Load", "C.Load"}));
}

// An incomplete Init keeps Init() false and is called again next time, even when the module after it
// answered 5; completed modules are not called again.
TEST_F(ModuleManagerTest, IncompleteInitIsRepeated) {
    Scripted& slow = Add("A");
    Scripted& quick = Add("B");
    int attempts = 0;
    slow.answers[MODULE_CALL_INIT] = [&] { return ++attempts < 3 ? MODULE_INCOMPLETE : MODULE_DONE; };
    quick.answers[MODULE_CALL_INIT] = [] { return MODULE_REMOVE; };
    manager->PreInit(nullptr);
    log.clear();
    EXPECT_FALSE(manager->Init());
    EXPECT_FALSE(manager->Init());
    EXPECT_TRUE(manager->Init());
    EXPECT_EQ(log, (std::vector<std::string>{"A.Init", "B.Init", "A.Init", "A.Init"}));
    log.clear();
    EXPECT_TRUE(manager->Init());
    EXPECT_TRUE(log.empty());
}

// A module whose PreInit never completed is disabled by the Init broadcast and gets no updates.
TEST_F(ModuleManagerTest, InitDisablesModulesWithoutPreInit) {
    Scripted& broken = Add("Broken");
    broken.answers[MODULE_CALL_PREINIT] = [] { return MODULE_INCOMPLETE; };
    manager->PreInit(nullptr);
    log.clear();
    EXPECT_TRUE(manager->Init());
    EXPECT_TRUE(broken.IsDisabled());
    manager->SimUpdate(time);
    manager->LoadUpdate(time);
    manager->RenderUpdate(scene, time);
    EXPECT_TRUE(log.empty());
}

// SimUpdate reaches the modules of the active timeline only; a module answering 4 is skipped afterwards
// and counts as done.
TEST_F(ModuleManagerTest, TimelinesAndDisabling) {
    Scripted& game = Add("Game");
    Scripted& front = Add("Front");
    front.mTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    manager->PreInit(nullptr);
    log.clear();
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_CONTINUOUS;
    manager->SimUpdate(time);
    Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
    manager->SimUpdate(time);
    EXPECT_EQ(log, (std::vector<std::string>{"Front.Sim", "Game.Sim"}));

    game.answers[MODULE_CALL_LOADUPDATE] = [] { return MODULE_DISABLE; };
    manager->LoadUpdate(time);
    EXPECT_TRUE(game.IsDisabled());
    log.clear();
    manager->LoadUpdate(time);
    manager->SimUpdate(time);
    EXPECT_EQ(log, (std::vector<std::string>{"Front.Load"}));
    EXPECT_TRUE(manager->CheckDependency(&game));
}

// The broadcast stamp skips 0 when it wraps.
TEST_F(ModuleManagerTest, CallStampSkipsZero) {
    Add("A");
    manager->PreInit(nullptr);
    manager->mCallStamp = -1;
    manager->LoadUpdate(time);
    EXPECT_EQ(manager->mCallStamp, 1);
    EXPECT_TRUE(manager->CheckDependency(manager->FindByName("A")));
    EXPECT_EQ(manager->FindByName("Missing"), nullptr);
}

}  // namespace
