#pragma once
// The four on-screen pointer cursors, one per remote: whether each remote's pointer camera is on and its
// cursor drawn, the position read from the pad layer once per rendered frame (clamped, then mapped
// into a per-controller screen rectangle), the cursor widgets, and the games' questions: where is the
// cursor, is it on screen, how far is the remote, which ray into the scene lies under it. The
// per-controller flags save and restore as bit sets (bit c for controller c). A message handler, not a
// module: the running tick updates the pointer cameras and the render message reads the remotes.
// Main thread only.
#include "Frontend/GUIStringId.h"
#include "Frontend/GuiComponents.h"
#include "Maths/cVector.h"
#include "cRenderFrameWork.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

class cFeWiiPointer;

enum WiiPointerMode : s32 {
    WII_POINTER_FINGER = 0,
    WII_POINTER_DEFAULT = 0,
    WII_POINTER_HAND = 1,
    WII_POINTER_GRAB = 2,
    WII_POINTER_TAP = 3,
    WII_POINTER_CROSSHAIR = 4,
    WII_POINTER_CAMERA = 5,
    WII_POINTER_CAMERA_LR = 6,
    WII_POINTER_TWEEZERS = 7,
    WII_POINTER_COUNT = 8,
};

namespace Wii {

class Pointer : public KVS::CEventHandler {
public:
    static constexpr u32 kControllers = 4;
    static constexpr s32 kAllControllers = -1;
    // The pointer space: 800 by 450, origin top left; cursors are held 5 units inside it.
    static constexpr f32 kWidth = 800.0f;
    static constexpr f32 kHeight = 450.0f;
    static constexpr f32 kBorder = 5.0f;
    static constexpr u16 kLinkPriority = 0x8000;

    struct ScreenRect {
        f32 startX = 0.0f;
        f32 startY = 0.0f;
        f32 width = kWidth;
        f32 height = kHeight;
        bool operator==(const ScreenRect&) const = default;
    };

    struct Data {
        f32 cursorPositionX = 0.0f;
        f32 cursorPositionY = 0.0f;
        f32 lastCursorRotation = 0.0f;
        f32 cursorPositionStartCurve = 1.0f;
        f32 cursorPositionTargetCurve = 1.0f;
        f32 cursorDistance = 0.0f;
        cFeWiiPointer* fengPointer = nullptr;
        ScreenRect screenRect;
        ScreenRect savedScreenRect;
        cVector overridePosition{0.0f, 0.0f, 0.0f, 0.0f};
        bool brisaEffectActive = true;
        bool active = false;
        bool hidden = false;
        bool disabled = false;
        bool onBorder = false;
        bool bOverridePosition = false;
    };

    Pointer() = default;
    ~Pointer() override;

    // Every controller off, unhidden, at (0, 0) in the 800 x 450 rectangle, no widget; links the running
    // tick and the render message.
    void Init();
    void HandleEvents(KVS::CMsg& msg) override;
    // Builds the cursor widget of every controller that has none (the name is not used).
    void RegisterEffect(const char* name);
    // Deletes every cursor widget and unloads its package, while the UI engine still holds them; the next
    // RegisterEffect builds them again.
    void Shutdown();

    // Switched on, no cutscene queued, and no movie playing unless the HOME-button menu is in use.
    bool ShouldPointerBeActive(s32 controller) const;
    bool ShouldShowPointer(s32 controller) const;
    // Switched on and the remote sees at least `count` emitters.
    bool IsPointerOnScreen(s32 controller, s32 count) const;
    // The stored cursor, truncated; nothing for a controller outside 0 to 3.
    void GetCursorPosition(s32 controller, s32* x, s32* y) const;
    void GetCursorDistance(s32 controller, f32* distance) const;
    // The stored cursor mapped into the controller's screen rectangle.
    void GetScreenRectCursorPosition(s32 controller, f32& x, f32& y) const;
    // From the last view's camera through the cursor's point on the screen (not normalised, w 0).
    void GetCursorForwardVector(s32 controller, cVector& out) const;

    void SetActivePointer(u32 controller);
    void TurnOffAllPointers();
    u32 SaveActiveState() const;
    void RestoreActiveState(u32 state);
    u32 SaveHiddenState() const;
    void RestoreHiddenState(u32 state);
    u32 SaveOverridePositionState() const;
    void RestoreOverridePositionState(u32 state);
    void SetScreenRect(s32 controller, f32 startX, f32 startY, f32 width, f32 height);
    // A negative controller means every controller.
    void SaveScreenRect(s32 controller);
    void RestoreScreenRect(s32 controller);
    // 805 x 455 from (0, 0).
    void SetDefaultScreenRect(s32 controller);

    void SetMode(WiiPointerMode mode);
    void SetText(u32 controller, GUIStringId text);
    void SetPadPlayer(u32 controller, u32 seat);
    void SetCursorColour(u32 controller, const GUIStringColour& colour);

    // The two message steps, public for the loop's tests.
    void SimUpdate();
    void RenderUpdate();
    void UpdatePointerEffect(u32 controller);
    // Queues the named UI message to the controller's widget (which must exist) and processes the queue.
    void SendToWidget(u32 controller, const char* message);

    sRenderView m_LastView;
    Data mData[kControllers];
    WiiPointerMode mPointerMode = WII_POINTER_FINGER;
    // Widgets built, and the effect name last asked for (the widgets do not use it).
    u32 mWidgetsBuilt = 0;
    const char* mEffectName = nullptr;
    // What each widget was last told: its UI message (with a count) and its position in -1..1.
    const char* mLastWidgetMessage[kControllers] = {};
    u32 mWidgetMessages[kControllers] = {};
    cVector mWidgetPosition[kControllers];
};

extern Pointer gPointer;

}  // namespace Wii
