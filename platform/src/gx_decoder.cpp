/*
 * Reads a GX command stream, from the FIFO or a display list, and keeps the GPU state that it
 * builds up. Walk steps through the bytes one command at a time; Step measures a command, checks
 * it, updates the state through Apply or an indexed load, and hands the visitor an event. Draw
 * commands are sized from the current vertex descriptor and formats, then decoded to floats,
 * checked, or flattened to inline bytes, as the visitor's side asks. Order matters throughout,
 * since every draw is read with the state left by the commands before it. Decoded vertices and
 * inlined bytes live in buffers that the decoder reuses, so a visitor has to take what it needs
 * before the walk goes on.
 */
#include <cstddef>
#include <cstdio>
#include <cstring>
#include <new>

#include "platform/console_memory.h"
#include "platform/gx_stream.h"
#include "platform/host_memory.h"
#include "platform/os_report.h"
#include "platform/sanitizer.h"

namespace {

// Argument words of each call, indexed by GxCall. The first entry and the last four are -1: "none"
// is no call, and the indexed loads have FIFO commands of their own, so Step refuses any of them
// as a record.
constexpr int kRecordWords[] = {
    -1,
#define GX_CALL_WORDS(name, words) words,
    GX_RECORD_CALLS(GX_CALL_WORDS)
#undef GX_CALL_WORDS
    -1, -1, -1, -1,
};
// Built from the same macro list as the word counts, so both tables follow the order of the
// enumeration. The four indexed loads are not in that list and are added by hand at the end, in
// the enumeration's order.
constexpr const char* kCallNames[] = {
    "None",
#define GX_CALL_NAME(name, words) "GX" #name,
    GX_RECORD_CALLS(GX_CALL_NAME)
#undef GX_CALL_NAME
    "GXLoadPosMtxIndx", "GXLoadNrmMtxIndx3x3", "GXLoadTexMtxIndx", "GXLoadLightObjIndx",
};
// Catches a call added to the enumeration without a table entry, or the reverse. It compares
// counts and not order.
static_assert(sizeof(kRecordWords) / sizeof(kRecordWords[0]) == static_cast<size_t>(GxCall::Count));
static_assert(sizeof(kCallNames) / sizeof(kCallNames[0]) == static_cast<size_t>(GxCall::Count));

// Size of Step's argument array, reached by the projection, light and texture object records. A
// new call with more words needs this raised too, as the copy loop there is bounded by the table's
// count.
constexpr u32 kMaxRecordWords = 17;

// The stream and the console's memory are big-endian. Building values from single bytes gives the
// same result on any host and needs no alignment, which packed vertex data does not have.
u16 Be16(const u8* p) { return static_cast<u16>((p[0] << 8) | p[1]); }
u32 Be32(const u8* p) {
    return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | p[3];
}
f32 AsFloat(u32 bits) {
    f32 f;
    std::memcpy(&f, &bits, 4);
    return f;
}
f32 BeF32(const u8* p) { return AsFloat(Be32(p)); }

u32 ComponentBytes(u32 type) {
    switch (type) {
        case GX_U8:
        case GX_S8: return 1;
        case GX_U16:
        case GX_S16: return 2;
        case GX_F32: return 4;
        // 0 marks an unknown type. VertexSize turns it into a refusal of the draw, since without
        // an element size the end of the command cannot be found.
        default: return 0;
    }
}

u32 ColourBytes(u32 type) {
    switch (type) {
        case GX_RGB565:
        case GX_RGBA4: return 2;
        case GX_RGB8:
        case GX_RGBA6: return 3;
        case GX_RGBX8:
        case GX_RGBA8: return 4;
        default: return 0;
    }
}

// The vertex's attributes after the matrix indices, in their order, each with the bytes of one element.
template <typename Visit>
void EachAttributesElementBytes(const GxAttrFormat* formats, Visit&& visit) {
    // The order of these calls is the order of the bytes in a vertex, and DecodeWith's plan has to
    // follow it. Absent attributes are visited too, so each visitor checks the descriptor itself.
    // An XYZ position of s16 components gives 3 x 2 = 6 bytes.
    visit(GX_VA_POS, (formats[GX_VA_POS].count == GX_POS_XY ? 2 : 3) * ComponentBytes(formats[GX_VA_POS].type));
    visit(GX_VA_NRM, (formats[GX_VA_NRM].count == GX_NRM_NBT ? 9 : 3) * ComponentBytes(formats[GX_VA_NRM].type));
    visit(GX_VA_NBT, 9 * ComponentBytes(formats[GX_VA_NBT].type));
    visit(GX_VA_CLR0, ColourBytes(formats[GX_VA_CLR0].type));
    visit(GX_VA_CLR1, ColourBytes(formats[GX_VA_CLR1].type));
    for (u32 k = 0; k < 8; ++k) {
        const GxAttrFormat& f = formats[GX_VA_TEX0 + k];
        visit(GX_VA_TEX0 + k, (f.count == GX_TEX_S ? 1 : 2) * ComponentBytes(f.type));
    }
}

}  // namespace

// Fixed-point values are divided by 2 to the power of `frac`: the s16 bytes 01 80 are 384, and
// with frac = 8 the result is 384 / 256 = 1.5. The mask on frac keeps the shift below 32, beyond
// which it would be undefined.
f32 GxReadComponent(const u8* p, u32 type, u32 frac) {
    if (type > GX_S16) return BeF32(p);  // floats (and unknown types) take no scale, so no division
    const f32 scale = 1.0f / static_cast<f32>(1u << (frac & 31));
    switch (type) {
        case GX_U8: return static_cast<f32>(p[0]) * scale;
        case GX_S8: return static_cast<f32>(static_cast<s8>(p[0])) * scale;
        case GX_U16: return static_cast<f32>(Be16(p)) * scale;
        default: return static_cast<f32>(static_cast<s16>(Be16(p))) * scale;  // GX_S16
    }
}

namespace {
// A 5- or 6-bit channel widened to 8 bits by repeating its top bits.
u32 Expand(u32 value, u32 bits) { return (value << (8 - bits)) | (value >> (2 * bits - 8)); }
}  // namespace

// Every format comes out as one word with red in the top byte and alpha in the lowest. Formats
// without alpha get 0xFF, fully opaque.
u32 GxReadColour(const u8* p, u32 type) {
    switch (type) {
        case GX_RGB565: {
            const u32 v = Be16(p);
            // Repeating the top bits makes the full range reach both ends: a 5-bit 31 becomes 255,
            // and 16 becomes 128 + 4 = 132. A bare shift would stop at 248.
            return (Expand(v >> 11, 5) << 24) | (Expand((v >> 5) & 63, 6) << 16) | (Expand(v & 31, 5) << 8) | 0xFF;
        }
        case GX_RGBA4: {
            const u32 v = Be16(p);
            // Multiplying a 4-bit value by 17 repeats its digit: 0xA becomes 0xAA, and 0xF becomes
            // 0xFF.
            return (((v >> 12) & 15) * 17 << 24) | (((v >> 8) & 15) * 17 << 16) | (((v >> 4) & 15) * 17 << 8) | ((v & 15) * 17);
        }
        case GX_RGBA6: {
            const u32 v = (static_cast<u32>(p[0]) << 16) | (static_cast<u32>(p[1]) << 8) | p[2];
            return (Expand(v >> 18, 6) << 24) | (Expand((v >> 12) & 63, 6) << 16) | (Expand((v >> 6) & 63, 6) << 8) |
                   Expand(v & 63, 6);
        }
        case GX_RGB8:
        // RGBX8 shares this case because its fourth byte is ignored. ColourBytes still counts that
        // byte, so the next attribute is found in the right place.
        case GX_RGBX8: return (static_cast<u32>(p[0]) << 24) | (static_cast<u32>(p[1]) << 16) | (static_cast<u32>(p[2]) << 8) | 0xFF;
        default: return Be32(p);
    }
}

int GxRecordWords(GxCall call) {
    const auto index = static_cast<size_t>(call);
    // The call comes from a byte of the stream and may be any value up to 255, so it is checked
    // before it indexes the table. An unknown call gets the same -1 as one that cannot be a
    // record.
    return index < static_cast<size_t>(GxCall::Count) ? kRecordWords[index] : -1;
}

const char* GxCallName(GxCall call) {
    const auto index = static_cast<size_t>(call);
    return index < static_cast<size_t>(GxCall::Count) ? kCallNames[index] : "unknown";
}

namespace Platform {

const u8* GxPhysToHost(u32 physical, u32 bytes) {
    // Added in 64 bits so that a range near the top of the address space cannot wrap: 0xFFFFFFF0 +
    // 0x20 gives 0x100000010, which fits neither region, where 32 bits would give 0x10 and pass.
    const u64 end = static_cast<u64>(physical) + bytes;
    const u8* host = nullptr;
    constexpr u32 kMem2Phys = kMem2ConsoleBase - kMem1ConsoleBase;
    // The whole range must lie in one region. For MEM1 the end is enough, since the start is
    // unsigned and not above the end; MEM2 needs both ends tested, because there is a gap below
    // it.
    if (end <= Mem1Size()) {
        host = Mem1Begin() + physical;
    } else if (physical >= kMem2Phys && end <= static_cast<u64>(kMem2Phys) + Mem2Size()) {
        host = Mem2Begin() + (physical - kMem2Phys);
    }
    // Under the sanitizer, memory no heap handed out counts as outside as well: the GPU has no business there.
    if (host != nullptr && bytes != 0 && IsRegionPoisoned(host, bytes)) return nullptr;
    return host;
}

u32 GxHostToPhys(const void* address) { return ToConsoleAddress(address) - kMem1ConsoleBase; }

}  // namespace Platform

namespace {

// Element `index` of an indexed array as the state's base and stride place it; null outside console memory.
const u8* ArrayElement(const GxState& state, u32 array, u32 index, u32 bytes) {
    // Worked out in 64 bits, so a large index cannot wrap round into valid memory. With base
    // 0x1000 and stride 12, index 3 gives 0x1024. `bytes` makes sure that the whole element is
    // there, not just its first byte.
    const u64 address = state.arrayBase[array] + static_cast<u64>(index) * state.arrayStride[array];
    return address <= 0xFFFFFFFFu ? Platform::GxPhysToHost(static_cast<u32>(address), bytes) : nullptr;
}

// The elements of an indexed array from the least index `count` vertices name (at `index`, a vertex
// apart) to the greatest, where they lie in console memory together; else null, each to be looked at
// alone (a stride may step over memory that is not the console's). Element i lies i - `least` strides on.
const u8* ElementSpan(const GxState& state, u32 array, u32 bytes, const u8* index, u32 count, u32 vertexSize, bool wide, u32& least) {
    // The starting values are turned round so that the first index replaces both. 0xFFFF is enough
    // for `least`, as an index has at most 16 bits.
    u32 most = 0;
    least = 0xFFFF;
    for (u32 v = 0; v < count; ++v) {
        const u8* at = index + static_cast<size_t>(v) * vertexSize;
        const u32 i = wide ? Be16(at) : *at;
        least = i < least ? i : least;
        most = i > most ? i : most;
    }
    // With no vertices `least` would still be above `most`, and the range below would run
    // backwards.
    if (count == 0) return nullptr;
    const u64 begin = state.arrayBase[array] + static_cast<u64>(least) * state.arrayStride[array];
    // The end is that of the last element, not of a whole stride. Base 0x1000, stride 12, 12-byte
    // elements and indices 2 to 5 give 0x1018 to 0x1048, 48 bytes.
    const u64 end = state.arrayBase[array] + static_cast<u64>(most) * state.arrayStride[array] + bytes;
    return end <= 0xFFFFFFFFu ? Platform::GxPhysToHost(static_cast<u32>(begin), static_cast<u32>(end - begin)) : nullptr;
}

// The matrix-index bytes that lead each vertex: one for each present.
u32 MatrixIndexBytes(const u8* desc) {
    u32 bytes = 0;
    // Counts the position index and the eight texture indices, whose attribute numbers follow one
    // another. Any type other than GX_NONE counts as one byte, for a matrix index is the value
    // itself and points into no array.
    for (u32 attr = GX_VA_PNMTXIDX; attr <= GX_VA_TEX0MTXIDX + 7; ++attr) bytes += desc[attr] != GX_NONE ? 1 : 0;
    return bytes;
}

}  // namespace

// What one walk shares between Walk, Step and nested display lists. `stop` is the visitor's wish
// to end, `incomplete` says that a failure was a lack of bytes and not a bad command, and `length`
// carries the offset into Step and the length out of it.
struct GxDecoder::Cursor {
    Visitor visitor;
    void* context;
    bool stop = false;
    bool incomplete = false;
    u32 length = 0;  // bytes of the command just read

    bool Emit(const Platform::GxEvent& event) {
        // A visitor's false ends the walk but is no failure. Step still returns true, so Walk
        // counts the command as consumed before it leaves its loop.
        if (visitor != nullptr && !visitor(event, context)) stop = true;
        return true;
    }
};

GxDecoder::GxDecoder() { Reset(); }

GxDecoder::~GxDecoder() {
    // The buffers come from HostMemory and go back to it with the element counts they were
    // allocated with, so pointer and capacity must always change together.
    Platform::HostMemory<GxVertex>().deallocate(mVertices, mVertexCapacity);
    Platform::HostMemory<u8>().deallocate(mInlined, mInlinedCapacity);
}

void GxDecoder::Reset() {
    // The whole state is marked as changed at once, since the assignments below do not go through
    // Touch.
    mChanged.All();
    std::memset(&state, 0, sizeof(state));
    // Every group of three rows becomes an identity matrix, so any matrix slot works before the
    // program loads one. 128 is not a multiple of 3: the last group has just rows 126 and 127,
    // hence the second bound.
    for (u32 row = 0; row < 128; row += 3) {
        for (u32 i = 0; i < 3 && row + i < 128; ++i) state.mtxRows[row + i][i] = 1.0f;
    }
    // Here whole groups alone are filled, rows 0 to 29; rows 30 and 31 stay zero.
    for (u32 row = 0; row + 2 < 32; row += 3) {
        for (u32 i = 0; i < 3; ++i) state.nrmRows[row + i][i] = 1.0f;
    }
    state.dispCopyYScale = 1.0f;
    state.colorUpdate = state.alphaUpdate = 1;
    state.numChans = 1;
    state.numTevStages = 1;
    // What the GPU holds after initialisation: the whole frame buffer as viewport and scissor, depth
    // test and update on, every alpha passing, identity swap tables, channels taking the vertex colour,
    // generators passing their own texture set, and stages passing the rasterised colour.
    state.viewport[2] = 640.0f;
    state.viewport[3] = 528.0f;
    state.viewport[5] = 1.0f;
    state.scissor[2] = 640;
    state.scissor[3] = 528;
    state.zMode[0] = 1;
    state.zMode[1] = GX_LEQUAL;
    state.zMode[2] = 1;
    state.zCompLoc = 1;
    state.alphaCompare[0] = state.alphaCompare[3] = GX_ALWAYS;
    for (u32 t = 0; t < 4; ++t) {
        // Table 0 passes the channels through. Tables 1, 2 and 3 spread red, green and blue over
        // the three colour channels and keep alpha: table 2 reads 1, 1, 1, 3.
        for (u32 c = 0; c < 4; ++c) state.swapTable[t][c] = t == 0 || c == 3 ? c : t - 1;
    }
    // Six entries: two colour channels, two alpha channels and the two pairs, the layout that the
    // SetChanCtrl case of Apply relies on.
    for (u32 c = 0; c < 6; ++c) {
        const u32 ctrl[6] = {0, GX_SRC_REG, GX_SRC_VTX, 0, GX_DF_NONE, GX_AF_NONE};
        std::memcpy(state.chanCtrl[c], ctrl, sizeof(ctrl));
    }
    state.matColor[0] = state.matColor[1] = 0xFFFFFFFFu;
    for (u32 n = 0; n < 8; ++n) {
        const u32 gen[5] = {GX_TG_MTX2x4, GX_TG_TEX0 + n, GX_IDENTITY, 0, GX_PTIDENTITY};
        std::memcpy(state.texGen[n], gen, sizeof(gen));
    }
    for (GxTevStage& stage : state.tev) {
        stage.direct = true;
        const u32 order[3] = {GX_TEXCOORD_NULL, GX_TEXMAP_NULL, GX_COLOR0A0};
        // A stage computes d + (1 - c) x a + c x b. With a, b and c zero the result is d, here the
        // rasterised colour; the alpha inputs work the same way.
        const u32 colour[4] = {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_RASC};
        const u32 alpha[4] = {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_RASA};
        const u32 op[5] = {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV};
        std::memcpy(stage.order, order, sizeof(order));
        std::memcpy(stage.colorIn, colour, sizeof(colour));
        std::memcpy(stage.alphaIn, alpha, sizeof(alpha));
        std::memcpy(stage.colorOp, op, sizeof(op));
        std::memcpy(stage.alphaOp, op, sizeof(op));
    }
}

// Bytes of one vertex in the command itself. `ok` is set to false on an unknown format and is
// otherwise left alone, so the caller must start it as true.
u32 GxDecoder::VertexSize(u8 fmt, bool& ok) const {
    const GxAttrFormat* formats = state.attrFmt[fmt];
    u32 size = MatrixIndexBytes(state.vtxDesc);
    // An attribute present in any form needs a known element layout (indexed ones read it from their array).
    auto add = [&](u32 attr, u32 element) {
        const u8 type = state.vtxDesc[attr];
        if (type == GX_NONE) return;
        if (element == 0) ok = false;
        // A direct attribute takes its element's size, an indexed one just the index. One matrix
        // index, a direct XYZ float position, a 16-bit normal index and a direct RGBA8 colour make
        // 1 + 12 + 2 + 4 = 19 bytes.
        size += type == GX_DIRECT ? element : type == GX_INDEX8 ? 1 : 2;
    };
    EachAttributesElementBytes(formats, add);
    return size;
}

// What DecodeVertices finds wrong without working out a value: an indexed attribute's element outside
// console memory (the command's length already holds every vertex).
bool GxDecoder::CheckVertices(const u8* data, u32 at, u8 fmt, u16 count, u32 vertexSize) {
    struct Indexed {
        u32 offset, attr, elementBytes;
        bool wide;
    };
    // One slot per attribute is enough, because EachAttributesElementBytes visits each attribute
    // once.
    Indexed indexed[GX_VA_MAX_ATTR];
    u32 n = 0, offset = MatrixIndexBytes(state.vtxDesc);
    const GxAttrFormat* formats = state.attrFmt[fmt];
    auto add = [&](u32 attr, u32 elementBytes) {
        const u8 type = state.vtxDesc[attr];
        if (type == GX_NONE) return;
        if (type == GX_DIRECT) {
            // Direct data needs no check of its own, but its bytes still move the offset at which
            // the following indices are found.
            offset += elementBytes;
            return;
        }
        indexed[n++] = Indexed{offset, attr, elementBytes, type != GX_INDEX8};
        offset += type == GX_INDEX8 ? 1 : 2;
    };
    EachAttributesElementBytes(formats, add);
    const u8* const first = data + at;
    for (u32 k = 0; k < n; ++k) {
        const Indexed& i = indexed[k];
        u32 least = 0;
        // The quick way: if everything from the lowest to the highest element lies in console
        // memory, so does each element. A null answer proves nothing yet, as the span may cross
        // memory that no vertex names, so the loop below then tests the vertices one by one.
        if (ElementSpan(state, i.attr, i.elementBytes, first + i.offset, count, vertexSize, i.wide, least) != nullptr) continue;
        for (u32 v = 0; v < count; ++v) {
            const u8* at = first + static_cast<size_t>(v) * vertexSize + i.offset;
            if (ArrayElement(state, i.attr, i.wide ? Be16(at) : *at, i.elementBytes) == nullptr) {
                mError = "vertex array read outside console memory";
                return false;
            }
        }
    }
    return true;
}

namespace {

// One attribute of a draw command's vertices, worked out once for all of them: where its bytes are,
// how its components read, and where they go.
struct VertexAttribute {
    u8 attr;
    u8 type;      // GX_DIRECT, GX_INDEX8 or GX_INDEX16
    // The largest element is nine floats, 36 bytes, so a byte holds it.
    u8 elementBytes;
    u8 components;
    // 0 for a colour, which GxReadColour reads as a whole.
    u8 componentBytes;
    u8 componentType;  // or, for a colour, its colour type
    bool colour;
    f32 scale;         // what a fixed-point component is multiplied by
    u32 destination;   // offset in GxVertex of the first float, or of the colour word
};

// The same as GxReadComponent, with the scale worked out once.
f32 ReadScaled(const u8* p, u32 type, f32 scale) {
    // DecodeWith puts 1.0 in the scale for types above GX_S16, and the float case does not use it.
    switch (type) {
        case GX_U8: return static_cast<f32>(p[0]) * scale;
        case GX_S8: return static_cast<f32>(static_cast<s8>(p[0])) * scale;
        case GX_U16: return static_cast<f32>(Be16(p)) * scale;
        case GX_S16: return static_cast<f32>(static_cast<s16>(Be16(p))) * scale;
        default: return BeF32(p);
    }
}

// Decodes `count` vertices from [p, end) with the attribute types `desc` (the state's own, or every
// attribute inline); false when an indexed element lies outside console memory or the bytes run out.
bool DecodeWith(const GxState& state, const u8* desc, u8 fmt, const u8* p, const u8* end, u16 count, GxVertex* vertices,
                const char*& error) {
    // Works in two stages: the formats are first turned into a short list of attributes with
    // sizes, scales and destinations, then that list is run for each vertex. The format decisions
    // are thus made once per draw.
    const GxAttrFormat* formats = state.attrFmt[fmt];
    // The attributes after the matrix indices, in the order a vertex carries them.
    VertexAttribute attributes[GX_VA_MAX_ATTR];
    u32 attributeCount = 0;
    const auto plan = [&](u32 attr, u32 components, u32 componentType, bool colour, u32 destination) {
        const u8 type = desc[attr];
        if (type == GX_NONE) return;
        const u32 componentBytes = colour ? 0 : ComponentBytes(componentType);
        const u32 frac = formats[attr].frac;
        attributes[attributeCount++] = VertexAttribute{
            static_cast<u8>(attr), type, static_cast<u8>(colour ? ColourBytes(componentType) : components * componentBytes),
            static_cast<u8>(components), static_cast<u8>(componentBytes), static_cast<u8>(componentType), colour,
            componentType > GX_S16 ? 1.0f : 1.0f / static_cast<f32>(1u << (frac & 31)), destination};
    };
    // These calls must keep the order of EachAttributesElementBytes, because `p` simply moves on
    // from one attribute to the next. A different order would read every later attribute from the
    // wrong bytes.
    plan(GX_VA_POS, formats[GX_VA_POS].count == GX_POS_XY ? 2 : 3, formats[GX_VA_POS].type, false, offsetof(GxVertex, pos));
    plan(GX_VA_NRM, formats[GX_VA_NRM].count == GX_NRM_NBT ? 9 : 3, formats[GX_VA_NRM].type, false, offsetof(GxVertex, nrm));
    // Goes to the same nine floats as GX_VA_NRM; a vertex brings its normal, binormal and tangent
    // through either attribute.
    plan(GX_VA_NBT, 9, formats[GX_VA_NBT].type, false, offsetof(GxVertex, nrm));
    for (u32 k = 0; k < 2; ++k) {
        plan(GX_VA_CLR0 + k, 1, formats[GX_VA_CLR0 + k].type, true, offsetof(GxVertex, colour) + 4 * k);
    }
    for (u32 k = 0; k < 8; ++k) {
        const GxAttrFormat& f = formats[GX_VA_TEX0 + k];
        // Each texture set has two floats in GxVertex, hence 8 bytes per set. A set with one
        // component leaves its second float at the blank vertex's zero.
        plan(GX_VA_TEX0 + k, f.count == GX_TEX_S ? 1 : 2, f.type, false, offsetof(GxVertex, tex) + 8 * k);
    }
    bool texMatrices = false;
    // Settled once for the draw, so the usual vertices without texture matrix indices skip the
    // inner loop of eight.
    for (u32 k = 0; k < 8; ++k) texMatrices |= desc[GX_VA_TEX0MTXIDX + k] != GX_NONE;
    const bool posMatrix = desc[GX_VA_PNMTXIDX] != GX_NONE;

    GxVertex blank;
    std::memset(&blank, 0, sizeof(blank));
    // Values for whatever a vertex does not carry: white for both colours, zero for the rest, so
    // an XY position gets z = 0. Every output vertex starts from this copy, and nothing remains
    // from an earlier draw in the reused buffer.
    blank.colour[0] = blank.colour[1] = 0xFFFFFFFFu;
    bool outside = false;
    for (u32 v = 0; v < count; ++v) {
        GxVertex& out = vertices[v];
        out = blank;
        // Matrix indices come before all other attributes, the position's first, and take one byte
        // each. MatrixIndexBytes counts the same bytes.
        if (posMatrix) out.pnMtxIdx = *p++;
        if (texMatrices) {
            for (u32 k = 0; k < 8; ++k) {
                if (desc[GX_VA_TEX0MTXIDX + k] != GX_NONE) out.texMtxIdx[k] = *p++;
            }
        }
        for (u32 a = 0; a < attributeCount; ++a) {
            const VertexAttribute& attribute = attributes[a];
            // Its bytes inline, or an index into its array.
            const u8* s;
            if (attribute.type == GX_DIRECT) {
                s = p;
                p += attribute.elementBytes;
            } else {
                u32 index;
                if (attribute.type == GX_INDEX8) {
                    index = *p++;
                } else {
                    index = Be16(p);
                    p += 2;
                }
                // Null when any part of the element lies outside console memory. The flag is
                // raised and the attribute skipped; the whole decode fails at the end of this
                // vertex.
                s = ArrayElement(state, attribute.attr, index, attribute.elementBytes);
                if (s == nullptr) {
                    outside = true;
                    continue;
                }
            }
            u8* const destination = reinterpret_cast<u8*>(&out) + attribute.destination;
            if (attribute.colour) {
                *reinterpret_cast<u32*>(destination) = GxReadColour(s, attribute.componentType);
                continue;
            }
            f32* const values = reinterpret_cast<f32*>(destination);
            for (u32 i = 0; i < attribute.components; ++i) {
                // Components lie packed one after another in the source and go into consecutive
                // floats of the vertex.
                values[i] = ReadScaled(s + i * attribute.componentBytes, attribute.componentType, attribute.scale);
            }
        }
        // Tested after a vertex has been read, so it does not stand in for a length check
        // beforehand. Both callers make one: Step compares the whole draw with the bytes left, and
        // DecodeInline compares vertex size times count with the buffer.
        if (outside || p > end) {
            error = outside ? "vertex array read outside console memory" : "vertex data runs past the end";
            return false;
        }
    }
    return true;
}

}  // namespace

bool GxDecoder::DecodeVertices(Cursor& c, const u8* data, u32 size, u32 at, u8 fmt, u16 count) {
    // The buffer grows and does not shrink, and its old contents are dropped, not copied, since
    // each draw fills it from the start. Vertices handed to a visitor are therefore overwritten by
    // the next draw that is decoded.
    if (count > mVertexCapacity) {
        // From the host's heap: in the program plain new serves the console's, and a draw of 65,535
        // vertices would take megabytes of the game's own memory.
        Platform::HostMemory<GxVertex>().deallocate(mVertices, mVertexCapacity);
        // At least 64 vertices, so that a run of small, slowly growing draws does not allocate
        // each time.
        mVertexCapacity = count < 64u ? 64u : count;
        mVertices = Platform::HostMemory<GxVertex>().allocate(mVertexCapacity);
    }
    (void)c;
    const char* error = nullptr;
    if (DecodeWith(state, state.vtxDesc, fmt, data + at, data + size, count, mVertices, error)) return true;
    mError = error;
    return false;
}

// Decodes the bytes that InlineVertices produced, using the state passed in. Its descriptor and
// formats must be those of the moment of the draw, as they decide how the bytes are divided.
bool GxDecoder::DecodeInline(const GxState& state, u8 fmt, const u8* bytes, u32 size, u16 count, GxVertex* out) {
    // Inline, every attribute present reads as a direct one.
    u8 desc[GX_VA_MAX_ATTR];
    for (u32 attr = 0; attr < GX_VA_MAX_ATTR; ++attr) desc[attr] = state.vtxDesc[attr] != GX_NONE ? GX_DIRECT : GX_NONE;
    const u8* const end = bytes + size;
    // The inline size a vertex has, so that a short buffer is never read past.
    u32 vertexSize = MatrixIndexBytes(desc);
    EachAttributesElementBytes(state.attrFmt[fmt], [&](u32 attr, u32 element) {
        if (desc[attr] != GX_NONE) vertexSize += element;
    });
    // The product is taken in 64 bits before it is compared. Extra bytes after the last vertex are
    // accepted, missing ones refused.
    if (u64{vertexSize} * count > size) return false;
    const char* error = nullptr;
    return DecodeWith(state, desc, fmt, bytes, end, count, out, error);
}

// The vertices as bytes, each indexed attribute's element copied in place of its index; without an
// indexed attribute they are the command's own bytes. False on an element outside console memory.
bool GxDecoder::InlineVertices(const u8* data, u32 at, u8 fmt, u16 count, u32 vertexSize, const u8*& bytes, u32& size) {
    // A vertex as runs of bytes: from the vertex itself, or an indexed attribute's element.
    struct Run {
        // `offset` is the run's place in the command's vertex. `bytes` is what gets copied, which
        // for an indexed run is the element's size and not the one or two bytes of its index.
        u32 offset, bytes, attr;
        bool indexed, wide;
    };
    // Room for one run of matrix indices and one for each attribute.
    Run runs[GX_VA_MAX_ATTR + 1] = {};
    u32 n = 0, offset = 0, inlineSize = 0;
    bool anyIndexed = false;
    const auto direct = [&](u32 bytesOfIt) {
        if (bytesOfIt == 0) return;
        // Neighbouring direct attributes are joined into one copy. A matrix index, a 12-byte
        // position, an 8-bit index to a 6-byte normal and a 4-byte colour make three runs: 13
        // bytes at 0, 6 from the array, 4 at 14. The 18-byte vertex becomes 23 bytes inline.
        if (n > 0 && !runs[n - 1].indexed && runs[n - 1].offset + runs[n - 1].bytes == offset) {
            runs[n - 1].bytes += bytesOfIt;
        } else {
            runs[n++] = Run{offset, bytesOfIt, 0, false, false};
        }
        offset += bytesOfIt;
        inlineSize += bytesOfIt;
    };
    direct(MatrixIndexBytes(state.vtxDesc));
    EachAttributesElementBytes(state.attrFmt[fmt], [&](u32 attr, u32 elementBytes) {
        const u8 type = state.vtxDesc[attr];
        if (type == GX_NONE) return;
        if (type == GX_DIRECT) {
            direct(elementBytes);
            return;
        }
        anyIndexed = true;
        runs[n++] = Run{offset, elementBytes, attr, true, type != GX_INDEX8};
        offset += type == GX_INDEX8 ? 1 : 2;
        inlineSize += elementBytes;
    });
    if (!anyIndexed) {
        // Nothing is copied in this case: the result points into the caller's stream and lasts no
        // longer than that does.
        bytes = data + at;
        size = vertexSize * count;
        return true;
    }
    const size_t total = static_cast<size_t>(inlineSize) * count;
    // Reused from draw to draw like the vertex buffer, so the bytes handed out hold until the next
    // draw that has to be inlined.
    if (total > mInlinedCapacity) {
        Platform::HostMemory<u8>().deallocate(mInlined, mInlinedCapacity);
        mInlinedCapacity = total < 4096 ? 4096 : total;
        mInlined = Platform::HostMemory<u8>().allocate(mInlinedCapacity);
    }
    // Each indexed run's elements from its least index to its greatest, where they lie in console memory
    // together: the element of index i is then at `least[k]`'s plus i - `first[k]` strides.
    const u8* least[GX_VA_MAX_ATTR + 1] = {};
    u32 first[GX_VA_MAX_ATTR + 1] = {};
    for (u32 k = 0; k < n; ++k) {
        const Run& r = runs[k];
        // One range check here replaces one per vertex. Where it gives null, the loop below looks
        // up every element by itself.
        if (r.indexed) least[k] = ElementSpan(state, r.attr, r.bytes, data + at + r.offset, count, vertexSize, r.wide, first[k]);
    }
    u8* out = mInlined;
    for (u32 v = 0; v < count; ++v) {
        const u8* vertex = data + at + static_cast<size_t>(v) * vertexSize;
        for (u32 k = 0; k < n; ++k) {
            const Run& r = runs[k];
            const u8* from = vertex + r.offset;
            if (r.indexed) {
                const u32 index = r.wide ? Be16(from) : *from;
                // `first[k]` is the lowest index of the run, so the subtraction cannot go below
                // zero. With a lowest index of 2, index 5 lies three strides past `least[k]`.
                from = least[k] != nullptr ? least[k] + static_cast<size_t>(index - first[k]) * state.arrayStride[r.attr]
                                           : ArrayElement(state, r.attr, index, r.bytes);
                if (from == nullptr) {
                    mError = "vertex array read outside console memory";
                    return false;
                }
            }
            std::memcpy(out, from, r.bytes);
            out += r.bytes;
        }
    }
    bytes = mInlined;
    size = static_cast<u32>(total);
    return true;
}

// Writes one record's arguments into the state. `a` holds the number of words the table gives for
// the call, checked by Step, so a case may read up to that many. Each field written is reported to
// Touch, and a new case has to do the same for the change to be noticed.
void GxDecoder::Apply(GxCall call, const u32* a) {
    GxState& s = state;
    auto f = [&](u32 i) { return AsFloat(a[i]); };
    // Values past the end take the last entry: 9 of 8 becomes 7. Other cases mask instead, which
    // wraps round, or skip the write altogether.
    auto clampIndex = [](u32 value, u32 count) { return value < count ? value : count - 1; };
    const auto touch = [&](const auto& field) { Touch(&field, sizeof field); };
    // A field set from the call's words as they come, or from its first word.
    const auto takeArguments = [&](auto& field) {
        // Copies as many bytes as the field has, so the field must consist of 32-bit words and be
        // no longer than the call's arguments.
        std::memcpy(&field, a, sizeof field);
        touch(field);
    };
    const auto takeFirst = [&](auto& field) {
        field = a[0];
        touch(field);
    };
    switch (call) {
        case GxCall::SetDrawSync:
            s.lastToken = static_cast<u16>(a[0]);
            touch(s.lastToken);
            break;
        case GxCall::ClearVtxDesc:
            std::memset(s.vtxDesc, 0, sizeof(s.vtxDesc));
            touch(s.vtxDesc);
            break;
        case GxCall::SetVtxDesc:
            // The two low bits hold the four attribute types, from none to a 16-bit index. An
            // unknown attribute is ignored.
            if (a[0] < GX_VA_MAX_ATTR) s.vtxDesc[a[0]] = static_cast<u8>(a[1] & 3);
            touch(s.vtxDesc);
            break;
        case GxCall::SetVtxAttrFmt:
            if (a[0] < GX_MAX_VTXFMT && a[1] < GX_VA_MAX_ATTR) {
                s.attrFmt[a[0]][a[1]] = {static_cast<u8>(a[2]), static_cast<u8>(a[3]), static_cast<u8>(a[4] & 31)};
                touch(s.attrFmt[a[0]][a[1]]);
            }
            break;
        case GxCall::SetArray:
            if (a[0] < GX_VA_MAX_ATTR) {
                s.arrayBase[a[0]] = a[1];
                s.arrayStride[a[0]] = a[2] & 0xFF;
                touch(s.arrayBase[a[0]]);
                touch(s.arrayStride[a[0]]);
            }
            break;
        case GxCall::SetProjection:
            for (u32 i = 0; i < 16; ++i) s.projection[i] = f(i);
            s.projectionType = a[16];
            touch(s.projection);
            touch(s.projectionType);
            break;
        case GxCall::LoadPosMtxImm:
        case GxCall::LoadTexMtxImm: {
            const bool tex = call == GxCall::LoadTexMtxImm;
            // A 2 x 4 texture matrix sets two rows and leaves the third as it was, although the
            // record carries words for three. Position matrices have no type word and always have
            // three rows.
            const u32 rows = tex && a[1] == GX_MTX2x4 ? 2 : 3;
            const u32* m = a + (tex ? 2 : 1);
            // Rows past the end of the memory are dropped: a load at row 126 sets 126 and 127.
            for (u32 r = 0; r < rows && a[0] + r < 128; ++r) {
                for (u32 i = 0; i < 4; ++i) s.mtxRows[a[0] + r][i] = AsFloat(m[r * 4 + i]);
                touch(s.mtxRows[a[0] + r]);
            }
            break;
        }
        case GxCall::LoadNrmMtxImm:
            for (u32 r = 0; r < 3 && a[0] + r < 32; ++r) {
                for (u32 i = 0; i < 3; ++i) s.nrmRows[a[0] + r][i] = f(1 + r * 3 + i);
                touch(s.nrmRows[a[0] + r]);
            }
            break;
        case GxCall::LoadLightObjImm:
            for (u32 light = 0; light < 8; ++light) {
                // The mask may hold several lights, and each gets the same 64 bytes. Bits above
                // the eighth are ignored.
                if ((a[0] & (1u << light)) == 0) continue;
                touch(s.lights[light]);
                for (u32 w = 0; w < 16; ++w) {
                    const u32 v = a[1 + w];
                    // Puts the bytes back in the order GXLoadLightObjImm packed them, so lights
                    // loaded this way and by index have the same layout in the state.
                    s.lights[light].bytes[w * 4] = static_cast<u8>(v >> 24);
                    s.lights[light].bytes[w * 4 + 1] = static_cast<u8>(v >> 16);
                    s.lights[light].bytes[w * 4 + 2] = static_cast<u8>(v >> 8);
                    s.lights[light].bytes[w * 4 + 3] = static_cast<u8>(v);
                }
            }
            break;
        case GxCall::SetCurrentMtx:
            takeFirst(s.currentMtx);
            break;
        case GxCall::SetViewport:
            for (u32 i = 0; i < 6; ++i) s.viewport[i] = f(i);
            touch(s.viewport);
            break;
        case GxCall::SetScissor:
            takeArguments(s.scissor);
            break;
        case GxCall::SetScissorBoxOffset:
            s.scissorOffset[0] = static_cast<s32>(a[0]);
            s.scissorOffset[1] = static_cast<s32>(a[1]);
            touch(s.scissorOffset);
            break;
        case GxCall::SetCullMode:
            takeFirst(s.cullMode);
            break;
        case GxCall::SetClipMode:
            takeFirst(s.clipMode);
            break;
        case GxCall::SetCoPlanar:
            takeFirst(s.coPlanar);
            break;
        case GxCall::SetNumTexGens:
            takeFirst(s.numTexGens);
            break;
        case GxCall::SetTexCoordGen:
            std::memcpy(s.texGen[clampIndex(a[0], 8)], a + 1, sizeof(s.texGen[0]));
            touch(s.texGen[clampIndex(a[0], 8)]);
            break;
        case GxCall::EnableTexOffsets:
            std::memcpy(s.texOffsets[clampIndex(a[0], 8)], a + 1, sizeof(s.texOffsets[0]));
            touch(s.texOffsets[clampIndex(a[0], 8)]);
            break;
        case GxCall::SetLineWidth:
            takeArguments(s.lineWidth);
            break;
        case GxCall::SetPointSize:
            takeArguments(s.pointSize);
            break;
        case GxCall::SetNumChans:
            takeFirst(s.numChans);
            break;
        case GxCall::SetChanCtrl: {
            // COLOR0A0 and COLOR1A1 set the colour and the alpha channel together.
            const u32 chan = clampIndex(a[0], 6);
            touch(s.chanCtrl);
            std::memcpy(s.chanCtrl[chan], a + 1, sizeof(s.chanCtrl[0]));
            // For a pair, 4 or 5, the settings also go to its colour channel (0 or 1) and its
            // alpha channel (2 or 3). Channel 5 therefore writes entries 5, 1 and 3.
            if (chan >= GX_COLOR0A0) {
                std::memcpy(s.chanCtrl[chan - 4], a + 1, sizeof(s.chanCtrl[0]));
                std::memcpy(s.chanCtrl[chan - 2], a + 1, sizeof(s.chanCtrl[0]));
            }
            break;
        }
        case GxCall::SetChanAmbColor:
        case GxCall::SetChanMatColor: {
            // A colour channel takes red, green and blue, an alpha channel the alpha, the pair all four.
            u32& target = (call == GxCall::SetChanAmbColor ? s.ambColor : s.matColor)[a[0] & 1];
            const u32 chan = a[0] < 6 ? a[0] : GX_COLOR0A0;
            // The low bit of the channel has picked the register; the mask picks the part of it.
            // For GX_ALPHA0 the value 0x11223344 changes just the lowest byte, to 0x44. A channel
            // number out of range counts as a pair.
            const u32 mask = chan >= GX_COLOR0A0 ? 0xFFFFFFFFu : chan >= GX_ALPHA0 ? 0xFFu : 0xFFFFFF00u;
            target = (target & ~mask) | (a[1] & mask);
            touch(target);
            break;
        }
        case GxCall::SetNumTevStages:
            takeFirst(s.numTevStages);
            break;
        case GxCall::SetTevOrder:
            std::memcpy(s.tev[a[0] & 15].order, a + 1, sizeof(s.tev[0].order));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevOp: {
            // The preset modes, spelled out as inputs and operations.
            GxTevStage& t = s.tev[a[0] & 15];
            touch(t);
            // The first stage has no stage before it and starts from the rasterised colour; later
            // ones go on from the previous result.
            const u32 ras = a[0] == 0 ? GX_CC_RASC : GX_CC_CPREV;
            const u32 rasA = a[0] == 0 ? GX_CA_RASA : GX_CA_APREV;
            // Rows are the modes and columns the inputs a, b, c and d of d + (1 - c) x a + c x b.
            // The first row gives texture times colour; the second mixes the colour and the
            // texture by the texture's alpha.
            const u32 c[5][4] = {{GX_CC_ZERO, GX_CC_TEXC, ras, GX_CC_ZERO},
                                 {ras, GX_CC_TEXC, GX_CC_TEXA, GX_CC_ZERO},
                                 {ras, GX_CC_ONE, GX_CC_TEXC, GX_CC_ZERO},
                                 {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, GX_CC_TEXC},
                                 {GX_CC_ZERO, GX_CC_ZERO, GX_CC_ZERO, ras}};
            const u32 al[5][4] = {{GX_CA_ZERO, GX_CA_TEXA, rasA, GX_CA_ZERO},
                                  {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, rasA},
                                  {GX_CA_ZERO, GX_CA_TEXA, rasA, GX_CA_ZERO},
                                  {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, GX_CA_TEXA},
                                  {GX_CA_ZERO, GX_CA_ZERO, GX_CA_ZERO, rasA}};
            const u32 mode = clampIndex(a[1], 5);
            std::memcpy(t.colorIn, c[mode], sizeof(t.colorIn));
            std::memcpy(t.alphaIn, al[mode], sizeof(t.alphaIn));
            const u32 op[5] = {GX_TEV_ADD, GX_TB_ZERO, GX_CS_SCALE_1, 1, GX_TEVPREV};
            std::memcpy(t.colorOp, op, sizeof(op));
            std::memcpy(t.alphaOp, op, sizeof(op));
            break;
        }
        case GxCall::SetTevColorIn:
            std::memcpy(s.tev[a[0] & 15].colorIn, a + 1, sizeof(s.tev[0].colorIn));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevAlphaIn:
            std::memcpy(s.tev[a[0] & 15].alphaIn, a + 1, sizeof(s.tev[0].alphaIn));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevColorOp:
            std::memcpy(s.tev[a[0] & 15].colorOp, a + 1, sizeof(s.tev[0].colorOp));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevAlphaOp:
            std::memcpy(s.tev[a[0] & 15].alphaOp, a + 1, sizeof(s.tev[0].alphaOp));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevColor:
            // One register either way: the 8-bit form sets the signed components too.
            s.tevColor[a[0] & 3] = a[1];
            // Splits the word from the top byte down, so component 0 is red and 3 is alpha, each
            // from 0 to 255.
            for (u32 i = 0; i < 4; ++i) s.tevColorS10[a[0] & 3][i] = static_cast<s32>((a[1] >> (24 - 8 * i)) & 0xFF);
            touch(s.tevColor[a[0] & 3]);
            touch(s.tevColorS10[a[0] & 3]);
            break;
        case GxCall::SetTevColorS10:
            for (u32 i = 0; i < 4; ++i) s.tevColorS10[a[0] & 3][i] = static_cast<s32>(a[1 + i]);
            touch(s.tevColorS10[a[0] & 3]);
            break;
        case GxCall::SetTevKColor:
            s.kColor[a[0] & 3] = a[1];
            touch(s.kColor[a[0] & 3]);
            break;
        case GxCall::SetTevKColorSel:
            s.tev[a[0] & 15].kcsel = a[1];
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevKAlphaSel:
            s.tev[a[0] & 15].kasel = a[1];
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevSwapMode:
            s.tev[a[0] & 15].rasSwap = a[1];
            s.tev[a[0] & 15].texSwap = a[2];
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevSwapModeTable:
            std::memcpy(s.swapTable[a[0] & 3], a + 1, sizeof(s.swapTable[0]));
            touch(s.swapTable[a[0] & 3]);
            break;
        case GxCall::SetTevDirect:
            s.tev[a[0] & 15].direct = true;
            // Cleared so that a stage made direct keeps nothing from an earlier indirect setting.
            std::memset(s.tev[a[0] & 15].indirect, 0, sizeof(s.tev[0].indirect));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetTevIndirect:
            s.tev[a[0] & 15].direct = false;
            std::memcpy(s.tev[a[0] & 15].indirect, a + 1, sizeof(s.tev[0].indirect));
            touch(s.tev[a[0] & 15]);
            break;
        case GxCall::SetNumIndStages:
            takeFirst(s.numIndStages);
            break;
        case GxCall::SetIndTexOrder:
            std::memcpy(s.indOrder[a[0] & 3], a + 1, sizeof(s.indOrder[0]));
            touch(s.indOrder[a[0] & 3]);
            break;
        case GxCall::SetIndTexMtx: {
            // Matrices are named GX_ITM_0 (1) to GX_ITM_2 (3); anything else names no matrix.
            if (a[0] < GX_ITM_0 || a[0] > GX_ITM_2) break;
            const u32 m = a[0] - GX_ITM_0;
            for (u32 i = 0; i < 6; ++i) s.indMtx[m][i] = f(1 + i);
            s.indMtxExp[m] = static_cast<s32>(a[7]);
            touch(s.indMtx[m]);
            touch(s.indMtxExp[m]);
            break;
        }
        case GxCall::SetIndTexCoordScale:
            std::memcpy(s.indScale[a[0] & 3], a + 1, sizeof(s.indScale[0]));
            touch(s.indScale[a[0] & 3]);
            break;
        case GxCall::LoadTexObj: {
            GXTexObj& t = s.texMap[a[0] & 7];
            // Filled by position: the words have to come in the order of GXTexObj's fields, which
            // is the order GXLoadTexObj writes. Words 10 to 12 are the level-of-detail floats and
            // are turned back from their bits.
            t = GXTexObj{a[1], static_cast<u16>(a[2]), static_cast<u16>(a[3]), a[4], a[5], a[6], a[7], a[8], a[9],
                         f(10), f(11), f(12), a[13], a[14], a[15], a[16]};
            touch(t);
            break;
        }
        case GxCall::LoadTlut:
            s.tlut[clampIndex(a[0], 20)] = GXTlutObj{a[1], a[2], a[3]};
            touch(s.tlut[clampIndex(a[0], 20)]);
            break;
        case GxCall::SetBlendMode:
            takeArguments(s.blend);
            break;
        case GxCall::SetAlphaCompare:
            takeArguments(s.alphaCompare);
            break;
        case GxCall::SetZMode:
            takeArguments(s.zMode);
            break;
        case GxCall::SetZCompLoc:
            takeFirst(s.zCompLoc);
            break;
        case GxCall::SetZTexture:
            takeArguments(s.zTexture);
            break;
        case GxCall::SetDstAlpha:
            takeArguments(s.dstAlpha);
            break;
        case GxCall::SetColorUpdate:
            takeFirst(s.colorUpdate);
            break;
        case GxCall::SetAlphaUpdate:
            takeFirst(s.alphaUpdate);
            break;
        case GxCall::SetDither:
            takeFirst(s.dither);
            break;
        case GxCall::SetFog:
            s.fogType = a[0];
            for (u32 i = 0; i < 4; ++i) s.fogRange[i] = f(1 + i);
            s.fogColour = a[5];
            touch(s.fogType);
            touch(s.fogRange);
            touch(s.fogColour);
            break;
        case GxCall::SetPixelFmt:
            takeArguments(s.pixelFmt);
            break;
        case GxCall::SetTexCopySrc:
            for (u32 i = 0; i < 4; ++i) s.texCopySrc[i] = static_cast<u16>(a[i]);
            touch(s.texCopySrc);
            break;
        case GxCall::SetTexCopyDst:
            takeArguments(s.texCopyDst);
            break;
        case GxCall::SetDispCopySrc:
            for (u32 i = 0; i < 4; ++i) s.dispCopySrc[i] = static_cast<u16>(a[i]);
            touch(s.dispCopySrc);
            break;
        case GxCall::SetDispCopyDst:
            s.dispCopyDst[0] = static_cast<u16>(a[0]);
            s.dispCopyDst[1] = static_cast<u16>(a[1]);
            touch(s.dispCopyDst);
            break;
        case GxCall::SetDispCopyYScale:
            s.dispCopyYScale = f(0);
            touch(s.dispCopyYScale);
            break;
        case GxCall::SetDispCopyGamma:
            takeFirst(s.dispCopyGamma);
            break;
        case GxCall::SetCopyClamp:
            takeFirst(s.copyClamp);
            break;
        case GxCall::SetCopyFilter:
            s.copyFilterAA = a[0];
            // The reverse of the packing in GXSetCopyFilter: pattern byte 5 comes from word 2,
            // bits 16 to 23, and goes to samplePattern[2][1].
            for (u32 i = 0; i < 24; ++i) s.samplePattern[i / 2][i % 2] = static_cast<u8>(a[1 + i / 4] >> (24 - 8 * (i % 4)));
            s.copyFilterVF = a[7];
            for (u32 i = 0; i < 7; ++i) s.vfilter[i] = static_cast<u8>(a[8 + i / 4] >> (24 - 8 * (i % 4)));
            touch(s.copyFilterAA);
            touch(s.samplePattern);
            touch(s.copyFilterVF);
            touch(s.vfilter);
            break;
        case GxCall::SetCopyClear:
            s.copyClearColour = a[0];
            s.copyClearZ = a[1];
            touch(s.copyClearColour);
            touch(s.copyClearZ);
            break;
        case GxCall::SetGPMetric:
            takeArguments(s.metric);
            break;
        case GxCall::ClearGPMetric: break;
        default: break;
    }
}

// Handles one command and, for a display list call, every command in the list. False means either
// a bad command, with mError set, or too few bytes, with c.incomplete set.
bool GxDecoder::Step(Cursor& c, const u8* data, u32 size, u32 depth) {
    // `c.length` holds the command's offset on entry and its length on return.
    const u32 at = c.length;
    const u32 left = size - at;
    // Called before any byte beyond the known length is read, and before the state changes. A
    // command cut short can thus be read again from its start once more bytes have come.
    auto cutShort = [&](u32 need) {
        if (need <= left) return false;
        c.incomplete = true;
        return true;
    };
    Platform::GxEvent event{};
    event.depth = depth;
    event.offset = at;
    const u8 cmd = data[at];
    char message[96];
    if (cmd == GX_CMD_NOP) {
        c.length = 1;
        return true;
    }
    if (cmd == GX_CMD_LOAD_CP || cmd == GX_CMD_LOAD_BP || cmd == GX_CMD_LOAD_XF) {
        // Lengths include the command byte. The transform-unit load has a five-byte head whose
        // count field is one less than its words, so a field of 3 means 5 + 4 x 4 = 21 bytes. The
        // head must be there before that field can be read.
        u32 length = cmd == GX_CMD_LOAD_CP ? 6 : 5;
        if (cutShort(length)) return false;
        if (cmd == GX_CMD_LOAD_XF) {
            length += (Be16(data + at + 1) + 1u) * 4;
            if (cutShort(length)) return false;
        }
        event.kind = GxEventKind::RegisterLoad;
        // These loads leave the state alone; the event just reports them, with the command byte in
        // the primitive field.
        event.primitive = cmd;
        c.length = length;
        return c.Emit(event);
    }
    if (cmd == GX_CMD_LOAD_INDX_A || cmd == GX_CMD_LOAD_INDX_B || cmd == GX_CMD_LOAD_INDX_C || cmd == GX_CMD_LOAD_INDX_D) {
        if (cutShort(5)) return false;
        const u32 index = Be16(data + at + 1);
        const u32 word = Be16(data + at + 3);
        // The second half-word packs two fields: the top four bits are the word count less one,
        // the rest the destination. 0xB000 means 12 words to destination 0, one 3 x 4 matrix.
        const u32 words = (word >> 12) + 1;
        const u32 dest = word & 0xFFF;
        static constexpr u32 kArrays[4] = {GX_POS_MTX_ARRAY, GX_NRM_MTX_ARRAY, GX_TEX_MTX_ARRAY, GX_LIGHT_ARRAY};
        // The four commands lie 8 apart, so this gives 0 to 3 for position, normal, texture and
        // light, the order of both tables here.
        const u32 which = (cmd - GX_CMD_LOAD_INDX_A) / 8;
        const u32 array = kArrays[which];
        const u8* src = ArrayElement(state, array, index, words * 4);
        if (src == nullptr) {
            mError = "indexed load outside console memory";
            return false;
        }
        if (which == 0 || which == 2) {
            // Position and texture matrices share the 128 rows of four, and the destination is a
            // row number. Just whole rows are taken, and all must fit, so a bad load is refused
            // before anything is written.
            if (words % 4 != 0 || dest + words / 4 > 128) {
                mError = "indexed matrix load out of range";
                return false;
            }
            for (u32 w = 0; w < words; ++w) state.mtxRows[dest + w / 4][w % 4] = BeF32(src + w * 4);
            Touch(state.mtxRows[dest], words * 4);
        } else if (which == 1) {
            // The normal-matrix memory by its transform-unit address (0x400 + 3 x row) as well as by row.
            const u32 row = dest >= 0x400 && (dest - 0x400) % 3 == 0 ? (dest - 0x400) / 3 : dest;
            if (words % 3 != 0 || row + words / 3 > 32) {
                mError = "indexed normal load out of range";
                return false;
            }
            for (u32 w = 0; w < words; ++w) state.nrmRows[row + w / 3][w % 3] = BeF32(src + w * 4);
            Touch(state.nrmRows[row], words * 4);
        } else {
            if (dest >= 8 || words > 16) {
                mError = "indexed light load out of range";
                return false;
            }
            // Copied without byte swapping, because the state keeps lights as the big-endian bytes
            // of the console's memory.
            std::memcpy(state.lights[dest].bytes, src, words * 4);
            Touch(state.lights[dest].bytes, words * 4);
        }
        static constexpr GxCall kCalls[4] = {GxCall::LoadPosMtxIndx, GxCall::LoadNrmMtxIndx3x3, GxCall::LoadTexMtxIndx,
                                             GxCall::LoadLightObjIndx};
        // The shape is not in the command and is told from the word count: 8 words are a 2 x 4
        // matrix. It is passed on for texture matrices alone, where argCount is 3.
        const u32 args[3] = {index, dest, words == 8 ? static_cast<u32>(GX_MTX2x4) : static_cast<u32>(GX_MTX3x4)};
        event.kind = GxEventKind::State;
        event.call = kCalls[which];
        event.args = args;
        event.argCount = which == 2 ? 3 : 2;
        c.length = 5;
        return c.Emit(event);
    }
    if (cmd == GX_CMD_RECORD) {
        if (cutShort(4)) return false;
        const auto call = static_cast<GxCall>(data[at + 1]);
        const u32 words = Be16(data + at + 2);
        const int expected = GxRecordWords(call);
        // A count that differs from the table means the stream and the decoder disagree. The
        // length can no longer be relied on to find the next command, so the walk ends here.
        if (expected < 0 || static_cast<u32>(expected) != words) {
            std::snprintf(message, sizeof message, "bad record: call %u with %u words", data[at + 1], words);
            mError = message;
            return false;
        }
        if (cutShort(4 + words * 4)) return false;
        u32 args[kMaxRecordWords];
        for (u32 i = 0; i < words; ++i) args[i] = Be32(data + at + 4 + i * 4);
        // Applied before the event goes out, so the visitor sees the state with this call already
        // in it. `args` is local to this step, and the pointer in the event ends with it.
        Apply(call, args);
        event.call = call;
        event.args = args;
        event.argCount = words;
        switch (call) {
            case GxCall::SetDrawSync: event.kind = GxEventKind::Token; break;
            case GxCall::SetDrawDone: event.kind = GxEventKind::DrawDone; break;
            case GxCall::CopyDisp: event.kind = GxEventKind::CopyDisp; break;
            case GxCall::CopyTex: event.kind = GxEventKind::CopyTex; break;
            case GxCall::CallDisplayList: event.kind = GxEventKind::CallList; break;
            default: event.kind = GxEventKind::State; break;
        }
        c.length = 4 + words * 4;
        c.Emit(event);
        // A visitor that stops at the call itself keeps the list from being entered.
        if (call != GxCall::CallDisplayList || c.stop) return true;
        // Lists may not nest: a call is accepted at depth 0 and refused inside a list, which also
        // rules out a list that calls itself.
        if (depth > 0) {
            mError = "a display list calls a display list";
            return false;
        }
        const u8* list = Platform::GxPhysToHost(args[0], args[1]);
        if (list == nullptr) {
            std::snprintf(message, sizeof message, "display list 0x%08X (%u bytes) outside console memory", args[0], args[1]);
            mError = message;
            return false;
        }
        // The steps inside the list use the same cursor and overwrite its length. Without saving
        // it, Walk would move on by the length of the list's last command and not by that of the
        // call.
        const u32 length = c.length;
        u32 pos = 0;
        while (pos < args[1] && !c.stop) {
            c.length = pos;
            if (!Step(c, list, args[1], depth + 1)) {
                if (c.incomplete) mError = "display list command cut short";
                // A list has a fixed size and no more bytes will come, so a command cut short in
                // it is an error. Left set, the flag would make Walk treat a stream as waiting for
                // more data.
                c.incomplete = false;
                return false;
            }
            pos += c.length;
        }
        c.length = length;
        return true;
    }
    // The low three bits choose the vertex format and the rest the primitive, so 0x90 and 0x93
    // draw the same kind with formats 0 and 3.
    if (cmd >= GX_QUADS && cmd < 0xC0) {
        if (cutShort(3)) return false;
        const u8 fmt = cmd & 7;
        const u16 count = Be16(data + at + 1);
        bool ok = true;
        const u32 vertexSize = VertexSize(fmt, ok);
        if (!ok) {
            mError = "draw command with an unknown attribute format";
            return false;
        }
        // Without this, a draw could ask for up to 65,535 vertices in a command of three bytes.
        if (vertexSize == 0 && count != 0) {
            mError = "draw command whose vertices carry nothing";
            return false;
        }
        const u64 length = 3 + static_cast<u64>(vertexSize) * count;
        // The draw must be there in full before its vertices are looked at; the three ways of
        // reading them below rely on this bound for the bytes in the command.
        if (length > left) {
            c.incomplete = true;
            return false;
        }
        // Lets the walk's owner choose, per draw, how much work is done. Without a callback every
        // draw is decoded to values.
        const GxVertexUse use = wantsVertices == nullptr ? GxVertexUse::Values : wantsVertices(c.context, cmd & 0xF8, count);
        switch (use) {
            case GxVertexUse::Values: ok = DecodeVertices(c, data, size, at + 3, fmt, count); break;
            case GxVertexUse::Checked: ok = CheckVertices(data, at + 3, fmt, count, vertexSize); break;
            case GxVertexUse::Inline: ok = InlineVertices(data, at + 3, fmt, count, vertexSize, event.inlined, event.inlinedBytes); break;
        }
        if (!ok) return false;
        event.kind = GxEventKind::Primitive;
        event.primitive = cmd & 0xF8;
        event.vtxfmt = fmt;
        event.vertexCount = count;
        // Set just for decoded draws. For inlined ones the event carries the bytes and their size,
        // and for checked ones neither.
        event.vertices = use == GxVertexUse::Values ? mVertices : nullptr;
        c.length = static_cast<u32>(length);
        return c.Emit(event);
    }
    std::snprintf(message, sizeof message, "unknown command 0x%02X", cmd);
    mError = message;
    return false;
}

// `stream` says that more bytes may follow. A last command cut short then ends the walk quietly,
// and the caller can go on later from `consumed`; with a closed buffer the same thing is an error.
GxDecoder::Result GxDecoder::Walk(const u8* data, u32 size, bool stream, Visitor visitor, void* context) {
    Result result;
    Cursor cursor{visitor, context};
    u32 pos = 0;
    while (pos < size) {
        // The error, the flag and the length belong to one command and are set anew each time;
        // `stop` is left as it is.
        mError.clear();
        cursor.incomplete = false;
        cursor.length = pos;
        if (!Step(cursor, data, size, 0)) {
            // Nothing of the cut command was applied or counted. Given a whole 5-byte register
            // load and three bytes of a record, `consumed` is 5.
            if (cursor.incomplete && stream) break;
            result.ok = false;
            result.error = cursor.incomplete && mError.empty() ? "command cut short" : mError;
            char where[48];
            std::snprintf(where, sizeof where, " at byte %u", pos);
            // The offset is that of the command in this buffer. For an error inside a display list
            // it is the place of the call, not of the failing command in the list.
            result.error += where;
            OSReport("GX: %s\n", result.error.c_str());
            break;
        }
        pos += cursor.length;
        // Moved on before the stop is looked at, so the command at which the visitor stopped
        // counts as consumed and is not read twice.
        result.consumed = pos;
        if (cursor.stop) {
            result.stopped = true;
            break;
        }
    }
    return result;
}
