/*
 * Runs the material, TEV and texture-binding code of Scene against a processor FIFO in plain
 * memory, then decodes the written commands and compares the resulting GX state with expected
 * tables. A test sets up materials or passes, calls one of the Scene functions, takes the decoded
 * calls and looks at call counts, accumulated state or both. The code under test skips state that
 * its LastMaterial and LastPrim shadows say is already set, so shadows and decoder must start a
 * case in agreement. The last test instead follows two materials through a whole frame and reads
 * the state in force at each display list.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <memory>
#include <tuple>
#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "NGC/Material.h"
#include "NGC/MaterialState.h"
#include "NGC/Primitive.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/gx_stream.h"
#include "testing/frame_harness.h"

namespace {

using ETM = EngineTextureManager;
using Morwel::PlatformTraceCapture;

// One decoded call with its arguments copied out of the event. The vector holds exactly argCount
// values, so a test can compare a whole argument list in one step.
struct Call {
    GxCall call;
    std::vector<u32> args;
};

// Points the processor's FIFO at a block of its own and decodes what was written since the last Take;
// the decoder's state accumulates like the GPU's.
class GxCapture {
public:
    // The initialisers run in the order the members are declared, so mMemory is set before mRead
    // copies it, and mSaved notes the current FIFO before the body replaces it. The read position
    // starts at the base, where the write pointer is set too, so the first Take sees everything
    // written from here on.
    explicit GxCapture(Testing::ArenaAllocator& heap)
        : mMemory(static_cast<u8*>(heap.Alloc(kBytes, "capture", 0, 32, 0))), mRead(mMemory), mSaved(Platform::Gx::gCpuFifo) {
        GXInitFifoBase(&mFifo, mMemory, kBytes);
        GXInitFifoPtrs(&mFifo, mMemory, mMemory);
        // The high mark is 0x1FC00 and the low mark 0x10000; the mask keeps the low mark a
        // multiple of 32, the FIFO's unit, if kBytes is ever changed.
        GXInitFifoLimits(&mFifo, kBytes - 0x400, (kBytes / 2) & ~31u);
        GXSetCPUFifo(&mFifo);
    }
    // mFifo is a member, so the processor must be pointed away from it before this object ends;
    // otherwise later GX calls would write through a dead FIFO object.
    ~GxCapture() { GXSetCPUFifo(mSaved); }

    // Decodes from where the last call stopped up to the FIFO's write pointer. The length is a
    // plain pointer difference, so what one capture receives in its lifetime has to fit in kBytes
    // without the write pointer wrapping. Calls that are dropped still update the decoder's state,
    // which is why many tests ignore the result and read State() instead.
    std::vector<Call> Take() {
        std::vector<Call> calls;
        // The lambda captures nothing and reaches the output vector through the context pointer,
        // which is the &calls passed as the last argument.
        const auto result = decoder.Walk(mRead, static_cast<u32>(mFifo.writePtr - mRead), false, [](const Platform::GxEvent& e, void* ctx) {
            static_cast<std::vector<Call>*>(ctx)->push_back(Call{e.call, std::vector<u32>(e.args, e.args + e.argCount)});
            return true;
        }, &calls);
        // An ASSERT macro needs a function returning void, so a decoding error is recorded with
        // EXPECT and the calls found so far are still returned.
        EXPECT_TRUE(result.ok) << result.error;
        mRead = mFifo.writePtr;
        return calls;
    }
    // A reference to the live state, not a copy: a test that keeps it sees the values change with
    // each later Take.
    const GxState& State() const { return decoder.state; }

    // Public so that a test can plant a value in the decoded state and tell afterwards whether a
    // call replaced it.
    GxDecoder decoder;

private:
    static constexpr u32 kBytes = 0x20000;
    GXFifoObj mFifo{};
    u8* mMemory;
    u8* mRead;
    GXFifoObj* mSaved;
};

// Separates a call that was left out from one that was sent with the same value, which the
// accumulated state alone cannot show.
u32 Count(const std::vector<Call>& calls, GxCall which) {
    u32 n = 0;
    for (const Call& c : calls) n += c.call == which ? 1 : 0;
    return n;
}

// These four turn raw arrays into std::array, which compares by value and prints its elements on
// failure. Inputs are in TEV order a, b, c, d, where a stage computes d + (1 - c) * a + c * b. So
// In(ZERO, TEXC, RASC, ZERO) is texture times vertex colour, and an input set with only d filled
// passes that value through.
std::array<u32, 4> In(u32 a, u32 b, u32 c, u32 d) { return {a, b, c, d}; }
std::array<u32, 4> ColourIn(const GxTevStage& s) { return {s.colorIn[0], s.colorIn[1], s.colorIn[2], s.colorIn[3]}; }
std::array<u32, 4> AlphaIn(const GxTevStage& s) { return {s.alphaIn[0], s.alphaIn[1], s.alphaIn[2], s.alphaIn[3]}; }
// Texture coordinate, texture map and colour channel of the stage, in that order; 0xFF stands for
// none.
std::array<u32, 3> Order(const GxTevStage& s) { return {s.order[0], s.order[1], s.order[2]}; }

// Fixture that leaves a scene open, the engine's globals at known values and an empty capture. The
// harness is declared before the capture, so the heap holding the capture's memory outlives it.
class MaterialStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        ETM::ResetForTests();
        EngineMaterialManager::ResetForTests();
        ASSERT_EQ(ETM::Init(&harness.Heap(), &harness.Heap()), 1);
        ASSERT_TRUE(Scene::Begin());
        // These are process-wide, so a test that changes them would leak into the next. The blend
        // coefficient and the bias are also the numbers the depth of field test calculates with.
        gEnableTexturing = true;
        gDoNotAlphaTest = false;
        g_DOF_gaussian_downsample = true;
        gShowDOFDebug = false;
        gBlendCoef = 0.2f;
        gGaussBias = 0.75f;
        // Created after Scene::Begin, so commands written while the scene opens do not reach the
        // capture. The Take at the end of SetUp then drops the set-up calls below, and a test's
        // first Take holds its own calls alone.
        capture = std::make_unique<GxCapture>(harness.Heap());
        GXSetArray(GX_TEX_MTX_ARRAY, Scene::PrimDmaDataBase, 32);  // as every frame list starts
        Reset();
        capture->Take();
    }
    void TearDown() override {
        // Goes first, so that the earlier FIFO is current again when Scene::End runs below.
        capture.reset();
        gEnableTexturing = true;
        gDoNotAlphaTest = false;
        gShowDOFDebug = false;
        CurrentOverlay = nullptr;
        // Ends the scene only if one is still open, which is not the case when SetUp stopped early
        // or a test closed it.
        if (Scene::in_scene) Scene::End(false);
        ETM::ResetForTests();
    }

    // A texture of that format and size with zeroed texels (and a zeroed palette for palettized ones).
    s32 Texture(const char* name, u32 psm, u16 w, u16 h, u32 palettePsm = 0, u32 flags = 0) {
        // Four bytes a texel is the size of RGBA8, so narrower formats get more than they need; 64
        // x 32 gives 8256 bytes with the spare 64. Widening w to u64 first keeps the product from
        // overflowing an int.
        std::vector<u8> texels(u64{w} * h * 4 + 64, 0);
        std::vector<u8> palette(2048, 0);
        // A palette pointer is passed only with a palette format, so palettePsm 0 registers a
        // texture without one.
        const s32 handle = ETM::Register_Texture(name, w, h, texels.data(), palettePsm != 0 ? palette.data() : nullptr, psm,
                                                 palettePsm, flags, 1, texels.size());
        EXPECT_NE(ETM::TextureGetFromId(handle), nullptr) << name;
        return handle;
    }
    EngineTexture& Entry(s32 handle) { return *ETM::TextureGetFromId(handle); }
    // Mode 1 is linear filtering without mip-maps, as the table in FiltersWrapAndLod shows. The
    // level count of 1 gives a highest level of 0, since the limit sent is the count less one.
    static EngineMaterialTextureDescriptor Pass(s32 handle, u32 mode = 1) {
        EngineMaterialTextureDescriptor d;
        d.tex_handle = handle;
        d.set_texture_mode(mode);
        d.set_NoMipMapLevels(1);
        return d;
    }
    // Four plain passes of RGBA8 textures.
    void PlainPasses() {
        // Fills passes 0 to 3 and leaves 4 to 7 as they were. The 64 x 32 size matters to the
        // depth of field test, which divides its offsets by pass 2's width and height.
        const char* names[4] = {"p0", "p1", "p2", "p3"};
        for (u32 i = 0; i < 4; ++i) passes[i] = Pass(Texture(names[i], 6, 64, 32));
    }
    // GX commands carry physical addresses, so host pointers go through this before they are
    // compared with decoded ones.
    u32 Phys(const void* p) const { return Platform::GxHostToPhys(p); }
    // The shadows back to their reset values and the generators sent as they say, as a frame starts.
    void Reset() {
        // Clearing the shadows alone would not be enough: a generator equal to its reset value is
        // skipped as already set, while the decoder would still hold the one left by the previous
        // programme. Sending all generators here makes both sides agree again.
        ResetMaterialShadows();
        for (u32 n = 0; n < GX_MAX_TEXCOORD; ++n) {
            const TexGenState& g = LastPrim_TexGenState[n];
            GXSetTexCoordGen2(n, g.type, g.src, g.idx, g.normalise, g.postidx);
        }
    }

    Testing::FrameHarness harness;
    std::unique_ptr<GxCapture> capture;
    EngineMaterialTextureDescriptor passes[8] = {};
};

// [SECTION] Depth, blending and alpha test

TEST_F(MaterialStateTest, DepthAndBlendTables) {
    PlatformTraceCapture trace;
    EngineMaterial m;
    m.rstate.set_zdepthtest_enable(1);
    // Indexed by the material's depth method. Methods 0 to 6 have a compare of their own; 7 is the
    // unknown one, which falls back to GX_GEQUAL with the warning checked after the loop.
    const u32 depth[8] = {GX_NEVER, GX_ALWAYS, GX_LEQUAL, GX_LESS, GX_GEQUAL, GX_GREATER, GX_EQUAL, GX_GEQUAL};
    for (u32 method = 0; method < 8; ++method) {
        m.rstate.set_zdepthtest_method(method);
        // Write enable follows the method's lowest bit, so it flips at each step and both values
        // are tested along with the compares.
        m.rstate.set_zwrite_enable(method & 1);
        Scene::ProcessMaterialState(&m);
        capture->Take();
        EXPECT_EQ(capture->State().zMode[0], 1u);
        EXPECT_EQ(capture->State().zMode[1], depth[method]) << method;
        EXPECT_EQ(capture->State().zMode[2], method & 1) << method;
    }
    EXPECT_TRUE(trace.Contains("WARNING - unknown zdepthtest method! (setting to GX_GEQUAL)\n"));

    // One alpha_mode and the four arguments expected in the blend call, with a flag for modes that
    // must also print the unsupported warning.
    struct Row {
        u32 mode, type, src, dst, op;
        bool unsupported;
    };
    // Source and destination are GX factor numbers: 0 zero, 1 one, 2 the other side's colour, 4
    // and 5 source alpha and its inverse, 6 and 7 the same for destination alpha. Mode 3 is thus
    // source * alpha + destination * (1 - alpha). Modes 0, 10, 27 and 31 end in the same state as
    // 1 and 23 but are reported as unsupported, so only the trace tells them apart.
    const Row rows[] = {
        {0, GX_BM_NONE, 0, 0, GX_LO_COPY, true},   {1, GX_BM_NONE, 0, 0, GX_LO_COPY, false},
        {3, GX_BM_BLEND, 4, 5, 0, false},          {4, GX_BM_BLEND, 1, 0, 0, false},
        {6, GX_BM_BLEND, 6, 7, 0, false},          {9, GX_BM_BLEND, 4, 1, 0, false},
        {10, GX_BM_NONE, 0, 0, GX_LO_COPY, true},  {11, GX_BM_BLEND, 6, 4, 0, false},
        {13, GX_BM_BLEND, 6, 1, 0, false},         {16, GX_BM_BLEND, 5, 4, 0, false},
        {18, GX_BM_BLEND, 7, 6, 0, false},         {20, GX_BM_BLEND, 2, 2, GX_LO_COPY, false},
        {22, GX_BM_BLEND, 1, 4, 0, false},         {23, GX_BM_NONE, 0, 0, GX_LO_COPY, false},
        {25, GX_BM_SUBTRACT, 2, 2, 0, false},      {26, GX_BM_BLEND, 1, 1, 0, false},
        {27, GX_BM_NONE, 0, 0, GX_LO_COPY, true},  {31, GX_BM_NONE, 0, 0, GX_LO_COPY, true},
    };
    for (const Row& row : rows) {
        // Without the clear, a warning from an earlier row would count for this one. The reset
        // makes each mode start from the same shadows, which matters where neighbours such as 27
        // and 31 expect equal state.
        trace.Clear();
        Reset();
        m.rstate.set_alpha_mode(row.mode);
        Scene::ProcessMaterialState(&m);
        capture->Take();
        const u32* blend = capture->State().blend;
        // The extra parentheses keep the commas inside the braces from being read as macro
        // argument separators.
        EXPECT_EQ((std::array<u32, 4>{blend[0], blend[1], blend[2], blend[3]}), (std::array<u32, 4>{row.type, row.src, row.dst, row.op}))
            << "alpha_mode " << row.mode;
        EXPECT_EQ(trace.Contains("Scene::End - unsupported blend mode\n"), row.unsupported) << row.mode;
    }
}

// The reference is twice the material's value at most 255; without a test the depth compare runs before
// texturing except under shader 21.
TEST_F(MaterialStateTest, AlphaTestReferenceAndCompareLocation) {
    // Inputs, then the expected depth compare location (1 is before texturing) and the alpha
    // compare as first function, first reference, operator, second function, second reference.
    struct Row {
        u32 enable, value, method, shader;
        bool doNotTest;
        u32 location;
        std::array<u32, 5> compare;
    };
    // With the test on, the first compare, GEQUAL 0, holds for any alpha, so AND leaves the result
    // to the second one. The second reference is the doubled value: 96 gives 192, 10 gives 20, and
    // 128 would give 256 and is held at 255. The last row has the test enabled in the material but
    // switched off by gDoNotAlphaTest, and expects the same as a material without a test.
    const Row rows[] = {
        {1, 128, 5, 1, false, 0, {GX_GEQUAL, 0, GX_AOP_AND, GX_GEQUAL, 255}},
        {1, 255, 6, 1, false, 0, {GX_GEQUAL, 0, GX_AOP_AND, GX_GREATER, 255}},
        {1, 96, 2, 1, false, 0, {GX_GEQUAL, 0, GX_AOP_AND, GX_LESS, 192}},
        {1, 10, 7, 1, false, 0, {GX_GEQUAL, 0, GX_AOP_AND, GX_NEQUAL, 20}},
        {0, 96, 2, 21, false, 0, {GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0}},
        {0, 96, 2, 1, false, 1, {GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0}},
        {1, 96, 2, 1, true, 1, {GX_ALWAYS, 0, GX_AOP_OR, GX_ALWAYS, 0}},
    };
    for (const Row& row : rows) {
        EngineMaterial m;
        m.rstate.set_alphatest_enable(row.enable);
        m.rstate.set_alphatest_value(row.value);
        m.rstate.set_alphatest_method(row.method);
        m.rstate.set_dstalpha(1);
        m.pixel_shader_handle = static_cast<u16>(row.shader);
        gDoNotAlphaTest = row.doNotTest;
        // The decoded value is planted as well as the shadow, so a location that was never sent
        // would show up as 7 and not as a leftover from the previous row.
        capture->decoder.state.zCompLoc = 7;
        LastMaterial_ZCompLoc = 7;  // neither value, so the location is sent
        Scene::ProcessMaterialState(&m);
        capture->Take();
        const u32* a = capture->State().alphaCompare;
        EXPECT_EQ((std::array<u32, 5>{a[0], a[1], a[2], a[3], a[4]}), row.compare) << row.value << " " << row.shader;
        EXPECT_EQ(capture->State().zCompLoc, row.location);
        EXPECT_EQ(LastMaterial_ZCompLoc, row.location);
    }
    // Each row's material sets destination alpha, so one look at the accumulated state after the
    // loop is enough.
    EXPECT_EQ(capture->State().dstAlpha[0], 1u);
}

// A second material with the same state sends only the alpha compare; a depth texture left active is
// switched off once.
TEST_F(MaterialStateTest, StateSentOnceWhenUnchanged) {
    EngineMaterial m;
    m.rstate.set_alpha_mode(2);
    m.rstate.set_zdepthtest_enable(1);
    m.rstate.set_zdepthtest_method(2);
    // Makes the shadow claim that an earlier material left a depth texture on. The first pass must
    // send one call to turn it off and update the shadow, so the second finds nothing to do.
    LastMaterial_ZTextureOp = GX_ZT_REPLACE;
    Scene::ProcessMaterialState(&m);
    const auto first = capture->Take();
    EXPECT_EQ(Count(first, GxCall::SetZMode), 1u);
    EXPECT_EQ(Count(first, GxCall::SetBlendMode), 1u);
    EXPECT_EQ(Count(first, GxCall::SetZTexture), 1u);
    Scene::ProcessMaterialState(&m);
    const auto second = capture->Take();
    EXPECT_EQ(Count(second, GxCall::SetZMode), 0u);
    EXPECT_EQ(Count(second, GxCall::SetBlendMode), 0u);
    EXPECT_EQ(Count(second, GxCall::SetZTexture), 0u);
    EXPECT_EQ(Count(second, GxCall::SetZCompLoc), 0u);
    // The alpha compare is sent for each material without a comparison, so its count stays at one
    // where the others fall to zero.
    EXPECT_EQ(Count(second, GxCall::SetAlphaCompare), 1u);
}

// [SECTION] TEV programmes

TEST_F(MaterialStateTest, ProgrammesByShaderType) {
    PlainPasses();
    // Short names that keep the table readable: Z and AZ are the zero inputs for colour and alpha,
    // N the "none" value of a stage's order.
    constexpr u32 Z = GX_CC_ZERO, AZ = GX_CA_ZERO, N = 0xFF;
    // Stage, generator and indirect counts belong to the whole programme; the fields after them
    // describe a single stage. A type therefore appears once for each stage checked, with the same
    // counts repeated.
    struct Row {
        u32 type, stages, gens, indirect;
        u32 stage;  // the stage whose inputs are checked
        std::array<u32, 4> colour, alpha;
        std::array<u32, 3> order;
        // The scale is GX's code, not a factor: 0 leaves the result as it is and 1 doubles it. The
        // register is where the stage's colour goes, 0 being the previous-stage register.
        u32 colourScale, colourReg;
    };
    // Type 3 shows how to read the rows. Stage 0 looks up map 1 and puts its alpha times vertex
    // alpha in the previous register. Stage 1 then mixes map 0 with that colour by that alpha: (1
    // - APREV) * TEXC + APREV * CPREV. Stage 2 multiplies by vertex colour and doubles. Types 0
    // and 30 expect type 1's programme plus the warning.
    const Row rows[] = {
        {1, 1, 1, 0, 0, In(Z, GX_CC_TEXC, GX_CC_RASC, Z), In(AZ, GX_CA_TEXA, GX_CA_RASA, AZ), {0, 0, GX_COLOR0A0}, 1, 0},
        {21, 1, 1, 0, 0, In(Z, GX_CC_TEXC, GX_CC_RASC, Z), In(AZ, GX_CA_TEXA, GX_CA_RASA, AZ), {0, 0, GX_COLOR0A0}, 1, 0},
        {2, 2, 2, 0, 1, In(Z, GX_CC_TEXC, GX_CC_CPREV, Z), In(AZ, AZ, AZ, GX_CA_APREV), {1, 1, N}, 1, 0},
        {3, 3, 2, 0, 0, In(Z, GX_CC_TEXC, GX_CC_ONE, Z), In(AZ, GX_CA_RASA, GX_CA_TEXA, AZ), {1, 1, GX_COLOR0A0}, 0, 0},
        {3, 3, 2, 0, 1, In(GX_CC_TEXC, GX_CC_CPREV, GX_CC_APREV, Z), In(AZ, AZ, AZ, GX_CA_TEXA), {0, 0, GX_COLOR0A0}, 0, 0},
        {3, 3, 2, 0, 2, In(Z, GX_CC_RASC, GX_CC_CPREV, Z), In(AZ, AZ, AZ, GX_CA_APREV), {N, N, GX_COLOR0A0}, 1, 0},
        {4, 3, 3, 0, 2, In(Z, GX_CC_CPREV, GX_CC_TEXC, Z), In(AZ, AZ, AZ, GX_CA_APREV), {2, 2, GX_COLOR0A0}, 1, 0},
        {5, 2, 2, 0, 1, In(Z, GX_CC_TEXC, GX_CC_APREV, GX_CC_CPREV), In(AZ, AZ, AZ, AZ), {1, 1, GX_COLOR0A0}, 0, 0},
        {6, 2, 2, 0, 1, In(Z, GX_CC_TEXC, GX_CC_TEXA, GX_CC_CPREV), In(AZ, GX_CA_TEXA, GX_CA_RASA, GX_CA_APREV), {1, 1, GX_COLOR0A0}, 0, 0},
        {19, 6, 7, 1, 0, In(Z, GX_CC_TEXC, GX_CC_ONE, Z), In(AZ, AZ, AZ, GX_CA_TEXA), {0, 1, N}, 0, 0},
        {19, 6, 7, 1, 5, In(Z, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV), In(AZ, AZ, AZ, GX_CA_APREV), {6, 2, N}, 0, 0},
        {23, 2, 2, 0, 0, In(Z, Z, Z, Z), In(AZ, GX_CA_TEXA, GX_CA_RASA, AZ), {0, 0, GX_COLOR0A0}, 1, 0},
        {23, 2, 2, 0, 1, In(Z, GX_CC_TEXC, GX_CC_RASC, Z), In(AZ, AZ, AZ, GX_CA_APREV), {1, 1, GX_COLOR0A0}, 1, 0},
        {24, 4, 4, 0, 1, In(Z, GX_CC_TEXC, GX_CC_ONE, Z), In(AZ, AZ, AZ, GX_CA_TEXA), {1, 2, GX_COLOR0A0}, 1, GX_TEVREG0},
        {24, 4, 4, 0, 2, In(Z, GX_CC_TEXC, GX_CC_RASC, Z), In(AZ, GX_CA_TEXA, GX_CA_RASA, AZ), {2, 0, GX_COLOR0A0}, 1, 0},
        {24, 4, 4, 0, 3, In(Z, GX_CC_TEXC, GX_CC_APREV, GX_CC_CPREV), In(AZ, AZ, AZ, GX_CA_A0), {3, 1, N}, 0, 0},
        {25, 4, 4, 0, 3, In(Z, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV), In(AZ, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV), {3, 1, GX_COLOR0A0}, 0, 0},
        {0, 1, 1, 0, 0, In(Z, GX_CC_TEXC, GX_CC_RASC, Z), In(AZ, GX_CA_TEXA, GX_CA_RASA, AZ), {0, 0, GX_COLOR0A0}, 1, 0},
        {30, 1, 1, 0, 0, In(Z, GX_CC_TEXC, GX_CC_RASC, Z), In(AZ, GX_CA_TEXA, GX_CA_RASA, AZ), {0, 0, GX_COLOR0A0}, 1, 0},
    };
    for (const Row& row : rows) {
        PlatformTraceCapture trace;
        // Rows of the same type follow each other, and SetupTevs keeps its stages while the key is
        // unchanged. The reset forces the programme to be sent for each row.
        Reset();
        Scene::SetupTevs(row.type, 0x0F, passes);
        capture->Take();
        const GxState& s = capture->State();
        const GxTevStage& t = s.tev[row.stage];
        EXPECT_EQ(s.numTevStages, row.stages) << "type " << row.type;
        EXPECT_EQ(s.numTexGens, row.gens) << "type " << row.type;
        EXPECT_EQ(s.numIndStages, row.indirect) << "type " << row.type;
        EXPECT_EQ(ColourIn(t), row.colour) << "type " << row.type << " stage " << row.stage;
        EXPECT_EQ(AlphaIn(t), row.alpha) << "type " << row.type << " stage " << row.stage;
        EXPECT_EQ(Order(t), row.order) << "type " << row.type << " stage " << row.stage;
        EXPECT_EQ(t.colorOp[2], row.colourScale) << "type " << row.type << " stage " << row.stage;
        EXPECT_EQ(t.colorOp[4], row.colourReg) << "type " << row.type << " stage " << row.stage;
        const bool unknown = row.type == 0 || row.type == 30;
        // Compared with a flag, not just expected, so a known type that prints the warning fails
        // as well.
        EXPECT_EQ(trace.Contains("WARNING WARNING: Shader type " + std::to_string(row.type) + " not implemented yet!"), unknown);
        // The key is the bare type here because none of the plain passes has a 32-bit palette,
        // which would add a bit above the low 16.
        EXPECT_EQ(LastMaterial_ShaderType, row.type);
    }
    // Generators and the settings that only some programmes make.
    Reset();
    // Generators 0 and 1 project the position through texture matrices. Ids start at 30 and step
    // by 3, so 51 is matrix 7 and 54 is matrix 8; generator 3 reads the second coordinate set.
    Scene::SetupTevs(24, 0x0F, passes);
    capture->Take();
    const GxState& s = capture->State();
    EXPECT_EQ((std::array<u32, 3>{s.texGen[0][0], s.texGen[0][1], s.texGen[0][2]}), (std::array<u32, 3>{GX_TG_MTX3x4, GX_TG_POS, 51}));
    EXPECT_EQ(s.texGen[1][2], 54u);
    EXPECT_EQ(s.texGen[3][1], u32{GX_TG_TEX0 + 1});
    EXPECT_FALSE(s.tev[0].direct);
    EXPECT_EQ(s.tev[1].indirect[6], 1u);  // adds the previous stage's coordinates
    EXPECT_EQ(s.tev[0].order[1], 2u);
    Reset();
    Scene::SetupTevs(25, 0x0F, passes);
    capture->Take();
    EXPECT_EQ(capture->State().kColor[0], 0xFFFFFFFFu);
    EXPECT_EQ(capture->State().tev[1].kcsel, u32{GX_TEV_KCSEL_K0});
    EXPECT_EQ(capture->State().tev[2].order[0], 2u);
    Reset();
    Scene::SetupTevs(23, 0x03, passes);
    capture->Take();
    EXPECT_EQ(capture->State().texGen[1][1], u32{GX_TG_TEX0});
    EXPECT_EQ(capture->State().texGen[1][2], u32{GX_IDENTITY});
}

// The stages are sent again only for another key; generators are compared and their count always sent.
// The untextured fallback leaves no programme in force, so the next material sends its stages, also
// under shader type 0.
TEST_F(MaterialStateTest, ShaderKeyKeepsStages) {
    PlainPasses();
    // SetUp left no programme in force, so this first call has to send its stages. The second
    // call, with the same type and passes, must send none, and type 2 after it must send them
    // again.
    Scene::SetupTevs(1, 0x01, passes);
    auto calls = capture->Take();
    EXPECT_EQ(Count(calls, GxCall::SetNumTevStages), 1u);
    EXPECT_EQ(Count(calls, GxCall::SetTexCoordGen), 0u);  // generator 0 is as reset
    Scene::SetupTevs(1, 0x01, passes);
    calls = capture->Take();
    EXPECT_EQ(Count(calls, GxCall::SetNumTevStages), 0u);
    EXPECT_EQ(Count(calls, GxCall::SetTevColorIn), 0u);
    EXPECT_EQ(Count(calls, GxCall::SetNumTexGens), 1u);
    Scene::SetupTevs(2, 0x03, passes);
    calls = capture->Take();
    EXPECT_EQ(Count(calls, GxCall::SetNumTevStages), 1u);
    EXPECT_EQ(Count(calls, GxCall::SetTexCoordGen), 1u);  // generator 1 reads TEX1

    // SetupTevs sends the textured stage, ProcessTextureState without texturing overwrites it with
    // vertex colour, and the next SetupTevs has to restore it. If the fallback failed to change
    // the key, that last call would see its own key still in force and skip the stages. Type 0 is
    // included because a "no programme" marker of 0 would look just like it.
    for (u32 type : {1u, 0u}) {
        Scene::SetupTevs(type, 0x01, passes);
        Scene::ProcessTextureState(0x01, passes, false, type);
        capture->Take();
        EXPECT_EQ(capture->State().tev[0].colorIn[3], u32{GX_CC_RASC});
        Scene::SetupTevs(type, 0x01, passes);
        capture->Take();
        EXPECT_EQ(capture->State().tev[0].colorIn[1], u32{GX_CC_TEXC}) << type;
    }
}

// A 32-bit palette: two palette stages merge the lookups in register 2 and the modulate stage reads it;
// the texture takes two maps and two palette tables, the second 32-byte aligned after the first.
TEST_F(MaterialStateTest, ThirtyTwoBitPaletteAsTwoTables) {
    // Index format 9 with palette format 6 is the pair that Is32BitPalettePass recognises; the
    // assertion below stops the test early if it does not.
    const s32 clut = Texture("clut32", 9, 16, 8, 6);
    passes[0] = Pass(clut);
    passes[1] = Pass(Texture("plain", 6, 16, 16));
    ASSERT_TRUE(Is32BitPalettePass(passes[0]));
    Scene::SetupTevs(1, 0x01, passes);
    capture->Take();
    const GxState& s = capture->State();
    // Two palette stages for pass 0 plus type 1's single modulate stage.
    EXPECT_EQ(s.numTevStages, 3u);
    EXPECT_EQ(ColourIn(s.tev[0]), In(GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_ZERO));
    EXPECT_EQ(ColourIn(s.tev[1]), In(GX_CC_ZERO, GX_CC_KONST, GX_CC_TEXC, GX_CC_C2));
    // The second palette stage adds only colour; it passes register 2's alpha on, or the alpha
    // found by the first stage would be lost when the result is written back there.
    EXPECT_EQ(AlphaIn(s.tev[1]), In(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_A2));
    EXPECT_EQ(s.tev[0].colorOp[4], u32{GX_TEVREG2});
    EXPECT_EQ(s.tev[1].alphaOp[4], u32{GX_TEVREG2});
    EXPECT_EQ(Order(s.tev[0]), (std::array<u32, 3>{0, 0, 0xFF}));
    EXPECT_EQ(Order(s.tev[1]), (std::array<u32, 3>{0, 1, 0xFF}));
    EXPECT_EQ((std::array<u32, 4>{s.tev[0].kcsel, s.tev[0].kasel, s.tev[1].kcsel, s.tev[1].kasel}),
              (std::array<u32, 4>{GX_TEV_KCSEL_K0, GX_TEV_KASEL_K0_A, GX_TEV_KCSEL_K1, GX_TEV_KASEL_K1_A}));
    // An IA8 lookup returns intensity in red, green and blue, and alpha in alpha. Swap table 1
    // (red, alpha, red, alpha) turns it into I, A, I, A. Stage 0 multiplies by FF0000FF and keeps
    // red and alpha; stage 1 multiplies by 00FFFF00 and adds green and blue. The first table thus
    // holds red and alpha of the 32-bit colour, the second blue and green.
    EXPECT_EQ(s.tev[0].texSwap, 1u);
    EXPECT_EQ(s.tev[1].texSwap, 1u);
    EXPECT_EQ(s.kColor[0], 0xFF0000FFu);
    EXPECT_EQ(s.kColor[1], 0x00FFFF00u);
    EXPECT_EQ((std::array<u32, 4>{s.swapTable[1][0], s.swapTable[1][1], s.swapTable[1][2], s.swapTable[1][3]}),
              (std::array<u32, 4>{GX_CH_RED, GX_CH_ALPHA, GX_CH_RED, GX_CH_ALPHA}));
    EXPECT_EQ(ColourIn(s.tev[2]), In(GX_CC_ZERO, GX_CC_C2, GX_CC_RASC, GX_CC_ZERO));
    EXPECT_EQ(AlphaIn(s.tev[2]), In(GX_CA_ZERO, GX_CA_A2, GX_CA_RASA, GX_CA_ZERO));
    EXPECT_EQ(Order(s.tev[2]), (std::array<u32, 3>{0xFF, 0xFF, GX_COLOR0A0}));
    // The key holds the shader type in its low bits, and pass 0's 32-bit palette sets bit 16. Type
    // 1 over an ordinary texture has another key, so the two programmes cannot be mistaken for
    // each other.
    EXPECT_EQ(LastMaterial_ShaderType, 1u | (1u << 16));
    EXPECT_EQ(LastPrim_Type, PT_32BITCLUT);

    Scene::ProcessTextureState(0x03, passes, true, 1);
    capture->Take();
    const EngineTexture& t = Entry(clut);
    const u32 table = Phys(t.PalTexture[0].memory_address);
    EXPECT_EQ(s.tlut[0].tablePhys, table);
    // 256 entries of 2 bytes fill 512 bytes, already a multiple of 32, so the second table follows
    // without a gap.
    EXPECT_EQ(s.tlut[1].tablePhys, table + 512);
    for (u32 i = 0; i < 2; ++i) {
        EXPECT_EQ(s.tlut[i].format, u32{GX_TL_IA8});
        EXPECT_EQ(s.tlut[i].entries, 256u);
        // Both maps show the same index image and differ only in the palette they name, so each
        // texel is looked up once in each half.
        EXPECT_EQ(s.texMap[i].imagePhys, Phys(t.memory_address));
        EXPECT_EQ(s.texMap[i].format, u32{GX_TF_C8});
        EXPECT_EQ(s.texMap[i].tlutName, i);
    }
    EXPECT_EQ(s.texMap[2].imagePhys, Phys(Entry(passes[1].tex_handle).memory_address));  // the next pass follows

    // The same shader over the same palette passes: no stage is sent again.
    Scene::SetupTevs(1, 0x01, passes);
    const auto again = capture->Take();
    EXPECT_EQ(Count(again, GxCall::SetTevColorIn) + Count(again, GxCall::SetTevOrder) + Count(again, GxCall::SetNumTevStages), 0u);
    EXPECT_EQ(Count(again, GxCall::SetNumTexGens), 1u);
    // Pass 0's two maps move pass 1 of type 3 to map 2.
    Scene::SetupTevs(3, 0x03, passes);
    capture->Take();
    // Stage 0 of type 3 is still the lookup of pass 1, now on map 2 because maps 0 and 1 belong to
    // pass 0. The total of five is type 3's three stages plus the two for the palette.
    EXPECT_EQ(capture->State().tev[0].order[1], 2u);
    EXPECT_EQ(capture->State().numTevStages, 5u);
}

// Type 19: one stage with the debug view, two without the filter, else six whose five taps sum to 255;
// the four offset matrices are loaded by index and filled with the bias over pass 2's size.
TEST_F(MaterialStateTest, DepthOfFieldComposite) {
    PlainPasses();  // pass 2 is 64 x 32
    gShowDOFDebug = true;
    Scene::SetupTevs(19, 0x07, passes);
    capture->Take();
    EXPECT_EQ(capture->State().numTevStages, 1u);
    EXPECT_EQ(AlphaIn(capture->State().tev[0]), In(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO));
    gShowDOFDebug = false;
    g_DOF_gaussian_downsample = false;
    Reset();
    Scene::SetupTevs(19, 0x07, passes);
    capture->Take();
    EXPECT_EQ(capture->State().numTevStages, 2u);
    EXPECT_EQ(Order(capture->State().tev[1]), (std::array<u32, 3>{2, 2, 0xFF}));

    g_DOF_gaussian_downsample = true;
    // k is the weight of each of the four outer taps, and the centre tap takes 255 - 4k. A
    // coefficient of 0.2 gives 0.2 * 255 = 51 for all five. 0.3 would give 76, and four of those
    // exceed 255, so k is held at 63 and the centre gets 3. A negative coefficient gives 0 and
    // leaves everything to the centre.
    for (const auto& [coef, k] : {std::pair{0.2f, 51u}, std::pair{0.3f, 63u}, std::pair{-1.0f, 0u}}) {
        gBlendCoef = coef;
        Reset();
        Scene::SetupTevs(19, 0x07, passes);
        capture->Take();
        const GxState& s = capture->State();
        EXPECT_EQ(s.numTevStages, 6u);
        // Multiplying by 0x01010101 repeats the weight in all four bytes, so colour and alpha
        // channels share it: 51 becomes 0x33333333.
        EXPECT_EQ(s.kColor[0], k * 0x01010101u) << coef;
        EXPECT_EQ(s.kColor[1], (255 - 4 * k) * 0x01010101u) << coef;
        EXPECT_EQ((s.kColor[1] & 0xFF) + 4 * (s.kColor[0] & 0xFF), 255u);
    }
    const GxState& s = capture->State();
    EXPECT_EQ(s.tev[1].kcsel, u32{GX_TEV_KCSEL_K1});
    // The four outer taps read the same map 2 through coordinates 3 to 6, one for each offset
    // matrix. Stage 1, checked above, is the centre tap with the other konstant.
    for (u32 stage = 2; stage < 6; ++stage) {
        EXPECT_EQ(s.tev[stage].kcsel, u32{GX_TEV_KCSEL_K0});
        EXPECT_EQ(Order(s.tev[stage]), (std::array<u32, 3>{stage + 1, 2, 0xFF}));
    }
    EXPECT_FALSE(s.tev[0].direct);
    EXPECT_EQ(s.tev[0].indirect[2], 2u);  // bias on T
    EXPECT_EQ(s.tev[0].indirect[3], 1u);  // indirect matrix 0
    // The indirect lookup reads map 0 through coordinate 1. Its result shifts the coordinate with
    // which stage 0 samples map 1, as the type 19 row of the programme table shows.
    EXPECT_EQ(s.indOrder[0][0], 1u);
    EXPECT_EQ(s.indOrder[0][1], 0u);
    EXPECT_EQ(s.numIndStages, 1u);
    EXPECT_EQ(LastMaterial_IndirectStages, 1);
    for (u32 n = 3; n < 7; ++n) EXPECT_EQ(s.texGen[n][2], GX_TEXMTX0 + 3 * (n - 3)) << n;
    // Texture matrix k's rows are GX ids 30 + 3k and on; the offsets are in the fourth column.
    EXPECT_FLOAT_EQ(s.mtxRows[30][3], 0.75f / 64);
    // Matrices 0 and 1 shift S by plus and minus 0.75 / 64 in their first rows, 30 and 33.
    // Matrices 2 and 3 shift T by 0.75 / 32 in their second rows, hence 37 and 40, not 36 and 39.
    EXPECT_FLOAT_EQ(s.mtxRows[33][3], -0.75f / 64);
    EXPECT_FLOAT_EQ(s.mtxRows[37][3], 0.75f / 32);
    EXPECT_FLOAT_EQ(s.mtxRows[40][3], -0.75f / 32);
    EXPECT_FLOAT_EQ(s.mtxRows[30][0], 1.0f);
    // Loading the offsets replaced the matrices an earlier primitive may have left. The shadow of
    // -1 names no matrix, so a remembered index cannot match by accident.
    EXPECT_EQ(LastPrim_TexMtxIndx[0], -1);
}

// [SECTION] Texture state

// A YUV texture in pass 0 takes the video path even with texturing off: five stages and three I8 planes.
TEST_F(MaterialStateTest, YuvWithTexturingOff) {
    // A 16 x 8 luma plane of 128 bytes followed by two 8 x 4 chroma planes of 32 bytes each, 192
    // bytes in total.
    std::vector<u8> planes(16 * 8 * 3 / 2, 0x80);
    const s32 yuv = ETM::Register_Texture("movie", 16, 8, planes.data(), nullptr, 0xF, 0, 0, 1, planes.size());
    ASSERT_EQ(Entry(yuv).PSM, 0xF);
    passes[0] = Pass(yuv, 1);
    gEnableTexturing = false;
    // An arbitrary key, so that the check for kTevNone further down proves the video path cleared
    // it.
    LastMaterial_ShaderType = 5;
    Scene::ProcessTextureState(0x01, passes, false, 1);
    capture->Take();
    const GxState& s = capture->State();
    EXPECT_EQ(s.numTevStages, 5u);
    EXPECT_EQ(s.numTexGens, 2u);
    const u32 y = Phys(Entry(yuv).memory_address);
    // The planes lie one after the other in the texture's memory: the second starts at 128 and the
    // third at 160. I8 takes one byte a texel, so size in texels and size in bytes are the same.
    const std::array<u32, 3> place = {y, y + 128, y + 128 + 32};
    for (u32 map = 0; map < 3; ++map) {
        EXPECT_EQ(s.texMap[map].format, u32{GX_TF_I8});
        EXPECT_EQ(s.texMap[map].imagePhys, place[map]);
        EXPECT_EQ(s.texMap[map].width, map == 0 ? 16 : 8);
        EXPECT_EQ(s.texMap[map].height, map == 0 ? 8 : 4);
        EXPECT_EQ(s.texMap[map].wrapS, u32{GX_CLAMP});
        EXPECT_EQ(s.texMap[map].minFilter, u32{GX_LINEAR});
        EXPECT_EQ(s.texMap[map].edgeLod, 0u);
    }
    EXPECT_EQ((std::array<s32, 4>{s.tevColorS10[1][0], s.tevColorS10[1][1], s.tevColorS10[1][2], s.tevColorS10[1][3]}),
              (std::array<s32, 4>{-90, 0, -114, 135}));
    EXPECT_EQ(s.kColor[0], 0x0000E258u);
    EXPECT_EQ(s.kColor[1], 0xB30000B6u);
    EXPECT_EQ(s.kColor[2], 0xFF00FF80u);
    EXPECT_EQ(s.tev[0].alphaOp[0], u32{GX_TEV_SUB});
    // Without clamping the register keeps results below 0 or above 255 for a later stage instead
    // of cutting them off here.
    EXPECT_EQ(s.tev[0].colorOp[3], 0u);  // clamp off
    EXPECT_EQ(s.tev[1].colorOp[2], u32{GX_CS_SCALE_2});
    // The konstant works as a channel selector: where it is FF the stage takes the previous
    // colour, where it is 00 the previous alpha. With K2 read as RGBA, red and blue come from the
    // colour register and green from the alpha register.
    EXPECT_EQ(ColourIn(s.tev[3]), In(GX_CC_APREV, GX_CC_CPREV, GX_CC_KONST, GX_CC_ZERO));
    EXPECT_EQ(s.tev[3].kcsel, u32{GX_TEV_KCSEL_K2});
    EXPECT_EQ(Order(s.tev[4]), (std::array<u32, 3>{0xFF, 0xFF, GX_COLOR0A0}));
    EXPECT_EQ(LastPrim_Type, PT_YUV);
    EXPECT_EQ(LastMaterial_ShaderType, kTevNone);

    // The next ordinary material puts stage 0's konstant selections back.
    gEnableTexturing = true;
    passes[0] = Pass(Texture("after", 6, 8, 8));
    // SetupTevs is not called in between, so it is the texture step itself that has to undo what
    // the video path selected. The state reference s from above shows the new values after the
    // Take.
    Scene::ProcessTextureState(0x01, passes, true, 1);
    capture->Take();
    EXPECT_EQ(s.tev[0].kcsel, u32{GX_TEV_KCSEL_2_8});
    EXPECT_EQ(s.tev[0].kasel, u32{GX_TEV_KASEL_8_8});
    EXPECT_EQ(LastPrim_Type, PT_NORMAL);
}

// Without texturing, without a texture, or with texturing switched off: one stage of vertex colour,
// doubled, and vertex alpha.
TEST_F(MaterialStateTest, UntexturedFallback) {
    const s32 plain = Texture("plain", 6, 8, 8);
    struct Row {
        s32 handle;
        bool texturing, enable;
    };
    // Three ways into the same fallback: the caller asks for no texturing, the global switch is
    // off, or pass 0 has handle 0.
    for (const Row& row : {Row{plain, false, true}, Row{plain, true, false}, Row{0, true, true}}) {
        gEnableTexturing = row.enable;
        passes[0] = Pass(row.handle);
        // Puts a two-stage programme in force first, so the single stage and the zero generators
        // seen afterwards must come from the fallback. No reset is needed between rows, because
        // the fallback clears the key.
        Scene::SetupTevs(2, 0x01, passes);
        Scene::ProcessTextureState(0x01, passes, row.texturing, 2);
        capture->Take();
        const GxState& s = capture->State();
        EXPECT_EQ(s.numTevStages, 1u);
        EXPECT_EQ(s.numTexGens, 0u);
        EXPECT_EQ(ColourIn(s.tev[0]), In(GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC));
        EXPECT_EQ(s.tev[0].colorOp[2], u32{GX_CS_SCALE_2});
        EXPECT_EQ(AlphaIn(s.tev[0]), In(GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA));
        EXPECT_EQ(Order(s.tev[0]), (std::array<u32, 3>{0xFF, 0xFF, GX_COLOR0A0}));
        EXPECT_EQ(LastMaterial_ShaderType, kTevNone);
    }
}

// Filters by texture mode (palettized textures never take the mip-map blend or anisotropy), wrapping and
// the sizes GX is given, the level range and bias.
TEST_F(MaterialStateTest, FiltersWrapAndLod) {
    // Neither 48 nor 20 is a power of two, which is what separates the clamped size from the
    // repeating one further down.
    const s32 rgba = Texture("rgba", 6, 48, 20);
    const s32 ci = Texture("ci", 9, 16, 16, 5);
    struct Row {
        u32 mode;
        u32 min, mag, aniso;      // plain
        u32 ciMin, ciAniso;       // palettized
    };
    // For palettized textures the blend between levels becomes a choice of the nearest level: mode
    // 3 goes from NEAR_MIP_LIN to NEAR_MIP_NEAR, modes 5 to 7 from LIN_MIP_LIN to LIN_MIP_NEAR.
    // The magnifying filter is the same for both kinds. Mode 12, past the known modes, behaves
    // like mode 0.
    const Row rows[] = {
        {0, GX_NEAR, GX_NEAR, GX_ANISO_1, GX_NEAR, GX_ANISO_1},
        {1, GX_LINEAR, GX_LINEAR, GX_ANISO_1, GX_LINEAR, GX_ANISO_1},
        {2, GX_NEAR_MIP_NEAR, GX_NEAR, GX_ANISO_1, GX_NEAR_MIP_NEAR, GX_ANISO_1},
        {3, GX_NEAR_MIP_LIN, GX_LINEAR, GX_ANISO_1, GX_NEAR_MIP_NEAR, GX_ANISO_1},
        {4, GX_LIN_MIP_NEAR, GX_LINEAR, GX_ANISO_1, GX_LIN_MIP_NEAR, GX_ANISO_1},
        {5, GX_LIN_MIP_LIN, GX_LINEAR, GX_ANISO_1, GX_LIN_MIP_NEAR, GX_ANISO_1},
        {6, GX_LIN_MIP_LIN, GX_LINEAR, GX_ANISO_2, GX_LIN_MIP_NEAR, GX_ANISO_1},
        {7, GX_LIN_MIP_LIN, GX_LINEAR, GX_ANISO_4, GX_LIN_MIP_NEAR, GX_ANISO_1},
        {12, GX_NEAR, GX_NEAR, GX_ANISO_1, GX_NEAR, GX_ANISO_1},
    };
    for (const Row& row : rows) {
        u32 min, mag, aniso;
        const EngineMaterialTextureDescriptor plain = Pass(rgba, row.mode);
        Scene::GetGXFiltersFromTextureMode(&plain, min, mag, aniso);
        EXPECT_EQ((std::array<u32, 3>{min, mag, aniso}), (std::array<u32, 3>{row.min, row.mag, row.aniso})) << row.mode;
        const EngineMaterialTextureDescriptor indexed = Pass(ci, row.mode);
        Scene::GetGXFiltersFromTextureMode(&indexed, min, mag, aniso);
        EXPECT_EQ((std::array<u32, 3>{min, mag, aniso}), (std::array<u32, 3>{row.ciMin, row.mag, row.ciAniso})) << row.mode;
    }

    // One descriptor combines the cases: u clamps and v repeats, three levels give a highest level
    // of 2, and the pass bias of 0.5 plus the global -0.25 gives 0.25.
    passes[0] = Pass(rgba, 7);
    passes[0].set_not_wrapping_u(1);
    passes[0].set_NoMipMapLevels(3);
    passes[0].mipmapbias = 0.5f;
    EngineMaterialManager::GlobalMipmapBias = -0.25f;
    passes[1] = Pass(ci, 5);
    passes[1].set_not_wrapping_v(1);
    Scene::ProcessTextureState(0x03, passes, true, 1);
    // Put back at once, since the bias is static and would carry over into other tests; the calls
    // it affected are already in the FIFO.
    EngineMaterialManager::GlobalMipmapBias = 0.0f;
    capture->Take();
    const GXTexObj& a = capture->State().texMap[0];
    EXPECT_EQ(a.width, 48);   // clamped: its own width
    // GX repeats only over power-of-two sizes, so the 20 rows are declared as 32, while the
    // clamped 48 columns keep their width.
    EXPECT_EQ(a.height, 32);  // repeating: the power of two above
    EXPECT_EQ((std::array<u32, 2>{a.wrapS, a.wrapT}), (std::array<u32, 2>{GX_CLAMP, GX_REPEAT}));
    EXPECT_EQ(a.format, u32{GX_TF_RGBA8});
    EXPECT_EQ(a.maxAniso, u32{GX_ANISO_4});
    EXPECT_FLOAT_EQ(a.maxLod, 2.0f);
    EXPECT_FLOAT_EQ(a.lodBias, 0.25f);
    EXPECT_EQ(a.biasClamp, 1u);
    EXPECT_EQ(a.edgeLod, 1u);
    const GXTexObj& b = capture->State().texMap[1];
    EXPECT_EQ(b.format, u32{GX_TF_C8});
    // Palette tables are counted apart from maps: this is map 1, but the first texture that needs
    // a table, so it gets table 0.
    EXPECT_EQ(b.tlutName, 0u);
    EXPECT_EQ(capture->State().tlut[0].format, u32{GX_TL_RGB5A3});
    EXPECT_EQ(capture->State().tlut[0].entries, 256u);
}

// Palette indices and pass bits from the material are bounded: an index past the block, or naming an
// entry never filled, takes the first palette; bits past the eighth pass read no descriptor; an unknown
// palette format is loaded as RGB565.
TEST_F(MaterialStateTest, PaletteIndexAndPassesBounded) {
    // The palette count travels in the flags next to TEXFLAG_PALETTE_COUNT. The assertion on
    // max_palettes confirms the 4 arrived, on which the index cases below depend.
    const s32 multi = Texture("multi", 8, 16, 16, 5, TEXFLAG_PALETTE_COUNT | 4);
    EngineTexture& t = Entry(multi);
    ASSERT_EQ(t.max_palettes, 4);
    // Fills palette 1 only. Palettes 2 and 3 stay inside the block but empty, which gives the case
    // of an index that is in range and still unusable.
    std::vector<u8> second(64, 0x11);
    ASSERT_TRUE(t.SetClut(&t.PalTexture[1], second.data(), 8, 2, 4, TEXFLAG_PALETTE_COUNT));
    struct Row {
        u32 index;
        const EngineTextureMipMap* expected;
        bool traced;
    };
    // Index 1 is filled and used as asked. Index 2 is in range but empty, 9 and 63 lie past the
    // four; these three take palette 0 and leave a trace line.
    for (const Row& row : {Row{1, &t.PalTexture[1], false}, Row{2, &t.PalTexture[0], true}, Row{9, &t.PalTexture[0], true},
                           Row{63, &t.PalTexture[0], true}}) {
        PlatformTraceCapture trace;
        passes[0] = Pass(multi);
        passes[0].set_pal_index(row.index);
        Scene::ProcessTextureState(0x01, passes, true, 1);
        capture->Take();
        EXPECT_EQ(capture->State().tlut[0].tablePhys, Phys(row.expected->memory_address)) << row.index;
        EXPECT_EQ(capture->State().tlut[0].entries, 16u);  // entries of the first palette object
        EXPECT_EQ(trace.Contains("palette " + std::to_string(row.index) + " outside"), row.traced) << row.index;
    }
    EXPECT_EQ(capture->State().texMap[0].format, u32{GX_TF_C4});

    PlatformTraceCapture trace;
    passes[0].set_pal_index(0);
    // Overwrites the registered palette's format with one the loader does not know, since the aim
    // is the loader's fallback and not registration.
    t.PalTexture[0].PSM = 2;
    // 0x301 sets bits 0, 8 and 9. Only pass 0 has a descriptor; reading for bits 8 and 9 would run
    // past the end of the eight-entry array.
    Scene::ProcessTextureState(0x301, passes, true, 1);
    capture->Take();
    EXPECT_TRUE(trace.Contains("Scene::End ... Warning unknown CLUT PSM ... (setting to GX_TL_RGB565) \n"));
    EXPECT_EQ(capture->State().tlut[0].format, u32{GX_TL_RGB565});
    EXPECT_TRUE(trace.Contains("names passes past the 8"));

    // A palettized texture without a palette is drawn untextured rather than with a stale table.
    t.PalTexture[0].memory_address = nullptr;
    Scene::ProcessTextureState(0x01, passes, true, 1);
    capture->Take();
    EXPECT_TRUE(trace.Contains("has no palette"));
    EXPECT_EQ(capture->State().numTevStages, 1u);
}

// Many 32-bit palette passes ask for more stages and maps than GX has: the rest is refused, traced.
TEST_F(MaterialStateTest, StagesAndMapsBounded) {
    const s32 clut = Texture("clut32", 9, 16, 8, 6);
    for (auto& pass : passes) pass = Pass(clut);
    PlatformTraceCapture trace;
    // GX has 16 TEV stages and 8 texture maps. Each of these passes needs two maps, so eight of
    // them ask for 16 and the maps run out after the fourth.
    Scene::SetupTevs(19, 0xFF, passes);
    capture->Take();
    EXPECT_EQ(capture->State().numTevStages, 16u);
    EXPECT_TRUE(trace.Contains("the first 16 sent"));
    Scene::ProcessTextureState(0xFF, passes, true, 19);
    const auto calls = capture->Take();
    // Maps 0 to 7 are loaded and the request for map 8 is the first one refused, which is the
    // number in the trace message.
    EXPECT_EQ(Count(calls, GxCall::LoadTexObj), 8u);
    EXPECT_TRUE(trace.Contains("needs texture map 8 of 8"));
}

// [SECTION] Region-bound textures

class TextureBindingsTest : public MaterialStateTest {
protected:
    void SetUp() override {
        MaterialStateTest::SetUp();
        // Uses the first entry of the global region list and clears it, so flags, surfaces and
        // overlay addresses set by one test do not reach the next.
        region = &RenderRegionManager::RenderRegionList[0];
        *region = RenderRegion{};
        region->Width = 640;
        region->Height = 480;
    }
    void TearDown() override {
        // The tile globals go back before the base class ends the scene, because a tiled test may
        // leave g_tile past its range.
        gNumTiles = 4;
        g_tile = 0;
        MaterialStateTest::TearDown();
    }
    // Makes a texture whose image has to come from the region: it has no memory of its own, and
    // bind_state 1 marks a copy as due, while 3 means current. The texture is either generated or
    // locked in video memory, never both. Pass 0 is replaced on each call, so a test that binds
    // several textures processes the newest one.
    EngineTexture& Bound(const char* name, u32 psm, u16 w, u16 h, u32 bindFlags, bool generated) {
        EngineTexture& t = Entry(Texture(name, psm, w, h));
        t.memory_address = nullptr;
        t.bind_flags = static_cast<u16>(bindFlags);
        t.bind_state = 1;
        t.region_togeneratefrom = region;
        t.generated_from_region = generated;
        t.permanently_locked_invram = !generated;
        passes[0] = Pass(ETM::HandleOf(&t));
        return t;
    }
    // Arguments of the first call of that kind, or an empty vector if there was none; a comparison
    // with a filled list then fails instead of reading nothing.
    std::vector<u32> Args(const std::vector<Call>& calls, GxCall which) {
        for (const Call& c : calls) {
            if (c.call == which) return c.args;
        }
        return {};
    }

    RenderRegion* region = nullptr;
};

// A generated texture's rectangle is clamped into the frame buffer and copied from even coordinates; the
// box filter halves a rectangle at least twice the texture's size. Refreshed once until reset.
TEST_F(TextureBindingsTest, GeneratedCopies) {
    EngineTexture& half = Bound("half", 6, 32, 32, 0x10, true);
    // The rectangle is twice the texture's size in both directions, so the copy is made 32 x 32
    // with the box filter on, the final 1 in the copy destination. The negative x is clamped to 0.
    half.region_rect = S_RECT{-3, 601, 64, 64};
    Scene::ProcessTextureBindingsState(0x01, passes);
    auto calls = capture->Take();
    EXPECT_EQ(Args(calls, GxCall::SetTexCopySrc), (std::vector<u32>{0, 528, 64, 64}));
    EXPECT_EQ(Args(calls, GxCall::SetTexCopyDst), (std::vector<u32>{32, 32, 6, 1}));
    EXPECT_EQ(Args(calls, GxCall::CopyTex), (std::vector<u32>{Phys(Scene::TextureCopyBuffer), 1}));
    // The clamped rectangle is written back to the texture, not just used for this one copy.
    EXPECT_EQ(half.region_rect.x, 0);
    EXPECT_EQ(half.region_rect.y, 528);
    EXPECT_EQ(half.memory_address, Scene::TextureCopyBuffer);
    EXPECT_EQ(half.bind_state, 3);
    EXPECT_EQ(LastPrim_FrameMask, 0u);
    // The state is now 3, so the same call with the same passes must not copy again.
    Scene::ProcessTextureBindingsState(0x01, passes);
    EXPECT_EQ(Count(capture->Take(), GxCall::CopyTex), 0u);

    EngineTexture& same = Bound("same", 4, 64, 64, 0x01, true);  // a depth copy of a 16-bit texture
    // Odd coordinates go down to the even ones below, 7 and 5 to 6 and 4. Rectangle and texture
    // are the same size here, so the filter stays off. The depth flag also selects the separate
    // depth buffer as the destination.
    same.region_rect = S_RECT{7, 5, 64, 64};
    Scene::ProcessTextureBindingsState(0x01, passes);
    calls = capture->Take();
    EXPECT_EQ(Args(calls, GxCall::SetTexCopySrc), (std::vector<u32>{6, 4, 64, 64}));
    EXPECT_EQ(Args(calls, GxCall::SetTexCopyDst), (std::vector<u32>{64, 64, GX_TF_Z16, 0}));
    EXPECT_EQ(Args(calls, GxCall::CopyTex), (std::vector<u32>{Phys(Scene::ZTextureCopyBuffer), 0}));
    // Bound for depth through the registry, the texture already carries its depth format.
    EngineTexture& depth = Bound("depth", 6, 64, 64, 0, true);
    ASSERT_EQ(ETM::Bind_Texture(passes[0].tex_handle, 0, 64, 64, 6, nullptr, 0x01), 1);
    Scene::ProcessTextureBindingsState(0x01, passes);
    EXPECT_EQ(Args(capture->Take(), GxCall::SetTexCopyDst), (std::vector<u32>{64, 64, GX_TF_Z24X8, 1}));  // the whole region, ten times its size
    EXPECT_EQ(depth.bind_state, 3);

    // An overlay region's texture takes the overlay's buffer, copied only while the overlay is drawn.
    EngineTexture& overlay = Bound("overlay", 6, 32, 32, 0, true);
    u8* overlayMemory = static_cast<u8*>(harness.Heap().Alloc(64, "overlay", 0, 32, 0));
    region->m_dFlags = 0x1000;
    region->overlay_memory_address = overlayMemory;
    // No overlay is being drawn, so the copy is skipped, yet the texture is pointed at the
    // overlay's memory and marked current.
    Scene::ProcessTextureBindingsState(0x01, passes);
    EXPECT_EQ(Count(capture->Take(), GxCall::CopyTex), 0u);
    EXPECT_EQ(overlay.memory_address, overlayMemory);
    EXPECT_EQ(overlay.bind_state, 3);
}

// A surface copy of a 2 x 2 tiled region: each tile writes its quarter of the 32-bit image; the texture
// is current after the last tile. Without a surface nothing is copied and the state stays.
TEST_F(TextureBindingsTest, TiledSurfaceCopy) {
    u8* surfaceMemory = static_cast<u8*>(harness.Heap().Alloc(64, "surface", 0, 32, 0));
    sRenderSurfaceEntry surface{};
    surface.m_pColourBufferMem = surfaceMemory;
    region->m_dFlags = 0x800;
    region->pSurfaceInfoMSAA = &surface;
    EngineTexture& t = Bound("tiles", 6, 640, 480, 0x20, false);
    gNumTiles = 4;
    // RGBA8 is stored in 4 x 4 blocks of 64 bytes, so moving right by 320 pixels skips 80 blocks,
    // 5120 bytes. Moving down 240 rows skips 240 * 640 * 4 = 614400 bytes. The last tile adds
    // both, 619520.
    const u32 offsets[4] = {0, 320 * 16, 240 * 640 * 4, 320 * 16 + 240 * 640 * 4};
    EXPECT_EQ(offsets[3], 619520u);
    // The loop variable is the engine's own tile global, so each pass of the loop is seen as the
    // next tile. It ends at 4 and is set back to 0 before the final case.
    for (g_tile = 0; g_tile < 4; ++g_tile) {
        t.bind_state = g_tile == 0 ? 1 : t.bind_state;
        Scene::ProcessTextureBindingsState(0x01, passes);
        const auto calls = capture->Take();
        EXPECT_EQ(Args(calls, GxCall::CopyTex), (std::vector<u32>{Phys(surfaceMemory) + offsets[g_tile], 1})) << g_tile;
        // The destination is declared with the full image size although a tile covers a quarter,
        // so that rows of blocks are spaced for the whole image.
        EXPECT_EQ(Args(calls, GxCall::SetTexCopyDst), (std::vector<u32>{640, 480, 6, 1}));
        // The texture must stay at 1 through the first three tiles; marking it current earlier
        // would leave the remaining quarters uncopied.
        EXPECT_EQ(t.bind_state, g_tile == 3 ? 3 : 1) << g_tile;
    }
    EXPECT_EQ(capture->State().zMode[1], u32{GX_ALWAYS});
    // The copy changes the depth mode, and the shadow has to follow, or the next material would
    // compare itself with a mode that GX no longer holds.
    EXPECT_EQ(LastMaterial_ZMode.func, u32{GX_ALWAYS});

    region->pSurfaceInfoMSAA = nullptr;
    t.bind_state = 1;
    g_tile = 0;
    Scene::ProcessTextureBindingsState(0x01, passes);
    EXPECT_EQ(Count(capture->Take(), GxCall::CopyTex), 0u);
    // Leaving the state at 1 keeps the copy due, so it can still be made once the region has a
    // surface.
    EXPECT_EQ(t.bind_state, 1);
}

using TextureBindingsDeathTest = TextureBindingsTest;

// Copies the buffers cannot hold, and copy formats that have no depth form, stop the system.
TEST_F(TextureBindingsDeathTest, FatalCopies) {
    Bound("huge", 6, 1024, 1024, 0, true);
    // EXPECT_DEATH runs the call in a child process. The parent's state is untouched, so the same
    // fixture can go on to the next fatal case.
    EXPECT_DEATH(Scene::ProcessTextureBindingsState(0x01, passes), "TextureCopyBuffer is too small");
    region->Width = 700;
    Bound("wide", 6, 64, 64, 0, false);
    EXPECT_DEATH(Scene::ProcessTextureBindingsState(0x01, passes), "TextureCopyBuffer is too small");
    // Back to a width that fits, so that the only thing left to stop the system below is the copy
    // format.
    region->Width = 640;
    Bound("i8depth", 1, 64, 64, 0x01, true);
    EXPECT_DEATH(Scene::ProcessTextureBindingsState(0x01, passes), "cannot be copied");
}

// [SECTION] Through a frame

// Two textured materials drawn in one frame: each display list is called under its own material's state
// (alpha reference twice the value, at most 255; blending; the stage count of its shader type).
TEST(MaterialStateFrame, EachMaterialsStateBeforeItsRecords) {
    Testing::FrameHarness harness;
    ETM::ResetForTests();
    EngineMaterialManager::ResetForTests();
    ASSERT_EQ(ETM::Init(&harness.Heap(), &harness.Heap()), 1);
    EngineMaterialManager::Init(&harness.Heap());
    // Set to a known mode because the setting is global; it is given another value again at the
    // end of the test.
    Scene::s_AntiAlias = ANTIALIAS_NONE;
    std::vector<u8> texels(16 * 16 * 4, 0);
    const s32 ta = ETM::Register_Texture("a", 16, 16, texels.data(), nullptr, 6, 0, 0, 1, texels.size());
    const s32 tb = ETM::Register_Texture("b", 16, 16, texels.data(), nullptr, 6, 0, 0, 1, texels.size());
    const s16 a = EngineMaterialManager::_Register_Material(ta, 2, 0, 0, "a");
    const s16 b = EngineMaterialManager::_Register_Material(tb, 2, 0, 0, "b");
    // Shader type 2 reads two textures, so material a gets b's texture as its second pass.
    EngineMaterialManager::RegisterPassTexture(a, tb, 1);
    EngineMaterial& ma = *EngineMaterialManager::MaterialGetFromId(a);
    EngineMaterial& mb = *EngineMaterialManager::MaterialGetFromId(b);
    ma.pixel_shader_handle = 2;
    mb.pixel_shader_handle = 1;
    // Values are chosen so that each checked field differs between the two: references 192 and
    // 255, source alpha blending against plain addition, and two stages against one.
    for (auto [m, value, mode] : {std::tuple{&ma, 96u, 2u}, std::tuple{&mb, 128u, 26u}}) {
        m->rstate.set_alphatest_enable(1);
        m->rstate.set_alphatest_method(5);
        m->rstate.set_alphatest_value(value);
        m->rstate.set_alpha_mode(mode);
    }
    // Builds an 8 x 8 quad with corners (0,0), (0,8), (8,8), (8,0), in order around the edge. The
    // white vertex colour and the zeroed depth come from the loop and the initialiser.
    const auto quad = [] {
        PRIM_VERTEX v[4] = {};
        for (u32 i = 0; i < 4; ++i) {
            v[i].pos.xyz32[0] = i < 2 ? 0.0f : 8.0f;
            v[i].pos.xyz32[1] = i == 0 || i == 3 ? 0.0f : 8.0f;
            v[i].colour.rgba32 = 0xFFFFFFFFu;
        }
        PRIMITIVE_BUILDER builder;
        builder.Begin(PRIM_FORMAT_POS32 | PRIM_FORMAT_COL32, 0, PBT_DYNAMIC);
        builder.AddQuad(v);
        return builder.End();
    };
    ASSERT_TRUE(harness.Frame([&] {
        Testing::FrameHarness::FullScreenRegion();
        Scene::Add2DPrimitive(a, quad(), 0x8030);
        Scene::Add2DPrimitive(b, quad(), 0x8030);
    }, true));

    // The running values of the three settings checked. The scan updates it at each call and
    // stores a copy whenever a display list is called, so a copy shows what was in force for that
    // list.
    struct Snapshot {
        u32 reference = 0, stages = 0;
        std::array<u32, 4> blend{};
    } state;
    std::vector<Snapshot> drawn;
    for (const Testing::FrameEvent& e : harness.Events()) {
        // Events inside a called display list have a greater depth; skipping them leaves the state
        // set by the frame's own stream, where the list calls themselves also stand.
        if (e.depth != 0) continue;
        // Argument 4 is the second reference, the one that carries the material's value; the first
        // is 0 in a tested material.
        if (e.call == GxCall::SetAlphaCompare) state.reference = e.args[4];
        if (e.call == GxCall::SetNumTevStages) state.stages = e.args[0];
        if (e.call == GxCall::SetBlendMode) state.blend = {e.args[0], e.args[1], e.args[2], e.args[3]};
        if (e.kind == GxEventKind::CallList) drawn.push_back(state);
    }
    ASSERT_EQ(drawn.size(), 2u);
    // Sorting by reference makes the checks independent of which material is drawn first: a with
    // 192 comes before b with 255.
    std::sort(drawn.begin(), drawn.end(), [](const Snapshot& x, const Snapshot& y) { return x.reference < y.reference; });
    EXPECT_EQ(drawn[0].reference, 192u);
    EXPECT_EQ(drawn[0].stages, 2u);
    EXPECT_EQ(drawn[0].blend, (std::array<u32, 4>{GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR}));
    EXPECT_EQ(drawn[1].reference, 255u);
    EXPECT_EQ(drawn[1].stages, 1u);
    EXPECT_EQ(drawn[1].blend, (std::array<u32, 4>{GX_BM_BLEND, GX_BL_ONE, GX_BL_ONE, GX_LO_CLEAR}));
    Scene::s_AntiAlias = ANTIALIAS_MSAA_4X;
    EngineMaterialManager::Close();
    ETM::Close();
}

}  // namespace
