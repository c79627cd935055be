#pragma once
// The render framework's font port: one per font resource of the font data manager. It holds the
// font file (used in place, owned by the caller) under the font's name until it is unloaded, turns its
// glyph image into a texture and a material on the front end's transparent layer, finds character
// records and lays wide text out for measuring and drawing: word wrap to a width, justification, line
// spacing, clipping, wrap-around, colour gradients from a style stack and the text markup (tab,
// newline, literal backslash, style tags, custom glyphs). Drawing makes one textured quad per glyph.
// The file is big-endian; its header, tables and glyph image are checked against the file's size, so
// a damaged file is refused at Load and nothing outside it is read or written. Main thread only.
#include "Common/Endian.h"
#include "NGC/FontFile.h"
#include "platform/types.h"

class PRIMITIVE_BUILDER;
struct PRIM_VERTEX;

namespace Morwel::RFW {

struct FP32RECT {
    f32 x1 = 0.0f;
    f32 y1 = 0.0f;
    f32 x2 = 0.0f;
    f32 y2 = 0.0f;
};

struct FontStyle {
    u32 colour;
    u32 gradient;
};

// The styles a text has switched to with its style tags; the base style is never popped.
struct FontStyleStack {
    static constexpr u32 kMaxStyles = 8;
    FontStyle elements[kMaxStyles];
    u32 last = 0;  // one past the top
};

// The layer group of every font material ("FE") and the depth of every glyph vertex.
extern const char* FONT_LAYER_GROUP;
extern f32 FONT_RENDER_DEPTH;

using CHARACTER = ::CHARACTER;

// One text request. Units are the caller's (screen units); character metrics are scaled by xScale
// and yScale. justification: 1 right, 2 centre, anything else left.
struct RenderInfo {
    using FindStyle = const FontStyle* (*)(void* context, const char16_t* tag);

    u32 colour = 0;
    u32 gradient = 0;
    FindStyle findStyleFunc = nullptr;
    void* findStyleContext = nullptr;
    FP32RECT cliprect;
    const char16_t* str = nullptr;
    const void* pMat = nullptr;
    f32 xOffset = 0.0f;
    f32 yOffset = 0.0f;
    f32 xScale = 1.0f;
    f32 yScale = 1.0f;
    s32 justification = 0;
    f32 leading = 0.0f;
    bool bGradient = false;
    bool bRepeat = false;
    bool bWrap = false;
    bool bClip = false;
    bool bRenderRegion = false;
    // Results of GetFormatInfo.
    u32 LineCount = 0;
    f32 stringLength = 0.0f;
    f32 stringHeight = 0.0f;
};

struct SLineBreakInfo {
    u32 LineBreakStringIndex = 0;  // one more than the index of the character that starts the next line
    f32 LineLength = 0.0f;
};

class cTarnFont {
public:
    static constexpr int kMaxName = 64;
    static constexpr u32 kHeaderBytes = 40;  // the line height is the low half of the word at 36

    cTarnFont() = default;
    ~cTarnFont() { UnLoad(); }
    cTarnFont(const cTarnFont&) = delete;
    cTarnFont& operator=(const cTarnFont&) = delete;

    // Takes the font file `data` of `size` bytes under `name`; `slot` is the caller's resource slot and
    // `group` the material group. False, keeping nothing, for a null name or file, a name over 64
    // characters, or a file whose header or character table does not lie inside it.
    bool Load(const char* name, char* data, s32 slot, const char* group, u32 size);
    // Forgets the file; a port without one does nothing.
    void UnLoad();

    bool IsLoaded() const { return m_pFontFile != nullptr; }

    // The record of the code, else the '?' record, else null.
    const CHARACTER* GetUniCharacter(u32 code) const;
    // The advance of the code's record (0 without one).
    s32 GetCharacterAdvance(u32 code) const;
    // advancex for 16-byte records, the signed 8-bit advance otherwise.
    s32 GetAdvance(const CHARACTER& record) const;
    // Lines this font up with another: size and position adjustments from the two 'O' (or 'M')
    // records, the other's height and ascent, and the custom-glyph box rebuilt with the other's advance.
    void CopyMetrics(const cTarnFont* other);
    // Lays the request's text out without drawing: fills LineCount (lines after the first),
    // stringLength (width of the last line measured) and stringHeight (one line); answers the index
    // where measuring stopped.
    u32 GetFormatInfo(RenderInfo* info) const;
    // Draws the request clipped to its rectangle; 0.
    s32 drawcolouredtext_clipped(RenderInfo* info) const { return _drawtext(info); }
    // The font's glyphs as one display list with the font's material, then each custom glyph as a
    // primitive of its own; 0. Nothing without text or font file.
    s32 _drawtext(RenderInfo* info) const;
    // Lays the request out and adds its quads: the font's glyphs to `builder` (font pass) or each custom
    // glyph submitted on its own (glyph pass). Answers the quads added or glyphs submitted.
    s32 ConstructPrimitives(PRIMITIVE_BUILDER* builder, RenderInfo* info, bool glyphPass) const;
    // Hands a display list to the scene as one primitive of the material with the caller's transform
    // (a matrix reference of the frame; null for the identity), with vertex colours or a constant packed
    // colour.
    static void RenderPrim(const u32* list, s16 material, const void* transform);
    static void RenderPrim(const u32* list, s16 material, const void* transform, u32 packedColour);
    // The next line break of the text from character c (at index - 1) within `width` at x scale
    // `scale` (a width of 0 never breaks); `previous` is the character before c, for kerning.
    void CalculateNextLineBreakIndex(f32 width, const char16_t* str, char16_t c, u32 index, const CHARACTER* space,
                                     char16_t previous, f32 scale, s32 justification, SLineBreakInfo* result) const;

    s32 fonttexture_id = 0;
    s16 fontmaterial_id = 0;
    char* m_pFontFile = nullptr;
    u32 m_FileSize = 0;
    s16 twidth = 0;
    s16 theight = 0;
    s16 m_Height = 0;
    s16 m_Ascent = 0;
    s16 m_OffsetX = 0;
    s16 m_OffsetY = 0;
    s16 m_ExpandX = 0;
    s16 m_ExpandY = 0;
    s16 m_ContractX = 0;
    s16 m_ContractY = 0;
    bool m_Kern = false;
    s32 mFontCharStructSize = 0;
    char mName[kMaxName + 1] = {};
    CHARACTER MaxCharacter = {};  // the box custom glyphs are drawn in

    // Font quads and custom glyphs submitted since start-up (the program's report).
    static u64 msQuadsDrawn;

private:
    struct LineWalk;
    // Registers the glyph image as a texture and its material (a file outside console memory, which the
    // graphics processor cannot read, gets neither).
    void LoadTexture();
    // The quad of one character record at pen (x, y) as a strip; false when it is rejected.
    bool BuildQuad(const RenderInfo& info, const LineWalk& walk, const CHARACTER& record, f32 x, f32 y, bool glyphPass,
                   const FontStyle& style, PRIM_VERTEX* strip) const;
    // A record exactly of the code, without the '?' fallback.
    const CHARACTER* FindRecord(u32 code) const;
    // The 'O' record, else the 'M' record, else null.
    const CHARACTER* BoxRecord() const;
    // MaxCharacter from the box record, grown by the ascent.
    void BuildMaxCharacter(const CHARACTER& box);
    // The kern value between the previous character and the record, 0 when kerning is off or none.
    s32 Kern(char16_t previous, const CHARACTER& record) const;
    // Moves the pen over the character at str[i - 1] (i is the index after it) and answers the
    // index after everything the character consumed (escapes take their second character, glyph and
    // style tags run to their closing character).
    u32 Advance(const char16_t* str, u32 i, char16_t previous, const CHARACTER* space, f32 scale, f32& x) const;

    u32 mNumCharacters = 0;
    u32 mCharTable = 0;
    u32 mKernTable = 0;
    u32 mShape = 0;
};

}  // namespace Morwel::RFW
