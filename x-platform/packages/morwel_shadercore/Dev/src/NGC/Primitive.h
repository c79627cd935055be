#pragma once
// Run-time geometry as GX display lists: a 32-byte big-endian header ("PH", vertex count, primitive count,
// strip count, format, data size, four array words) followed by draw commands (0x90 triangles, 0x80 quads,
// 0x98 strip, each with a 16-bit vertex count) padded with zeros to a multiple of 32 bytes.
// Dynamic lists live in the frame's primitive memory and stay valid until the frame after next begins;
// static lists share one 10240-byte buffer and stay valid until the next static list begins.
#include "platform/types.h"

// Vertex format bits of the builder.
enum : u32 {
    PRIM_FORMAT_POS16 = 0x00000001,
    PRIM_FORMAT_POS32 = 0x00000002,
    PRIM_FORMAT_COL16 = 0x00000004,
    PRIM_FORMAT_COL32 = 0x00000008,
    PRIM_FORMAT_UV16 = 0x00000010,    // shifted left by the set number
    PRIM_FORMAT_UV32 = 0x00000100,    // shifted left by the set number
    PRIM_FORMAT_NORMAL = 0x00006000,
    PRIM_FORMAT_INDEX_MASK = 0x03FC0000,
    PRIM_FORMAT_FINISHED = 0x04000000,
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

class PRIMITIVE_BUILDER {
public:
    static constexpr u32 kStaticBufferSize = 0x2800;
    static constexpr u32 kFrameMemorySize = 0x20000;  // dynamic list bytes per frame
    static constexpr u32 kHeaderSize = 32;

    // Opens a list; `flags` is not used. Refused (with a diagnostic) while another list is open.
    void Begin(u32 format, u32 flags, PrimitiveBufferType type);
    void AddTri(const PRIM_VERTEX* v);
    void AddQuad(const PRIM_VERTEX& a, const PRIM_VERTEX& b, const PRIM_VERTEX& c, const PRIM_VERTEX& d);
    void AddQuad(const PRIM_VERTEX* v);
    void AddStrip(int count, const PRIM_VERTEX* v);
    // The finished primitive's header, or null when nothing was written or the list did not fit.
    u32* End();

    PrimitiveBufferType buffer_type = PBT_STATIC;
    u8* bufferaddr = nullptr;
    u32 format = 0;
    u8* displayliststart = nullptr;
    u32 verts = 0;
    u32 size = 0;
    u8* patch_strip_addr = nullptr;
    u8 static_buffer_inuse = 0;

    // Where the open list must end.
    u8* mpLimit = nullptr;
    bool mOpen = false;
    bool mOverflow = false;

    static u8 temp_static_buffer[kStaticBufferSize];

private:
    bool Reserve(u32 bytes);
    void Put8(u8 value);
    void Put16(u16 value);
    void Put32(u32 value);
    void PutFloat(f32 value);
    void Command(u8 command, u16 count);
    void WriteVertex(const PRIM_VERTEX& v, u32 sets, bool colour16);
};

// Open builders (0 or 1).
extern s32 g_prim_builders_active;

// The decoded fields of a primitive's header.
struct PrimitiveHeaderView {
    u16 vertexCount;
    u16 primCount;
    u32 format;
    u32 dataSize;
};
// False when `primitive` is null or does not start with "PH".
bool ReadPrimitiveHeader(const u32* primitive, PrimitiveHeaderView& out);
