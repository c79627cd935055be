#pragma once
// The profile manager, the module "cQuorvaneProfileManager": it seats up to four players on the 100
// stored profiles and four guest slots, decides which profile is the main player, owns the walks over
// the save list and the measured size of the profile data, and turns requests to save, load and sign in
// into presentation commands whose tasks do the storage work. It never touches the flash itself.
// Built at compile time (other objects read its seats while they are built) and put on the module list
// at start-up. Main thread only.
#include "ModuleSystem/iModule.h"
#include "game_timer/GameTimer.h"
#include "platform/types.h"

class InputStream;
class OutputStream;

class cQuorvaneProfileManager : public iModule {
public:
    static constexpr u32 kMaxPlayers = 4;
    static constexpr u32 kMaxProfiles = 104;
    static constexpr u32 kFirstGuestSlot = 100;
    static constexpr u32 kNoProfile = 104;
    static constexpr u32 kNoController = 4;
    static constexpr u32 kNameLength = 32;
    static constexpr f32 kSaveCooldownSeconds = 60.0f;
    // The largest profile data a save can hold.
    static constexpr u32 kProfileDataCeiling = 0x30000;

    // mFlags values.
    static constexpr s32 kFlagSlotKnown = 1;
    static constexpr s32 kFlagDataOfSlot = 2;
    static constexpr s32 kFlagBootupDone = 4;
    static constexpr s32 kFlagAutosaving = 8;

    enum State : s32 {
        eENTER = 0,
        eCREATE_VELLICCARD = 1,
        eSETUP_PROFILE = 2,
        eAWAITING_TASK_END = 3,
        eCOMPLETE = 4,
    };
    enum SignInType : s32 { SIGNIN_AUTO = 0, SIGNIN_SAVE = 1, SIGNIN_LOAD = 2 };

    struct Player {
        u32 profileSlot = kNoProfile;
        u32 controller = kNoController;
        s32 imageIndex = -1;
    };

    constexpr cQuorvaneProfileManager() : iModule(iModule::RegisteredAtStartUp{}) {}

    const char* GetpModuleName() const override { return "cQuorvaneProfileManager"; }
    // Nothing pending, saving off, the cooldown stopped, no save profile; every record's defaults, the
    // profile data measured; seated players on controller 0. With "nomemcard" no boot-up task will
    // ever end, so the boot-up flag is set here.
    int Init() override;
    // Advances the save cooldown.
    int SimUpdate(const cTime& time) override;

    // Back to the state of construction: no players, the first guest slot main, nothing measured.
    void Reset();

    // The walks over the save list, head to tail. Serialise then takes the storage interface's active
    // profile index (none yet: the slot stays). Deserialise stops at the first record the stream cannot
    // fill whole (that record and the ones after it keep their values) and answers false then.
    void Serialise(OutputStream& out);
    bool Deserialise(InputStream& in);
    void SetDefaults();
    // The bytes of the profile data, measured once over every byte the records write. A size above
    // kProfileDataCeiling is reported in one line and kept as measured; nothing is saved then.
    u32 GetProfileSize();
    bool ProfileDataFits() { return GetProfileSize() <= kProfileDataCeiling; }
    void SetActiveSlot(s32 slot) { mActiveSlot = slot; }

    // Saving is allowed (the boot-up task found autosave mode on), the command line has no
    // "nomemcard" and the profile data fits a save.
    bool IsMemcardEnabled();
    // A storage interface exists and has a storage task running.
    bool IsBusy() const;
    // Asks for a save: pending only while saving is allowed.
    void Save();
    // Starts a pending save when no cooldown runs ("Storage.Autosave", then 60 s of cooldown); true when
    // started.
    bool SaveNow();
    // "Storage.Load" while saving is allowed.
    void LoadSaveGame();
    // One step of the sign-in; true when it has finished. Without a storage interface it answers false.
    bool UpdateSignIn();

    // Seats a player on the next free seat; false, changing nothing, with four seated.
    bool AddPlayer(u32 profileSlot);
    // Frees a seated player's seat and closes the gap; a guest's records go back to their defaults.
    void RemovePlayer(u32 seat);
    void SetMainPlayer(u32 profileSlot);
    // Puts what a load of the save brought into the hub: the main player's records (settings) act, the
    // mascot wears its saved outfit again and the room takes its saved theme. The storage tasks call it
    // once a load completes; the hub may already be built then, guest or not.
    void InstallLoadedRecords();
    // True when the seat's profile is a guest slot or none.
    bool IsPlayerGuest(s32 seat) const;
    // The lowest guest slot no seated player holds gets the name and picture; with all four held nothing
    // changes and the answer is 100.
    u32 CreateGuestProfile(const char16_t* name, s32 imageIndex);
    // A copy of the seat's profile name (seat -1: the main player's), valid until the next call for that
    // seat; the empty name for a seat without a profile.
    const char16_t* GetPlayerName(s32 seat);
    u32 PlayerIndex_To_ProfileIndex(u32 seat) const { return seat < kMaxPlayers ? m_Player[seat].profileSlot : kNoProfile; }
    void AssignPlayerToController(u32 seat, u32 controller);
    // A seated player holds the controller, or it is the input's active controller.
    bool IsControllerUsed(u32 controller) const;

    u32 m_PlayerCount = 0;
    Player m_Player[kMaxPlayers] = {};
    s32 mFlags = 0;
    s32 mActiveSlot = 0;
    State mState = eENTER;
    u32 mProfileSize = 0;
    s32 mCurrentSaveProfileID = -1;
    GameTimer mSaveDelayTimer;
    bool mPendingSave = false;
    bool mMemCardEnabled = false;
    SignInType mSignInType = SIGNIN_AUTO;

    // Calls of Save and SaveNow, whether or not they pended or started a save.
    u32 m_SaveRequests = 0;
    u32 m_SaveNowRequests = 0;

private:
    void ActivateRecordsOf(s32 profileSlot);

    char16_t mPlayerNames[kMaxPlayers][kNameLength] = {};
    char16_t mMainPlayerName[kNameLength] = {};
};

extern constinit cQuorvaneProfileManager gQuorvaneProfileManager;
