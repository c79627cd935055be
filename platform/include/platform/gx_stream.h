#pragma once
// The decoder of the GX command stream (the command bytes are in platform/gx_commands.h).
#include <algorithm>
#include <bit>
#include <iterator>
#include <string>

#include "platform/gx.h"

// Argument words of a record call; -1 for the calls written as display-list bytes.
int GxRecordWords(GxCall call);
const char* GxCallName(GxCall call);
// One vertex component of a number type (GX_U8 ... GX_F32) with `frac` fraction bits, and one vertex
// colour of a colour type (GX_RGB565 ... GX_RGBA8) as 0xRRGGBBAA, narrow channels widened by repeating
// their top bits; both big-endian, as the decoder reads them.
f32 GxReadComponent(const u8* p, u32 type, u32 frac);
u32 GxReadColour(const u8* p, u32 type);

// [SECTION] Decoded events

struct GxVertex {
    u8 pnMtxIdx;
    u8 texMtxIdx[8];
    f32 pos[3];
    f32 nrm[9];  // normal, then binormal and tangent with NBT
    u32 colour[2];  // 0xRRGGBBAA
    f32 tex[8][2];
};

enum class GxEventKind : u8 {
    State,         // a call that changes state (records and indexed loads)
    Token,         // draw-sync token: args[0]
    DrawDone,
    CopyDisp,      // args: physical destination, clear
    CopyTex,
    CallList,      // args: physical address, bytes; the list's own events follow with depth + 1
    Primitive,     // primitive, vtxfmt, vertexCount, vertices
    RegisterLoad,  // a skipped 0x08, 0x10 or 0x61 command (primitive = command byte)
};

struct Platform::GxEvent {
    GxEventKind kind;
    GxCall call;
    const u32* args;
    u32 argCount;
    u8 primitive;
    u8 vtxfmt;
    u16 vertexCount;
    const GxVertex* vertices;
    u32 depth;     // 0 in the FIFO, 1 in a called display list
    u32 offset;    // byte offset of the command in the range being walked
    // Vertices kept to be decoded later (GxVertexUse::Inline): each vertex's bytes with every indexed
    // attribute's element in place of its index, as GxDecoder::DecodeInline reads them.
    const u8* inlined;
    u32 inlinedBytes;
};

// What a primitive's vertices are wanted for.
enum class GxVertexUse : u8 {
    Values,   // decoded now (GxEvent::vertices)
    Checked,  // only checked: nothing reads them
    Inline,   // kept as bytes (GxEvent::inlined), for a reader that may decode them later
};

// [SECTION] GPU state

struct GxAttrFormat {
    u8 count, type, frac;
};
struct GxTevStage {
    u32 order[3];
    u32 colorIn[4], alphaIn[4];
    u32 colorOp[5], alphaOp[5];
    u32 kcsel, kasel;
    u32 rasSwap, texSwap;
    u32 indirect[9];
    bool direct;
};

struct GxState {
    u8 vtxDesc[GX_VA_MAX_ATTR];
    GxAttrFormat attrFmt[GX_MAX_VTXFMT][GX_VA_MAX_ATTR];
    u32 arrayBase[GX_VA_MAX_ATTR];
    u32 arrayStride[GX_VA_MAX_ATTR];
    f32 projection[16];
    u32 projectionType;
    f32 mtxRows[128][4];  // position, texture and post-transform matrices by GX id (one row per id)
    f32 nrmRows[32][3];
    GXLightObj lights[8];
    u32 currentMtx;
    f32 viewport[6];
    u32 scissor[4];
    s32 scissorOffset[2];
    u32 cullMode, clipMode, coPlanar;
    u32 numTexGens;
    u32 texGen[8][5];
    u32 texOffsets[8][2];
    u32 lineWidth[2], pointSize[2];
    u32 numChans;
    u32 chanCtrl[6][6];
    u32 ambColor[2], matColor[2];
    u32 numTevStages;
    GxTevStage tev[16];
    u32 tevColor[4];
    s32 tevColorS10[4][4];
    u32 kColor[4];
    u32 swapTable[4][4];
    u32 numIndStages;
    u32 indOrder[4][2];
    f32 indMtx[3][6];  // GX_ITM_0 to GX_ITM_2
    s32 indMtxExp[3];
    u32 indScale[4][2];
    GXTexObj texMap[8];
    GXTlutObj tlut[20];
    u32 blend[4];
    u32 alphaCompare[5];
    u32 zMode[3];
    u32 zCompLoc;
    u32 zTexture[3];
    u32 dstAlpha[2];
    u32 colorUpdate, alphaUpdate, dither;
    u32 fogType;
    f32 fogRange[4];
    u32 fogColour;
    u32 pixelFmt[2];
    u16 texCopySrc[4];
    u32 texCopyDst[4];
    u16 dispCopySrc[4];
    u16 dispCopyDst[2];
    f32 dispCopyYScale;
    u32 dispCopyGamma, copyClamp;
    u32 copyFilterAA, copyFilterVF;
    u8 samplePattern[12][2];
    u8 vfilter[7];
    u32 copyClearColour, copyClearZ;
    u32 metric[2];
    u16 lastToken;
};

// The state in pieces of 64 bytes, as bits: those a reader keeping copies of the state compares.
struct GxStatePieces {
    static constexpr u32 kBytes = 64;
    static constexpr u32 kCount = static_cast<u32>((sizeof(GxState) + kBytes - 1) / kBytes);
    u64 bits[(kCount + 63) / 64] = {};

    // The pieces [offset, offset + bytes) of the state meets.
    void Mark(size_t offset, size_t bytes) {
        if (bytes == 0) return;
        const size_t first = offset / kBytes, last = std::min<size_t>((offset + bytes - 1) / kBytes, kCount - 1);
        for (size_t w = first / 64; w <= last / 64; ++w) {
            const u64 from = w == first / 64 ? ~u64{0} << (first % 64) : ~u64{0};
            const u64 to = w == last / 64 ? ~u64{0} >> (63 - last % 64) : ~u64{0};
            bits[w] |= from & to;
        }
    }
    void All() { Mark(0, sizeof(GxState)); }
    bool Has(u32 piece) const { return (bits[piece / 64] >> (piece % 64) & 1) != 0; }
    // Calls `visit(piece)` for each piece marked, in order.
    template <typename Visit>
    void ForEach(Visit visit) const {
        for (u32 word = 0; word < std::size(bits); ++word) {
            for (u64 b = bits[word]; b != 0; b &= b - 1) visit(word * 64 + static_cast<u32>(std::countr_zero(b)));
        }
    }
    bool Any() const {
        for (u64 b : bits) {
            if (b != 0) return true;
        }
        return false;
    }
};

// [SECTION] Decoder

// Walks a FIFO range and the display lists it calls, keeping the GPU state and reporting each command.
// Bad data (an unknown command, a record of the wrong size, a list or array outside console memory, a
// display list that calls another) ends the walk with a diagnostic; nothing outside console memory and
// the walked range is read.
class GxDecoder {
public:
    // Return false to stop after this event.
    using Visitor = bool (*)(const Platform::GxEvent& event, void* context);

    struct Result {
        bool ok = true;
        bool stopped = false;  // the visitor asked to stop
        u32 consumed = 0;      // bytes of whole commands read (in stream mode, a command cut short at the end is not)
        std::string error;     // the diagnostic when not ok
    };

    GxDecoder();
    // In stream mode a command cut short by the end of the range is left for later; otherwise it is bad data.
    Result Walk(const u8* data, u32 size, bool stream, Visitor visitor, void* context);
    void Reset();

    GxState state;
    // Asked, with the visitor's context, before each primitive: what its vertices are wanted for.
    // Checked or inline, the event carries no values (an index outside console memory is bad data all
    // the same). Unset, every primitive's vertices are decoded.
    using WantsVertices = GxVertexUse (*)(void* context, u8 primitive, u16 count);
    WantsVertices wantsVertices = nullptr;

    // Decodes vertices an event carried inline, with the state it came with: the values the event
    // would have carried. False (and nothing decoded) when `bytes` does not hold `count` of them.
    static bool DecodeInline(const GxState& state, u8 fmt, const u8* bytes, u32 size, u16 count, GxVertex* out);

    // The pieces of `state` that commands may have written since the last call (a call that sets what
    // is set already counts; Reset counts as writing all of it).
    GxStatePieces TakeChanged() {
        const GxStatePieces changed = mChanged;
        mChanged = GxStatePieces{};
        return changed;
    }

private:
    struct Cursor;
    bool Step(Cursor& c, const u8* data, u32 size, u32 depth);
    bool DecodeVertices(Cursor& c, const u8* data, u32 size, u32 at, u8 fmt, u16 count);
    bool CheckVertices(const u8* data, u32 at, u8 fmt, u16 count, u32 vertexSize);
    bool InlineVertices(const u8* data, u32 at, u8 fmt, u16 count, u32 vertexSize, const u8*& bytes, u32& size);
    void Apply(GxCall call, const u32* args);
    u32 VertexSize(u8 fmt, bool& ok) const;
    void Touch(const void* field, size_t bytes) {
        mChanged.Mark(static_cast<size_t>(static_cast<const u8*>(field) - reinterpret_cast<const u8*>(&state)), bytes);
    }

    GxStatePieces mChanged;

    GxVertex* mVertices = nullptr;
    u32 mVertexCapacity = 0;
    u8* mInlined = nullptr;  // host memory
    size_t mInlinedCapacity = 0;
    std::string mError;

public:
    ~GxDecoder();
    GxDecoder(const GxDecoder&) = delete;
    GxDecoder& operator=(const GxDecoder&) = delete;
};

namespace Platform {
// The host bytes behind [physical, physical + bytes), or null when any of it lies outside console memory.
const u8* GxPhysToHost(u32 physical, u32 bytes);
u32 GxHostToPhys(const void* address);
// The simulated GPU's state as the last command it read left it.
const GxState& GxGpuState();
// The pieces of it commands may have written since the last call (GxDecoder::TakeChanged).
GxStatePieces GxGpuStateTakeChanged();
}  // namespace Platform
