/*
 * Moves the game's save header and profile body through the memory-card module and keeps that
 * module running. System::Init builds the heaps, then the objects that use them, then links the
 * tick that pumps the game object. A save fills profileHeader, turns it into mHeaderBytes and then
 * starts the module's task; a load runs the other way, with LoadDone reading the bytes back into
 * profileHeader. The task parameters point at buffers inside or owned by the game object, so it
 * must outlive the tasks that use them.
 */
#include "storage_system/StorageSystem.h"

#include <cstring>

#include "chapter_manager/ChapterManager.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "modules/FrontEnd/QuilletDataBase.h"
#include "modules/Storage/Icon.h"
#include "modules/Storage/Localisation.h"
#include "rev/REVInterface.h"
#include "script_manager/ScriptManager.h"

namespace NStorage {

SProfileHeader profileHeader;
ProfileSizeFunction gProfileSizeFunction = nullptr;

namespace {

// Writes the most significant byte first and moves the caller's pointer on by four, so successive
// calls lay fields end to end. 56 becomes 00 00 00 38, and -1 becomes four FF bytes.
void PutBE32(u8*& at, s32 value) {
    const u32 bits = static_cast<u32>(value);
    at[0] = static_cast<u8>(bits >> 24);
    at[1] = static_cast<u8>(bits >> 16);
    at[2] = static_cast<u8>(bits >> 8);
    at[3] = static_cast<u8>(bits);
    at += 4;
}

s32 GetBE32(const u8*& at) {
    // Each byte is widened to unsigned before shifting, so a top byte of 0x80 or more does not
    // overflow a signed int.
    const u32 bits = (static_cast<u32>(at[0]) << 24) | (static_cast<u32>(at[1]) << 16) | (static_cast<u32>(at[2]) << 8) | at[3];
    at += 4;
    return static_cast<s32>(bits);
}

}  // namespace

// [SECTION] User header

void SProfileHeader::Set(const char*, const Morwel::System::ETime& clock, s32 locationId, s32 chapterId, s32 completion) {
    // The version and the damaged flag are not touched here; TASK_Save sets the version
    // separately.
    m_Clock = clock;
    m_LocationStringId = locationId;
    m_ChapterId = chapterId;
    m_GameCompletionPercentage = completion;
}

void SProfileHeader::Flush() {
    m_bDamaged = false;
    m_LocationStringId = 0;
    m_ChapterId = 0;
    m_GameCompletionPercentage = 0;
}

// Ten integers take 40 bytes, the flag and its padding 4, the last three integers 12: kSize, 56.
// ReadBytes must keep the same order and widths, and `out` must have room for all of them.
void SProfileHeader::WriteBytes(u8* out) const {
    u8* at = out;
    PutBE32(at, m_VersionIndex);
    PutBE32(at, m_Clock.Year);
    PutBE32(at, m_Clock.Month);
    PutBE32(at, m_Clock.DayOfWeek);
    PutBE32(at, m_Clock.Day);
    PutBE32(at, m_Clock.Hour);
    PutBE32(at, m_Clock.Minute);
    PutBE32(at, m_Clock.Second);
    PutBE32(at, m_Clock.Milliseconds);
    PutBE32(at, m_Clock.Microseconds);
    *at++ = m_bDamaged ? 1 : 0;
    *at++ = 0;
    *at++ = 0;
    *at++ = 0;
    PutBE32(at, m_LocationStringId);
    PutBE32(at, m_ChapterId);
    PutBE32(at, m_GameCompletionPercentage);
}

bool SProfileHeader::ReadBytes(const u8* bytes, u32 size) {
    if (bytes == nullptr || size < kSize) {
        return false;
    }
    const u8* at = bytes;
    m_VersionIndex = GetBE32(at);
    m_Clock.Year = GetBE32(at);
    m_Clock.Month = GetBE32(at);
    m_Clock.DayOfWeek = GetBE32(at);
    m_Clock.Day = GetBE32(at);
    m_Clock.Hour = GetBE32(at);
    m_Clock.Minute = GetBE32(at);
    m_Clock.Second = GetBE32(at);
    m_Clock.Milliseconds = GetBE32(at);
    m_Clock.Microseconds = GetBE32(at);
    m_bDamaged = *at != 0;
    // Skips the flag together with its three padding bytes.
    at += 4;
    m_LocationStringId = GetBE32(at);
    m_ChapterId = GetBE32(at);
    m_GameCompletionPercentage = GetBE32(at);
    return true;
}

// [SECTION] Game object

const char16_t* LocalisedOr(const char* name, const char16_t* fallback) {
    const char16_t* text = Morwel::gQuilletDataBase.GetLocalizedString(name, Morwel::CQuilletDataBase::g_pFrontend);
    return text != nullptr ? text : fallback;
}

const char16_t* VellicGame::Keep(char16_t (&room)[kTextLength], const char* name, const char16_t* fallback) {
    // The copy goes into a member array, so the pointer handed to the task stays valid as long as
    // this object does.
    Morwel::MEMCARD::CopyWide(room, kTextLength, LocalisedOr(name, fallback));
    return room;
}

VellicGame::VellicGame() {
    // The size is read once, here, so gProfileSizeFunction must be set before this object is made.
    // A size of 0 leaves the body pointer unset and the body size 0.
    const u32 size = gProfileSizeFunction != nullptr ? gProfileSizeFunction() : 0;
    if (size > 0) {
        mOwnedBody = static_cast<u8*>(operator new[](size, "MemCard::Static::SaveGameBuffer"));
        std::memset(mOwnedBody, 0, size);
        m_TaskParams.m_pFileBody = mOwnedBody;
    }
    m_TaskParams.m_pFileHeader = mHeaderBytes;
    m_TaskParams.m_HeaderSize = static_cast<s32>(SProfileHeader::kSize);
    m_TaskParams.m_BodySize = static_cast<s32>(size);
    profileHeader.Flush();
    SetEntryName(kEntryStem);
    m_TaskParams.m_ActiveProfileIndex = 0;
}

VellicGame::~VellicGame() {
    // Only the buffer made by the constructor is freed; a body put into the task parameters by a
    // caller remains the caller's.
    if (mOwnedBody != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(mOwnedBody, 0);
    }
    m_TaskParams.m_pFileBody = nullptr;
    m_TaskParams.m_pFileHeader = nullptr;
}

// Reads into a local record, so profileHeader keeps its values. A stored version 2 against a
// current 3 gives true; a null header gives false, the same answer as a matching version. The
// caller must supply at least kSize bytes.
bool VellicGame::VerifyHeaderVersion(const char* header) {
    SProfileHeader read;
    return read.ReadBytes(reinterpret_cast<const u8*>(header), SProfileHeader::kSize) &&
           read.m_VersionIndex != static_cast<s32>(m_SaveVersionNumber);
}

void VellicGame::TASK_BootupCheck() {
    // LoadDone looks at the header flag later to decide whether to refresh profileHeader.
    m_bTaskLoad_Header = true;
    m_bTaskLoad_Body = true;
    m_bAllowAllMessages = false;
    SetEntryName(kEntryStem);
    m_TaskParams.m_ContentName = Keep(mContentName, "ENTRYTYPE", u"@@@SaveGame@@@");
    m_TaskParams.m_TypeName = Keep(mTypeName, "MEMCARDGAMETITLENAME", u"");
    m_TaskParams.mDeleteScreen = Keep(mDeleteScreen, "WII_DATA_MANAGEMENT_SCREEN", u"");
    // Runs last, because the module's task takes the entry name and texts set above.
    GameInterfaceCommon::TASK_BootupCheck();
}

void VellicGame::TASK_Load(bool header, bool body) {
    m_bTaskLoad_Header = header;
    m_bTaskLoad_Body = body;
    m_TaskParams.m_ContentName = Keep(mContentName, "ENTRYTYPE", u"@@@SaveGame@@@");
    m_TaskParams.m_TypeName = Keep(mTypeName, "MEMCARDGAMETITLENAME", u"");
    GameInterfaceCommon::TASK_Load(header, body);
}

// The bytes must be written after both the fields and the version are set, and before the module's
// save starts, since m_pFileHeader points at mHeaderBytes. Location and completion are stored as
// 0.
void VellicGame::TASK_Save() {
    const Morwel::System::ETime clock = Morwel::System::GetTime();
    profileHeader.Set("", clock, 0, static_cast<s32>(gScriptManager.GetCurrentChapter()), 0);
    profileHeader.SetGameVersion(static_cast<s32>(m_SaveVersionNumber));
    profileHeader.WriteBytes(mHeaderBytes);
    RefreshSaveBannerPictures();
    GameInterfaceCommon::TASK_Save();
}

void VellicGame::TASK_FindEntries() { GameInterfaceCommon::TASK_FindEntries(); }

void VellicGame::LoadDone(const char* entryName) {
    GameInterfaceCommon::LoadDone(entryName);
    // A load of the body alone leaves profileHeader as it was.
    if (m_bTaskLoad_Header) {
        profileHeader.ReadBytes(mHeaderBytes, SProfileHeader::kSize);
    }
}

void VellicGame::ShowMessage(const char16_t* text, s32 optionCount, const char16_t* const* options) {
    // A dropped message also skips the guideline callback. Messages with options still get
    // through, as they need an answer.
    if (AutosaveModeOn() && optionCount == 0 && !m_bAllowAllMessages) {
        return;
    }
    GameInterfaceCommon::ShowMessage(text, optionCount, options);
    if (m_OnUpdateGuidelineCallback != nullptr) {
        m_OnUpdateGuidelineCallback();
    }
}

void VellicGame::SetMessageState(s32 state, u32 flags) {
    if (m_Memcard != nullptr) {
        m_Memcard->SetMessage(state, flags);
    }
}

const char* VellicGame::GetGameStateProgressString() {
    const ChapterManager* chapters = ChapterManager::GetInstance();
    return chapters != nullptr ? chapters->GetCurrentChapterName() : "";
}

// [SECTION] Service

System::~System() {
    // The two flags are separate: one undoes LinkMsg, the other deletes the game object only if
    // Init made it.
    if (mInitialised) {
        UnLinkMsg(KVS::iMsgGSCRunningTick);
    }
    if (mOwnsGame) {
        delete m_pVellicGame;
        m_pVellicGame = nullptr;
    }
}

// The order matters: the module's allocator pointers are set before its texts, icon list and game
// object are built, and the tick is linked last, so no tick arrives before the game object exists.
s32 System::Init() {
    Morwel::GlobalAllocator* main = Morwel::GlobalAllocator::GetSingleton();
    mStorageHeap = new ("StorageSystem::Static::MISC")
        Morwel::LocalAllocator(kStorageHeapSize, "StorageSystemsHeap", 0, 0, 0, 0, main);
    mLibraryHeap = new ("StorageSystem::Static::MISC") Morwel::LocalAllocator(kLibraryHeapSize, "VCHeap", 0, 0, 0, 0, main);
    Morwel::MEMCARD::gStorageSystemAllocator = mStorageHeap;
    Morwel::MEMCARD::gVCAllocator = mLibraryHeap;
    new ("StorageSystem::Init::Localisation") Morwel::MEMCARD::Localisation();
    new ("StorageSystem::Init::Icon") Morwel::MEMCARD::Icon();
    m_pVellicGame = new ("Storage::VellicGame") VellicGame();
    mOwnsGame = true;
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kTickPriority);
    mInitialised = true;
    return 0;
}

void System::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) SimUpdate();
}

s32 System::SimUpdate() {
    // Until the create task has supplied m_Memcard, ticks do nothing.
    if (m_pVellicGame != nullptr && m_pVellicGame->m_Memcard != nullptr) m_pVellicGame->Update();
    return 0;
}

void System::SetOnUpdateGuidelineCallback(void (*callback)()) {
    // Without a game object the callback is dropped, not remembered, so it has to be set after
    // Init.
    if (m_pVellicGame != nullptr) m_pVellicGame->SetOnUpdateGuidelineCallback(callback);
}

const char16_t* PlatformLocaleGetStrCallback(u32 messageNumber) {
    return Morwel::MEMCARD::xPlatformLocaleGetStrCallback(static_cast<int>(messageNumber));
}

void ShutdownLibrary() {
    System* storage = System::GetInstance();
    // Each pointer is checked in turn, so a call before Init or before the library instance exists
    // does nothing.
    if (storage != nullptr && storage->m_pVellicGame != nullptr && storage->m_pVellicGame->m_Memcard != nullptr) {
        storage->m_pVellicGame->Shutdown();
    }
}

// Only the pointers are cleared; no destructor runs here.
void ForgetStorageForTests() {
    Morwel::MEMCARD::Localisation::s_pSingleton = nullptr;
    Morwel::MEMCARD::Icon::s_pSingleton = nullptr;
    Morwel::MEMCARD::gStorageSystemAllocator = nullptr;
    Morwel::MEMCARD::gVCAllocator = nullptr;
    Morwel::MEMCARD::pCreateInstanceMutex = nullptr;
    VellicIface::gInstance = nullptr;
    Vellic::gInterface = nullptr;
}

}  // namespace NStorage
