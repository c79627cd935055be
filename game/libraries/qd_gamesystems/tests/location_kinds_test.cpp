// Location volumes, the game start and cutscene preload regions as entity files place them: the
// class-wide location bookkeeping driven by trigger mail, the older volume's screen commands, the wait
// before a level fades up, and the preload policy's zone requests.
#include <cstdint>
#include <string>
#include <vector>

#include "audio_module_end.h"
#include "Common/ELFHASH.h"
#include "Common/PlatformTraceCapture.h"
#include "Slots/GlobalSlotManager.h"
#include "audio/AudioManager.h"
#include "cFadeRender.h"
#include "environment_manager/EnvironmentManager.h"
#include "hybrid_fixture.h"
#include "hybrids/presentation/HybridCutscenePreloadTrigger.h"
#include "hybrids/presentation/HybridGameStart.h"
#include "hybrids/presentation/HybridLocationTrigger.h"
#include "mailbox/PostOffice.h"
#include "presentation/EventHandler.h"
#include "streaming/QDZoneManager.h"
#include "testing/entity_file_writer.h"

namespace {

using namespace HybridTest;
using Testing::EntityFileWriter;

// The ELF hash written out again (lower-case folding, top nibble folded back).
u32 ElfHash(const std::string& text) {
    u32 h = 0;
    for (const char ch : text) {
        s32 c = static_cast<std::int8_t>(ch);
        if (c >= 'A' && c <= 'Z') {
            c += 'a' - 'A';
        }
        h = (h << 4) + static_cast<u32>(c);
        const u32 g = h & 0xF0000000u;
        if (g != 0) {
            h ^= g >> 24;
        }
        h &= ~g;
    }
    return h;
}

std::vector<std::string> gCommands;

class LevelKindsTest : public HybridFixture {
protected:
    void SetUp() override {
        HybridFixture::SetUp();
        ResetStatics();
        gPostOffice.PreInit(Morwel::GlobalAllocator::GetSingleton());
        cTriggerMessage::sClassInfo.Register();
        gPostOffice.Init();
        gCommands.clear();
        static const Presentation::EventHandler::SEvent rows[] = {
            {"Presentation.Screens.ActivateScreenNoFocus",
             [](const char* a) { return gCommands.push_back(std::string("+") + (a ? a : "")), false; }},
            {"Presentation.Screens.DeactivateScreenNoFocus",
             [](const char* a) { return gCommands.push_back(std::string("-") + (a ? a : "")), false; }},
        };
        Presentation::EventHandler::SetCommandTable(rows, 2);
    }
    void TearDown() override {
        Presentation::EventHandler::SetCommandTable(nullptr, 0);
        for (Hybrid* entity : mLive) {
            gHybridManager.HybridDestroy(entity);
        }
        gPostOffice.PostDeInit();
        HybridFixture::TearDown();
        ResetStatics();
    }
    static void ResetStatics() {
        cHybridLocationTrigger::ResetForTests();
        cHybridLocationTriggerTql::ResetForTests();
        PreLoadZonePolicy::ResetForTests();
    }

    template <typename T>
    T* Load(EntityFileWriter& writer, const std::string& name) {
        const std::vector<u8> bytes = writer.Name(name).Build();
        auto* entity = static_cast<T*>(HybridTest::LoadLiveEntity(bytes, name.c_str()));
        if (entity != nullptr) {
            mLive.push_back(entity);
        }
        return entity;
    }
    cHybridLocationTrigger* Location(const std::string& name, const std::string& id, u32 mapLocation = 1) {
        EntityFileWriter writer("HybridLocationTrigger");
        writer.Text("StringId", id).U32("IsMapLocation", mapLocation);
        return Load<cHybridLocationTrigger>(writer, name);
    }
    cHybridLocationTriggerTql* OldLocation(const std::string& name, const std::string& id, u32 behaviour, u32 notifier,
                                           const std::vector<std::string>& screens) {
        EntityFileWriter writer("HybridLocationTriggerTql");
        for (const std::string& screen : screens) {
            writer.Reference(screen);
        }
        writer.Text("StringId", id).U32("LocationBehaviour", behaviour).U32("ShowNotifier", notifier);
        if (!screens.empty()) {
            writer.References("ActivateList", 0, static_cast<u32>(screens.size()));
        }
        return Load<cHybridLocationTriggerTql>(writer, name);
    }
    // One trigger mail into the volume's mailbox, read at once.
    static void Mail(Hybrid* volume, u32 type, Hybrid* thing = nullptr) {
        auto* mail = static_cast<cTriggerMessage*>(gPostOffice.AllocateMessageData(sizeof(cTriggerMessage)));
        ASSERT_NE(mail, nullptr);
        mail->muID = cTriggerMessage::suMailMessageClassID;
        mail->muSize = sizeof(cTriggerMessage);
        mail->m_MessageType = type;
        mail->m_HybridRef = thing;
        volume->GetMailBox()->SendMail(mail);
        volume->SimUpdate(cTime(0));
        EXPECT_EQ(volume->GetMailBox()->GetMail(), nullptr) << "every mail deleted";
    }
    template <typename T>
    static std::vector<std::string> ListIds() {
        std::vector<std::string> ids;
        for (T* v = T::ms_pFirstLocationTrigger; v != nullptr; v = v->m_pNextLocationTrigger) {
            ids.push_back(std::string(v->mpEntityName) + "=" + v->m_LocationStringId);
        }
        return ids;
    }

    std::vector<Hybrid*> mLive;
};

// [SECTION] Location volumes

// Entering takes the id and its hash as the last location and makes the volume current; a second entry
// with the same id (through another volume) changes neither id nor hash. The two kinds keep apart.
TEST_F(LevelKindsTest, EnteringALocationSetsItOnce) {
    EXPECT_STREQ(cHybridLocationTrigger::ms_LastLocationStringId, "NONE");
    auto* harbour = Location("HarbourA", "Harbour");
    auto* harbour2 = Location("HarbourB", "Harbour");
    ASSERT_NE(harbour, nullptr);
    ASSERT_NE(harbour2, nullptr);
    Mail(harbour, ENTER);
    EXPECT_STREQ(cHybridLocationTrigger::ms_LastLocationStringId, "Harbour");
    EXPECT_EQ(cHybridLocationTrigger::ms_LastLocationStringIdHash, ElfHash("Harbour"));
    EXPECT_EQ(cHybridLocationTrigger::ms_CurrentLocationTrigger.GetpHybrid(), harbour);
    cHybridLocationTrigger::ms_LastLocationStringIdHash = 0xDEAD;
    Mail(harbour2, ENTER);
    EXPECT_EQ(cHybridLocationTrigger::ms_LastLocationStringIdHash, 0xDEADu) << "an equal id is not taken again";
    EXPECT_EQ(cHybridLocationTrigger::ms_CurrentLocationTrigger.GetpHybrid(), harbour2);
    EXPECT_STREQ(cHybridLocationTriggerTql::ms_LastLocationStringId, "NONE") << "the older kind keeps its own";
    EXPECT_EQ(cHybridLocationTriggerTql::ms_CurrentLocationTrigger.GetpHybrid(), nullptr);
}

// Leaving another volume keeps the current one; being inside sets it only when none is; leaving the
// current one clears it; other mail classes and unknown types are deleted unread.
TEST_F(LevelKindsTest, CurrentLocationFollowsExitAndInside) {
    auto* a = Location("A", "Alpha");
    auto* b = Location("B", "Beta");
    ASSERT_TRUE(a && b);
    const HybridRef& current = cHybridLocationTrigger::ms_CurrentLocationTrigger;
    Mail(b, INSIDE);
    EXPECT_EQ(current.GetpHybrid(), b) << "inside sets an empty one";
    Mail(a, INSIDE);
    EXPECT_EQ(current.GetpHybrid(), b) << "inside leaves a set one";
    Mail(a, EXIT);
    EXPECT_EQ(current.GetpHybrid(), b) << "another volume's exit";
    Mail(a, 7);
    EXPECT_EQ(current.GetpHybrid(), b);
    auto* other = static_cast<cMailMessage*>(gPostOffice.AllocateMessageData(sizeof(cTriggerMessage)));
    other->muID = cTriggerMessage::suMailMessageClassID + 100;
    other->muSize = sizeof(cTriggerMessage);
    static_cast<cTriggerMessage*>(other)->m_MessageType = ENTER;
    a->GetMailBox()->SendMail(other);
    a->SimUpdate(cTime(0));
    EXPECT_EQ(a->GetMailBox()->GetMail(), nullptr);
    EXPECT_STREQ(cHybridLocationTrigger::ms_LastLocationStringId, "NONE") << "another class is not read";
    Mail(b, EXIT);
    EXPECT_EQ(current.GetpHybrid(), nullptr);
    EXPECT_EQ(current.GetHash(), 0u);
}

// Fields from the file, the 39-character cut, the default map position, and Tweak: text, flags, the
// four floats; ordinal 2 re-registers only a map location.
TEST_F(LevelKindsTest, LocationFieldsAndTweaks) {
    const std::string longId(50, 'x');
    auto* v = Location("Long", longId);
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v->m_LocationStringId), std::string(39, 'x'));
    EXPECT_EQ(v->m_ShowNotifier, 1);
    EXPECT_EQ(v->m_IsMapLocation, 1);
    EXPECT_EQ(v->m_MapPosition.x, -10000.0f);
    EXPECT_EQ(v->m_MapPosition.y, -10000.0f);
    EXPECT_EQ(v->m_MapPosition.z, -10000.0f);
    EXPECT_EQ(v->m_MapPosition.w, 0.0f);
    v->Tweak(0, "Market");
    EXPECT_STREQ(v->m_LocationStringId, "Market");
    const u32 zero = 0;
    const u32 one = 1;
    v->Tweak(1, &zero);
    EXPECT_EQ(v->m_ShowNotifier, 0);
    const float position[4] = {1.0f, 2.0f, 3.0f, 1.0f};
    v->Tweak(3, position);
    EXPECT_EQ(v->m_MapPosition.y, 2.0f);
    v->Tweak(2, &zero);
    EXPECT_EQ(cHybridLocationTrigger::ms_pFirstLocationTrigger, nullptr) << "no longer a map location: left out";
    v->Tweak(2, &one);
    EXPECT_EQ(cHybridLocationTrigger::ms_pFirstLocationTrigger, v);
    EXPECT_EQ(cHybridLocationTrigger::ms_pLastLocationTrigger, v);
}

// The lists run in ascending byte order of the ids, each kind its own. On an equal id a map location
// takes a plain one's place, anything else stays out; the older kind always leaves it out.
// Unregistering keeps the last pointer on the real last entry.
TEST_F(LevelKindsTest, LocationListsOrderedById) {
    Location("V1", "Mill");
    auto* dock = Location("V2", "Dock");
    Location("V3", "Tower");
    Location("V4", "Dock", 0);
    using List = std::vector<std::string>;
    EXPECT_EQ(ListIds<cHybridLocationTrigger>(), (List{"V2=Dock", "V1=Mill", "V3=Tower"}));
    auto* plainMill = Location("V5", "Mill");
    EXPECT_EQ(ListIds<cHybridLocationTrigger>(), (List{"V2=Dock", "V1=Mill", "V3=Tower"})) << "both map locations";
    const u32 zero = 0;
    const u32 one = 1;
    dock->Tweak(2, &zero);
    auto* mapDock = Location("V6", "Dock");
    EXPECT_EQ(ListIds<cHybridLocationTrigger>(), (List{"V6=Dock", "V1=Mill", "V3=Tower"})) << "a plain one replaced";
    dock->Tweak(2, &one);
    EXPECT_EQ(ListIds<cHybridLocationTrigger>(), (List{"V6=Dock", "V1=Mill", "V3=Tower"}));
    (void)plainMill;
    gHybridManager.HybridDestroy(mLive.back());
    mLive.pop_back();
    (void)mapDock;
    EXPECT_EQ(ListIds<cHybridLocationTrigger>(), (List{"V1=Mill", "V3=Tower"}));
    ASSERT_NE(cHybridLocationTrigger::ms_pLastLocationTrigger, nullptr);
    EXPECT_STREQ(cHybridLocationTrigger::ms_pLastLocationTrigger->m_LocationStringId, "Tower");

    OldLocation("T1", "Mill", 1, 1, {});
    OldLocation("T2", "Bay", 1, 1, {});
    OldLocation("T3", "Mill", 1, 1, {});
    EXPECT_EQ(ListIds<cHybridLocationTriggerTql>(), (List{"T2=Bay", "T1=Mill"}));
    ASSERT_NE(cHybridLocationTriggerTql::ms_pLastLocationTrigger, nullptr);
    EXPECT_STREQ(cHybridLocationTriggerTql::ms_pLastLocationTrigger->m_LocationStringId, "Mill");
    EXPECT_EQ(ListIds<cHybridLocationTrigger>(), (List{"V1=Mill", "V3=Tower"}));
}

// [SECTION] Older location volume

// With the behaviour flag set the activate commands go out once per new id, and only with the notifier;
// with it clear on every entry whatever the notifier says. Leaving the current volume deactivates.
TEST_F(LevelKindsTest, OldLocationIssuesScreenCommands) {
    MakeLiveEntity<BareEntity>("BadgeA");
    MakeLiveEntity<BareEntity>("BadgeB");
    auto* town = OldLocation("Town1", "Town", 1, 1, {"BadgeA", "BadgeB"});
    auto* town2 = OldLocation("Town2", "Town", 1, 1, {"BadgeA"});
    auto* quiet = OldLocation("Quiet", "Field", 1, 0, {"BadgeB"});
    auto* plain = OldLocation("Plain", "Yard", 0, 0, {"BadgeB"});
    ASSERT_TRUE(town && town2 && quiet && plain);
    using List = std::vector<std::string>;
    Mail(town, ENTER);
    EXPECT_EQ(gCommands, (List{"+BadgeA", "+BadgeB"}));
    EXPECT_EQ(cHybridLocationTriggerTql::ms_LastLocationStringIdHash, ElfHash("Town"));
    gCommands.clear();
    Mail(town2, ENTER);
    Mail(town, ENTER);
    EXPECT_TRUE(gCommands.empty()) << "the same id shows its screens once";
    Mail(quiet, ENTER);
    EXPECT_TRUE(gCommands.empty()) << "no notifier";
    EXPECT_STREQ(cHybridLocationTriggerTql::ms_LastLocationStringId, "Field");
    Mail(town, ENTER);
    EXPECT_EQ(gCommands, (List{"+BadgeA", "+BadgeB"})) << "a new id shows them again";
    gCommands.clear();
    Mail(plain, ENTER);
    Mail(plain, ENTER);
    EXPECT_EQ(gCommands, (List{"+BadgeB", "+BadgeB"}));
    EXPECT_STREQ(cHybridLocationTriggerTql::ms_LastLocationStringId, "Town") << "a plain entry keeps the id";
    gCommands.clear();
    Mail(town, EXIT);
    EXPECT_TRUE(gCommands.empty()) << "not the current volume";
    Mail(plain, EXIT);
    EXPECT_EQ(gCommands, (List{"-BadgeB"}));
}

// Commands are cut to 127 characters; a screen name that is not one printable word is refused with a
// trace line and never reaches the command table; unbound references are skipped.
TEST_F(LevelKindsTest, OldLocationCommandsAreBoundedAndChecked) {
    const std::string longName(100, 'S');
    MakeLiveEntity<BareEntity>(longName.c_str());
    MakeLiveEntity<BareEntity>("Badge; Storage.Autosave");
    auto* v = OldLocation("Gate", "Gate", 0, 1, {longName, "Badge; Storage.Autosave", "Missing"});
    ASSERT_NE(v, nullptr);
    Morwel::PlatformTraceCapture trace;
    Mail(v, ENTER);
    const std::string prefix = "Presentation.Screens.ActivateScreenNoFocus ";
    ASSERT_EQ(gCommands.size(), 1u);
    EXPECT_EQ(gCommands[0], "+" + longName.substr(0, 127 - prefix.size()));
    EXPECT_TRUE(trace.Contains("refused screen name")) << trace.Text();
}

// [SECTION] Game start

class GameStartTest : public LevelKindsTest {
protected:
    void SetUp() override {
        LevelKindsTest::SetUp();
        gAudioManager.PreInit();
        gAudioManager.Init();
        SAS::GlobalSlotManager::It().mFrameCount = 0;
        SAS::GlobalSlotManager::It().mLastChange = 0;
        Morwel::Clocks::m_Clocks[0] = cTime(0);
        cFadeRender::mSingleton.mRequest = {7, -1.0f, 0, 0};
    }
    void TearDown() override {
        SAS::GlobalSlotManager::It().mFrameCount = 0;
        SAS::GlobalSlotManager::It().mLastChange = 0;
        cFadeRender::mSingleton.mActive = false;
        cFadeRender::mSingleton.mTransitioning = false;
        // A fresh module's pause state, then nothing of it left behind. The started module ends first: a
        // second start over it would leave its first mailbox readers counted, and the next test's mail kept.
        Testing::EndAudioModule();
        gAudioManager.PreInit();
        gAudioManager.Init();
        Testing::EndAudioModule();
        LevelKindsTest::TearDown();
    }
    cHybridGameStart* Start(float fadeUp, u32 frames, u32 idle, float timeOut) {
        EntityFileWriter writer("HybridGameStart");
        writer.Float("FadeUpTime", fadeUp).U32("StartUpFrameNum", frames).U32("IdleFrameNum", idle).Float("TimeOut", timeOut);
        auto* start = Load<cHybridGameStart>(writer, "Start" + std::to_string(mLive.size()));
        if (start != nullptr) {
            start->mWaitingToStart = true;
        }
        return start;
    }
    // One step at wall-clock ms with that much streaming idle time.
    static void Step(cHybridGameStart* start, s32 ms, s32 idle) {
        Morwel::Clocks::m_Clocks[0] = cTime::FromMilliseconds(ms);
        SAS::GlobalSlotManager::It().mFrameCount = idle;
        start->SimUpdate(Morwel::Clocks::m_GameClock[0]);
    }
    EnvironmentManager mEnvironment;
};

// It waits for its frame count and for streaming to have been idle, black and with the game's audio
// paused once; then fades up over half a second whatever "FadeUpTime" and resumes the audio once.
TEST_F(GameStartTest, WaitsForFramesAndIdleStreaming) {
    cHybridGameStart* start = Start(2.0f, 3, 2, 0.0f);
    ASSERT_NE(start, nullptr);
    EXPECT_EQ(gHybridGameStart, start);
    Step(start, 0, 5);
    EXPECT_EQ(gAudioManager.mPauseState, eAudioFadeToPause);
    EXPECT_EQ(gAudioManager.LastFade(), 30);
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDirection, 1u);
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDuration, 0.0f);
    gAudioManager.mLastFade = -1;
    Step(start, 40, 5);
    Step(start, 80, 5);
    EXPECT_TRUE(start->mWaitingToStart) << "three steps counted before it may end";
    Step(start, 120, 1);
    EXPECT_TRUE(start->mWaitingToStart) << "idle below IdleFrameNum";
    Step(start, 160, 0);
    EXPECT_TRUE(start->mWaitingToStart) << "streaming busy";
    EXPECT_EQ(gAudioManager.LastFade(), -1) << "paused only once";
    Step(start, 200, 2);
    EXPECT_FALSE(start->mWaitingToStart);
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDirection, 0u);
    EXPECT_EQ(cFadeRender::mSingleton.mRequest.mDuration, 0.5f);
    EXPECT_EQ(gAudioManager.LastFade(), 1000);
    EXPECT_FALSE(start->mAudioPaused);
    gAudioManager.mLastFade = -1;
    Step(start, 240, 2);
    EXPECT_EQ(gAudioManager.LastFade(), -1) << "nothing once started";
}

// With "TimeOut" 30 the wait ends after 30 s on the wall clock even while streaming stays busy; with
// 0 it never ends that way. A wait that ends at once never pauses, so never resumes, the audio.
TEST_F(GameStartTest, TimeOutAndNoPauseWithoutWait) {
    cHybridGameStart* limited = Start(0.5f, 1, 1, 30.0f);
    cHybridGameStart* endless = Start(0.5f, 1, 1, 0.0f);
    ASSERT_TRUE(limited && endless);
    EXPECT_EQ(gHybridGameStart, endless) << "the last initialised";
    for (s32 ms = 0; ms < 29960; ms += 40) {
        Step(limited, ms, 0);
        Step(endless, ms, 0);
    }
    EXPECT_TRUE(limited->mWaitingToStart);
    Step(limited, 30000, 0);
    Step(endless, 30000, 0);
    EXPECT_FALSE(limited->mWaitingToStart);
    EXPECT_TRUE(endless->mWaitingToStart);
    Step(endless, 600000, 0);
    EXPECT_TRUE(endless->mWaitingToStart);

    // A fresh module, the started one ended first (as the teardown does).
    Testing::EndAudioModule();
    gAudioManager.PreInit();
    gAudioManager.Init();
    gAudioManager.mLastFade = -1;
    cHybridGameStart* ready = Start(0.5f, 0, 1, 0.0f);
    Step(ready, 0, 3);
    EXPECT_FALSE(ready->mWaitingToStart);
    EXPECT_EQ(gAudioManager.LastFade(), -1) << "neither paused nor resumed";
}

// The global never outlives its entity: de-initialising or destroying the game start clears it, while
// the end of an older one leaves the newer one in place.
TEST_F(GameStartTest, GlobalClearedWhenItsEntityGoes) {
    cHybridGameStart* first = Start(0.5f, 3, 1, 30.0f);
    cHybridGameStart* second = Start(0.5f, 3, 1, 30.0f);
    ASSERT_EQ(gHybridGameStart, second);
    gHybridManager.HybridDestroy(first);
    std::erase(mLive, first);
    EXPECT_EQ(gHybridGameStart, second);
    gHybridManager.HybridDestroy(second);
    std::erase(mLive, second);
    EXPECT_EQ(gHybridGameStart, nullptr);
}

// [SECTION] Cutscene preload

// A zone manager that records the zones asked for.
class RecordingZoneManager : public SAS::iZonePolicyManager {
public:
    RecordingZoneManager() : SAS::iZonePolicyManager(nullptr) {}
    int GetPolicyNum() const override { return 0; }
    SAS::PolicyTracker* GetPolicies() const override { return nullptr; }
    using SAS::iZonePolicyManager::AllocateSlot;
    int AllocateSlot(const Visibility::Zone* zone, int priority) override {
        asked.push_back({zone, priority});
        return zone != nullptr ? 0 : -1;
    }
    std::vector<std::pair<const Visibility::Zone*, int>> asked;
};

// No region holding the tracked position asks nothing; of two overlapping regions the one added last
// asks for its four zones in order at the lowest priority, null zones included; removing it lets the
// other one ask.
TEST_F(LevelKindsTest, PreloadPolicyAsksForTheLastRegionHolding) {
    QDZoneManager::ResetForTests();
    PreLoadZonePolicy& policy = PreLoadZonePolicy::It();
    EXPECT_TRUE(policy.IsEnabled());
    EXPECT_EQ(policy.mHybridCutscenePreloadTriggerType, gHybridManager.GetHybridID("HybridCutscenePreloadTrigger"));
    auto box = [&](const std::string& name, float x) {
        EntityFileWriter writer("HybridCutscenePreloadTrigger");
        const float rows[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, x, 0, 0, 1};
        writer.Matrix(rows).U32("StartOff", 0x1FF).Text("LoadZone2", "NoSuchZone");
        writer.Plugin("PluginRegion", 0).U32("RegionType", 0);
        return Load<cHybridCutscenePreloadTrigger>(writer, name);
    };
    cHybridCutscenePreloadTrigger* first = box("First", 0.0f);
    cHybridCutscenePreloadTrigger* second = box("Second", 0.5f);
    ASSERT_TRUE(first && second);
    EXPECT_EQ(first->mStartOff, 0xFF);
    EXPECT_TRUE(first->mbDontSleep);
    EXPECT_EQ(first->mLoadZone[1], nullptr) << "an unknown zone";
    EXPECT_EQ(policy.mFirstPreloadBox, second);
    // Stand-in zones: the recording manager never looks inside them.
    Visibility::Zone* const zoneA = reinterpret_cast<Visibility::Zone*>(std::uintptr_t{0x1000});
    Visibility::Zone* const zoneB = reinterpret_cast<Visibility::Zone*>(std::uintptr_t{0x2000});
    first->mLoadZone[0] = zoneA;
    second->mLoadZone[3] = zoneB;
    RecordingZoneManager manager;
    QDZoneManager::It().mTrackedPosition = cVector(50.0f, 0.0f, 0.0f, 1.0f);
    policy.AllocateSlots(&manager);
    EXPECT_TRUE(manager.asked.empty());
    QDZoneManager::It().mTrackedPosition = cVector(0.4f, 0.0f, 0.0f, 1.0f);
    ASSERT_TRUE(first->mRegion.Contains(QDZoneManager::It().GetTrackedPosition()));
    ASSERT_TRUE(second->mRegion.Contains(QDZoneManager::It().GetTrackedPosition()));
    policy.AllocateSlots(&manager);
    using Asked = std::vector<std::pair<const Visibility::Zone*, int>>;
    constexpr int kLowest = -2147483647 - 1;
    EXPECT_EQ(manager.asked, (Asked{{nullptr, kLowest}, {nullptr, kLowest}, {nullptr, kLowest}, {zoneB, kLowest}}));
    manager.asked.clear();
    gHybridManager.HybridDestroy(second);
    std::erase(mLive, second);
    EXPECT_EQ(policy.mFirstPreloadBox, first);
    policy.AllocateSlots(&manager);
    EXPECT_EQ(manager.asked, (Asked{{zoneA, kLowest}, {nullptr, kLowest}, {nullptr, kLowest}, {nullptr, kLowest}}));
    QDZoneManager::ResetForTests();
}

}  // namespace
