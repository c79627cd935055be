#pragma once
// A seat's remote as the tweezers game reads it: the cursor on the screen, the remote's distance and
// roll, and how hard and where it is being moved; the buttons come from the player's own input record.
// The cursor is 1 - x/400, 1 - y/225 of the pointer's 800 x 450 pixels, so (1, 1) is the top left and
// (0, 0) the centre. While the pointer is off the screen the cursor, roll and distance keep their last
// values and the movement goes on updating. One input per seat lives for the whole program. Main thread
// only.
#include "Maths/cVector.h"
#include "input/InputRecords.h"
#include "platform/types.h"

class SurjoPlayer;

enum SurjoInputMode : u32 {
    INPUT_MODE_NONE = 0,
    INPUT_MODE_CURSOR = 1,
    INPUT_MODE_ROLL = 2,
};

class SurjoInput {
public:
    static constexpr u32 kSeats = 4;

    virtual ~SurjoInput() = default;
    // The seat's input; the caller keeps the seat below 4.
    static SurjoInput* GetInstance(u32 seat);

    // Bound to the player, mode none, every value 0, cursor not valid.
    virtual void Init(SurjoPlayer* player, u32 seat);
    // What the minigame expects; no computed value depends on it.
    virtual void SetMode(SurjoInputMode mode) { m_Mode = mode; }
    virtual void Update(s32 deltaMs);
    // For minigames that place the cursor themselves.
    virtual void SetCursor(f32 x, f32 y) {
        m_CursorX = x;
        m_CursorY = y;
    }
    virtual void ShowCursor() {}
    virtual void HideCursor() {}

    // The player's input record, for the buttons.
    const sQuorvaneGameInput* GetPlayerInput() const;

    SurjoPlayer* m_Player = nullptr;
    u32 m_PlayerIndex = 0;
    SurjoInputMode m_Mode = INPUT_MODE_NONE;
    s32 m_DeltaTime = 0;  // ms
    bool m_CursorValid = false;
    f32 m_CursorX = 0.0f;
    f32 m_CursorY = 0.0f;
    cVector m_CursorForward{0.0f, 0.0f, 0.0f, 0.0f};
    f32 m_Roll = 0.0f;  // radians
    f32 m_Distance = 0.0f;
    f32 m_Magnitude = 0.0f;  // squared, as the motion module gives it
    cVector m_Direction{0.0f, 0.0f, 0.0f, 0.0f};
};

// The remote: the pointer and motion modules of the player's controller.
class SurjoInputWiimote : public SurjoInput {
public:
    // Also switches the controller's pointer on and hides its cursor.
    void Init(SurjoPlayer* player, u32 seat) override;
    void Update(s32 deltaMs) override;
    void ShowCursor() override { SetCursorHidden(false); }
    void HideCursor() override { SetCursorHidden(true); }

private:
    void SetCursorHidden(bool hidden) const;
    s32 Controller() const;
};

extern SurjoInputWiimote gSurjoInputs[SurjoInput::kSeats];
