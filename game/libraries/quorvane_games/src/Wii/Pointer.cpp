#include "Wii/Pointer.h"

#include "Revolution/PlatformPadManager.h"

namespace Wii {

Pointer gPointer;

namespace {

template <typename Flag>
u32 SaveFlags(const Pointer::Data (&data)[Pointer::kControllers], Flag flag) {
    u32 state = 0;
    for (u32 c = 0; c < Pointer::kControllers; ++c) {
        if (data[c].*flag) {
            state |= 1u << c;
        }
    }
    return state;
}

template <typename Flag>
void RestoreFlags(Pointer::Data (&data)[Pointer::kControllers], Flag flag, u32 state) {
    for (u32 c = 0; c < Pointer::kControllers; ++c) {
        data[c].*flag = (state & (1u << c)) != 0;
    }
}

// Runs op on the controller, or on every controller for -1.
template <typename Op>
void ForControllers(s32 controller, Op op) {
    for (u32 c = 0; c < Pointer::kControllers; ++c) {
        if (controller == Pointer::kAllControllers || static_cast<u32>(controller) == c) {
            op(c);
        }
    }
}

}  // namespace

bool Pointer::IsPointerOnScreen(s32 controller, s32 count) const {
    if (controller < 0 || controller >= static_cast<s32>(kControllers) || !mData[controller].active) {
        return false;
    }
    return PlatformPadManager::m_PointerInfo[controller].m_NumberOfEmitters >= count;
}

void Pointer::GetCursorPosition(s32 controller, s32* x, s32* y) {
    if (controller < 0 || controller >= static_cast<s32>(kControllers)) {
        return;
    }
    Data& data = mData[controller];
    f32 px = 0.0f;
    f32 py = 0.0f;
    if (PlatformPadManager::GetWiiCursorPosition(controller, &px, &py, nullptr)) {
        data.cursorPositionX = px < 5.0f ? 5.0f : (px > 795.0f ? 795.0f : px);
        data.cursorPositionY = py < 5.0f ? 5.0f : (py > 445.0f ? 445.0f : py);
    }
    if (x != nullptr) {
        *x = static_cast<s32>(data.cursorPositionX);
    }
    if (y != nullptr) {
        *y = static_cast<s32>(data.cursorPositionY);
    }
}

u32 Pointer::SaveOverridePositionState() const { return SaveFlags(mData, &Data::bOverridePosition); }
void Pointer::RestoreOverridePositionState(u32 state) { RestoreFlags(mData, &Data::bOverridePosition, state); }
u32 Pointer::SaveActiveState() const { return SaveFlags(mData, &Data::active); }
void Pointer::RestoreActiveState(u32 state) { RestoreFlags(mData, &Data::active, state); }
u32 Pointer::SaveHiddenState() const { return SaveFlags(mData, &Data::hidden); }
void Pointer::RestoreHiddenState(u32 state) { RestoreFlags(mData, &Data::hidden, state); }

void Pointer::SaveScreenRect(s32 controller) {
    ForControllers(controller, [this](u32 c) { mSavedScreenRect[c] = mScreenRect[c]; });
}

void Pointer::RestoreScreenRect(s32 controller) {
    ForControllers(controller, [this](u32 c) { mScreenRect[c] = mSavedScreenRect[c]; });
}

void Pointer::SetDefaultScreenRect(s32 controller) {
    ForControllers(controller, [this](u32 c) { mScreenRect[c] = ScreenRect(); });
}

void Pointer::SetActivePointer(u32 controller) {
    for (u32 c = 0; c < kControllers; ++c) {
        mData[c].active = c == controller;
    }
}

void Pointer::TurnOffAllPointers() {
    for (Data& data : mData) {
        data.active = false;
    }
}

void Pointer::SetPadPlayer(u32 controller, u32 seat) {
    if (controller < kControllers) {
        mPadPlayer[controller] = seat;
    }
}

void Pointer::SetText(u32 controller, GUIStringId text) {
    if (controller < kControllers) {
        mText[controller] = text;
    }
}

}  // namespace Wii
