// The profile manager: the save cooldown, "nomemcard", the sign-in steps, seats and the main player, a
// guest's leaving, guest slots and names, controllers.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "DPR/AchievementManager.h"
#include "Frontend/Flows/TutorialSaveData.h"
#include "Jukebox/Jukebox.h"
#include "Profile/PlayerProfileSaveData.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveRecords.h"
#include "framework/core/commandline/CommandLine.h"
#include "framework/toolkits/time/Clocks.h"
#include "input/InputManager.h"
#include "presentation/EventHandler.h"
#include "storage_system/StorageSystem.h"

namespace {

std::vector<std::string> gCommands;

bool Record(const char* word, const char*) {
    gCommands.emplace_back(word);
    return true;
}

const Presentation::EventHandler::CommandRow kCommands[] = {
    {"Storage.Autosave", [](const char* a) { return Record("Storage.Autosave", a); }},
    {"Storage.Load", [](const char* a) { return Record("Storage.Load", a); }},
    {"Storage.Bootup", [](const char* a) { return Record("Storage.Bootup", a); }},
    {"OnActivateFrontEndChapter", [](const char* a) { return Record("OnActivateFrontEndChapter", a); }},
};

void CommandLine(const char* option) {
    char program[] = "test";
    char copy[64] = {};
    if (option != nullptr) {
        std::snprintf(copy, sizeof copy, "%s", option);
    }
    char* argv[] = {program, copy};
    Morwel::Framework::CommandLine::GetSingleton().Parse(option != nullptr ? 2 : 1, argv);
}

// Counts the activations of one profile's records.
class ActivationCounter : public ISaveData {
public:
    explicit ActivationCounter(s32 profile) : ISaveData(profile) {}
    void Serialise(OutputStream&) const override {}
    bool Deserialise(InputStream&) override { return true; }
    void SetDefaults() override { ++defaults; }
    void ActivateAsMainPlayer() override { ++activations; }
    u32 activations = 0;
    u32 defaults = 0;
};

class ProfileManagerTest : public ::testing::Test {
protected:
    void SetUp() override {
        Presentation::EventHandler::SetCommandTable(kCommands, 4);
        gCommands.clear();
        CommandLine(nullptr);
        SetClockMs(0);
        RegisterSaveRecords();
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.SetDefaults();
    }
    void TearDown() override {
        NStorage::System::ms_pInstance = nullptr;
        Presentation::EventHandler::SetCommandTable(nullptr, 0);
        CommandLine(nullptr);
        RegisterSaveRecords();
        gQuorvaneProfileManager.Reset();
        gQuorvaneProfileManager.SetDefaults();
        SetClockMs(0);
    }
    static void SetClockMs(u32 ms) {
        Morwel::Clocks::m_ActiveTimeline = Morwel::Clocks::eTIMELINE_INGAME;
        Morwel::Clocks::m_GameClock[Morwel::Clocks::eTIMELINE_INGAME] = cTime::FromMilliseconds(static_cast<s32>(ms));
    }
    static void StepAt(u32 ms) {
        SetClockMs(ms);
        gQuorvaneProfileManager.SimUpdate(cTime());
    }
    cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
};

// Two saves asked and one started issue one command; ten seconds later nothing is pending and nothing
// starts; a save asked 61 seconds after the first starts the next. A save asked during the cooldown waits.
TEST_F(ProfileManagerTest, SavesStartOnlyOutsideTheSixtySecondCooldown) {
    profiles.Init();
    profiles.mMemCardEnabled = true;  // as the boot-up task leaves it with autosave mode on
    profiles.Save();
    profiles.Save();
    EXPECT_TRUE(profiles.SaveNow());
    EXPECT_EQ(gCommands, std::vector<std::string>{"Storage.Autosave"});
    EXPECT_FALSE(profiles.mPendingSave);

    StepAt(10'000);
    EXPECT_FALSE(profiles.SaveNow());
    profiles.Save();
    EXPECT_FALSE(profiles.SaveNow()) << "the cooldown runs";
    EXPECT_TRUE(profiles.mPendingSave) << "a save asked during the cooldown is kept";
    StepAt(59'999);
    EXPECT_FALSE(profiles.SaveNow());
    StepAt(61'000);
    EXPECT_TRUE(profiles.SaveNow());
    EXPECT_EQ(gCommands, (std::vector<std::string>{"Storage.Autosave", "Storage.Autosave"}));

    // Without saving allowed nothing pends and nothing starts.
    StepAt(130'000);
    profiles.mMemCardEnabled = false;
    profiles.Save();
    EXPECT_FALSE(profiles.mPendingSave);
    EXPECT_FALSE(profiles.SaveNow());
    profiles.LoadSaveGame();
    EXPECT_EQ(gCommands.size(), 2u);
}

// "nomemcard": no boot-up task will ever end, so the waiters on the boot-up flag are released at Init;
// nothing is saved or loaded, and a sign-in with a storage interface ends at once with no command.
TEST_F(ProfileManagerTest, WithoutTheMemoryCardNothingIsIssuedAndNobodyWaits) {
    profiles.Init();
    EXPECT_EQ(profiles.mFlags & cQuorvaneProfileManager::kFlagBootupDone, 0) << "without the option the boot-up task sets it";
    CommandLine("-nomemcard");
    profiles.Init();
    EXPECT_NE(profiles.mFlags & cQuorvaneProfileManager::kFlagBootupDone, 0);
    profiles.mMemCardEnabled = true;
    EXPECT_FALSE(profiles.IsMemcardEnabled());
    profiles.Save();
    EXPECT_FALSE(profiles.SaveNow());
    profiles.LoadSaveGame();

    EXPECT_FALSE(profiles.UpdateSignIn()) << "no storage interface yet";
    EXPECT_FALSE(profiles.IsBusy());
    NStorage::VellicGame storage;
    NStorage::System system;
    system.m_pVellicGame = &storage;
    EXPECT_TRUE(profiles.UpdateSignIn());
    EXPECT_TRUE(gCommands.empty());
}

// A sign-in that saves goes straight to waiting; it ends when no storage task runs and the boot-up flag
// is set, and a loading sign-in empties the seats.
TEST_F(ProfileManagerTest, SignInStepsWaitForTheStorageTaskAndTheBootUpFlag) {
    NStorage::VellicGame storage;
    NStorage::System system;
    system.m_pVellicGame = &storage;
    profiles.AddPlayer(3);
    profiles.mSignInType = cQuorvaneProfileManager::SIGNIN_LOAD;
    EXPECT_FALSE(profiles.UpdateSignIn());
    EXPECT_EQ(gCommands, std::vector<std::string>{"Storage.Autosave"});
    EXPECT_EQ(profiles.mState, cQuorvaneProfileManager::eAWAITING_TASK_END);
    storage.m_ActiveTask = Morwel::MEMCARD::TASK_CHECKCARD;
    profiles.mFlags = cQuorvaneProfileManager::kFlagBootupDone;
    EXPECT_TRUE(profiles.IsBusy());
    EXPECT_FALSE(profiles.UpdateSignIn());
    EXPECT_EQ(profiles.mState, cQuorvaneProfileManager::eAWAITING_TASK_END);
    storage.m_ActiveTask = Morwel::MEMCARD::TASK_NONE;
    EXPECT_FALSE(profiles.UpdateSignIn());
    EXPECT_EQ(profiles.mState, cQuorvaneProfileManager::eCOMPLETE);
    EXPECT_TRUE(profiles.UpdateSignIn());
    EXPECT_EQ(profiles.m_PlayerCount, 0u);
    EXPECT_EQ(profiles.mState, cQuorvaneProfileManager::eENTER);
    EXPECT_EQ(profiles.mSignInType, cQuorvaneProfileManager::SIGNIN_AUTO);

    // The automatic sign-in asks for the boot-up check and the front-end chapter's create task.
    gCommands.clear();
    EXPECT_FALSE(profiles.UpdateSignIn());
    EXPECT_EQ(gCommands, (std::vector<std::string>{"Storage.Bootup", "OnActivateFrontEndChapter"}));
    EXPECT_EQ(profiles.mState, cQuorvaneProfileManager::eCREATE_VELLICCARD);
}

// Profiles 5 then 7: 5 becomes the main player with its records activated once; removing seat 0 moves 7
// up and activates its records; the last player leaving makes the first guest slot main again.
TEST_F(ProfileManagerTest, SeatsAndTheMainPlayer) {
    ActivationCounter five(5);
    ActivationCounter seven(7);
    five.AddToList();
    seven.AddToList();
    gPlayerProfile_SaveData[5].m_ImageIndex = 9;
    gAchievementManager.m_UnlockedAchievement[0][3] = true;
    for (u32 seat = 0; seat < 4; ++seat) {
        EXPECT_EQ(profiles.m_Player[seat].profileSlot, 104u);
        EXPECT_EQ(profiles.m_Player[seat].controller, 4u);
        EXPECT_EQ(profiles.m_Player[seat].imageIndex, -1);
        EXPECT_TRUE(profiles.IsPlayerGuest(static_cast<s32>(seat))) << "an empty seat counts as a guest";
    }
    EXPECT_EQ(ISaveData::mMainPlayer_ProfileIndex, 100);

    profiles.AddPlayer(5);
    profiles.AddPlayer(7);
    EXPECT_EQ(ISaveData::mMainPlayer_ProfileIndex, 5);
    EXPECT_EQ(five.activations, 1u);
    EXPECT_EQ(seven.activations, 0u);
    EXPECT_FALSE(gAchievementManager.m_UnlockedAchievement[0][3]) << "a new main player rebuilds the achievements, dropping pending rewards";
    EXPECT_EQ(profiles.m_Player[0].imageIndex, 9);
    EXPECT_TRUE(gPlayerProfile_SaveData[7].m_Used);
    profiles.SetMainPlayer(5);
    EXPECT_EQ(five.activations, 1u) << "already main: nothing again";

    profiles.RemovePlayer(0);
    EXPECT_EQ(profiles.m_PlayerCount, 1u);
    EXPECT_EQ(profiles.m_Player[0].profileSlot, 7u);
    EXPECT_EQ(profiles.m_Player[1].profileSlot, 104u);
    EXPECT_EQ(ISaveData::mMainPlayer_ProfileIndex, 7);
    EXPECT_EQ(seven.activations, 1u);
    EXPECT_EQ(five.defaults, 0u) << "a stored profile keeps its records";
    profiles.RemovePlayer(0);
    EXPECT_EQ(profiles.m_PlayerCount, 0u);
    EXPECT_EQ(ISaveData::mMainPlayer_ProfileIndex, 100);

    for (u32 slot : {0u, 1u, 2u, 3u}) {
        EXPECT_TRUE(profiles.AddPlayer(slot));
    }
    EXPECT_FALSE(profiles.AddPlayer(4)) << "a fifth player changes nothing";
    EXPECT_EQ(profiles.m_PlayerCount, 4u);
    RegisterSaveRecords();
}

// A guest leaving resets every record of its slot, so the next guest there starts clean; a guest made
// with every guest slot held gets slot 100 and changes no name.
TEST_F(ProfileManagerTest, GuestsLeaveNothingBehindAndTakeFreeSlots) {
    const u32 first = profiles.CreateGuestProfile(u"Anna", 2);
    EXPECT_EQ(first, 100u);
    profiles.AddPlayer(first);
    EXPECT_EQ(profiles.CreateGuestProfile(u"Ben", 3), 101u);
    profiles.AddPlayer(101);
    profiles.AddPlayer(profiles.CreateGuestProfile(u"Cleo", 4));
    profiles.AddPlayer(profiles.CreateGuestProfile(u"Dan", 5));
    EXPECT_EQ(profiles.m_Player[3].profileSlot, 103u);
    EXPECT_EQ(profiles.m_Player[3].imageIndex, 5);
    EXPECT_EQ(ISaveData::mMainPlayer_ProfileIndex, 100) << "a guest becomes main with no activation";
    EXPECT_EQ(profiles.CreateGuestProfile(u"Eve", 6), 100u);
    EXPECT_EQ(std::u16string(gPlayerProfile_SaveData[100].m_PlayerName), u"Anna");
    EXPECT_EQ(gPlayerProfile_SaveData[100].m_ImageIndex, 2);

    TutorialSaveData_Watched(1, eTORREL);
    EXPECT_EQ(gTutorial_SaveData[101].mWatchedTutorialCount[eTORREL], 1u);
    profiles.RemovePlayer(1);
    EXPECT_EQ(gTutorial_SaveData[101].mWatchedTutorialCount[eTORREL], 0u);
    EXPECT_EQ(gPlayerProfile_SaveData[101].m_PlayerName[0], u'\0');
    EXPECT_EQ(profiles.m_Player[1].profileSlot, 102u);
    EXPECT_EQ(profiles.CreateGuestProfile(u"Finn", 0), 101u) << "the freed slot is the lowest free one";
}

// Names are copies per seat; seat -1 is the main player's; an empty seat has the empty name.
TEST_F(ProfileManagerTest, PlayerNamesAndControllers) {
    gPlayerProfile_SaveData[12].SetName(u"Twelve");
    profiles.AddPlayer(12);
    const char16_t* name = profiles.GetPlayerName(0);
    EXPECT_EQ(std::u16string(name), u"Twelve");
    EXPECT_EQ(std::u16string(profiles.GetPlayerName(-1)), u"Twelve");
    EXPECT_EQ(std::u16string(profiles.GetPlayerName(1)), u"") << "an empty seat";
    EXPECT_EQ(std::u16string(profiles.GetPlayerName(7)), u"");
    gPlayerProfile_SaveData[12].SetName(u"Changed");
    EXPECT_EQ(std::u16string(name), u"Twelve") << "the copy stays until the next call";

    profiles.AssignPlayerToController(0, 2);
    profiles.AssignPlayerToController(4, 1);
    EXPECT_EQ(profiles.m_Player[0].controller, 2u);
    EXPECT_EQ(profiles.PlayerIndex_To_ProfileIndex(0), 12u);
    EXPECT_EQ(profiles.PlayerIndex_To_ProfileIndex(1), 104u);
    const u8 active = InputManager::GetActiveControllerIndex();
    InputManager::SetActiveControllerIndex(3);
    EXPECT_TRUE(profiles.IsControllerUsed(2));
    EXPECT_TRUE(profiles.IsControllerUsed(3)) << "the input's active controller";
    EXPECT_FALSE(profiles.IsControllerUsed(1));
    InputManager::SetActiveControllerIndex(active);

    // Init puts every seated player on controller 0 after the defaults walk.
    profiles.Init();
    EXPECT_EQ(profiles.m_Player[0].controller, 0u);
    EXPECT_EQ(profiles.mCurrentSaveProfileID, -1);
    EXPECT_EQ(std::u16string(profiles.GetPlayerName(0)), u"");
}

}  // namespace
