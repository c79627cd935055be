#include "presentation/frontend2D/ui_component/UIComponents.h"

namespace FE {

void UIComponentBitmap::Register(const char* name, const char* texture, f32 x, f32 y, f32 width, f32 height) {
    mName = name;
    mTexture = texture;
    mX = x;
    mY = y;
    mWidth = width;
    mHeight = height;
    mRegistered = true;
}

void UIComponentBitmap::Draw(const cMatrix&) {
    if (mEnabled) {
        ++mDraws;
    }
}

void UIComponentText::Register(s32 text, u32 colour, f32 scale, s32 justification, bool dropShadow, f32 x, f32 y, f32 width,
                               f32 height) {
    mText = text;
    mColour = colour;
    mScale = scale;
    mJustification = justification;
    mDropShadow = dropShadow;
    mX = x;
    mY = y;
    mWidth = width;
    mHeight = height;
    mRegistered = true;
}

}  // namespace FE
