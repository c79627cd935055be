/*
 * Keeps a packed row of seated players, walks the linked list of save records for them, and starts
 * storage work by running command strings. A save takes two steps: Save raises a pending flag, and
 * SaveNow later acts on it when the cooldown that SimUpdate advances has stopped. UpdateSignIn
 * moves a small state machine on by at most one state a call, watching the storage interface's
 * active task and the boot-up flag raised by the storage tasks. Seat 0 decides the main player, so
 * adding or removing players can also activate another profile's records.
 */
#include "Profile/QuorvaneProfileManager.h"

#include <limits>

#include "Common/PlatformTrace.h"
#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/Lift.h"
#include "DPR/ThemeManager.h"
#include "Krumple/KRPCustomiseManager.h"
#include "Profile/ISaveData.h"
#include "Profile/PlayerProfileSaveData.h"
#include "Profile/StorageTasks.h"
#include "framework/core/commandline/CommandLine.h"
#include "input/InputManager.h"
#include "presentation/EventHandler.h"
#include "qd_core/MemoryStream.h"
#include "storage_system/StorageSystem.h"

constinit cQuorvaneProfileManager gQuorvaneProfileManager;

namespace {

bool NoMemcardOption() { return Morwel::Framework::CommandLine::GetSingleton().FindOption("nomemcard"); }

NStorage::VellicGame* StorageInterface() {
    NStorage::System* storage = NStorage::System::GetInstance();
    return storage != nullptr ? storage->m_pVellicGame : nullptr;
}

// The storage interface has its memory-card library instance (the create task made it).
bool HasLibraryInterface(const NStorage::VellicGame* storage) { return storage->m_Memcard != nullptr; }

// Cuts the name to 31 characters, because the target holds kNameLength (32) units: at i = 31 the
// test i + 1 < 32 fails and the terminator goes to index 31. A null source leaves i at 0 and gives
// an empty string.
void CopyName(char16_t* to, const char16_t* from) {
    u32 i = 0;
    for (; from != nullptr && i + 1 < cQuorvaneProfileManager::kNameLength && from[i] != u'\0'; ++i) {
        to[i] = from[i];
    }
    to[i] = u'\0';
}

}  // namespace

int cQuorvaneProfileManager::Init() {
    mPendingSave = false;
    mMemCardEnabled = false;
    mSaveDelayTimer.Reset();
    mCurrentSaveProfileID = -1;
    SetDefaults();
    // Zero means "not measured yet", so the call below walks the records again instead of
    // returning an old figure.
    mProfileSize = 0;
    GetProfileSize();
    for (u32 seat = 0; seat < m_PlayerCount && seat < kMaxPlayers; ++seat) {
        m_Player[seat].controller = 0;
    }
    if (NoMemcardOption()) {
        mFlags |= kFlagBootupDone;
    }
    return MODULE_DONE;
}

int cQuorvaneProfileManager::SimUpdate(const cTime&) {
    mSaveDelayTimer.Update();
    return MODULE_DONE;
}

// Clears the seats, the sign-in and the save bookkeeping but leaves the values in the save records
// alone; Init is the one that puts their defaults back.
void cQuorvaneProfileManager::Reset() {
    m_PlayerCount = 0;
    for (Player& player : m_Player) {
        player = Player{};
    }
    mFlags = 0;
    mActiveSlot = 0;
    mState = eENTER;
    mProfileSize = 0;
    mCurrentSaveProfileID = -1;
    mSaveDelayTimer = GameTimer();
    mPendingSave = false;
    mMemCardEnabled = false;
    mSignInType = SIGNIN_AUTO;
    m_SaveRequests = 0;
    m_SaveNowRequests = 0;
    ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
}

// The list order is the layout of the data. This walk writes no names or sizes between records, so
// Deserialise has to meet the same records in the same order.
void cQuorvaneProfileManager::Serialise(OutputStream& out) {
    for (const ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        record->Serialise(out);
    }
}

bool cQuorvaneProfileManager::Deserialise(InputStream& in) {
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        // A record left unread would make the next one read its bytes.
        if (!record->Deserialise(in)) {
            return false;
        }
    }
    return true;
}

void cQuorvaneProfileManager::SetDefaults() {
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        record->SetDefaults();
    }
}

// Measures by a dry run of Serialise into a stream without a buffer and keeps the result. A record
// linked after that does not change the kept figure until Init or Reset clears it.
u32 cQuorvaneProfileManager::GetProfileSize() {
    if (mProfileSize == 0) {
        // Unbounded, so a record past the ceiling is counted whole rather than dropped.
        MemoryOutputStream measure(nullptr, std::numeric_limits<s32>::max());
        Serialise(measure);
        mProfileSize = static_cast<u32>(measure.BytesWritten());
        // The limit itself still fits, in step with the <= in ProfileDataFits: 0x30000 is 196608
        // bytes, so 196608 passes and 196609 is reported.
        if (mProfileSize > kProfileDataCeiling) {
            PlatformTrace("cQuorvaneProfileManager::GetProfileSize - ERROR the profile data takes %u bytes, above its ceiling of %u "
                          "bytes: it cannot be saved\n",
                          mProfileSize, kProfileDataCeiling);
        }
    }
    return mProfileSize;
}

// The order matters for cost: the profile data may have to be measured, and that is skipped when
// saving is off or "nomemcard" is given.
bool cQuorvaneProfileManager::IsMemcardEnabled() { return mMemCardEnabled && !NoMemcardOption() && ProfileDataFits(); }

bool cQuorvaneProfileManager::IsBusy() const {
    const NStorage::VellicGame* storage = StorageInterface();
    return storage != nullptr && storage->m_ActiveTask != Morwel::MEMCARD::TASK_NONE;
}

// Several requests before the next SaveNow collapse into one pending save. A request made while
// saving is not allowed is counted but not remembered.
void cQuorvaneProfileManager::Save() {
    ++m_SaveRequests;
    if (IsMemcardEnabled()) {
        mPendingSave = true;
    }
}

bool cQuorvaneProfileManager::SaveNow() {
    ++m_SaveNowRequests;
    if (!IsMemcardEnabled()) {
        return false;
    }
    // A save held back by the cooldown stays pending, so a later call can still start it.
    if (!mPendingSave || mSaveDelayTimer.m_State != GameTimer::STATE_STOPPED) {
        return false;
    }
    Presentation::EventHandler::RunCommandString("Storage.Autosave");
    // Cleared once the autosave is asked for. A Save during the cooldown raises it again and waits
    // for the timer to report STATE_STOPPED.
    mPendingSave = false;
    mSaveDelayTimer.CountDownSeconds(kSaveCooldownSeconds);
    return true;
}

void cQuorvaneProfileManager::LoadSaveGame() {
    if (IsMemcardEnabled()) {
        Presentation::EventHandler::RunCommandString("Storage.Load");
    }
}

bool cQuorvaneProfileManager::UpdateSignIn() {
    NStorage::VellicGame* storage = StorageInterface();
    if (storage == nullptr) {
        return false;
    }
    // Finishes at once and leaves mState and mSignInType untouched. The test for a storage
    // interface comes first, so without one the answer is false even with this option.
    if (NoMemcardOption()) {
        return true;
    }
    switch (mState) {
        case eENTER:
            // SIGNIN_SAVE and SIGNIN_LOAD run the same command and go straight to waiting for its
            // end. Only the automatic sign-in boots the storage and then waits for the card
            // library.
            if (mSignInType != SIGNIN_AUTO) {
                Presentation::EventHandler::RunCommandString("Storage.Autosave");
                mState = eAWAITING_TASK_END;
            } else {
                Presentation::EventHandler::RunCommandString("Storage.Bootup");
                Presentation::EventHandler::RunCommandString("OnActivateFrontEndChapter");
                mState = eCREATE_VELLICCARD;
            }
            return false;
        case eCREATE_VELLICCARD:
            // A failed creation counts as an answer too; otherwise the sign-in would wait for ever
            // on a library that never comes.
            if ((HasLibraryInterface(storage) || Presentation::Task_Create::sCreateFailed) && (mFlags & kFlagBootupDone) != 0) {
                mState = eSETUP_PROFILE;
            }
            return false;
        case eSETUP_PROFILE:
            mState = eAWAITING_TASK_END;
            return false;
        case eAWAITING_TASK_END:
            // Both tests are needed. Task_Autosave lowers the boot-up flag when it starts and
            // raises it when it ends, which covers the stretches where it waits on a message and
            // no storage task is active.
            if (!IsBusy() && (mFlags & kFlagBootupDone) != 0) {
                mState = eCOMPLETE;
            }
            return false;
        case eCOMPLETE:
            if (mSignInType == SIGNIN_LOAD) {
                // Seat 0 is removed repeatedly because RemovePlayer moves the later seats down:
                // with three players it runs three times, and the last removal makes the first
                // guest profile the main one.
                while (m_PlayerCount > 0) {
                    RemovePlayer(0);
                }
            }
            mState = eENTER;
            mSignInType = SIGNIN_AUTO;
            return true;
    }
    return false;
}

bool cQuorvaneProfileManager::AddPlayer(u32 profileSlot) {
    if (m_PlayerCount >= kMaxPlayers) {
        return false;
    }
    const u32 seat = m_PlayerCount;
    m_Player[seat].profileSlot = profileSlot;
    // A player on kNoProfile still takes a seat, but the picture, the main player and the used
    // mark stay as they are.
    if (profileSlot != kNoProfile) {
        PlayerProfile_SaveData* profile = gPlayerProfile_SaveData.GetByProfile(static_cast<s32>(profileSlot));
        if (profile != nullptr) {
            m_Player[seat].imageIndex = profile->m_ImageIndex;
        }
        if (seat == 0) {
            SetMainPlayer(profileSlot);
        }
        if (profile != nullptr) {
            profile->m_Used = true;
        }
    }
    ++m_PlayerCount;
    return true;
}

void cQuorvaneProfileManager::ActivateRecordsOf(s32 profileSlot) {
    // The two resets come before the walk; run after it, they could undo what the records have
    // just activated.
    gAchievementManager.Reset();
    gLift.ReloadDPR();
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        if (record->mProfileIndex == profileSlot) {
            record->ActivateAsMainPlayer();
        }
    }
}

void cQuorvaneProfileManager::InstallLoadedRecords() {
    // Activates the records even though the main player's index has not changed, a case
    // SetMainPlayer would skip: a load puts new values behind the same profile.
    for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
        if (record->mProfileIndex == ISaveData::mMainPlayer_ProfileIndex) {
            record->ActivateAsMainPlayer();
        }
    }
    // A hub not built yet installs both when it loads.
    if (DPR::GetHub() == nullptr) {
        return;
    }
    // The hub waits for the dress-up's install flow, so it opens on the saved outfit.
    gKRPCustomiseManager.BeginInstallSaveGameFlow();
    if (gThemeManager.m_CurrentLoadedTheme >= 0) {
        gThemeManager.LoadNow(gThemeManager.GetCurrentTheme());
    }
}

void cQuorvaneProfileManager::SetMainPlayer(u32 profileSlot) {
    const s32 slot = static_cast<s32>(profileSlot);
    // Only a profile with records can be the main player's (a seat on no profile, or on "the main
    // player", changes nothing).
    if (profileSlot >= kMaxProfiles || ISaveData::mMainPlayer_ProfileIndex == slot) {
        return;
    }
    ISaveData::mMainPlayer_ProfileIndex = slot;
    // Stored profiles 0 to 99 have their records activated; for the guest slots 100 to 103 only
    // the index changes.
    if (profileSlot < kFirstGuestSlot) {
        ActivateRecordsOf(slot);
    }
}

void cQuorvaneProfileManager::RemovePlayer(u32 seat) {
    if (seat >= m_PlayerCount || seat >= kMaxPlayers) {
        return;
    }
    // Read before the seat is cleared, because the guest test and the walk below need it.
    const u32 slot = m_Player[seat].profileSlot;
    if (slot >= kFirstGuestSlot && slot < kMaxProfiles) {
        // A guest leaves nothing behind for the next guest in its slot.
        for (ISaveData* record = gSaveDataList; record != nullptr; record = record->mNext) {
            if (record->mProfileIndex == static_cast<s32>(slot)) {
                record->SetDefaults();
            }
        }
    }
    m_Player[seat] = Player{};
    // Closes the gap with whole seats, so a controller moves along with its player. Removing seat
    // 1 of A, B, C, D moves C to seat 1 and D to seat 2, and seat 3 ends up empty.
    for (u32 i = seat; i + 1 < m_PlayerCount; ++i) {
        m_Player[i] = m_Player[i + 1];
        m_Player[i + 1] = Player{};
    }
    --m_PlayerCount;
    m_Player[m_PlayerCount] = Player{};
    if (m_PlayerCount > 0) {
        SetMainPlayer(m_Player[0].profileSlot);
    } else {
        ISaveData::mMainPlayer_ProfileIndex = ISaveData::kFirstGuestProfile;
    }
}

bool cQuorvaneProfileManager::IsPlayerGuest(s32 seat) const {
    if (seat < 0 || static_cast<u32>(seat) >= kMaxPlayers) {
        return true;
    }
    // An empty seat holds kNoProfile (104), which is also at least 100, so it answers true as
    // well.
    return m_Player[seat].profileSlot >= kFirstGuestSlot;
}

u32 cQuorvaneProfileManager::CreateGuestProfile(const char16_t* name, s32 imageIndex) {
    // Only seated players hold a slot, so a guest has to be seated with AddPlayer before the next
    // one is created, or both get the same slot. With seats on 100 and 102, the new guest gets
    // 101.
    bool taken[kMaxProfiles - kFirstGuestSlot] = {};
    for (u32 seat = 0; seat < m_PlayerCount && seat < kMaxPlayers; ++seat) {
        const u32 slot = m_Player[seat].profileSlot;
        if (slot >= kFirstGuestSlot && slot < kMaxProfiles) {
            taken[slot - kFirstGuestSlot] = true;
        }
    }
    for (u32 guest = 0; guest < kMaxProfiles - kFirstGuestSlot; ++guest) {
        if (!taken[guest]) {
            PlayerProfile_SaveData& profile = gPlayerProfile_SaveData[static_cast<s32>(kFirstGuestSlot + guest)];
            profile.SetName(name);
            profile.m_ImageIndex = static_cast<s8>(imageIndex);
            return kFirstGuestSlot + guest;
        }
    }
    return kFirstGuestSlot;
}

const char16_t* cQuorvaneProfileManager::GetPlayerName(s32 seat) {
    if (seat != -1 && (seat < 0 || static_cast<u32>(seat) >= kMaxPlayers)) {
        return u"";
    }
    // Separate buffers let the names of several seats be used side by side.
    char16_t* buffer = seat == -1 ? mMainPlayerName : mPlayerNames[seat];
    const s32 slot = seat == -1 ? -1 : static_cast<s32>(m_Player[seat].profileSlot);
    const PlayerProfile_SaveData* profile = gPlayerProfile_SaveData.GetByProfile(slot);
    CopyName(buffer, profile != nullptr ? profile->m_PlayerName : nullptr);
    return buffer;
}

void cQuorvaneProfileManager::AssignPlayerToController(u32 seat, u32 controller) {
    // An empty seat is accepted too. AddPlayer does not write the controller, so one assigned
    // beforehand stays with the player who then sits there.
    if (seat < kMaxPlayers) {
        m_Player[seat].controller = controller;
    }
}

bool cQuorvaneProfileManager::IsControllerUsed(u32 controller) const {
    for (u32 seat = 0; seat < m_PlayerCount && seat < kMaxPlayers; ++seat) {
        if (m_Player[seat].controller == controller) {
            return true;
        }
    }
    // Only the low byte of the active index is compared, so a controller number above 255 can
    // match through a seat but not here.
    return (InputManager::GetActiveControllerIndex() & 0xFFu) == controller;
}
