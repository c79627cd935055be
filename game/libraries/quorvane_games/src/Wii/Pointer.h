#pragma once
// The four remotes' pointers as the screens drive them: which pointer is active, hidden or held at an
// override position, their mode, the screen rectangle each may move in, and the text shown beside
// each. The per-controller flags save and restore as bit sets (bit c for controller c). Main thread only.
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

class cFeWiiPointer;

enum WiiPointerMode : s32 {
    WII_POINTER_FINGER = 0,
    WII_POINTER_DEFAULT = WII_POINTER_FINGER,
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

class Pointer {
public:
    static constexpr u32 kControllers = 4;
    static constexpr s32 kAllControllers = -1;

    struct Data {
        cFeWiiPointer* fengPointer = nullptr;
        bool hidden = false;
        bool bOverridePosition = false;
        bool active = false;
        bool brisaEffectActive = false;
        f32 cursorPositionX = 400.0f;
        f32 cursorPositionY = 225.0f;
    };

    // Screen points; the screen is 800 by 450.
    struct ScreenRect {
        f32 x1 = 0.0f;
        f32 y1 = 0.0f;
        f32 x2 = 800.0f;
        f32 y2 = 450.0f;
        bool operator==(const ScreenRect&) const = default;
    };

    void Init() { *this = Pointer(); }

    u32 SaveOverridePositionState() const;
    void RestoreOverridePositionState(u32 state);
    u32 SaveActiveState() const;
    void RestoreActiveState(u32 state);
    u32 SaveHiddenState() const;
    void RestoreHiddenState(u32 state);
    // Controller -1 means every controller.
    void SaveScreenRect(s32 controller);
    void RestoreScreenRect(s32 controller);
    void SetDefaultScreenRect(s32 controller);

    // True while the controller's pointer is switched on and the remote has seen at least `count` of the
    // sensor bar's emitters.
    bool IsPointerOnScreen(s32 controller, s32 count) const;
    // The cursor in screen points (800 by 450), held 5 points inside the edges; the last valid position
    // while the remote sees nothing.
    void GetCursorPosition(s32 controller, s32* x, s32* y);

    // Only that controller's pointer is active.
    void SetActivePointer(u32 controller);
    void TurnOffAllPointers();
    void SetMode(WiiPointerMode mode) { mPointerMode = mode; }
    void SetText(u32 controller, GUIStringId text);
    // Colours the controller's pointer as the seat's (0 to 3); other controllers change nothing.
    void SetPadPlayer(u32 controller, u32 seat);
    // The pointers draw the named effect from now on.
    void RegisterEffect(const char* name) { mEffectName = name; }

    Data mData[kControllers];
    WiiPointerMode mPointerMode = WII_POINTER_HAND;
    ScreenRect mScreenRect[kControllers];
    ScreenRect mSavedScreenRect[kControllers];
    GUIStringId mText[kControllers];
    u32 mPadPlayer[kControllers] = {0, 1, 2, 3};
    const char* mEffectName = nullptr;
};

extern Pointer gPointer;

}  // namespace Wii
