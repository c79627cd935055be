#include "NGC/Primitive.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "NGC/Scene.h"

s32 g_prim_builders_active = 0;
alignas(32) u8 PRIMITIVE_BUILDER::temp_static_buffer[kStaticBufferSize];

namespace {

// Two frames of primitive memory: the frame being recorded and the one the graphics processor may
// still read.
alignas(32) u8 gFrameMemory[2][PRIMITIVE_BUILDER::kFrameMemorySize];
u32 gFrameId = 0xFFFFFFFFu;
u32 gFrameUsed = 0;

u8* FrameBase() { return gFrameMemory[gFrameId & 1]; }

void SyncFrame() {
    if (gFrameId != Scene::GetID()) {
        gFrameId = Scene::GetID();
        gFrameUsed = 0;
    }
}

void StoreBE32(u8* p, u32 value) {
    p[0] = static_cast<u8>(value >> 24);
    p[1] = static_cast<u8>(value >> 16);
    p[2] = static_cast<u8>(value >> 8);
    p[3] = static_cast<u8>(value);
}

void StoreBE16(u8* p, u16 value) {
    p[0] = static_cast<u8>(value >> 8);
    p[1] = static_cast<u8>(value);
}

}  // namespace

void PRIMITIVE_BUILDER::Begin(u32 listFormat, u32 flags, PrimitiveBufferType type) {
    (void)flags;
    if (g_prim_builders_active != 0) {
        PlatformTrace("PRIMITIVE_BUILDER::Begin - WARNING! builder is already begun!\n");
        return;
    }
    buffer_type = type;
    format = listFormat & ~PRIM_FORMAT_INDEX_MASK;
    verts = 0;
    size = 0;
    mOverflow = false;
    ++g_prim_builders_active;
    mOpen = true;
    u8* start;
    if (type == PBT_DYNAMIC) {
        SyncFrame();
        gFrameUsed = (gFrameUsed + 31u) & ~31u;
        start = FrameBase() + gFrameUsed;
        mpLimit = FrameBase() + kFrameMemorySize;
        static_buffer_inuse = 0;
    } else {
        start = temp_static_buffer;
        mpLimit = temp_static_buffer + kStaticBufferSize;
        static_buffer_inuse = 1;
    }
    displayliststart = start;
    bufferaddr = start + kHeaderSize;
    if (bufferaddr > mpLimit) {
        mOverflow = true;
        bufferaddr = mpLimit;
        return;
    }
    std::memset(start, 0, kHeaderSize);
    if (type == PBT_DYNAMIC) {
        gFrameUsed = static_cast<u32>(bufferaddr - FrameBase());
    }
}

bool PRIMITIVE_BUILDER::Reserve(u32 bytes) {
    if (!mOpen || mOverflow || static_cast<u32>(mpLimit - bufferaddr) < bytes) {
        mOverflow = true;
        return false;
    }
    return true;
}

void PRIMITIVE_BUILDER::Put8(u8 value) {
    if (Reserve(1)) {
        *bufferaddr++ = value;
    }
}

void PRIMITIVE_BUILDER::Put16(u16 value) {
    if (Reserve(2)) {
        StoreBE16(bufferaddr, value);
        bufferaddr += 2;
    }
}

void PRIMITIVE_BUILDER::Put32(u32 value) {
    if (Reserve(4)) {
        StoreBE32(bufferaddr, value);
        bufferaddr += 4;
    }
}

void PRIMITIVE_BUILDER::PutFloat(f32 value) {
    u32 bits;
    std::memcpy(&bits, &value, sizeof(bits));
    Put32(bits);
}

void PRIMITIVE_BUILDER::Command(u8 command, u16 count) {
    Put8(command);
    Put16(count);
}

void PRIMITIVE_BUILDER::WriteVertex(const PRIM_VERTEX& v, u32 sets, bool colour16) {
    if ((format & PRIM_FORMAT_POS32) != 0) {
        PutFloat(v.pos.xyz32[0]);
        PutFloat(v.pos.xyz32[1]);
        PutFloat(v.pos.xyz32[2]);
    } else {
        Put16(static_cast<u16>(v.pos.xyz16[0]));
        Put16(static_cast<u16>(v.pos.xyz16[1]));
        Put16(static_cast<u16>(v.pos.xyz16[2]));
    }
    if ((format & PRIM_FORMAT_COL32) != 0) {
        Put32(v.colour.rgba32);
    } else if ((format & PRIM_FORMAT_NORMAL) != 0) {
        Put8(static_cast<u8>(v.normal.normal32.X));
        Put8(static_cast<u8>(v.normal.normal32.Y));
        Put8(static_cast<u8>(v.normal.normal32.Z));
    } else if (colour16 && (format & PRIM_FORMAT_COL16) != 0) {
        Put16(v.colour.rgba16);
    }
    for (u32 k = 0; k < sets; ++k) {
        if ((format & (PRIM_FORMAT_UV16 << k)) != 0) {
            Put16(static_cast<u16>(v.uv[k].uv16s.u));
            Put16(static_cast<u16>(v.uv[k].uv16s.v));
        } else if ((format & (PRIM_FORMAT_UV32 << k)) != 0) {
            PutFloat(static_cast<f32>(v.uv[k].uv32.u) * 0.000244140625f);
            PutFloat(static_cast<f32>(v.uv[k].uv32.v) * 0.000244140625f);
        }
    }
}

void PRIMITIVE_BUILDER::AddTri(const PRIM_VERTEX* v) {
    if (!mOpen || v == nullptr) {
        return;
    }
    Command(0x90, 3);
    if ((format & PRIM_FORMAT_POS32) != 0) {
        for (int i = 0; i < 3; ++i) {
            WriteVertex(v[i], 1, true);
        }
    }
    verts += 3;
}

void PRIMITIVE_BUILDER::AddQuad(const PRIM_VERTEX& a, const PRIM_VERTEX& b, const PRIM_VERTEX& c,
                                const PRIM_VERTEX& d) {
    if (!mOpen) {
        return;
    }
    Command(0x80, 4);
    if ((format & PRIM_FORMAT_POS32) != 0) {
        WriteVertex(a, 4, true);
        WriteVertex(b, 4, true);
        WriteVertex(c, 4, true);
        WriteVertex(d, 4, true);
    }
    verts += 4;
}

void PRIMITIVE_BUILDER::AddQuad(const PRIM_VERTEX* v) {
    if (!mOpen || v == nullptr) {
        return;
    }
    Command(0x80, 4);
    if ((format & PRIM_FORMAT_POS32) != 0) {
        for (int i = 0; i < 4; ++i) {
            WriteVertex(v[i], 1, true);
        }
    }
    verts += 4;
}

void PRIMITIVE_BUILDER::AddStrip(int count, const PRIM_VERTEX* v) {
    if (!mOpen || v == nullptr || count <= 0) {
        return;
    }
    const u32 mask16 = (format & 0xF0) >> 4;
    const u32 mask32 = (format & 0xF00) >> 8;
    if (mask16 != 0 && mask32 != 0) {
        PlatformTrace("PRIMITIVE_BUILDER::AddStrip - WARNING texture sets of different sizes in one list\n");
        return;
    }
    const u32 mask = mask16 != 0 ? mask16 : mask32;
    u32 sets = 0;
    while ((mask >> sets) != 0) {
        ++sets;
    }
    Command(0x98, static_cast<u16>(count));
    for (int i = 0; i < count; ++i) {
        WriteVertex(v[i], sets, false);
    }
    verts += static_cast<u32>(count);
}

u32* PRIMITIVE_BUILDER::End() {
    if (!mOpen) {
        return nullptr;
    }
    mOpen = false;
    --g_prim_builders_active;
    if (verts == 0 || mOverflow) {
        if (mOverflow) {
            PlatformTrace("PRIMITIVE_BUILDER::End - WARNING list does not fit its buffer, dropped\n");
        }
        return nullptr;
    }
    u8* streamStart = displayliststart + kHeaderSize;
    u32 length = static_cast<u32>(bufferaddr - streamStart);
    const u32 padded = (length + 31u) & ~31u;
    if (static_cast<u32>(mpLimit - streamStart) < padded) {
        PlatformTrace("PRIMITIVE_BUILDER::End - WARNING list does not fit its buffer, dropped\n");
        return nullptr;
    }
    std::memset(bufferaddr, 0, padded - length);
    bufferaddr = streamStart + padded;
    size = padded;

    u8* header = displayliststart;
    header[0] = 'P';
    header[1] = 'H';
    StoreBE16(header + 2, static_cast<u16>(verts));
    StoreBE16(header + 4, static_cast<u16>(verts >= 2 ? verts - 2 : 0));
    StoreBE16(header + 6, 0);
    StoreBE32(header + 8, format | PRIM_FORMAT_FINISHED);
    StoreBE32(header + 12, size);
    if (buffer_type == PBT_DYNAMIC) {
        gFrameUsed = static_cast<u32>(bufferaddr - FrameBase());
    }
    return reinterpret_cast<u32*>(header);
}

bool ReadPrimitiveHeader(const u32* primitive, PrimitiveHeaderView& out) {
    if (primitive == nullptr) {
        return false;
    }
    const auto* p = reinterpret_cast<const u8*>(primitive);
    if (p[0] != 'P' || p[1] != 'H') {
        return false;
    }
    out.vertexCount = static_cast<u16>((p[2] << 8) | p[3]);
    out.primCount = static_cast<u16>((p[4] << 8) | p[5]);
    out.format = (static_cast<u32>(p[8]) << 24) | (static_cast<u32>(p[9]) << 16) | (static_cast<u32>(p[10]) << 8) | p[11];
    out.dataSize = (static_cast<u32>(p[12]) << 24) | (static_cast<u32>(p[13]) << 16) | (static_cast<u32>(p[14]) << 8) | p[15];
    return true;
}
