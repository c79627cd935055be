#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "platform/console_memory.h"
#include "platform/gx_stream.h"
#include "testing/byte_writer.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"

namespace {

using Testing::FrameHarness;
using Zeph::Endian::big_get;

u32 Bits(f32 f) { return __builtin_bit_cast(u32, f); }
const u8* Bytes(const u32* p) { return reinterpret_cast<const u8*>(p); }

PRIM_VERTEX Vertex(f32 x, f32 y, u32 rgba, s16 u, s16 v) {
    PRIM_VERTEX vertex{};
    vertex.pos.xyz32[0] = x;
    vertex.pos.xyz32[1] = y;
    vertex.pos.xyz32[2] = -1.0f;
    vertex.colour.rgba32 = rgba;
    vertex.Set_UV_16(u, v, 0);
    return vertex;
}

class PrimitiveTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_TRUE(Scene::Begin()); }
    void TearDown() override {
        if (Scene::in_scene) Scene::End(false);
    }
    FrameHarness harness;
};

// One quad in format 0x1A: the command, four 20-byte vertices (83 bytes), 13 zeros; the header as the
// scene reads it; and the list decodes on the GPU's decoder as the scene declares format 0.
TEST_F(PrimitiveTest, QuadBytesAndDecode) {
    const PRIM_VERTEX quad[4] = {Vertex(0, 0, 0x11223344u, 0, 0), Vertex(0, 8, 0x55667788u, 0, 0x1000),
                                 Vertex(8, 8, 0x99AABBCCu, 0x1000, 0x1000), Vertex(8, 0, 0xDDEEFF00u, 0x1000, 0)};
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    builder.AddQuad(quad);
    const u32* prim = builder.End();
    ASSERT_NE(prim, nullptr);
    const u8* h = Bytes(prim);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(h) % 32, 0u);
    EXPECT_EQ(h[0], 'P');
    EXPECT_EQ(h[1], 'H');
    EXPECT_EQ(big_get(h + 2, 2), 4u);
    EXPECT_EQ(big_get(h + 4, 2), 2u);
    EXPECT_EQ(big_get(h + 6, 2), 0u);
    EXPECT_EQ(big_get(h + 8, 4), 0x0400001Au);
    EXPECT_EQ(big_get(h + 12, 4), 96u);
    for (u32 o = 16; o < 32; o += 4) EXPECT_EQ(big_get(h + o, 4), 0u);
    const u8* s = h + 32;
    EXPECT_EQ(s[0], 0x80);
    EXPECT_EQ(big_get(s + 1, 2), 4u);
    EXPECT_EQ(big_get(s + 3 + 20 * 2 + 4, 4), Bits(8.0f));          // third vertex's y
    EXPECT_EQ(big_get(s + 3 + 20 * 2 + 12, 4), 0x99AABBCCu);       // its colour
    EXPECT_EQ(big_get(s + 3 + 20 * 2 + 16, 4), 0x10001000u);       // its (s, t)
    for (u32 i = 83; i < 96 + 32; ++i) EXPECT_EQ(s[i], 0) << i;    // padding and the zeroed block after it
    EXPECT_EQ(reinterpret_cast<const u8*>(PrimDmaDataPtr), s + 96);

    GxDecoder decoder;
    decoder.state.vtxDesc[GX_VA_POS] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_CLR0] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_TEX0] = GX_DIRECT;
    decoder.state.attrFmt[0][GX_VA_POS] = {GX_POS_XYZ, GX_F32, 0};
    decoder.state.attrFmt[0][GX_VA_CLR0] = {GX_CLR_RGBA, GX_RGBA8, 0};
    decoder.state.attrFmt[0][GX_VA_TEX0] = {GX_TEX_ST, GX_S16, 12};
    std::vector<GxVertex> seen;
    const auto result = decoder.Walk(s, 96, false, [](const Platform::GxEvent& e, void* ctx) {
        if (e.kind == GxEventKind::Primitive) {
            auto* out = static_cast<std::vector<GxVertex>*>(ctx);
            out->insert(out->end(), e.vertices, e.vertices + e.vertexCount);
        }
        return true;
    }, &seen);
    ASSERT_TRUE(result.ok) << result.error;
    ASSERT_EQ(seen.size(), 4u);
    EXPECT_EQ(seen[2].pos[0], 8.0f);
    EXPECT_EQ(seen[2].colour[0], 0x99AABBCCu);
    EXPECT_EQ(seen[2].tex[0][0], 1.0f);
    EXPECT_EQ(seen[3].tex[0][1], 0.0f);
}

// The format keeps the matrix-index bit and drops the index bits; texture sets of both kinds in one
// quad, a float set from 4096 written as 1.0; short-position strips; a strip mixing kinds is dropped.
TEST_F(PrimitiveTest, FormatsAndTextureKinds) {
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x0006001A, 0, PBT_DYNAMIC);
    EXPECT_EQ(builder.format, 0x0002001Au);
    builder.End();

    PRIM_VERTEX v = Vertex(1, 2, 0xFF0000FFu, 0x0800, 0x0400);
    v.uv[1].uv32.u = 4096;
    v.uv[1].uv32.v = -2048;
    builder.Begin(0x0000021A, 0, PBT_DYNAMIC);
    builder.AddQuad(v, v, v, v);
    const u8* s = Bytes(builder.End()) + 32;
    ASSERT_EQ(big_get(s - 32 + 12, 4), 128u);  // 3 + 4 x 28 = 115, padded
    EXPECT_EQ(big_get(s + 3 + 16, 4), 0x08000400u);
    EXPECT_EQ(big_get(s + 3 + 20, 4), Bits(1.0f));
    EXPECT_EQ(big_get(s + 3 + 24, 4), Bits(-0.5f));

    PRIM_VERTEX strip[3] = {};
    for (s16 i = 0; i < 3; ++i) {
        strip[i].pos.xyz16[0] = i;
        strip[i].Set_UV_16(i, 1, 0);
        strip[i].Set_UV_16(2, i, 1);
    }
    builder.Begin(0x31, 0, PBT_DYNAMIC);
    builder.AddStrip(3, strip);
    const u32* prim = builder.End();
    s = Bytes(prim) + 32;
    EXPECT_EQ(s[0], 0x98);
    EXPECT_EQ(big_get(s + 3 + 14 * 2, 2), 2u);           // third vertex's x
    EXPECT_EQ(big_get(s + 3 + 14 * 2 + 10, 4), 0x00020002u);  // its set 1
    EXPECT_EQ(s[3 + 14 * 3], 0);

    Morwel::PlatformTraceCapture trace;
    builder.Begin(0x110, 0, PBT_DYNAMIC);
    builder.AddStrip(3, strip);
    EXPECT_EQ(builder.verts, 0u);
    EXPECT_EQ(builder.End(), nullptr);
    EXPECT_TRUE(trace.Contains("Mainly because of lazyness. But also because of efficiency."));
}

// Every list the builder writes decodes by the layout its format declares: position, normal (three
// signed bytes, 7 fraction bits), colour (RGB565 or RGBA8), then each declared texture set.
TEST_F(PrimitiveTest, ListsDecodeToTheirDeclaredLayout) {
    struct Case { u32 format; bool strip; };
    const Case cases[] = {
        {0x15, true},     // 16-bit positions, RGB565 colour, one 16-bit set
        {0x2015, true},   // the same with a normal
        {0x3D, true},     // 16-bit positions, RGBA8 colour, sets 0 and 1
        {0x200A, false},  // float positions, normal and RGBA8 colour
        {0x0106, false},  // float positions, RGB565 colour, one float set
        {0x1A, false},
    };
    for (const Case& c : cases) {
        PRIM_VERTEX v[4] = {};
        for (u32 i = 0; i < 4; ++i) {
            const s16 n = static_cast<s16>(i + 1);
            if ((c.format & PRIM_FORMAT_POS32) != 0) {
                v[i].pos.xyz32[0] = 1.5f * n;
                v[i].pos.xyz32[1] = -2.0f * n;
                v[i].pos.xyz32[2] = 0.25f;
            } else {
                v[i].pos.xyz16[0] = static_cast<s16>(10 * n);
                v[i].pos.xyz16[1] = static_cast<s16>(20 * n);
                v[i].pos.xyz16[2] = static_cast<s16>(30 * n);
            }
            v[i].Set_Normal(static_cast<s8>(64), static_cast<s8>(-32 * n), static_cast<s8>(-128));
            v[i].colour.rgba32 = 0x11223344u * n;
            if ((c.format & PRIM_FORMAT_COL32) == 0) v[i].colour.rgba16 = static_cast<u16>(0xF800 >> (5 * i));
            if ((c.format & PRIM_FORMAT_UV32) != 0) {
                v[i].uv[0].uv32.u = 0x1000;
                v[i].uv[0].uv32.v = -0x800;
            } else {
                v[i].Set_UV_16(static_cast<s16>(0x800 * n), static_cast<s16>(-0x400), 0);
            }
            v[i].Set_UV_16(static_cast<s16>(0x100), static_cast<s16>(0x200 * n), 1);
        }
        PRIMITIVE_BUILDER builder;
        builder.Begin(c.format, 0, PBT_DYNAMIC);
        if (c.strip) builder.AddStrip(4, v);
        else builder.AddQuad(v);
        const u32* prim = builder.End();
        ASSERT_NE(prim, nullptr) << std::hex << c.format;
        const std::vector<Testing::DecodedDraw> draws = Testing::DecodePrimitive(prim);
        ASSERT_EQ(draws.size(), 1u) << std::hex << c.format;
        ASSERT_EQ(draws[0].vertices.size(), 4u) << std::hex << c.format;
        for (u32 i = 0; i < 4; ++i) {
            const GxVertex& d = draws[0].vertices[i];
            const f32 n = static_cast<f32>(i + 1);
            if ((c.format & PRIM_FORMAT_POS32) != 0) {
                EXPECT_EQ(d.pos[0], 1.5f * n);
                EXPECT_EQ(d.pos[1], -2.0f * n);
            } else {
                EXPECT_EQ(d.pos[0], 10 * n);
                EXPECT_EQ(d.pos[2], 30 * n);
            }
            if ((c.format & PRIM_FORMAT_NORMAL) != 0) {
                EXPECT_EQ(d.nrm[0], 0.5f);
                EXPECT_EQ(d.nrm[1], -0.25f * n);
                EXPECT_EQ(d.nrm[2], -1.0f);
            }
            if ((c.format & PRIM_FORMAT_COL32) != 0) {
                EXPECT_EQ(d.colour[0], 0x11223344u * (i + 1)) << std::hex << c.format;
            } else {
                // 0xF800, 0x07C0, 0x003E, 0x0001 with each channel widened by repeating its top bits.
                const u32 rgb565[4] = {0xFF0000FF, 0x00FB00FF, 0x0004F7FF, 0x000008FF};
                EXPECT_EQ(d.colour[0], rgb565[i]) << std::hex << c.format;
            }
            if ((c.format & PRIM_FORMAT_UV32) != 0) {
                EXPECT_EQ(d.tex[0][0], 1.0f);
                EXPECT_EQ(d.tex[0][1], -0.5f);
            } else if ((c.format & PRIM_FORMAT_UV16) != 0) {
                EXPECT_EQ(d.tex[0][0], 0.5f * n);
                EXPECT_EQ(d.tex[0][1], -0.25f);
            }
            if ((c.format & (PRIM_FORMAT_UV16 << 1)) != 0) {
                EXPECT_EQ(d.tex[1][0], 0.0625f);
                EXPECT_EQ(d.tex[1][1], 0.125f * n);
            }
        }
    }
    // Formats with data a vertex cannot supply are refused with a trace, and nothing is written.
    Morwel::PlatformTraceCapture trace;
    for (u32 format : {0x20016u, 0x18016u, 0x10000016u, 0x08000036u, 0x14u}) {
        PRIMITIVE_BUILDER builder;
        builder.Begin(format, 0, PBT_DYNAMIC);
        const PRIM_VERTEX quad[4] = {};
        builder.AddQuad(quad);
        EXPECT_EQ(builder.verts, 0u);
        EXPECT_EQ(builder.End(), nullptr);
    }
    EXPECT_TRUE(trace.Contains("declares vertex data the builder cannot write, refused"));
}

// A strip's memory byte for byte, beyond its end too, against the console's way of writing it over
// memory that held something else: the command, then for each vertex the 32-byte block holding the
// address 32 bytes on zeroed and the vertex's big-endian attributes written; at the end the padding
// and one block more zeroed; after each strip as well as at the end. Strips of several lengths one after another start at every alignment;
// the formats have vertices of 6, 20 and 27 bytes and one of 35, longer than a block.
TEST_F(PrimitiveTest, StripsLeaveMemoryAsTheConsoleWritesIt) {
    struct Model {
        std::vector<u8> bytes;
        u32 at = 0;  // the cursor, from the buffer's start
        void ZeroBlockHolding(u32 offset) { std::fill_n(bytes.begin() + (offset & ~31u), 32, u8{0}); }
        void Put(u32 value, u32 count) {
            for (u32 i = 0; i < count; ++i) bytes[at++] = static_cast<u8>(value >> (8 * (count - 1 - i)));
        }
    };
    for (const u32 format : {0x01u, 0x1Au, 0x603Au, 0x60FAu}) {
        SCOPED_TRACE(testing::Message() << "format 0x" << std::hex << format);
        constexpr u32 kRegion = 2048;
        u8* const start = reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(PrimDmaDataPtr) + 31) & ~uintptr_t{31});
        std::memset(start, 0xAB, kRegion);
        Model model{std::vector<u8>(start, start + kRegion)};
        std::fill_n(model.bytes.begin(), 64, u8{0});  // the header and the block after it
        model.at = 32;

        PRIMITIVE_BUILDER builder;
        builder.Begin(format, 0, PBT_DYNAMIC);
        ASSERT_EQ(Bytes(reinterpret_cast<u32*>(builder.displayliststart)), start);
        s16 n = 0;
        for (const int count : {1, 2, 5, 3, 1, 7, 4}) {
            std::vector<PRIM_VERTEX> strip(count);
            model.Put(0x98, 1);
            model.Put(static_cast<u32>(count), 2);
            for (PRIM_VERTEX& v : strip) {
                ++n;
                v.pos.xyz32[0] = static_cast<f32>(n);
                v.pos.xyz32[1] = -0.5f * n;
                v.pos.xyz32[2] = 1000.0f + n;
                if ((format & PRIM_FORMAT_POS32) == 0) {
                    v.pos.xyz16[0] = n;
                    v.pos.xyz16[1] = static_cast<s16>(-n);
                    v.pos.xyz16[2] = static_cast<s16>(0x1234 + n);
                }
                v.Set_Normal(static_cast<s8>(n), static_cast<s8>(-n), 127);
                v.colour.rgba32 = 0x10203040u + static_cast<u32>(n);
                for (u32 set = 0; set < 4; ++set) v.Set_UV_16(static_cast<s16>(n * 64 + set), static_cast<s16>(-n), set);

                model.ZeroBlockHolding(model.at + 32);
                if ((format & PRIM_FORMAT_POS32) != 0) {
                    for (int c = 0; c < 3; ++c) model.Put(Bits(v.pos.xyz32[c]), 4);
                } else {
                    for (int c = 0; c < 3; ++c) model.Put(static_cast<u16>(v.pos.xyz16[c]), 2);
                }
                if ((format & PRIM_FORMAT_NORMAL) != 0) model.Put(static_cast<u32>(n & 0xFF) << 16 | static_cast<u32>(-n & 0xFF) << 8 | 127, 3);
                if ((format & PRIM_FORMAT_COL32) != 0) model.Put(v.colour.rgba32, 4);
                for (u32 set = 0; set < 4; ++set) {
                    if ((format & (PRIM_FORMAT_UV16 << set)) != 0) {
                        model.Put(static_cast<u16>(n * 64 + set), 2);
                        model.Put(static_cast<u16>(-n), 2);
                    }
                }
            }
            builder.AddStrip(count, strip.data());
            ASSERT_EQ(builder.bufferaddr, start + model.at);
            for (u32 i = 32; i < kRegion; ++i) {
                ASSERT_EQ(start[i], model.bytes[i]) << "byte " << i << " after a strip of " << count << " ending at " << model.at;
            }
        }
        ASSERT_NE(builder.End(), nullptr);
        const u32 padded = (model.at + 31) & ~31u;
        std::fill(model.bytes.begin() + model.at, model.bytes.begin() + padded + 32, u8{0});
        ASSERT_LT(padded + 32, kRegion);
        for (u32 i = 32; i < kRegion; ++i) {
            ASSERT_EQ(start[i], model.bytes[i]) << "byte " << i << " of a list ending at " << model.at;
        }
    }
}

// Misuse: a second Begin is refused and the first list still ends; End without Begin; an empty list;
// triangles without float positions and adds on a refused builder write nothing.
TEST_F(PrimitiveTest, MisuseWritesNothing) {
    Morwel::PlatformTraceCapture trace;
    const PRIM_VERTEX v[4] = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 0, 0), Vertex(1, 1, 0, 0, 0), Vertex(0, 1, 0, 0, 0)};
    PRIMITIVE_BUILDER first;
    PRIMITIVE_BUILDER second;
    first.Begin(0x0A, 0, PBT_DYNAMIC);
    second.Begin(0x0A, 0, PBT_DYNAMIC);
    EXPECT_TRUE(trace.Contains("PRIMITIVE_BUILDER::Begin - WARNING! builder is already begun!\n"));
    u8* const cursor = reinterpret_cast<u8*>(PrimDmaDataPtr);
    second.AddQuad(v);
    EXPECT_EQ(reinterpret_cast<u8*>(PrimDmaDataPtr), cursor);
    EXPECT_EQ(second.End(), nullptr);
    EXPECT_TRUE(trace.Contains("PRIMITIVE_BUILDER::END called with no BEGIN!\n"));
    first.AddTri(v);
    EXPECT_NE(first.End(), nullptr);
    EXPECT_EQ(g_prim_builders_active, 0);

    PRIMITIVE_BUILDER empty;
    empty.Begin(0x0A, 0, PBT_DYNAMIC);
    EXPECT_EQ(empty.End(), nullptr);
    PRIMITIVE_BUILDER shortPositions;
    shortPositions.Begin(0x09, 0, PBT_DYNAMIC);
    shortPositions.AddTri(v);
    shortPositions.AddQuad(v);
    EXPECT_EQ(shortPositions.verts, 0u);
    EXPECT_EQ(shortPositions.End(), nullptr);
    EXPECT_EQ(g_prim_builders_active, 0);
}

// Lists stay inside their buffers: static adds stop before the 10240 bytes, dynamic ones before the
// guard words at the end of the frame memory, and the frame still ends cleanly.
TEST_F(PrimitiveTest, BuffersAreNeverOverrun) {
    Morwel::PlatformTraceCapture trace;
    const PRIM_VERTEX v[4] = {Vertex(0, 0, 0, 0, 0), Vertex(1, 0, 0, 0, 0), Vertex(1, 1, 0, 0, 0), Vertex(0, 1, 0, 0, 0)};
    PRIMITIVE_BUILDER builder;
    builder.Begin(0x1A, 0, PBT_STATIC);
    for (int i = 0; i < 200; ++i) builder.AddQuad(v);
    const u32* prim = builder.End();
    ASSERT_NE(prim, nullptr);
    EXPECT_EQ(Bytes(prim), PRIMITIVE_BUILDER::temp_static_buffer);
    EXPECT_LE(big_get(Bytes(prim) + 12, 4) + 32 + 32, PRIMITIVE_BUILDER::kStaticBufferSize);
    EXPECT_LT(builder.verts, 800u);
    EXPECT_TRUE(trace.Contains("static buffer full"));

    u8* const end = reinterpret_cast<u8*>(Scene::PrimDmaDataEnd);
    u8* const guard = end - 8;
    PrimDmaDataPtr = reinterpret_cast<u64*>(end - 400);
    builder.Begin(0x1A, 0, PBT_DYNAMIC);
    for (int i = 0; i < 10; ++i) builder.AddQuad(v);
    ASSERT_NE(builder.End(), nullptr);
    EXPECT_LE(reinterpret_cast<u8*>(PrimDmaDataPtr) + 32, guard);
    EXPECT_EQ(big_get(guard, 4), 0x01234567u);
    EXPECT_EQ(big_get(guard + 4, 4), 0x89ABCDEFu);
    Scene::End(false);

    builder.Begin(0x1A, 0, PBT_DYNAMIC);  // outside a frame: refused
    builder.AddQuad(v);
    EXPECT_EQ(builder.End(), nullptr);
}

TEST(PrimitiveRelocate, AddsTheBlocksPhysicalAddress) {
    alignas(32) u8 prim[32] = {'P', 'H'};
    Zeph::Endian::big_put(prim + 16, 0x40, 4);
    Zeph::Endian::big_put(prim + 28, 0x200, 4);
    Primitive_Relocate(reinterpret_cast<u32*>(prim), static_cast<u8*>(Platform::FromConsoleAddress(0x80100000u)));
    EXPECT_EQ(big_get(prim + 16, 4), 0x00100040u);
    EXPECT_EQ(big_get(prim + 20, 4), 0x00100000u);
    EXPECT_EQ(big_get(prim + 28, 4), 0x00100200u);
}

// The walker skips a CP load and a 4-word XF load, reports each batch's vertices in order with the
// strip start on the first only, and ends where a batch would run past the data size.
TEST(PrimitiveModifier, WalksBatchesWithinTheData) {
    Testing::ByteWriter w;
    w.Bytes("PH", 2).BE16(5).BE16(3).BE16(0).BE32(0x2).BE32(128).Zeros(16);
    w.U8(0x08).Zeros(5);
    w.U8(0x10).BE16(3).BE16(0x1000).Zeros(16);
    w.U8(0x90).BE16(3);
    for (int i = 0; i < 3; ++i) w.FloatBE(static_cast<f32>(i)).FloatBE(0).FloatBE(0);
    w.U8(0x61).Zeros(4);
    w.U8(0x98).BE16(2);
    for (int i = 3; i < 5; ++i) w.FloatBE(static_cast<f32>(i)).FloatBE(0).FloatBE(0);
    ASSERT_LE(w.Size(), 160u);
    w.Zeros(160 - w.Size());
    std::vector<u8> data = w.Data();
    PRIMITIVE_DESCRIPTION desc;
    desc.prim = reinterpret_cast<u32*>(data.data());
    desc.desc_format = 0x2;
    desc.desc_num_verts = 5;

    PRIMITIVE_MODIFIER walk;
    std::vector<std::pair<f32, bool>> seen;
    for (s32 more = walk.Begin(&desc, 0x2, 0); more != 0; more = walk.Next()) {
        seen.emplace_back(__builtin_bit_cast(f32, big_get(walk.CurrentDataPtr_pos, 4)), walk.mStartOfStrip);
    }
    const std::vector<std::pair<f32, bool>> expected = {{0, true}, {1, false}, {2, false}, {3, true}, {4, false}};
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(walk.CurrentBatchCount, 2u);

    Zeph::Endian::big_put(data.data() + 12, 90, 4);  // the strip's last vertex now lies past the data
    seen.clear();
    for (s32 more = walk.Begin(&desc, 0x2, 0); more != 0; more = walk.Next()) seen.emplace_back(0.0f, false);
    EXPECT_EQ(seen.size(), 3u);
}

}  // namespace
