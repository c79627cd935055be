/*
 * Builds GX display lists as big-endian bytes and walks finished ones vertex by vertex. A list
 * goes through Begin, adds and End: Begin picks the frame memory or the static buffer and reserves
 * the header, an add checks format and room before it writes, and End pads the data and fills in
 * the header. One builder may be open at a time, tracked by g_prim_builders_active, since dynamic
 * lists share PrimDmaDataPtr and static ones share one buffer. PRIMITIVE_MODIFIER and
 * DescribePrimitiveVertices derive the vertex layout from the format bits the writers use, so a
 * layout change has to reach all of them.
 */
#include "NGC/Primitive.h"

#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "NGC/Scene.h"
#include "platform/console_memory.h"
#include "platform/gx.h"

s32 g_prim_builders_active = 0;
u8* PRIMITIVE_BUILDER::temp_static_buffer = nullptr;

namespace {

using Zeph::Endian::big_get;
using Zeph::Endian::big_put;

// 1/4096, the weight of the lowest bit in 20.12 fixed point: a stored 0x1800 (6144) becomes 1.5.
constexpr f32 kFixed12 = 0.000244140625f;
// The frame memory ends with two guard words that the scene checks at End.
constexpr u32 kGuardBytes = 8;

u8* AlignUp32(u8* p) { return reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(p) + 31u) & ~uintptr_t{31}); }

u8* BlockHolding(u8* p) { return reinterpret_cast<u8*>(reinterpret_cast<uintptr_t>(p) & ~uintptr_t{31}); }

void ZeroBlockHolding(u8* p) { std::memset(BlockHolding(p), 0, 32); }

// Swaps to the GPU's big-endian order on a little-endian host. The copy goes through memcpy
// because three-byte commands and normals leave the fields after them unaligned.
void Put32(u8* p, u32 value) {
    value = __builtin_bswap32(value);
    std::memcpy(p, &value, 4);
}

void Put16(u8* p, u16 value) {
    value = __builtin_bswap16(value);
    std::memcpy(p, &value, 2);
}

// Every attribute the list's format declares, in the order the GPU reads them; returns the end. The
// cursor and format are locals: stores through a byte pointer could reach the builder's own fields,
// which would then be read again after every byte.
u8* WriteVertexAt(u8* p, u32 format, const PRIM_VERTEX& v) {
    // POS32 wins when both position bits are set, and the other branch writes six bytes even when
    // neither is; Writable refuses that last case before an add gets here.
    if ((format & PRIM_FORMAT_POS32) != 0) {
        for (int c = 0; c < 3; ++c) {
            Put32(p + 4 * c, __builtin_bit_cast(u32, v.pos.xyz32[c]));
        }
        p += 12;
    } else {
        for (int c = 0; c < 3; ++c) {
            Put16(p + 2 * c, static_cast<u16>(v.pos.xyz16[c]));
        }
        p += 6;
    }
    if ((format & PRIM_FORMAT_NORMAL) != 0) {
        p[0] = static_cast<u8>(v.normal.normal32.X);
        p[1] = static_cast<u8>(v.normal.normal32.Y);
        p[2] = static_cast<u8>(v.normal.normal32.Z);
        p += 3;
    }
    if ((format & PRIM_FORMAT_COL32) != 0) {
        Put32(p, v.colour.rgba32);
        p += 4;
    } else if ((format & PRIM_FORMAT_COL16) != 0) {
        Put16(p, v.colour.rgba16);
        p += 2;
    }
    for (u32 k = 0; k < 4; ++k) {
        if ((format & (PRIM_FORMAT_UV32 << k)) != 0) {
            // Float sets are converted from 20.12 here, while 16-bit sets go out raw and are
            // declared to the GPU with 12 fraction bits, so 0x1000 means 1.0 in both.
            Put32(p, __builtin_bit_cast(u32, static_cast<f32>(v.uv[k].uv32.u) * kFixed12));
            Put32(p + 4, __builtin_bit_cast(u32, static_cast<f32>(v.uv[k].uv32.v) * kFixed12));
            p += 8;
        } else if ((format & (PRIM_FORMAT_UV16 << k)) != 0) {
            Put16(p, static_cast<u16>(v.uv[k].uv16s.u));
            Put16(p + 2, static_cast<u16>(v.uv[k].uv16s.v));
            p += 4;
        }
    }
    return p;
}

}  // namespace

// [SECTION] Builder

void PRIMITIVE_BUILDER::Begin(u32 listFormat, u32, PrimitiveBufferType type) {
    // A refused Begin changes nothing in the builder. If it was not open, its adds return without
    // writing and End gives null.
    if (g_prim_builders_active != 0) {
        PlatformTrace("PRIMITIVE_BUILDER::Begin - WARNING! builder is already begun!\n");
        return;
    }
    u8* start = nullptr;
    u8* limit = nullptr;
    if (type == PBT_DYNAMIC) {
        if (Scene::in_scene && PrimDmaDataPtr != nullptr && Scene::PrimDmaDataEnd != nullptr) {
            start = AlignUp32(reinterpret_cast<u8*>(PrimDmaDataPtr));
            limit = reinterpret_cast<u8*>(Scene::PrimDmaDataEnd) - kGuardBytes;
        }
    } else if (temp_static_buffer != nullptr) {
        start = temp_static_buffer;
        limit = temp_static_buffer + kStaticBufferSize;
    }
    // The header and the zeroed block after it.
    if (start == nullptr || limit < start || static_cast<u64>(limit - start) < 2 * kHeaderSize) {
        // limit < start is tested before the subtraction, which would otherwise become a huge
        // unsigned size. The minimum of 64 bytes is the 32-byte header and the 32-byte block
        // zeroed after it.
        PlatformTrace("PRIMITIVE_BUILDER::Begin - WARNING no %s buffer for a list, refused\n",
                      type == PBT_DYNAMIC ? "frame" : "static");
        return;
    }
    buffer_type = type;
    // Vertices are written as direct values, so index bits would misdescribe the list; they go
    // before anything else reads the format.
    format = listFormat & ~PRIM_FORMAT_INDEX_MASK;
    verts = 0;
    size = 0;
    ++g_prim_builders_active;
    mOpen = true;
    mpLimit = limit;
    static_buffer_inuse = type == PBT_STATIC ? 1 : 0;
    displayliststart = start;
    std::memset(start, 0, kHeaderSize);
    bufferaddr = start + kHeaderSize;
    std::memset(bufferaddr, 0, 32);
    if (type == PBT_DYNAMIC) {
        // The frame cursor moves past the header now and past the data in End. End leaves it alone
        // when the list turns out empty.
        PrimDmaDataPtr = reinterpret_cast<u64*>(bufferaddr);
    }
}

bool PRIMITIVE_BUILDER::Room(u32 bytes) const {
    // What End pads to and the block it zeroes after it also have to fit.
    return mOpen && bufferaddr <= mpLimit && u64{bytes} + 64 <= static_cast<u64>(mpLimit - bufferaddr);
}

// Rounding bufferaddr + 32 down gives an address from bufferaddr + 1 to bufferaddr + 32. The block
// therefore starts past the cursor and ends by bufferaddr + 64, inside what Room keeps free.
void PRIMITIVE_BUILDER::ZeroAhead() { ZeroBlockHolding(bufferaddr + 32); }

bool PRIMITIVE_BUILDER::Fits(u32 bytes, const char* call) {
    if (Room(bytes)) {
        return true;
    }
    PlatformTrace("PRIMITIVE_BUILDER::%s - WARNING %s buffer full, %u bytes dropped\n", call,
                  buffer_type == PBT_DYNAMIC ? "frame" : "static", bytes);
    return false;
}

bool PRIMITIVE_BUILDER::Writable(const char* call) const {
    // Lists are decoded by the layout their format declares (the scene sets the vertex descriptor from
    // it), so vertex data a PRIM_VERTEX cannot supply would shift every vertex after it.
    if ((format & (PRIM_FORMAT_POS16 | PRIM_FORMAT_POS32)) != 0 &&
        (format & (PRIM_FORMAT_PNMTXIDX | PRIM_FORMAT_TEX1MTXIDX | PRIM_FORMAT_NBT | PRIM_FORMAT_UV1_INDEX16)) == 0) {
        return true;
    }
    PlatformTrace("PRIMITIVE_BUILDER::%s - WARNING format 0x%08X declares vertex data the builder cannot write, refused\n", call, format);
    return false;
}

// Must give exactly the bytes WriteVertexAt produces, with the same precedence of 32-bit over
// 16-bit forms, since Fits and the strip's zeroing rely on it. Format 0x1A is a float position,
// 32-bit colour and one 16-bit UV set: 12 + 4 + 4 = 20.
u32 PRIMITIVE_BUILDER::VertexBytes() const {
    u32 bytes = (format & PRIM_FORMAT_POS32) != 0 ? 12u : 6u;
    if ((format & PRIM_FORMAT_NORMAL) != 0) bytes += 3;
    if ((format & PRIM_FORMAT_COL32) != 0) {
        bytes += 4;
    } else if ((format & PRIM_FORMAT_COL16) != 0) {
        bytes += 2;
    }
    for (u32 k = 0; k < 4; ++k) {
        if ((format & (PRIM_FORMAT_UV32 << k)) != 0) {
            bytes += 8;
        } else if ((format & (PRIM_FORMAT_UV16 << k)) != 0) {
            bytes += 4;
        }
    }
    return bytes;
}

void PRIMITIVE_BUILDER::Command(u8 command, u16 count) { FGDBegin(bufferaddr, command, 0, count); }

void PRIMITIVE_BUILDER::WriteVertex(const PRIM_VERTEX& v) { bufferaddr = WriteVertexAt(bufferaddr, format, v); }

void PRIMITIVE_BUILDER::AddTri(const PRIM_VERTEX* v) {
    // The silent tests come first, so only an open builder with float positions reaches the two
    // that log. The size includes the three command bytes, so a triangle is written whole or not
    // at all.
    if (!mOpen || v == nullptr || (format & PRIM_FORMAT_POS32) == 0 || !Writable("AddTri") || !Fits(3 + 3 * VertexBytes(), "AddTri")) {
        return;
    }
    Command(0x90, 3);
    for (int i = 0; i < 3; ++i) {
        WriteVertex(v[i]);
    }
    verts += 3;
}

void PRIMITIVE_BUILDER::AddQuad(const PRIM_VERTEX& a, const PRIM_VERTEX& b, const PRIM_VERTEX& c,
                                const PRIM_VERTEX& d) {
    if (!mOpen || (format & PRIM_FORMAT_POS32) == 0 || !Writable("AddQuad") || !Fits(3 + 4 * VertexBytes(), "AddQuad")) {
        return;
    }
    Command(0x80, 4);
    // From a 32-byte boundary with 20-byte vertices, the command leaves the cursor at 3 and bytes
    // 32 to 63 are cleared; after two vertices it stands at 43 and bytes 64 to 95 are cleared. The
    // last vertex ends at 83, with zeros after it.
    ZeroAhead();
    WriteVertex(a);
    WriteVertex(b);
    ZeroAhead();
    WriteVertex(c);
    WriteVertex(d);
    verts += 4;
}

void PRIMITIVE_BUILDER::AddQuad(const PRIM_VERTEX* v) {
    if (!mOpen || v == nullptr || (format & PRIM_FORMAT_POS32) == 0 || !Writable("AddQuad") || !Fits(3 + 4 * VertexBytes(), "AddQuad")) {
        return;
    }
    Command(0x80, 4);
    // Clears at the same two points as the overload taking four corners, so both produce the same
    // bytes.
    for (int i = 0; i < 4; ++i) {
        if (i == 0 || i == 2) {
            ZeroAhead();
        }
        WriteVertex(v[i]);
    }
    verts += 4;
}

void PRIMITIVE_BUILDER::AddStrip(int count, const PRIM_VERTEX* v) {
    if (!mOpen || v == nullptr || count <= 0) {
        return;
    }
    // One bit per texture set, 16-bit sets in one mask and 32-bit sets in the other. Format bits
    // 0x210 (set 0 as UV16, set 1 as UV32) give 1 and 2, and the strip is refused.
    const u32 mask16 = (format & 0xF0) >> 4;
    const u32 mask32 = (format & 0xF00) >> 8;
    if (mask16 != 0 && mask32 != 0) {
        PlatformTrace("MB: ERROR: Different UV sizes across UV sets are not currently supported by the primitive builder.");
        PlatformTrace("Mainly because of lazyness. But also because of efficiency.");
        return;
    }
    const u32 n = static_cast<u16>(count);
    if (!Writable("AddStrip") || !Fits(3 + n * VertexBytes(), "AddStrip")) {
        return;
    }
    Command(0x98, static_cast<u16>(n));
    // Each vertex first zeroes the block holding the address 32 bytes on, as the console's cache does.
    // The vertices written after each zeroing cover everything from the first vertex to the last one's
    // end, so only the zeros past that end stay, and they run from the first vertex's block (or that
    // end) to the end of the last one's: zeroed once, after the vertices.
    const u32 listFormat = format;
    // Read after Command has moved bufferaddr. With p at offset 3 of a block and four 20-byte
    // vertices, firstZeroed is 32, zeroedEnd is 64 + 32 = 96, the vertices end at 83, and bytes 83
    // to 95 are cleared.
    u8* p = bufferaddr;
    u8* const firstZeroed = BlockHolding(p + 32);
    u8* const zeroedEnd = BlockHolding(p + (n - 1) * VertexBytes() + 32) + 32;
    for (u32 i = 0; i < n; ++i) {
        p = WriteVertexAt(p, listFormat, v[i]);
    }
    // A short strip can end before firstZeroed: one 20-byte vertex from offset 3 ends at 23, so
    // bytes 32 to 63 are cleared and those from 23 to 31 are left to the next add or to End's
    // padding.
    u8* const from = p > firstZeroed ? p : firstZeroed;
    if (zeroedEnd > from) {
        std::memset(from, 0, static_cast<size_t>(zeroedEnd - from));
    }
    bufferaddr = p;
    verts += n;
}

u32* PRIMITIVE_BUILDER::End() {
    if (!mOpen) {
        PlatformTrace("PRIMITIVE_BUILDER::END called with no BEGIN!\n");
        return nullptr;
    }
    // Closing comes before the empty test, so a list without vertices still lets the next builder
    // begin.
    mOpen = false;
    --g_prim_builders_active;
    static_buffer_inuse = 0;
    if (verts == 0) {
        return nullptr;
    }
    u8* padded = AlignUp32(bufferaddr);
    // Zero bytes read as commands that do nothing, which NextBatch skips one at a time. The 83
    // bytes of one 20-byte-vertex quad grow to 96, and size is 96 too because the header is
    // subtracted.
    std::memset(bufferaddr, 0, static_cast<size_t>(padded - bufferaddr));
    bufferaddr = padded;
    std::memset(bufferaddr, 0, 32);
    size = static_cast<u32>(bufferaddr - displayliststart) - kHeaderSize;
    u8* header = displayliststart;
    header[0] = 'P';
    header[1] = 'H';
    big_put(header + PRIMITIVE_HEADER::kVertexCount, verts, 2);
    big_put(header + PRIMITIVE_HEADER::kPrimCount, verts - 2, 2);
    big_put(header + PRIMITIVE_HEADER::kStripCount, 0, 2);
    // The finished bit goes into the header alone; the builder's own format keeps its value.
    big_put(header + PRIMITIVE_HEADER::kFormat, format | PRIM_FORMAT_FINISHED, 4);
    big_put(header + PRIMITIVE_HEADER::kDataSize, size, 4);
    if (buffer_type == PBT_DYNAMIC) {
        PrimDmaDataPtr = reinterpret_cast<u64*>(bufferaddr);
    }
    return reinterpret_cast<u32*>(header);
}

// [SECTION] Relocation

void Primitive_Relocate(u32* prim, u8* base) {
    // With base at console address 0x80123400, delta is 0x00123400 and a stored offset of 0x40
    // becomes 0x00123440. All four words are shifted, zero or not, and a second call would shift
    // them again, so this must run once per loaded primitive.
    const u32 delta = Platform::ToConsoleAddress(base) - 0x80000000u;
    auto* bytes = reinterpret_cast<u8*>(prim);
    for (u32 offset = PRIMITIVE_HEADER::kPatchXyz; offset <= PRIMITIVE_HEADER::kPatchRgba; offset += 4) {
        big_put(bytes + offset, big_get(bytes + offset, 4) + delta, 4);
    }
}

// [SECTION] Modifier

s32 PRIMITIVE_MODIFIER::Begin(PRIMITIVE_DESCRIPTION* desc, u32 getformat, u32 setformat) {
    prim_desc = desc;
    if (desc == nullptr || desc->prim == nullptr) {
        return 0;
    }
    format = desc->desc_format;
    const u32 indexMask = format & PRIM_FORMAT_INDEX_MASK;
    // Requested attributes are limited to those the primitive has; its index bits stay whatever
    // the caller asked for.
    prim_getformat = format & (getformat | indexMask);
    prim_setformat = format & (setformat | indexMask);

    // Bytes a vertex spends on one attribute: 1 for an 8-bit index, 2 for a 16-bit one, otherwise
    // the direct size. An index bit wins over the size of the value it refers to, so a float
    // position takes 2 bytes, not 12, under PRIM_FORMAT_POS_INDEX16.
    auto pick = [this](u32 bit8, u32 bit16, u32 direct) { return (format & bit8) != 0 ? 1u : ((format & bit16) != 0 ? 2u : direct); };
    CurrentDataPtr_pos_step = pick(PRIM_FORMAT_POS_INDEX8, PRIM_FORMAT_POS_INDEX16,
                                   (format & PRIM_FORMAT_POS32) != 0 ? 12u : ((format & PRIM_FORMAT_POS16) != 0 ? 6u : 0u));
    CurrentDataPtr_rgba_step = pick(PRIM_FORMAT_COL_INDEX8, PRIM_FORMAT_COL_INDEX16,
                                    (format & PRIM_FORMAT_COL32) != 0 ? 4u : ((format & PRIM_FORMAT_COL16) != 0 ? 2u : 0u));
    // A normal-binormal-tangent triple takes precedence over the plain normal.
    CurrentDataPtr_norm_step = pick(PRIM_FORMAT_NRM_INDEX8, PRIM_FORMAT_NRM_INDEX16,
                                    (format & PRIM_FORMAT_NBT) != 0 ? 9u : ((format & PRIM_FORMAT_NORMAL) != 0 ? 3u : 0u));
    CurrentDataPtr_uv_step = 0;
    CurrentDataPtr_uv_count = 0;
    for (u32 k = 0; k < 4; ++k) {
        // Set 1 can carry a 16-bit index of its own, which overrides the shared UV index bits.
        // Sets the format lacks add neither bytes nor count.
        if (k == 1 && (format & PRIM_FORMAT_UV1_INDEX16) != 0) {
            CurrentDataPtr_uv_step += 2;
        } else if ((format & (PRIM_FORMAT_UV32 << k)) != 0) {
            CurrentDataPtr_uv_step += pick(PRIM_FORMAT_UV_INDEX8, PRIM_FORMAT_UV_INDEX16, 8u);
        } else if ((format & (PRIM_FORMAT_UV16 << k)) != 0) {
            CurrentDataPtr_uv_step += pick(PRIM_FORMAT_UV_INDEX8, PRIM_FORMAT_UV_INDEX16, 4u);
        } else {
            continue;
        }
        ++CurrentDataPtr_uv_count;
    }
    CurrentDataPtr_mat_ind_step = ((format & PRIM_FORMAT_PNMTXIDX) != 0 ? 1u : 0u) + ((format & PRIM_FORMAT_TEX1MTXIDX) != 0 ? 1u : 0u);
    CurrentDataPtr_vert_step = CurrentDataPtr_pos_step + CurrentDataPtr_rgba_step + CurrentDataPtr_norm_step +
                               CurrentDataPtr_uv_step + CurrentDataPtr_mat_ind_step;

    auto* bytes = reinterpret_cast<u8*>(desc->prim);
    CurrentDataPtr = bytes + PRIMITIVE_HEADER::kSize;
    mpDataEnd = CurrentDataPtr + big_get(bytes + PRIMITIVE_HEADER::kDataSize, 4);
    CurrentCountLeftInBatch = 0;
    CurrentVertexCount = 0;
    CurrentBatchCount = 0;
    if (desc->desc_num_verts == 0 || !NextBatch()) {
        return 0;
    }
    // The first vertex is already current, so it comes off the batch: CurrentCountLeftInBatch
    // holds the vertices still to come.
    --CurrentCountLeftInBatch;
    ++CurrentVertexCount;
    return 1;
}

s32 PRIMITIVE_MODIFIER::Next() {
    if (prim_desc == nullptr || CurrentVertexCount >= prim_desc->desc_num_verts) {
        return 0;
    }
    // With batches of 4 and 3, Begin and three calls use up the first; the fourth call finds none
    // left, and NextBatch puts the cursor on the second batch's first vertex with mStartOfStrip
    // set again.
    if (CurrentCountLeftInBatch == 0) {
        if (!NextBatch()) {
            return 0;
        }
    } else {
        CurrentDataPtr_pos += CurrentDataPtr_vert_step;
        PointAttributes();
        mStartOfStrip = false;
    }
    --CurrentCountLeftInBatch;
    ++CurrentVertexCount;
    return 1;
}

void PRIMITIVE_MODIFIER::PointAttributes() {
    // Matrix indices lie before the position; normal, colour and texture sets follow it. An absent
    // attribute has step 0, so its pointer is not null but equals a neighbour's, and callers must
    // go by the format.
    CurrentDataPtr_mat_ind = CurrentDataPtr_pos - CurrentDataPtr_mat_ind_step;
    CurrentDataPtr_norm = CurrentDataPtr_pos + CurrentDataPtr_pos_step;
    CurrentDataPtr_rgba = CurrentDataPtr_norm + CurrentDataPtr_norm_step;
    CurrentDataPtr_uv = CurrentDataPtr_rgba + CurrentDataPtr_rgba_step;
}

bool PRIMITIVE_MODIFIER::NextBatch() {
    auto left = [this] { return static_cast<u64>(mpDataEnd - CurrentDataPtr); };
    while (CurrentDataPtr < mpDataEnd) {
        const u8 command = *CurrentDataPtr;
        u64 skip = 1;
        switch (command) {
            case 0x00: break;
            case 0x08: skip = 6; break;
            case 0x10:
                // The 16-bit length is one less than the number of words: 0 means 5 + 4 = 9 bytes,
                // 3 means 21. If the length itself is cut off, left() + 1 makes the check after
                // the switch end the walk.
                skip = left() >= 3 ? 5 + 4 * (u64{big_get(CurrentDataPtr + 1, 2)} + 1) : left() + 1;
                break;
            case 0x20: case 0x28: case 0x30: case 0x38: case 0x61: skip = 5; break;
            case 0x80: case 0x90: case 0x98: case 0xA0: case 0xA8: case 0xB0: case 0xB8: {
                if (left() < 3) {
                    CurrentDataPtr = mpDataEnd;
                    return false;
                }
                const u32 count = big_get(CurrentDataPtr + 1, 2);
                u8* first = CurrentDataPtr + 3;
                if (u64{count} * CurrentDataPtr_vert_step > static_cast<u64>(mpDataEnd - first)) {
                    PlatformTrace("PRIMITIVE_MODIFIER::NextBatch - WARNING %u verts run past the primitive's data, walk ended\n", count);
                    CurrentDataPtr = mpDataEnd;
                    return false;
                }
                CurrentCountLeftInBatch = count;
                CurrentDataPtr_pos = first + CurrentDataPtr_mat_ind_step;
                PointAttributes();
                // CurrentDataPtr jumps to the batch's end at once while CurrentDataPtr_pos steps
                // through the vertices, so the next call resumes at the following command, and an
                // empty batch can continue the loop without being read twice.
                CurrentDataPtr = first + count * CurrentDataPtr_vert_step;
                mStartOfStrip = true;
                ++CurrentBatchCount;
                if (count == 0) {
                    continue;
                }
                return true;
            }
            default:
                PlatformTrace("WARNING UNKNOWN CMD type %X at addr %X ,%d verts out of %d\n", command,
                              static_cast<u32>(CurrentDataPtr + 1 - reinterpret_cast<u8*>(prim_desc->prim)),
                              static_cast<s32>(CurrentVertexCount), static_cast<s32>(prim_desc->desc_num_verts));
                break;
        }
        if (skip > left()) {
            CurrentDataPtr = mpDataEnd;
            return false;
        }
        CurrentDataPtr += skip;
    }
    return false;
}

bool ReadPrimitiveHeader(const u32* primitive, PrimitiveHeaderView& out) {
    if (primitive == nullptr) {
        return false;
    }
    const auto* p = reinterpret_cast<const u8*>(primitive);
    // out is filled only once both letters match, so a false result leaves it as the caller had
    // it.
    if (p[0] != 'P' || p[1] != 'H') {
        return false;
    }
    out.vertexCount = static_cast<u16>(big_get(p + PRIMITIVE_HEADER::kVertexCount, 2));
    out.primCount = static_cast<u16>(big_get(p + PRIMITIVE_HEADER::kPrimCount, 2));
    out.format = big_get(p + PRIMITIVE_HEADER::kFormat, 4);
    out.dataSize = big_get(p + PRIMITIVE_HEADER::kDataSize, 4);
    return true;
}

PrimitiveVertexLayout DescribePrimitiveVertices(u32 format, const u32* prim) {
    PrimitiveVertexLayout layout;
    auto add = [&layout](u32 attr, u32 type, u32 count, u32 compType, u32 frac) {
        layout.attributes[layout.attributeCount++] = PrimitiveVertexLayout::Attribute{attr, type, count, compType, frac};
    };
    auto how = [format](u32 index8, u32 index16) {
        return (format & index8) != 0 ? u32{GX_INDEX8} : (format & index16) != 0 ? u32{GX_INDEX16} : u32{GX_DIRECT};
    };
    if ((format & PRIM_FORMAT_PNMTXIDX) != 0) add(GX_VA_PNMTXIDX, GX_DIRECT, 0, 0, 0);
    if ((format & PRIM_FORMAT_TEX1MTXIDX) != 0) add(GX_VA_TEX0MTXIDX + 1, GX_DIRECT, 0, 0, 0);
    if ((format & (PRIM_FORMAT_POS16 | PRIM_FORMAT_POS32)) != 0) {
        add(GX_VA_POS, how(PRIM_FORMAT_POS_INDEX8, PRIM_FORMAT_POS_INDEX16), GX_POS_XYZ,
            (format & PRIM_FORMAT_POS32) != 0 ? u32{GX_F32} : u32{GX_U16}, 0);
    }
    if ((format & PRIM_FORMAT_NBT) != 0) {
        // Six fraction bits here against seven for the plain normal: a byte of 64 reads as 1.0 in
        // a triple and as 0.5 in a plain normal.
        add(GX_VA_NBT, how(PRIM_FORMAT_NRM_INDEX8, PRIM_FORMAT_NRM_INDEX16), GX_NRM_NBT, GX_S8, 6);
    } else if ((format & PRIM_FORMAT_NORMAL) != 0) {
        add(GX_VA_NRM, how(PRIM_FORMAT_NRM_INDEX8, PRIM_FORMAT_NRM_INDEX16), GX_NRM_XYZ, GX_S8, 7);
    }
    if ((format & (PRIM_FORMAT_COL16 | PRIM_FORMAT_COL32)) != 0) {
        add(GX_VA_CLR0, how(PRIM_FORMAT_COL_INDEX8, PRIM_FORMAT_COL_INDEX16), GX_CLR_RGBA,
            (format & PRIM_FORMAT_COL32) != 0 ? u32{GX_RGBA8} : u32{GX_RGB565}, 0);
    }
    for (u32 k = 0; k < 4; ++k) {
        if (k == 1 && (format & PRIM_FORMAT_UV1_INDEX16) != 0) {
            add(GX_VA_TEX1, GX_INDEX16, GX_TEX_ST, GX_S16, 12);
        } else if ((format & ((PRIM_FORMAT_UV16 | PRIM_FORMAT_UV32) << k)) != 0) {
            const bool floats = (format & (PRIM_FORMAT_UV32 << k)) != 0;
            add(GX_VA_TEX0 + k, how(PRIM_FORMAT_UV_INDEX8, PRIM_FORMAT_UV_INDEX16), GX_TEX_ST, floats ? u32{GX_F32} : u32{GX_S16},
                floats ? 0u : 12u);
        }
    }
    // 0x0BFC0000 is PRIM_FORMAT_INDEX_MASK together with PRIM_FORMAT_UV1_INDEX16. With no index
    // bit set, or no primitive to read, the attributes alone are returned.
    if (prim == nullptr || (format & 0x0BFC0000u) == 0) return layout;
    const auto* bytes = reinterpret_cast<const u8*>(prim);
    auto array = [&layout](u32 attr, u32 phys, u32 stride) { layout.arrays[layout.arrayCount++] = PrimitiveVertexLayout::Array{attr, phys, stride}; };
    if ((format & (PRIM_FORMAT_POS_INDEX8 | PRIM_FORMAT_POS_INDEX16)) != 0) {
        array(GX_VA_POS, big_get(bytes + PRIMITIVE_HEADER::kPatchXyz, 4), (format & PRIM_FORMAT_POS32) != 0 ? 12u : 6u);
    }
    if ((format & (PRIM_FORMAT_NRM_INDEX8 | PRIM_FORMAT_NRM_INDEX16)) != 0) array(GX_VA_NRM, big_get(bytes + PRIMITIVE_HEADER::kPatchNrm, 4), 3);
    if ((format & (PRIM_FORMAT_COL_INDEX8 | PRIM_FORMAT_COL_INDEX16)) != 0) {
        array(GX_VA_CLR0, big_get(bytes + PRIMITIVE_HEADER::kPatchRgba, 4), (format & PRIM_FORMAT_COL32) != 0 ? 4u : 2u);
    }
    const u32 uv = big_get(bytes + PRIMITIVE_HEADER::kPatchUv, 4);
    if ((format & (PRIM_FORMAT_UV_INDEX8 | PRIM_FORMAT_UV_INDEX16)) != 0) {
        for (u32 k = 0; k < 2; ++k) {
            if ((format & ((PRIM_FORMAT_UV16 | PRIM_FORMAT_UV32) << k)) != 0 && !(k == 1 && (format & PRIM_FORMAT_UV1_INDEX16) != 0)) {
                // Both sets read from the one UV array word, with the stride taken from set 0's
                // size bit. A set 1 with its own 16-bit index is handled after the loop.
                array(GX_VA_TEX0 + k, uv, (format & PRIM_FORMAT_UV16) != 0 ? 4u : 8u);
            }
        }
    }
    if ((format & PRIM_FORMAT_UV1_INDEX16) != 0) array(GX_VA_TEX1, uv != 0 ? uv : Platform::Gx::Phys(prim), 4);
    return layout;
}
