#pragma once
// The controller notices: the remotes of the current players are watched, any other remote's
// connection is dropped, a low-battery icon shows while a player's remote runs low, and a watched
// remote lost during a game pauses the game behind a message screen asking for it, with the pointers
// off until it is back (the in-game flow then opens its pause menu). A shared object of the 2-D
// layer's layer 1, after the HOME-button menu host. The remote driver's status answers are read one
// frame after they were asked for. Main thread only.
#include "Frontend/cFeBase.h"
#include "Frontend/GUIObjects.h"
#include "Maths/cMatrix.h"
#include "platform/types.h"
#include "presentation/frontend2D/SharedObject.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"

// The message screen of "SystemNotification.fng"; m_Message is its object "MESSAGE".
class cFeSystemNotification : public cFeBase {
public:
    static constexpr const char* kPackage = "SystemNotification.fng";
    explicit cFeSystemNotification(FEPackage* package);

    GUIString m_Message;
};

namespace FE {

class WiiSystemNotification : public ISharedObject {
public:
    static constexpr u32 kMaxControllers = 4;
    static constexpr u32 kNoSavedPointers = 0xFFFFFFFF;
    static constexpr s32 kStatusConnected = 0;
    static constexpr s32 kStatusNoController = -1;
    static constexpr s32 kStatusBusy = -2;
    static constexpr s32 kStatusTransferError = -3;

    WiiSystemNotification() { m_Transform.BuildIdentity(); }

    // The icon and the two prompts, all off; the four controllers watched. Once: a second call (the
    // 2D layer initialises its shared objects twice at start-up) changes nothing.
    void Initialise() override;
    void DeInitialise() override { m_bInitialised = false; }
    bool Process(int layer) override;
    void Render(int layer) override;

    void ActivateNoControllerPrompt(bool show);
    // Handling is on and the no-controller message is up.
    bool NeedsPauseTransition() const;
    // 0: a player's remote is empty; 1: one is low; 4: none is.
    s32 TestBatteryLevel() const;
    void CheckTextElements();
    void BanLowBatteryDisplay(bool ban) { m_BanLowBattery = ban; }
    bool IsMessageUp() const { return m_NoControllerPrompt.IsEnabled(); }

    // Tests only: every field back to its construction value (the screen, if any, is taken down).
    void ResetForTests();

    cMatrix m_Transform;
    bool m_SystemErrHandlingEnabled = true;
    bool m_bPadInfoResultPending[kMaxControllers] = {};
    s32 m_PadStatus[kMaxControllers] = {-1, -1, -1, -1};
    u32 m_SavedPointerStates = kNoSavedPointers;
    bool m_BanLowBattery = true;
    UIComponentBitmap m_LowBattery;
    f32 m_LowBatteryStartTime = 0.0f;
    u32 m_ActiveControllers[kMaxControllers] = {};
    u32 m_ActiveControllerCount = 0;
    UIComponentText m_NunchuckUnattachedPrompt;
    UIComponentText m_NoControllerPrompt;
    cFeSystemNotification* m_Screen = nullptr;
    bool m_TextLoaded = false;
    bool m_bInitialised = false;

    // Messages shown since start-up, for the program's report.
    u32 m_MessagesShown = 0;

private:
    bool Watched(u32 controller) const;
    void LowBatteryOn(u32 colour);
    void LowBatteryOff();
};

extern WiiSystemNotification gWiiSystemNotification;

}  // namespace FE
