#pragma once
// The storage tasks the presentation commands queue: the create task that brings the storage module to
// life, the boot-up check that finds and loads the newest save (or has one made), the autosave, the
// load window and the profile load. Every task steps the storage popup and goes on only while it
// allows; the storage work itself runs on the memory-card thread and is polled through the storage
// interface's task records. Main thread only.
//  - Profile-manager flags: 1 a storage slot is known, 2 the records belong to it, 4 the boot-up check
//    has ended and no autosave runs, 8 an autosave runs.
//  - Records are read from a save only whole: a load that fails, or profile data that cannot be read
//    to its end, leaves every record as it was.
#include "Common/Callback.h"
#include "Common/Singleton.h"
#include "Maths/cTime.h"
#include "Profile/PopupTRC.h"
#include "modules/System/System.h"
#include "presentation/Tasks/ITask.h"
#include "presentation/Tasks/StorageTaskCreators.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace NStorage {
class VellicGame;
}

namespace Presentation {

// The storage interface, or null.
NStorage::VellicGame* StorageInterface();
// The records serialised into the body buffer (the profile data's size); false without a buffer of it.
bool SerialiseRecordsToBody(NStorage::VellicGame& storage);
// The records read from the body buffer over the profile data's size; on a short or inconsistent read
// every record is put back as it was and the answer is false.
bool DeserialiseRecordsFromBody(NStorage::VellicGame& storage);
// Lifts the reset-button hold and lets the button act again.
void TurnOnReset();
// The storage module's debug prints: nothing is printed.
void DebugMessage(const char* format, ...);

class Task_Create : public ITask, public Singleton<Task_Create> {
public:
    static constexpr u32 kSaveVersion = 2;

    bool Init() override;
    // Initialises the storage module, which creates its library instance; ends at once when the
    // instance exists already.
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    // Set when the module was initialised and made no library instance: nothing will ever save.
    static inline bool sCreateFailed = false;
    // The program turns the library on. A test that boots the game in its process leaves it off unless
    // it ends the library's thread itself (its last sleeps need a moving clock): the create task then
    // counts as failed, so sign-in and boot-up go on without saving.
    static inline bool sLibraryEnabled = false;
};

class Task_Bootup : public ITask {
public:
    enum EState : s32 {
        eState_Start = 0,
        eState_AutosaveMessage = 1,
        eState_Prepare = 2,
        eState_FindEnteries = 3,
        eState_PollFindEnteries = 4,
        eState_LoadEntriesHeaders = 5,
        eState_PollLoadEnteriesHeaders = 6,
        eState_BootupCheck = 7,
        eState_PollBootupCheck = 8,
        eState_PollSetAutosaveModeOn = 9,
        eState_RestoreAutosaveMode = 10,
        eState_SaveCorrupt = 11,
        eState_StartCreateSave = 12,
        eState_Exit = 13,
        eState_InActive = 14,
        eState_WaitingForGuiToDeactivate = 15,
        eState_WaitingForResponse = 16,
    };
    // The earlier edition's save directories beside this title's.
    static constexpr const char* kEarlierEditionDirectories[4] = {"544C5645", "544C5658", "544C5649", "544C5650"};

    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }
    static void HandleAutoSaveResponse(Task_Bootup* task, u32 answer);

    EState m_State = eState_Start;
    Morwel::System::ETime m_LastTime = {};
    s32 m_MostRecentProfile = -1;
    bool m_StartSaveLoad = false;
    // The found entry whose header is being read.
    s32 m_HeaderEntry = 0;

    static inline Callback0<> mFinishedBootCheck;
};

class Task_Autosave : public ITask {
public:
    enum EState : s32 {
        eState_Init = 0,
        eState_Start = 1,
        eState_FindEntries = 2,
        eState_PollFindEntries = 3,
        eState_SetupProfileMenu = 4,
        eState_ProfileMenu = 5,
        eState_Save = 6,
        eState_PollSave = 7,
        eState_Load = 8,
        eState_PollLoad = 9,
        eState_AutoSave = 10,
        eState_PollSetAutosaveModeOn = 11,
        eState_Complete = 12,
        eState_Deactive = 13,
        eState_InActive = 14,
        eState_WaitingForResponse = 15,
        eState_WaitingForGuiToDeactivate = 16,
    };
    enum Mode : s32 { eMode_ChooseProfile = 0, eMode_Save = 1, eMode_None = 2 };
    static constexpr u32 kSlots = 4;
    static constexpr u32 kEntryNameSize = 64;
    // The saving icon the task draws while its save is written: a plate with a globe turning on it, in
    // the screen's lower right corner (percent of the render region; sizes in pixels).
    static constexpr const char* kIconBaseTexture = "tf_autosave_base";
    static constexpr const char* kIconGlobeTexture = "tf_autosave_globe";
    static constexpr f32 kIconLeftPercent = 85.0f;
    static constexpr f32 kIconTopPercent = 75.0f;
    static constexpr f32 kIconBaseSize = 48.0f;
    static constexpr f32 kIconGlobeSize = 32.0f;
    // Turns of the globe per second of the game clock.
    static constexpr f32 kGlobeTurnsPerSecond = 0.5f;

    bool Init() override;
    // Ends a save/load sequence this autosave carried out; the icon's textures go with the task.
    void DeInit() override;
    bool Update() override;
    // The icon, while the save is written.
    void Render() override;
    bool HandleInput(u32 answer) override;
    void OnClose(void* menu, s32 slot);
    s32 OnClosing(void* menu, s32 slot);
    static void HandleResponseSaveFailed(Task_Autosave* task, MemoryCardScreenChoice choice);
    static void HandleResponseLoadFailed(Task_Autosave* task, MemoryCardScreenChoice choice);
    // The globe's turn for the game-clock time since the save started.
    void TurnGlobe();
    // Unregisters the icon's groups and pictures, releasing their textures.
    void TakeDownIcon();

    char m_pNextScreen[256] = {};
    EState m_State = eState_Init;
    cTime m_TimeStarted;
    float m_TimeCompleted = -1.0f;
    FE::UIComponentGroup m_Icon;
    FE::UIComponentBitmap m_IconBase;
    FE::UIComponentBitmap m_IconGlobe;
    FE::UIComponentGroup m_RootGroup;
    char16_t m_wcEntryName[kSlots][kEntryNameSize] = {};
    Mode m_Mode = eMode_None;
    bool m_StorageSlotValid = false;
    bool m_ProfileSlotValid = false;
    s32 m_ProfileNumber = 0;
};

class Task_LoadProfile : public ITask {
public:
    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }
};

class PlatformLoad {
public:
    enum EState : s32 {
        eState_Start = 0,
        eState_InActive = 1,
        eState_PlatformStart = 2,
        eState_Load = 3,
        eState_PollLoad = 4,
        eState_AutoSave = 5,
        eState_PollSetAutosaveModeOn = 6,
        eState_Complete = 7,
        eState_Deactive = 8,
        eState_WaitingForGuiToDeactivate = 9,
        eState_WaitingForResponse = 10,
    };
    void PlatformUpdate(NStorage::VellicGame*) { m_State = eState_InActive; }

    EState m_State = eState_Start;
    bool m_Paused = false;
    char16_t m_EntryName[4][64] = {};
    static inline Callback0<> sCallBack;
};

class Task_Load : public ITask, public PlatformLoad {
public:
    bool Init() override;
    void DeInit() override { sCurrentlyRunning = false; }
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    static inline bool sCurrentlyRunning = false;
};

// The save/load sequence's entry point. No save/load task of its own is made: the autosave it issues
// does the work, and ends the sequence (its callback called, the running flag cleared).
class PlatformSaveLoad {
public:
    enum Mode : s32 { MODE_AUTO_SAVE = 0, MODE_NEW_PROFILE = 1, MODE_MANUAL_LOAD = 2, MODE_MANUAL_SAVE = 3 };
    static inline Mode sMode = MODE_AUTO_SAVE;
    static inline Callback0<> sCallBack;
};

class Task_SaveLoad {
public:
    // Nothing while a sequence runs; the callback at once without a storage interface or library
    // instance; otherwise the sequence starts with "Storage.Autosave".
    static void Activate(PlatformSaveLoad::Mode mode, const Callback0<>& finished);
    static inline bool sCurrentlyRunning = false;
};

// The creators the presentation commands use, installed by the game services.
StorageTaskCreators StorageTaskCreatorsOfTheGame();

// Tests only: every static of the tasks and the popup back to its start value.
void ResetStorageTasksForTests();

}  // namespace Presentation
