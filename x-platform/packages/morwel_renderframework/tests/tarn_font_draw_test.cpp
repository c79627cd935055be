// The font port on the shader core: the glyph image registered as a texture (name, palette ramp, mark)
// with its material, damaged images refused, and text drawn as recorded quads (positions, texture
// coordinates, colours) in the frame's submissions: justification, line counting, wrap-around, clipping,
// gradients, the style stack, custom glyphs and layer fonts.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "ScreenColour.h"
#include "cCustomGlyphSet.h"
#include "cTarnFont.h"
#include "platform/console_memory.h"
#include "testing/font_writer.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

using Morwel::RFW::cTarnFont;
using Morwel::RFW::FontStyle;
using Morwel::RFW::RenderInfo;

Testing::FontCharSpec DrawChar(char16_t code, s16 advance, u16 u, u8 width = 8, u8 height = 10, s8 yoffset = 0) {
    Testing::FontCharSpec spec;
    spec.code = static_cast<u16>(code);
    spec.width = width;
    spec.height = height;
    spec.u = u;
    spec.yoffset = yoffset;
    spec.advance = static_cast<s8>(advance);
    spec.advancex = advance;
    return spec;
}

// A 64 x 32 glyph image; space 4, A and B 10 (8 x 10 at u 8 and 16), O 12 (9 x 11, y offset 3);
// line height 20, ascent 6. The custom-glyph box is 17 x 17 with advance 20.
Testing::FontWriter Writer() {
    return Testing::FontWriter()
        .LargeRecords()
        .Texture(0x01, 64, 32)
        .LineHeight(20)
        .Ascent(6)
        .Character(DrawChar(u' ', 4, 0))
        .Character(DrawChar(u'A', 10, 8))
        .Character(DrawChar(u'B', 10, 16))
        .Character(DrawChar(u'O', 12, 24, 9, 11, 3));
}

class FontDrawTest : public ::testing::Test {
protected:
    void SetUp() override {
        EngineTextureManager::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(EngineTextureManager::Init(&harness.Heap(), &harness.Heap()), 1);
        EngineMaterialManager::Init(&harness.Heap());
        LayerManager::Init();
        Morwel::RFW::gCustomGlyphSet.Reset();
    }
    void TearDown() override {
        if (Scene::in_scene) {
            Scene::End(false);
        }
        fonts.clear();
        Morwel::RFW::gCustomGlyphSet.Reset();
        EngineMaterialManager::Close();
        EngineTextureManager::Close();
    }

    // The file copied into console memory, where the graphics processor reads its texels.
    char* Place(const std::vector<u8>& bytes) {
        auto* at = static_cast<char*>(harness.Heap().Alloc(static_cast<u32>(bytes.size()), "font", 0, 32, 0));
        std::memcpy(at, bytes.data(), bytes.size());
        return at;
    }
    cTarnFont& Load(const std::vector<u8>& bytes, const char* name = "Body", char** placed = nullptr) {
        char* file = Place(bytes);
        if (placed != nullptr) *placed = file;
        fonts.push_back(std::make_unique<cTarnFont>());
        EXPECT_TRUE(fonts.back()->Load(name, file, 0, "FE", static_cast<u32>(bytes.size())));
        return *fonts.back();
    }
    void BeginFrame() {
        ASSERT_TRUE(Scene::Begin());
        Testing::FrameHarness::FullScreenRegion();
    }

    Testing::FrameHarness harness;
    std::vector<std::unique_ptr<cTarnFont>> fonts;
};

RenderInfo Request(const char16_t* text, Morwel::RFW::FP32RECT box = {10.0f, 20.0f, 110.0f, 100.0f}) {
    RenderInfo info;
    info.str = text;
    info.cliprect = box;
    info.colour = 0x80FFFFFFu;
    info.gradient = 0x80FFFFFFu;
    info.bWrap = true;
    return info;
}

// The quads of the frame's submissions under one material, in order: left, top, right, bottom and the
// texture corners.
struct Quad {
    float left, top, right, bottom, u0, v0, u1, v1;
    u32 topColour, bottomColour;
};
std::vector<Quad> QuadsOf(const Testing::Submission& drawn) {
    std::vector<Quad> quads;
    for (const Testing::DecodedDraw& draw : drawn.draws) {
        for (std::size_t i = 0; i + 3 < draw.vertices.size(); i += 4) {
            const GxVertex* v = &draw.vertices[i];
            quads.push_back(Quad{v[0].pos[0], v[0].pos[1], v[3].pos[0], v[3].pos[1], v[0].tex[0][0], v[0].tex[0][1],
                                 v[3].tex[0][0], v[3].tex[0][1], v[0].colour[0], v[2].colour[0]});
        }
    }
    return quads;
}

TEST(FontColours, PackedAndVertexForms) {
    struct Case {
        u32 colour, packed, vertex;
    } cases[] = {
        {0x80FFFFFFu, 0x7F7F7F7Fu, 0x7F7F7FFEu},  // opaque white: every packed byte 0x7F
        {0x800000FFu, 0x7F00007Fu, 0x7F0000FEu},  // red sits in the low byte of the request colour
        {0x40102030u, 0x3F081018u, 0x1810087Eu},  // half alpha: 0x40 x 255 >> 7 = 127, bit 0 cleared: 126
        {0xFF000000u, 0xFE000000u, 0x000000FFu},  // alpha past opaque stays capped in the vertex
    };
    for (const Case& c : cases) {
        EXPECT_EQ(Morwel::RFW::PackFontColour(c.colour), c.packed) << std::hex << c.colour;
        EXPECT_EQ(Morwel::RFW::ScreenVertexColour(c.packed), c.vertex) << std::hex << c.colour;
    }
    EXPECT_EQ(Morwel::RFW::ScreenVertexColour(0x80808080u), 0x808080FFu) << "opaque mid grey";
    EXPECT_EQ(Morwel::RFW::ScreenVertexColour(0x80000000u), 0x000000FFu) << "opaque black";
}

// The image becomes a texture named after the font and the file's address, its palette's first 16
// entries a ramp, the file marked; the material is the front end's transparent layer without depth. A
// second load of the marked file registers it as tiled already; UnLoad lets both go.
TEST_F(FontDrawTest, LoadRegistersTheGlyphImage) {
    Testing::FontWriter writer = Writer().Palette(16);
    const std::vector<u8> bytes = writer.Build();
    const Testing::FontLayout layout = writer.Layout();
    char* file = nullptr;
    cTarnFont& font = Load(bytes, "Body", &file);
    EXPECT_EQ(font.twidth, 64);
    EXPECT_EQ(font.theight, 32);
    const EngineTexture* texture = EngineTextureManager::TextureGetFromId(font.fonttexture_id);
    ASSERT_NE(texture, nullptr);
    char name[80];
    std::snprintf(name, sizeof(name), "Body_%.8x", Platform::ToConsoleAddress(file));
    EXPECT_STREQ(texture->name, name);
    EXPECT_EQ(texture->GetWidth(), 64);
    EXPECT_NE(texture->flags & 0x8, 0) << "registered from linear texels (0xC0000)";
    for (u32 i = 0; i < 16; ++i) {
        const u8* entry = reinterpret_cast<const u8*>(file) + layout.paletteEntries + 2 * i;
        EXPECT_EQ((entry[0] << 8) | entry[1], 17 * i * 256 + 255) << "ramp entry " << i;
    }
    const u8* mark = reinterpret_cast<const u8*>(file) + layout.shape + 12;
    EXPECT_EQ(mark[0], 0x20) << "the image carries the mark";

    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(font.fontmaterial_id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->texture_list[0].tex_handle, font.fonttexture_id);
    EXPECT_EQ(material->rstate.alpha_mode(), 2u);
    EXPECT_EQ(material->rstate.frame_mask(), alphamode_framemask_default[2]);
    EXPECT_EQ(material->rstate.zdepthtest_enable(), 0u);
    EXPECT_EQ(material->rstate.zwrite_enable(), 0u);
    const LayerManager::LayerMap& layer = LayerManager::layer_map[material->layer()];
    ASSERT_NE(layer.group, nullptr);
    EXPECT_STREQ(layer.group->name, "FE");
    EXPECT_EQ(layer.layer_offset, 0);
    EXPECT_EQ(layer.type, LayerManager::LT_TRANSPARENT);

    // The first font goes and its texture with it; a second font on the same (marked) file.
    s32 firstTexture = font.fonttexture_id;
    s16 firstMaterial = font.fontmaterial_id;
    font.UnLoad();
    EXPECT_EQ(font.fonttexture_id, -1);
    EXPECT_EQ(font.fontmaterial_id, EngineMaterialManager::INVALID_MATERIAL_HANDLE);
    const EngineMaterial* released = EngineMaterialManager::MaterialGetFromId(firstMaterial);
    EXPECT_TRUE(released == nullptr || released->refcount() == 0) << "material released";
    const EngineTexture* gone = EngineTextureManager::TextureGetFromId(firstTexture);
    EXPECT_TRUE(gone == nullptr || gone->mCollecting) << "texture released";
    EngineTextureManager::GarbageCollect();
    EngineMaterialManager::GarbageCollect();
    cTarnFont again;
    ASSERT_TRUE(again.Load("Body", file, 1, "FE", static_cast<u32>(bytes.size())));
    const EngineTexture* tiled = EngineTextureManager::TextureGetFromId(again.fonttexture_id);
    ASSERT_NE(tiled, nullptr);
    EXPECT_STREQ(tiled->name, name);
    EXPECT_EQ(tiled->flags & 0x8, 0) << "registered as tiled already (0x2040000)";
    EXPECT_NE(tiled->flags & 0x4, 0);
}

// A glyph image that reaches outside the file, has no size or an unknown type is refused with one
// diagnostic; nothing is registered and the file is left as it was.
TEST_F(FontDrawTest, DamagedGlyphImagesAreRefused) {
    Testing::FontWriter writer = Writer().Palette(16);
    const std::vector<u8> good = writer.Build();
    const std::size_t shape = writer.Layout().shape;
    const auto patch = [&](std::size_t at, std::vector<u8> with) {
        std::vector<u8> bytes = good;
        std::copy(with.begin(), with.end(), bytes.begin() + static_cast<std::ptrdiff_t>(at));
        return bytes;
    };
    struct Case {
        std::vector<u8> bytes;
        const char* why;
    } cases[] = {
        {patch(28, {0x7F, 0, 0, 0}), "image offset past the end"},
        {std::vector<u8>(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(shape + 8)), "tag cut short"},
        {patch(shape + 1, {0x7F, 0xFF, 0xF0}), "palette link past the end"},
        {patch(shape + 1, {0x80, 0, 0}), "palette link before the file"},
        {patch(shape + 4, {0, 0}), "image 0 wide"},
        {patch(shape + 6, {0, 0}), "image 0 high"},
        {patch(shape + 4, {0x10, 0}), "pixels run past the end"},
        {patch(shape, {0x77}), "image type without a pixel size"},
    };
    const s32 registered = EngineTextureManager::NumTexturesRegistered;
    for (const Case& c : cases) {
        char* file = Place(c.bytes);
        cTarnFont font;
        EXPECT_FALSE(font.Load("Body", file, 0, "FE", static_cast<u32>(c.bytes.size()))) << c.why;
        EXPECT_FALSE(font.IsLoaded()) << c.why;
        EXPECT_EQ(std::memcmp(file, c.bytes.data(), c.bytes.size()), 0) << c.why << ": nothing written";
    }
    EXPECT_EQ(EngineTextureManager::NumTexturesRegistered, registered);
}

// One quad per glyph, in one list with the font's material, a constant colour and the caller's
// transform: positions from the pen and the record, texture corners over the 64 x 32 image.
TEST_F(FontDrawTest, DrawsOneQuadPerGlyph) {
    cTarnFont& font = Load(Writer().Build());
    BeginFrame();
    u64* transform = ident_ref;
    RenderInfo info = Request(u"AB");
    info.pMat = transform;
    const u64 before = cTarnFont::msQuadsDrawn;
    EXPECT_EQ(font.drawcolouredtext_clipped(&info), 0);
    EXPECT_EQ(cTarnFont::msQuadsDrawn - before, 2u);
    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].material, font.fontmaterial_id);
    EXPECT_EQ(drawn[0].record.matref1, transform);
    EXPECT_EQ(drawn[0].record.rgba, 0x7F7F7F7Fu) << "opaque white, packed";
    EXPECT_NE(drawn[0].record.flags & PRIMFLAG_FLAT, 0u);
    EXPECT_EQ(drawn[0].header.format & ~PRIM_FORMAT_FINISHED, 0x12u);
    const std::vector<Quad> quads = QuadsOf(drawn[0]);
    ASSERT_EQ(quads.size(), 2u);
    // A: pen 10, top 20 + 6; B one advance on; texture u 8..16 and 16..24 of 64, v 0..10 of 32.
    const Quad expected[2] = {{10, 26, 18, 36, 0.125f, 0, 0.25f, 0.3125f, 0, 0},
                              {20, 26, 28, 36, 0.25f, 0, 0.375f, 0.3125f, 0, 0}};
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_FLOAT_EQ(quads[i].left, expected[i].left) << i;
        EXPECT_FLOAT_EQ(quads[i].top, expected[i].top) << i;
        EXPECT_FLOAT_EQ(quads[i].right, expected[i].right) << i;
        EXPECT_FLOAT_EQ(quads[i].bottom, expected[i].bottom) << i;
        EXPECT_FLOAT_EQ(quads[i].u0, expected[i].u0) << i;
        EXPECT_FLOAT_EQ(quads[i].v0, expected[i].v0) << i;
        EXPECT_FLOAT_EQ(quads[i].u1, expected[i].u1) << i;
        EXPECT_FLOAT_EQ(quads[i].v1, expected[i].v1) << i;
    }
    EXPECT_EQ(info.LineCount, 0u);
    EXPECT_FLOAT_EQ(info.stringLength, 20.0f);
    EXPECT_FLOAT_EQ(info.stringHeight, 20.0f);
}

// Where the first glyph of each line lands and how many lines there are.
TEST_F(FontDrawTest, LayoutTable) {
    cTarnFont& font = Load(Writer().Build());
    BeginFrame();
    struct Case {
        const char16_t* text;
        s32 justification;
        bool wrap;
        f32 bottom;
        u32 lines;
        std::vector<std::pair<float, float>> corners;  // left and top of each quad drawn
        const char* why;
    } cases[] = {
        {u"AAAA", 2, true, 100, 0, {{40, 26}, {50, 26}, {60, 26}, {70, 26}}, "centre: 40 in 100 starts at +30"},
        {u"AAAA", 1, true, 100, 0, {{70, 26}, {80, 26}, {90, 26}, {100, 26}}, "right: starts at +60"},
        {u"A\\nA\\nA", 0, true, 100, 2, {{10, 26}, {10, 46}, {10, 66}}, "three lines that fit count 2"},
        {u"A\\nA\\nA", 0, true, 50, 2, {{10, 26}, {10, 46}}, "a third line below the box is not drawn"},
        {u"AB AB AB AB AB AB", 0, false, 100, 0, {}, "without wrapping one line runs out of the box"},
        {u"AAA", 0, true, 100, 0, {{10, 26}, {20, 26}, {30, 26}}, "fits"},
    };
    for (const Case& c : cases) {
        Scene::End(false);
        ASSERT_TRUE(Scene::Begin());
        Testing::FrameHarness::FullScreenRegion();
        RenderInfo info = Request(c.text, {10.0f, 20.0f, 110.0f, c.bottom});
        info.justification = c.justification;
        info.bWrap = c.wrap;
        font.drawcolouredtext_clipped(&info);
        EXPECT_EQ(info.LineCount, c.lines) << c.why;
        const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
        if (c.corners.empty()) {
            // "AB " is 24: the fifth A starts at 106, inside the box; its B at 116 lies wholly outside.
            ASSERT_EQ(drawn.size(), 1u) << c.why;
            const std::vector<Quad> quads = QuadsOf(drawn[0]);
            ASSERT_EQ(quads.size(), 9u) << c.why;
            EXPECT_FLOAT_EQ(quads.back().left, 106.0f) << c.why;
            continue;
        }
        ASSERT_EQ(drawn.size(), 1u) << c.why;
        const std::vector<Quad> quads = QuadsOf(drawn[0]);
        ASSERT_EQ(quads.size(), c.corners.size()) << c.why;
        for (std::size_t i = 0; i < quads.size(); ++i) {
            EXPECT_FLOAT_EQ(quads[i].left, c.corners[i].first) << c.why << " quad " << i;
            EXPECT_FLOAT_EQ(quads[i].top, c.corners[i].second) << c.why << " quad " << i;
        }
    }
}

// Clipping: with bClip a glyph crossing the top edge is cut there and its texture follows; without it the
// glyph is drawn whole. With bRepeat a glyph pushed out on the left comes back one line length to the
// right, cut at the box's edge. A quad whose left edge lies on the box's right edge is rejected.
TEST_F(FontDrawTest, ClipAndRepeat) {
    cTarnFont& font = Load(Writer().Build());
    BeginFrame();
    RenderInfo clipped = Request(u"A");
    clipped.yOffset = -10.0f;  // top 16, bottom 26 against the box's top 20
    clipped.bClip = true;
    font.drawcolouredtext_clipped(&clipped);
    RenderInfo whole = clipped;
    whole.bClip = false;
    font.drawcolouredtext_clipped(&whole);
    RenderInfo onEdge = Request(u"A", {10.0f, 20.0f, 110.0f, 100.0f});
    onEdge.xOffset = 100.0f;  // left 110
    font.drawcolouredtext_clipped(&onEdge);
    // "AB" is 20 long; pushed 35 left, A's left -25 lies more than its width left of the box and comes
    // back at -5, still wholly left of it; B comes back at -15 + 20 = 5 and is cut at the box's edge by
    // 5 pixels (u 16 + 5 = 21 of 64).
    RenderInfo repeat = Request(u"AB");
    repeat.xOffset = -35.0f;
    repeat.bRepeat = true;
    font.drawcolouredtext_clipped(&repeat);

    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    ASSERT_EQ(drawn.size(), 3u) << "the glyph on the right edge adds nothing";
    const std::vector<Quad> cut = QuadsOf(drawn[0]);
    ASSERT_EQ(cut.size(), 1u);
    EXPECT_FLOAT_EQ(cut[0].top, 20.0f);
    EXPECT_FLOAT_EQ(cut[0].v0, 4.0f / 32.0f) << "4 of the glyph's 10 rows cut";
    EXPECT_FLOAT_EQ(cut[0].bottom, 26.0f);
    const std::vector<Quad> full = QuadsOf(drawn[1]);
    ASSERT_EQ(full.size(), 1u);
    EXPECT_FLOAT_EQ(full[0].top, 16.0f);
    EXPECT_FLOAT_EQ(full[0].v0, 0.0f);
    const std::vector<Quad> wrapped = QuadsOf(drawn[2]);
    ASSERT_EQ(wrapped.size(), 1u) << "A comes back but lies left of the box still: rejected; B is cut";
    EXPECT_FLOAT_EQ(wrapped[0].left, 10.0f);
    EXPECT_FLOAT_EQ(wrapped[0].right, 13.0f);
    EXPECT_FLOAT_EQ(wrapped[0].u0, 21.0f / 64.0f);
}

const FontStyle kRed{0x800000FFu, 0x800000FFu};
const FontStyle kNothing{0x00FFFFFFu, 0x00FFFFFFu};
const FontStyle* FindStyle(void*, const char16_t* tag) {
    const std::u16string name(tag);
    if (name == u"red") return &kRed;
    if (name == u"hide") return &kNothing;
    return nullptr;
}

// Gradient colours per glyph row: white to black over the 20-high line, a glyph from row 6 to 16 gets
// k = 38 at its top and 102 at its bottom. Style tags push and pop; an unknown tag repeats the current
// style; the base style is never popped; a style with both alphas 0 hides glyphs that still advance.
TEST_F(FontDrawTest, GradientsAndStyles) {
    cTarnFont& font = Load(Writer().Build());
    BeginFrame();
    RenderInfo info = Request(u"A\\<red>A\\<unknown>A\\</>\\</>\\</>A\\<hide>A\\</>B");
    info.gradient = 0x80000000u;
    info.bGradient = true;
    info.findStyleFunc = &FindStyle;
    font.drawcolouredtext_clipped(&info);
    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0].record.flags & PRIMFLAG_FLAT, 0u) << "vertex colours, no constant";
    EXPECT_EQ(drawn[0].header.format & ~PRIM_FORMAT_FINISHED, 0x1Au);
    const std::vector<Quad> quads = QuadsOf(drawn[0]);
    ASSERT_EQ(quads.size(), 5u) << "the hidden glyph is not drawn";
    // 0x7F + (0 - 0x7F) x 38 / 128 = 0x5A; x 102 / 128: 0x1A. Alpha stays 0x7F, doubled to 0xFE.
    EXPECT_EQ(quads[0].topColour, 0x5A5A5AFEu);
    EXPECT_EQ(quads[0].bottomColour, 0x1A1A1AFEu);
    EXPECT_EQ(quads[1].topColour, 0x7F0000FEu) << "red pushed";
    EXPECT_EQ(quads[2].topColour, 0x7F0000FEu) << "unknown tag repeats red";
    EXPECT_EQ(quads[3].topColour, 0x5A5A5AFEu) << "popped back to the base, which stays";
    EXPECT_FLOAT_EQ(quads[4].left, 60.0f) << "the hidden A still advanced";
}

// Custom glyphs: drawn after the font's list, each with its own material over its whole image in the
// box from 'O' (17 x 17), in the request colour made opaque-white; the pen moves by the box's advance.
// A layer font ("-1") draws none; a glyph not in the set leaves its box empty; a font with no box draws
// none.
TEST_F(FontDrawTest, CustomGlyphs) {
    Morwel::RFW::gCustomGlyphSet.AddGlyph("BTN", "button");
    cTarnFont& font = Load(Writer().Build());
    cTarnFont& layer = Load(Writer().Build(), "Body-1");
    cTarnFont& boxless = Load(Testing::FontWriter().LargeRecords().LineHeight(20).Character(DrawChar(u'A', 10, 8)).Build(),
                              "Bare");
    BeginFrame();
    RenderInfo info = Request(u"A\\[BTN\\]\\[NONE\\]B");
    info.colour = 0x40102030u;
    const u64 before = cTarnFont::msQuadsDrawn;
    font.drawcolouredtext_clipped(&info);
    EXPECT_EQ(cTarnFont::msQuadsDrawn - before, 3u) << "two font quads and one glyph";
    EXPECT_FLOAT_EQ(info.stringLength, 60.0f) << "10 + 20 + 20 + 10";
    RenderInfo onLayer = Request(u"A\\[BTN\\]");
    layer.drawcolouredtext_clipped(&onLayer);
    RenderInfo bare = Request(u"\\[BTN\\]A");
    boxless.drawcolouredtext_clipped(&bare);

    const std::vector<Testing::Submission> drawn = Testing::FrameSubmissions();
    const Morwel::RFW::cCustomGlyphSet::SGlyph* glyph = Morwel::RFW::gCustomGlyphSet.GetGlyph(u"BTN", 3);
    ASSERT_NE(glyph, nullptr);
    std::vector<const Testing::Submission*> glyphs;
    for (const Testing::Submission& s : drawn) {
        if (s.material == glyph->m_material_id) glyphs.push_back(&s);
    }
    ASSERT_EQ(glyphs.size(), 1u) << "only the base font draws the glyph";
    EXPECT_EQ(glyphs[0]->record.rgba, Morwel::RFW::PackFontColour(0x40FFFFFFu));
    const std::vector<Quad> box = QuadsOf(*glyphs[0]);
    ASSERT_EQ(box.size(), 1u);
    EXPECT_FLOAT_EQ(box[0].left, 20.0f);
    EXPECT_FLOAT_EQ(box[0].top, 26.0f);
    EXPECT_FLOAT_EQ(box[0].right, 37.0f);
    EXPECT_FLOAT_EQ(box[0].bottom, 43.0f);
    EXPECT_FLOAT_EQ(box[0].u0, 0.0f);
    EXPECT_FLOAT_EQ(box[0].u1, 1.0f);
    EXPECT_FLOAT_EQ(box[0].v1, 1.0f);
    const EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(glyph->m_material_id);
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->rstate.alpha_mode(), 2u);
    EXPECT_EQ(material->rstate.zwrite_enable(), 0u);
    // B after the empty box: 10 + 20 + 20.
    std::vector<Quad> text;
    for (const Testing::Submission& s : drawn) {
        if (s.material == font.fontmaterial_id) text = QuadsOf(s);
    }
    ASSERT_EQ(text.size(), 2u);
    EXPECT_FLOAT_EQ(text[1].left, 60.0f);
}

// Glyph entries keep their own copies of their codes: the asset text that named them may go.
TEST_F(FontDrawTest, GlyphCodesOutliveTheirText) {
    auto& glyphs = Morwel::RFW::gCustomGlyphSet;
    {
        std::string code = "BUTTON_TALK";
        std::string texture = "talk";
        glyphs.AddGlyph(code.c_str(), texture.c_str());
        code.assign(code.size(), 'x');
        std::string().swap(code);
    }
    const std::string longCode(80, 'L');
    glyphs.AddGlyph(longCode.c_str(), "long");
    EXPECT_NE(glyphs.GetGlyph(u"BUTTON_TALK", 11), nullptr);
    EXPECT_EQ(std::strlen(glyphs.m_Glyph[1].m_Code), 63u) << "codes are cut at 63 characters";
    for (s32 i = 2; i < 40; ++i) {
        glyphs.AddGlyph(("G" + std::to_string(i)).c_str(), "filler");
    }
    EXPECT_EQ(glyphs.m_GlyphCount, 32);
    EXPECT_EQ(glyphs.GetGlyph(u"G32", 3), nullptr) << "the 33rd glyph is ignored";
    EXPECT_NE(glyphs.GetGlyph(u"G31", 3), nullptr);
}

}  // namespace
