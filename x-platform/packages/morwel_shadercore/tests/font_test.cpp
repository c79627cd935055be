/*
 * Checks the font class from file bytes to submitted vertices. The fixture builds a FONT in the
 * harness heap; a test loads the built-in font or a file made by FontWriter, then measures strings
 * directly or draws them inside a harness frame and inspects the captured submissions. Expected
 * texture coordinates are worked out from the font's own character records, so they follow the
 * glyph sheet's layout. Further tests cover clipping, layers and reference counts, kerning,
 * refused files and generated palettes.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "Maths/cMatrix.h"
#include "NGC/Font.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/glyphs.h"
#include "testing/font_writer.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "managers_fixture.h"

namespace {

using M = EngineMaterialManager;
using Testing::FontCharSpec;
using Testing::FontWriter;
using Testing::FrameHarness;
using Testing::Submission;
using Zeph::Endian::big_get;

// Size of the short character record. The code is at byte 0, u at 4, v at 6 and the signed advance
// at 8, all multi-byte values big-endian.
constexpr u32 kRecord = 12;

// Top left texel of a character's cell in the glyph sheet.
struct Glyph {
    u32 u, v;
};

// The console font's record of a code.
Glyph ConsoleGlyph(u32 code) {
    // The 191 records run from 0x80 to 0x974, ahead of the image header at 0x9B0.
    for (u32 at = 0x80; at < 0x80 + 191 * kRecord; at += kRecord) {
        if (big_get(ConsoleFont.data() + at, 2) == code) {
            return Glyph{big_get(ConsoleFont.data() + at + 4, 2), big_get(ConsoleFont.data() + at + 6, 2)};
        }
    }
    // Marks a code without a record; the position lies far outside the 128 by 128 sheet.
    return Glyph{0xFFFF, 0xFFFF};
}

// Expected texture coordinate: half a texel is taken off and the result is cut to a signed 16-bit
// number of 1/4096 steps. Texel 6 of 128 gives (24576 - 2048) / 128 = 176, or 5.5 / 128; texel 0
// gives -16 steps.
f32 Tex(s32 texel, s32 size) { return static_cast<f32>(static_cast<s16>((texel * 4096 - 2048) / size)) / 4096.0f; }

// The -7 defaults are unlike the results expected below, so a measurement that leaves its outputs
// untouched can be told from one that writes zeros.
struct Rect {
    s32 x = -7, y = -7, w = -7, h = -7;
    bool operator==(const Rect&) const = default;
};

// Owns one FONT per test, not yet loaded when the test body starts.
class FontTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        // A fatal assertion in the base set-up returns just from that function, so it has to be
        // checked for before the harness heap is used.
        if (HasFatalFailure()) return;
        // Placement new into heap memory of the harness: TearDown must run the destructor by hand,
        // and `delete` must not be used on it.
        font = new (harness.Heap().Alloc(sizeof(FONT), "font", 0, 32, 0)) FONT();
    }
    void TearDown() override {
        // Unloading comes first because it releases materials and textures through managers that
        // the base class is about to take down.
        font->UnLoad();
        font->~FONT();
        // Closes a scene that is still open when the test ends.
        if (Scene::in_scene) Scene::End(false);
        ManagersTest::TearDown();
    }
    // A font file in console memory.
    u8* Place(const std::vector<u8>& bytes) { return ManagersTest::Place(bytes, "fontfile"); }
    // A maxChars of -1 measures the whole string.
    Rect Measure(const char* text, s32 maxChars = -1) const {
        Rect r;
        font->gettextrect(text, &r.x, &r.y, &r.w, &r.h, maxChars);
        return r;
    }
    // What one string draws in a frame: the submissions and the clip flags.
    std::vector<Submission> Draw(const std::function<void()>& draw) {
        // The submissions are copied out while the frame is still open. A failed frame is reported
        // without stopping the test, so callers assert the size of the result before indexing it.
        std::vector<Submission> out;
        EXPECT_TRUE(harness.Frame([&] {
            FrameHarness::FullScreenRegion();
            draw();
            out = Testing::FrameSubmissions();
        }));
        return out;
    }

    FONT* font = nullptr;
};

// The built-in font: 10,880 bytes in the stated layout, its glyphs drawn from the console's own.
TEST_F(FontTest, ConsoleFontLayout) {
    const u8* f = ConsoleFont.data();
    // memcmp is needed because the eight bytes contain zeros, where a string compare would stop.
    // Read low byte first, 80 2A 00 00 is 0x2A80, the 10,880 bytes of the whole font.
    EXPECT_EQ(std::memcmp(f, "FntG\x80\x2A\x00\x00", 8), 0);
    EXPECT_EQ(big_get(f + 8, 2), 408u);
    EXPECT_EQ(big_get(f + 10, 2), 191u);
    EXPECT_EQ(big_get(f + 12, 4), 0x00080008u);
    // The record size stored in the header has to agree with kRecord, which the loops here use as
    // their stride.
    EXPECT_EQ(f[18], 12);
    EXPECT_EQ(f[19], 4);
    // Offsets of the character table, the kerning table (0 for none) and the image header.
    EXPECT_EQ(big_get(f + 20, 4), 0x80u);
    EXPECT_EQ(big_get(f + 24, 4), 0u);
    EXPECT_EQ(big_get(f + 28, 4), 0x9B0u);
    // The low 24 bits lead to the next header: 0x9B0 + 0x2040 = 0x29F0, the palette checked below.
    // The next word holds the size, 128 by 128.
    EXPECT_EQ(big_get(f + 0x9B0, 4), 0x18002040u);
    EXPECT_EQ(big_get(f + 0x9B4, 4), 0x00800080u);
    EXPECT_EQ(big_get(f + 0x29F0, 4), 0x30000000u);
    EXPECT_EQ(big_get(f + 0x29F4, 4), 0x00100001u);
    u32 previous = 0;
    for (u32 i = 0; i < 191; ++i) {
        const u8* record = f + 0x80 + i * kRecord;
        // Strictly greater, so a duplicate code fails as well as a misplaced one.
        EXPECT_GT(big_get(record, 2), previous) << "sorted";
        previous = big_get(record, 2);
        EXPECT_EQ(static_cast<s8>(record[8]), 8) << previous;
    }
    EXPECT_EQ(big_get(f + 0x80, 4), 0x00200000u) << "the space has no glyph";
    EXPECT_EQ(previous, 255u);
    const Glyph a = ConsoleGlyph('A');
    for (u32 y = 0; y < Platform::Glyphs::kRows; ++y) {
        for (u32 x = 0; x < Platform::Glyphs::kWidth; ++x) {
            const u32 tx = a.u + x, ty = a.v + y;
            // The sheet holds 4-bit texels in tiles of 8 by 8, 32 bytes each and 16 to a row,
            // starting after the 16-byte image header. Texel (9, 10) is in tile 17, row 2, so its
            // byte is 17 * 32 + 2 * 4 + 0 = 552.
            const u8 byte = f[0x9C0 + ((ty / 8) * 16 + tx / 8) * 32 + (ty % 8) * 4 + (tx % 8) / 2];
            // An even column is the high half of its byte. Set pixels hold 15 and clear ones 0.
            EXPECT_EQ((tx & 1) == 0 ? byte >> 4 : byte & 0xF, Platform::Glyphs::Pixel('A', x, y) ? 15 : 0);
        }
    }
}

// "ConsoleFont" loads the built-in font on one transparent layer; measuring follows its 8-pixel
// advances and 16-pixel line.
TEST_F(FontTest, ConsoleFontLoadsAndMeasures) {
    ASSERT_TRUE(font->Load("ConsoleFont", nullptr, 3, "FEDEBUG", 143, 0));
    EXPECT_TRUE(font->loaded);
    EXPECT_EQ(font->font_height, 16u);
    EXPECT_EQ(font->numLayers, 1);
    EXPECT_EQ(font->twidth, 128);
    EXPECT_EQ(font->theight, 128);
    EXPECT_EQ(font->mFontCharStructSize, 12);
    const EngineMaterial* material = M::MaterialGetFromId(font->fontmaterial_id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->layer(), 143u);
    EXPECT_EQ(material->rstate.alpha_mode(), 2u);
    EXPECT_EQ(material->rstate.zwrite_enable(), 0u);
    EXPECT_EQ(material->rstate.frame_mask(), alphamode_framemask_default[2]);
    EXPECT_EQ(material->texture_list[0].pal_index(), 0u);
    EXPECT_NE(EngineTextureManager::TextureGetFromId(font->fonttexture_id), nullptr);

    // Measuring does not break lines: "A\nB" is 16 by 16 like "AB", although drawing moves B down.
    // A limit of 3 on "ABCDE" gives 3 * 8 = 24. Bytes from 0x80 up count as characters, and the
    // hex escape before 't' ends there because 't' is no hex digit.
    const struct {
        const char* text;
        s32 maxChars;
        Rect rect;
    } cases[] = {
        {"AB", -1, {0, 0, 16, 16}},    {"  ", -1, {8, 0, 16, 16}},   {"", -1, {0, 0, 0, 0}},
        {"ABCDE", 3, {0, 0, 24, 16}},  {"ABCDE", -1, {0, 0, 40, 16}}, {"A\nB", -1, {0, 0, 16, 16}},
        {"\n\x01", -1, {0, 0, 0, 0}},  {"AB", 0, {0, 0, 0, 0}},       {"@", -1, {0, 0, 8, 16}},
        {"\xE9t\xE9", -1, {0, 0, 24, 16}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Measure(c.text, c.maxChars), c.rect) << c.text << " " << c.maxChars;
    }
}

// Drawing builds one flat primitive of strips in screen space: letters at their offsets, a line feed
// back at the start x one line lower, '@' and spaces as pen moves only, maxChars counted in bytes.
TEST_F(FontTest, ConsoleFontDrawsLettersAndLines) {
    ASSERT_TRUE(font->Load("ConsoleFont", nullptr, 0, "FEDEBUG", 143, 0));
    // A start value other than 0 shows that the draw call really ran and returned 0.
    u32 result = 99;
    // The six bytes are A, the line feed, B, the space, C and '@', so the line feed uses up one of
    // maxChars.
    std::vector<Submission> s = Draw([&] { result = font->drawcolouredtext(10, 20, 0x80402010u, "A\nB C@D", 1.0f, 1.0f, 6); });
    EXPECT_EQ(result, 0u);
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0].material, font->fontmaterial_id);
    EXPECT_EQ(s[0].record.flags, 0x40008028u);
    EXPECT_EQ(s[0].record.rgba, 0x80402010u);
    ASSERT_EQ(s[0].draws.size(), 3u) << "A, B and C; the sixth byte '@' is a space, D is past maxChars";
    const Glyph a = ConsoleGlyph('A');
    const GxVertex* v = s[0].draws[0].vertices.data();
    ASSERT_EQ(s[0].draws[0].vertices.size(), 4u);
    // The cell starts 1 right of and 3 below the pen and is 6 by 12 texels, with its far edges
    // drawn back by half a pixel: 10 + 1 + 6 - 0.5 = 16.5 and 20 + 3 + 12 - 0.5 = 34.5. The strip
    // runs top left, top right, bottom left, bottom right.
    const f32 xs[4] = {11, 16.5f, 11, 16.5f};
    const f32 ys[4] = {23, 23, 34.5f, 34.5f};
    const s32 us[4] = {0, 6, 0, 6};
    const s32 vs[4] = {0, 0, 12, 12};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(v[i].pos[0], xs[i]) << i;
        EXPECT_EQ(v[i].pos[1], ys[i]) << i;
        EXPECT_EQ(v[i].pos[2], -1.0f) << i;
        EXPECT_FLOAT_EQ(v[i].tex[0][0], Tex(static_cast<s32>(a.u) + us[i], 128)) << i;
        EXPECT_FLOAT_EQ(v[i].tex[0][1], Tex(static_cast<s32>(a.v) + vs[i], 128)) << i;
    }
    EXPECT_EQ(s[0].draws[1].vertices[0].pos[0], 11.0f) << "B starts the second line";
    // One line of 16 below the first: 20 + 16 + 3 = 39.
    EXPECT_EQ(s[0].draws[1].vertices[0].pos[1], 39.0f);
    EXPECT_EQ(s[0].draws[2].vertices[0].pos[0], 11.0f + 16.0f) << "C after B and a space";

    // Nothing to draw submits nothing.
    s = Draw([&] { result = font->drawcolouredtext(0, 0, 0, "  \n", 1.0f, 1.0f, -1); });
    EXPECT_EQ(result, 0u);
    EXPECT_TRUE(s.empty());
}

// A clip rectangle (corners in any order) drops glyphs wholly outside, cuts straddling ones with their
// texels, and reports where glyphs lay; a negative x scale mirrors glyphs to the left of the pen; with
// a matrix the text becomes a 3D record at z 0.
TEST_F(FontTest, ClipMirrorAndMatrix) {
    ASSERT_TRUE(font->Load("ConsoleFont", nullptr, 0, "FEDEBUG", 143, 0));
    const Glyph a = ConsoleGlyph('A');
    u32 flags = 0;
    // The corners are given in reverse to show that the order does not matter.
    const SRECT clip{14, 200, 4, -5};  // x 4 to 14, y -5 to 200
    // The pen stands at -8, 0 and 8 for the three letters.
    std::vector<Submission> s = Draw([&] { flags = font->_drawtext(-8, 0, 0, &clip, "AAA", nullptr, 1.0f, 1.0f, -1); });
    // Glyphs at x -7..-2 (left of the clip), 1..6 (cut at 4), 9..14 (cut at 14).
    EXPECT_EQ(flags, FONT_CLIP_LEFT | FONT_CLIP_RIGHT);
    ASSERT_EQ(s.size(), 1u);
    // The first letter leaves no draw behind, yet it is what the left flag reports along with the
    // cut one.
    ASSERT_EQ(s[0].draws.size(), 2u);
    const GxVertex* first = s[0].draws[0].vertices.data();
    EXPECT_EQ(first[0].pos[0], 4.0f);
    // The glyph began at x = 1 and now begins at 4, so 4 - 1 = 3 texels go with the pixels.
    EXPECT_FLOAT_EQ(first[0].tex[0][0], Tex(static_cast<s32>(a.u) + 3, 128)) << "left texel moved in by 3";
    const GxVertex* second = s[0].draws[1].vertices.data();
    // x2 is the last visible column, and the drawn edge lies half a pixel past it. This glyph's
    // last column is 14 too, so it keeps its full width although the right flag is set.
    EXPECT_EQ(second[1].pos[0], 14.5f);
    EXPECT_EQ(second[0].pos[0], 9.0f);
    EXPECT_FLOAT_EQ(second[1].tex[0][0], Tex(static_cast<s32>(a.u) + 6, 128)) << "the right edge met the clip exactly";

    const SRECT right{0, 0, 12, 100};
    s = Draw([&] { flags = font->_drawtext(0, 0, 0, &right, "A", nullptr, 1.0f, 1.0f, -1); });
    EXPECT_EQ(flags, 0u);
    s = Draw([&] { flags = font->_drawtext(0, 0, 0, &right, "AA", nullptr, 1.0f, 1.0f, -1); });
    EXPECT_EQ(flags, FONT_CLIP_RIGHT);
    ASSERT_EQ(s[0].draws.size(), 2u);
    EXPECT_EQ(s[0].draws[1].vertices[1].pos[0], 12.5f) << "cut at x2";
    // The last column moves from 14 to 12, which takes 2 texels off the right side.
    EXPECT_FLOAT_EQ(s[0].draws[1].vertices[1].tex[0][0], Tex(static_cast<s32>(a.u) + 6 - 2, 128));

    s = Draw([&] { font->_drawtext(100, 20, 0, nullptr, "A", nullptr, -1.0f, 1.0f, -1); });
    ASSERT_EQ(s.size(), 1u);
    const GxVertex* m = s[0].draws[0].vertices.data();
    // Mirrored, the cell fills columns 94 to 99, left of the pen at 100. The left vertices carry
    // texel column 6 and the right ones column 0, and the strip starts with the bottom edge, hence
    // v = 12 first.
    const f32 xs[4] = {94, 99.5f, 94, 99.5f};
    const f32 ys[4] = {34, 34, 23.5f, 23.5f};
    const s32 us[4] = {6, 0, 6, 0};
    const s32 vs[4] = {12, 12, 0, 0};
    for (u32 i = 0; i < 4; ++i) {
        EXPECT_EQ(m[i].pos[0], xs[i]) << i;
        EXPECT_EQ(m[i].pos[1], ys[i]) << i;
        EXPECT_FLOAT_EQ(m[i].tex[0][0], Tex(static_cast<s32>(a.u) + us[i], 128)) << i;
        EXPECT_FLOAT_EQ(m[i].tex[0][1], Tex(static_cast<s32>(a.v) + vs[i], 128)) << i;
    }

    // Declared outside the frame so that the pointer can be compared with the record afterwards;
    // it is not dereferenced there.
    u64* matrix = nullptr;
    s = Draw([&] {
        cMatrix identity;
        identity.BuildIdentity();
        matrix = Scene::Add_Matrix(identity);
        font->_drawtext(0, 0, 0x11223344u, nullptr, "A", matrix, 1.0f, 1.0f, -1);
    });
    ASSERT_EQ(s.size(), 1u);
    // The same flags as for screen text but without 0x40000000.
    EXPECT_EQ(s[0].record.flags, 0x8028u);
    EXPECT_EQ(s[0].record.matref1, matrix);
    EXPECT_EQ(s[0].record.rgba, 0x11223344u);
    EXPECT_EQ(s[0].draws[0].vertices[0].pos[2], 0.0f);
}

// Five requested layers register three materials; unloading releases materials, then the texture; a
// second load of the file form is refused while loaded, and a named load over a loaded font unloads it
// first.
TEST_F(FontTest, LayersUnloadAndReload) {
    const u16 layers[5] = {139, 140, 141, 142, 143};
    const ARGB white{255, 255, 255, 255};
    ASSERT_TRUE(font->Load("ConsoleFont", nullptr, 0, "FEDEBUG", white, white, 5, layers, false, 0));
    EXPECT_EQ(font->numLayers, 3);
    for (u32 i = 0; i < 3; ++i) {
        const EngineMaterial* material = M::MaterialGetFromId(font->fontmaterial[i][0]);
        ASSERT_NE(material, nullptr) << i;
        // The first three of the requested layers are kept, in order: 139, 140 and 141.
        EXPECT_EQ(material->layer(), layers[i]);
    }
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(font->fonttexture_id);
    ASSERT_NE(texture, nullptr);
    // Three materials share one registration of the texture.
    EXPECT_EQ(texture->refcount, 1);

    Morwel::PlatformTraceCapture trace;
    // This overload takes a non-const pointer, hence the cast. The refusal leaves the loaded font
    // in place, so the named load after it has something to unload.
    EXPECT_FALSE(font->Load(const_cast<u8*>(ConsoleFont.data()), kConsoleFontBytes));
    EXPECT_TRUE(trace.Contains("FONT::Load() WARNING - failed to load resource!\n"));
    EXPECT_TRUE(font->Load("ConsoleFont", nullptr, 0, "FEDEBUG", 143, 0));
    EXPECT_EQ(font->numLayers, 1);
    // `texture` still points at the first registration here, which is why the handle is looked up
    // again below.
    EXPECT_EQ(texture->refcount, 0) << "the first registration was released";
    texture = EngineTextureManager::TextureGetFromId(font->fonttexture_id);
    ASSERT_NE(texture, nullptr);
    EXPECT_EQ(texture->refcount, 1);

    font->UnLoad();
    EXPECT_FALSE(font->loaded);
    EXPECT_EQ(font->numLayers, 0);
    EXPECT_EQ(font->fonttexture_id, EngineTextureManager::INVALID_TEXTURE_HANDLE);
    EXPECT_EQ(font->fontmaterial[0][0], M::INVALID_MATERIAL_HANDLE);
    EXPECT_EQ(texture->refcount, 0);
    // Measuring needs just the character records in the file, while materials and texture serve
    // drawing.
    EXPECT_NE(font->pFontFile, nullptr) << "the file stays for measuring";
    EXPECT_EQ(Measure("AB"), (Rect{0, 0, 16, 16}));

    // Nothing is loaded at this point, so it is the null name, and then the 65-character name,
    // that gets refused.
    EXPECT_FALSE(font->Load(nullptr, nullptr, 0, "FEDEBUG", 143, 0));
    EXPECT_FALSE(font->Load(std::string(65, 'n').c_str(), nullptr, 0, "FEDEBUG", 143, 0));
}

// Kerning applies only when the owner turns it on: 16-byte records scan their own range of pairs, 12-byte
// records every pair with a matching following code; a previous byte of 0x80 or above counts like any.
TEST_F(FontTest, Kerning) {
    // The 2 and 1 near the end are the number of pairs and the first pair, so o uses pairs 1 and 2
    // below, those for 'v' and 0xE9, and skips pair 0 for 'x'.
    FontCharSpec o{'o', 4, 4, 0, 0, 6, 0, 0, 2, 1, 6};
    FontCharSpec v{'v', 4, 4, 4, 0, 6, 0, 0, 0, 0, 6};
    const std::vector<u8> large = FontWriter()
                                      .LargeRecords()
                                      .Character(o)
                                      .Character(v)
                                      .Kerning('x', 9)
                                      .Kerning('v', -2)
                                      .Kerning(0xE9, -3)
                                      .Build();
    Morwel::PlatformTraceCapture trace;
    ASSERT_TRUE(font->Load("Large", reinterpret_cast<char*>(Place(large)), 0, "FE", 3, static_cast<u32>(large.size())));
    EXPECT_FALSE(trace.Contains("not aligned")) << "the texels lie on 32 bytes in a file from the writer\n" << trace.Text();
    // Kerning is off until m_Kern is set: two advances of 6 give 12. With the pair for 'v' it is
    // 12 - 2 = 10.
    EXPECT_EQ(Measure("vo"), (Rect{0, 0, 12, 10}));
    font->m_Kern = true;
    EXPECT_EQ(Measure("vo"), (Rect{0, 0, 10, 10}));
    EXPECT_EQ(Measure("\xE9o"), (Rect{-3, 0, 6, 10})) << "0xE9 has no glyph: the pen moves back before o";
    EXPECT_EQ(Measure("xo"), (Rect{0, 0, 6, 10})) << "the pair for x is outside o's range";
    std::vector<Submission> s = Draw([&] { font->_drawtext(0, 0, 0, nullptr, "vo", nullptr, 2.0f, 1.0f, -1); });
    ASSERT_EQ(s.size(), 1u);
    // The x scale of 2 doubles both the advance of 6 and the pair's -2, which puts o at 8.
    EXPECT_EQ(s[0].draws[1].vertices[0].pos[0], 12.0f - 4.0f) << "kerning is scaled with x";
    font->UnLoad();

    // Short records match on both codes. The first pair for 'v' is meant for a following 'x' and
    // is passed over, so "vo" measures 12 - 1 = 11. m_Kern is still set from above, as loading
    // does not reset it.
    o.numkern = 1;
    const std::vector<u8> small =
        FontWriter().Character(o).Character(v).Kerning('v', -2, 'x').Kerning('v', -1, 'o').Build();
    ASSERT_TRUE(font->Load("Small", reinterpret_cast<char*>(Place(small)), 0, "FE", 3, static_cast<u32>(small.size())));
    EXPECT_EQ(Measure("vo"), (Rect{0, 0, 11, 10}));
}

// Files whose offsets, counts, kerning ranges or glyph rectangles reach outside them are refused with a
// diagnostic; the font then measures and draws nothing.
TEST_F(FontTest, RefusesFilesReachingOutside) {
    // Each call returns a writer of its own, so characters added for one case do not reach
    // another.
    const auto base = [] { return FontWriter().Character(' ', 0, 0).Character('A', 8, 8); };
    std::vector<u8> good = base().Build();
    const u32 size = static_cast<u32>(good.size());
    // Takes the bytes by value, which leaves `good` unchanged for the following cases and for the
    // final load.
    const auto patch = [](std::vector<u8> bytes, size_t at, u32 value, u32 width) {
        Zeph::Endian::big_put(bytes.data() + at, value, static_cast<s32>(width));
        return bytes;
    };
    FontWriter kernWriter = base();
    // Claims three pairs from pair 0 on, while the file gets a single one.
    FontCharSpec kerned{'B', 4, 4, 0, 0, 8, 0, 0, 3, 0, 8};
    const std::vector<u8> kernRange = kernWriter.LargeRecords().Character(kerned).Kerning('A', 1).Build();
    FontWriter small = base();
    small.Character(FontCharSpec{'B', 4, 4, 0, 0, 8, 0, 0, 1, 0, 8});
    std::vector<u8> noKernTable = small.Build();
    // Offset 0 in the header means no kerning table, yet B's record still asks for one pair.
    noKernTable = patch(noKernTable, 24, 0, 4);
    FontWriter paletted = base();
    std::vector<u8> withPalette = paletted.Palette().Build();
    const size_t shape = paletted.Layout().shape;
    // The character table follows the 32-byte header. The space comes first and 'A' second, so
    // table + kRecord is the record of 'A' and table + 2 * kRecord is where the kerning data
    // begins.
    const size_t table = 0x20;
    const struct {
        const char* what;
        std::vector<u8> bytes;
        // The length told to Load, separate from the bytes in memory. Two cases hand over the
        // whole file with a smaller length, so the checks have to go by this number.
        u32 size;
    } cases[] = {
        {"shorter than its header", good, 20},
        {"character table outside", patch(good, 20, size - 8, 4), size},
        {"too many characters", patch(good, 10, 0x4000, 2), size},
        {"kerning table outside", patch(good, 24, size - 2, 4), size},
        {"too many kerning pairs", patch(good, table + 2 * kRecord, 0x10000, 4), size},
        {"image outside", patch(good, 28, size - 8, 4), size},
        {"image texels cut short", good, size - 1},
        {"palette outside", patch(withPalette, shape + 1, 0x7FFFF0, 3), static_cast<u32>(withPalette.size())},
        {"glyph wider than the image", patch(good, table + kRecord + 4, 9, 2), size},
        {"glyph below the image", patch(good, table + kRecord + 6, 9, 2), size},
        {"kerning range past the pairs", kernRange, static_cast<u32>(kernRange.size())},
        {"kerning without a table", noKernTable, static_cast<u32>(noKernTable.size())},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        font->UnLoad();
        // A new capture per case, so that a warning from an earlier file cannot satisfy the check.
        Morwel::PlatformTraceCapture trace;
        EXPECT_FALSE(font->Load("Bad", reinterpret_cast<char*>(Place(c.bytes)), 0, "FE", 3, c.size));
        EXPECT_TRUE(trace.Contains("FONT::Load() WARNING - Bad is not a usable font file"));
        EXPECT_FALSE(font->loaded);
        EXPECT_EQ(font->pFontFile, nullptr);
        // The rectangle must still hold its -7 defaults, which rules out even a write of zeros.
        EXPECT_EQ(Measure("AA"), Rect{}) << "outputs left alone";
    }
    // The unpatched file loads with the same kind of call, so the refusals above come from the
    // changes made to it. It also shows that the font can be used again after failed loads.
    EXPECT_TRUE(font->Load("Good", reinterpret_cast<char*>(Place(good)), 0, "FE", 3, size));
}

// Generated palettes: channels in single precision, cut to 0..255, and handed to the texture system as
// 16-bit format-5 entries.
TEST_F(FontTest, GeneratedPalettes) {
    const std::vector<u8> shadow = FontWriter().Flags(0x2).Character('A', 8, 8).Build();
    // Channels are in the order alpha, red, green, blue: opaque red text over an opaque blue
    // shadow. Each colour shows in a channel of its own, so a mix can be read off directly.
    const ARGB f{255, 255, 0, 0};
    const ARGB s{255, 0, 0, 255};
    const u16 layer = 3;
    ASSERT_TRUE(font->Load("Shadow", reinterpret_cast<char*>(Place(shadow)), 0, "FE", f, s, 1, &layer, false,
                           static_cast<u32>(shadow.size())));
    // Points into the font itself, so the palettes generated further down are seen through the
    // same pointer.
    const ARGB* p = font->Palette[0];
    EXPECT_EQ(p[0].a, 0);
    EXPECT_EQ(p[1].b, 255);
    EXPECT_EQ(p[2].b, 191);
    EXPECT_EQ(p[9].r, 255);
    // Channels are cut, not rounded: 0.6 in single precision is slightly too large, so the product
    // falls just short of 102. Entry 13 loses a step the same way, 50 instead of 51.
    EXPECT_EQ(p[12].r, 101) << "255 x (1 - 0.6) in single precision";
    EXPECT_EQ(p[12].b, 153);
    EXPECT_EQ(p[13].r, 50);
    EXPECT_EQ(p[14].a, 0);
    // With the top bit set, an entry has 5 bits per channel, so full red is 0xFC00. With it clear,
    // there are 3 bits of alpha and 4 per channel: 127 >> 5 = 3 and 127 >> 4 = 7 give 0x3007.
    EXPECT_EQ(big_get(font->mPaletteEntries + 9 * 2, 2), 0xFC00u) << "opaque red";
    EXPECT_EQ(big_get(font->mPaletteEntries + 0, 2), 0x0000u);
    EXPECT_EQ(big_get(font->mPaletteEntries + 3 * 2, 2), 0x3007u) << "half-strength blue, alpha 127";
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(font->fonttexture_id);
    ASSERT_NE(texture, nullptr);
    ASSERT_NE(texture->PalTexture, nullptr);
    EXPECT_EQ(texture->PalTexture->PSM, 5);

    font->SetFontPaletteOutline(f, s);
    // Entry 4 is half the outline colour, 127.5 cut to 127; entry 8 is the full outline, and entry
    // 15 is pure text colour.
    EXPECT_EQ(p[4].b, 127);
    EXPECT_EQ(p[8].b, 255);
    EXPECT_EQ(p[8].r, 0);
    EXPECT_EQ(p[15].r, 255);
    EXPECT_EQ(p[15].b, 0);
    // The background has the text's red but no alpha, so alpha alone should vary: entry 5 of 15
    // gets 255 / 3 = 85. Red still ends one below 255 because the sum of the two parts is cut.
    font->SetFontPaletteNormal(f, ARGB{0, 255, 0, 0});
    EXPECT_EQ(p[0].a, 0);
    EXPECT_EQ(p[15].a, 255);
    EXPECT_EQ(p[5].a, 85);
    EXPECT_EQ(p[5].r, 254) << "255 x 1/3 + 255 x 2/3 in single precision";
}

}  // namespace
