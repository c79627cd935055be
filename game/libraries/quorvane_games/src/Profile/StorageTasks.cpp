/*
 * Does the storage work as tasks that Update steps, the longer ones being state machines that
 * start a library operation in one state and poll it in the next. Record data passes through one
 * shared buffer, the storage interface's file body: a save serialises the records into it, and a
 * load reads them back and then activates them. Boot-up looks for the newest save and loads it,
 * while autosave writes to a slot or loads from one. Both raise flags in the profile manager, and
 * its sign-in waits on them.
 */
#include "Profile/StorageTasks.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "Common/PlatformTrace.h"
#include "DPR/GamePod.h"
#include "DPR/SettingsManager.h"
#include "Profile/QuorvaneProfileManager.h"
#include "Profile/SaveLog.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "framework/core/input/NGCResetButton.h"
#include "framework/toolkits/time/Clocks.h"
#include "modules/Storage/NandDirectory.h"
#include "presentation/EventHandler.h"
#include "presentation/Tasks/TaskHandler.h"
#include "presentation/frontend2D/Manager2D.h"
#include "presentation/game_flow_state_machine/GameFlowStateController.h"
#include "qd_core/MemoryStream.h"
#include "storage_system/StorageSystem.h"

namespace Presentation {

static_assert(NStorage::VellicGame::kProfileCount == static_cast<s32>(cQuorvaneProfileManager::kMaxProfiles),
              "a save holds one profile per profile record");

namespace {

using namespace Morwel::MEMCARD;
constexpr s32 kFlagSlotKnown = cQuorvaneProfileManager::kFlagSlotKnown;
constexpr s32 kFlagDataOfSlot = cQuorvaneProfileManager::kFlagDataOfSlot;
constexpr s32 kFlagBootupDone = cQuorvaneProfileManager::kFlagBootupDone;
constexpr s32 kFlagAutosaving = cQuorvaneProfileManager::kFlagAutosaving;
// The message flags a boot-up check's loads answer without the player (the library's own answer).
constexpr u32 kLoadMessageFlags = VellicIface::MSGFLAG_LOAD_READY | VellicIface::MSGFLAG_LOAD_WARNING;
constexpr s32 kHideMessages = 1;
constexpr s32 kDefaultMessages = 0;

cTime GameNow() { return Morwel::Clocks::m_GameClock[Morwel::Clocks::m_ActiveTimeline]; }

// Groups the shortages of blocks and of files. Boot-up ends on them instead of going on to create
// a save there is no room for.
bool InsufficientSpace(CardStatus status) {
    return status == STATUS_INSUFFICIENT_SYS_BLOCK || status == STATUS_INSUFFICIENT_SYS_FILE ||
           status == STATUS_INSUFFICIENT_HOME_BLOCK || status == STATUS_INSUFFICIENT_HOME_FILE;
}

// Newer: the clock compared field by field from the year down.
bool Newer(const Morwel::System::ETime& a, const Morwel::System::ETime& b) {
    // The first field that differs decides, so a later month in an earlier year still loses. Equal
    // clocks answer false, and boot-up then keeps the save it read first.
    const s32 left[] = {a.Year, a.Month, a.Day, a.Hour, a.Minute, a.Second, a.Milliseconds, a.Microseconds};
    const s32 right[] = {b.Year, b.Month, b.Day, b.Hour, b.Minute, b.Second, b.Milliseconds, b.Microseconds};
    for (u32 i = 0; i < 8; ++i) {
        if (left[i] != right[i]) return left[i] > right[i];
    }
    return false;
}

std::string ClockText(const Morwel::System::ETime& t) {
    char text[48];
    std::snprintf(text, sizeof text, "%04d-%02d-%02d %02d:%02d:%02d", static_cast<int>(t.Year), static_cast<int>(t.Month),
                  static_cast<int>(t.Day), static_cast<int>(t.Hour), static_cast<int>(t.Minute), static_cast<int>(t.Second));
    return text;
}

// Reads GetProfileSize bytes from the file body, so the body has to be at least that long.
u64 BodyDigest(const NStorage::VellicGame& storage) {
    return SaveLog::Digest(storage.m_TaskParams.m_pFileBody, gQuorvaneProfileManager.GetProfileSize());
}

// The records as they stand, written out and digested.
u64 RecordsDigest() {
    const u32 size = gQuorvaneProfileManager.GetProfileSize();
    // Written to a scratch buffer and not to the file body, so the body stays as loaded and the
    // two digests can be compared.
    auto* bytes = static_cast<u8*>(operator new[](size, "Storage::RecordsDigest"));
    MemoryOutputStream out(bytes, static_cast<s32>(size));
    gQuorvaneProfileManager.Serialise(out);
    const u64 digest = SaveLog::Digest(bytes, size);
    Morwel::GlobalAllocator::GetSingleton()->Free(bytes, 0);
    return digest;
}

// The slot of an entry name: its last character as a digit, -1 for anything else.
s32 SlotOfEntry(const char* name) {
    const std::size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length == 0) return -1;
    const char last = name[length - 1];
    // Only the last character counts: a name ending in 2 gives slot 2, while one ending in 7 or in
    // a letter gives -1 and is passed over by the boot-up check.
    return last >= '0' && last <= '3' ? last - '0' : -1;
}

bool Paused() { return GameState::IsPaused(); }

constexpr f32 kTwoPi = 6.2831855f;

cMatrix Identity() {
    cMatrix m;
    m.BuildIdentity();
    return m;
}

}  // namespace

NStorage::VellicGame* StorageInterface() {
    NStorage::System* storage = NStorage::System::GetInstance();
    return storage != nullptr ? storage->m_pVellicGame : nullptr;
}

bool SerialiseRecordsToBody(NStorage::VellicGame& storage) {
    const u32 size = gQuorvaneProfileManager.GetProfileSize();
    // The sizes have to be equal. A shorter body could not hold the records, and a longer one
    // would keep old bytes at its end. When they differ, nothing is written and the answer is
    // false.
    if (storage.m_TaskParams.m_pFileBody == nullptr || storage.BodySize() != size) return false;
    MemoryOutputStream out(storage.m_TaskParams.m_pFileBody, static_cast<s32>(size));
    gQuorvaneProfileManager.Serialise(out);
    return true;
}

bool DeserialiseRecordsFromBody(NStorage::VellicGame& storage) {
    const u32 size = gQuorvaneProfileManager.GetProfileSize();
    // An empty profile is refused here as well, so a true answer means that the records really
    // read something.
    if (storage.m_TaskParams.m_pFileBody == nullptr || storage.BodySize() != size || size == 0) return false;
    // What the records hold now, so that a read that stops half-way puts every record back.
    auto* before = static_cast<u8*>(operator new[](size, "Storage::RecordsBeforeLoad"));
    MemoryOutputStream keep(before, static_cast<s32>(size));
    gQuorvaneProfileManager.Serialise(keep);
    MemoryInputStream in(storage.m_TaskParams.m_pFileBody, static_cast<s32>(size));
    // Reads straight into the live records: a failure at the third one has already changed the
    // first two, which is why the copy above is needed.
    bool whole = gQuorvaneProfileManager.Deserialise(in);
    if (!whole) {
        PlatformTrace("Storage - WARNING the profile data of the save could not be read whole: the records keep their values\n");
        MemoryInputStream back(before, static_cast<s32>(size));
        // The copy was written by the same list in the same order, so this read lines up record by
        // record. The answer stays false, and callers must not install anything then.
        gQuorvaneProfileManager.Deserialise(back);
    }
    Morwel::GlobalAllocator::GetSingleton()->Free(before, 0);
    return whole;
}

void TurnOnReset() {
    NGCResetButton::InhibitReset(false);
    NGCResetButton::Update();
}

// Handed to the library as its debug printer; it drops the text.
void DebugMessage(const char*, ...) {}

// [SECTION] Create task

bool Task_Create::Init() {
    if (NStorage::System* storage = NStorage::System::GetInstance(); storage != nullptr && storage->m_pVellicGame != nullptr) {
        // The reset comes first, so it cannot undo the version number set after it.
        storage->Reset();
        storage->m_pVellicGame->SetSaveGameVersionNumber(kSaveVersion);
    }
    return true;
}

bool Task_Create::Update() {
    NStorage::VellicGame* storage = StorageInterface();
    // Ends without marking a failure, both when there is no storage interface and when the library
    // exists already.
    if (storage == nullptr || storage->m_Memcard != nullptr) return true;
    // sCreateFailed tells the boot-up check and the sign-in to stop waiting, so each way of ending
    // up without a library here has to set it.
    if (!sLibraryEnabled) {
        sCreateFailed = true;
        return true;
    }
    SInitParams params;
    params.pGameInterface = storage;
    params.pGameTitle = NStorage::LocalisedOr("MEMCARDGAMETITLENAME", u"Dev Game Title");
    params.pIPLComment1 = NStorage::LocalisedOr("IPLCOMMENT1", u"Dev IPL 1");
    params.pIPLComment2 = NStorage::LocalisedOr("TRC_IPLCOMMENT2", u"Dev IPL 2");
    params.pTypeName = NStorage::LocalisedOr("ENTRYTYPE", u"FileType_One");
    params.pContentName = NStorage::LocalisedOr("ENTRYCONTENT", u"FileName_One");
    params.SaveGameHeaderSize = static_cast<s32>(NStorage::SProfileHeader::kSize);
    // SerialiseRecordsToBody and DeserialiseRecordsFromBody compare the body with this same
    // measured size, so the save list has to be complete before this task runs.
    params.SaveGameSize = static_cast<s32>(gQuorvaneProfileManager.GetProfileSize());
    params.m_pfnDebugPrint = &DebugMessage;
    params.m_pfnPlatformLocaleGetStrCallback = &NStorage::PlatformLocaleGetStrCallback;
    storage->Init(params);
    // Success is judged by whether Init left a library instance behind.
    if (storage->m_Memcard == nullptr) {
        sCreateFailed = true;
        PlatformTrace("Task_Create - WARNING the memory-card library could not be created: nothing will be saved\n");
    }
    return true;
}

// [SECTION] Boot-up task

bool Task_Bootup::Init() {
    m_State = eState_Start;
    m_StartSaveLoad = false;
    return true;
}

// The answer itself is not looked at: any reply moves the check on.
void Task_Bootup::HandleAutoSaveResponse(Task_Bootup* task, u32) { task->m_State = eState_Prepare; }

bool Task_Bootup::Update() {
    if (!Task_Create::sLibraryEnabled) {
        // No library in this process: the check has nothing to look at.
        gQuorvaneProfileManager.mFlags |= kFlagBootupDone;
        mFinishedBootCheck();
        return true;
    }
    // The whole check stands still while the popup reports anything but 0. Task_Autosave and
    // Task_Load also go on with 3.
    if (gPopupTRC.Update() != 0) return false;
    NStorage::VellicGame* storage = StorageInterface();
    // Keeps polling until the create task has either made the library or marked it as failed.
    if (storage == nullptr || storage->m_Memcard == nullptr) {
        // A library that could not be made never comes: the check ends without saving.
        if (storage == nullptr || !Task_Create::sCreateFailed) return false;
        gQuorvaneProfileManager.mFlags |= kFlagBootupDone;
        mFinishedBootCheck();
        return true;
    }
    switch (m_State) {
        case eState_Start:
            gPopupTRC.Start();
            // When the popup answers false there is no reply to wait for, so the check goes on by
            // itself.
            m_State = gPopupTRC.RequestAutoSaveScreen(MakeCallback(&Task_Bootup::HandleAutoSaveResponse, this)) ? eState_AutosaveMessage
                                                                                                                 : eState_Prepare;
            return false;
        // Update does not leave these states by itself; HandleAutoSaveResponse is what moves the
        // autosave message on.
        case eState_AutosaveMessage:
        case eState_WaitingForResponse:
        case eState_InActive: return false;
        case eState_Prepare:
            // Defaults go in before anything is loaded, so when no save can be read the game runs
            // on them and not on leftovers.
            gQuorvaneProfileManager.SetDefaults();
            storage->m_TaskParams.m_ActiveProfileIndex = -1;
            m_MostRecentProfile = -1;
            m_LastTime = {};
            m_State = eState_FindEnteries;
            return false;
        case eState_FindEnteries:
            storage->TASK_FindEntries();
            m_State = eState_PollFindEnteries;
            return false;
        case eState_PollFindEnteries: {
            const TaskFindEntries* found = storage->GetTaskFindEntries();
            if (!found->IsCompleted()) return false;
            m_HeaderEntry = 0;
            // With no entries the header pass is skipped and m_MostRecentProfile stays at -1.
            m_State = found->m_Count > 0 ? eState_LoadEntriesHeaders : eState_BootupCheck;
            return false;
        }
        case eState_LoadEntriesHeaders: {
            const TaskFindEntries* found = storage->GetTaskFindEntries();
            // Keeps the walk inside the entry list even if the reported count is higher than
            // kMaxEntries.
            const s32 count = found->m_Count < TaskFindEntries::kMaxEntries ? found->m_Count : TaskFindEntries::kMaxEntries;
            if (m_HeaderEntry >= count) {
                // Ends the silence kept during the header loads, so the check that follows can
                // show its load messages again.
                storage->SetMessageState(kDefaultMessages, kLoadMessageFlags);
                m_State = eState_BootupCheck;
                return false;
            }
            const s32 slot = SlotOfEntry(found->GetEntryInfoName(m_HeaderEntry));
            if (slot < 0) {
                ++m_HeaderEntry;
                return false;
            }
            storage->SetMessageState(kHideMessages, kLoadMessageFlags);
            // The slot travels in this shared index: the load works on it, and the poll state
            // reads it back as the candidate for the newest save.
            storage->m_TaskParams.m_ActiveProfileIndex = slot;
            storage->TASK_Load(true, false);
            m_State = eState_PollLoadEnteriesHeaders;
            return false;
        }
        case eState_PollLoadEnteriesHeaders: {
            if (!storage->m_TaskLoad.IsCompleted()) return false;
            // Each load overwrites the one shared profileHeader, so its clock is compared and
            // copied before the next load starts. If slots 0 and 2 both load and slot 2 is later,
            // the first success sets 0 because nothing is chosen yet, and Newer then replaces it
            // with 2. A failed load leaves the choice alone.
            if (storage->m_TaskLoad.m_Result == RESULT_SUCCESS &&
                (m_MostRecentProfile < 0 || Newer(NStorage::profileHeader.m_Clock, m_LastTime))) {
                m_LastTime = NStorage::profileHeader.m_Clock;
                m_MostRecentProfile = storage->m_TaskParams.m_ActiveProfileIndex;
            }
            ++m_HeaderEntry;
            m_State = eState_LoadEntriesHeaders;
            return false;
        }
        case eState_BootupCheck:
            // The header pass left this at the last slot it tried, so it is set to the chosen one,
            // or to -1 when no header was readable.
            storage->m_TaskParams.m_ActiveProfileIndex = m_MostRecentProfile;
            // The header loads have left m_TaskLoad completed. It is made ready again so that the
            // poll state does not take the last of them for the check's own load.
            storage->m_TaskLoad.Prepare();
            storage->TASK_BootupCheck();
            m_State = eState_PollBootupCheck;
            return false;
        case eState_PollBootupCheck: {
            const TaskBootupCheck* check = storage->GetTaskBootupCheck();
            if (!check->IsCompleted()) return false;
            if (NAND::DirectoryExists(kEarlierEditionDirectories, 4)) gGamePod.m_bDetectedTYV1Save = true;
            const CardStatus status = check->m_CompletedStatus;
            const char* entry = storage->GetEntryName(false);
            if (!check->WasEntryFound()) {
                SaveLog::Record(SaveLog::Kind::BootNone, "", 0, "", 0);
                // A missing save normally leads to a new one. With too little room the check just
                // ends, and whether saving is allowed then follows the library's autosave mode.
                m_State = InsufficientSpace(status) ? eState_Exit : eState_StartCreateSave;
                return false;
            }
            if (status == STATUS_ENTRY_DELETED) {
                SaveLog::Record(SaveLog::Kind::BootNone, "", 0, "the save was deleted", 0);
                m_State = eState_StartCreateSave;
                return false;
            }
            // Status alone does not prove that the body holds the save: a header must have been
            // readable, and the load must have finished, succeeded and found its data intact.
            const bool loaded = m_MostRecentProfile >= 0 && storage->m_TaskLoad.IsCompleted() &&
                                storage->m_TaskLoad.m_Result == RESULT_SUCCESS && !storage->m_TaskLoad.m_bLoadDataCorrupted;
            if (status != STATUS_OK || !loaded) {
                // Tested in this order because without a chosen slot the state of m_TaskLoad says
                // nothing about the save.
                const char* reason = m_MostRecentProfile < 0                        ? "no readable header"
                                     : storage->m_TaskLoad.m_bLoadDataCorrupted ? "its data is corrupt"
                                     : status != STATUS_OK                      ? "the check failed"
                                                                                : "it could not be read";
                PlatformTrace("Task_Bootup - WARNING the save %s is not loaded (%s): the records keep their values\n",
                              m_MostRecentProfile < 0 ? "TYV2?" : entry, reason);
                SaveLog::Record(SaveLog::Kind::BootCorrupt, m_MostRecentProfile < 0 ? "" : entry, 0, reason, 0);
                // Goes to the exit and not to eState_StartCreateSave, so the check does not start
                // a new save over one that exists but could not be read.
                m_State = eState_Exit;
                return false;
            }
            gQuorvaneProfileManager.mCurrentSaveProfileID = static_cast<s32>(cQuorvaneProfileManager::kFirstGuestSlot);
            if (!DeserialiseRecordsFromBody(*storage)) {
                SaveLog::Record(SaveLog::Kind::BootCorrupt, entry, storage->BodySize(), "its profile data is inconsistent", 0);
                m_State = eState_Exit;
                return false;
            }
            // Raised only after the records were read whole. With both flags up, the next autosave
            // writes straight to this slot without searching.
            gQuorvaneProfileManager.mFlags |= kFlagDataOfSlot | kFlagSlotKnown;
            gQuorvaneProfileManager.SetActiveSlot(m_MostRecentProfile);
            gQuorvaneProfileManager.InstallLoadedRecords();
            // The records are digested after InstallLoadedRecords, so a value changed by
            // activation shows up as a difference between the two digests.
            SaveLog::Record(SaveLog::Kind::BootLoaded, entry, storage->BodySize(), ClockText(NStorage::profileHeader.m_Clock),
                            BodyDigest(*storage), RecordsDigest());
            // The game's setting is asked after the load and wins over the library: if it is on
            // and the library's mode is off, the mode is switched on before the check ends.
            if (gSettingsManager.IsAutosaveEnabled() && !storage->AutosaveModeOn()) {
                storage->SetAutosave(true);
                m_State = eState_PollSetAutosaveModeOn;
            } else {
                m_State = eState_Exit;
            }
            return false;
        }
        case eState_PollSetAutosaveModeOn:
            if (storage->m_TaskSetAutosave.IsCompleted()) m_State = eState_Exit;
            return false;
        case eState_RestoreAutosaveMode:
        case eState_SaveCorrupt:
        case eState_Exit:
            gPopupTRC.Stopping();
            m_State = eState_WaitingForGuiToDeactivate;
            return false;
        case eState_StartCreateSave:
            // Only noted here. The save starts once the popup has been stopped, because the
            // autosave task starts the popup again for itself.
            m_StartSaveLoad = true;
            m_State = eState_Exit;
            return false;
        case eState_WaitingForGuiToDeactivate:
            gQuorvaneProfileManager.mMemCardEnabled = storage->AutosaveModeOn();
            gPopupTRC.Stop();
            // Raised before a new save is started: the autosave task lowers this flag in its Init,
            // and raising it afterwards would let the sign-in finish too early.
            gQuorvaneProfileManager.mFlags |= kFlagBootupDone;
            m_State = eState_InActive;
            if (m_StartSaveLoad) {
                Task_SaveLoad::Activate(PlatformSaveLoad::MODE_NEW_PROFILE, mFinishedBootCheck);
                // The save sequence now holds the callback. Clearing it here keeps the call at the
                // end of this state from telling the listener a second time, before the save is
                // done.
                mFinishedBootCheck = Callback0<>();
                m_StartSaveLoad = false;
                gSettingsManager.SetAutosaveEnabled(true);
                storage->SetAutosave(true);
                // Needed although it was set above from the library's mode: that was read before
                // SetAutosave was called, so it may have been off.
                gQuorvaneProfileManager.mMemCardEnabled = true;
            }
            mFinishedBootCheck();
            return true;
    }
    return false;
}

// [SECTION] Save/load sequence

void Task_SaveLoad::Activate(PlatformSaveLoad::Mode mode, const Callback0<>& finished) {
    // Mode and callback are single shared values, so one sequence runs at a time. A call made
    // during a run returns without storing or calling its callback.
    if (sCurrentlyRunning) return;
    const NStorage::VellicGame* storage = StorageInterface();
    if (storage == nullptr || storage->m_Memcard == nullptr) {
        // With no library there is no task to wait for, so the caller is told at once.
        finished();
        return;
    }
    PlatformSaveLoad::sMode = mode;
    PlatformSaveLoad::sCallBack = finished;
    // Set before the command, because Task_Autosave::DeInit uses this flag to know that a callback
    // is owed.
    sCurrentlyRunning = true;
    EventHandler::RunCommandString("Storage.Autosave");
}

// [SECTION] Autosave

bool Task_Autosave::Init() {
    m_State = eState_Init;
    // Lowered for the whole autosave, which keeps UpdateSignIn waiting until
    // eState_WaitingForGuiToDeactivate raises it again.
    gQuorvaneProfileManager.mFlags &= ~kFlagBootupDone;
    gQuorvaneProfileManager.mFlags |= kFlagAutosaving;
    gPopupTRC.Start();
    m_ProfileNumber = 0;
    FE::UIComponent::IRegisterInfo root;
    root.pName = u"Root Group Node";
    m_RootGroup.Register(&root);
    FE::UIComponent::IRegisterInfo icon;
    icon.pName = u"Icon";
    icon.m_Transform.SetTrans(cVector(FE::MapToScreenX(kIconLeftPercent), FE::MapToScreenY(kIconTopPercent), 0.0f, 1.0f));
    m_Icon.Register(&icon);
    FE::UIComponentBitmap::SRegisterInfo base;
    base.pName = u"IconBase";
    base.pFilename = kIconBaseTexture;
    base.Screen = {kIconBaseSize, kIconBaseSize};
    m_IconBase.Register(&base);
    // The globe turns about its centre, which sits on the plate's centre.
    FE::UIComponentBitmap::SRegisterInfo globe;
    globe.pName = u"IconGlobe";
    globe.pFilename = kIconGlobeTexture;
    globe.Screen = {kIconGlobeSize, kIconGlobeSize};
    globe.UseCentralOriginOfRotation = true;
    globe.m_Transform.SetTrans(cVector(kIconBaseSize * 0.5f, kIconBaseSize * 0.5f, 0.0f, 1.0f));
    m_IconGlobe.Register(&globe);
    // Plate and globe hang under m_Icon, so their positions are relative to it and the place on
    // the screen is set only once.
    m_Icon.Add(&m_IconBase);
    m_Icon.Add(&m_IconGlobe);
    m_RootGroup.Add(&m_Icon);
    return true;
}

void Task_Autosave::Render() {
    // The icon is drawn only while a save is being written, not during searches, loads or
    // questions.
    if (m_State == eState_PollSave) {
        m_RootGroup.Render(Identity());
    }
}

void Task_Autosave::TakeDownIcon() {
    // A group whose list could not be taken (the components' heap full) holds no children, so each piece
    // goes by itself as well and its texture is always released; a second unregister does nothing.
    m_RootGroup.UnRegister();
    m_Icon.UnRegister();
    m_IconBase.UnRegister();
    m_IconGlobe.UnRegister();
}

void Task_Autosave::DeInit() {
    // A task dropped before it deactivated still owns the icon's textures.
    TakeDownIcon();
    if (Task_SaveLoad::sCurrentlyRunning) {
        Task_SaveLoad::sCurrentlyRunning = false;
        // The callback is copied, and both the flag and the stored callback are cleared before the
        // call, so that the callback can itself activate a new sequence without being refused or
        // having its own callback wiped.
        const Callback0<> finished = PlatformSaveLoad::sCallBack;
        PlatformSaveLoad::sCallBack = Callback0<>();
        finished();
    }
}

bool Task_Autosave::HandleInput(u32 answer) {
    if (NStorage::VellicGame* storage = StorageInterface()) {
        // The library gets the answer before the message is taken away. Input counts as handled
        // even without a storage interface.
        storage->SelectOption(static_cast<int>(answer));
        storage->m_TRCMessages.Clear(true);
    }
    return true;
}

s32 Task_Autosave::OnClosing(void*, s32) {
    gPopupTRC.Stop();
    return 1;
}

void Task_Autosave::HandleResponseSaveFailed(Task_Autosave* task, MemoryCardScreenChoice choice) {
    // The second item gives up; any other choice starts again. eState_Start has dropped the known
    // slot by then, so a new try searches the entries first.
    task->m_State = choice == MEMORYCARDSCREENCHOICE_ITEM2 ? eState_Deactive : eState_Start;
    gPopupTRC.RemoveScreen();
}

void Task_Autosave::HandleResponseLoadFailed(Task_Autosave* task, MemoryCardScreenChoice choice) {
    task->m_State = choice == MEMORYCARDSCREENCHOICE_ITEM2 ? eState_Deactive : eState_Start;
    gPopupTRC.RemoveScreen();
}

void Task_Autosave::TurnGlobe() {
    // The angle comes from the time elapsed and not from a step per frame, so uneven frames do not
    // change the speed. Only the fraction of a turn is kept: 2.25 turns become 0.25, about 1.57
    // radians.
    const f32 turns = (GameNow() - m_TimeStarted).Seconds() * kGlobeTurnsPerSecond;
    cMatrix transform;
    transform.BuildRotateZ((turns - std::floor(turns)) * kTwoPi);
    // The new matrix holds only the rotation, so the position is copied from the current
    // transform; without it the globe would jump away from the plate's centre.
    transform.SetTrans(m_IconGlobe.GetTransform().GetAxisW());
    m_IconGlobe.SetTransform(transform);
}

void Task_Autosave::OnClose(void*, s32 slot) {
    // A choice counts only while the menu is waiting, so a late or repeated one cannot disturb a
    // running save.
    if (m_State != eState_ProfileMenu) return;
    NStorage::VellicGame* storage = StorageInterface();
    if (storage == nullptr) {
        m_State = eState_Deactive;
        return;
    }
    // Set before the lookup below, because GetEntryName forms the name for the active index.
    storage->m_TaskParams.m_ActiveProfileIndex = slot;
    gQuorvaneProfileManager.SetActiveSlot(slot);
    if (storage->GetTaskFindEntries()->WasEntryFound(storage->GetEntryName(false))) {
        // An entry that exists is written over in save mode and loaded when a profile is being
        // chosen.
        m_State = m_Mode == eMode_Save ? eState_Save : m_Mode == eMode_ChooseProfile ? eState_Load : eState_Deactive;
        return;
    }
    gQuorvaneProfileManager.mCurrentSaveProfileID = static_cast<s32>(cQuorvaneProfileManager::kFirstGuestSlot);
    // Saving into an empty slot keeps the session's records, serialised when the autosave began; only
    // a profile chosen afresh starts from the defaults.
    if (m_Mode == eMode_ChooseProfile) {
        gQuorvaneProfileManager.SetDefaults();
        // The body still holds what eState_Init wrote, so it has to be filled again for the
        // defaults to reach the new save.
        SerialiseRecordsToBody(*storage);
    }
    m_State = eState_Save;
}

bool Task_Autosave::Update() {
    const s32 code = gPopupTRC.Update();
    if (code != 0 && code != 3) return false;
    NStorage::VellicGame* storage = StorageInterface();
    // Most states use the interface without testing it, so its absence leads to eState_Deactive,
    // which does test. The two closing states are left out; sent back as well, the task would go
    // round between them and never end.
    if (storage == nullptr && m_State != eState_InActive && m_State != eState_WaitingForGuiToDeactivate) m_State = eState_Deactive;
    cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    switch (m_State) {
        case eState_Init:
            // Both flags are copied because eState_Start clears them in the manager. Only a save
            // or load that works raises them again, so after a failure the next autosave has to
            // search for its slot.
            m_StorageSlotValid = (profiles.mFlags & kFlagSlotKnown) != 0;
            m_ProfileSlotValid = (profiles.mFlags & kFlagDataOfSlot) != 0;
            SerialiseRecordsToBody(*storage);
            m_State = eState_Start;
            return false;
        case eState_Start:
            // Three cases: the records belong to a known slot, so save there; a slot is known but
            // its data is not in the records, so find it and load; neither holds, so search and
            // then save.
            if (m_ProfileSlotValid) {
                profiles.mFlags &= ~(kFlagSlotKnown | kFlagDataOfSlot);
                m_Mode = eMode_Save;
                m_State = eState_Save;
            } else if (m_StorageSlotValid) {
                profiles.mFlags &= ~(kFlagSlotKnown | kFlagDataOfSlot);
                m_Mode = eMode_ChooseProfile;
                m_State = eState_FindEntries;
            } else {
                // With autosave mode on and no slot known, the slots are searched too: otherwise a
                // fresh flash would never get its first save.
                profiles.mFlags &= ~(kFlagSlotKnown | kFlagDataOfSlot);
                m_Mode = eMode_Save;
                m_State = eState_FindEntries;
            }
            // Every later step saves the session's records as they were when this autosave began.
            m_StorageSlotValid = m_ProfileSlotValid = false;
            return false;
        case eState_FindEntries:
            storage->ShowCheckingMessage(true);
            storage->HideNoCardMessage();
            storage->TASK_FindEntries();
            m_State = eState_PollFindEntries;
            return false;
        case eState_PollFindEntries: {
            const TaskFindEntries* found = storage->GetTaskFindEntries();
            if (!found->IsCompleted()) return false;
            storage->m_TRCMessages.Clear(true);
            // Finding no entry is a good answer as well, since an empty flash still needs its
            // first save. Any other status ends the task.
            m_State = found->m_Status == STATUS_OK || found->m_Status == STATUS_ENTRY_NOT_FOUND ? eState_SetupProfileMenu
                                                                                                 : eState_Deactive;
            return false;
        }
        case eState_SetupProfileMenu: {
            const TaskFindEntries* found = storage->GetTaskFindEntries();
            // GetEntryName depends on the active index, so the loop borrows that index for each
            // slot and puts the old value back afterwards.
            const s32 active = storage->m_TaskParams.m_ActiveProfileIndex;
            for (s32 slot = 0; slot < static_cast<s32>(kSlots); ++slot) {
                storage->m_TaskParams.m_ActiveProfileIndex = slot;
                const char* name = storage->GetEntryName(false);
                char16_t* to = m_wcEntryName[slot];
                if (found->WasEntryFound(name)) {
                    u32 i = 0;
                    // The cast to unsigned char stops a byte above 0x7F from being sign-extended
                    // where char is signed: 0xE9 becomes 0x00E9 and not 0xFFE9. One place is kept
                    // for the terminator.
                    for (; i + 1 < kEntryNameSize && name[i] != '\0'; ++i) to[i] = static_cast<unsigned char>(name[i]);
                    to[i] = u'\0';
                } else {
                    const char16_t* empty = NStorage::LocalisedOr("Empty", u"Empty");
                    u32 i = 0;
                    for (; i + 1 < kEntryNameSize && empty[i] != u'\0'; ++i) to[i] = empty[i];
                    to[i] = u'\0';
                }
            }
            storage->m_TaskParams.m_ActiveProfileIndex = active;
            m_State = eState_ProfileMenu;
            return false;
        }
        case eState_ProfileMenu:
            // The menu answers itself with slot 0 as soon as the library has no active task.
            // OnClose then picks the next state.
            if (storage->m_ActiveTask == TASK_NONE) OnClose(nullptr, 0);
            return false;
        case eState_Save:
            if (gPopupTRC.m_autoSaveScreen == nullptr) gPopupTRC.CreateAutoSaveGui();
            storage->ShowCheckingMessage(false);
            storage->HideSaveGameWarningMessage();
            storage->HideSaveGameCompleteMessage();
            storage->m_TRCMessages.Clear(true);
            storage->m_TRCMessages.m_bWaitingForResponse = false;
            // The records are not serialised here: the body already holds them from eState_Init,
            // or the defaults from OnClose, so changes made since then wait for the next autosave.
            storage->TASK_Save();
            m_TimeStarted = GameNow();
            // The value -1 marks a result not handled yet. The poll state replaces it with the
            // elapsed seconds and handles a result only while it is still -1.
            m_TimeCompleted = -1.0f;
            m_State = eState_PollSave;
            return false;
        case eState_PollSave: {
            if (!storage->m_TaskSave.IsCompleted()) {
                if (gPopupTRC.m_autoSaveScreen == nullptr && gPopupTRC.m_autoSaveScreenOn) gPopupTRC.CreateAutoSaveGui();
                TurnGlobe();
                return false;
            }
            // Comes before the result is looked at, so a failed or cancelled save also lets the
            // reset button work again.
            TurnOnReset();
            if (m_TimeCompleted != -1.0f) return false;
            storage->m_TRCMessages.Clear(true);
            m_TimeCompleted = (GameNow() - m_TimeStarted).Seconds();
            const TaskResult result = storage->m_TaskSave.GetResult();
            if (result == RESULT_SUCCESS) {
                // The slot now holds this session's records, so the next autosave can skip the
                // search.
                profiles.mFlags |= kFlagSlotKnown | kFlagDataOfSlot;
                SaveLog::Record(SaveLog::Kind::Saved, storage->GetEntryName(false), storage->BodySize(), "", BodyDigest(*storage));
                m_State = eState_AutoSave;
            } else if (result == RESULT_CANCELLED) {
                // A cancelled save ends without a question or a log entry, and the slot flags stay
                // down.
                m_State = eState_Deactive;
            } else {
                SaveLog::Record(SaveLog::Kind::SaveFailed, storage->GetEntryName(false), 0, "the save failed", 0);
                gPopupTRC.RequestGuiScreen(GUIStringId("$MemCardSaveFailedWishToContinue"), GUIStringId("$MemCardNo"),
                                           GUIStringId("$MemCardYes"), MakeCallback(&Task_Autosave::HandleResponseSaveFailed, this));
                m_State = eState_WaitingForResponse;
            }
            return false;
        }
        case eState_Load:
            storage->ShowCheckingMessage(false);
            storage->HideSaveGameWarningMessage();
            storage->m_TRCMessages.Clear(true);
            storage->m_TRCMessages.m_bWaitingForResponse = false;
            storage->TASK_Load(true, true);
            m_State = eState_PollLoad;
            return false;
        case eState_PollLoad:
            if (!storage->m_TaskLoad.IsCompleted()) return false;
            storage->m_TRCMessages.Clear(true);
            if (storage->m_TaskLoad.m_Result == RESULT_SUCCESS) {
                profiles.mCurrentSaveProfileID = static_cast<s32>(cQuorvaneProfileManager::kFirstGuestSlot);
                // A failed load and data that cannot be read whole end in the same question below.
                // In both cases the records still have their earlier values, and nothing is
                // installed.
                if (DeserialiseRecordsFromBody(*storage)) {
                    profiles.mFlags |= kFlagSlotKnown | kFlagDataOfSlot;
                    profiles.InstallLoadedRecords();
                    m_State = eState_AutoSave;
                    return false;
                }
            }
            gPopupTRC.RequestGuiScreen(GUIStringId("$MemCardLoadFailedWishToContinue"), GUIStringId("$MemCardNo"),
                                       GUIStringId("$MemCardYes"), MakeCallback(&Task_Autosave::HandleResponseLoadFailed, this));
            m_State = eState_WaitingForResponse;
            return false;
        case eState_AutoSave:
            // Reached after a save or a load that worked, so each of them leaves the library's
            // autosave mode on.
            storage->SetAutosave(true);
            m_State = eState_PollSetAutosaveModeOn;
            return false;
        case eState_PollSetAutosaveModeOn:
            if (storage->m_TaskSetAutosave.IsCompleted()) {
                storage->m_TRCMessages.Clear(true);
                m_State = eState_Complete;
            }
            return false;
        case eState_Complete:
            if (Paused()) storage->m_TRCMessages.Clear(true);
            m_State = eState_Deactive;
            return false;
        case eState_Deactive:
            // The icon goes as soon as the work is over, while the popup may still need time to
            // close. DeInit repeats this for a task dropped earlier.
            TakeDownIcon();
            gPopupTRC.Stopping();
            if (storage != nullptr) storage->m_TRCMessages.Clear(true);
            m_State = eState_WaitingForGuiToDeactivate;
            return false;
        case eState_WaitingForGuiToDeactivate:
            // The flags change only once the popup is gone; raised sooner, kFlagBootupDone could
            // let a waiting sign-in finish while a screen is still up.
            if (gPopupTRC.WaitingOnGui() != 0) return false;
            profiles.mFlags |= kFlagBootupDone;
            profiles.mFlags &= ~kFlagAutosaving;
            gPopupTRC.Stop();
            m_State = eState_InActive;
            return true;
        case eState_InActive:
        case eState_WaitingForResponse: return false;
    }
    return false;
}

// [SECTION] Profile load and load window

bool Task_LoadProfile::Init() {
    if (NStorage::VellicGame* storage = StorageInterface()) storage->TASK_Load(true, true);
    return true;
}

bool Task_LoadProfile::Update() {
    if (gPopupTRC.Update() != 0) return false;
    NStorage::VellicGame* storage = StorageInterface();
    if (storage == nullptr) return true;
    if (!storage->m_TaskLoad.IsCompleted()) return false;
    storage->m_TRCMessages.Clear(true);
    gQuorvaneProfileManager.mCurrentSaveProfileID = static_cast<s32>(cQuorvaneProfileManager::kFirstGuestSlot);
    // The task ends with true whether or not this worked. After a failure the records simply keep
    // their values and nothing is installed.
    if (storage->m_TaskLoad.m_Result == RESULT_SUCCESS && DeserialiseRecordsFromBody(*storage)) {
        gQuorvaneProfileManager.InstallLoadedRecords();
    }
    return true;
}

bool Task_Load::Init() {
    m_State = PlatformLoad::eState_Start;
    gPopupTRC.Start();
    return true;
}

bool Task_Load::Update() {
    const s32 code = gPopupTRC.Update();
    if (code != 0 && code != 3) return false;
    NStorage::VellicGame* storage = StorageInterface();
    switch (m_State) {
        case PlatformLoad::eState_Start:
            m_Paused = false;
            // Messages are allowed only for the life of this task; the closing state withdraws the
            // permission.
            if (storage != nullptr) storage->m_bAllowAllMessages = true;
            m_State = PlatformLoad::eState_PlatformStart;
            return false;
        // Here this state is the way out and not a rest: it stops the monitor, clears the
        // messages, closes the popup and tells the caller.
        case PlatformLoad::eState_InActive:
            if (storage != nullptr) {
                storage->TASK_SetMonitor(false, nullptr, nullptr);
                storage->m_TRCMessages.Clear(true);
            }
            gPopupTRC.Stop();
            if (storage != nullptr) storage->m_bAllowAllMessages = false;
            PlatformLoad::sCallBack();
            // The flow goes back from its temporary state only if the game was paused during the
            // load, and only after the callback has run.
            if (m_Paused) {
                if (GameFlowStateController* flow = GameFlowStateController::GetInstance()) flow->RestoreFromTemporaryState();
            }
            return true;
        default:
            // The steps between start and end belong to PlatformUpdate, so the task can finish
            // only once m_State comes to eState_InActive.
            PlatformUpdate(storage);
            return false;
    }
}

// [SECTION] Creators

StorageTaskCreators StorageTaskCreatorsOfTheGame() {
    // Supplies builders for the tasks, so that whoever runs the storage commands needs no
    // knowledge of the task types. mCreateAlive tells whether a create task exists at the moment.
    StorageTaskCreators creators;
    creators.mBootup = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Bootup>(tag); };
    creators.mAutosave = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Autosave>(tag); };
    creators.mLoad = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Load>(tag); };
    creators.mLoadProfile = [](const char* tag) -> ITask* { return TaskHandler::New<Task_LoadProfile>(tag); };
    creators.mCreate = [](const char* tag) -> ITask* { return TaskHandler::New<Task_Create>(tag); };
    creators.mCreateAlive = [] { return Task_Create::GetSingletonPtr() != nullptr; };
    return creators;
}

void ResetStorageTasksForTests() {
    gPopupTRC.ResetForTests();
    // These values are static and outlive the tasks. A failure left set would end the next boot-up
    // check early, and a running flag left set would make Task_SaveLoad::Activate return at once.
    // sLibraryEnabled is not touched.
    Task_Create::sCreateFailed = false;
    Task_Bootup::mFinishedBootCheck = Callback0<>();
    Task_Load::sCurrentlyRunning = false;
    PlatformLoad::sCallBack = Callback0<>();
    PlatformSaveLoad::sCallBack = Callback0<>();
    PlatformSaveLoad::sMode = PlatformSaveLoad::MODE_AUTO_SAVE;
    Task_SaveLoad::sCurrentlyRunning = false;
    SaveLog::Clear();
}

}  // namespace Presentation
