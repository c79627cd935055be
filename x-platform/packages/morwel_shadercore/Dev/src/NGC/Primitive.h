#pragma once
// Run-time geometry as GX display lists: a 32-byte big-endian header ("PH", vertex count, primitive count,
// strip count, format, data size, four array words) followed by draw commands (0x90 triangles, 0x80 quads,
// 0x98 strip, each with a 16-bit vertex count) padded with zeros to a multiple of 32 bytes.
// Dynamic lists live in the frame's primitive memory at PrimDmaDataPtr and stay valid until that frame
// memory is reused; static lists share one 10240-byte buffer of console memory (taken by Scene::Init)
// and stay valid until the next static list begins. Every add is checked against the end of its buffer
// first: one that does not fit is dropped whole, with a diagnostic.
#include "platform/types.h"

// Vertex format bits.
enum : u32 {
    PRIM_FORMAT_POS16 = 0x00000001,
    PRIM_FORMAT_POS32 = 0x00000002,
    PRIM_FORMAT_COL16 = 0x00000004,
    PRIM_FORMAT_COL32 = 0x00000008,
    PRIM_FORMAT_UV16 = 0x00000010,    // shifted left by the set number
    PRIM_FORMAT_UV32 = 0x00000100,    // shifted left by the set number
    PRIM_FORMAT_NORMAL = 0x00006000,
    PRIM_FORMAT_NBT = 0x00018000,
    PRIM_FORMAT_PNMTXIDX = 0x00020000,
    PRIM_FORMAT_POS_INDEX8 = 0x00040000,
    PRIM_FORMAT_POS_INDEX16 = 0x00080000,
    PRIM_FORMAT_COL_INDEX8 = 0x00100000,
    PRIM_FORMAT_COL_INDEX16 = 0x00200000,
    PRIM_FORMAT_UV_INDEX8 = 0x00400000,
    PRIM_FORMAT_UV_INDEX16 = 0x00800000,
    PRIM_FORMAT_NRM_INDEX8 = 0x01000000,
    PRIM_FORMAT_NRM_INDEX16 = 0x02000000,
    PRIM_FORMAT_INDEX_MASK = 0x03FC0000,
    PRIM_FORMAT_FINISHED = 0x04000000,
    PRIM_FORMAT_UV1_INDEX16 = 0x08000000,
    PRIM_FORMAT_TEX1MTXIDX = 0x10000000,
};

struct PRIM_VERTEX {
    union {
        f32 xyz32[3];
        f32 xyzw32[4];
        s16 xyz16[3];
        s16 xyzw16[4];
        s8 xyz8[3];
        s8 xyzw8[4];
        u32 xyzw32_u128[4];
    } pos;
    union {
        struct {
            s16 u;
            s16 v;
        } uv16s;
        u32 uv16;
        struct {
            s32 u;
            s32 v;
        } uv32;  // 20.12 fixed point
        u16 uv8;
    } uv[4];
    union {
        u32 rgba32;  // red in the top byte
        u16 rgba16;
    } colour;
    union {
        struct {
            s8 X;
            s8 Y;
            s8 Z;
            s8 pad;
        } normal32;
        u32 l;
    } normal;
    u32 matrix_index;

    void Set_UV_16(s16 u, s16 v, u32 set) {
        uv[set].uv16s.u = u;
        uv[set].uv16s.v = v;
    }
    void Set_Normal(s8 x, s8 y, s8 z) {
        normal.normal32.X = x;
        normal.normal32.Y = y;
        normal.normal32.Z = z;
    }
    void Set_MatrixIndex(u16 index) { matrix_index = index; }
};

enum PrimitiveBufferType : u32 {
    PBT_STATIC = 0,
    PBT_DYNAMIC = 1,
    PBT_TYPE_MAX = 2,
};

// Header fields: sentinel at 0, vertex (or instance) count at 2, primitive count at 4, strip count at 6,
// format at 8, data size at 12, the four array words at 16..28, the command stream from 32.
struct PRIMITIVE_HEADER {
    static constexpr u32 kSize = 32;
    static constexpr u32 kVertexCount = 2;
    static constexpr u32 kPrimCount = 4;
    static constexpr u32 kStripCount = 6;
    static constexpr u32 kFormat = 8;
    static constexpr u32 kDataSize = 12;
    static constexpr u32 kPatchXyz = 16;
    static constexpr u32 kPatchUv = 20;
    static constexpr u32 kPatchNrm = 24;
    static constexpr u32 kPatchRgba = 28;
};

class PRIMITIVE_BUILDER {
public:
    static constexpr u32 kStaticBufferSize = 0x2800;
    static constexpr u32 kHeaderSize = PRIMITIVE_HEADER::kSize;

    // Opens a list; `flags` is not used. Refused (with a diagnostic) while another list is open, and
    // when its buffer has no room for the header (a dynamic list outside a frame, a static list before
    // the scene gave the static buffer).
    void Begin(u32 format, u32 flags, PrimitiveBufferType type);
    // Triangles and quads need float positions: in other formats they write nothing.
    void AddTri(const PRIM_VERTEX* v);
    void AddQuad(const PRIM_VERTEX& a, const PRIM_VERTEX& b, const PRIM_VERTEX& c, const PRIM_VERTEX& d);
    void AddQuad(const PRIM_VERTEX* v);
    void AddStrip(int count, const PRIM_VERTEX* v);
    // The finished primitive's header, or null (no Begin, or nothing added).
    u32* End();

    // Whether `bytes` more can be written at bufferaddr, with the block zeroed ahead of them: callers of
    // the FGD writers ask before each run they append.
    bool Room(u32 bytes) const;
    // Zeroes the 32-byte block holding bufferaddr + 32 (always beyond what has been written).
    void ZeroAhead();

    PrimitiveBufferType buffer_type = PBT_STATIC;
    u8* bufferaddr = nullptr;
    u32 format = 0;
    u8* displayliststart = nullptr;
    u32 verts = 0;
    u32 size = 0;
    u8* patch_strip_addr = nullptr;
    u8 static_buffer_inuse = 0;

    // Console memory of the static lists (kStaticBufferSize bytes, 32-byte aligned); null until the
    // scene sets it.
    static u8* temp_static_buffer;

private:
    u32 VertexBytes() const;
    bool Writable(const char* call) const;
    bool Fits(u32 bytes, const char* call);
    void WriteVertex(const PRIM_VERTEX& v);
    void Command(u8 command, u16 count);

    bool mOpen = false;     // Begin succeeded on this builder and End has not run
    u8* mpLimit = nullptr;  // end of the buffer the open list may use
};

// Open builders (0 or 1).
extern s32 g_prim_builders_active;

// Fast writers over a write cursor (normally a builder's bufferaddr); big-endian, each advancing it.
inline void FGDBegin(u8*& cursor, u8 primitive, u8 vtxfmt, u16 count) {
    cursor[0] = static_cast<u8>(primitive | vtxfmt);
    cursor[1] = static_cast<u8>(count >> 8);
    cursor[2] = static_cast<u8>(count);
    cursor += 3;
}
inline void FGDU32(u8*& cursor, u32 value) {
    cursor[0] = static_cast<u8>(value >> 24);
    cursor[1] = static_cast<u8>(value >> 16);
    cursor[2] = static_cast<u8>(value >> 8);
    cursor[3] = static_cast<u8>(value);
    cursor += 4;
}
inline void FGDPosition3f32(u8*& cursor, f32 x, f32 y, f32 z) {
    FGDU32(cursor, __builtin_bit_cast(u32, x));
    FGDU32(cursor, __builtin_bit_cast(u32, y));
    FGDU32(cursor, __builtin_bit_cast(u32, z));
}
inline void FGDColor1u32(u8*& cursor, u32 rgba) { FGDU32(cursor, rgba); }
inline void FGDTexCoord2u16(u8*& cursor, u16 s, u16 t) { FGDU32(cursor, (u32{s} << 16) | t); }
inline void FGDEnd() {}

// Turns the four array words of a primitive stored in a model file (offsets from the data block) into
// physical addresses: adds (console address of base - 0x80000000) modulo 2^32 to each.
void Primitive_Relocate(u32* prim, u8* base);

struct PRIMITIVE_DESCRIPTION {
    u8** desc_pos_batches = nullptr;
    u8** desc_pos_dc_batches = nullptr;
    u8** desc_rgba_batches = nullptr;
    u8** desc_uv_batches = nullptr;
    u8** desc_mat_ind_batches = nullptr;
    u8** desc_norm_batches = nullptr;
    u16* desc_count_batches = nullptr;
    u32* prim = nullptr;  // the primitive's header
    u32 desc_format = 0;
    u16 desc_num_verts = 0;
};

// Walks a primitive's vertices in order, batch by batch. Every read stays inside the header's data size:
// a draw command whose vertices would run past it ends the walk.
class PRIMITIVE_MODIFIER {
public:
    // 1 and the first vertex, or 0 for an empty (or unreadable) primitive.
    s32 Begin(PRIMITIVE_DESCRIPTION* desc, u32 getformat, u32 setformat);
    // 1 and the next vertex, or 0 at the end.
    s32 Next();
    // Moves CurrentDataPtr past non-draw commands to the next draw command and starts its batch; false
    // at the end of the data.
    bool NextBatch();

    PRIMITIVE_DESCRIPTION* prim_desc = nullptr;
    u32 format = 0;
    u32 prim_getformat = 0;
    u32 prim_setformat = 0;
    u8* CurrentDataPtr_pos = nullptr;
    u8* CurrentDataPtr = nullptr;
    u8* CurrentDataPtr_uv = nullptr;
    u8* CurrentDataPtr_norm = nullptr;
    u8* CurrentDataPtr_rgba = nullptr;
    u8* CurrentDataPtr_mat_ind = nullptr;
    u32 CurrentBatchCount = 0;
    u32 CurrentVertexCount = 0;
    u32 CurrentCountLeftInBatch = 0;
    u32 CurrentDataPtr_pos_step = 0;
    u32 CurrentDataPtr_vert_step = 0;
    u32 CurrentDataPtr_uv_step = 0;
    u32 CurrentDataPtr_norm_step = 0;
    u32 CurrentDataPtr_rgba_step = 0;
    u32 CurrentDataPtr_mat_ind_step = 0;
    u32 CurrentDataPtr_uv_count = 0;
    bool mStartOfStrip = false;

private:
    void PointAttributes();

    u8* mpDataEnd = nullptr;
};

// The decoded fields of a primitive's header.
struct PrimitiveHeaderView {
    u16 vertexCount;
    u16 primCount;
    u32 format;
    u32 dataSize;
};
// False when `primitive` is null or does not start with "PH".
bool ReadPrimitiveHeader(const u32* primitive, PrimitiveHeaderView& out);

// How the GPU reads the vertices of a primitive of format `format`: the attributes in the order a vertex
// carries them (GX attribute, GX_DIRECT / GX_INDEX8 / GX_INDEX16, component count, type, fraction bits)
// and the arrays of the indexed ones (physical address, stride), from the header's array words.
struct PrimitiveVertexLayout {
    struct Attribute {
        u32 attr, type, count, compType, frac;
    };
    struct Array {
        u32 attr, phys, stride;
    };
    Attribute attributes[9];  // matrix indices (2), position, normal, colour and four texture sets
    u32 attributeCount = 0;
    Array arrays[6];
    u32 arrayCount = 0;
};
PrimitiveVertexLayout DescribePrimitiveVertices(u32 format, const u32* prim);
