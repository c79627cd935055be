// World streaming over a temporary disc folder: the streaming module's update rule, the zone manager's
// tracked zone, priorities and slot choice, zone stream names and file substitutes, and the event slots.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../../../../x-platform/packages/morwel_SAS/tests/sas_streaming_fixture.h"
#include "Common/PlatformTraceCapture.h"
#include "carrousel/CarrouselManager.h"
#include "carrousel/CarrouselStreamingPolicyManager.h"
#include "chapter_manager/ChapterManager.h"
#include "audio/AudioHelper.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"
#include "script_manager/ScriptManager.h"
#include "cRenderFrameWork.h"
#include "hybrid_system/Hybrid.h"
#include "loading_screen/LoadingScreenModule.h"
#include "modules/Locale/Locale.h"
#include "platform/os.h"
#include "presentation/EventHandler.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "rewards/BadgeManager.h"
#include "streaming/QDEventSlotManager.h"
#include "streaming/QDStreamManagerModule.h"
#include "streaming/QDZoneManager.h"
#include "testing/carrousel_writer.h"
#include "testing/level_writer.h"

namespace {

using SAS::FileName;
using SAS::SlotGroupId;
using Visibility::Zone;

// Counts the passes of the manager it is put into.
class CountingPolicy : public SAS::iPolicy {
public:
    void AllocateSlots(SAS::iPolicyManager*) override { ++passes; }
    int passes = 0;
};

class ZoneManagerTest : public SasTest::StreamingFixture {
protected:
    void SetUp() override {
        StreamingFixture::SetUp();
        DefineSlots({{SlotGroupId("SSGLevel"), 950, 0x8000, 1, 0, 0},
                     {SlotGroupId("SSGGame"), 950, 0x2000, 4, 0, 0},
                     {SlotGroupId("SSGEvent"), 900, 0x2000, 2, 0, 0},
                     {SlotGroupId("SSGAudio"), 200, 0x2000, 2, 0, 0},
                     {SlotGroupId("SSGDprGlobal"), 950, 0x2000, 1, 0x2000, 0}});
        module.PreInit(nullptr);
        module.Init();
    }
    void TearDown() override {
        module.DeInit();
        QDZoneManager::ResetForTests();
        QDEventSlotManager::ResetForTests();
        audio::CarrouselStreamingPolicyManager::ResetForTests();
        StreamingFixture::TearDown();
    }

    // Streams "castle" with zones lobby, hall, roof and cellar (one cell each), plus `extraZones` more.
    bool LoadLevel(int extraZones = 0) {
        Testing::LevelWriter level;
        for (const char* zone : {"Lobby", "Hall", "Roof", "cutscenes/zones/intro"}) {
            const int cell = level.AddCell(std::string(zone) + "-cell", 0, 0, 0, 10, 10, 10);
            level.AddZone(zone, {cell});
        }
        for (int i = 0; i < extraZones; ++i) {
            level.AddZone("extra" + std::to_string(i), {});
        }
        Testing::AssetFileWriter stream;
        stream.Group("ZDFR").Asset("castle.zdf", "ZDFR", level.Build("castle"));
        WriteStream("castle.rpk", stream);
        SAS::Slot* slot = SlotOf("SSGLevel", 0);
        return SAS::SlotLoad(slot->GetSlotId(), "castle.str", nullptr, nullptr) &&
               StepUntil([slot] { return slot->GetState() == SAS::ssReady; }) &&
               Visibility::VisibilityModule::msSingleton.mLevel != nullptr;
    }
    static Zone* ZoneNamed(const char* name) { return Visibility::VisibilityModule::msSingleton.FindZone(name); }
    static std::string StreamName(const Zone* zone, int size = 256) {
        std::vector<char> out(static_cast<std::size_t>(size), 'x');
        zones().GenerateStreamNameForZone(out.data(), size, zone);
        return out.data();
    }
    static QDZoneSlotGroupManager& zones() { return *QDZoneManager::It().GetSlotGroupManager(); }
    // One zone pass as the policies run it.
    static std::vector<int> Pass(const std::vector<const Zone*>& wanted) {
        QDZoneManager& manager = QDZoneManager::It();
        manager.BeginAllocateSlots();
        manager.BeginAllocatingPolicy(manager.GetPolicy(QDZoneManager::piDummy));
        std::vector<int> slots;
        for (const Zone* zone : wanted) {
            slots.push_back(manager.AllocateSlot(zone, SAS::kGroupBasePriority));
        }
        manager.FinishAllocatingSlots();
        return slots;
    }

    QDStreamManagerModule& module = QDStreamManagerModule::It();
};

// A logic step decides once: SimUpdate processes every manager and the LoadUpdate after it does not;
// LoadUpdates with no SimUpdate between them each process.
TEST_F(ZoneManagerTest, ModuleProcessesOncePerStepAndOnEveryBarePoll) {
    CountingPolicy counter;
    SAS::PolicyTracker& tracker = QDEventSlotManager::It().GetPolicies()[QDEventSlotManager::piDummy];
    SAS::iPolicy* dummy = tracker.mPolicy;
    tracker.mPolicy = &counter;
    const cTime now{};
    module.SimUpdate(now);
    module.LoadUpdate(now);
    EXPECT_EQ(counter.passes, 1);
    EXPECT_EQ(module.mFrameCounter, 1u);
    module.LoadUpdate(now);
    module.LoadUpdate(now);
    EXPECT_EQ(counter.passes, 3);
    EXPECT_EQ(module.mFrameCounter, 1u);
    tracker.mPolicy = dummy;

    EXPECT_STREQ(module.GetpModuleName(), "QDStreamManager");
    EXPECT_EQ(module.GetPriority(), -100);
    EXPECT_FALSE(QDZoneManager::It().IsEnabled()) << "zones stream only once a chapter enables them";
    EXPECT_TRUE(QDEventSlotManager::It().IsEnabled());
    EXPECT_EQ(QDEventSlotManager::It().GetEventSlotNum(), 2);
}

// A tracked-zone request is applied by the next Process, and records the streaming step it came in.
TEST_F(ZoneManagerTest, TrackedZoneChangesAtTheNextProcess) {
    ASSERT_TRUE(LoadLevel());
    QDZoneManager& manager = QDZoneManager::It();
    module.SimUpdate(cTime{});
    manager.SetTrackedZone(ZoneNamed("hall"));
    EXPECT_EQ(manager.GetTrackedZone(), nullptr);
    EXPECT_EQ(manager.mNextTrackedZoneFrame, 1u);
    manager.Process();
    EXPECT_EQ(manager.GetTrackedZone(), ZoneNamed("hall"));
    manager.SetTrackedZone(nullptr);
    EXPECT_EQ(manager.GetTrackedZone(), ZoneNamed("hall"));
    manager.Process();
    EXPECT_EQ(manager.GetTrackedZone(), nullptr);
}

// Records the files a policy asks for.
class RecordingPolicyManager : public SAS::iPolicyManager {
public:
    RecordingPolicyManager() : iPolicyManager(nullptr) {}
    int GetPolicyNum() const override { return 0; }
    SAS::PolicyTracker* GetPolicies() const override { return nullptr; }
    int AllocateSlot(const FileName& name, int priority, void*) override {
        files.emplace_back(name.GetFileName());
        priorities.push_back(priority);
        return 0;
    }
    std::vector<std::string> files;
    std::vector<int> priorities;
};

// The tracked zone's effect carrousel has its first two slots' files asked for in the audio slot group,
// never the third; without a tracked zone, or with no carrousel of that zone, nothing is asked for.
TEST_F(ZoneManagerTest, CarrouselPolicyAsksForTheTrackedZonesFirstTwoSlots) {
    ASSERT_TRUE(LoadLevel());
    Testing::CarrouselWriter fx;
    fx.name = "hall-fx";
    fx.parentStream = "Hall";
    fx.Slot("wind", "audio/hall").Slot("drips", "audio/hall").Slot("bells", "audio/hall");
    const std::vector<u8> file = fx.Write();
    CarrouselManager& carrousels = TheCarrouselManager();
    carrousels.Reset();
    carrousels.Init(const_cast<u8*>(file.data()), static_cast<u32>(file.size()), nullptr);
    audio::AudioCarrouselPolicy policy;
    RecordingPolicyManager recorder;

    policy.AllocateSlots(&recorder);
    EXPECT_TRUE(recorder.files.empty());
    QDZoneManager::It().SetTrackedZone(ZoneNamed("Roof"));
    QDZoneManager::It().Process();
    policy.AllocateSlots(&recorder);
    EXPECT_TRUE(recorder.files.empty());

    QDZoneManager::It().SetTrackedZone(ZoneNamed("Hall"));
    QDZoneManager::It().Process();
    policy.AllocateSlots(&recorder);
    EXPECT_EQ(recorder.files, (std::vector<std::string>{"audio/hall/wind.str", "audio/hall/drips.str"}));
    EXPECT_EQ(recorder.priorities, (std::vector<int>{static_cast<int>(0x80000000u), static_cast<int>(0x80000000u)}));
    EXPECT_EQ(audio::CarrouselStreamingPolicyManager::It().GetSlotGroupManager()->GetSlotGroupId(), SlotGroupId("SSGAudio"));
    carrousels.DeInit(const_cast<u8*>(file.data()), 0, nullptr);
}

// Zones of one pass get the base priority and then 4 less each; a zone already in slot 1 that is asked
// for first takes slot 0, since slot 1 was not claimed yet in that pass.
TEST_F(ZoneManagerTest, PassesGiveFallingPrioritiesAndClaimSlotsInOrder) {
    ASSERT_TRUE(LoadLevel(1));
    QDZoneManager& manager = QDZoneManager::It();
    const Zone* lobby = ZoneNamed("lobby");
    const Zone* hall = ZoneNamed("hall");
    const Zone* roof = ZoneNamed("roof");
    EXPECT_EQ(Pass({lobby, hall, roof}), (std::vector<int>{0, 1, 2}));
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(zones().GetDesiredZone(i)->mPriority, 950 - 4 * i) << i;
    }
    EXPECT_EQ(manager.GetPolicies()[0].mSlotMask, 0x7u);

    EXPECT_EQ(Pass({hall, lobby}), (std::vector<int>{0, 1}));
    EXPECT_EQ(zones().GetDesiredZone(0)->mDesiredZone, hall);
    EXPECT_EQ(zones().GetDesiredZone(1)->mDesiredZone, lobby);

    // A null zone gets nothing; a fifth zone in a group of four gets no slot but its mask bit.
    manager.GetPolicies()[0].mSlotMask = 0;
    EXPECT_EQ(Pass({nullptr, lobby, hall, roof, ZoneNamed("cutscenes/zones/intro"), ZoneNamed("extra0")}),
              (std::vector<int>{-1, 0, 1, 2, 3, -1}));
    EXPECT_EQ(Pass({lobby, hall, roof, lobby, hall}), (std::vector<int>{0, 1, 2, 0, 1}));
    EXPECT_EQ(manager.GetPolicies()[0].mSlotMask, 0x1Fu);
    manager.BeginAllocateSlots();
    EXPECT_EQ(manager.AllocateSlot(roof, 7), 0);
    EXPECT_EQ(zones().GetDesiredZone(0)->mPriority, 7) << "a given priority is kept";
}

TEST_F(ZoneManagerTest, StreamNamesOfZones) {
    ASSERT_TRUE(LoadLevel());
    const Zone* lobby = ZoneNamed("lobby");
    EXPECT_EQ(StreamName(lobby), "") << "no level named";
    QDZoneManager::It().SetLevelName("Global");
    const struct {
        const Zone* zone;
        int size;
        const char* name;
    } cases[] = {
        {lobby, 256, "Chapters/Global/Zones/Lobby.str"},
        {ZoneNamed("cutscenes/zones/intro"), 256, "Chapters/Global/cutscenes/zones/intro.str"},
        {nullptr, 256, ""},
        {lobby, 16, "Chapters/Global"},
        {lobby, 30, "Chapters/Global/Zones/Lobby.s"},
        {lobby, 1, ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(StreamName(c.zone, c.size), c.name) << c.size;
    }
    // Shadow zones have no streams: the caller's text stays unless there is no zone or level.
    char shadow[8] = "kept";
    zones().GenerateStreamNameForShadowZone(shadow, 8, lobby);
    EXPECT_STREQ(shadow, "kept");
    zones().GenerateStreamNameForShadowZone(shadow, 8, nullptr);
    EXPECT_STREQ(shadow, "");

    QDZoneManager::It().SetLevelName(std::string(200, 'L').c_str());
    EXPECT_EQ(std::string(zones().GetLevelName()), std::string(127, 'L'));
    QDZoneManager::It().SetLevelName(nullptr);
    EXPECT_STREQ(zones().GetLevelName(), "");
}

// A substitute names the zone's file and finds the zone under that name in any case; a zone in a slot
// reloads it with the new file at once.
TEST_F(ZoneManagerTest, SubstitutesRenameAndReloadZones) {
    QDZoneManager& manager = QDZoneManager::It();
    manager.SetZoneFileSubstitute(nullptr, "nothing");
    EXPECT_EQ(manager.FindZone("NOTHING"), nullptr);
    ASSERT_TRUE(LoadLevel(130));
    manager.SetLevelName("castle");
    Zone* hall = ZoneNamed("hall");
    Zone* roof = ZoneNamed("roof");
    Pass({hall});
    Step();  // places the hall in a slot
    const SAS::Slot* hallSlot = SlotOf("SSGGame", zones().GetDesiredZone(0)->mAssignedSlot);
    ASSERT_NE(hallSlot, nullptr);
    EXPECT_EQ(hallSlot->GetDesiredFileName(), FileName("Chapters/castle/Zones/Hall.str").GetHash());

    manager.SetZoneFileSubstitute(hall, "hall_duel");
    EXPECT_EQ(hallSlot->GetDesiredFileName(), FileName("Chapters/castle/Zones/hall_duel.str").GetHash())
        << "the slot reloads with the substitute";
    manager.SetZoneFileSubstitute(roof, "roof_night");
    EXPECT_STREQ(manager.GetZoneFileSubstitute(roof), "roof_night");
    EXPECT_STREQ(manager.GetZoneFileSubstitute("ROOF"), "roof_night");
    EXPECT_EQ(zones().FindSlotIndx(roof), -1) << "recorded only";

    EXPECT_EQ(manager.FindZone("HALL_DUEL"), hall);
    EXPECT_EQ(manager.FindZone("Roof_Night"), roof);
    EXPECT_EQ(manager.FindZone("roof"), roof);
    EXPECT_EQ(manager.FindZone("roof_nigh"), nullptr);
    EXPECT_EQ(manager.FindZone(""), nullptr);
    EXPECT_EQ(manager.FindZone(nullptr), nullptr);

    // Zones from index 128 on carry no substitute.
    Zone* far = ZoneNamed("extra125");
    ASSERT_NE(far, nullptr);
    EXPECT_EQ(far->GetIndex(), 129u);
    manager.SetZoneFileSubstitute(far, "far_away");
    EXPECT_EQ(manager.GetZoneFileSubstitute(far), nullptr);
    EXPECT_EQ(manager.FindZone("far_away"), nullptr);

    manager.ResetZoneFileSubstitutes();
    EXPECT_EQ(manager.FindZone("HALL_DUEL"), nullptr);
}

// Event streams are asked for by name, reported loaded by hash, and emptied all at once.
TEST_F(ZoneManagerTest, EventStreamsLoadAndUnload) {
    Testing::AssetFileWriter writer;
    writer.Asset("badges.tst", "TST", std::vector<std::uint8_t>(64, 1));
    WriteStream("Events/Badges.rpk", writer);
    QDEventSlotManager& events = QDEventSlotManager::It();
    const FileName badges("Events/Badges.str");
    EXPECT_FALSE(events.IsEventStreamLoaded(badges.GetHash()));
    events.BeginAllocateSlots();
    EXPECT_EQ(events.AllocateSlot(badges, SAS::kGroupBasePriority, nullptr), 0);
    events.FinishAllocatingSlots();
    Step();
    EXPECT_TRUE(events.IsBusy());
    ASSERT_TRUE(StepUntil([&] { return events.IsEventStreamLoaded(badges.GetHash()); }));
    EXPECT_FALSE(events.IsBusy());
    events.UnloadAllEventSlots();
    EXPECT_FALSE(events.IsEventStreamLoaded(badges.GetHash()));
}

// [SECTION] Loading screen

class LoadingScreenTest : public ZoneManagerTest {
protected:
    void SetUp() override {
        ZoneManagerTest::SetUp();
        screen.Init();
        screen.mProblemStarTime = cTime{};
        flow.SetState(GAMESTATE_GAME_RUNNING);
    }
    void TearDown() override {
        Visibility::CVisibilityCull::mvisiblecells = Visibility::CellMask();
        Visibility::CVisibilityCull::bcullenable = true;
        ZoneManagerTest::TearDown();
    }
    bool Decide(s32 ms) {
        sRenderScene scene{};
        screen.RenderUpdate(scene, cTime{ms * 3});
        return screen.mLoadingScreenNeeded;
    }
    static void See(const char* zone) {
        Visibility::CVisibilityCull::mvisiblecells = Visibility::VisibilityModule::msSingleton.ToCellMask(ZoneNamed(zone));
    }

    GameFlowStateController flow;
    LoadingScreenModule& screen = LoadingScreenModule::It();
};

// Seeing a cell of the tracked zone that is not resident raises the flag only after more than a second
// without a frame in which every visible cell was resident; outside the running state, or with no tracked
// zone, nothing is decided.
TEST_F(LoadingScreenTest, FlagRisesAfterMoreThanASecondOfMissingCells) {
    ASSERT_TRUE(LoadLevel());
    QDZoneManager& zones = QDZoneManager::It();
    See("Hall");
    EXPECT_FALSE(Decide(5000)) << "no tracked zone";
    zones.SetTrackedZone(ZoneNamed("Hall"));
    zones.Process();
    EXPECT_FALSE(Decide(1000)) << "exactly one second after the start time";
    EXPECT_TRUE(Decide(1001));
    flow.SetState(GAMESTATE_GUI_CONTROL_GAME_PAUSED);
    EXPECT_TRUE(Decide(1002)) << "kept outside the running state";
    See("Lobby");
    EXPECT_TRUE(Decide(5000)) << "kept outside the running state";
    flow.SetState(GAMESTATE_GAME_RUNNING);
    EXPECT_FALSE(Decide(5000)) << "the tracked zone is not in sight";
    Visibility::CVisibilityCull::bcullenable = false;
    See("Hall");
    EXPECT_FALSE(Decide(9000)) << "no culling, no decision";
    Visibility::CVisibilityCull::bcullenable = true;

    // Once every visible cell is resident the start time follows the render time.
    zones.SetLevelName("castle");
    zones.Enable(true);
    Testing::AssetFileWriter writer;
    writer.Asset("hall.tst", "TST", std::vector<std::uint8_t>(64, 2));
    WriteStream("Chapters/castle/Zones/Hall.rpk", writer);
    Pass({ZoneNamed("Hall")});
    ASSERT_TRUE(StepUntil([&] { return zones.IsZoneResident(ZoneNamed("Hall"), true); }));
    EXPECT_FALSE(Decide(10000));
    EXPECT_EQ(screen.mProblemStarTime.mTicks, 30000);
    See("Roof");
    zones.SetTrackedZone(ZoneNamed("Roof"));
    zones.Process();
    EXPECT_FALSE(Decide(11000));
    EXPECT_TRUE(Decide(11001));
}

TEST_F(LoadingScreenTest, ExternalRequestRaisesTheFlagOnce) {
    ASSERT_TRUE(LoadLevel());
    QDZoneManager::It().SetTrackedZone(ZoneNamed("Lobby"));
    QDZoneManager::It().Process();
    screen.TurnOnLoadingScreen(true);
    flow.SetState(GAMESTATE_LOAD_LEVEL);
    EXPECT_FALSE(Decide(0)) << "waits for the running state";
    flow.SetState(GAMESTATE_GAME_RUNNING);
    EXPECT_TRUE(Decide(0));
    EXPECT_FALSE(Decide(0)) << "once";
}

// [SECTION] Badges

// A stand-in for the badge screen entity of the presentation.
class NamedEntity : public Hybrid {
public:
    explicit NamedEntity(const char* name) {
        const u32 size = static_cast<u32>(std::strlen(name)) + 1;
        auto* text = static_cast<char*>(OSAllocFromMEM2ArenaLo(size, 4));
        std::memcpy(text, name, size);
        mpEntityName = text;
    }
};

class BadgeTest : public ZoneManagerTest {
protected:
    void SetUp() override {
        ZoneManagerTest::SetUp();
        sCommands.clear();
        Presentation::EventHandler::SetCommandTable(kCommands, 2);
        badges.Init();
        badges.mIsModuleDisabled = false;
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        SetClock(0);
    }
    void TearDown() override {
        Presentation::EventHandler::SetCommandTable(nullptr, 0);
        for (BadgeInfo& badge : badges.mBadgeInfo) {
            badge = BadgeInfo();
        }
        badges.mBadgeScreen.UnRegister();
        badges.meBadgeState = EBADGESTATE_INACTIVE;
        SetClock(0);
        ZoneManagerTest::TearDown();
    }
    static void SetClock(s32 ms) { Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime{ms * 3}; }
    void StepAt(s32 ms) {
        SetClock(ms);
        badges.SimUpdate(cTime{ms * 3});
    }
    static bool Record(const char* prefix, const char* arguments) {
        sCommands.push_back(std::string(prefix) + arguments);
        return true;
    }
    static inline std::vector<std::string> sCommands;
    static constexpr Presentation::EventHandler::CommandRow kCommands[] = {
        {"Presentation.Screens.ActivateScreenNoFocus", [](const char* a) { return Record("on ", a); }},
        {"Presentation.Screens.DeactivateScreenNoFocus", [](const char* a) { return Record("off ", a); }},
    };

    cBadgeManager& badges = gBadgeManager;
};

// Pending badges wait for the badge stream, then each is shown for three seconds, in badge order; with
// none left the manager goes back to rest and then disables itself.
TEST_F(BadgeTest, PendingBadgesShowInOrderOnceTheStreamIsLoaded) {
    NamedEntity screen("ScreenBadgeOSD");
    badges.mBadgeScreen.Register(&screen);
    for (int id : {17, 2, 30}) {
        badges.mBadgeInfo[id].pending = true;
    }
    badges.meBadgeState = EBADGESTATE_DISPATCH_NEXT;
    StepAt(0);
    EXPECT_EQ(badges.meBadgeState, EBADGESTATE_DISPATCH_NEXT) << "waiting for the stream";
    EXPECT_TRUE(sCommands.empty());

    Testing::AssetFileWriter writer;
    writer.Asset("badges.tst", "TST", std::vector<std::uint8_t>(64, 1));
    WriteStream("Events/Badges.rpk", writer);
    BadgesEventPolicy::It().Enable(true, BadgesEventPolicy::eRequest_BadgeManager);
    EXPECT_TRUE(BadgesEventPolicy::It().IsEnabled());
    QDEventSlotManager& events = QDEventSlotManager::It();
    events.BeginAllocateSlots();
    BadgesEventPolicy::It().AllocateSlots(&events);
    events.FinishAllocatingSlots();
    ASSERT_TRUE(StepUntil([&] { return events.IsEventStreamLoaded(FileName("Events/Badges.str").GetHash()); }));

    const u32 musicBefore = audio::helper::MusicEventCount();
    std::vector<std::string> shown;
    for (s32 ms = 100; ms <= 9400; ms += 100) {
        StepAt(ms);
        if (!sCommands.empty()) {
            for (const std::string& command : sCommands) {
                shown.push_back(std::to_string(ms) + " " + command);
            }
            sCommands.clear();
        }
    }
    EXPECT_EQ(shown, (std::vector<std::string>{"100 on ScreenBadgeOSD", "3100 off ScreenBadgeOSD", "3200 on ScreenBadgeOSD",
                                               "6200 off ScreenBadgeOSD", "6300 on ScreenBadgeOSD", "9300 off ScreenBadgeOSD"}));
    EXPECT_EQ(audio::helper::MusicEventCount() - musicBefore, 3u) << "a music cue per badge";
    EXPECT_EQ(audio::helper::LastMusicEvent().mEvent, audio::helper::MakeHash("Pres_BadgeReward_Short"));
    EXPECT_EQ(audio::helper::LastMusicEvent().mCategory, audio::helper::MakeHash("TqlMusic"));
    for (const BadgeInfo& badge : badges.mBadgeInfo) {
        EXPECT_FALSE(badge.pending);
    }
    EXPECT_EQ(badges.meBadgeState, EBADGESTATE_INACTIVE);
    EXPECT_FALSE(badges.mIsModuleDisabled);
    StepAt(9500);
    EXPECT_TRUE(badges.mIsModuleDisabled);
    EXPECT_FALSE(BadgesEventPolicy::It().IsEnabled()) << "its stream request released";
}

// Init binds the references and disables the module; a badge screen entity whose name is not one word
// never reaches a command line.
TEST_F(BadgeTest, InitDisablesAndBadScreenNamesAreRefused) {
    badges.Init();
    EXPECT_TRUE(badges.IsDisabled());
    EXPECT_EQ(badges.mBadgeScreen.GetHash(), ELFHASH::BuildHash("ScreenBadgeOSD"));
    EXPECT_EQ(badges.mFrontEndBadgeDetailObject.GetHash(), ELFHASH::BuildHash("FEGroperBadgeDetail"));
    badges.ActivateBadgeScreen();
    EXPECT_TRUE(sCommands.empty()) << "no screen entity";
    for (const char* name : {"Screen Badge", "Screen;\nQuit", "Screen\tX"}) {
        NamedEntity screen(name);
        badges.mBadgeScreen.Register(&screen);
        Morwel::PlatformTraceCapture trace;
        badges.ActivateBadgeScreen();
        EXPECT_TRUE(sCommands.empty()) << name;
        EXPECT_NE(trace.Text().find("refused"), std::string::npos) << name;
        badges.mBadgeScreen.UnRegister();
    }
    c360AchievementManager& achievements = g360AchievementManager;
    achievements.AwardAchievement(Achievement360::ACHIEVEMENT_NONE, 0);
    EXPECT_FALSE(achievements.HasGotAchievement(static_cast<Achievement360::EAchievement360>(3), 0));
    EXPECT_FALSE(achievements.HasGotDownloadedAchievement(static_cast<Achievement360::EAchievement360>(3)));
}

// [SECTION] Chapters

TEST(ChapterTable, IdsNamesAndRows) {
    EXPECT_EQ(ChapterId::NONE, 0);
    EXPECT_EQ(ChapterId::FRONT_END, 8);
    EXPECT_EQ(ChapterId::LANGUAGE_SELECT, 9);
    EXPECT_EQ(ChapterId::eChapterId_LIMIT, 11);
    EXPECT_STREQ(ChapterId::gChapterIdEnumNames[0], "NONE");
    EXPECT_STREQ(ChapterId::gChapterIdEnumNames[8], "FRONT_END");
    EXPECT_STREQ(ChapterId::gChapterIdEnumNames[9], "LANGUAGE_SELECT");
    EXPECT_EQ(gChapterFlow[0].m_ChapterId, ChapterId::LANGUAGE_SELECT);
    EXPECT_STREQ(gChapterFlow[0].m_pLevelName, "LanguageSelect");
    EXPECT_EQ(gChapterFlow[0].m_ChapterMissionId, 0);
    EXPECT_EQ(gChapterFlow[1].m_ChapterId, ChapterId::FRONT_END);
    EXPECT_STREQ(gChapterFlow[1].m_pLevelName, "QD_FrontEnd");
    EXPECT_EQ(gChapterFlow[1].m_ChapterMissionId, 0);

    EXPECT_EQ(ChapterData::GetChapterInfo(ChapterId::FRONT_END), &gChapterFlow[1]);
    EXPECT_EQ(ChapterData::GetChapterInfo(ChapterId::NONE), nullptr);
    EXPECT_EQ(ChapterData::GetChapterInfo("LanguageSelect"), &gChapterFlow[0]);
    EXPECT_EQ(ChapterData::GetChapterInfo("languageselect"), nullptr) << "level names match exactly";
    EXPECT_EQ(ChapterData::GetChapterInfo("Global"), nullptr);
    EXPECT_EQ(ChapterData::GetChapterInfo(static_cast<const char*>(nullptr)), nullptr);
    // A level name shared by several rows finds the first of them.
    const SChapterInfo* shared = ChapterData::GetChapterInfo(gChapterFlow[3].m_pLevelName);
    ASSERT_NE(shared, nullptr);
    EXPECT_LT(shared, &gChapterFlow[3]);
}

class ChapterTest : public ZoneManagerTest {
protected:
    void SetUp() override {
        ZoneManagerTest::SetUp();
        sCommands.clear();
        Presentation::EventHandler::SetCommandTable(kCommands, 1);
        chapters.Initialise(SlotGroupId("SSGDprGlobal"));
        flow.SetState(GAMESTATE_IDLE);
    }
    void TearDown() override {
        Presentation::EventHandler::SetCommandTable(nullptr, 0);
        ZoneManagerTest::TearDown();
    }
    static bool Record(const char* arguments) {
        sCommands.emplace_back(arguments);
        return true;
    }
    static inline std::vector<std::string> sCommands;
    static constexpr Presentation::EventHandler::CommandRow kCommands[] = {{"ChapterLoading", Record}};

    GameFlowStateController flow;
    ChapterManager chapters;
};

// A chapter is found by enumerator name, else by level name; any other name loads as a plain stream
// name after the event slots are emptied. Each enters loading with its level name and starts the
// chapter-loading presentation with the name given.
TEST_F(ChapterTest, LoadChapterByEnumeratorLevelOrStreamName) {
    const struct {
        const char* name;
        const char* level;
        ChapterId::EChapterId chapter;  // the current chapter afterwards
    } cases[] = {
        {"FRONT_END", "QD_FrontEnd", ChapterId::FRONT_END},
        {"LanguageSelect", "LanguageSelect", ChapterId::LANGUAGE_SELECT},
        {"Global", "Global", ChapterId::LANGUAGE_SELECT},
    };
    gScriptManager.SetCurrentChapter(ChapterId::NONE);
    for (const auto& c : cases) {
        flow.SetState(GAMESTATE_IDLE);
        sCommands.clear();
        FE::gCLIMenuScreenImp.m_bActive = true;  // as if opened in a build with the menu
        chapters.LoadChapter(c.name);
        EXPECT_EQ(gScriptManager.GetCurrentChapter(), c.chapter) << c.name;
        EXPECT_FALSE(FE::gCLIMenuScreenImp.m_bActive) << "the developer menu closes";
        EXPECT_EQ(flow.GetState(), GAMESTATE_ENTER_LOADING) << c.name;
        EXPECT_STREQ(flow.GetStateData().m_LoadLevelData.m_LevelName, c.level) << c.name;
        EXPECT_EQ(flow.GetStateData().m_LoadLevelData.m_LoadType, GameFlowStateController::LT_LOADING_LEVEL_ONLY);
        EXPECT_STREQ(chapters.GetCurrentChapterName(), c.name);
        EXPECT_EQ(sCommands, std::vector<std::string>{c.name}) << c.name;
    }

    // The event slots are emptied for a plain stream name.
    Testing::AssetFileWriter writer;
    writer.Asset("badges.tst", "TST", std::vector<std::uint8_t>(64, 1));
    WriteStream("Events/Badges.rpk", writer);
    QDEventSlotManager& events = QDEventSlotManager::It();
    events.BeginAllocateSlots();
    events.AllocateSlot(FileName("Events/Badges.str"), SAS::kGroupBasePriority, nullptr);
    ASSERT_TRUE(StepUntil([&] { return events.IsEventStreamLoaded(FileName("Events/Badges.str").GetHash()); }));
    chapters.LoadChapter("FRONT_END");
    EXPECT_TRUE(events.IsEventStreamLoaded(FileName("Events/Badges.str").GetHash())) << "a table chapter keeps them";
    chapters.LoadChapter("Global");
    EXPECT_FALSE(events.IsEventStreamLoaded(FileName("Events/Badges.str").GetHash()));
}

// Null changes nothing; a name that would add words or lines to the presentation command is refused.
TEST_F(ChapterTest, NullAndUnsafeNamesChangeNothing) {
    chapters.LoadChapter("Global");
    flow.SetState(GAMESTATE_GAME_RUNNING);
    sCommands.clear();
    chapters.LoadChapter(nullptr);
    for (const char* name : {"Global Quit", "Global\tX", "Global\nResumeSim", "Global\x7F"}) {
        Morwel::PlatformTraceCapture trace;
        chapters.LoadChapter(name);
        EXPECT_NE(trace.Text().find("refused"), std::string::npos) << name;
    }
    EXPECT_EQ(flow.GetState(), GAMESTATE_GAME_RUNNING);
    EXPECT_STREQ(chapters.GetCurrentChapterName(), "Global");
    EXPECT_TRUE(sCommands.empty());
}

// The chapter's stream and its localised companion go into slot 0 of the chapter group's two parts;
// the zone manager streams the level's zones from then on. Unloading empties both and the level name.
TEST_F(ChapterTest, StartLoadAndUnloadTheChapterStreams) {
    Morwel::Modules::Locale locale;
    locale.m_Language.Set("FR-FR");
    chapters.STARTLoadChapter("Global");
    EXPECT_EQ(SlotOf("SSGDprGlobal", 0)->GetDesiredFileName(), FileName("Global.str").GetHash());
    EXPECT_EQ(SlotOf("SSGDprGlobal", 0, SAS::eSST_LOCALISED)->GetDesiredFileName(),
              FileName("Global/localised/FR-FR.str").GetHash());
    EXPECT_STREQ(zones().GetLevelName(), "Global");
    EXPECT_TRUE(QDZoneManager::It().IsEnabled());
    chapters.STARTUnLoadChapter();
    EXPECT_TRUE(SlotOf("SSGDprGlobal", 0)->GetDesiredFileName().IsEmpty());
    EXPECT_TRUE(SlotOf("SSGDprGlobal", 0, SAS::eSST_LOCALISED)->GetDesiredFileName().IsEmpty());
    EXPECT_STREQ(zones().GetLevelName(), "");
}

}  // namespace
