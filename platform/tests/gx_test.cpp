/*
 * Drives the GX calls and reads back what they write, in three ways. With the processor's FIFO set
 * but no GPU attached, calls pile up in console memory and a GxDecoder walks the bytes into events
 * and state, which are compared with the calls. Other tests hand the decoder bytes built by hand,
 * with its state set directly. The rest attach the FIFO to the simulated GPU and watch an event
 * sink or callbacks. GX state is global, so the fixture resets it around each test, and setup
 * calls must precede the draws that depend on them. Plain tests of texture sizes and matrix
 * arithmetic close the set.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_stream.h"
#include "platform/os.h"
#include "platform/sanitizer.h"
#include "platform/vi.h"
#include "testing/report_capture.h"

namespace {

// Float arguments travel in the stream as raw words, so the tests compare bit patterns and not
// values: 1.0f must come back as exactly 0x3F800000. The copy through memcpy is the defined way to
// read a float's bits; a pointer cast would break the aliasing rules.
u32 Bits(f32 f) {
    u32 b;
    std::memcpy(&b, &f, 4);
    return b;
}

// Shifts by 24, 16, 8 and 0 put the high byte first whatever the host's byte order: 0x01020304
// becomes 01 02 03 04. The streams and arrays built by hand need this, because the decoder reads
// multi-byte values as big-endian.
void PutBe32(u8* p, u32 v) {
    for (u32 i = 0; i < 4; ++i) p[i] = static_cast<u8>(v >> (24 - 8 * i));
}

// A copy of one event that owns its arguments and vertices. The event itself only points at them,
// so a test that looks at events after the walk has to keep its own copy. A depth of 1 marks an
// event from inside a display list.
struct Seen {
    GxEventKind kind;
    GxCall call;
    std::vector<u32> args;
    u8 primitive = 0;
    u32 depth = 0;
    std::vector<GxVertex> vertices;
};

// The context must be a std::vector<Seen>, since it arrives as a void pointer and is cast
// unchecked. Vertices are copied for primitives only, and the walk must be one that decodes them:
// where wantsVertices answers Checked or Inline the event has a vertex count but a null vertex
// pointer, and this copy would read through it.
bool Collect(const Platform::GxEvent& e, void* context) {
    Seen seen{e.kind, e.call, std::vector<u32>(e.args, e.args + e.argCount), e.primitive, e.depth, {}};
    if (e.kind == GxEventKind::Primitive) seen.vertices.assign(e.vertices, e.vertices + e.vertexCount);
    static_cast<std::vector<Seen>*>(context)->push_back(seen);
    return true;
}

// A FIFO in console memory that the GPU does not read, so the test decodes what the calls wrote.
class GxTest : public ::testing::Test {
protected:
    // The reset comes first so that nothing an earlier test set, such as a FIFO or a sink, is
    // still in force when this test's FIFO is set up.
    void SetUp() override {
        Platform::GxReset();
        // The 64 bytes beyond the FIFO's size belong to the same allocation, so a write that runs
        // past the end lands in memory the test owns and can inspect.
        memory = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kSize + 64, 32));
        // The guard pattern. FullFifoNeverWritesPastItsEnd looks for these bytes unchanged, so a
        // test that uses the space past kSize must not expect them afterwards.
        std::memset(memory + kSize, 0xEE, 64);
        GXInitFifoBase(&fifo, memory, kSize);
        // Only the processor's side is set. Without a GXSetGPFifo the commands stay between base
        // and writePtr, which is the range Decode walks.
        GXSetCPUFifo(&fifo);
    }
    void TearDown() override { Platform::GxReset(); }

    // Walks everything written since the FIFO's base, each time from the start, so a second call
    // sees the same commands again. The false argument says the data is complete, which makes a
    // half-written command an error and not something to wait for. The caller passes the decoder
    // in when it wants to look at the state left behind.
    std::vector<Seen> Decode(GxDecoder& decoder, bool expectOk = true) {
        std::vector<Seen> seen;
        const GxDecoder::Result result = decoder.Walk(fifo.base, static_cast<u32>(fifo.writePtr - fifo.base), false, Collect, &seen);
        EXPECT_EQ(result.ok, expectOk) << result.error;
        return seen;
    }
    // For tests that need the events alone. The decoder starts fresh, so vertex descriptors and
    // formats have to be in the same FIFO as the draws that use them.
    std::vector<Seen> Decode() {
        GxDecoder decoder;
        return Decode(decoder);
    }

    // Big enough for a whole test's commands at once: this FIFO has no GPU to drain it, and once
    // full it would drop writes. TheGpuReadsWhatWasFlushed also places a second FIFO in its upper
    // half, at 0x2000.
    static constexpr u32 kSize = 0x4000;
    u8* memory = nullptr;
    GXFifoObj fifo{};
};

// Each call comes back from the stream as itself with its arguments, and every call of the record
// table has a case here.
TEST_F(GxTest, EveryCallDecodesBack) {
    // Twelve pairs of bytes and seven filter bytes, which the copy filter record packs four to a
    // word: the pairs (3, 2) and (9, 6) become 0x03020906. The seventh filter byte leaves the last
    // word short, and it is filled with zero: 12, 8, 4 become 0x0C080400.
    static const u8 pattern[12][2] = {{3, 2}, {9, 6}, {3, 10}, {3, 2}, {9, 6}, {3, 10}, {9, 2}, {3, 6}, {9, 10}, {9, 2}, {3, 6}, {9, 10}};
    static const u8 vfilter[7] = {4, 8, 12, 16, 12, 8, 4};
    static const f32 ind[2][3] = {{0.5f, 0, 0}, {0, 0.5f, 0}};
    Mtx m;
    // A translation has a different value in each row's fourth column, so a record that mixed rows
    // and columns would not match. The position load carries all twelve values row by row, the
    // normal load leaves the fourth column out.
    PSMTXTrans(m, 1.0f, 2.0f, 3.0f);
    Mtx44 p{};
    p[0][0] = 2.0f;
    p[3][3] = 1.0f;
    GXLightObj light{};
    // Only the colour is set, so the light's sixteen words are zero but for the fourth,
    // 0x01020304. The check of bytes[13] further down relies on this: byte 12 is red (1) and byte
    // 13 green (2).
    GXInitLightColor(&light, GXColor{1, 2, 3, 4});
    GXTexObj tex;
    GXInitTexObj(&tex, memory, 64, 32, GX_TF_RGBA8, GX_CLAMP, GX_REPEAT, FALSE);
    GXTlutObj tlut;
    GXInitTlutObj(&tlut, memory, GX_TL_RGB565, 16);
    // Pointers go into the stream as console addresses, so the expected arguments hold this value
    // and not the host pointer.
    const u32 phys = Platform::GxHostToPhys(memory);
    // The translation matrix row by row as float bits. The 2 x 4 texture matrix case uses the
    // first eight words and then four zeros: its record has the same length as a 3 x 4 one, with
    // the third row blank.
    const u32 mt[12] = {Bits(1), 0, 0, Bits(1), 0, Bits(1), 0, Bits(2), 0, 0, Bits(1), Bits(3)};

    // One call, the record it must produce and that record's argument words. Signed arguments are
    // compared as their 32-bit two's complement, so -2 is expected as 0xFFFFFFFE, and colours as
    // one word with red in the high byte.
    struct Case {
        std::function<void()> call;
        GxCall expected;
        std::vector<u32> args;
    };
    // The cases run in this order against one GX state and one FIFO. Each must write exactly one
    // record, since events are matched to cases by position. The display list call has a size of
    // 0, so the walk finds nothing inside it and no extra events appear. A new call needs a case
    // here, or the coverage loop below fails.
    const std::vector<Case> cases = {
        {[] { GXSetDrawSync(0x8001); }, GxCall::SetDrawSync, {0x8001}},
        {[] { GXSetDrawDone(); }, GxCall::SetDrawDone, {}},
        {[&] { GXCallDisplayList(memory, 0); }, GxCall::CallDisplayList, {phys, 0}},
        {[] { GXInvalidateVtxCache(); }, GxCall::InvalidateVtxCache, {}},
        {[] { GXInvalidateTexAll(); }, GxCall::InvalidateTexAll, {}},
        {[] { GXPixModeSync(); }, GxCall::PixModeSync, {}},
        {[] { GXClearVtxDesc(); }, GxCall::ClearVtxDesc, {}},
        {[] { GXSetVtxDesc(GX_VA_POS, GX_INDEX16); }, GxCall::SetVtxDesc, {GX_VA_POS, GX_INDEX16}},
        {[] { GXSetVtxAttrFmt(2, GX_VA_TEX0, GX_TEX_ST, GX_S16, 12); }, GxCall::SetVtxAttrFmt, {2, GX_VA_TEX0, GX_TEX_ST, GX_S16, 12}},
        {[&] { GXSetArray(GX_VA_CLR0, memory, 4); }, GxCall::SetArray, {GX_VA_CLR0, phys, 4}},
        {[&] { GXSetProjection(p, GX_ORTHOGRAPHIC); }, GxCall::SetProjection, {Bits(2), 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, Bits(1), GX_ORTHOGRAPHIC}},
        {[&] { GXLoadPosMtxImm(m, 3); }, GxCall::LoadPosMtxImm, {3, Bits(1), 0, 0, Bits(1), 0, Bits(1), 0, Bits(2), 0, 0, Bits(1), Bits(3)}},
        {[&] { GXLoadNrmMtxImm(m, 3); }, GxCall::LoadNrmMtxImm, {3, Bits(1), 0, 0, 0, Bits(1), 0, 0, 0, Bits(1)}},
        {[&] { GXLoadTexMtxImm(m, GX_TEXMTX7, GX_MTX2x4); }, GxCall::LoadTexMtxImm, {GX_TEXMTX7, GX_MTX2x4, mt[0], mt[1], mt[2], mt[3], mt[4], mt[5], mt[6], mt[7], 0, 0, 0, 0}},
        {[&] { GXLoadLightObjImm(&light, 0x4); }, GxCall::LoadLightObjImm, {4, 0, 0, 0, 0x01020304, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {[] { GXSetCurrentMtx(6); }, GxCall::SetCurrentMtx, {6}},
        {[] { GXSetViewport(0, 0, 640, 448, 0, 1); }, GxCall::SetViewport, {0, 0, Bits(640), Bits(448), 0, Bits(1)}},
        {[] { GXSetScissor(1, 2, 3, 4); }, GxCall::SetScissor, {1, 2, 3, 4}},
        {[] { GXSetScissorBoxOffset(-2, 5); }, GxCall::SetScissorBoxOffset, {static_cast<u32>(-2), 5}},
        {[] { GXSetCullMode(GX_CULL_BACK); }, GxCall::SetCullMode, {GX_CULL_BACK}},
        {[] { GXSetClipMode(GX_CLIP_DISABLE); }, GxCall::SetClipMode, {GX_CLIP_DISABLE}},
        {[] { GXSetCoPlanar(TRUE); }, GxCall::SetCoPlanar, {1}},
        {[] { GXSetNumTexGens(2); }, GxCall::SetNumTexGens, {2}},
        {[] { GXSetTexCoordGen2(1, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX7, TRUE, GX_PTTEXMTX18); }, GxCall::SetTexCoordGen, {1, GX_TG_MTX2x4, GX_TG_NRM, GX_TEXMTX7, 1, GX_PTTEXMTX18}},
        {[] { GXEnableTexOffsets(3, TRUE, FALSE); }, GxCall::EnableTexOffsets, {3, 1, 0}},
        {[] { GXSetLineWidth(6, GX_TO_ZERO); }, GxCall::SetLineWidth, {6, GX_TO_ZERO}},
        {[] { GXSetPointSize(6, GX_TO_ONE); }, GxCall::SetPointSize, {6, GX_TO_ONE}},
        {[] { GXSetNumChans(1); }, GxCall::SetNumChans, {1}},
        {[] { GXSetChanCtrl(GX_COLOR0A0, TRUE, GX_SRC_REG, GX_SRC_VTX, 3, GX_DF_CLAMP, GX_AF_NONE); }, GxCall::SetChanCtrl, {GX_COLOR0A0, 1, GX_SRC_REG, GX_SRC_VTX, 3, GX_DF_CLAMP, GX_AF_NONE}},
        {[] { GXSetChanAmbColor(GX_COLOR0, GXColor{1, 2, 3, 4}); }, GxCall::SetChanAmbColor, {GX_COLOR0, 0x01020304}},
        {[] { GXSetChanMatColor(GX_COLOR1, GXColor{5, 6, 7, 8}); }, GxCall::SetChanMatColor, {GX_COLOR1, 0x05060708}},
        {[] { GXSetNumTevStages(3); }, GxCall::SetNumTevStages, {3}},
        {[] { GXSetTevOrder(1, 0, 0, GX_COLOR0A0); }, GxCall::SetTevOrder, {1, 0, 0, GX_COLOR0A0}},
        {[] { GXSetTevOp(0, GX_PASSCLR); }, GxCall::SetTevOp, {0, GX_PASSCLR}},
        {[] { GXSetTevColorIn(2, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV); }, GxCall::SetTevColorIn, {2, GX_CC_ZERO, GX_CC_TEXC, GX_CC_KONST, GX_CC_CPREV}},
        {[] { GXSetTevAlphaIn(2, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV); }, GxCall::SetTevAlphaIn, {2, GX_CA_ZERO, GX_CA_TEXA, GX_CA_KONST, GX_CA_APREV}},
        {[] { GXSetTevColorOp(2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, TRUE, GX_TEVPREV); }, GxCall::SetTevColorOp, {2, GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_2, 1, GX_TEVPREV}},
        {[] { GXSetTevAlphaOp(2, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_1, FALSE, GX_TEVREG2); }, GxCall::SetTevAlphaOp, {2, GX_TEV_SUB, GX_TB_ADDHALF, GX_CS_SCALE_1, 0, GX_TEVREG2}},
        {[] { GXSetTevColor(GX_TEVREG0, GXColor{9, 8, 7, 6}); }, GxCall::SetTevColor, {GX_TEVREG0, 0x09080706}},
        {[] { GXSetTevColorS10(GX_TEVREG1, GXColorS10{-1, 2, 3, 4}); }, GxCall::SetTevColorS10, {GX_TEVREG1, static_cast<u32>(-1), 2, 3, 4}},
        {[] { GXSetTevKColor(GX_KCOLOR2, GXColor{0x55, 0x55, 0x55, 0x55}); }, GxCall::SetTevKColor, {GX_KCOLOR2, 0x55555555}},
        {[] { GXSetTevKColorSel(0, GX_TEV_KCSEL_K0); }, GxCall::SetTevKColorSel, {0, 0x0C}},
        {[] { GXSetTevKAlphaSel(0, GX_TEV_KASEL_K0_A); }, GxCall::SetTevKAlphaSel, {0, 0x1C}},
        {[] { GXSetTevSwapMode(1, GX_TEV_SWAP2, GX_TEV_SWAP2); }, GxCall::SetTevSwapMode, {1, 2, 2}},
        {[] { GXSetTevSwapModeTable(GX_TEV_SWAP1, GX_CH_RED, GX_CH_RED, GX_CH_RED, GX_CH_ALPHA); }, GxCall::SetTevSwapModeTable, {1, 0, 0, 0, 3}},
        {[] { GXSetTevDirect(4); }, GxCall::SetTevDirect, {4}},
        {[] { GXSetTevIndirect(1, 0, 0, 0, 1, 0, 0, FALSE, FALSE, 0); }, GxCall::SetTevIndirect, {1, 0, 0, 0, 1, 0, 0, 0, 0, 0}},
        {[] { GXSetNumIndStages(1); }, GxCall::SetNumIndStages, {1}},
        {[] { GXSetIndTexOrder(0, 1, 2); }, GxCall::SetIndTexOrder, {0, 1, 2}},
        {[&] { GXSetIndTexMtx(0, ind, -3); }, GxCall::SetIndTexMtx, {0, Bits(0.5f), 0, 0, 0, Bits(0.5f), 0, static_cast<u32>(-3)}},
        {[] { GXSetIndTexCoordScale(0, GX_ITS_1, GX_ITS_1); }, GxCall::SetIndTexCoordScale, {0, 0, 0}},
        {[&] { GXLoadTexObj(&tex, 1); }, GxCall::LoadTexObj, {1, phys, 64, 32, GX_TF_RGBA8, GX_CLAMP, GX_REPEAT, 0, GX_LINEAR, GX_LINEAR, 0, 0, 0, 0, 1, 0, 0}},
        {[&] { GXLoadTlut(&tlut, 3); }, GxCall::LoadTlut, {3, phys, GX_TL_RGB565, 16}},
        {[] { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_COPY); }, GxCall::SetBlendMode, {1, 4, 5, 3}},
        {[] { GXSetAlphaCompare(GX_GEQUAL, 0, GX_AOP_AND, GX_LEQUAL, 255); }, GxCall::SetAlphaCompare, {GX_GEQUAL, 0, GX_AOP_AND, GX_LEQUAL, 255}},
        {[] { GXSetZMode(TRUE, GX_ALWAYS, FALSE); }, GxCall::SetZMode, {1, GX_ALWAYS, 0}},
        {[] { GXSetZCompLoc(TRUE); }, GxCall::SetZCompLoc, {1}},
        {[] { GXSetZTexture(GX_ZT_DISABLE, GX_TF_Z24X8, 0); }, GxCall::SetZTexture, {0, 0x16, 0}},
        {[] { GXSetDstAlpha(FALSE, 7); }, GxCall::SetDstAlpha, {0, 7}},
        {[] { GXSetColorUpdate(TRUE); }, GxCall::SetColorUpdate, {1}},
        {[] { GXSetAlphaUpdate(FALSE); }, GxCall::SetAlphaUpdate, {0}},
        {[] { GXSetDither(TRUE); }, GxCall::SetDither, {1}},
        {[] { GXSetFog(GX_FOG_LIN, 1, 2, 3, 4, GXColor{1, 1, 1, 1}); }, GxCall::SetFog, {GX_FOG_LIN, Bits(1), Bits(2), Bits(3), Bits(4), 0x01010101}},
        {[] { GXSetPixelFmt(GX_PF_RGBA6_Z24, GX_ZC_LINEAR); }, GxCall::SetPixelFmt, {GX_PF_RGBA6_Z24, 0}},
        {[] { GXSetTexCopySrc(0, 66, 640, 66); }, GxCall::SetTexCopySrc, {0, 66, 640, 66}},
        {[] { GXSetTexCopyDst(640, 66, GX_TF_RGBA8, FALSE); }, GxCall::SetTexCopyDst, {640, 66, 6, 0}},
        {[&] { GXCopyTex(memory, FALSE); }, GxCall::CopyTex, {phys, 0}},
        {[] { GXSetDispCopySrc(0, 0, 640, 448); }, GxCall::SetDispCopySrc, {0, 0, 640, 448}},
        {[] { GXSetDispCopyDst(640, 448); }, GxCall::SetDispCopyDst, {640, 448}},
        {[] { EXPECT_EQ(GXSetDispCopyYScale(1.0f), 448u); }, GxCall::SetDispCopyYScale, {Bits(1)}},
        {[] { GXSetDispCopyGamma(0); }, GxCall::SetDispCopyGamma, {0}},
        {[] { GXSetCopyClamp(GX_CLAMP_TOP | GX_CLAMP_BOTTOM); }, GxCall::SetCopyClamp, {3}},
        {[&] { GXSetCopyFilter(TRUE, pattern, TRUE, vfilter); }, GxCall::SetCopyFilter, {1, 0x03020906, 0x030A0302, 0x0906030A, 0x09020306, 0x090A0902, 0x0306090A, 1, 0x04080C10, 0x0C080400}},
        {[] { GXSetCopyClear(GXColor{0, 0, 0, 0}, 0xFFFFFF); }, GxCall::SetCopyClear, {0, 0xFFFFFF}},
        {[&] { GXCopyDisp(memory, TRUE); }, GxCall::CopyDisp, {phys, 1}},
        {[] { GXSetGPMetric(GX_PERF0_NONE, GX_PERF1_NONE); }, GxCall::SetGPMetric, {GX_PERF0_NONE, GX_PERF1_NONE}},
        {[] { GXClearGPMetric(); }, GxCall::ClearGPMetric, {}},
        {[] { GXDisableBreakPt(); }, GxCall::DisableBreakPt, {}},
    };
    std::set<GxCall> covered;
    // All calls are made before anything is decoded, so the decoder meets them as one stream and
    // its final state is the sum of them.
    for (const Case& c : cases) c.call();
    GxDecoder decoder;
    const std::vector<Seen> seen = Decode(decoder);
    // Fatal on purpose: the loop below indexes both lists with the same number, and a missing or
    // extra event would shift each later comparison or read past the end.
    ASSERT_EQ(seen.size(), cases.size());
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_EQ(seen[i].call, cases[i].expected) << GxCallName(cases[i].expected);
        EXPECT_EQ(seen[i].args, cases[i].args) << GxCallName(cases[i].expected);
        covered.insert(cases[i].expected);
    }
    // Walks the call numbers from 1 up to the first indexed load, so a call added to the
    // enumeration in that range without a case is reported by name. The indexed loads are not
    // records of this kind and have their own test.
    for (u32 call = 1; call < static_cast<u32>(GxCall::LoadPosMtxIndx); ++call) {
        EXPECT_TRUE(covered.count(static_cast<GxCall>(call))) << GxCallName(static_cast<GxCall>(call)) << " has no case";
    }
    // The state the decoder keeps follows the calls.
    EXPECT_EQ(decoder.state.tev[2].colorIn[2], static_cast<u32>(GX_CC_KONST));
    EXPECT_EQ(decoder.state.kColor[2], 0x55555555u);
    EXPECT_EQ(decoder.state.vfilter[3], 16);
    EXPECT_EQ(decoder.state.samplePattern[1][0], 9);
    // Matrix memory is counted in rows: the position matrix loaded at 3 fills rows 3 to 5, and
    // column 3 of its first row is the x translation, 1.
    EXPECT_EQ(decoder.state.mtxRows[3][3], 1.0f);
    EXPECT_EQ(decoder.state.texMap[1].width, 64);
    EXPECT_EQ(decoder.state.lastToken, 0x8001);
    // The light was loaded with the mask 0x4, which is bit 2 and so light 2. Byte 13 is the green
    // of the colour 1, 2, 3, 4.
    EXPECT_EQ(decoder.state.lights[2].bytes[13], 2);
}

// Immediate vertices come back with the attribute formats declared for their vertex format.
TEST_F(GxTest, ImmediateVerticesDecodeByTheirFormat) {
    // The descriptor says which attributes each vertex has and the format says how each is stored.
    // Both must be in the stream before the draw, because the vertex bytes have no tags of their
    // own and cannot be split up without them.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(1, GX_VA_TEX0, GX_TEX_ST, GX_F32, 0);
    GXBegin(GX_QUADS, 1, 4);
    const f32 corners[4][2] = {{0, 0}, {0, 448}, {640, 448}, {640, 0}};
    // Each vertex has to supply its attributes in the GPU's order, position, colour, texture
    // coordinate, whatever the order of the descriptor calls. Dividing by the picture's size gives
    // texture coordinates of exactly 0 or 1, so they can be compared without a tolerance.
    for (const auto& c : corners) {
        GXPosition3f32(c[0], c[1], 1.0f);
        GXColor4u8(0x10, 0x20, 0x30, 0xFF);
        GXTexCoord2f32(c[0] / 640, c[1] / 448);
    }
    GXEnd();
    const std::vector<Seen> seen = Decode();
    // The seven descriptor and format calls come back first, and the whole quad is a single event
    // after them.
    ASSERT_EQ(seen.back().kind, GxEventKind::Primitive);
    EXPECT_EQ(seen.back().primitive, GX_QUADS);
    ASSERT_EQ(seen.back().vertices.size(), 4u);
    EXPECT_EQ(seen.back().vertices[2].pos[0], 640.0f);
    EXPECT_EQ(seen.back().vertices[2].pos[1], 448.0f);
    EXPECT_EQ(seen.back().vertices[2].pos[2], 1.0f);
    EXPECT_EQ(seen.back().vertices[1].colour[0], 0x102030FFu);
    // The fourth corner is (640, 0), so its s is 640 / 640 = 1.
    EXPECT_EQ(seen.back().vertices[3].tex[0][0], 1.0f);
}

// A display list in the primitive builder's bytes (one quad: float position, RGBA8 colour, 4.12 texture
// coordinates) and one with indexed attributes read from arrays both decode to the same vertices.
TEST_F(GxTest, DisplayListsDecodeDirectAndIndexed) {
    // One block holds everything: the direct list at 0, the indexed list at 96, positions at 128
    // (4 x 12 bytes) and colours at 176 (4 x 4 bytes), ending at 192 of the 256.
    u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(256, 32));
    // The zeros matter as padding. The direct list is 3 + 4 x 20 = 83 bytes but is called with 96,
    // and the indexed one 3 + 4 x 3 = 15 called with 32; the walk passes over zero bytes as
    // commands that do nothing.
    std::memset(block, 0, 256);
    // Direct list: 0x80, count 4, then per vertex x, y, z, rgba, s, t.
    u8* p = block;
    *p++ = GX_QUADS;
    *p++ = 0;
    *p++ = 4;
    const f32 xs[4] = {0, 0, 10, 10};
    const f32 ys[4] = {0, 5, 5, 0};
    // Twenty bytes a vertex with nothing between the fields: 12 of position, 4 of colour, 4 of
    // texture coordinates. The pointer moves on by that amount by hand, so a change of layout must
    // change both.
    for (u32 v = 0; v < 4; ++v) {
        PutBe32(p, Bits(xs[v]));
        PutBe32(p + 4, Bits(ys[v]));
        PutBe32(p + 8, Bits(-1.0f));
        PutBe32(p + 12, 0x808080FFu);
        p[16] = 0x10;  // s = 0x1000 = 1.0
        p[17] = 0x00;
        p[18] = 0x08;  // t = 0x0800 = 0.5
        p[19] = 0x00;
        p += 20;
    }
    // Indexed list: 0x98 (strip, format 1), count 4, per vertex an 8-bit position index and a 16-bit colour index.
    u8* indexed = block + 96;
    u8* q = indexed;
    *q++ = GX_TRIANGLESTRIP | 1;
    *q++ = 0;
    *q++ = 4;
    // Colour indices run backwards against the position indices, 0 with 3, 1 with 2 and so on. A
    // decoder that used one index for both attributes, or read the 16-bit index from the wrong
    // byte, would give the wrong colours.
    for (u32 v = 0; v < 4; ++v) {
        *q++ = static_cast<u8>(v);
        *q++ = 0;
        *q++ = static_cast<u8>(3 - v);
    }
    u8* positions = block + 128;  // four float triples
    u8* colours = block + 176;    // four RGBA8 colours
    // Positions repeat the direct list's corners so the two lists can be compared. Colour element
    // v is 0x010101FF times its place in the grey bytes: element 0 is 0x010101FF and element 3 is
    // 0x040404FF.
    for (u32 v = 0; v < 4; ++v) {
        PutBe32(positions + v * 12, Bits(xs[v]));
        PutBe32(positions + v * 12 + 4, Bits(ys[v]));
        PutBe32(positions + v * 12 + 8, Bits(-1.0f));
        PutBe32(colours + v * 4, 0x01010100u * (v + 1) | 0xFF);
    }

    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxDesc(GX_VA_CLR0, GX_DIRECT);
    GXSetVtxDesc(GX_VA_TEX0, GX_DIRECT);
    GXSetVtxAttrFmt(0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(0, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    GXSetVtxAttrFmt(0, GX_VA_TEX0, GX_TEX_ST, GX_S16, 12);
    // The call records only the list's address and size. The bytes are read during Decode, so the
    // block must keep its contents until then, and the list is read with the descriptors in force
    // at this point of the stream.
    GXCallDisplayList(block, 96);
    // Without the clear the direct texture coordinates would remain part of the vertex, and the
    // second list's three-byte vertices would be read out of step.
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_INDEX8);
    GXSetVtxDesc(GX_VA_CLR0, GX_INDEX16);
    GXSetVtxAttrFmt(1, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    GXSetVtxAttrFmt(1, GX_VA_CLR0, GX_CLR_RGBA, GX_RGBA8, 0);
    // Array base and stride are needed for indexed attributes only: an element lies at base +
    // index x stride, 12 bytes for three floats and 4 for an RGBA8 colour.
    GXSetArray(GX_VA_POS, positions, 12);
    GXSetArray(GX_VA_CLR0, colours, 4);
    GXCallDisplayList(indexed, 32);

    std::vector<Seen> prims;
    for (const Seen& s : Decode()) {
        if (s.kind == GxEventKind::Primitive) prims.push_back(s);
    }
    ASSERT_EQ(prims.size(), 2u);
    EXPECT_EQ(prims[0].primitive, GX_QUADS);
    // The quad was met inside a display list called from the stream, one level down.
    EXPECT_EQ(prims[0].depth, 1u);
    EXPECT_EQ(prims[1].primitive, GX_TRIANGLESTRIP);
    for (u32 v = 0; v < 4; ++v) {
        EXPECT_EQ(prims[0].vertices[v].pos[0], xs[v]);
        EXPECT_EQ(prims[0].vertices[v].pos[1], ys[v]);
        EXPECT_EQ(prims[0].vertices[v].colour[0], 0x808080FFu);
        EXPECT_EQ(prims[0].vertices[v].tex[0][0], 1.0f);
        EXPECT_EQ(prims[0].vertices[v].tex[0][1], 0.5f);
        EXPECT_EQ(prims[1].vertices[v].pos[0], xs[v]);
        EXPECT_EQ(prims[1].vertices[v].pos[2], -1.0f);
        // Vertex v names colour element 3 - v, which was filled with (3 - v) + 1 = 4 - v: vertex 0
        // has 0x040404FF.
        EXPECT_EQ(prims[1].vertices[v].colour[0], (0x01010100u * (4 - v)) | 0xFF);
    }
}

// Indexed matrix and light loads read the GPU-layout records in memory (big-endian) at base + index x stride.
TEST_F(GxTest, IndexedLoadsReadTheArrays) {
    u8* slots = static_cast<u8*>(OSAllocFromMEM1ArenaLo(256, 32));
    std::memset(slots, 0, 256);
    // The floats 1 to 12 at offset 32, which is element 1 with a stride of 32. They are all
    // different, so each row and column checked below can be told apart.
    for (u32 i = 0; i < 12; ++i) PutBe32(slots + 32 + i * 4, Bits(static_cast<f32>(i + 1)));
    // Element 2 of the lights with a stride of 64 begins at 128, past the matrix, which ends at
    // 80. Byte 12 of a light is the first of its colour.
    slots[128 + 12] = 0xAB;
    // The position and texture loads share one base and stride, so both read the same twelve
    // floats; the light array starts at the same place but has its own stride.
    GXSetArray(GX_POS_MTX_ARRAY, slots, 32);
    GXSetArray(GX_TEX_MTX_ARRAY, slots, 32);
    GXSetArray(GX_LIGHT_ARRAY, slots, 64);
    GXLoadPosMtxIndx(1, GX_PNMTX0 + 3);
    GXLoadTexMtxIndx(1, GX_TEXMTX7, GX_MTX2x4);
    GXLoadLightObjIndx(2, 0x4);
    GxDecoder decoder;
    const std::vector<Seen> seen = Decode(decoder);
    // Events 0 to 2 are the three GXSetArray calls, so the loads begin at 3.
    EXPECT_EQ(seen[3].call, GxCall::LoadPosMtxIndx);
    EXPECT_EQ(seen[3].args, (std::vector<u32>{1, 3}));
    EXPECT_EQ(seen[4].args, (std::vector<u32>{1, GX_TEXMTX7, GX_MTX2x4}));
    // The light load was given the mask 0x4 but comes back as element 2 and light number 2: the
    // command holds a destination, not a mask.
    EXPECT_EQ(seen[5].args, (std::vector<u32>{2, 2}));
    EXPECT_EQ(decoder.state.mtxRows[3][0], 1.0f);
    EXPECT_EQ(decoder.state.mtxRows[5][3], 12.0f);
    // The second row of the matrix holds 5, 6, 7, 8, so its fourth column is 8.
    EXPECT_EQ(decoder.state.mtxRows[GX_TEXMTX7 + 1][3], 8.0f);
    // Memory does hold a third row, starting with 9. Zero here shows that the load stopped after
    // eight floats.
    EXPECT_EQ(decoder.state.mtxRows[GX_TEXMTX7 + 2][0], 0.0f) << "a 2x4 load writes two rows";
    EXPECT_EQ(decoder.state.lights[2].bytes[12], 0xAB);
}

// Bad data ends the walk with a diagnostic; nothing outside console memory is read.
// A reader keeping copies of the state compares only the pieces the decoder names as written: every
// call (its words drawn at random, half the time with small first words that name real slots) and every
// indexed load, over a state of random bytes, changes no byte outside them.
TEST_F(GxTest, EachCommandWritesOnlyTheStatePiecesItNames) {
    // A fixed start makes each run draw the same numbers, so a reported trial can be repeated.
    // Bytes are taken from the top of the word because the low bits of such a generator repeat
    // after short periods.
    u32 seed = 0x9E3779B9u;
    const auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return seed;
    };
    u8* array = static_cast<u8*>(OSAllocFromMEM1ArenaLo(4096, 32));
    // What the indexed loads read. The largest index is 7 with a stride of 16, and the longest
    // load is 64 bytes, so they reach at most byte 176 of the 4096.
    for (u32 k = 0; k < 4096; ++k) array[k] = static_cast<u8>(next() >> 24);
    // Runs one command over a random state and compares the state byte by byte before and after.
    // The test goes one way: a changed byte must lie in a named piece, while a named piece may be
    // unchanged. A write that happens to store the value already there goes unseen, which is why
    // each command gets many trials with fresh bytes.
    const auto check = [&](const std::vector<u8>& command, const char* what, u32 trial) {
        GxDecoder decoder;
        u8* bytes = reinterpret_cast<u8*>(&decoder.state);
        for (size_t k = 0; k < sizeof(GxState); ++k) bytes[k] = static_cast<u8>(next() >> 24);
        // Random array bases would mostly point outside console memory and the loads would fail
        // before writing anything, so these four are put back to a real array.
        for (u32 a : {GX_POS_MTX_ARRAY, GX_NRM_MTX_ARRAY, GX_TEX_MTX_ARRAY, GX_LIGHT_ARRAY}) {
            decoder.state.arrayBase[a] = Platform::GxHostToPhys(array);
            decoder.state.arrayStride[a] = 16;
        }
        (void)decoder.TakeChanged();
        // The snapshot is taken after the array setup and after TakeChanged has emptied the set of
        // pieces, so what differs or is named afterwards comes from this command alone.
        std::vector<u8> before(bytes, bytes + sizeof(GxState));
        // The result is not looked at. Random arguments may well be refused, and the rule about
        // named pieces has to hold for a refused command too.
        decoder.Walk(command.data(), static_cast<u32>(command.size()), false, nullptr, nullptr);
        const GxStatePieces changed = decoder.TakeChanged();
        for (size_t k = 0; k < sizeof(GxState); ++k) {
            // A piece is a fixed run of kBytes bytes, so dividing the byte's offset by it gives
            // the piece's number. The first stray byte ends the check, to give one failure for
            // each command and not one for each byte.
            if (bytes[k] != before[k] && !changed.Has(static_cast<u32>(k / GxStatePieces::kBytes))) {
                ADD_FAILURE() << what << " (trial " << trial << ") wrote byte " << k << " outside the pieces it names";
                return;
            }
        }
    };
    // Goes by the enumeration and not by a list, so a new call is covered without touching the
    // test. A negative word count marks a number without a record of fixed length, which is passed
    // over.
    for (u32 call = 0; call < static_cast<u32>(GxCall::Count); ++call) {
        const int words = GxRecordWords(static_cast<GxCall>(call));
        // A call of a display list walks whatever lies there: its commands are checked here one by one.
        if (words < 0 || static_cast<GxCall>(call) == GxCall::CallDisplayList) continue;
        for (u32 trial = 0; trial < 64; ++trial) {
            // A record's header: the byte 0x70, the call's number and a 16-bit count of the words
            // that follow. The high byte stays 0, as the counts here fit in one.
            std::vector<u8> command = {0x70, static_cast<u8>(call), 0, static_cast<u8>(words)};
            for (int w = 0; w < words; ++w) {
                // On even trials the first two words are below 32, which makes them likely to name
                // a slot that exists: trial 10 gives 5 and 12. On odd trials they are random
                // 32-bit values, which tries the range checks.
                const u32 word = trial % 2 == 0 && w < 2 ? (trial / 2 + 7 * w) % 32 : next();
                command.resize(command.size() + 4);
                PutBe32(&command[command.size() - 4], word);
            }
            check(command, GxCallName(static_cast<GxCall>(call)), trial);
        }
    }
    // The four indexed loads are bare commands of five bytes, without the record header. Their
    // sizes differ: 0x28 takes 3, 6 or 9 words, 0x38 takes 1 to 16, and the other two take 4, 8 or
    // 12.
    for (u8 load : {0x20, 0x28, 0x30, 0x38}) {
        for (u32 trial = 0; trial < 64; ++trial) {
            // Element index, then the words less one over the destination, by the load's own rules.
            const u32 words = load == 0x28 ? 3 * (1 + trial % 3) : load == 0x38 ? 1 + trial % 16 : 4 * (1 + trial % 3);
            const u32 dest = load == 0x28 ? (trial % 2 == 0 ? 0x400 + 3 * (trial % 20) : trial % 20) : load == 0x38 ? trial % 8 : trial * 2 % 120;
            // The count less one sits in the top four bits and the destination in the lower
            // twelve. Twelve words to destination 0 give 11 << 12 = 0xB000, the same bytes the
            // other tests show for a position matrix.
            const u32 word = (words - 1) << 12 | dest;
            const std::vector<u8> command = {load, 0, static_cast<u8>(trial % 8), static_cast<u8>(word >> 8), static_cast<u8>(word)};
            check(command, "an indexed load", trial);
        }
    }
}

// Each kind of bad input must stop the walk with ok false, an error that says what was wrong, and
// a report that starts with "GX: ". The bytes go straight to the decoder, as the GX calls would
// not write most of them.
TEST_F(GxTest, BadDataEndsTheWalk) {
    // The error is a fragment to look for, not the full text, so the message may say more, such as
    // where the bad data lay.
    struct Case {
        const char* what;
        std::vector<u8> bytes;
        const char* error;
    };
    // Each case is bad in one way. The short SetZMode record has one word where the call takes
    // three. The draws with attribute type 7 have few or no vertex bytes after them, so the format
    // must be judged before the data is missed. The last record promises three words but ends
    // after one byte.
    const std::vector<Case> cases = {
        {"unknown command", {0x00, 0xC5}, "unknown command 0xC5"},
        {"record of the wrong size", {0x70, static_cast<u8>(GxCall::SetZMode), 0x00, 0x01, 0, 0, 0, 1}, "bad record"},
        {"record of no known call", {0x70, 0xEE, 0x00, 0x00}, "bad record"},
        {"list outside memory", {0x70, static_cast<u8>(GxCall::CallDisplayList), 0, 2, 0x7F, 0xFF, 0xFF, 0xE0, 0, 0, 0, 64}, "outside console memory"},
        {"draw without attribute formats", {0x70, static_cast<u8>(GxCall::SetVtxDesc), 0, 2, 0, 0, 0, 9, 0, 0, 0, 1,
                                            0x70, static_cast<u8>(GxCall::SetVtxAttrFmt), 0, 5, 0, 0, 0, 0, 0, 0, 0, 9, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0,
                                            0x90, 0, 3},
         "unknown attribute format"},
        {"indexed colour of no known layout", {0x70, static_cast<u8>(GxCall::SetVtxDesc), 0, 2, 0, 0, 0, 11, 0, 0, 0, 2,
                                               0x70, static_cast<u8>(GxCall::SetVtxAttrFmt), 0, 5, 0, 0, 0, 0, 0, 0, 0, 11, 0, 0, 0, 1, 0, 0, 0, 7, 0, 0, 0, 0,
                                               0x90, 0, 1, 0},
         "unknown attribute format"},
        {"indexed load outside memory", {0x20, 0xFF, 0xFF, 0xB0, 0x00}, "outside console memory"},
        {"cut short", {0x70, static_cast<u8>(GxCall::SetZMode), 0, 3, 0}, "cut short"},
    };
    for (const Case& c : cases) {
        // A new capture for each case, so a report from the case before cannot satisfy the search.
        Testing::ReportCapture capture;
        GxDecoder decoder;
        // For the indexed load case: the base is already outside console memory before the index
        // is added. The other cases do not use this array.
        decoder.state.arrayBase[GX_POS_MTX_ARRAY] = 0x7FFF0000;
        decoder.state.arrayStride[GX_POS_MTX_ARRAY] = 32;
        const GxDecoder::Result r = decoder.Walk(c.bytes.data(), static_cast<u32>(c.bytes.size()), false, nullptr, nullptr);
        EXPECT_FALSE(r.ok) << c.what;
        EXPECT_NE(r.error.find(c.error), std::string::npos) << c.what << ": " << r.error;
        EXPECT_NE(capture.Text().find("GX: "), std::string::npos) << c.what;
    }
    // Under the sanitizer, console memory no heap handed out is outside too.
    if (Platform::IsMemoryPoisoned(memory + kSize + 64) || Platform::IsRegionPoisoned(memory + kSize + 64, 4)) {
        // The address is the first byte after the fixture's allocation, which lies in console
        // memory but was not given to anyone. Where the sanitizer does not mark it the block is
        // skipped, since there the load is an ordinary one. Index 0 makes the address the base
        // itself.
        GxDecoder decoder;
        decoder.state.arrayBase[GX_POS_MTX_ARRAY] = Platform::GxHostToPhys(memory + kSize + 64);
        decoder.state.arrayStride[GX_POS_MTX_ARRAY] = 32;
        const std::vector<u8> load = {0x20, 0x00, 0x00, 0xB0, 0x00};
        Testing::ReportCapture capture;
        EXPECT_FALSE(decoder.Walk(load.data(), 5, false, nullptr, nullptr).ok);
    }
    // A display list that calls a display list.
    u8* list = static_cast<u8*>(OSAllocFromMEM1ArenaLo(32, 32));
    std::memset(list, 0, 32);
    // The list is filled in after the call. That works because the call stores only address and
    // size, and the list is read by the walk further down.
    GXCallDisplayList(list, 32);
    list[0] = 0x70;
    list[1] = static_cast<u8>(GxCall::CallDisplayList);
    list[3] = 2;
    // The list calls itself, which would never end if nested lists were followed. The record takes
    // 12 bytes and the zeros after it are padding.
    PutBe32(list + 4, Platform::GxHostToPhys(list));
    PutBe32(list + 8, 32);
    Testing::ReportCapture capture;
    GxDecoder decoder;
    const GxDecoder::Result nested = decoder.Walk(fifo.base, static_cast<u32>(fifo.writePtr - fifo.base), false, nullptr, nullptr);
    EXPECT_FALSE(nested.ok);
    EXPECT_NE(nested.error.find("calls a display list"), std::string::npos) << nested.error;
    // In stream mode a command still being written is left for later.
    const std::vector<u8> partial = {0x70, static_cast<u8>(GxCall::SetCullMode), 0, 1, 0, 0, 0, 2, 0x70, static_cast<u8>(GxCall::SetZMode), 0};
    // The third argument now says the data is a stream. The whole SetCullMode record is 8 bytes,
    // the three bytes after it are the start of another command. The walk succeeds and reports 8
    // consumed, the place from which a later walk can go on; with false the same bytes would be an
    // error.
    const GxDecoder::Result streamed = decoder.Walk(partial.data(), static_cast<u32>(partial.size()), true, nullptr, nullptr);
    EXPECT_TRUE(streamed.ok);
    EXPECT_EQ(streamed.consumed, 8u);
}

// A walk whose primitives nobody reads checks their vertices without working out values, and one that
// keeps them inline copies their elements: the same events (with no vertices) and the same verdict on
// indices into arrays outside console memory.
TEST_F(GxTest, VerticesNobodyReadsAreCheckedTheSame) {
    // What a reader can see of an event, with the vertex pointer reduced to whether there was one.
    // The three ways of walking must agree on all of it but that.
    struct Step {
        GxEventKind kind;
        u8 primitive;
        u16 count;
        u32 offset;
        bool values;
    };
    struct Case {
        const char* what;
        u32 positions, colours;  // the arrays' console addresses (0: the ones in memory)
        u16 secondsIndex;        // the second quad's second position index (0: 2)
        bool ok;
        u32 primitives;          // the quads read before the walk ends
    };
    // Sixty-four bytes serve as both arrays: five positions of 12 bytes take 60, four colours of 4
    // bytes take 16. The overlap does no harm because this test compares no values.
    u8* arrays = static_cast<u8*>(OSAllocFromMEM1ArenaLo(64, 32));
    std::memset(arrays, 0, 64);
    const u32 inMemory = Platform::GxHostToPhys(arrays);
    // Positions at the end of MEM1: elements 0 to 4 lie in it, the first quad's and the second's ends.
    void* const arenaHi = OSGetMEM1ArenaHi();
    // The addresses below are worked out from the end of MEM1, so the allocation that follows has
    // to be its last 64 bytes. If something else had taken the top, the cases would test the wrong
    // memory.
    ASSERT_EQ(static_cast<u8*>(arenaHi), Platform::Mem1Begin() + Platform::Mem1Size());
    // Hands out the bytes the positions use. Under the sanitizer memory that was not handed out
    // counts as outside, and the cases that should pass would fail.
    OSAllocFromMEM1ArenaHi(64, 32);
    // Five positions of 12 bytes end exactly at the end of MEM1, so element 4 is the last inside
    // and element 5 starts just outside.
    const u32 endOfMem1 = static_cast<u32>(Platform::Mem1Size()) - 5 * 12;
    // The first quad uses positions 0 to 3 and the second 1 to 4. Moved up by 6 bytes, element 3
    // still ends inside but element 4 runs over, so one quad is read. An index of 5 on the second
    // vertex catches a check of the end vertices alone. The colour base wraps: 0xFFFFFFF8 + 3 x 4
    // is 4 in 32 bits, which would look like an address inside memory.
    const Case cases[] = {
        {"every index inside console memory", 0, 0, 0, true, 2},
        {"positions outside console memory", 0x7FFF0000u, 0, 0, false, 0},
        {"colours running past the top of the address space", 0, 0xFFFFFFF8u, 0, false, 0},
        {"positions ending where console memory ends", endOfMem1, 0, 0, true, 2},
        {"the last position running past the end of console memory", endOfMem1 + 6, 0, 0, false, 1},
        {"a middle vertex's position past the end of console memory", endOfMem1, 0, 5, false, 1},
        {"a middle vertex's position far past it", endOfMem1, 0, 0x4000, false, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Two quads: a matrix index, a 16-bit position index, an 8-bit colour index and a direct s16 pair.
        std::vector<u8> bytes;
        // Both quads use vertex format 2 and have 8 bytes a vertex: 1 + 2 + 1 + 4. The attributes
        // have to match the descriptors set in the state below.
        for (u32 q = 0; q < 2; ++q) {
            bytes.insert(bytes.end(), {static_cast<u8>(GX_QUADS | 2), 0, 4});
            for (u8 v = 0; v < 4; ++v) {
                // The second quad's indices are one higher than the first's, and only its second
                // vertex is replaced when the case asks for it: 1, 5, 3, 4 for an index of 5.
                const u16 index = q == 1 && v == 1 && c.secondsIndex != 0 ? c.secondsIndex : static_cast<u16>(v + q);
                bytes.insert(bytes.end(), {0, static_cast<u8>(index >> 8), static_cast<u8>(index), static_cast<u8>(3 - v), 0x10, 0, 0x08, 0});
            }
        }
        // Decoded, only checked, and kept inline.
        GxDecoder::Result results[3];
        std::vector<Step> steps[3];
        // The same bytes go through three fresh decoders: 0 decodes the vertices, 1 only checks
        // them, 2 keeps them inline. Run 0 is the measure for the other two.
        for (int check = 0; check < 3; ++check) {
            Testing::ReportCapture capture;
            GxDecoder decoder;
            // The state is written directly and not through commands, so the primitives are the
            // only events and their number can be compared with the case's count.
            decoder.state.vtxDesc[GX_VA_PNMTXIDX] = GX_DIRECT;
            decoder.state.vtxDesc[GX_VA_POS] = GX_INDEX16;
            decoder.state.vtxDesc[GX_VA_CLR0] = GX_INDEX8;
            decoder.state.vtxDesc[GX_VA_TEX0] = GX_DIRECT;
            decoder.state.attrFmt[2][GX_VA_POS] = {GX_POS_XYZ, GX_F32, 0};
            decoder.state.attrFmt[2][GX_VA_CLR0] = {GX_CLR_RGBA, GX_RGBA8, 0};
            decoder.state.attrFmt[2][GX_VA_TEX0] = {GX_TEX_ST, GX_S16, 12};
            decoder.state.arrayBase[GX_VA_POS] = c.positions != 0 ? c.positions : inMemory;
            decoder.state.arrayStride[GX_VA_POS] = 12;
            decoder.state.arrayBase[GX_VA_CLR0] = c.colours != 0 ? c.colours : inMemory;
            decoder.state.arrayStride[GX_VA_CLR0] = 4;
            // The decoder asks this before each primitive what is wanted of its vertices. When it
            // is not set, as in run 0, they are decoded to values.
            if (check == 1) decoder.wantsVertices = [](void*, u8, u16) { return GxVertexUse::Checked; };
            if (check == 2) decoder.wantsVertices = [](void*, u8, u16) { return GxVertexUse::Inline; };
            results[check] = decoder.Walk(bytes.data(), static_cast<u32>(bytes.size()), false, [](const Platform::GxEvent& e, void* context) {
                static_cast<std::vector<Step>*>(context)->push_back({e.kind, e.primitive, e.vertexCount, e.offset, e.vertices != nullptr});
                return true;
            }, &steps[check]);
        }
        // The event comes only after a primitive's vertices have passed, so a bad index leaves the
        // quads before it and not the one it is in.
        EXPECT_EQ(steps[0].size(), c.primitives);
        for (int other = 1; other < 3; ++other) {
            EXPECT_EQ(results[0].ok, c.ok) << results[0].error;
            EXPECT_EQ(results[other].ok, c.ok) << results[other].error;
            // The text of the error and the number of bytes consumed must agree too: choosing not
            // to read vertices may not change what is reported or where a walk stops.
            EXPECT_EQ(results[0].error, results[other].error);
            EXPECT_EQ(results[0].consumed, results[other].consumed);
            ASSERT_EQ(steps[0].size(), steps[other].size());
            for (size_t i = 0; i < steps[0].size(); ++i) {
                EXPECT_EQ(steps[0][i].primitive, steps[other][i].primitive);
                EXPECT_EQ(steps[other][i].count, 4u);
                EXPECT_EQ(steps[0][i].offset, steps[other][i].offset);
                EXPECT_TRUE(steps[0][i].values);
                EXPECT_FALSE(steps[other][i].values);
            }
        }
    }
    // Gives the top 64 bytes back, so that the arena ends where MEM1 does again, as the check at
    // the start of this test needs.
    OSSetMEM1ArenaHi(arenaHi);
}

// One vertex layout with every kind of attribute, read as the GPU reads it: the matrix indices first,
// then position, normal with binormal and tangent, both colours and the texture sets in order, each
// inline or by an 8- or 16-bit index into its array, fixed-point components divided by two to the
// power of their fraction bits. What a vertex does not carry reads zero, and its colours white.
TEST_F(GxTest, EveryKindOfAttributeDecodesToItsValue) {
    // Three arrays in 64 bytes: positions from 0, colours from 32, texture coordinates from 40. An
    // element other than 0 is used for positions and colours, so a decoder that ignored the index
    // or the stride would read zeros.
    u8* arrays = static_cast<u8*>(OSAllocFromMEM1ArenaLo(64, 32));
    std::memset(arrays, 0, 64);
    const u32 base = Platform::GxHostToPhys(arrays);
    // Positions: s16 with 4 fraction bits, 6 bytes each; element 1 is (16, -8, 0.5).
    const u8 position[6] = {0x01, 0x00, 0xFF, 0x80, 0x00, 0x08};
    // Element 1 at a stride of 6. The halves are 256, -128 and 8, which over 2^4 are 16, -8 and
    // 0.5.
    std::memcpy(arrays + 6, position, 6);
    // Colour 0: RGB565, 2 bytes each, at 32; element 2 is 0xF800, pure red.
    arrays[32 + 4] = 0xF8;
    // Texture set 3: s16 pairs with 8 fraction bits, at 40; element 0 is (1.5, -0.25).
    const u8 tex3[4] = {0x01, 0x80, 0xFF, 0xC0};
    // The halves 0x0180 and 0xFFC0 are 384 and -64, which over 2^8 are 1.5 and -0.25.
    std::memcpy(arrays + 40, tex3, 4);

    GxDecoder decoder;
    // Texture sets 2 and 4 to 7 and the matrix index of set 0 are left out on purpose: the checks
    // below want zeros there, and the sets that follow a gap must still be read from the right
    // place.
    decoder.state.vtxDesc[GX_VA_PNMTXIDX] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_TEX0MTXIDX + 1] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_POS] = GX_INDEX16;
    decoder.state.vtxDesc[GX_VA_NRM] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_CLR0] = GX_INDEX8;
    decoder.state.vtxDesc[GX_VA_CLR1] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_TEX0] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_TEX1] = GX_DIRECT;
    decoder.state.vtxDesc[GX_VA_TEX0 + 3] = GX_INDEX8;
    // Each attribute has its own component type and fraction bits, so a format taken from the
    // wrong attribute gives a wrong value. The normal, for one, has 6 fraction bits: 0x40 is 64 /
    // 64 = 1 and 0xC0 is -64 / 64 = -1. Set 0 has s only: 10 over 2^2 = 2.5.
    decoder.state.attrFmt[1][GX_VA_POS] = {GX_POS_XYZ, GX_S16, 4};
    decoder.state.attrFmt[1][GX_VA_NRM] = {GX_NRM_NBT, GX_S8, 6};
    decoder.state.attrFmt[1][GX_VA_CLR0] = {GX_CLR_RGB, GX_RGB565, 0};
    decoder.state.attrFmt[1][GX_VA_CLR1] = {GX_CLR_RGBA, GX_RGBA8, 0};
    decoder.state.attrFmt[1][GX_VA_TEX0] = {GX_TEX_S, GX_U8, 2};
    decoder.state.attrFmt[1][GX_VA_TEX1] = {GX_TEX_ST, GX_F32, 0};
    decoder.state.attrFmt[1][GX_VA_TEX0 + 3] = {GX_TEX_ST, GX_S16, 8};
    decoder.state.arrayBase[GX_VA_POS] = base;
    decoder.state.arrayStride[GX_VA_POS] = 6;
    decoder.state.arrayBase[GX_VA_CLR0] = base + 32;
    decoder.state.arrayStride[GX_VA_CLR0] = 2;
    decoder.state.arrayBase[GX_VA_TEX0 + 3] = base + 40;
    decoder.state.arrayStride[GX_VA_TEX0 + 3] = 4;
    std::vector<u8> bytes = {static_cast<u8>(GX_POINTS | 1), 0, 1,
                             7, 21,                        // matrix indices: position, texture set 1
                             0, 1,                         // position element 1
                             0x40, 0xC0, 0x20, 1, 2, 3, 4, 5, 6,  // normal 1, -1, 0.5; binormal; tangent
                             2,                            // colour 0 element 2
                             0x11, 0x22, 0x33, 0x44,       // colour 1
                             10,                           // texture set 0: s only
                             0x3F, 0x80, 0, 0, 0xC0, 0, 0, 0,  // texture set 1: 1.0, -2.0
                             0};                           // texture set 3 element 0
    // Decoded as it comes, and kept inline (each indexed element copied in place of its index) to be
    // decoded later with the same state: the same values either way.
    for (const GxVertexUse use : {GxVertexUse::Values, GxVertexUse::Inline}) {
        SCOPED_TRACE(use == GxVertexUse::Values ? "decoded as it comes" : "kept inline, decoded later");
        // The callback is a plain function pointer and can capture nothing, so the decoder's state
        // goes in through the context with the place for the result.
        struct Seen {
            const GxState* state;
            GxVertex vertex{};
            bool decoded = false;
        } got{&decoder.state};
        // The plus sign turns the lambda into a function pointer; the conditional needs one common
        // type for it and nullptr.
        decoder.wantsVertices = use == GxVertexUse::Values ? nullptr : +[](void*, u8, u16) { return GxVertexUse::Inline; };
        const auto result = decoder.Walk(bytes.data(), static_cast<u32>(bytes.size()), false, [](const Platform::GxEvent& e, void* context) {
            auto& g = *static_cast<Seen*>(context);
            if (e.kind != GxEventKind::Primitive || e.vertexCount != 1) return true;
            // A null vertex pointer means the vertex was kept inline, and the callback decodes it
            // itself.
            if (e.vertices != nullptr) {
                g.vertex = e.vertices[0];
                g.decoded = true;
            } else {
                // The inline bytes say nothing of their layout, so they need the descriptors and
                // formats that were in force when they were copied. Nothing has changed the state
                // in between, as this happens during the walk.
                g.decoded = GxDecoder::DecodeInline(*g.state, e.vtxfmt, e.inlined, e.inlinedBytes, 1, &g.vertex);
                // An inline buffer one byte short holds no whole vertex.
                GxVertex spare{};
                // The byte count is checked against what the vertices need before a success is
                // reported. The result goes to a spare vertex, so the good one is left alone.
                EXPECT_FALSE(GxDecoder::DecodeInline(*g.state, e.vtxfmt, e.inlined, e.inlinedBytes - 1, 1, &spare));
            }
            return true;
        }, &got);
        ASSERT_TRUE(result.ok) << result.error;
        // Guards against a walk that succeeds without delivering the point, which would leave a
        // zeroed vertex to be compared below.
        ASSERT_TRUE(got.decoded);
        const GxVertex& seen = got.vertex;
        EXPECT_EQ(seen.pnMtxIdx, 7);
        EXPECT_EQ(seen.texMtxIdx[0], 0);
        EXPECT_EQ(seen.texMtxIdx[1], 21);
        EXPECT_EQ(seen.pos[0], 16.0f);
        EXPECT_EQ(seen.pos[1], -8.0f);
        EXPECT_EQ(seen.pos[2], 0.5f);
        const f32 normals[9] = {1.0f, -1.0f, 0.5f, 1 / 64.0f, 2 / 64.0f, 3 / 64.0f, 4 / 64.0f, 5 / 64.0f, 6 / 64.0f};
        for (int i = 0; i < 9; ++i) EXPECT_EQ(seen.nrm[i], normals[i]) << "normal component " << i;
        // RGB565 has no alpha, so it is filled in as 255, and the five bits of red, all set, widen
        // to 255.
        EXPECT_EQ(seen.colour[0], 0xFF0000FFu);
        EXPECT_EQ(seen.colour[1], 0x11223344u);
        EXPECT_EQ(seen.tex[0][0], 2.5f);
        EXPECT_EQ(seen.tex[0][1], 0.0f);
        EXPECT_EQ(seen.tex[1][0], 1.0f);
        EXPECT_EQ(seen.tex[1][1], -2.0f);
        EXPECT_EQ(seen.tex[2][0], 0.0f);
        EXPECT_EQ(seen.tex[3][0], 1.5f);
        EXPECT_EQ(seen.tex[3][1], -0.25f);
        for (int k = 4; k < 8; ++k) EXPECT_EQ(seen.tex[k][0] + seen.tex[k][1], 0.0f) << "set " << k;
    }
    // The next walk reads e.vertices directly, which would be null if the last answer, Inline,
    // were still in place.
    decoder.wantsVertices = nullptr;

    // Without colours a vertex is white.
    GxVertex seen{};
    decoder.state.vtxDesc[GX_VA_CLR0] = GX_NONE;
    decoder.state.vtxDesc[GX_VA_CLR1] = GX_NONE;
    // The colour bytes have to go with their descriptors. They follow 3 bytes of header, 2 matrix
    // indices, 2 of position index and 9 of normal, so they are bytes 16 to 20: one index and four
    // direct bytes.
    bytes.erase(bytes.begin() + 16, bytes.begin() + 21);
    ASSERT_TRUE(decoder.Walk(bytes.data(), static_cast<u32>(bytes.size()), false, [](const Platform::GxEvent& e, void* context) {
        if (e.kind == GxEventKind::Primitive && e.vertexCount == 1) *static_cast<GxVertex*>(context) = e.vertices[0];
        return true;
    }, &seen).ok);
    EXPECT_EQ(seen.colour[0], 0xFFFFFFFFu);
    EXPECT_EQ(seen.colour[1], 0xFFFFFFFFu);
    // The last attribute still has its value, so the attributes after the missing colours were
    // read from their new places.
    EXPECT_EQ(seen.tex[3][0], 1.5f);
}

// A full FIFO drops writes rather than pass its end, and stays shut until initialised again, so it
// never holds half a command.
// Every component type of every attribute with components of its own reads each component by the type's
// rule: unsigned and signed bytes and big-endian halves over 2^frac, big-endian floats as they are; three
// vertices apart by the element's size. Each attribute on its own, so each lands in its own place.
TEST(GxVertexComponents, EveryTypeOfEveryAttributeReadsByItsRule) {
    // One way of storing one attribute: count is the format's code for which components there are,
    // components the number of floats it fills in a vertex.
    struct Attribute {
        u32 attr, count;
        u32 components;
        size_t offset;  // of its first float in a vertex
    };
    // Both the shortest and the longest form of each attribute. A texture set is two floats, 8
    // bytes, so set 7 starts 7 x 8 bytes in; it is the last one and shows an error in that step
    // most clearly.
    const Attribute attributes[] = {
        {GX_VA_POS, GX_POS_XY, 2, offsetof(GxVertex, pos)},     {GX_VA_POS, GX_POS_XYZ, 3, offsetof(GxVertex, pos)},
        {GX_VA_NRM, GX_NRM_XYZ, 3, offsetof(GxVertex, nrm)},    {GX_VA_NRM, GX_NRM_NBT, 9, offsetof(GxVertex, nrm)},
        {GX_VA_TEX0, GX_TEX_S, 1, offsetof(GxVertex, tex)},     {GX_VA_TEX0 + 7, GX_TEX_ST, 2, offsetof(GxVertex, tex) + 7 * 8},
    };
    const u32 types[] = {GX_U8, GX_S8, GX_U16, GX_S16, GX_F32};
    // The rules worked out again from single bytes, so the answer does not depend on the host's
    // byte order or on the decoder's own code. With 5 fraction bits the unit is 32: the signed
    // byte 0x85 is 133 - 256 = -123, or -3.84375. Floats ignore the fraction bits.
    const auto rule = [](const u8* p, u32 type, u32 frac) -> f32 {
        const f32 unit = static_cast<f32>(1u << frac);
        switch (type) {
            case GX_U8: return static_cast<f32>(p[0]) / unit;
            case GX_S8: return static_cast<f32>(p[0] < 128 ? p[0] : p[0] - 256) / unit;
            case GX_U16: return static_cast<f32>(p[0] * 256 + p[1]) / unit;
            case GX_S16: {
                const s32 v = p[0] * 256 + p[1];
                return static_cast<f32>(v < 32768 ? v : v - 65536) / unit;
            }
            default: {
                const u32 bits = (u32{p[0]} << 24) | (u32{p[1]} << 16) | (u32{p[2]} << 8) | p[3];
                f32 f;
                std::memcpy(&f, &bits, 4);
                return f;
            }
        }
    };
    for (const Attribute& a : attributes) {
        for (const u32 type : types) {
            // Relies on the numbering of the types: the byte types come below GX_U16, and GX_F32
            // lies above it, so it has to be tested first.
            const u32 size = type == GX_F32 ? 4 : type >= GX_U16 ? 2 : 1, frac = 5;
            // In a zeroed state no attribute is present, so after the next line the vertex
            // consists of this attribute alone and the buffer holds nothing else.
            GxState state{};
            state.vtxDesc[a.attr] = GX_DIRECT;
            state.attrFmt[0][a.attr] = {static_cast<u8>(a.count), static_cast<u8>(type), static_cast<u8>(frac)};
            // Bytes with the top bit set and clear, floats of ordinary size (exponent byte 0x3F or 0xC0).
            std::vector<u8> bytes(size_t{3} * a.components * size);
            // The first byte of each float is fixed to keep the exponent ordinary. Free bytes
            // could form a NaN, which is not equal to itself and would fail a right answer. The
            // values alternate between positive (0x3F) and negative (0xC0).
            for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = type == GX_F32 && i % 4 == 0 ? (i % 8 == 0 ? 0x3F : 0xC0) : static_cast<u8>(i * 37 + 0x85);
            GxVertex out[3];
            ASSERT_TRUE(GxDecoder::DecodeInline(state, 0, bytes.data(), static_cast<u32>(bytes.size()), 3, out));
            for (u32 v = 0; v < 3; ++v) {
                f32 values[9];
                std::memcpy(values, reinterpret_cast<const u8*>(&out[v]) + a.offset, a.components * sizeof(f32));
                for (u32 c = 0; c < a.components; ++c) {
                    // Components lie one after another with no gap between vertices: component 1
                    // of vertex 2 with three 2-byte components is at byte (2 x 3 + 1) x 2 = 14.
                    EXPECT_EQ(values[c], rule(bytes.data() + (size_t{v} * a.components + c) * size, type, frac))
                        << "attribute " << a.attr << " count " << a.count << " type " << type << " vertex " << v << " component " << c;
                }
            }
        }
    }
}

// Ten commands of 8 bytes meet a FIFO of 64: eight fit, two are dropped and counted. After that
// shorter commands are refused as well, the pointer stays at the end, and what was written before
// still decodes.
TEST_F(GxTest, FullFifoNeverWritesPastItsEnd) {
    Testing::ReportCapture capture;
    GXInitFifoBase(&fifo, memory, 64);
    // The count is global and outlives a FIFO, so it is set to zero before the part that is
    // measured.
    GXResetOverflowCount();
    for (u32 i = 0; i < 10; ++i) GXSetDrawSync(static_cast<u16>(i));  // 8 bytes each
    EXPECT_EQ(fifo.writePtr, fifo.base + 64);
    EXPECT_NE(fifo.overflowed, 0u);
    EXPECT_EQ(GXGetOverflowCount(), 2u);
    GXSetCullMode(0);
    GXBegin(GX_POINTS, 0, 1);
    EXPECT_EQ(fifo.writePtr, fifo.base + 64);
    for (u32 i = 0; i < 64; ++i) EXPECT_EQ(memory[kSize + i], 0xEE);
    EXPECT_NE(capture.Text().find("is full"), std::string::npos);
    const std::vector<Seen> seen = Decode();
    EXPECT_EQ(seen.size(), 8u);
    // Setting the pointers clears the overflow, and with both at the base the next command goes in
    // at the start.
    GXInitFifoPtrs(&fifo, memory, memory);
    GXSetDrawSync(1);
    EXPECT_EQ(fifo.writePtr, fifo.base + 8);
}

// The GPU's own FIFO is drained and reused when it fills up, so nothing is lost.
TEST_F(GxTest, TheGpusFifoIsDrainedWhenFull) {
    std::vector<Seen> seen;
    // The wrapper is needed because a sink returns nothing while Collect returns a bool. It is set
    // before GXInit so that no event can be missed.
    Platform::GxSetEventSink([](const Platform::GxEvent& e, void* c) { Collect(e, c); }, &seen);
    GXInit(memory, 64);
    // 160 bytes go through a FIFO of 64, so it has to be emptied and started again more than once.
    // The tokens count up, which shows a lost, repeated or reordered command.
    for (u32 i = 0; i < 20; ++i) GXSetDrawSync(static_cast<u16>(i));
    GXFlush();
    ASSERT_EQ(seen.size(), 20u);
    for (u32 i = 0; i < 20; ++i) EXPECT_EQ(seen[i].args[0], i);
    EXPECT_EQ(GXGetOverflowCount(), 0u);
}

// A primitive whose vertices are still being written when the GPU's FIFO fills moves, with what is
// written of it, to the FIFO's start: no primitive is lost for having met the FIFO's end.
TEST_F(GxTest, TheGpusFifoKeepsAPrimitiveBeingWrittenWhenFull) {
    std::vector<Seen> seen;
    Platform::GxSetEventSink([](const Platform::GxEvent& e, void* c) { Collect(e, c); }, &seen);
    GXInit(memory, 64);
    GXClearVtxDesc();
    GXSetVtxDesc(GX_VA_POS, GX_DIRECT);
    GXSetVtxAttrFmt(GX_VTXFMT0, GX_VA_POS, GX_POS_XYZ, GX_F32, 0);
    // Sends the three setup calls through now, so that clearing the list leaves only the
    // primitives to be counted.
    GXFlush();
    seen.clear();
    GXResetOverflowCount();
    // A primitive is 3 + 2 x 12 = 27 bytes, which does not divide 64, so the FIFO's end falls
    // inside primitives and not between them. The loop's number is in x of the first vertex and in
    // y of the second, so a primitive joined from halves of two others would show.
    for (u32 i = 0; i < 20; ++i) {
        GXBegin(GX_POINTS, GX_VTXFMT0, 2);  // 3 bytes, then 12 a vertex
        GXPosition3f32(static_cast<f32>(i), 1, 2);
        GXPosition3f32(3, static_cast<f32>(i), 4);
        GXEnd();
    }
    GXFlush();
    EXPECT_EQ(GXGetOverflowCount(), 0u);
    ASSERT_EQ(seen.size(), 20u);
    for (u32 i = 0; i < 20; ++i) {
        ASSERT_EQ(seen[i].vertices.size(), 2u) << i;
        EXPECT_EQ(seen[i].vertices[0].pos[0], static_cast<f32>(i));
        EXPECT_EQ(seen[i].vertices[1].pos[1], static_cast<f32>(i));
    }
}

// Commands of odd lengths (written as overlapping whole-word stores) fill a FIFO to its last byte and
// no further.
TEST_F(GxTest, OddLengthCommandsEndExactlyAtTheFifoEnd) {
    Testing::ReportCapture capture;
    // A guard just behind the 32-byte FIFO. The fixture's own guard is far away, past kSize, and
    // would not notice a store that runs a few bytes over.
    std::memset(memory + 32, 0xEE, 16);
    GXInitFifoBase(&fifo, memory, 32);
    GXResetOverflowCount();
    GXSetDrawSync(1);
    GXSetDrawSync(2);
    GXSetDrawSync(3);                      // 24 bytes
    GXLoadPosMtxIndx(0x0102, GX_PNMTX0);   // 5: 29
    GXBegin(GX_POINTS, 1, 0);              // 3: 32
    EXPECT_EQ(fifo.writePtr, fifo.base + 32);
    EXPECT_EQ(fifo.overflowed, 0u);
    // With no byte left, three more are dropped and counted once. Until here the FIFO was full but
    // had not overflowed, which are different states.
    GXNormal3s8(1, 2, 3);
    EXPECT_EQ(fifo.writePtr, fifo.base + 32);
    EXPECT_EQ(GXGetOverflowCount(), 1u);
    for (u32 i = 32; i < 48; ++i) EXPECT_EQ(memory[i], 0xEE);
    // The last 8 bytes in full: the matrix load with index 0x0102 and 0xB000, then points with
    // vertex format 1 (0xB9) and a count of 0. A wide store that spilled over its neighbour would
    // have damaged one of them.
    const u8 tail[8] = {0x20, 0x01, 0x02, 0xB0, 0x00, 0xB9, 0x00, 0x00};
    EXPECT_EQ(std::memcmp(memory + 24, tail, 8), 0);
}

// Every writer, at the FIFO's end with room for exactly its command and with one byte less: the
// command fills the FIFO to its last byte with the bytes it writes anywhere else, or it is dropped
// whole, leaving the FIFO's remaining bytes and the memory after it untouched.
TEST_F(GxTest, EachWriterAtTheFifoEndFitsExactlyOrIsDroppedWhole) {
    Testing::ReportCapture capture;
    Mtx44 projection{};
    // bytes is the command's full length in the FIFO: vertex data has no header, an indexed load
    // takes 5, and a record takes 4 bytes and 4 for each argument word, so GXSetZMode with three
    // is 16 and GXSetProjection with seventeen is 72.
    struct Case {
        const char* name;
        u32 bytes;
        std::function<void()> call;
    };
    const std::vector<Case> cases = {
        {"GXPosition1x8", 1, [] { GXPosition1x8(7); }},
        {"GXPosition1x16", 2, [] { GXPosition1x16(0x0102); }},
        {"GXBegin", 3, [] { GXBegin(GX_TRIANGLES, 2, 0x0103); }},
        {"GXNormal3s8", 3, [] { GXNormal3s8(-1, 2, -3); }},
        {"GXClearVtxDesc", 4, [] { GXClearVtxDesc(); }},
        {"GXColor4u8", 4, [] { GXColor4u8(1, 2, 3, 4); }},
        {"GXTexCoord2s16", 4, [] { GXTexCoord2s16(-5, 6); }},
        {"GXLoadPosMtxIndx", 5, [] { GXLoadPosMtxIndx(0x0304, 6); }},
        {"GXLoadNrmMtxIndx3x3", 5, [] { GXLoadNrmMtxIndx3x3(0x0506, 9); }},
        {"GXLoadTexMtxIndx", 5, [] { GXLoadTexMtxIndx(0x0708, GX_TEXMTX0 + 3, GX_MTX2x4); }},
        {"GXLoadLightObjIndx", 5, [] { GXLoadLightObjIndx(0x090A, GX_LIGHT0 << 2); }},
        {"GXPosition3s16", 6, [] { GXPosition3s16(-7, 8, -9); }},
        {"GXSetDrawSync", 8, [] { GXSetDrawSync(0x8001); }},
        {"GXTexCoord2f32", 8, [] { GXTexCoord2f32(0.25f, 0.75f); }},
        {"GXSetVtxDesc", 12, [] { GXSetVtxDesc(GX_VA_CLR0, GX_INDEX8); }},
        {"GXCallDisplayList", 12, [this] { GXCallDisplayList(memory, 32); }},
        {"GXPosition3f32", 12, [] { GXPosition3f32(1.0f, -2.0f, 3.5f); }},
        {"GXSetZMode", 16, [] { GXSetZMode(TRUE, GX_LEQUAL, FALSE); }},
        {"GXSetBlendMode", 20, [] { GXSetBlendMode(GX_BM_BLEND, GX_BL_SRCALPHA, GX_BL_INVSRCALPHA, GX_LO_CLEAR); }},
        {"GXSetTevColorIn", 24, [] { GXSetTevColorIn(1, GX_CC_ZERO, GX_CC_TEXC, GX_CC_RASC, GX_CC_ZERO); }},
        {"GXSetProjection", 72, [&] { GXSetProjection(projection, GX_PERSPECTIVE); }},
    };
    constexpr u32 kFifo = 96;   // room for the longest command
    constexpr u32 kAfter = 32;  // watched memory past the FIFO's end
    u8* const end = memory + kFifo;
    for (const Case& c : cases) {
        // The command's bytes, written where there is plenty of room.
        GXInitFifoBase(&fifo, memory, kFifo);
        c.call();
        // Checks the table itself. A wrong length here would make the two rooms below test
        // something other than an exact fit, so the test stops.
        ASSERT_EQ(fifo.writePtr, memory + c.bytes) << c.name;
        // Copied out because the same memory is overwritten with the guard pattern next.
        const std::vector<u8> command(memory, memory + c.bytes);

        // For an 8-byte command the write pointer is put at 88, where it must end at 96, and then
        // at 89, where it must stay and bytes 89 to 127 must keep the pattern. For the 1-byte
        // writer the second case is a FIFO with no room at all.
        for (const u32 room : {c.bytes, c.bytes - 1}) {
            std::memset(memory, 0xEE, kFifo + kAfter);
            GXInitFifoBase(&fifo, memory, kFifo);
            // Moves the write pointer close to the end without writing anything, which leaves the
            // pattern in place. It has to follow GXInitFifoBase, which sets the FIFO's range.
            GXInitFifoPtrs(&fifo, memory, end - room);
            GXResetOverflowCount();
            c.call();
            const bool fits = room == c.bytes;
            EXPECT_EQ(fifo.writePtr, fits ? end : end - room) << c.name << " with " << room << " bytes of room";
            EXPECT_EQ(GXGetOverflowCount(), fits ? 0u : 1u) << c.name << " with " << room << " bytes of room";
            if (fits) {
                EXPECT_EQ(std::vector<u8>(end - room, end), command) << c.name;
            }
            const u8* firstUntouched = fits ? end : end - room;
            for (const u8* b = firstUntouched; b < end + kAfter; ++b) {
                ASSERT_EQ(*b, 0xEE) << c.name << " with " << room << " bytes of room wrote at FIFO offset " << (b - memory);
            }
        }
    }
}

// The processor's writes reach the GPU only once flushed: attaching or a retrace reads up to the last
// flush, and switching the processor's FIFO flushes the one it leaves.
TEST_F(GxTest, TheGpuReadsWhatWasFlushed) {
    std::vector<Seen> seen;
    Platform::GxSetEventSink([](const Platform::GxEvent& e, void* c) { Collect(e, c); }, &seen);
    GXSetDrawSync(1);
    // Attaching alone delivers nothing: the GPU reads up to gpWritePtr, and that still stands at
    // the base because the first token has not been flushed.
    GXSetGPFifo(&fifo);
    EXPECT_TRUE(seen.empty());
    EXPECT_EQ(fifo.gpWritePtr, fifo.base);
    GXFlush();
    ASSERT_EQ(seen.size(), 1u);
    GXSetDrawSync(2);
    Platform::ViReset();
    // The retrace is raised by hand, so it happens at this point and not at some time of its own.
    // The second token is not flushed yet and must stay unseen; VI is reset on both sides so the
    // manual setting does not outlast the test.
    Platform::ViSetManualRetrace(true);
    Platform::ViRaiseRetrace();
    Platform::ViReset();
    EXPECT_EQ(seen.size(), 1u);
    GXFifoObj other{};
    GXInitFifoBase(&other, memory + 0x2000, 0x1000);
    // Leaving the first FIFO moves its gpWritePtr up to what was written. Without that the second
    // token would be stranded, since a later GXFlush works on the new FIFO.
    GXSetCPUFifo(&other);
    EXPECT_EQ(fifo.gpWritePtr, fifo.writePtr);
    GXFlush();
    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[1].args, std::vector<u32>{2});
}

// The GX callbacks have no context argument, so what they record and the FIFO they attach are
// reached through the global gLog. interruptsWereOff starts true and one callback that runs with
// interrupts on turns it false for good.
struct GpuLog {
    std::vector<std::string> lines;
    GXFifoObj* second = nullptr;
    bool interruptsWereOff = true;
};
GpuLog* gLog = nullptr;

// There is no direct question for the interrupt level, but disabling returns the level before:
// FALSE means they were off already. Restoring that level leaves the callback's surroundings as
// they were.
void NoteInterrupts() {
    const BOOL level = OSDisableInterrupts();
    gLog->interruptsWereOff = gLog->interruptsWereOff && level == FALSE;
    OSRestoreInterrupts(level);
}

// Tokens and draw done reach their callbacks with interrupts disabled; a FIFO attached from a callback
// is read only after the callback returns; a stalled GPU reads nothing until let go; an abort drops
// what was not read.
TEST_F(GxTest, SimulatedGpuFiresCallbacksAndSwitchesFifos) {
    GpuLog log;
    gLog = &log;
    u8* other = static_cast<u8*>(OSAllocFromMEM1ArenaLo(256, 32));
    GXFifoObj second{};
    GXInitFifoBase(&second, other, 256);
    log.second = &second;
    // Fills the second FIFO first, so it has a token and a draw done waiting when the callback
    // attaches it. The switch to the first FIFO below flushes it, which makes those commands
    // readable.
    GXSetCPUFifo(&second);
    GXSetDrawSync(0x8003);
    GXSetDrawDone();

    GXSetDrawSyncCallback([](u16 token) {
        NoteInterrupts();
        gLog->lines.push_back("sync " + std::to_string(token));
    });
    // Attaches the other FIFO on the first FIFO's draw done only; the token tells the two apart.
    // The line "attached" is written after the call, so its place before "sync 32771" proves that
    // GXSetGPFifo did not start reading from inside the callback.
    GXSetDrawDoneCallback([] {
        NoteInterrupts();
        gLog->lines.push_back("done " + std::to_string(GXReadDrawSync()));
        if (GXReadDrawSync() == 0x8001) {
            GXSetGPFifo(gLog->second);
            gLog->lines.push_back("attached");
        }
    });
    GXSetCPUFifo(&fifo);
    GXSetGPFifo(&fifo);
    GXSetDrawSync(0x8000);
    GXSetDrawSync(0x8001);
    GXSetDrawDone();
    GXSetDrawSync(0x9999);  // not read: the GPU switched FIFOs
    GXFlush();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"sync 32768", "sync 32769", "done 32769", "attached", "sync 32771", "done 32771"}));
    EXPECT_TRUE(log.interruptsWereOff);
    // One draw done from each FIFO.
    EXPECT_EQ(Platform::GxDrawDoneCount(), 2u);

    log.lines.clear();
    // The stall is set before the first FIFO is attached again, so attaching and flushing deliver
    // nothing. Once released, the GPU goes on where it left that FIFO and finds the one unread
    // token, 0x9999, which is 39321.
    Platform::GxStall(true);
    GXSetGPFifo(&fifo);
    GXFlush();
    EXPECT_TRUE(log.lines.empty());
    Platform::GxStall(false);
    EXPECT_EQ(log.lines, (std::vector<std::string>{"sync 39321"}));

    log.lines.clear();
    Platform::GxStall(true);
    GXSetDrawSync(7);
    // Drops token 7 while the stalled GPU has not read it. The draw done after it still reports
    // 39321, so the token never reached the register either.
    GXAbortFrame();
    Platform::GxStall(false);
    EXPECT_TRUE(log.lines.empty());
    GXDrawDone();
    EXPECT_EQ(log.lines, (std::vector<std::string>{"done 39321"}));
    // The log is a local variable, and the pointer must not outlive it.
    gLog = nullptr;
}

// Sizes are counted in whole blocks, with width and height rounded up separately: 6 x 5 in RGB565
// takes 2 x 2 blocks of 4 x 4 texels at 32 bytes, 128 in all. Each level of a mipmap is rounded up
// by itself, so the C8 texture's 4 x 4, 2 x 2 and 1 x 1 levels still cost a full 32-byte block
// each.
TEST(GxTexBufferSize, BlocksOfEachFormat) {
    struct Case {
        u16 w, h;
        u32 format;
        BOOL mip;
        u8 maxLod;
        u32 bytes;
    };
    for (const Case& c : {Case{640, 528, GX_TF_RGBA8, FALSE, 0, 1351680}, Case{640, 528, GX_TF_Z24X8, FALSE, 0, 1351680},
                          Case{6, 5, GX_TF_RGB565, FALSE, 0, 128}, Case{4, 4, GX_TF_RGBA8, FALSE, 0, 64},
                          Case{9, 4, GX_TF_I8, FALSE, 0, 64}, Case{8, 9, GX_TF_I4, FALSE, 0, 64},
                          Case{16, 16, GX_TF_CMPR, FALSE, 0, 128}, Case{8, 8, GX_TF_C8, TRUE, 3, 64 + 32 + 32 + 32},
                          Case{640, 66, GX_TF_RGBA8, FALSE, 0, 160 * 17 * 64}}) {
        EXPECT_EQ(GXGetTexBufferSize(c.w, c.h, c.format, c.mip, c.maxLod), c.bytes) << c.w << "x" << c.h << " format " << c.format;
    }
}

TEST(Psmtx, ConcatAndQuantisation) {
    Mtx t;
    Mtx s;
    Mtx ts;
    PSMTXTrans(t, 0.5f, 0.5f, 1.0f);
    PSMTXScale(s, 0.25f, -0.25f, 0.0f);
    // The product applies the scale first and the translation after it: x = 2 x 0.25 + 0.5 = 1, y
    // = 2 x -0.25 + 0.5 = 0, z = 7 x 0 + 1 = 1. In the other order x would be (2 + 0.5) x 0.25 =
    // 0.625.
    PSMTXConcat(t, s, ts);
    const Vec in{2.0f, 2.0f, 7.0f};
    Vec out;
    PSMTXMultVec(ts, &in, &out);
    EXPECT_EQ(out.x, 1.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 1.0f);

    // With this setting a byte stands for its value over 128, for loads and stores alike: 0x80
    // loads as 1.0, and 0.5 stores as 64, 0x40. Values outside the byte's range are held at its
    // ends and do not wrap: 3.0 would be 384 and stores 255, -1.0 stores 0.
    OSSetGQR7(0x07040704);
    const u8 half = 0x80;
    EXPECT_EQ(PSQLoadGQR7(&half), 1.0f);
    u8 stored = 0;
    PSQStoreGQR7(&stored, 0.5f);
    EXPECT_EQ(stored, 0x40);
    PSQStoreGQR7(&stored, 3.0f);
    EXPECT_EQ(stored, 0xFF) << "stores saturate";
    PSQStoreGQR7(&stored, -1.0f);
    EXPECT_EQ(stored, 0);
    // The register is global and the fixture does not cover this test, so it is put back by hand.
    OSSetGQR7(0);
}

}  // namespace
