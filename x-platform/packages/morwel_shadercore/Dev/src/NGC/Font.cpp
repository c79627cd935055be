#include "NGC/Font.h"

#include <cstdio>
#include <cstring>

bool FONT::Load(const char* name, char*, s32, const char*, u16) {
    if (name == nullptr || name[0] == '\0') {
        return false;
    }
    std::snprintf(mName, sizeof mName, "%s", name);
    mLoaded = true;
    return true;
}

void FONT::UnLoad() {
    mName[0] = '\0';
    mLoaded = false;
}

void FONT::gettextrect(const char* text, s32* x, s32* y, s32* width, s32* height, s32 characters) const {
    s32 count = text != nullptr ? static_cast<s32>(std::strlen(text)) : 0;
    if (characters >= 0 && characters < count) {
        count = characters;
    }
    if (x != nullptr) *x = 0;
    if (y != nullptr) *y = 0;
    if (width != nullptr) *width = count * kCellWidth;
    if (height != nullptr) *height = kCellHeight;
}

void FONT::drawcolouredtext(s32, s32, u32, const char*, f32, f32, s32) {}
