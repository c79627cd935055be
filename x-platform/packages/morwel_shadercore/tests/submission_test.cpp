/*
 * Submits primitives, matrices, lights and blend shapes through Scene and checks the bytes and
 * records that result. The fixture opens a frame before each test, so the writers append at
 * PrimDmaDataPtr, and it closes the frame afterwards. A test either reads the returned blocks
 * directly, as big-endian data, or has FrameSubmissions turn the frame's record lists back into
 * Submission values while the frame is still open. The limit tests move the write cursor or the
 * buffer base by hand to reach the edges.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "Common/Endian.h"
#include "Common/PlatformTraceCapture.h"
#include "Maths/cMatrix.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "NGC/Texture.h"
#include "platform/console_memory.h"
#include "platform/gx.h"
#include "testing/frame_harness.h"
#include "testing/frame_submissions.h"
#include "testing/primitive_writer.h"
#include "managers_fixture.h"

namespace {

using M = EngineMaterialManager;
using Testing::ByteWriter;
using Testing::FrameHarness;
using Testing::Submission;
using Zeph::Endian::big_get;

// Assembles the big-endian word as a number before reinterpreting it, so the result does not
// depend on the host's byte order. The bytes 3F 40 00 00 give 0.75.
f32 BeFloat(const void* p) { return __builtin_bit_cast(f32, static_cast<u32>(big_get(static_cast<const u8*>(p), 4))); }
const u8* Bytes(const void* p) { return static_cast<const u8*>(p); }

// Keeps the order of the input, so element 0 is the material's first record in the list. The
// result is empty when the material has none, so callers that index it rely on the record being
// there.
std::vector<Submission> Of(const std::vector<Submission>& all, s16 material) {
    std::vector<Submission> out;
    for (const Submission& s : all) {
        if (s.material == material) out.push_back(s);
    }
    return out;
}

// Surrounds each test with one open frame, four materials sharing one texture handle or none, and
// an active full-screen region. Records made with the first two materials come back as sorted,
// those of the other two as unsorted.
class SubmissionTest : public ManagersTest {
protected:
    void SetUp() override {
        ManagersTest::SetUp();
        // A fatal assertion in the base class only returns from that function, so its failure has
        // to be checked here before the managers are used.
        if (HasFatalFailure()) return;
        wood = EngineTextureManager::Register_TextureUnBound("wood", 1);
        sorted = M::_Register_Material(wood, 5, 0, 0, "sorted");
        sortedToo = M::_Register_Material(wood, 5, 0, 3, "sorted3");
        unsortedA = M::_Register_Material(wood, 6, 0, 1, "unsortedA");
        unsortedB = M::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, 6, 0, 1, "unsortedB");
        ASSERT_TRUE(Scene::Begin());
        region = FrameHarness::FullScreenRegion();
        // The counter is static, and one test expects an exact number of drops.
        Scene::DroppedWrites = 0;
    }
    void TearDown() override {
        // SetUp can stop before Begin succeeds, so only an open frame is ended, and that happens
        // before the base class tears down its part.
        if (Scene::in_scene) Scene::End(false);
        ManagersTest::TearDown();
    }

    // A primitive copied into console memory (the heap of the frame harness).
    u32* Place(const std::vector<u8>& bytes) { return reinterpret_cast<u32*>(ManagersTest::Place(bytes, "prim")); }
    // A quad of float positions and 8-bit colours built in the frame.
    static const u32* Quad(f32 size) { return Testing::FrameQuad(size, 0xFF0000FFu); }
    // The place of the next write in frame memory. The difference between two readings is what a
    // call used, including any padding for alignment.
    static u8* CursorBytes() { return reinterpret_cast<u8*>(PrimDmaDataPtr); }

    s32 wood = 0;
    s16 sorted = 0, sortedToo = 0, unsortedA = 0, unsortedB = 0;
    // Stays -1 until SetUp has created the region. The handle also serves as the bit number in a
    // material's region mask.
    s32 region = -1;
};

// Sorted records join their material's list in the active region (first one sets the mask bit and is
// the start, later ones follow), short or long by their flags; unsorted records of a layer keep their
// submission order across materials and regions, each in the long form with its region.
TEST_F(SubmissionTest, RecordsJoinTheirLists) {
    const u32* quad = Quad(8);
    const s32 side = RenderRegionManager::Create("side", 0, 0, 64, 64, 0x0, 0, 7, 0x30, 0, 0);
    // The plain record fits the short form. The flat colour needs the long one, which has room for
    // the rgba value.
    u8* before = CursorBytes();
    Scene::Add2DPrimitive(sorted, quad, 0x8030);
    EXPECT_EQ(CursorBytes() - before, Scene::kShortRecordBytes);
    before = CursorBytes();
    Scene::AddFlat2DPrimitive(sorted, quad, 0x80102030u, 0x8030);
    EXPECT_EQ(CursorBytes() - before, Scene::kLongRecordBytes);
    Scene::Add2DPrimitive(unsortedA, quad, 0x8030);
    RenderRegionManager::SetActiveRenderRegion(side);
    Scene::Add2DPrimitive(unsortedB, quad, 0x8020);
    Scene::Add2DPrimitive(sortedToo, quad, 0x8020);
    Scene::Add2DPrimitive(unsortedA, quad, 0x8020);

    EXPECT_EQ(Scene::kShortRecordBytes, 32u);
    EXPECT_EQ(Scene::kLongRecordBytes, 72u);
    EXPECT_EQ(Scene::kUnsortedRecordBytes, 80u);
    // One bit per region: sorted was submitted only in the first region, unsortedA in both.
    EXPECT_EQ(Scene::pMaterialMask[sorted], 1u << region);
    EXPECT_EQ(Scene::pMaterialMask[unsortedA], (1u << region) | (1u << side));
    EXPECT_EQ(Scene::pMipMapsUsedMask[EngineTextureManager::TextureId(wood)], 0x3F);

    const std::vector<Submission> all = Testing::FrameSubmissions();
    ASSERT_EQ(all.size(), 6u);
    const std::vector<Submission> first = Of(all, sorted);
    // The reader lists the unsorted layer last, so its three records are the tail of the list.
    // Filtering by material would put the two unsortedA records side by side and lose the order A,
    // B, A that is being checked. The size assertion above keeps the iterator arithmetic in range.
    const std::vector<Submission> layer6(all.end() - 3, all.end());
    const Submission s[6] = {first[0], first[1], Of(all, sortedToo)[0], layer6[0], layer6[1], layer6[2]};
    struct Expect { s16 material; s32 region; bool sorted; u32 flags; u32 bytes; };
    // The 2D calls add 0x40000000 to the caller's flags and the flat colour adds 0x8, so 0x8030
    // becomes 0x40008030 or 0x40008038.
    const Expect expected[] = {{sorted, region, true, 0x40008030u, 32},   {sorted, region, true, 0x40008038u, 72},
                               {sortedToo, side, true, 0x40008020u, 32}, {unsortedA, region, false, 0x40008030u, 80},
                               {unsortedB, side, false, 0x40008020u, 80}, {unsortedA, side, false, 0x40008020u, 80}};
    for (u32 i = 0; i < 6; ++i) {
        EXPECT_EQ(s[i].material, expected[i].material) << i;
        EXPECT_EQ(s[i].region, expected[i].region) << i;
        EXPECT_EQ(s[i].sorted, expected[i].sorted) << i;
        EXPECT_EQ(s[i].record.flags, expected[i].flags) << i;
        EXPECT_EQ(s[i].bytes, expected[i].bytes) << i;
        EXPECT_EQ(s[i].record.matref1, ident_ref) << i;
    }
    EXPECT_EQ(s[1].record.rgba, 0x80102030u);
    // The reader decodes the quad as the GPU will see it.
    ASSERT_EQ(s[0].draws.size(), 1u);
    EXPECT_EQ(s[0].draws[0].primitive, GX_QUADS);
    ASSERT_EQ(s[0].draws[0].vertices.size(), 4u);
    EXPECT_EQ(s[0].draws[0].vertices[2].pos[0], 8.0f);
    EXPECT_EQ(s[0].draws[0].vertices[2].colour[0], 0xFF0000FFu);
}

// A planar YUV picture of a size that is not a power of two (a movie's) adds no scale matrix: its planes
// are stored at their own size.
TEST_F(SubmissionTest, ANonPowerOfTwoYuvPictureGetsNoScaleMatrix) {
    const u32* quad = Quad(4);
    // One full plane and two of a quarter size: 71680 + 2 x 17920 = 107520 bytes.
    static u8 planes[320 * 224 * 3 / 2] = {};
    const s32 yuv = EngineTextureManager::Register_Texture("movie", 320, 224, planes, nullptr, 15, 0, 0x40000, 1,
                                                           sizeof planes);
    ASSERT_NE(yuv, 0);
    ASSERT_TRUE(EngineTextureManager::TextureGetFromId(yuv)->nonpwr2texture);
    const s16 material = M::_Register_Material(yuv, 7, 0, 1, "movie");
    Scene::Add2DPrimitiveNP2T(material, quad, 0x8030);
    const std::vector<Submission> all = Testing::FrameSubmissions();
    ASSERT_EQ(Of(all, material).size(), 1u);
    // These are the flags of an ordinary 2D record. With a scale matrix 0x100 would be set as
    // well, as the next test shows for an RGBA texture.
    EXPECT_EQ(Of(all, material)[0].record.flags, 0x40008030u);
    EXPECT_EQ(Of(all, material)[0].record.matref2, nullptr);
}

// Flat colours are kept as given; the fog pass caps alpha just under full strength and asks for a flat
// colour and coordinates from positions; a non-power-of-two texture gets a scale matrix.
TEST_F(SubmissionTest, FogFlatAndNonPowerOfTwo) {
    const u32* quad = Quad(4);
    u64* render = Scene::Add_Matrix(cMatrix(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1)));
    u64* fogMat = Scene::Add_Matrix(cMatrix(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1)));
    // Two alphas above the cap and one below it: 0x80 and 0xFF both come out as 0x7F, while 0x40
    // passes unchanged.
    for (u32 alpha : {0x80u, 0xFFu, 0x40u}) {
        Scene::PrimitiveParameters base;
        base.matref1 = render;
        base.flags = 0x8000;
        base.prim = quad;
        // One call submits two records, the base with the first material and the fog with the
        // second. Three rounds therefore give six of the nine records counted below.
        Scene::AddFogPrimitive(sorted, sortedToo, quad, base, render, nullptr, nullptr, fogMat, (alpha << 24) | 0x123456u, 0x20);
    }
    Scene::AddFlat2DPrimitive(unsortedA, quad, 0x80FFFFFFu, 0x8030);

    // Room for 8 x 8 texels of four bytes, the 6 x 5 picture rounded up to powers of two.
    u8 image[8 * 8 * 4] = {};
    const s32 np2 = EngineTextureManager::Register_Texture("np2", 6, 5, image, nullptr, 0, 0, 0, 1);
    ASSERT_NE(np2, 0);
    ASSERT_TRUE(EngineTextureManager::TextureGetFromId(np2)->nonpwr2texture);
    const s16 np2Material = M::_Register_Material(np2, 7, 0, 1, "np2");
    Scene::Add2DPrimitiveNP2T(np2Material, quad, 0x8030);
    Scene::Add2DPrimitiveNP2T(unsortedB, quad, 0x8030);

    const std::vector<Submission> all = Testing::FrameSubmissions();
    ASSERT_EQ(all.size(), 9u);
    const std::vector<Submission> bases = Of(all, sorted);
    const std::vector<Submission> fogs = Of(all, sortedToo);
    ASSERT_EQ(fogs.size(), 3u);
    const u32 fogAlpha[3] = {0x7F, 0x7F, 0x40};
    for (u32 i = 0; i < 3; ++i) {
        EXPECT_EQ(fogs[i].record.rgba, (fogAlpha[i] << 24) | 0x123456u) << i;
        // The passed 0x20 joins the base's 0x8000, and the fog pass adds 0x8 for the flat colour
        // and 0x40 for coordinates from positions.
        EXPECT_EQ(fogs[i].record.flags, 0x8068u);
        EXPECT_EQ(fogs[i].record.matref2, fogMat);
        EXPECT_EQ(bases[i].record.flags, 0x8000u);
    }
    // The cap belongs to the fog pass alone; a flat colour keeps its alpha of 0x80.
    EXPECT_EQ(Of(all, unsortedA)[0].record.rgba, 0x80FFFFFFu);
    const Submission scaled = Of(all, np2Material)[0];
    EXPECT_EQ(scaled.record.flags, 0x40008130u);
    ASSERT_NE(scaled.record.matref2, nullptr);
    // The scales are the used part of the padded texture: 6 / 8 = 0.75 across and 5 / 8 = 0.625
    // down. The second lies at byte 20, which is row 1, column 1 of a matrix with four floats per
    // row.
    EXPECT_EQ(BeFloat(scaled.record.matref2), 0.75f);
    EXPECT_EQ(BeFloat(Bytes(scaled.record.matref2) + 20), 0.625f);
    EXPECT_EQ(Of(all, unsortedB)[0].record.flags, 0x40008030u) << "a power-of-two texture adds no matrix";
}

// Instance lists, copies and the matrix and light writers: exact layouts.
TEST_F(SubmissionTest, WritersLayOutGpuData) {
    u8* before = CursorBytes();
    // A list of no instances is still a valid block: a 64-byte header on a 64-byte boundary. The
    // bytes skipped to reach that boundary must number fewer than 64.
    u32* empty = Scene::AddInstanceListPrimitive(0, nullptr, nullptr);
    ASSERT_NE(empty, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(empty) % 64, 0u);
    EXPECT_EQ(Bytes(empty)[0], 'M');
    EXPECT_EQ(CursorBytes(), Bytes(empty) + 64);
    EXPECT_LT(Bytes(empty) - before, 64);

    const u32* quads[2] = {Quad(1), Quad(2)};
    const u32 flags[2] = {0x10, 0x00020000};
    const u32* list = Scene::AddInstanceListPrimitive(2, quads, flags);
    ASSERT_NE(list, nullptr);
    // The count is a 16-bit value at byte 2. Primitives are stored as console addresses, not host
    // pointers, starting at byte 16, and for two instances the word at byte 28 holds the second
    // one's flags.
    EXPECT_EQ(big_get(Bytes(list) + 2, 2), 2u);
    EXPECT_EQ(big_get(Bytes(list) + 8, 4), 0x0400000Au);
    EXPECT_EQ(big_get(Bytes(list) + 16, 4), Platform::ToConsoleAddress(quads[0]));
    EXPECT_EQ(big_get(Bytes(list) + 28, 4), 0x00020000u);

    // 96 bytes of commands copy as 128 with the header, and each array word moves with the copy.
    ByteWriter stream;
    stream.Zeros(96);
    Testing::PrimitiveFixture fixture;
    fixture.format = 0x1A;
    fixture.arrays = {0x100, 0x200, 0x300, 0};
    u32* source = Place(Testing::PrimitiveBytes(fixture, stream));
    ASSERT_EQ(big_get(Bytes(source) + 12, 4), 96u);
    u32* copy = Scene::CopyPrimitive(source);
    ASSERT_NE(copy, nullptr);
    EXPECT_EQ(CursorBytes() - Bytes(copy), 128);
    // The array words are moved by the distance between copy and source, so 0x100 becomes 0x100 +
    // moved and the unused fourth word, 0, becomes moved itself. The arithmetic is unsigned and
    // wraps, so it also holds when the copy lies below the source.
    const u32 moved = Platform::ToConsoleAddress(copy) - Platform::ToConsoleAddress(source);
    EXPECT_EQ(big_get(Bytes(copy) + 16, 4), 0x100u + moved);
    EXPECT_EQ(big_get(Bytes(copy) + 28, 4), moved);
    u8 host[64] = {'P', 'H'};
    EXPECT_EQ(Scene::CopyPrimitive(reinterpret_cast<u32*>(host)), nullptr) << "a primitive outside console memory";

    cMatrix m(cVector(1, 2, 3, 0), cVector(4, 5, 6, 0), cVector(7, 8, 9, 0), cVector(10, 11, 12, 1));
    const u64* slot = Scene::Add_Matrix(m);
    // The slot is the transpose of the four vectors, with the translation 10, 11, 12 at the end of
    // each row, and the third row is negated. The twelve floats fill 48 bytes, and the word after
    // them is zero.
    const f32 rows[12] = {1, 4, 7, 10, 2, 5, 8, 11, -3, -6, -9, -12};
    for (u32 i = 0; i < 12; ++i) EXPECT_EQ(BeFloat(Bytes(slot) + 4 * i), rows[i]) << i;
    EXPECT_EQ(big_get(Bytes(slot) + 48, 4), 0u);

    cSceneLights none;
    const u64* header = Scene::Add_Lights(&none, 1.0f);
    EXPECT_EQ(CursorBytes(), Bytes(header) + 64);
    EXPECT_EQ(big_get(Bytes(header) + 4, 4), 0u);
    cSceneLights two;
    two.m_NumDirectionalLights = 2;
    two.m_AmbientColour = cVector(0.5f, 2.5f, 0.25f, 1.0f);
    two.m_DirectionalLight[1].diffuse_colour = cVector(1.0f, 0.5f, 0.0f, 0.5f);
    two.m_DirectionalLight[1].direction = cVector(0.0f, -1.0f, 0.0f);
    const u64* lights = Scene::Add_Lights(&two, 2.0f);
    // Here 0.5 becomes 0x40 and 0.25 becomes 0x20, while 2.5 would overflow the byte and is
    // clamped to 0xFF. Alpha uses the full byte range: 1.0 gives 0xFF, and the light's 0.5 below
    // gives 0x7F.
    EXPECT_EQ(big_get(Bytes(lights), 4), 0x40FF20FFu);
    // A mask with one bit per light, so two lights give 3.
    EXPECT_EQ(big_get(Bytes(lights) + 4, 4), 3u);
    // Past the 64-byte header and the 64 bytes of light 0.
    const u8* light1 = Bytes(lights) + 128;
    EXPECT_EQ(big_get(light1 + 12, 4), 0x8040007Fu);
    // A directional light is stored as a very distant position, here the direction's y of -1 times
    // 2 times 1e12 as a float rounds it.
    EXPECT_EQ(BeFloat(light1 + 44), -2.0f * 999999995904.0f);
    // Matrix indices count 32-byte units while the light array steps by 64 bytes, so a light block
    // has to start on an even index.
    EXPECT_EQ(Scene::MatrixIndex(lights) % 2, 0u);
}

// Blend shapes on 16-bit positions add (delta x weight x 65536) >> 16; float positions use a fused
// multiply-add; a run reaching past the primitive is refused and changes nothing.
TEST_F(SubmissionTest, BlendShapes) {
    ByteWriter stream;
    stream.BE16(10).BE16(20).BE16(30).BE16(100).BE16(200).BE16(300);
    Testing::PrimitiveFixture fixture;
    fixture.format = PRIM_FORMAT_POS16;
    u32* prim = Place(Testing::PrimitiveBytes(fixture, stream));
    ByteWriter shape;
    // The run header packs the vertex count 2, the stride of 6 bytes and the start at byte 32,
    // just behind the primitive's header. The deltas are (-3, 3, 0) and (4, -4, 1).
    shape.BE32((2u << 26) | (6u << 20) | 32u).BE16(0xFFFD).BE16(3).BE16(0).BE16(4).BE16(0xFFFC).BE16(1);
    std::vector<u32> words((shape.Size() + 3) / 4);
    std::memcpy(words.data(), shape.Data().data(), shape.Size());
    const PRIMITIVE_BLENDSHAPE blend{words.data(), static_cast<u32>(shape.Size())};
    ASSERT_TRUE(Scene::ApplyBlendshape(prim, &blend, 0.5f));
    // The shift rounds down, not towards zero: -3 x 0.5 = -1.5 becomes -2 and gives 8, while 3 x
    // 0.5 = 1.5 becomes 1 and gives 21. The last delta, 0.5, vanishes.
    const s32 half[6] = {8, 21, 30, 102, 198, 300};
    for (u32 i = 0; i < 6; ++i) EXPECT_EQ(static_cast<s32>(big_get(Bytes(prim) + 32 + 2 * i, 2)), half[i]) << i;
    ASSERT_TRUE(Scene::ApplyBlendshape(prim, &blend, 1.0f));
    // Shapes are added in place to what is already there, so the second call starts from 8 and
    // gives 8 - 3 = 5.
    EXPECT_EQ(big_get(Bytes(prim) + 32, 2), 5u);

    ByteWriter reach;
    // Three 16-bit deltas starting at byte 60 would end at byte 66, past the 64 bytes compared
    // below. The padding only fills the word buffer; the size handed over is 10, the header and
    // its deltas.
    reach.BE32((1u << 26) | 60u).BE16(1).BE16(1).BE16(1).Zeros(6);
    std::vector<u32> outside(4);
    std::memcpy(outside.data(), reach.Data().data(), reach.Size());
    const PRIMITIVE_BLENDSHAPE bad{outside.data(), 10};
    std::vector<u8> snapshot(Bytes(prim), Bytes(prim) + 64);
    EXPECT_FALSE(Scene::ApplyBlendshape(prim, &bad, 1.0f));
    EXPECT_EQ(std::memcmp(snapshot.data(), prim, 64), 0);

    ByteWriter floats;
    floats.FloatBE(1.0f).FloatBE(2.0f).FloatBE(3.0f);
    fixture.format = PRIM_FORMAT_POS32;
    u32* floatPrim = Place(Testing::PrimitiveBytes(fixture, floats));
    ByteWriter fshape;
    fshape.BE32((1u << 26) | 32u).FloatBE(0.5f).FloatBE(-1.0f).FloatBE(0.1f);
    std::vector<u32> fwords(4);
    std::memcpy(fwords.data(), fshape.Data().data(), fshape.Size());
    const PRIMITIVE_BLENDSHAPE fblend{fwords.data(), 16};
    ASSERT_TRUE(Scene::ApplyBlendshape(floatPrim, &fblend, 0.3f));
    // The fused form rounds once, where a separate multiply and add could differ in the last bit,
    // so the expected value is computed the same way and compared exactly.
    EXPECT_EQ(BeFloat(Bytes(floatPrim) + 32), std::fma(0.3f, 0.5f, 1.0f));
    EXPECT_EQ(BeFloat(Bytes(floatPrim) + 40), std::fma(0.3f, 0.1f, 3.0f));
}

// What does not fit is dropped and counted, and so is a record that would refer to it; matrices past
// GPU index 65535 are refused even with room left.
TEST_F(SubmissionTest, FullFrameMemoryDropsAndCounts) {
    const u32* quad = Quad(4);
    const cMatrix identity(cVector(1, 0, 0), cVector(0, 1, 0), cVector(0, 0, 1), cVector(0, 0, 0, 1));
    Morwel::PlatformTraceCapture trace;
    u64* const end = Scene::PrimDmaDataEnd;
    // Leaves 64 bytes, of which the last 8 belong to the guard words, so a matrix slot no longer
    // fits.
    PrimDmaDataPtr = reinterpret_cast<u64*>(reinterpret_cast<u8*>(end) - 64);
    EXPECT_EQ(Scene::Add_Matrix(identity), nullptr);
    Scene::PrimitiveParameters r;
    // Stands for the matrix that was just refused. The record would point at nothing, so it is
    // dropped and counted too; the 2D record after it makes three.
    r.matref1 = nullptr;
    r.flags = 0x8000;
    r.prim = quad;
    EXPECT_FALSE(Scene::AddPrimitive(sorted, r));
    Scene::Add2DPrimitive(sorted, quad, 0x8030);
    EXPECT_EQ(Scene::DroppedWrites, 3u);
    EXPECT_TRUE(trace.Text().find("frame memory full") != std::string::npos);
    // A dropped record must leave no mark in the mask, or the material would claim a list in a
    // region where nothing was submitted.
    EXPECT_EQ(Scene::pMaterialMask[sorted], 0u);
    EXPECT_LE(reinterpret_cast<u8*>(PrimDmaDataPtr), reinterpret_cast<u8*>(end) - 8);

    // A buffer past 2 MiB: a slot reaching GPU index 65536 is refused, the one below it is not.
    u64* const base = Scene::PrimDmaDataBase;
    // Only the base moves, to 2 MiB and 256 bytes below the end. The cursor then stands at index
    // 65533, 352 bytes before the real end, so the write still lands inside the real buffer. The
    // first slot stays below index 65536 and the second would reach it, although bytes remain.
    Scene::PrimDmaDataBase = reinterpret_cast<u64*>(reinterpret_cast<u8*>(end) - 0x10000 * 32 - 256);
    PrimDmaDataPtr = reinterpret_cast<u64*>(reinterpret_cast<u8*>(Scene::PrimDmaDataBase) + 0xFFFF * 32 - 64);
    EXPECT_NE(Scene::Add_Matrix(identity), nullptr);
    EXPECT_EQ(Scene::Add_Matrix(identity), nullptr);
    EXPECT_TRUE(trace.Text().find("matrix index past 65535") != std::string::npos);
    // Has to be restored before TearDown ends the frame, since Scene still works from this
    // pointer.
    Scene::PrimDmaDataBase = base;
}

// Screen position of a projected point in the active region's virtual units.
TEST_F(SubmissionTest, Get2DCoordCentre) {
    cMatrix m(cVector(1, 0, 0, 0), cVector(0, 1, 0, 0), cVector(0, 0, 1, 0), cVector(0, 0, 0, 2));
    // A point with x and y of 0 falls in the middle of the region at whatever depth. The returned
    // w is the point's own 7, untouched by the matrix's 2.
    cVector v(0, 0, 5, 7);
    const cVector out = Scene::Get2D_Coord(m, v);
    const RenderRegion& r = RenderRegionManager::RenderRegionList[region];
    EXPECT_EQ(out.x, r.VirtualWidth / 2.0f);
    EXPECT_EQ(out.y, r.VirtualHeight / 2.0f);
    EXPECT_EQ(out.w, 7.0f);
}

// Reflections: a ray reflected straight back along -z maps to the sphere map's centre (2048, 2048);
// sources with matrix indices or without normals are refused, and the add then keeps the request and
// falls back to shader 1; a texture-1 index source shares its stream under an "I" header.
TEST_F(SubmissionTest, EnvironmentReflection) {
    // One strip vertex at (0, 0, 10) facing the camera at the origin (normal (0, 0, 127)), so its ray comes straight back.
    ByteWriter stream;
    stream.U8(GX_TRIANGLESTRIP).BE16(1).BE16(0).BE16(0).BE16(10).U8(0).U8(0).U8(127).BE16(0x0100).BE16(0x0200);
    Testing::PrimitiveFixture fixture;
    // The bit 0x2000 stands for the normals; the format refused further down for lacking them is
    // the one without it.
    fixture.format = PRIM_FORMAT_POS16 | 0x2000 | PRIM_FORMAT_UV16;
    fixture.vertexCount = 1;
    u32* source = Place(Testing::PrimitiveBytes(fixture, stream));
    const cMatrix camera(cVector(1, 0, 0, 1), cVector(0, 1, 0, 1), cVector(0, 0, 1, 1), cVector(0, 0, 0, 1));
    u64* env = Scene::Add_EnvReflection(cVector(0, 0, 0), &camera, cVector(1, 1, 1), false, 0.0f);
    ASSERT_NE(env, nullptr);
    u32* reflected = Scene::EnvReflectionPrimitive(source, true, nullptr, env);
    ASSERT_NE(reflected, nullptr);
    const std::vector<Testing::DecodedDraw> draws = Testing::DecodePrimitive(reflected);
    ASSERT_EQ(draws.size(), 1u);
    ASSERT_EQ(draws[0].vertices.size(), 1u);
    EXPECT_EQ(draws[0].primitive, GX_TRIANGLESTRIP);
    EXPECT_EQ(draws[0].vertices[0].pos[2], 10.0f);
    // Texture coordinates have 12 fractional bits: the original 0x100 reads as 0.0625, and the
    // generated 2048 as 0.5, the middle of the sphere map.
    EXPECT_EQ(draws[0].vertices[0].tex[0][0], 0x100 / 4096.0f);
    EXPECT_EQ(draws[0].vertices[0].tex[1][0], 0.5f);
    EXPECT_EQ(draws[0].vertices[0].tex[1][1], 0.5f);
    EXPECT_EQ(big_get(Bytes(reflected) + 8, 4), 0x04002031u);

    fixture.format = PRIM_FORMAT_POS16 | 0x2000 | PRIM_FORMAT_UV16 | PRIM_FORMAT_UV1_INDEX16;
    ByteWriter indexed;
    indexed.U8(GX_TRIANGLESTRIP).BE16(1).BE16(0).BE16(0).BE16(10).U8(0).U8(0).U8(127).BE16(0x0100).BE16(0x0200).BE16(0);
    u32* sharedSource = Place(Testing::PrimitiveBytes(fixture, indexed));
    u32* shared = Scene::EnvReflectionPrimitive(sharedSource, false, nullptr, env);
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(Bytes(shared)[0], 'I');
    // The command stream is not copied; the new header points at the source's own, 32 bytes in.
    // Only the generated coordinates are new, found through the word at byte 20, which becomes a
    // console address once 0x80000000 is added.
    EXPECT_EQ(big_get(Bytes(shared) + 32, 4), Platform::ToConsoleAddress(Bytes(sharedSource) + 32));
    const u8* uv = static_cast<const u8*>(Platform::FromConsoleAddress(big_get(Bytes(shared) + 20, 4) + 0x80000000u));
    EXPECT_EQ(big_get(uv, 4), 0x08000800u);

    Morwel::PlatformTraceCapture trace;
    // The first format carries matrix indices and the second has no normals, so each is refused
    // for a different reason.
    for (u32 format : {PRIM_FORMAT_POS16 | 0x2000 | PRIM_FORMAT_PNMTXIDX, PRIM_FORMAT_POS16 | PRIM_FORMAT_UV16}) {
        fixture.format = format;
        u32* refused = Place(Testing::PrimitiveBytes(fixture, stream));
        EXPECT_EQ(Scene::EnvReflectionPrimitive(refused, false, nullptr, env), nullptr) << format;
        Scene::PrimitiveParameters r;
        r.matref1 = ident_ref;
        r.matref2 = env;
        r.flags = 0x8200;
        r.prim = refused;
        // Set in each round, because the previous fallback left the handle at 1 and a second one
        // would go unnoticed.
        M::MaterialGetFromId(sorted)->pixel_shader_handle = 7;
        EXPECT_TRUE(Scene::AddPrimitive(sorted, r));
        EXPECT_EQ(M::MaterialGetFromId(sorted)->pixel_shader_handle, 1u);
    }
    const std::vector<Submission> s = Testing::FrameSubmissions();
    // Both records were added in spite of the refusals, and their flags are still the 0x8200 that
    // was asked for.
    ASSERT_EQ(s.size(), 2u);
    EXPECT_EQ(s[0].record.flags, 0x8200u);
    EXPECT_TRUE(trace.Text().find("without normals") != std::string::npos);
}

}  // namespace
