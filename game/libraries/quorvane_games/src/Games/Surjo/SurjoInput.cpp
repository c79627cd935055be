/*
 * Turns the pointer and motion data of a player's remote into the values the minigames read. Init
 * binds a seat's input to a player, and the controller index is then asked of that player at each
 * use, not stored. Update first lets the player refresh its own input, then samples the pointer
 * and the motion module. A seat without a player, or with an index out of range, skips the
 * controller part.
 */
#include "Games/Surjo/SurjoInput.h"

#include <numbers>

#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Games/Surjo/SurjoPlayer.h"
#include "Wii/Motion.h"
#include "Wii/Pointer.h"

SurjoInputWiimote gSurjoInputs[SurjoInput::kSeats];

namespace {

// Samples the motion module averages for the strength and the direction of a movement.
constexpr s32 kMagnitudeSamples = 20;
constexpr s32 kDirectionSamples = 10;
// Emitters the remote must see for its pointer to count as on the screen.
constexpr s32 kEmittersOnScreen = 2;

bool ValidController(s32 controller) { return controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers); }

}  // namespace

// A seat of 4 or more gets seat 0's input, the same object that seat's player uses.
SurjoInput* SurjoInput::GetInstance(u32 seat) { return &gSurjoInputs[seat < kSeats ? seat : 0]; }

void SurjoInput::Init(SurjoPlayer* player, u32 seat) {
    m_Player = player;
    m_PlayerIndex = seat;
    m_Mode = INPUT_MODE_NONE;
    m_DeltaTime = 0;
    m_CursorValid = false;
    m_CursorX = m_CursorY = 0.0f;
    m_CursorForward = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    m_Roll = m_Distance = m_Magnitude = 0.0f;
    m_Direction = cVector(0.0f, 0.0f, 0.0f, 0.0f);
}

void SurjoInput::Update(s32 deltaMs) {
    m_DeltaTime = deltaMs;
    if (m_Player != nullptr) {
        m_Player->UpdateInput();
    }
}

// Points into the player itself, so it is good only while that player lives; null before a player
// is bound.
const sQuorvaneGameInput* SurjoInput::GetPlayerInput() const { return m_Player != nullptr ? &m_Player->m_Input : nullptr; }

// The -1 for no player fails ValidController, which keeps it from ever indexing the pointer data.
s32 SurjoInputWiimote::Controller() const { return m_Player != nullptr ? m_Player->GetControllerIndex() : -1; }

void SurjoInputWiimote::Init(SurjoPlayer* player, u32 seat) {
    // The base comes first because Controller reads the player it stores.
    SurjoInput::Init(player, seat);
    const s32 c = Controller();
    if (ValidController(c)) {
        Wii::gPointer.mData[c].active = true;
        Wii::gPointer.mData[c].brisaEffectActive = true;
    }
    HideCursor();
}

void SurjoInputWiimote::SetCursorHidden(bool hidden) const {
    const s32 c = Controller();
    if (!ValidController(c)) {
        return;
    }
    Wii::Pointer::Data& data = Wii::gPointer.mData[c];
    // The flag is set even when there is no cursor object yet to show or hide.
    data.hidden = hidden;
    if (data.fengPointer != nullptr) {
        data.fengPointer->SetVisible(!hidden);
    }
}

void SurjoInputWiimote::Update(s32 deltaMs) {
    SurjoInput::Update(deltaMs);
    const s32 c = Controller();
    if (m_Player == nullptr || !ValidController(c)) {
        return;
    }
    m_CursorValid = Wii::gPointer.IsPointerOnScreen(c, kEmittersOnScreen);
    if (m_CursorValid) {
        s32 x = 0;
        s32 y = 0;
        Wii::gPointer.GetCursorPosition(c, &x, &y);
        // Maps pixels to a range of 1 to -1 that falls to the right and downwards: pixel (600,
        // 225) gives (-0.5, 0).
        m_CursorX = 1.0f - static_cast<f32>(x) / 400.0f;
        m_CursorY = 1.0f - static_cast<f32>(y) / 225.0f;
        Wii::gPointer.GetCursorForwardVector(c, m_CursorForward);
        // Measures roll from a quarter turn: a cursor rotation of pi/2 gives 0, and a rotation of
        // 0 gives about 1.57.
        m_Roll = std::numbers::pi_v<f32> / 2.0f - Wii::gPointer.mData[c].lastCursorRotation;
        Wii::gPointer.GetCursorDistance(c, &m_Distance);
    }
    // Outside the cursor test, so a swing that carries the pointer off the screen is still
    // measured.
    m_Magnitude = Wii::gMotion.GetRemoteMagnitude(static_cast<u32>(c), kMagnitudeSamples);
    Wii::gMotion.GetRemoteDirection(static_cast<u32>(c), m_Direction, kDirectionSamples);
}
