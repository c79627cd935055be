#pragma once
// A text font of the shader core as its callers see it: a font loaded by name into a material group and
// layer, measured and drawn in screen pixels. No glyph renderer stands behind it yet: every font
// measures as fixed cells of kCellWidth x kCellHeight pixels at scale 1, and drawing queues nothing.
#include "platform/types.h"

class FONT {
public:
    static constexpr s32 kCellWidth = 8;
    static constexpr s32 kCellHeight = 16;

    FONT() = default;
    ~FONT() { UnLoad(); }
    FONT(const FONT&) = delete;
    FONT& operator=(const FONT&) = delete;

    // Remembers the font's name (at most 63 characters are kept); false for a null or empty name.
    bool Load(const char* name, char* data, s32 size, const char* group, u16 layer);
    void UnLoad();
    bool IsLoaded() const { return mLoaded; }
    const char* GetName() const { return mName; }

    // The first `characters` characters of text (-1: all): x, y, width and height of their box.
    void gettextrect(const char* text, s32* x, s32* y, s32* width, s32* height, s32 characters) const;
    void drawcolouredtext(s32 x, s32 y, u32 colour, const char* text, f32 scaleX, f32 scaleY, s32 characters);

private:
    char mName[64] = {};
    bool mLoaded = false;
};
