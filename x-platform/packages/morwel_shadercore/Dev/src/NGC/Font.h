#pragma once
// The shader core's bitmap font: one font file held in memory (NGC/FontFile.h), used in place. Loading
// registers the glyph image as a texture and one material per requested engine layer (at most 3);
// measuring walks a byte string through the character table; drawing builds one display list of
// textured quads in the frame's primitive memory and submits it, flat in screen space or, with a
// matrix reference, as a 3D primitive.
//  - The loads take the file's size and check every offset, count, kerning range and glyph rectangle
//    against it; a font that fails is refused with a diagnostic, and measures and draws nothing.
//  - The name "ConsoleFont" selects the built-in console font (ConsoleFont, part of the program).
//  - A named load over a loaded font unloads it first. The destructor releases nothing: owners unload.
//  - Strings are bytes (codes 0 to 255); a 0 byte ends them; maxChars below 0 takes the whole string.
// Main thread only.
#include <array>

#include "NGC/FontFile.h"
#include "platform/types.h"

struct ARGB {
    u8 a, r, g, b;
};

struct SRECT {
    s16 x1, y1, x2, y2;
};

enum FONTTYPE : s32 {
    FONTTYPE_NORMAL = 0,
    FONTTYPE_SHADOW = 1,
    FONTTYPE_OUTLINE = 2,
};

// Clip flags of FONT::_drawtext: where glyphs lay outside the clip rectangle.
enum : u32 {
    FONT_CLIP_LEFT = 0x1,
    FONT_CLIP_RIGHT = 0x2,
    FONT_CLIP_TOP = 0x4,
    FONT_CLIP_BOTTOM = 0x8,
};

// The built-in console font file.
constexpr u32 kConsoleFontBytes = 10880;
extern const std::array<u8, kConsoleFontBytes> ConsoleFont;

// How fonts put their materials on engine layers: the render framework's layer manager (a transparent
// layer of the group), which start-up installs. Without it the layer is taken as the engine layer.
struct FontMaterialLink {
    s16 (*Register)(s32 texture, const char* group, s16 layer, u32 callerWord);
    s32 (*UnRegister)(s16& handle);
};

// The kerning in pixels of `glyph` after the character `previousCode`; 0 when none. The file's
// kerning ranges have been checked by the load.
s32 FONT_getkern(const FILEHEADER* file, const CHARACTER* glyph, s32 previousCode);

class FONT {
public:
    static constexpr u32 kMaxLayers = 3;
    static constexpr u32 kMaxName = 64;
    static constexpr u32 kMaxLayersIn = 144;

    // White text on one layer.
    bool Load(const char* name, char* data, s32 id, const char* groupName, u16 layer, u32 size);
    bool Load(const char* name, char* data, s32 id, const char* groupName, ARGB foreground, ARGB special, u16 layerCount,
              const u16* layers, bool halfAlpha, u32 size);
    bool Load(void* file, u32 size);
    void UnLoad();

    // The rectangle the text covers, relative to the pen's start (0s when it covers nothing); the
    // outputs are left alone with no font file.
    void gettextrect(const char* text, s32* x, s32* y, s32* width, s32* height, s32 maxChars) const;
    u32 drawcolouredtext(s32 x, s32 y, u32 colour, const char* text, f32 xScale, f32 yScale, s32 maxChars);
    // Returns the clip flags of the glyphs tested against clip (0 without one). `colour` is the record's
    // RGBA; `matrix` a matrix reference of the frame, or null for screen space.
    u32 _drawtext(s32 x, s32 y, u32 colour, const SRECT* clip, const char* text, u64* matrix, f32 xScale, f32 yScale,
                  s32 maxChars);

    void genpalette(ARGB foreground, ARGB special);
    void SetFontPaletteNormal(ARGB foreground, ARGB second);
    void SetFontPaletteShadow(ARGB foreground, ARGB second);
    void SetFontPaletteOutline(ARGB foreground, ARGB second);

    static void SetMaterialLink(const FontMaterialLink* link);

    u16 numLayers = 0;
    s32 fonttexture_id = -1;
    s16 fontmaterial_id = -1;
    u8 fontlayer_id = 0;
    u8 currpalette_id = 0;
    s16 fontmaterial[kMaxLayers][8] = {};
    u32 font_height = 0;
    const FILEHEADER* pFontFile = nullptr;
    s16 twidth = 0;
    s16 theight = 0;
    bool m_bHalfAlpha = false;
    alignas(32) ARGB Palette[1][16] = {};
    // Palette as the texture system takes a generated one: 16 format-5 (RGB5A3) entries, big-endian.
    alignas(32) u8 mPaletteEntries[32] = {};
    u16 mLayersIn[kMaxLayersIn] = {};
    ARGB mForegroundCol = {};
    ARGB mSpecialCol = {};
    bool loaded = false;
    bool m_Kern = false;
    s32 miFontId = 0;
    s32 mFontCharStructSize = 12;
    u16 muNumlayersIn = 0;
    char mName[kMaxName + 1] = {};
    const char* mpGroupName = nullptr;

private:
    // The file's size, and what the load found in it.
    u32 mFileSize = 0;

    bool Validate(const u8* file, u32 size) const;
    const CHARACTER* Find(u32 code) const;
    s32 SpaceWidth() const;
    void ConvertPalette();
};
