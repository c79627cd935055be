// Head and body streaming: the character table, the sorted request lists, decay, and planning into the
// virtual slot group "SSGHead" (whose virtual slots record each request's file and priority).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "Slots/GlobalSlotManager.h"
#include "Slots/SasAllocator.h"
#include "Stream/Stream.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "hybrid_system/Hybrid.h"
#include "platform/console_memory.h"
#include "head_manager/HeadManager.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "global_heap_reset.h"

namespace {

using SAS::SlotGroupId;
using Strings = std::vector<std::string>;
using CharacterId::ECharacterId;

// These bases go into the slot groups in SetUp and into the expected priorities, so both sides
// change together.
constexpr s32 kHeadBasePriority = 500;
constexpr s32 kBodyBasePriority = 300;

// A policy manager over the body group that asks the body policy.
class BodySlotManager : public SAS::iPolicyManager {
public:
    // The base class is built before mGroup, so at this point only the member's address may be
    // used, not its contents. The tracker is pointed at the global body policy, which Process then
    // reaches through GetPolicies.
    BodySlotManager() : iPolicyManager(&mGroup) { mTracker.mPolicy = &gBodySlotPolicy; }
    // The count must match what GetPolicies points to, which is a single tracker and not an array.
    int GetPolicyNum() const override { return 1; }
    // The method is const but has to hand out a tracker that can be changed, hence the cast.
    SAS::PolicyTracker* GetPolicies() const override { return const_cast<SAS::PolicyTracker*>(&mTracker); }

    // This name must be the one registered as the second stream definition in HeadManagerTest's
    // SetUp.
    SAS::VirtualSlotGroupManager mGroup{SlotGroupId("SSGBody")};
    SAS::PolicyTracker mTracker;
};

// The manager, the slot groups and the heap are global, so each test builds them anew and takes
// them down again. Tests then put requests to gHeadManager and read the outcome from its lists,
// its entries and the head slots.
class HeadManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The resets come before the slot groups and the head manager are set up, so that neither
        // is built in memory which is about to be thrown away.
        GameSystemsTest::ResetGlobalHeap();
        Platform::ConsoleMemoryReset();
        // The fourth value is the number of slots: three for heads and two for bodies. The
        // planning test relies on both being too few for four characters.
        const SAS::StreamDefinition groups[] = {
            {SlotGroupId("SSGHead"), kHeadBasePriority, 0x1000, 3, 0, 0},
            {SlotGroupId("SSGBody"), kBodyBasePriority, 0x1000, 2, 0, 0},
        };
        ASSERT_TRUE(SAS::GlobalSlotManager::It().Init(groups, 2));
        gHeadManager.Init();
    }
    void TearDown() override {
        // Teardown runs against the order of SetUp: the manager lets go of its streams while the
        // slot groups still exist, and the groups are reset afterwards.
        gHeadManager.UnloadAllHeadsAndBodies();
        gHeadManager.DeInit();
        SAS::gSasAllocator.Release();
        SAS::GlobalSlotManager::It().ResetForTests();
        SAS::Stream::msSingleton.ResetForTests();
    }

    // The id must be inside the table, because GetHeadStreamInfo returns null for one outside it
    // and the result is not checked here.
    static StreamEntry* Head(s32 id) { return gHeadManager.GetHeadStreamInfo(id)->m_pHeadEntry; }
    static StreamEntry* Body(s32 id) { return gHeadManager.GetHeadStreamInfo(id)->m_pBodyEntry; }
    // Walks the m_pNext links from the front, so the names come out in priority order; an empty
    // list gives an empty vector.
    static Strings Names(const StreamEntry* list) {
        Strings names;
        for (; list != nullptr; list = list->m_pNext) {
            names.emplace_back(list->m_StreamName);
        }
        return names;
    }
    // The file and priority each head slot was asked for.
    static std::vector<std::pair<std::string, s32>> HeadSlots() {
        std::vector<std::pair<std::string, s32>> slots;
        const HeadSlotGroupManager& group = HeadSlotManager::It().Group();
        for (int i = 0; i < group.GetSlotNum(); ++i) {
            const auto* slot = group.GetVirtualSlot(i);
            // The slots give the file name in lower case, while the entries keep
            // "Characters/Head02", so the expected strings differ from those in the lists.
            slots.emplace_back(slot->mDesiredFileName.GetFileName(), slot->mDesiredPriority);
        }
        return slots;
    }
};

TEST_F(HeadManagerTest, TableBuildsPairedEntries) {
    // The table holds ids 0 to 153, and the entry after them is marked with character id -1. That
    // makes 154 the first id for which the lookup gives null.
    EXPECT_EQ(gHeadManager.m_NumHeadStreamInfoEntries, 154u);
    EXPECT_EQ(g_HeadStreamData[154].m_CharacterId, -1);
    EXPECT_EQ(gHeadManager.m_NumHeadStreams, 26u);
    EXPECT_EQ(gHeadManager.m_NumBodyStreams, 24u);
    EXPECT_EQ(Head(3)->m_PairedEntry, Body(3));
    EXPECT_EQ(Body(3)->m_StreamHash, ELFHASH::BuildHash("Characters/Body03"));
    EXPECT_EQ(Body(25), Body(1)) << "a body shared by two characters is one entry";
    EXPECT_EQ(Body(1)->m_HighestImportance, 3) << "the highest importance of its characters";
    EXPECT_EQ(Head(1)->m_SetToLoad, SET_UNLOAD);
    // -100 marks an entry nobody has requested; the decay test finds an entry back at this value
    // once it has left the list.
    EXPECT_EQ(Head(1)->m_FloatingPriority.m_RequestFactor, -100.0f);
    EXPECT_EQ(gHeadManager.GetHeadStreamInfo(154), nullptr);
    EXPECT_EQ(gHeadManager.GetHeadStreamInfo(-1), nullptr);

    // Ids 0 and above 153 are ignored; a generic character has no streams.
    gHeadManager.ForceHeadLoad(CharacterId::CHARACTER_NONE, false);
    gHeadManager.ForceHeadLoad(static_cast<ECharacterId>(154), false);
    // Unlike 154, id 100 lies inside the table, so it is ignored for its lack of streams and not
    // for its range.
    gHeadManager.ForceHeadLoad(static_cast<ECharacterId>(100), false);
    EXPECT_EQ(gHeadManager.m_pHeadList, nullptr);
    EXPECT_EQ(gHeadManager.m_pBodyList, nullptr);
}

TEST_F(HeadManagerTest, BetterThanOrdersWithinTheBand) {
    const auto entry = [](float request, s32 importance, bool paired, float distance, SetToLoadStatus state) {
        StreamEntry e;
        // The priority takes the distance first and the request factor second, the reverse of this
        // helper's own parameters.
        e.m_FloatingPriority = {distance, request};
        e.m_HighestImportance = importance;
        e.m_PairedEntry = paired ? &e : nullptr;
        e.m_SetToLoad = state;
        return e;
    };
    // The band lies between the tested gaps: 1.0 against 0.85 differs by 0.15 and decides at once,
    // while 0.95 against 1.0 differs by 0.05 and leaves the choice to importance. Several rows
    // give the losing side better values in the later criteria, so that a wrong order of
    // comparisons shows. The loaded and unloaded pair is tried both ways round, since a sort needs
    // the two answers to agree.
    struct Case {
        const char* what;
        StreamEntry a;
        StreamEntry b;
        bool better;
    } cases[] = {
        {"request factor beyond the band", entry(1.0f, 0, false, 50, SET_UNLOAD), entry(0.85f, 9, true, 1, SET_UNLOAD), true},
        {"the other's beyond the band", entry(0.85f, 9, true, 1, SET_UNLOAD), entry(1.0f, 0, false, 50, SET_UNLOAD), false},
        {"within the band importance wins", entry(0.95f, 2, false, 50, SET_UNLOAD), entry(1.0f, 1, true, 1, SET_UNLOAD), true},
        {"then pairing", entry(1.0f, 1, true, 50, SET_UNLOAD), entry(1.0f, 1, false, 1, SET_UNLOAD), true},
        {"then distance", entry(1.0f, 1, true, 1, SET_UNLOAD), entry(1.0f, 1, true, 2, SET_UNLOAD), true},
        {"loaded at 10 before unloaded at 2", entry(1.0f, 1, true, 10, SET_LOADED), entry(1.0f, 1, true, 2, SET_UNLOAD), true},
        {"unloaded at 2 not before loaded at 10", entry(1.0f, 1, true, 2, SET_UNLOAD), entry(1.0f, 1, true, 10, SET_LOADED), false},
        {"a failed stream never", entry(1.0f, 9, true, 0, SET_LOAD_FAILED), entry(0.0f, 0, false, 9, SET_UNLOAD), false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(HeadManager::BetterThan(c.a, c.b), c.better) << c.what;
    }
}

// Requests sort into the list; characters seen near the camera come first.
TEST_F(HeadManagerTest, RequestsSortTheLists) {
    CameraManager camera;
    // With the camera at the origin, the squared distances are 30 x 30 = 900 for the far character
    // and 3 x 3 = 9 for the near one.
    camera.m_LastNonDebugCamCameraPosition = cVector(0.0f, 0.0f, 0.0f);
    Hybrid far;
    Hybrid near;
    far.mPosition.SetAxisW(cVector(30.0f, 0.0f, 0.0f, 1.0f));
    near.mPosition.SetAxisW(cVector(3.0f, 0.0f, 0.0f, 1.0f));
    GroperSet gropers;
    const cHybridGenericHeads::ForceGenericHeadAttributes random;
    // Ids 13 and 14 share importance 1; 5 has importance 2.
    EXPECT_FALSE(gHeadManager.UpdateHeadRequest(static_cast<ECharacterId>(13), &far, false, false, gropers, random));
    // Request factor and importance are equal for 13 and 14, so the distance decides, and 14 goes
    // ahead although it was requested later.
    gHeadManager.UpdateHeadRequest(static_cast<ECharacterId>(14), &near, false, false, gropers, random);
    EXPECT_EQ(Names(gHeadManager.m_pHeadList), (Strings{"Characters/Head14", "Characters/Head13"}));
    EXPECT_FLOAT_EQ(Head(14)->m_FloatingPriority.m_DistSquaredFromCamera, 9.0f);
    EXPECT_EQ(Head(14)->m_FloatingPriority.m_RequestFactor, 1.0f);
    // The factor of 0.4 is far outside the band around 1.0, so the higher importance of 5 does not
    // count yet.
    gHeadManager.UpdateHeadRequest(static_cast<ECharacterId>(5), &far, true, false, gropers, random);
    EXPECT_EQ(Names(gHeadManager.m_pHeadList), (Strings{"Characters/Head14", "Characters/Head13", "Characters/Head05"}))
        << "a first request (0.4) stays behind full requests";
    // Now all three factors are 1.0 and importance 2 beats importance 1, although 5 is seen from
    // as far away as 13.
    gHeadManager.UpdateHeadRequest(static_cast<ECharacterId>(5), &far, false, false, gropers, random);
    EXPECT_EQ(Names(gHeadManager.m_pHeadList), (Strings{"Characters/Head05", "Characters/Head14", "Characters/Head13"}));
    EXPECT_EQ(Names(gHeadManager.m_pBodyList), (Strings{"Characters/Body05", "Characters/Body14", "Characters/Body13"}));

    // The switched-off form lowers a first request to 0.2 and leaves a full request alone.
    gHeadManager.ForceHeadLoad(static_cast<ECharacterId>(20), true);
    // Both characters get the same call, but only 20 is still a first request, so only its factor
    // may drop.
    gHeadManager.CharacterSwitchedOffWhileLoading(static_cast<ECharacterId>(20), far);
    gHeadManager.CharacterSwitchedOffWhileLoading(static_cast<ECharacterId>(14), far);
    EXPECT_FLOAT_EQ(Head(20)->m_FloatingPriority.m_RequestFactor, 0.2f);
    EXPECT_EQ(Head(14)->m_FloatingPriority.m_RequestFactor, 1.0f);
    EXPECT_FLOAT_EQ(Head(14)->m_FloatingPriority.m_DistSquaredFromCamera, 1.0f) << "the smaller distance is kept";
}

// Unrequested, a planned entry leaves the list once its request factor has decayed from 1 to 0.
TEST_F(HeadManagerTest, DecayDropsAnEntryAfterAHundredSteps) {
    gHeadManager.ForceHeadLoad(static_cast<ECharacterId>(7), false);
    // Planning once moves the entry on to SET_LOAD_REQUEST, so the decay below is tested on a
    // planned entry and not on one that merely waits in the list.
    gHeadManager.ReEvaluateHeadAndBodyRequests();
    ASSERT_EQ(Head(7)->m_SetToLoad, SET_LOAD_REQUEST);
    int steps = 0;
    // The limit of 200 ends the loop should the entry never leave the list; the range check after
    // it would then fail.
    while (gHeadManager.m_pHeadList != nullptr && steps < 200) {
        gHeadManager.SimUpdate(cTime(0));
        ++steps;
        if (steps == 1) {
            EXPECT_FLOAT_EQ(Head(7)->m_FloatingPriority.m_DistSquaredFromCamera, 1.1f);
        }
    }
    // Going from 1 to 0 in a hundred steps means about 0.01 each. Such steps are not exact in
    // floating point, so one step more is accepted.
    EXPECT_GE(steps, 100);
    EXPECT_LE(steps, 101);
    // 1000 is the sort order of an entry that is in no list, well behind the places counted from
    // 1.
    EXPECT_EQ(Head(7)->m_SortOrder, 1000);
    EXPECT_EQ(Head(7)->m_FloatingPriority.m_RequestFactor, -100.0f);
    EXPECT_EQ(gHeadManager.m_pBodyList, nullptr);
}

// Four heads for three slots: the best three are asked for from base + 4 x 3 down by 4; the fourth is
// unloaded. Bodies are numbered in list order and asked for at the group's base priority.
TEST_F(HeadManagerTest, PlanningFillsTheSlots) {
    // The ids are given out of order to show that the list sorts them. 13 and 14 have equal
    // importance and keep the order in which they were asked for.
    for (s32 id : {13, 2, 6, 14}) {
        gHeadManager.ForceHeadLoad(static_cast<ECharacterId>(id), false);
    }
    ASSERT_EQ(Names(gHeadManager.m_pHeadList),
              (Strings{"Characters/Head02", "Characters/Head06", "Characters/Head13", "Characters/Head14"}));
    // With three slots the priorities start at 500 + 4 x 3 = 512 and go on with 508 and 504, so an
    // earlier head is always the more urgent one.
    gHeadManager.LoadUpdate(cTime(0));
    EXPECT_EQ(HeadSlots(), (std::vector<std::pair<std::string, s32>>{{"characters/head02", kHeadBasePriority + 12},
                                                                     {"characters/head06", kHeadBasePriority + 8},
                                                                     {"characters/head13", kHeadBasePriority + 4}}));
    EXPECT_EQ(Head(2)->m_SetToLoad, SET_LOAD_REQUEST);
    EXPECT_EQ(Head(14)->m_SetToLoad, SET_UNLOAD) << "the excess head";
    // The head slots have only recorded their requests, so the heads are pending and none counts
    // as loaded.
    EXPECT_TRUE(gHeadManager.IsLoadPending());
    EXPECT_FALSE(gHeadManager.IsHeadLoaded(static_cast<ECharacterId>(2)));

    EXPECT_EQ(Body(2)->m_SortOrder, 1);
    EXPECT_EQ(Body(14)->m_SortOrder, 4);
    BodySlotManager bodies;
    // Unlike the heads, the bodies are not placed by LoadUpdate in this test: the manager has to
    // be initialised and enabled, and Process then asks the body policy.
    bodies.Init();
    bodies.Enable(true);
    bodies.Process();
    const auto* first = bodies.mGroup.GetVirtualSlot(0);
    EXPECT_STREQ(first->mDesiredFileName.GetFileName(), "characters/body02");
    EXPECT_EQ(first->mDesiredPriority, kBodyBasePriority);
    // The bodies stand at SET_LOADED right after Process, with no request state to be seen in
    // between as there is for the heads.
    EXPECT_EQ(Body(2)->m_SetToLoad, SET_LOADED);
    EXPECT_EQ(Body(6)->m_SetToLoad, SET_LOADED);
    EXPECT_EQ(Body(13)->m_SetToLoad, SET_UNLOAD) << "no body slot left";
    // The callback works as a sort comparison on the list places: body 2 is first, 6 second and 13
    // third, so 2 against 6 is negative and 13 against 6 positive.
    EXPECT_EQ(HeadSlotManager::BodySlotCallback(Body(2), Body(2)), 0);
    EXPECT_LT(HeadSlotManager::BodySlotCallback(Body(2), Body(6)), 0);
    EXPECT_GT(HeadSlotManager::BodySlotCallback(Body(13), Body(6)), 0);
    // The local manager is closed here, before TearDown resets the slot groups it was working
    // with.
    bodies.UnInit();
}

// While a level loads, planning waits for the load's step 15.
TEST_F(HeadManagerTest, NoPlanningWhileLoadingExceptAtStep15) {
    // The flow controller is never handed to the head manager, yet its state governs LoadUpdate,
    // so it has to exist for the whole loop.
    GameFlowStateController flow;
    gHeadManager.ForceHeadLoad(static_cast<ECharacterId>(3), false);
    // The first row shows that step 15 alone is not enough: it counts only in the level-loading
    // state. Once the game runs, the step number no longer matters.
    struct Step {
        GameFlowStateId state;
        u32 loadStep;
        bool plans;
    } steps[] = {
        {GAMESTATE_ENTER_LOADING, 15, false},
        {GAMESTATE_LOAD_LEVEL, 14, false},
        {GAMESTATE_LOAD_LEVEL, 15, true},
        {GAMESTATE_GAME_RUNNING, 0, true},
    };
    for (const Step& step : steps) {
        // A planned row leaves the entry at SET_LOAD_REQUEST, so it is set back each time;
        // otherwise a later row would pass on the result of an earlier one.
        Head(3)->m_SetToLoad = SET_UNLOAD;
        flow.SetState(step.state);
        // The step is written after the state change, so that LoadUpdate reads the number of this
        // row.
        flow.m_LoadLevelState.m_Step = step.loadStep;
        gHeadManager.LoadUpdate(cTime(0));
        EXPECT_EQ(Head(3)->m_SetToLoad == SET_UNLOAD, !step.plans) << step.state << " step " << step.loadStep;
    }
}

}  // namespace
