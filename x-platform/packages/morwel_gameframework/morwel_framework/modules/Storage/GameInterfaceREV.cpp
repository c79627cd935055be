/*
 * Supplies the console side of the storage module: it builds the save banner from loaded icon
 * pictures, creates the library instance with it, steps the library and leaves for the system
 * menus. The banner points at picture and comment members of this object, so refreshing the
 * pictures changes it in place. Update has to run regularly, because it advances the library's
 * work, records the active task that Failed relies on and holds back reset during flash writes.
 */
#include "modules/Storage/GameInterfaceREV.h"

#include <cstdio>
#include <string>

#include "Common/PlatformTrace.h"
#include "NGC/Scene.h"
#include "framework/core/input/NGCResetButton.h"
#include "modules/Storage/Icon.h"
#include "platform/ai.h"
#include "platform/os.h"
#include "platform/vi.h"
#include "platform/wpad.h"
#include "rev/TrcTasks.h"

namespace Morwel::MEMCARD {

namespace {

LeaveStepObserver gLeaveObserver = nullptr;

// Reports the name before the call is made, so that the observer also hears of OSReturnToMenu,
// which does not come back.
void Step(const char* call) {
    if (gLeaveObserver != nullptr) gLeaveObserver(call);
}

// Keeps the low byte of each unit: 0x0041 becomes 0x41 and 0x20AC becomes 0xAC. Size must be at
// least 1, as the terminator is written in any case.
void CopyLowBytes(char* to, u32 size, const char16_t* from) {
    u32 n = 0;
    for (; from != nullptr && n + 1 < size && from[n] != 0; ++n) to[n] = static_cast<char>(from[n] & 0xFF);
    to[n] = 0;
}

bool IsInsufficientSpace(CardStatus status) {
    return status == STATUS_INSUFFICIENT_SYS_BLOCK || status == STATUS_INSUFFICIENT_SYS_FILE ||
           status == STATUS_INSUFFICIENT_HOME_BLOCK || status == STATUS_INSUFFICIENT_HOME_FILE;
}

}  // namespace

void SetLeaveStepObserver(LeaveStepObserver observer) { gLeaveObserver = observer; }

void LeaveSequence() {
    Step("AIStopDMA");
    AIStopDMA();
    Step("Scene::WaitRender");
    Scene::WaitRender(true);
    Step("VIWaitForRetrace");
    VIWaitForRetrace();
    Step("VISetBlack");
    // VISetBlack only prepares the change and VIFlush hands it over for the next retrace, so the
    // second wait is what gets the screen black before the program leaves.
    VISetBlack(TRUE);
    Step("VIFlush");
    VIFlush();
    Step("VIWaitForRetrace");
    VIWaitForRetrace();
    // The motors are stopped while the remotes can still be commanded, which ends with
    // WPADShutdown.
    for (s32 remote = 0; remote < WPAD_MAX_CONTROLLERS; ++remote) {
        Step("WPADControlMotor");
        WPADControlMotor(remote, WPAD_MOTOR_STOP);
    }
    Step("WPADShutdown");
    WPADShutdown();
}

GameInterfaceREV::GameInterfaceREV() { m_RevIconDataInfo.numIconFrames = 1; }

// The library instance goes only with Shutdown; the delete-screen text is a constant.
GameInterfaceREV::~GameInterfaceREV() = default;

bool GameInterfaceREV::CreateMemcardInstance(Vellic::SystemInterface& system, SInitParams& params) {
    m_TitleId = 0;
    VellicIface::GameInfo info;
    CopyWide(info.mGameTitle, 33, params.pGameTitle);
    info.mTitleId = m_TitleId;
    info.mMultipleSaveTypesUsed = false;
    info.mSaveBanner = *SaveBanner();
    Vellic::gNumBannerIcons = static_cast<u32>(m_RevIconDataInfo.numIconFrames);
    Vellic::gAllocator = system.mAllocator;
    // An instance that already exists is taken over as it is, and the game info and system
    // interface prepared above then go unused.
    if (VellicIface::gInstance == nullptr) {
        VellicIface::MemcardInterface::Create(system, this, info);
    }
    m_Memcard = VellicIface::gInstance;
    if (m_Memcard == nullptr) {
        PlatformTrace("Morwel::MEMCARD::GameInterfaceREV::CreateMemcardInstance - WARNING the memory-card library cannot "
                      "be created: nothing is saved or loaded");
        return false;
    }
    m_Memcard->RefreshBlockSize();
    return true;
}

void GameInterfaceREV::Platform_InitSaveInfos() {
    if (m_pSaveInfoType1 == nullptr) return;
    m_pSaveInfoType1->mREVInfo.mFilePermission = Vellic::REV_FILE_PERM_OWNER;
    // Replaces the delete screen that TASK_BootupCheck has just set from the task parameters.
    m_pSaveInfoType1->mREVInfo.mDeleteScreen = kDeleteScreen;
}

// Looks up the eight icons and the banner and returns the names of those missing or too short,
// such as "icon3.ico, banner.ico"; an empty result means all nine can be used. Only pointers into
// the icon list are kept, so its data must outlive them.
std::string GameInterfaceREV::PickPictures() {
    const Icon* icons = Icon::GetSingletonPtr();
    std::string unusable;
    auto pick = [&](const char* name, u32 bytes, const u16*& data, u32& size) {
        const SIconData* record = icons != nullptr ? icons->m_List.Find(name) : nullptr;
        data = record != nullptr ? reinterpret_cast<const u16*>(record->mIconData) : nullptr;
        size = record != nullptr ? record->mIconDataSize : 0;
        if (data == nullptr || size < bytes) unusable += std::string(unusable.empty() ? "" : ", ") + name;
    };
    for (u32 n = 1; n <= 8; ++n) {
        char name[16];
        std::snprintf(name, sizeof name, "icon%u.ico", n);
        pick(name, VellicIface::kIconPictureBytes, m_RevIconDataInfo.imageData[n - 1], m_RevIconDataInfo.imageDataSize[n - 1]);
        m_RevIconDataInfo.animationPause[n - 1] = VellicIface::REVIS_8FRAMES;
    }
    m_RevIconDataInfo.numIconFrames = 8;
    m_RevIconDataInfo.imageFormat = VellicIface::REVIF_RGB5A3;
    m_RevIconDataInfo.animationLoop = VellicIface::REVIL_REPEAT;
    pick("banner.ico", VellicIface::kBannerPictureBytes, m_RevBannerDataInfo.imageData, m_RevBannerDataInfo.imageDataSize);
    m_RevBannerDataInfo.imageFormat = VellicIface::REVIF_RGB5A3;
    m_PicturesUsable = unusable.empty();
    return unusable;
}

bool GameInterfaceREV::Platform_InitDirectoryInfos(SInitParams& params) {
    CopyLowBytes(m_pIPLComment1, kCommentSize, params.pIPLComment1);
    CopyLowBytes(m_pIPLComment2, kCommentSize, params.pIPLComment2);
    const std::string unusable = PickPictures();
    CopyWide(mBannerComment1, kCommentSize, params.pIPLComment1);
    CopyWide(mBannerComment2, kCommentSize, params.pIPLComment2);
    // A comment that was not given stays null in the banner instead of pointing to an empty
    // buffer.
    m_SaveBanner.mComment1 = params.pIPLComment1 != nullptr ? mBannerComment1 : nullptr;
    m_SaveBanner.mComment2 = params.pIPLComment2 != nullptr ? mBannerComment2 : nullptr;
    m_SaveBanner.mIconDataInfo = &m_RevIconDataInfo;
    m_SaveBanner.mBannerDataInfo = &m_RevBannerDataInfo;
    if (!unusable.empty()) {
        PlatformTrace("Morwel::MEMCARD::GameInterfaceREV::Platform_InitDirectoryInfos - WARNING save banner pictures "
                      "missing or short: %s",
                      unusable.c_str());
        return false;
    }
    return true;
}

bool GameInterfaceREV::RefreshSaveBannerPictures() {
    if (m_PicturesUsable) return true;
    const Icon* icons = Icon::GetSingletonPtr();
    // Until banner.ico is in the list, the picture records and the library are left untouched and
    // the caller can try again later.
    if (icons == nullptr || icons->m_List.Find("banner.ico") == nullptr) return false;
    PickPictures();
    if (m_Memcard != nullptr) m_Memcard->RefreshSaveBanner();
    return m_PicturesUsable;
}

void GameInterfaceREV::BootupCheckDone(CardStatus status, const VellicIface::BootupCheckResults& results) {
    DebugPrintf("Bootup check done");
    DisplayResult(RESULT_SUCCESS, status);
    DebugPrintf("\tFirst good card found in port 0x%x", static_cast<unsigned>(results.mFirstGoodCard));
    DebugPrintf("\tSave found: %s", results.mEntryFound ? "yes" : "no");
    m_Card.m_Status = status;
    if (status == STATUS_EXIT_TO_CARD_MANAGER) {
        DebugPrintf("\tExiting to card manager... %d free blocks are required to save games",
                    static_cast<int>(results.mNumBlocksNeeded));
        // Ends in OSReturnToMenu, so on this path the check's record below is not completed.
        Platform_ExitToCardManager(results);
    }
    if (m_Memcard != nullptr) m_Memcard->RefreshBlockSize();
    TaskBootupCheck* check = GetTaskBootupCheck();
    check->m_bCompleted = true;
    check->m_Results = results;
    check->m_CompletedStatus = status;
}

void GameInterfaceREV::Platform_ExitToCardManager(const VellicIface::BootupCheckResults&) {
    LeaveSequence();
    Step("OSReturnToMenu");
    OSReturnToMenu();
}

void GameInterfaceREV::ReturnToMenuScreen(TaskResult, CardStatus status) {
    LeaveSequence();
    // A lack of blocks or files leads to the data manager, where saves can be removed; other
    // statuses lead to the menu.
    if (IsInsufficientSpace(status)) {
        Step("OSReturnToDataManager");
        OSReturnToDataManager();
    } else {
        Step("OSReturnToMenu");
        OSReturnToMenu();
    }
}

void GameInterfaceREV::Update() {
    if (m_Memcard == nullptr) return;
    m_ActiveTask = m_Memcard->Update(ElapsedMilliseconds());
    if (m_ActiveTask != TASK_NONE) PumpYield(10);
    // Refreshed every step: power-off and reset wait while the library writes the flash.
    if (m_Memcard != nullptr) NGCResetButton::ms_bInhibitReset = !m_Memcard->IsResettable();
}

}  // namespace Morwel::MEMCARD
