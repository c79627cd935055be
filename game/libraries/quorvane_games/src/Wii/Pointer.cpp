/*
 * Turns the pad layer's raw pointer readings into four stored cursors and passes each one on to
 * its on-screen widget. Init links two messages: the running tick decides which pointer cameras
 * are on and which widgets show, while the render message stores new readings and then positions
 * the shown widgets. All of it works on mData, which the notification code also changes through
 * gPointer, so the effects of a flag appear at the next tick or render. Init clears the widget
 * pointers without deleting the widgets, so Shutdown has to run before Init is called again.
 */
#include "Wii/Pointer.h"

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEPackage.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "FEngModule/FEng/FEngine.h"
#include "FEngModule/FEngIntegration/FEInterface.h"
#include "FEngModule/FEngIntegration/FEngManager.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Revolution/PlatformPadManager.h"
#include "cCamera.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "modules/MoviePlayer/MoviePlayerController.h"
#include "presentation/frontend2D/WiiHomeMenuController.h"

namespace Wii {

Pointer gPointer;

namespace {

// Refuses negative numbers, so kAllControllers has no effect on the methods that check with this;
// only those built on ForControllers accept it.
bool ValidController(s32 controller) { return controller >= 0 && controller < static_cast<s32>(Pointer::kControllers); }

// An open menu lifts the movie block on the cursors and keeps SimUpdate from switching a pointer
// camera off.
bool HomeMenuInUse() {
    const FE::WiiHomeMenuController::State state = FE::gWiiHomeMenuController.GetState();
    return state != FE::WiiHomeMenuController::eState_Uninitialised && state != FE::WiiHomeMenuController::eState_Inactive;
}

bool MoviePlaying() {
    const Morwel::FMV::CMoviePlayerController* movies = Morwel::FMV::CMoviePlayerController::GetSingletonPtr();
    return movies != nullptr && movies->IsStarted();
}

f32 Clamp(f32 value, f32 low, f32 high) { return value < low ? low : (value > high ? high : value); }

// Runs op on the controller, or on every controller for a negative one.
template <typename Op>
void ForControllers(s32 controller, Op op) {
    // -1 runs op for 0, 1, 2 and 3; a controller of 4 or more matches no index, so op does not run
    // at all.
    for (u32 c = 0; c < Pointer::kControllers; ++c) {
        if (controller < 0 || static_cast<u32>(controller) == c) {
            op(c);
        }
    }
}

}  // namespace

// Takes back the two links made by Init. Widgets are not deleted here; that is Shutdown's work.
Pointer::~Pointer() {
    UnLinkMsg(KVS::iMsgGSCRunningTick);
    UnLinkMsg(KVS::iMsgDoRender);
}

// The cursor distance, the saved rectangle and the override position with its flag are not reset,
// so they keep their values through a repeated Init.
void Pointer::Init() {
    for (Data& data : mData) {
        data.active = false;
        data.brisaEffectActive = true;
        data.lastCursorRotation = 0.0f;
        data.cursorPositionX = 0.0f;
        data.cursorPositionY = 0.0f;
        data.cursorPositionStartCurve = 1.0f;
        data.cursorPositionTargetCurve = 1.0f;
        data.fengPointer = nullptr;
        data.hidden = false;
        data.disabled = false;
        data.onBorder = false;
        data.screenRect = ScreenRect{0.0f, 0.0f, kWidth, kHeight};
    }
    mPointerMode = WII_POINTER_FINGER;
    // A second Init (a rebuilt shell) keeps one link of each.
    if (!IsLinked(KVS::iMsgGSCRunningTick)) {
        LinkMsg(KVS::iMsgGSCRunningTick, nullptr, kLinkPriority);
    }
    if (!IsLinked(KVS::iMsgDoRender)) {
        LinkMsg(KVS::iMsgDoRender, nullptr, kLinkPriority);
    }
}

void Pointer::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) {
        SimUpdate();
    } else if (KVS::iMsgDoRender == msg.Id) {
        RenderUpdate();
    }
}

void Pointer::RegisterEffect(const char* name) {
    // Only the pointer is stored, so the caller's string has to outlive this object.
    mEffectName = name;
    for (u32 c = 0; c < kControllers; ++c) {
        Data& data = mData[c];
        // An existing widget is kept, so a repeated call builds only what is missing, including
        // those whose package failed to load earlier.
        if (data.fengPointer != nullptr) {
            continue;
        }
        FEPackage* package = gFEngManager.PushPackage("Wii_pointers.fng", 0, false, 0xFFFF);
        if (package == nullptr) {
            PlatformTrace("Wii::Pointer::RegisterEffect - WARNING \"Wii_pointers.fng\" could not be loaded for controller %u\n", c);
            continue;
        }
        data.fengPointer = new cFeWiiPointer(package);
        // Stays usable over error screens.
        package->bErrorScreen = true;
        data.fengPointer->SetVisible(ShouldShowPointer(static_cast<s32>(c)));
        data.fengPointer->SetPlayer(static_cast<s32>(c));
        // In widget space (1, 1) is the bottom right corner, the point (800, 450) of the pointer
        // space. The widget stays there until UpdatePointerEffect first places it.
        data.fengPointer->SetPosition(cVector(1.0f, 1.0f, 0.0f, 0.0f));
        ++mWidgetsBuilt;
    }
}

void Pointer::Shutdown() {
    for (Data& data : mData) {
        cFeWiiPointer* widget = data.fengPointer;
        if (widget == nullptr) {
            continue;
        }
        // From here on the null checks in the other methods skip this controller.
        data.fengPointer = nullptr;
        // Read before the delete, because the package is unloaded only after its widget is gone.
        FEPackage* package = widget->GetPackage();
        // Without the engine its packages have gone already: the widget must not look into one.
        if (!gFEngManager.IsSetupComplete()) {
            widget->m_pPackage = nullptr;
        }
        delete widget;
        if (gFEngManager.IsSetupComplete()) {
            gFEngManager.UnloadPackage(package);
        }
    }
}

// Decides about the pointer camera, where ShouldShowPointer decides about the drawing. Hiding a
// cursor leaves its camera on, and a queued cutscene switches the camera off without hiding the
// cursor by itself.
bool Pointer::ShouldPointerBeActive(s32 controller) const {
    return ValidController(controller) && mData[controller].active && cHybridScriptBase::IsCutsceneQueueEmpty() &&
           (!MoviePlaying() || HomeMenuInUse());
}

bool Pointer::ShouldShowPointer(s32 controller) const {
    return ValidController(controller) && mData[controller].active && !mData[controller].hidden && (!MoviePlaying() || HomeMenuInUse());
}

bool Pointer::IsPointerOnScreen(s32 controller, s32 count) const {
    if (!ValidController(controller) || !mData[controller].active) {
        return false;
    }
    // Uses the pad layer's own emitter count, so neither the stored cursor nor the hidden flag has
    // a say.
    return PlatformPadManager::m_PointerInfo[controller].m_NumberOfEmitters >= count;
}

// Either output may be null. Once a reading has been stored, x lies within 5 to 795 and y within 5
// to 445.
void Pointer::GetCursorPosition(s32 controller, s32* x, s32* y) const {
    if (!ValidController(controller)) {
        return;
    }
    if (x != nullptr) {
        *x = static_cast<s32>(mData[controller].cursorPositionX);
    }
    if (y != nullptr) {
        *y = static_cast<s32>(mData[controller].cursorPositionY);
    }
}

void Pointer::GetCursorDistance(s32 controller, f32* distance) const {
    if (ValidController(controller) && distance != nullptr) {
        *distance = mData[controller].cursorDistance;
    }
}

void Pointer::GetScreenRectCursorPosition(s32 controller, f32& x, f32& y) const {
    if (!ValidController(controller)) {
        return;
    }
    const Data& data = mData[controller];
    // The cursor is scaled as a fraction of the pointer space. With a rectangle of 400 x 225
    // starting at (100, 50), the cursor (400, 225) gives x = 0.5 * 400 + 100 = 300 and y = 0.5 *
    // 225 + 50 = 162.5.
    x = data.cursorPositionX / kWidth * data.screenRect.width + data.screenRect.startX;
    y = data.cursorPositionY / kHeight * data.screenRect.height + data.screenRect.startY;
}

void Pointer::GetCursorForwardVector(s32 controller, cVector& out) const {
    if (!ValidController(controller)) {
        return;
    }
    cVector position;
    cVector topLeft;
    cVector topRight;
    cVector bottomLeft;
    cVector bottomRight;
    // m_LastView is filled by RenderUpdate, so the ray belongs to the last frame that had a view.
    // The corners come back relative to the camera position.
    m_LastView.mCam.GetViewcone(position, topLeft, topRight, bottomLeft, bottomRight);
    f32 x = 0.0f;
    f32 y = 0.0f;
    GetScreenRectCursorPosition(controller, x, y);
    const f32 nx = x / kWidth;
    const f32 ny = y / kHeight;
    // The view cone gives its corners from the camera's own left, so the screen's x runs from the first
    // corner towards the second.
    const cVector a = position + topLeft;
    const cVector b = position + topRight;
    const cVector c = position + bottomLeft;
    // Starts at the first corner and goes nx along the top edge and ny down the left edge. A
    // cursor at (400, 225) in the full 800 x 450 rectangle gives nx = ny = 0.5, the point halfway
    // between b and c. A rectangle reaching beyond the screen can push the fractions past 1.
    const cVector q = a + (b - a) * nx + (c - a) * ny;
    out = q - position;
    out.w = 0.0f;
}

// A controller of 4 or more leaves every pointer off.
void Pointer::SetActivePointer(u32 controller) {
    TurnOffAllPointers();
    if (controller < kControllers) {
        mData[controller].active = true;
        mData[controller].brisaEffectActive = true;
    }
}

void Pointer::TurnOffAllPointers() {
    for (Data& data : mData) {
        // A pointer that is already off keeps its brisaEffectActive, which Init sets to true even
        // for inactive pointers.
        if (data.active) {
            data.active = false;
            data.brisaEffectActive = false;
        }
    }
}

u32 Pointer::SaveActiveState() const {
    u32 state = 0;
    for (u32 c = 0; c < kControllers; ++c) {
        // Controllers 0 and 2 active give 1 | 4 = 5.
        state |= mData[c].active ? 1u << c : 0u;
    }
    return state;
}

// Only switches pointers on: a clear bit leaves its controller as it is. To get exactly the saved
// state back, call TurnOffAllPointers first.
void Pointer::RestoreActiveState(u32 state) {
    for (u32 c = 0; c < kControllers; ++c) {
        if ((state & (1u << c)) != 0) {
            mData[c].active = true;
            mData[c].brisaEffectActive = true;
        }
    }
}

u32 Pointer::SaveHiddenState() const {
    u32 state = 0;
    for (u32 c = 0; c < kControllers; ++c) {
        state |= mData[c].hidden ? 1u << c : 0u;
    }
    return state;
}

// Like RestoreActiveState this only adds: a clear bit does not unhide a cursor.
void Pointer::RestoreHiddenState(u32 state) {
    for (u32 c = 0; c < kControllers; ++c) {
        if ((state & (1u << c)) != 0) {
            mData[c].hidden = true;
            if (mData[c].fengPointer != nullptr) {
                // Takes effect at once instead of waiting for the next SimUpdate.
                mData[c].fengPointer->SetVisible(false);
            }
        }
    }
}

u32 Pointer::SaveOverridePositionState() const {
    u32 state = 0;
    for (u32 c = 0; c < kControllers; ++c) {
        state |= mData[c].bOverridePosition ? 1u << c : 0u;
    }
    return state;
}

// Writes the flag of every controller from its bit, so unlike the two restores above it also
// clears.
void Pointer::RestoreOverridePositionState(u32 state) {
    for (u32 c = 0; c < kControllers; ++c) {
        mData[c].bOverridePosition = (state & (1u << c)) != 0;
    }
}

void Pointer::SetScreenRect(s32 controller, f32 startX, f32 startY, f32 width, f32 height) {
    if (ValidController(controller)) {
        mData[controller].screenRect = ScreenRect{startX, startY, width, height};
    }
}

// There is one saved rectangle per controller, so a second save overwrites the first and saves do
// not nest. A restore without an earlier save gives the full 800 x 450 rectangle.
void Pointer::SaveScreenRect(s32 controller) {
    ForControllers(controller, [this](u32 c) { mData[c].savedScreenRect = mData[c].screenRect; });
}

void Pointer::RestoreScreenRect(s32 controller) {
    ForControllers(controller, [this](u32 c) { mData[c].screenRect = mData[c].savedScreenRect; });
}

// Slightly larger than the pointer space, which makes up for the clamped border on the right and
// at the bottom: a cursor held at x = 795 maps to 795 / 800 * 805, about 799.97. Init sets the
// plain 800 x 450 instead.
void Pointer::SetDefaultScreenRect(s32 controller) {
    ForControllers(controller, [this](u32 c) { mData[c].screenRect = ScreenRect{0.0f, 0.0f, 805.0f, 455.0f}; });
}

void Pointer::SetMode(WiiPointerMode mode) {
    for (Data& data : mData) {
        if (data.fengPointer != nullptr) {
            data.fengPointer->SetMode(mode);
        }
    }
    mPointerMode = mode;
}

// Without a widget the text is dropped, not kept for one built later; the player and the colour
// below behave the same way.
void Pointer::SetText(u32 controller, GUIStringId text) {
    if (controller < kControllers && mData[controller].fengPointer != nullptr) {
        mData[controller].fengPointer->SetText(text);
    }
}

// Replaces the player number that RegisterEffect gave the widget, which is the controller's own
// index.
void Pointer::SetPadPlayer(u32 controller, u32 seat) {
    if (controller < kControllers && mData[controller].fengPointer != nullptr) {
        mData[controller].fengPointer->SetPlayer(seat);
    }
}

void Pointer::SetCursorColour(u32 controller, const GUIStringColour& colour) {
    if (controller < kControllers && mData[controller].fengPointer != nullptr) {
        mData[controller].fengPointer->SetColour(colour);
    }
}

void Pointer::SimUpdate() {
    for (u32 c = 0; c < kControllers; ++c) {
        const s32 controller = static_cast<s32>(c);
        const bool show = ShouldShowPointer(controller);
        if (ShouldPointerBeActive(controller)) {
            PlatformPadManager::SetPointerActive(controller, true);
        } else if (!HomeMenuInUse()) {
            // While the HOME menu is in use the camera is left as it stands, so this tick can only
            // switch it on.
            PlatformPadManager::SetPointerActive(controller, false);
        }
        if (mData[c].fengPointer != nullptr) {
            // Repeated every tick, so a change to active or hidden needs no call to the widget of
            // its own.
            mData[c].fengPointer->SetVisible(show);
        }
    }
}

void Pointer::RenderUpdate() {
    // A frame without a view keeps the previous one, so GetCursorForwardVector still has a camera
    // to work from.
    if (cRenderFrameWork* frame = cRenderFrameWork::GetMe(); frame != nullptr && frame->mRenderScene.mViewCount > 0) {
        m_LastView = frame->mRenderScene.mViews[0];
    }
    // The remotes were read for this frame by the pad layer's own module ("WiiPointer"); a second read
    // would take the frame's samples from the input layer.
    for (u32 c = 0; c < kControllers; ++c) {
        const s32 controller = static_cast<s32>(c);
        Data& data = mData[c];
        f32 x = -1.0f;
        f32 y = -1.0f;
        f32 rotation = 0.0f;
        // A failed read leaves position, rotation and onBorder at their last values;
        // UpdatePointerEffect relies on that to tell where the cursor was lost.
        if (PlatformPadManager::GetWiiCursorPosition(controller, &x, &y, &rotation)) {
            // Tested on the raw reading, as the clamped one could never lie outside. A raw x of
            // 810 sets onBorder and is stored as 795; a raw x of 2 does not set it but is stored
            // as 5.
            data.onBorder = x < 0.0f || x > kWidth || y < 0.0f || y > kHeight;
            data.cursorPositionX = Clamp(x, kBorder, kWidth - kBorder);
            data.cursorPositionY = Clamp(y, kBorder, kHeight - kBorder);
            data.lastCursorRotation = rotation;
        }
        f32 distance = 0.0f;
        if (PlatformPadManager::GetWiiCursorDistance(controller, &distance)) {
            data.cursorDistance = distance;
        }
        // Comes after the readings are stored, so the widget gets this frame's position.
        if (ShouldShowPointer(controller)) {
            UpdatePointerEffect(c);
        }
    }
}

void Pointer::SendToWidget(u32 controller, const char* message) {
    // Recorded even when the widget has no package and nothing is sent. Only the pointer is kept,
    // so the message has to be a literal or live as long.
    mLastWidgetMessage[controller] = message;
    ++mWidgetMessages[controller];
    if (mData[controller].fengPointer->GetPackage() != nullptr) {
        mData[controller].fengPointer->SendMessageTo(FEHashUpper(message), FETargetCode(FETARGET_Package));
    }
}

void Pointer::UpdatePointerEffect(u32 controller) {
    Data& data = mData[controller];
    if (data.fengPointer == nullptr) {
        return;
    }
    const s32 c = static_cast<s32>(controller);
    // With null outputs the call only asks whether there is a valid reading.
    const bool valid = PlatformPadManager::GetWiiCursorPosition(c, nullptr, nullptr, nullptr) && data.brisaEffectActive;
    if (valid || data.bOverridePosition) {
        SendToWidget(controller, "FADEOUT");
    } else if (!data.onBorder) {
        SendToWidget(controller, "HIDE");
    }
    // An override position is used as it is, without the mapping into the screen rectangle.
    f32 x = data.overridePosition.x;
    f32 y = data.overridePosition.y;
    if (!data.bOverridePosition) {
        GetScreenRectCursorPosition(c, x, y);
    }
    // Maps 0..800 and 0..450 to -1..1: x = 600 gives 0.5 and y = 225 gives 0.
    mWidgetPosition[controller] = cVector(x / 400.0f - 1.0f, y / 225.0f - 1.0f, 0.0f, 0.0f);
    data.fengPointer->SetPosition(mWidgetPosition[controller]);
    data.fengPointer->SetRotation(data.lastCursorRotation);
}

}  // namespace Wii
