// The storage tasks over a memory-card library that answers at once: the boot-up check (no save, a save
// restored whole, the newest of several, a corrupt one that changes nothing, no room), the autosave (a
// known slot saved at once, a fresh flash saved into slot 0 with the session's records, a failed save
// answered either way, the flags around it and its duration) and the popup's rule for screens that
// cannot be put up, profile data read only part-way, and the earlier edition's saves beside this title's.
#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "DPR/GamePod.h"
#include "DPR/SettingsManager.h"
#include "Profile/ISaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveLog.h"
#include "Profile/SaveRecords.h"
#include "Profile/StorageTasks.h"
#include "framework/toolkits/time/Clocks.h"
#include "platform/nand.h"
#include "platform/nand_test.h"
#include "platform/settings.h"
#include "presentation/EventHandler.h"
#include "presentation/frontend2D/ui_component/UIComponentsManager.h"
#include "qd_core/MemoryStream.h"
#include "storage_system/StorageSystem.h"
#include "testing/profile_header_writer.h"
#include "testing/temp_dir.h"
#include "ui_manager_fixture.h"

namespace {

using namespace Presentation;
using namespace Morwel::MEMCARD;

// Lambdas in the command table capture nothing, so what they ran is noted in this global. It
// outlives a test and SetUp empties it. The row below only notes the command: no autosave starts
// from it, and a test that wants one runs the task itself.
std::vector<std::string> gCommands;
const EventHandler::CommandRow kCommands[] = {
    {"Storage.Autosave", [](const char*) { gCommands.emplace_back("Storage.Autosave"); return true; }},
};

// Takes a snapshot by serialising the profile manager into a buffer of exactly its profile size.
// The tests compare two snapshots byte for byte, and also hand one to the library as the body of a
// save, so both uses share one format.
std::vector<u8> Records() {
    std::vector<u8> bytes(gQuorvaneProfileManager.GetProfileSize());
    MemoryOutputStream out(bytes.data(), static_cast<s32>(bytes.size()));
    gQuorvaneProfileManager.Serialise(out);
    return bytes;
}

struct Entry {
    std::string name;
    std::vector<u8> header;
};

class FakeGame;

// A library that completes every task as soon as it is asked, from what the test put in it.
class InstantMemcard : public VellicIface::MemcardInterface {
public:
    // The game passes itself in while it is still being constructed, so the reference is stored
    // here and not used.
    explicit InstantMemcard(FakeGame& game) : mGame(game) {}
    void FindEntries(const char* pattern, const VellicIface::TitleInfo*) override;
    void QueueTask(const VellicIface::McTask& task) override;
    void StartJob(VellicIface::MemcardTask task, const VellicIface::McTask* tasks, u32 count) override;
    void Load(const char* entry, void* header, u32 headerSize, void* body, u32 bodySize, const char16_t*, const char16_t*,
              const VellicIface::TitleInfo*) override;
    VellicIface::MemcardTask Update(u32) override { return VellicIface::TASK_NONE; }
    void SetMessage(s32, u32) override {}
    void MessageDone(VellicIface::MessageChoices) override {}
    void RefreshBlockSize() override {}
    void RefreshSaveBanner() override {}

    FakeGame& mGame;
    std::vector<Entry> entries;
    std::vector<u8> body;  // what a load of the body finds
    bool bodyCorrupt = false;
    // Handed to BootupCheckDone at the end of the check, after any load, so a test can make the
    // check end with an error of its choosing.
    CardStatus bootStatus = STATUS_OK;
    TaskResult saveResult = RESULT_SUCCESS;
    // When set, a save is noted in saved and savedBodies but left uncompleted. The test then ends
    // it by setting m_TaskSave.m_bCompleted itself, which lets it look at the task, or move the
    // clock, in mid-save.
    bool holdSave = false;
    int searches = 0;
    std::vector<std::string> saved;
    // Runs parallel to saved: element n is a copy of the body buffer as it stood when save n was
    // queued.
    std::vector<std::vector<u8>> savedBodies;
};

class FakeGame : public NStorage::VellicGame {
public:
    FakeGame() : memcard(*this) { m_Memcard = &memcard; }
    // The member memcard is destroyed before the base class's destructor runs, so the base's
    // pointer to it is cleared first.
    ~FakeGame() override { m_Memcard = nullptr; }
    // Completes the request before returning, so a task that polls m_TaskSetAutosave finds it done
    // at its next look. Each request is also kept in order, so a test can tell one request from
    // several.
    void SetAutosave(bool on) override {
        autosaveRequests.push_back(on);
        m_TaskSetAutosave.m_bCompleted = true;
        m_TaskSetAutosave.m_Result = RESULT_SUCCESS;
        m_TaskSetAutosave.m_bAutosaveEnabled = on;
    }
    InstantMemcard memcard;
    std::vector<bool> autosaveRequests;
};

void InstantMemcard::FindEntries(const char*, const VellicIface::TitleInfo*) {
    ++searches;
    TaskFindEntries* found = mGame.GetTaskFindEntries();
    for (const Entry& entry : entries) {
        // Names beyond kMaxEntries are dropped, which keeps the write inside the found-entry
        // array.
        if (found->m_Count < TaskFindEntries::kMaxEntries) std::strcpy(found->m_FoundEntryInfo[found->m_Count++], entry.name.c_str());
    }
    // An empty flash is a successful search with the status "entry not found", not a failed
    // search. The tasks tell "no save yet" from an error by that difference.
    found->SetCompleted(RESULT_SUCCESS, entries.empty() ? STATUS_ENTRY_NOT_FOUND : STATUS_OK);
}

void InstantMemcard::QueueTask(const VellicIface::McTask& task) {
    // Tasks other than a save are ignored and get no completion from here.
    if (task.mTask != VellicIface::TASK_SAVE) return;
    saved.emplace_back(task.mDetails.mSave.mEntryName);
    // The body is copied now, because the buffer belongs to the game and may hold something else
    // by the time the test compares it. It must already be BodySize() bytes long when the save is
    // queued.
    savedBodies.emplace_back(mGame.m_TaskParams.m_pFileBody, mGame.m_TaskParams.m_pFileBody + mGame.BodySize());
    if (!holdSave) {
        mGame.m_TaskSave.m_bCompleted = true;
        mGame.m_TaskSave.m_Result = saveResult;
    }
}

void InstantMemcard::Load(const char* name, void* header, u32, void* bodyOut, u32 bodySize, const char16_t*, const char16_t*,
                          const VellicIface::TitleInfo*) {
    // The header is chosen by name, so each entry can carry its own clock, while the body is one
    // and the same for whichever entry is loaded.
    for (const Entry& entry : entries) {
        if (entry.name == name && header != nullptr) std::memcpy(header, entry.header.data(), entry.header.size());
    }
    if (bodyOut != nullptr) std::memcpy(bodyOut, body.data(), std::min<std::size_t>(bodySize, body.size()));
    // The load is marked as the active task just for the length of the LoadDone call, which
    // happens before Load returns. A caller must therefore be ready for its completion inside the
    // call itself.
    mGame.m_ActiveTask = VellicIface::TASK_LOAD;
    mGame.LoadDone(name);
    mGame.m_ActiveTask = VellicIface::TASK_NONE;
}

void InstantMemcard::StartJob(VellicIface::MemcardTask, const VellicIface::McTask* tasks, u32 count) {
    // The check's own load of the named entry, then its end.
    if (count == 3) VellicIface::FreeLoadInfos(const_cast<VellicIface::McTask&>(tasks[2]));
    // An index of -1 means that no slot was chosen, so the check ends without a load. Otherwise
    // the load is reported first, as done or failed, and BootupCheckDone follows in both cases.
    if (mGame.m_TaskParams.m_ActiveProfileIndex != -1) {
        mGame.m_TaskLoad.Prepare();
        if (bodyCorrupt) {
            mGame.m_ActiveTask = VellicIface::TASK_LOAD;
            // A corrupt body is reported without copying a byte of it, so the file buffer keeps
            // what it held before.
            mGame.Failed(RESULT_FAILED, STATUS_ENTRY_CORRUPTED);
            mGame.m_ActiveTask = VellicIface::TASK_NONE;
        } else {
            std::memcpy(mGame.m_TaskParams.m_pFileBody, body.data(), std::min<std::size_t>(mGame.BodySize(), body.size()));
            mGame.LoadDone(mGame.GetEntryName(false));
        }
    }
    mGame.BootupCheckDone(bootStatus, VellicIface::BootupCheckResults{VellicIface::REV_FLASHMEMORY_PORT, !entries.empty(), 0});
}

class StorageTasksTest : public UiManagerTest {
protected:
    void SetUp() override {
        UiManagerTest::SetUp();
        EventHandler::SetCommandTable(kCommands, 1);
        gCommands.clear();
        RegisterSaveRecords();
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.SetDefaults();
        // The lambda asks the manager at each call instead of holding a number, so the size
        // follows the set of registered records. It is put in place before the game is made.
        NStorage::gProfileSizeFunction = [] { return gQuorvaneProfileManager.GetProfileSize(); };
        ResetStorageTasksForTests();
        Task_Create::sLibraryEnabled = true;
        game = std::make_unique<FakeGame>();
        system.m_pVellicGame = game.get();
        // The same version that Header() writes, so the saves built by these tests match the
        // game's own version.
        game->SetSaveGameVersionNumber(2);
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        // Durations are read from this clock, and it moves just when a test sets it. Starting from
        // 0 makes the expected times plain: a save ended at 1500 ms has taken 1.5 s.
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(0);
    }
    void TearDown() override {
        // The system holds a bare pointer to the game, so it is cleared before the game is
        // destroyed. The rest undoes the globals that SetUp or a test changed, since they would
        // carry over into the next test. The base fixture goes last, mirroring SetUp.
        system.m_pVellicGame = nullptr;
        game.reset();
        NStorage::gProfileSizeFunction = nullptr;
        Task_Create::sLibraryEnabled = false;
        ResetStorageTasksForTests();
        EventHandler::SetCommandTable(nullptr, 0);
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.SetDefaults();
        gSettingsManager.SetAutosaveEnabled(false);
        UiManagerTest::TearDown();
    }
    // Steps the task until it ends (true) or the steps run out.
    template <typename T>
    static bool Run(T& task, int steps = 200) {
        for (int i = 0; i < steps; ++i) {
            if (task.Update()) {
                // DeInit belongs to a task that has ended. A task that uses up its steps is left
                // as it is and reported as false, so a stuck task fails its test instead of
                // hanging it.
                task.DeInit();
                return true;
            }
        }
        return false;
    }
    static std::vector<u8> Header(std::array<s32, 9> clock) { return Testing::ProfileHeaderWriter().Version(2).Clock(clock).Bytes(); }

    NStorage::System system;
    std::unique_ptr<FakeGame> game;
};

// The four flag bits these tests compare, 15 together; masking with it keeps other bits out of the
// comparison. In the tests, 1 and 2 go with a known slot, 8 is set while an autosave runs, and 4
// is cleared during the run and set again at its end.
constexpr s32 kAll = 1 | 2 | 4 | 8;

TEST_F(StorageTasksTest, AKnownSlotIsSavedWithoutSearchingWithTheFlagsAroundIt) {
    // Starts from 7. Init turns that into 11 (1, 2 and 8), and the end of the task brings it back
    // to 7. Since 1 and 2 are set, the slot counts as known and no search is made.
    gQuorvaneProfileManager.mFlags = 1 | 2 | 4;
    Task_Autosave task;
    ASSERT_TRUE(task.Init());
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & kAll, 1 | 2 | 8) << "running: flag 8 set, flag 4 cleared";
    ASSERT_TRUE(Run(task));
    EXPECT_EQ(game->memcard.searches, 0);
    EXPECT_EQ(game->memcard.saved, std::vector<std::string>{"TYV20"});
    EXPECT_EQ(game->autosaveRequests, std::vector<bool>{true});
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & kAll, 1 | 2 | 4);
}

TEST_F(StorageTasksTest, AFreshFlashGetsTheSessionsRecordsInSlotZeroWithAutosaveModeOn) {
    game->m_TaskSetAutosave.m_bAutosaveEnabled = true;
    // The session's progress, which the defaults do not hold.
    ASSERT_NE(gQuorvaneProfileManager.CreateGuestProfile(u"Session", 2), cQuorvaneProfileManager::kFirstGuestSlot + 4);
    // The snapshot is taken, the records go back to their defaults, and the same guest is made
    // again. The two checks show that the session differs from the defaults and that making it
    // twice gives the same bytes. Without the first, a save of mere defaults would pass the
    // comparison below.
    const std::vector<u8> session = Records();
    gQuorvaneProfileManager.SetDefaults();
    ASSERT_NE(Records(), session);
    gQuorvaneProfileManager.CreateGuestProfile(u"Session", 2);
    ASSERT_EQ(Records(), session);
    // Flags 1 and 2 are missing, so the task has no known slot and must search. The search finds
    // nothing and slot 0, named "TYV20", is taken.
    gQuorvaneProfileManager.mFlags = 4;
    Task_Autosave task;
    task.Init();
    ASSERT_TRUE(Run(task));
    EXPECT_EQ(game->memcard.searches, 1);
    ASSERT_EQ(game->memcard.saved, std::vector<std::string>{"TYV20"});
    EXPECT_EQ(game->memcard.savedBodies[0], session) << "an empty slot in save mode keeps the session's records";
    EXPECT_TRUE(gSettingsManager.IsAutosaveEnabled());
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & kAll, 1 | 2 | 4);
    ASSERT_EQ(SaveLog::Events().size(), 1u);
    EXPECT_EQ(SaveLog::Events()[0].kind, SaveLog::Kind::Saved);
    EXPECT_EQ(SaveLog::Events()[0].digest, SaveLog::Digest(session.data(), static_cast<u32>(session.size())));
}

TEST_F(StorageTasksTest, AFailedSaveUnansweredByScreenContinuesWithoutSavingAndClearsTheSlotFlags) {
    gQuorvaneProfileManager.mFlags = 1 | 2;
    game->memcard.saveResult = RESULT_FAILED;
    Task_Autosave task;
    task.Init();
    // The question's screen cannot be put up here: it is answered "continue without saving".
    ASSERT_TRUE(Run(task));
    // One attempt and no second: continuing without saving does not try again. Flags 1 and 2 are
    // dropped, so from 3 at the start just 4 is left.
    EXPECT_EQ(game->memcard.saved.size(), 1u);
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & kAll, 4);
    EXPECT_GE(gPopupTRC.m_Unshowable, 1u);
}

TEST_F(StorageTasksTest, AFailedSaveAnsweredNoSearchesAgain) {
    gQuorvaneProfileManager.mFlags = 1 | 2;
    game->memcard.saveResult = RESULT_FAILED;
    Task_Autosave task;
    task.Init();
    // Stops as soon as the task asks its question, before anything else can answer it. The limit
    // of 50 steps keeps a task that never asks from looping for ever, and the assertion after it
    // catches that case.
    for (int i = 0; i < 50 && task.m_State != Task_Autosave::eState_WaitingForResponse; ++i) task.Update();
    ASSERT_EQ(task.m_State, Task_Autosave::eState_WaitingForResponse);
    // The popup's pending request is dropped, and the answer is given by calling the handler
    // directly, with the library now set to succeed.
    gPopupTRC.m_RequestedGuiPending = 0;
    game->memcard.saveResult = RESULT_SUCCESS;
    Task_Autosave::HandleResponseSaveFailed(&task, MEMORYCARDSCREENCHOICE_ITEM1);
    ASSERT_TRUE(Run(task));
    // The first save needed no search, as flags 1 and 2 were set, so the one search counted here
    // came after the answer. The two saves are the failed one and its repeat.
    EXPECT_EQ(game->memcard.searches, 1) << "the slots are searched again";
    EXPECT_EQ(game->memcard.saved.size(), 2u);
}

TEST_F(StorageTasksTest, TheSavesDurationIsMeasuredOnTheGameClock) {
    gQuorvaneProfileManager.mFlags = 1 | 2;
    game->memcard.holdSave = true;
    Task_Autosave task;
    task.Init();
    for (int i = 0; i < 20 && game->memcard.saved.empty(); ++i) task.Update();
    ASSERT_EQ(game->memcard.saved.size(), 1u);
    // The value -1 stands until the save has ended. The save began at clock 0, so completing it at
    // 1500 ms gives 1.5.
    EXPECT_EQ(task.m_TimeCompleted, -1.0f);
    Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(1500);
    game->m_TaskSave.m_bCompleted = true;
    task.Update();
    EXPECT_FLOAT_EQ(task.m_TimeCompleted, 1.5f);
}

// The saving icon's globe turns half a turn a second of the game clock about its place on the plate's
// middle (24, 24): 0.5 s into the save it has turned a quarter, its x axis (0, -1). The icon is taken
// down with the task, its pictures too when the groups got no list to hold them (no components' heap),
// so that their textures never outlive the autosave.
TEST_F(StorageTasksTest, TheSavingIconsGlobeTurnsWithTheGameClockAndGoesWithTheTask) {
    // The components object is declared before the task in each pass, so the task is destroyed
    // first and never outlives the heap its groups use. The clock, the list of saves and the
    // completion flag are put back for the second pass.
    for (const bool heap : {true, false}) {
        SCOPED_TRACE(heap ? "with the components' heap" : "without it");
        std::unique_ptr<FE::UIComponentsManager> components;
        if (heap) {
            components = std::make_unique<FE::UIComponentsManager>();
            components->Initialise();
        }
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(0);
        gQuorvaneProfileManager.mFlags = 1 | 2;
        game->memcard.holdSave = true;
        game->memcard.saved.clear();
        Task_Autosave task;
        task.Init();
        // Without the heap the groups hold no children, so walking the group cannot reach the
        // pieces at the end. That is why each piece is checked by itself below.
        EXPECT_EQ(task.m_RootGroup.GetChild(0), heap ? &task.m_Icon : nullptr);
        EXPECT_EQ(task.m_Icon.GetChild(1), heap ? &task.m_IconGlobe : nullptr);
        for (int i = 0; i < 20 && game->memcard.saved.empty(); ++i) task.Update();
        ASSERT_EQ(task.m_State, Task_Autosave::eState_PollSave);
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(500);
        task.Update();
        // Half a turn a second for 0.5 s is 90 degrees, which takes the x axis from (1, 0) to (0,
        // -1). The axes get a small tolerance for the rounding of the rotation; the position is
        // not changed by the turn and is compared exactly.
        const cMatrix& globe = task.m_IconGlobe.GetTransform();
        EXPECT_NEAR(globe.GetAxisX().x, 0.0f, 1e-3f);
        EXPECT_NEAR(globe.GetAxisX().y, -1.0f, 1e-3f);
        EXPECT_EQ(globe.GetAxisW().x, 24.0f);
        EXPECT_EQ(globe.GetAxisW().y, 24.0f);
        game->m_TaskSave.m_bCompleted = true;
        ASSERT_TRUE(Run(task));
        const FE::UIComponent* pieces[] = {&task.m_RootGroup, &task.m_Icon, &task.m_IconBase, &task.m_IconGlobe};
        for (const FE::UIComponent* piece : pieces) {
            EXPECT_FALSE(piece->IsEnabled()) << "a piece of the icon still up";
        }
        game->memcard.holdSave = false;
        game->m_TaskSave.m_bCompleted = false;
    }
}

TEST_F(StorageTasksTest, BootWithoutASaveHasOneMadeAndSavingAllowed) {
    Task_Bootup task;
    task.Init();
    ASSERT_TRUE(Run(task));
    EXPECT_EQ(gCommands, std::vector<std::string>{"Storage.Autosave"});
    // The sequence is still marked as running after the boot task has ended, because the autosave
    // it asked for belongs to it. The command table merely noted that request, so the test runs
    // the autosave by hand below and sees the mark cleared.
    EXPECT_TRUE(Task_SaveLoad::sCurrentlyRunning);
    EXPECT_EQ(PlatformSaveLoad::sMode, PlatformSaveLoad::MODE_NEW_PROFILE);
    EXPECT_TRUE(gQuorvaneProfileManager.mMemCardEnabled);
    EXPECT_TRUE(gSettingsManager.IsAutosaveEnabled());
    EXPECT_EQ(game->autosaveRequests, std::vector<bool>{true});
    EXPECT_NE(gQuorvaneProfileManager.mFlags & 4, 0);
    ASSERT_EQ(SaveLog::Events().size(), 1u);
    EXPECT_EQ(SaveLog::Events()[0].kind, SaveLog::Kind::BootNone);
    // The autosave that sequence started ends it.
    Task_Autosave autosave;
    autosave.Init();
    ASSERT_TRUE(Run(autosave));
    EXPECT_FALSE(Task_SaveLoad::sCurrentlyRunning);
}

TEST_F(StorageTasksTest, BootRestoresTheNewestSaveWhole) {
    gSettingsManager.SetAutosaveEnabled(true);
    gQuorvaneProfileManager.CreateGuestProfile(u"Saved", 1);
    const std::vector<u8> saved = Records();
    gQuorvaneProfileManager.SetDefaults();
    ASSERT_NE(Records(), saved);
    // The entries are out of order on purpose. "TYV20" loses on the year, and "TYV21" is one
    // second behind "TYV22" (9:29:59 against 9:30:00). The expected result 2 is the slot number in
    // the name; the winner's place in this list is 1.
    game->memcard.entries = {{"TYV20", Header({2025, 6, 1, 1, 10, 0, 0, 0, 0})},
                             {"TYV22", Header({2026, 1, 4, 2, 9, 30, 0, 0, 0})},
                             {"TYV21", Header({2026, 1, 4, 2, 9, 29, 59, 0, 0})}};
    game->memcard.body = saved;
    Task_Bootup task;
    task.Init();
    ASSERT_TRUE(Run(task));
    EXPECT_EQ(task.m_MostRecentProfile, 2) << "the newest clock wins";
    EXPECT_EQ(game->m_TaskParams.m_ActiveProfileIndex, 2);
    EXPECT_EQ(Records(), saved) << "every record back as saved";
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & (2 | 4), 2 | 4);
    EXPECT_EQ(game->autosaveRequests, std::vector<bool>{true}) << "the settings ask for autosave mode";
    EXPECT_TRUE(gQuorvaneProfileManager.mMemCardEnabled);
    EXPECT_TRUE(gCommands.empty());
    ASSERT_EQ(SaveLog::Events().size(), 1u);
    EXPECT_EQ(SaveLog::Events()[0].kind, SaveLog::Kind::BootLoaded);
    EXPECT_EQ(SaveLog::Events()[0].entry, "TYV22");
    EXPECT_EQ(SaveLog::Events()[0].digest, SaveLog::Digest(saved.data(), static_cast<u32>(saved.size())));
    // The first digest is of the bytes loaded, the second of the records serialised after the
    // load. Equal digests mean that reading and writing back lost nothing.
    EXPECT_EQ(SaveLog::Events()[0].recordsDigest, SaveLog::Events()[0].digest) << "the records written out again are the save";
}

TEST_F(StorageTasksTest, ACorruptSaveIsReportedAndChangesNothing) {
    gSettingsManager.SetAutosaveEnabled(true);
    gQuorvaneProfileManager.CreateGuestProfile(u"Saved", 1);
    std::vector<u8> saved = Records();
    gQuorvaneProfileManager.SetDefaults();
    const std::vector<u8> before = Records();
    ASSERT_NE(before, saved);
    game->memcard.entries = {{"TYV20", Header({2026, 1, 4, 2, 9, 30, 0, 0, 0})}};
    // The body holds good records that differ from the defaults, so if any of it reached the
    // records, the comparison with the earlier snapshot would fail.
    game->memcard.body = saved;
    game->memcard.bodyCorrupt = true;
    Task_Bootup task;
    task.Init();
    ASSERT_TRUE(Run(task));
    EXPECT_EQ(Records(), before);
    EXPECT_TRUE(gCommands.empty()) << "nothing is saved over it";
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & (1 | 2 | 4), 4);
    ASSERT_EQ(SaveLog::Events().size(), 1u);
    EXPECT_EQ(SaveLog::Events()[0].kind, SaveLog::Kind::BootCorrupt);
    EXPECT_EQ(SaveLog::Events()[0].entry, "TYV20");
}

TEST_F(StorageTasksTest, NoRoomForASaveEndsTheCheck) {
    for (CardStatus status : {STATUS_INSUFFICIENT_SYS_BLOCK, STATUS_INSUFFICIENT_SYS_FILE, STATUS_INSUFFICIENT_HOME_BLOCK,
                              STATUS_INSUFFICIENT_HOME_FILE}) {
        gCommands.clear();
        game->memcard.bootStatus = status;
        // Cleared in each pass, so that flag 4 has to be set by this pass's task and is not left
        // over from the one before. There is no entry on the flash here either, yet unlike a plain
        // first boot no autosave is asked for.
        gQuorvaneProfileManager.mFlags = 0;
        Task_Bootup task;
        task.Init();
        ASSERT_TRUE(Run(task));
        EXPECT_TRUE(gCommands.empty()) << status;
        EXPECT_NE(gQuorvaneProfileManager.mFlags & 4, 0);
    }
}

// A record at the end of the profile data that refuses a marked value, as a record refuses bytes it
// cannot hold: every record before it has read its bytes by then.
class RefusingRecord : public ISaveData {
public:
    static constexpr u32 kRefused = 0xDEAD;
    RefusingRecord() : ISaveData(-1) {}
    void Serialise(OutputStream& out) const override {
        // Written with the highest byte first and put together the same way in Deserialise: the
        // refused value 0xDEAD is stored as 00 00 DE AD.
        const unsigned char bytes[4] = {static_cast<u8>(mValue >> 24), static_cast<u8>(mValue >> 16), static_cast<u8>(mValue >> 8),
                                        static_cast<u8>(mValue)};
        out.Write(bytes, 4);
    }
    bool Deserialise(InputStream& in) override {
        unsigned char bytes[4] = {};
        if (in.Read(bytes, 4) != 4) return false;
        const u32 value = static_cast<u32>(bytes[0]) << 24 | static_cast<u32>(bytes[1]) << 16 | static_cast<u32>(bytes[2]) << 8 | bytes[3];
        // Refuses before mValue is assigned, so a refused read, like a short one, leaves this
        // record's own value alone.
        if (value == kRefused) return false;
        mValue = value;
        return true;
    }
    void SetDefaults() override { mValue = 0; }
    u32 mValue = 0;
};

// Profile data that the records stop reading part-way leaves every record as it was before the boot's
// load (nothing half-read), is reported as inconsistent and has nothing saved over it.
TEST_F(StorageTasksTest, ProfileDataReadOnlyPartWayLeavesEveryRecordAsItWas) {
    RefusingRecord refusing;
    // Walks the links themselves, not the records, so that tail ends up as the address of the last
    // null link. Writing through it appends the record, and writing null through it later takes it
    // off again, even if the list was empty.
    ISaveData** tail = &gSaveDataList;
    while (*tail != nullptr) tail = &(*tail)->mNext;
    *tail = &refusing;
    gQuorvaneProfileManager.Reset();
    // The manager is reset and the game made anew once the list has grown, so neither keeps
    // anything worked out for the shorter profile.
    game = std::make_unique<FakeGame>();
    system.m_pVellicGame = game.get();
    game->SetSaveGameVersionNumber(2);
    gQuorvaneProfileManager.CreateGuestProfile(u"Saved", 1);
    // Set before the snapshot, so the saved data ends in the refused value while the records ahead
    // of it read normally. SetDefaults then puts it back to 0, which makes the earlier state one
    // that can be read.
    refusing.mValue = RefusingRecord::kRefused;
    const std::vector<u8> saved = Records();
    gQuorvaneProfileManager.SetDefaults();
    const std::vector<u8> before = Records();
    ASSERT_NE(before, saved);
    game->memcard.entries = {{"TYV20", Header({2026, 1, 4, 2, 9, 30, 0, 0, 0})}};
    game->memcard.body = saved;
    Task_Bootup task;
    task.Init();
    // The result is kept so that the record, a local object, is unlinked from the global list
    // before the assertion can leave the function.
    const bool ended = Run(task);
    *tail = nullptr;
    ASSERT_TRUE(ended);
    EXPECT_EQ(Records(), before);
    EXPECT_TRUE(gCommands.empty()) << "nothing is saved over it";
    EXPECT_EQ(gQuorvaneProfileManager.mFlags & (1 | 2 | 4), 4);
    ASSERT_EQ(SaveLog::Events().size(), 1u);
    EXPECT_EQ(SaveLog::Events()[0].kind, SaveLog::Kind::BootCorrupt);
    EXPECT_EQ(SaveLog::Events()[0].detail, "its profile data is inconsistent");
}

// The earlier edition's save directories sit beside this title's under the flash's title folder: any
// of its four marks the console as having played it; another title's directory does not.
TEST_F(StorageTasksTest, TheEarlierEditionsDirectoriesAreDetectedBesideThisTitles) {
    const std::string savedRoot = Platform::Settings().nandRoot;
    // The lower-case name shows that letter case does not matter, and the null row is a flash with
    // no such directory at all. The last row differs from the detected ones in its final digits,
    // so a similar name is not enough.
    const std::pair<const char*, bool> cases[] = {{nullptr, false},     {"544C5645", true}, {"544c5658", true},
                                                  {"544C5649", true},   {"544C5650", true}, {"544C5646", false}};
    for (const auto& [directory, detected] : cases) {
        const Testing::TempDir flash;
        Platform::NandTest::Reset();
        Platform::Settings().nandRoot = flash.Path().string();
        ASSERT_EQ(NANDInit(), NAND_RESULT_OK);
        if (directory != nullptr) std::filesystem::create_directories(flash.Path() / "title" / "00010000" / directory / "data");
        // Cleared in each pass, so a detection can't be carried over from the row before. Each
        // pass also gets its own folder, and the root is set before NANDInit is called.
        gGamePod.m_bDetectedTYV1Save = false;
        Task_Bootup task;
        task.Init();
        EXPECT_TRUE(Run(task));
        EXPECT_EQ(gGamePod.m_bDetectedTYV1Save, detected) << (directory != nullptr ? directory : "none");
    }
    gGamePod.m_bDetectedTYV1Save = false;
    Platform::NandTest::Reset();
    Platform::Settings().nandRoot = savedRoot;
}

}  // namespace
