#pragma once
// The tasks around the remotes:
//  - the strap reminder: one of two full-screen strap pictures (chosen by screen shape and console
//    language) fades in once its two event streams are in, alternates every five seconds, fades out on
//    a button or after 20 s, then hands over to the language selection or the front end; streams that
//    never load end it after five seconds without a picture. It bans the HOME menu for 1.5 s;
//  - the screen-extension reminder: waits one to five seconds for Select, then asks for the boot-up
//    memory-card screen;
//  - the remote message notifier: polls remotes 0 and 1 for their status and shows a low-battery icon,
//    a prompt to attach the extension (after three seconds without it) and a prompt that the remote is
//    missing. The status callback may run on another thread: it only posts the remote, the result and
//    the battery level into an atomic mailbox, which Update applies on the main thread.
// Main thread only, but for the notifier's callback.
#include <atomic>

#include "Common/Singleton.h"
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Policy/Policy.h"
#include "platform/types.h"
#include "platform/wpad.h"
#include "presentation/Tasks/ITask.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace Presentation {

// Names the strap reminder's two event streams; nothing asks the event-slot manager through it.
class WiiStrapEventPolicy : public SAS::iPolicy {
public:
    static constexpr u32 kNameSize = 64;
    static WiiStrapEventPolicy& It();

    void AllocateSlots(SAS::iPolicyManager* manager) override;
    void SetSlots(const char* a, const char* b);
    // Both streams reported loaded by the event-slot manager.
    bool IsLoaded() const;

    char m_StreamNameA[kNameSize] = {};
    char m_StreamNameB[kNameSize] = {};

private:
    WiiStrapEventPolicy() { mEnabled = false; }
};

class Task_WiiStrapReminder : public ITask, public Singleton<Task_WiiStrapReminder> {
public:
    static constexpr u32 kNameSize = 64;
    static constexpr u32 kTextureNameSize = 256;
    static constexpr s32 kLoadTimeoutMs = 5000;
    static constexpr s32 kFadeMs = 500;
    static constexpr s32 kIdleStartMs = 1000;
    static constexpr s32 kAlternateMs = 5000;
    static constexpr s32 kIdleEndMs = 20000;

    enum EState : s32 {
        eState_Loading = 0,
        eState_FadeIn = 1,
        eState_Idle = 2,
        eState_FadeOut = 3,
        eState_Exit = 4,
    };

    bool Init() override;
    void DeInit() override;
    bool Update() override;
    void Render() override;
    bool HandleInput(u32) override { return true; }

    // Both texture names and both stream names afresh, from the console's screen shape and language.
    void BuildNames();
    // In-game milliseconds since the state began (each time truncated to milliseconds first).
    s32 Elapsed() const;

    char m_StreamNameA[kNameSize] = {};
    char m_StreamNameB[kNameSize] = {};
    FE::UIComponentBitmap m_BackdropStrapA;
    FE::UIComponentBitmap m_BackdropStrapB;
    FE::UIComponentBitmap* m_pBackdropStrap = nullptr;
    cTime m_StateActivatedTime = cTime(0);
    EState m_bState = eState_Loading;
    FE::UIComponentGroup m_RootGroupStrapA;
    FE::UIComponentGroup m_RootGroupStrapB;
    FE::UIComponentGroup* m_pRootGroupStrap = nullptr;

    static inline char ms_TextureNameA[kTextureNameSize] = "strapA_";
    static inline char ms_TextureNameB[kTextureNameSize] = "strapB_";

private:
    void Restart();
    void Show(bool pictureB);
};

class Task_ScreenExtensionReminder : public ITask {
public:
    bool Init() override;
    bool Update() override;
    bool HandleInput(u32) override { return true; }

    s32 m_InitTime = 0;
};

class Task_WiimoteMessageNotifier : public ITask, public Singleton<Task_WiimoteMessageNotifier> {
public:
    static constexpr s32 kRemotes = 2;
    static constexpr f32 kExtensionPromptSeconds = 3.0f;

    Task_WiimoteMessageNotifier();
    bool Init() override;
    void DeInit() override;
    // Never done.
    bool Update() override;
    void Render() override;
    bool HandleInput(u32) override { return true; }

    // The platform's completion callback: forwards to the singleton.
    static void sWPADGetPadInfoCallback(s32 remote, s32 result);
    // Posts the result into the remote's mailbox; safe on any thread.
    void WPADGetPadInfoCallback(s32 remote, s32 result);
    // Applies a posted result (main thread).
    void ApplyPadInfo(s32 remote, s32 result, u8 battery);
    void CheckTextElements();
    bool NeedsPauseTransition() const;
    bool ChannelConnected(s32 remote) const;
    bool ChannelExtensionConnected(s32 remote) const;

    cMatrix m_Transform;
    WPADInfo mPadInfo[kRemotes] = {};
    bool m_bPadInfoResultPending[kRemotes] = {};
    FE::UIComponentBitmap m_LowBattery[kRemotes];
    FE::UIComponentText m_NunchuckUnattachedPrompt[kRemotes];
    FE::UIComponentText m_NoControllerPrompt[kRemotes];
    bool m_TextLoaded = false;
    f32 m_NunchuckUnattachedAtTime[kRemotes] = {-1.0f, -1.0f};

private:
    // Per remote: bit 31 full, bits 8-15 the battery level, bits 0-7 the result (signed).
    std::atomic<u32> mMailbox[kRemotes] = {};
};

}  // namespace Presentation
