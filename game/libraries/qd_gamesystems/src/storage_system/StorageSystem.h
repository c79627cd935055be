#pragma once
// The game's storage service and its memory-card game object. Init makes the storage module's two
// heaps, its message texts, its icon list (so the "ICO" handler is registered before the streams
// load) and the game object with the save's buffers; the running tick pumps the game object once the
// create task has given it its library instance. Main thread only.
//  - A save is "<stem><slot>" ("TYV20" for slot 0): a 56-byte user header, then the profile data.
//  - The user header is kept as fields and turned into its big-endian bytes field by field, just
//    before a save and just after a load; no host struct is laid over file bytes.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "modules/Storage/GameInterfaceREV.h"
#include "modules/System/System.h"

namespace Morwel {
class LocalAllocator;
}

namespace NStorage {

// The user header stored in front of the profile data of every save.
struct SProfileHeader {
    static constexpr u32 kSize = 56;

    s32 m_VersionIndex = 0;
    Morwel::System::ETime m_Clock = {};
    bool m_bDamaged = false;
    s32 m_LocationStringId = 0;
    s32 m_ChapterId = 0;
    s32 m_GameCompletionPercentage = 0;

    // Copies the clock and the three numbers; the name is not kept.
    void Set(const char* name, const Morwel::System::ETime& clock, s32 locationId, s32 chapterId, s32 completion);
    // Clears the damaged flag and the three numbers; version and clock stay.
    void Flush();
    void SetGameVersion(s32 version) { m_VersionIndex = version; }
    bool ValidateVersion(s32 version) const { return m_VersionIndex == version; }

    // The record as it lies in a save: kSize big-endian bytes, padding zero.
    void WriteBytes(u8* out) const;
    // Reads a record of at least kSize bytes; false (nothing changed) for fewer.
    bool ReadBytes(const u8* bytes, u32 size);
};

extern SProfileHeader profileHeader;

// The profile data's size in bytes, measured by the profile manager (a layer above): the game's
// services install it before the storage system starts. Without it the body buffer is empty.
using ProfileSizeFunction = u32 (*)();
extern ProfileSizeFunction gProfileSizeFunction;

// The game's memory-card game object.
class VellicGame : public Morwel::MEMCARD::GameInterfaceCommon {
public:
    // The profiles a save holds (the profile manager's records).
    static constexpr s32 kProfileCount = 104;
    static constexpr const char* kEntryStem = "TYV2";

    // The module's chain, then: version 0, no callback, the body buffer of the profile data's size
    // (zero-filled) and the header buffer, the entry stem and slot 0.
    VellicGame();
    ~VellicGame() override;

    void SetSaveGameVersionNumber(u32 version) { m_SaveVersionNumber = version; }
    // True when the header's version differs from the one this program writes.
    bool VerifyHeaderVersion(const char* header) override;
    void TASK_BootupCheck() override;
    void TASK_Load(bool header, bool body) override;
    // Fills the user header (clock, chapter, version) and its bytes, then starts the module's save.
    void TASK_Save() override;
    void TASK_FindEntries() override;
    // The module's, then the loaded header bytes read back into profileHeader.
    void LoadDone(const char* entryName) override;
    // With autosave mode on, a message without options is dropped unless all messages are allowed.
    void ShowMessage(const char16_t* text, s32 optionCount, const char16_t* const* options) override;
    void SetMessageState(s32 state, u32 flags);
    void SetOnUpdateGuidelineCallback(void (*callback)()) { m_OnUpdateGuidelineCallback = callback; }
    // The chapter manager's current chapter name ("" without one).
    virtual const char* GetGameStateProgressString();

    bool AutosaveModeOn() const { return m_TaskSetAutosave.IsAutosaveEnabled(); }
    u32 BodySize() const { return static_cast<u32>(m_TaskParams.m_BodySize); }

    bool m_bTaskLoad_Header = false;
    bool m_bTaskLoad_Body = false;
    bool m_bAllowAllMessages = false;
    u32 m_SaveVersionNumber = 0;
    void (*m_OnUpdateGuidelineCallback)() = nullptr;

private:
    static constexpr u32 kTextLength = 96;
    // A localised text copied into `room`: the library reads the task's texts from its own thread, after
    // the string table they came from may have been unloaded.
    static const char16_t* Keep(char16_t (&room)[kTextLength], const char* name, const char16_t* fallback);

    u8 mHeaderBytes[SProfileHeader::kSize] = {};
    u8* mOwnedBody = nullptr;  // the body buffer this object made (a caller may hand it another)
    char16_t mContentName[kTextLength] = {};
    char16_t mTypeName[kTextLength] = {};
    char16_t mDeleteScreen[kTextLength] = {};
};

class System : public KVS::CEventHandler, public BasicSingleton<System> {
public:
    // The module's own records (texts, icon list, found entries) and the library's (its tasks, jobs and
    // file buffers). The console's 32 KB and 128 KB, raised here for 64-bit pointers and host alignment;
    // a test holds the high water of a boot, a save and a load under each.
    static constexpr u32 kStorageHeapSize = 48 * 1024;
    static constexpr u32 kLibraryHeapSize = 192 * 1024;
    static constexpr u16 kTickPriority = 0x8000;

    System() = default;
    ~System() override;
    // The heaps, the module's texts and icon list, the game object, the running tick. Answers 0.
    s32 Init();
    // The running tick pumps the game object.
    void HandleEvents(KVS::CMsg& msg) override;
    // The pump, when the game object has its library instance.
    s32 SimUpdate();
    void Reset() {}
    void SetOnUpdateGuidelineCallback(void (*callback)());
    bool IsInitialised() const { return mInitialised; }

    Morwel::LocalAllocator* StorageHeap() const { return mStorageHeap; }
    Morwel::LocalAllocator* LibraryHeap() const { return mLibraryHeap; }

    VellicGame* m_pVellicGame = nullptr;

private:
    bool mInitialised = false;
    bool mOwnsGame = false;
    Morwel::LocalAllocator* mStorageHeap = nullptr;
    Morwel::LocalAllocator* mLibraryHeap = nullptr;
};

// The text callback the game hands the storage module.
const char16_t* PlatformLocaleGetStrCallback(u32 messageNumber);
// A localised text of the front-end table, or `fallback` when it has none.
const char16_t* LocalisedOr(const char* name, const char16_t* fallback);

// Ends the memory-card library and its thread, when the game object has one (the thread's last sleeps
// need a moving clock).
void ShutdownLibrary();

// Tests only: forgets the module's singletons and heaps (their memory goes with the heaps).
void ForgetStorageForTests();

}  // namespace NStorage
