#pragma once
// The console layer of the storage module: creates the memory-card library with the game's title and
// save banner, describes the save's file permission and delete screen, leaves the game for the system
// menu or the data-management screen when the library asks, and holds the reset and power buttons
// back while the library must not be interrupted. Main thread only.
//  - Leaving: audio stopped, rendering finished, a retrace, the screen black, another retrace, the
//    four remotes' motors stopped, the remote driver shut down; then the exit.
//  - Exits by status: the four insufficient-space statuses go to the data-management screen, any
//    other to the system menu.
#include <string>

#include "modules/Storage/GameInterfaceOldAPI.h"

namespace Morwel::MEMCARD {

class GameInterfaceREV : public GameInterfaceOldAPI {
public:
    static constexpr u32 kCommentSize = 64;
    static constexpr const char16_t* kDeleteScreen = u"Delete Screen 1";

    GameInterfaceREV();
    ~GameInterfaceREV() override;

    void BootupCheckDone(CardStatus status, const VellicIface::BootupCheckResults& results) override;
    void ReturnToMenuScreen(TaskResult result, CardStatus status) override;
    // The pump, and the reset hold refreshed from the library every step.
    void Update() override;
    // False, with one diagnostic, when the library cannot be created: m_Memcard stays null.
    bool CreateMemcardInstance(Vellic::SystemInterface& system, SInitParams& params) override;
    void Platform_InitSaveInfos() override;
    // The banner comments and pictures; false, with one diagnostic, when a picture is missing or short
    // (the library then writes blank frames, and no banner without its picture).
    bool Platform_InitDirectoryInfos(SInitParams& params) override;
    // When the banner's pictures were missing at Init and have arrived since (the chapter that brings
    // them loaded later), takes them and has the library look again; true when they are usable.
    bool RefreshSaveBannerPictures();
    void Platform_UpdateSaveInfo() override {}
    void Platform_ExitToCardManager(const VellicIface::BootupCheckResults& results) override;
    VellicIface::REVSaveBanner* SaveBanner() override { return &m_SaveBanner; }

    VellicIface::REVIconDataInfo m_RevIconDataInfo;
    VellicIface::REVBannerDataInfo m_RevBannerDataInfo;
    VellicIface::REVSaveBanner m_SaveBanner;
    char m_pIPLComment1[kCommentSize] = {};
    char m_pIPLComment2[kCommentSize] = {};
    // The banner's own copies of its two lines: the game's come from a string table, which may be
    // unloaded before the library's thread writes a banner with a save.
    char16_t mBannerComment1[kCommentSize] = {};
    char16_t mBannerComment2[kCommentSize] = {};
    u32 m_TitleId = 0;
    bool m_PicturesUsable = false;

private:
    // The banner and icon pictures from the icon list; the names of those missing or short.
    std::string PickPictures();
};

class GameInterfaceCommon : public GameInterfaceREV {};

// Sees each call of the console leave sequence and the exit, in order, by name (tests); null for none.
using LeaveStepObserver = void (*)(const char* call);
void SetLeaveStepObserver(LeaveStepObserver observer);
// The leave sequence alone.
void LeaveSequence();

}  // namespace Morwel::MEMCARD
