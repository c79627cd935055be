#pragma once
// The legacy 2-D components the game's overlays hold: a bitmap and a text box, each registered with its
// place (percentages of the render region), switched on and off, and drawn by its owner. Only what the
// overlays ask of them is kept; nothing reaches the screen yet. Main thread only.
#include "Maths/cMatrix.h"
#include "platform/types.h"

namespace FE {

class UIComponent {
public:
    void Enable(bool enabled) { mEnabled = enabled; }
    bool IsEnabled() const { return mEnabled; }

    f32 mX = 0.0f;  // origin and size, percent of the render region
    f32 mY = 0.0f;
    f32 mWidth = 0.0f;
    f32 mHeight = 0.0f;
    bool mRegistered = false;

protected:
    bool mEnabled = false;
};

class UIComponentBitmap : public UIComponent {
public:
    void Register(const char* name, const char* texture, f32 x, f32 y, f32 width, f32 height);
    void SetColour(u32 colour) { mColour = colour; }
    // Draws the bitmap with the transform when it is switched on.
    void Draw(const cMatrix& transform);

    const char* mName = nullptr;
    const char* mTexture = nullptr;
    u32 mColour = 0xFFFFFFFF;
    u32 mDraws = 0;
};

class UIComponentText : public UIComponent {
public:
    static constexpr s32 kNoText = -1;

    // The text is a string-table index (kNoText for none).
    void Register(s32 text, u32 colour, f32 scale, s32 justification, bool dropShadow, f32 x, f32 y, f32 width, f32 height);
    void SetText(s32 text) { mText = text; }
    bool HasText() const { return mText != kNoText; }

    s32 mText = kNoText;
    u32 mColour = 0;
    f32 mScale = 1.0f;
    s32 mJustification = 0;
    bool mDropShadow = false;
};

}  // namespace FE
