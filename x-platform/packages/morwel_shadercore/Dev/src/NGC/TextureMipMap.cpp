/*
 * Takes an image and its palette, brings them into the block layout GX reads and keeps them in an
 * EngineTextureMipMap. Set drives the work: it records format and size, lets Convert check the
 * data, obtain memory and tile the rows, then has SetClut fill the palette. Memory is either
 * borrowed from the caller or taken from the texture manager's heap, and mem_alloced records
 * which, so that ReleaseTextureData frees only what the object owns. Image and palette data are
 * flushed from the data cache after the last write, because GX reads main memory and not the CPU's
 * cache.
 */
#include "NGC/TextureMipMap.h"

#include <bit>
#include <cstring>
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "platform/console_memory.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "platform/cache.h"

namespace {

using Zeph::Endian::big_get;
using Zeph::Endian::big_put;

// Gives null without a heap, for 0 bytes and above 0x7FFFFFFF, so the narrowing to u32 below loses
// nothing and callers need only one failure test.
u8* TexMemAlloc(u64 bytes, const char* name) {
    Zeph::Allocator::ITaggedAllocator* heap = EngineTextureManager::Mem;
    if (heap == nullptr || bytes == 0 || bytes > 0x7FFFFFFFu) {
        return nullptr;
    }
    return static_cast<u8*>(heap->Alloc(static_cast<u32>(bytes), name, Zeph::Allocator::kAllocationFlagMayFail, 32, 0));
}

void TexMemFree(void* block) {
    if (block != nullptr && EngineTextureManager::Mem != nullptr) {
        EngineTextureManager::Mem->Free(block, 0);
    }
}

// The smallest exponent whose power of two is at least `value`: 100 gives 7 (128), 128 also gives
// 7, and 0 and 1 give 0. The cap of 16 covers every u16 size.
u8 CeilLog2(u32 value) {
    u8 bits = 0;
    while (bits < 16 && (1u << bits) < value) {
        ++bits;
    }
    return bits;
}

u64 LinearBytes(u32 bits, u32 width, u32 height) { return (u64{width} * bits + 7) / 8 * height; }

bool IsPalettized(u32 psm) {
    return psm == 8 || psm == 9 || psm == 0xA || psm == 0x13 || psm == 0x14 || psm == 0x1B || psm == 0x24;
}

}  // namespace

// [SECTION] Block layouts

u64 TiledImageBytes(u32 bits, u32 width, u32 height) {
    const u64 w = width;
    const u64 h = height;
    // Partial blocks count as whole ones: 5 x 5 texels of 32 bits take 2 x 2 blocks, 256 bytes,
    // and 10 x 10 texels of 4 bits take 2 x 2 blocks of 32, 128 bytes.
    switch (bits) {
        case 32: return (w + 3) / 4 * ((h + 3) / 4) * 64;
        case 16: return (w + 3) / 4 * ((h + 3) / 4) * 32;
        case 8: return (w + 7) / 8 * ((h + 3) / 4) * 32;
        case 4: return (w + 7) / 8 * ((h + 7) / 8) * 32;
        default: return 0;
    }
}

// Both tilers write the destination block by block, reading the few source rows a block row spans.
void GC_swizzle(u32 bits, const u8* src, u32 width, u32 height, u8* dst) {
    const u32 pitch = static_cast<u32>((u64{width} * bits + 7) / 8);
    const u32 blockBytesWide = bits == 4 ? 4 : 8;
    const u32 blockRows = bits == 4 ? 8 : 4;
    // For 8 bits and a width of 10 the pitch is 10, giving two blocks a row of which one is full;
    // the second takes the 2 bytes left over.
    const u32 blocksPerRow = (pitch + blockBytesWide - 1) / blockBytesWide;
    const u32 fullBlocks = pitch / blockBytesWide;
    for (u32 by = 0; by * blockRows < height; ++by) {
        const u32 rows = height - by * blockRows < blockRows ? height - by * blockRows : blockRows;
        u8* block = dst + u64{by} * blocksPerRow * 32;
        const u8* top = src + u64{by} * blockRows * pitch;
        for (u32 bx = 0; bx < blocksPerRow; ++bx, block += 32) {
            const u8* from = top + bx * blockBytesWide;
            if (bx < fullBlocks && blockBytesWide == 8) {
                for (u32 r = 0; r < rows; ++r) std::memcpy(block + r * 8, from + u64{r} * pitch, 8);
            } else if (bx < fullBlocks) {
                for (u32 r = 0; r < rows; ++r) std::memcpy(block + r * 4, from + u64{r} * pitch, 4);
            } else {
                // Only the bytes the row still has are copied, since a full-width copy would read
                // into the next row or past the source. The rest of the block row is left as it
                // was.
                const u32 run = pitch - bx * blockBytesWide;
                for (u32 r = 0; r < rows; ++r) std::memcpy(block + r * blockBytesWide, from + u64{r} * pitch, run);
            }
        }
    }
}

void GC_swizzle32(const u8* src, u32 width, u32 height, u32 pitch, u8* dst) {
    const u32 blocksPerRow = (width + 3) / 4;
    // The fast path below depends on little-endian loads. On other hosts no block counts as full,
    // and the byte-by-byte loop produces the same layout.
    const u32 fullBlocks = std::endian::native == std::endian::little ? width / 4 : 0;
    for (u32 by = 0; by * 4 < height; ++by) {
        const u32 rows = height - by * 4 < 4 ? height - by * 4 : 4;
        u8* block = dst + u64{by} * blocksPerRow * 64;
        for (u32 bx = 0; bx < blocksPerRow; ++bx, block += 64) {
            for (u32 r = 0; r < rows; ++r) {
                const u8* texel = src + (u64{by} * 4 + r) * pitch + u64{bx} * 16;
                if (bx < fullBlocks) {
                    // Four texels at once: their A, R bytes into one 8-byte run, their G, B bytes into another.
                    u64 a;
                    u64 b;
                    std::memcpy(&a, texel, 8);
                    std::memcpy(&b, texel + 8, 8);
                    // Loaded little-endian, `a` holds from its low end A0 R0, G0 B0, A1 R1, G1 B1,
                    // and `b` holds texels 2 and 3 likewise. The masks gather the even 16-bit
                    // pieces into `ar` and the odd ones into `gb`, keeping texel order.
                    const u64 ar = (a & 0xFFFFu) | ((a >> 16) & 0xFFFF0000u) | ((b & 0xFFFFu) << 32) | ((b << 16) & 0xFFFF000000000000u);
                    const u64 gb = ((a >> 16) & 0xFFFFu) | ((a >> 32) & 0xFFFF0000u) | (((b >> 16) & 0xFFFFu) << 32) | (b & 0xFFFF000000000000u);
                    std::memcpy(block + r * 8, &ar, 8);
                    std::memcpy(block + 32 + r * 8, &gb, 8);
                    continue;
                }
                for (u32 x = bx * 4; x < width && x < bx * 4 + 4; ++x, texel += 4) {
                    // At width 6, texel 5 of a row is column 1 of the second block: its A, R go to
                    // byte 2 of that row's run and its G, B 32 bytes further on.
                    u8* ar = block + r * 8 + (x % 4) * 2;
                    ar[0] = texel[0];
                    ar[1] = texel[1];
                    ar[32] = texel[2];
                    ar[33] = texel[3];
                }
            }
        }
    }
}

u32 PsmBits(u32 psm) {
    switch (psm) {
        case 0: case 6: return 32;
        case 2: case 3: case 4: case 5: case 0xA: return 16;
        case 1: case 9: case 0x13: case 0x27: return 8;
        case 8: case 0x14: return 4;
        default: return 0;
    }
}

// [SECTION] Life

void EngineTextureMipMap::Init(int level) {
    // Pointers are overwritten without freeing anything, so this is for a fresh object or one
    // whose data has been released.
    EngineTextureSentinel = kSentinel;
    uploadPSM = PSM = p2w = p2h = NoMipMapLevels = 0;
    MipMapLevel = static_cast<s8>(level);
    permanently_locked_invram = is_palettized = is_compressed = false;
    nonpwr2texture = has_alpha = false;
    pre_alloc_page_align = true;
    pst_alloc_page_align = false;
    texvram_units = vram_address = 0;
    bind_state = 3;
    bind_flags = 0;
    mem_alloced = copy_texture_flag = generated_from_region = false;
    flags = 0;
    no_palettes = max_palettes = 0;
    pitch = width = height = uploadwidth = uploadheight = uploadpitch = 0;
    MipMapChain = PalTexture = nullptr;
    memory_address = upload_gifdata = nullptr;
    region_togeneratefrom = nullptr;
    region_rect = S_RECT{};
    u_scale = v_scale = 1.0f;
    mDataSize = 0;
}

void EngineTextureMipMap::ReleaseTextureData() {
    if (PalTexture != nullptr) {
        // The palettes were built by placement new in one heap block, so each is destroyed by
        // hand, which frees its own entries, before the block goes. max_palettes must still hold
        // the count the block was made for.
        for (u32 i = 0; i < max_palettes; ++i) {
            PalTexture[i].~EngineTextureMipMap();
        }
        TexMemFree(PalTexture);
        PalTexture = nullptr;
        no_palettes = 0;
    }
    if (mem_alloced) {
        TexMemFree(memory_address);
        mem_alloced = false;
    }
    memory_address = nullptr;
}

void EngineTextureMipMap::Release() {
    ReleaseTextureData();
    EngineTextureSentinel = 0;
}

// Unknown codes trace and yield 0. Convert does not use this value; the 4-bit case rounds down, so
// width 5 gives 2 here while GC_swizzle counts 3 bytes a row.
void EngineTextureMipMap::CalculatePitch(u16& out, const u16& w, u32 psm) {
    switch (psm) {
        case 0: case 6: case 7: out = static_cast<u16>(w * 4); return;
        case 1: case 9: case 0xF: case 0x13: case 0x27: case 0x28: case 0x29: case 0x2A: out = w; return;
        case 2: case 3: case 4: case 5: case 0xA: case 0x2B: case 0x2C: out = static_cast<u16>(w * 2); return;
        case 8: case 0x14: out = static_cast<u16>(w / 2); return;
        case 0xE: out = static_cast<u16>(w / 4); return;
        default:
            PlatformTrace("EngineTextureMipMap::CalculatePitch on unknown texture format\n");
            out = 0;
            return;
    }
}

// [SECTION] Images

bool EngineTextureMipMap::TakeMemory(u8* data, u64 bytes, u32 setFlags, const char* name) {
    // In place only where the image fits the data given, so nothing after it is overwritten.
    if ((setFlags & TEXFLAG_IN_PLACE) != 0 && data != nullptr && bytes <= mDataSize) {
        // The memory stays the caller's: mem_alloced remains false, so a release only drops the
        // pointer.
        memory_address = data;
        return true;
    }
    memory_address = TexMemAlloc(bytes, name);
    if (memory_address == nullptr) {
        PlatformTrace("EngineTextureMem(): out of memory!\n");
        return false;
    }
    mem_alloced = true;
    return true;
}

bool EngineTextureMipMap::Convert(u32 bits, u8* data, u32 setFlags, const char* name) {
    const u64 tiled = TiledImageBytes(bits, width, height);
    const bool linear = (setFlags & TEXFLAG_LINEAR) != 0;
    // Linear and tiled sizes differ once blocks are padded: 5 x 5 texels of 8 bits are 25 linear
    // bytes but 64 tiled, so such an image cannot stay in a 25-byte buffer and gets memory of its
    // own.
    const u64 source = linear ? LinearBytes(bits, width, height) : tiled;
    if (source > mDataSize) {
        PlatformTrace("EngineTextureMipMap::Set - WARNING %ux%u image needs %llu bytes, %llu given\n", width, height,
                      static_cast<unsigned long long>(source), static_cast<unsigned long long>(mDataSize));
        return false;
    }
    if (!TakeMemory(data, tiled, setFlags, name)) {
        return false;
    }
    if (linear) {
        // Tiling reads from a copy of the rows, because in place the destination is the source and
        // early blocks would overwrite rows not yet read. ownScratch is set only for the heap
        // fallback, so the free below leaves the scene's scratch alone.
        u8* scratch = Scene::TempAlloc(static_cast<u32>(tiled));
        u8* ownScratch = nullptr;
        if (scratch == nullptr) {
            scratch = ownScratch = TexMemAlloc(source, "ShaderCore::EngineTextureMipMap::Convert::Scratch");
        }
        if (scratch == nullptr) {
            PlatformTrace("EngineTextureMem(): out of memory!\n");
            ReleaseTextureData();
            return false;
        }
        std::memmove(scratch, data, static_cast<size_t>(source));
        // The tilers skip the padding of partial blocks, so fresh memory is cleared first.
        if (memory_address != data) {
            std::memset(memory_address, 0, static_cast<size_t>(tiled));
        }
        if (bits == 32) {
            GC_swizzle32(scratch, width, height, width * 4u, memory_address);
        } else {
            GC_swizzle(bits, scratch, width, height, memory_address);
        }
        DCFlushRange(scratch, static_cast<u32>(source));
        TexMemFree(ownScratch);
        // 0x200 is where TEXFLAG_TILED lands after the 16-bit shift in Set, so an image tiled here
        // carries the same bit as one registered with that flag.
        flags = static_cast<u16>(flags | kMipFlagTiled);
    } else if (memory_address != data) {
        std::memcpy(memory_address, data, static_cast<size_t>(tiled));
    }
    DCFlushRange(memory_address, static_cast<u32>(tiled));
    return true;
}

// These wrappers read width, height and mDataSize, so Set must have stored them before.
bool EngineTextureMipMap::Convert_32_32(u8* data, u32 f) { return Convert(32, data, f, "ShaderCore::EngineTextureMipMap::Convert_32_32"); }
bool EngineTextureMipMap::Convert_16_16(u8* data, u32 f) { return Convert(16, data, f, "ShaderCore::EngineTextureMipMap::Convert_16_16"); }
bool EngineTextureMipMap::Convert_8_8(u8* data, u32 f) { return Convert(8, data, f, "ShaderCore::EngineTextureMipMap::Convert_8_8"); }
bool EngineTextureMipMap::Convert_4_4(u8* data, u32 f) { return Convert(4, data, f, "ShaderCore::EngineTextureMipMap::Convert_4_4"); }

// The order matters: Convert needs the sizes and mDataSize, and SetClut needs flags and PSM. The
// object should hold no image or palette on entry, as earlier memory is not released here. The
// pitch argument is ignored and worked out from the width.
bool EngineTextureMipMap::Set(u32 psm, u16 w, u16 h, u16, u8* data, u16 palettePsm, u16 paletteWidth, u16 paletteHeight,
                              u8* palette, u32 setFlags, u32, u32 mipLevels, u64 dataSize) {
    if ((setFlags & TEXFLAG_CLUT32) != 0) {
        PlatformTrace("EngineTextureMipMap::Set ... 32BIT CLUT detected - not supported ...  \n");
        // The placeholder is 32 x 32 texels of 16 bits, 8 x 8 blocks of 32 bytes, exactly the 2048
        // given, so it is used in place. The caller sees this call's result, not a failure for the
        // image it asked for.
        return Set(5, 32, 32, 32, EngineTextureManager::mBadTexture, 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1, 2048);
    }
    // Compressed images have no decoder here; kept as RGB565 they would draw as noise.
    if (data != nullptr && dataSize >= 2 && big_get(data, 2) == 0x4D47) {
        PlatformTrace("EngineTextureMipMap::Set ... compressed image not supported ... \n");
        return Set(5, 32, 32, 32, EngineTextureManager::mBadTexture, 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1, 2048);
    }
    flags = static_cast<u16>((setFlags >> 16) & 0xFFF);
    // uploadPSM keeps the requested code (7 becomes 6), while PSM is then reduced to the format
    // that decides storage: 0x27 to 0x2A become 1, 0x2B and 0x2C become 3.
    PSM = uploadPSM = static_cast<u8>(psm == 7 ? 6 : psm);
    if (psm >= 0x27 && psm <= 0x2A) {
        PSM = 1;
    } else if (psm == 0x2B || psm == 0x2C) {
        PSM = 3;
    }
    width = uploadwidth = w;
    height = uploadheight = h;
    p2w = CeilLog2(w);
    p2h = CeilLog2(h);
    // A width of 100 gives p2w 7 and a u_scale of 100 / 128 = 0.78125, the part of the
    // power-of-two extent that the image covers.
    nonpwr2texture = (1u << p2w) != w || (1u << p2h) != h;
    u_scale = nonpwr2texture ? static_cast<f32>(w) / static_cast<f32>(1u << p2w) : 1.0f;
    v_scale = nonpwr2texture ? static_cast<f32>(h) / static_cast<f32>(1u << p2h) : 1.0f;
    has_alpha = false;
    no_palettes = 0;
    // A palette count of 0 would leave no object for the palette.
    max_palettes = static_cast<u8>((setFlags & TEXFLAG_PALETTE_COUNT) != 0 && (setFlags & 0xFF) != 0 ? setFlags & 0xFF : 1);
    // The default dataSize of all ones makes every size check below pass.
    mDataSize = data != nullptr ? dataSize : 0;
    is_compressed = false;  // compressed images took the placeholder above
    NoMipMapLevels = static_cast<u8>(mipLevels);
    is_palettized = IsPalettized(PSM);

    bool ok = true;
    if (data != nullptr) {
        if (PsmBits(PSM) != 0) {
            ok = Convert(PsmBits(PSM), data, setFlags,
                         PsmBits(PSM) == 32   ? "ShaderCore::EngineTextureMipMap::Convert_32_32"
                         : PsmBits(PSM) == 16 ? "ShaderCore::EngineTextureMipMap::Convert_16_16"
                         : PsmBits(PSM) == 8  ? "ShaderCore::EngineTextureMipMap::Convert_8_8"
                                              : "ShaderCore::EngineTextureMipMap::Convert_4_4");
        } else if (PSM == 0xE || PSM == 0xF) {
            // These formats are copied as they come, without tiling. At 64 x 64 the first takes
            // 2048 bytes and the second 6144: one full plane and two quarter planes.
            const u64 bytes = PSM == 0xE ? u64{w} * h / 2 : u64{w} * h * 3 / 2;
            if (bytes > mDataSize) {
                PlatformTrace("EngineTextureMipMap::Set - WARNING %ux%u image needs %llu bytes\n", w, h,
                              static_cast<unsigned long long>(bytes));
                ok = false;
            } else {
                ok = TakeMemory(data, bytes, setFlags, PSM == 0xE ? "ShaderCore::EngineTextureMipMap::Convert_DXT1"
                                                                  : "ShaderCore::EngineTextureMipMap::Convert_YUV");
                if (ok && memory_address != data) std::memcpy(memory_address, data, static_cast<size_t>(bytes));
                if (ok) DCFlushRange(memory_address, static_cast<u32>(bytes));
            }
        }
    }
    CalculatePitch(pitch, width, PSM);
    CalculatePitch(uploadpitch, uploadwidth, uploadPSM);
    if (!ok) {
        ReleaseTextureData();
        return false;
    }
    if (palette != nullptr && is_palettized) {
        void* block = TexMemAlloc(u64{max_palettes} * sizeof(EngineTextureMipMap), "ShaderCore::EngineTextureMipMap::Set");
        if (block == nullptr) {
            PlatformTrace("EngineTextureMem(): out of memory!\n");
            ReleaseTextureData();
            return false;
        }
        PalTexture = static_cast<EngineTextureMipMap*>(block);
        for (u32 i = 0; i < max_palettes; ++i) {
            // All palettes are constructed before SetClut can fail, because ReleaseTextureData
            // runs the destructor of each. Only the first is filled here.
            new (&PalTexture[i]) EngineTextureMipMap();
            PalTexture[i].Init(-1);
        }
        if (!SetClut(PalTexture, palette, paletteWidth, paletteHeight, palettePsm, setFlags)) {
            ReleaseTextureData();
            return false;
        }
        no_palettes = 1;
    }
    if ((reinterpret_cast<uintptr_t>(memory_address) & 31) != 0) {
        // The console's address of the data, as the console printed it; a host address says nothing.
        const u32 address = Platform::IsConsoleMemory(memory_address) ? Platform::ToConsoleAddress(memory_address) : 0u;
        PlatformTrace("WARNING!!! source data is not aligned @ %X (is palette - %d)\n", address, is_palettized ? 1 : 0);
    }
    return true;
}

bool EngineTextureMipMap::SetClut(EngineTextureMipMap* clut, u8* entries, u32 w, u32 h, u32 palettePsm, u32 setFlags) {
    if (palettePsm < 3 || palettePsm > 6) {
        PlatformTrace("EngineTextureMipMap::SetClut ... Warning unknown CLUT PSM ... (setting to GX_TL_RGB565) \n");
        palettePsm = 4;
    }
    clut->PSM = clut->uploadPSM = static_cast<u8>(palettePsm);
    clut->width = clut->uploadwidth = static_cast<u16>(w);
    clut->height = clut->uploadheight = static_cast<u16>(h);
    clut->flags = static_cast<u16>((setFlags >> 16) & 0xFFF);
    // Code 6 has 32-bit entries and so takes two 16-bit slots each: 16 x 16 entries are 512 slots,
    // 1024 bytes.
    const u64 slots = u64{w} * h * (palettePsm == 6 ? 2 : 1);
    CalculatePitch(clut->pitch, clut->width, palettePsm);
    clut->uploadpitch = clut->pitch;
    if (entries != nullptr) {
        if ((setFlags & TEXFLAG_IN_PLACE) != 0) {
            clut->memory_address = entries;
        } else {
            clut->memory_address = TexMemAlloc(slots * 2, "ShaderCore::EngineTextureMipMap::SetClut");
            if (clut->memory_address == nullptr) {
                PlatformTrace("EngineTextureMem(): out of memory!\n");
                return false;
            }
            clut->mem_alloced = true;
            std::memcpy(clut->memory_address, entries, static_cast<size_t>(slots * 2));
        }
    }
    // Tests the texture's own flags, bit 0 being TEXFLAG_PALETTE_AS_ALPHA after the shift in Set.
    // Each slot is rewritten as alpha over 0xFF, and with in-place entries this changes the
    // caller's palette.
    if ((flags & 0x1) != 0) {
        for (u64 i = 0; clut->memory_address != nullptr && i < slots; ++i) {
            u8* slot = clut->memory_address + i * 2;
            const u32 value = big_get(slot, 2);
            u32 alpha;
            if (palettePsm == 3) {
                // Here 128 already means opaque: 64 gives 127, and 128 gives 255.
                alpha = (value & 0xFF) * 255 / 128;
            } else {
                // Five low bits count when the top bit is set, else four. Both scales pass 255 at
                // half range (16 x 16 and 8 x 32 are 256), and the clamp below cuts the excess.
                alpha = (value & 0x8000) != 0 ? (value & 0x1F) * 16 : (value & 0xF) * 32;
            }
            big_put(slot, (alpha > 255 ? 255 : alpha) * 256 + 0xFF, 2);
        }
        // The slots now hold alpha and intensity whatever they held before, so the code must
        // change with them or TlutFormat would pick the wrong table format.
        clut->PSM = clut->uploadPSM = 3;
    } else if (PSM == 0x13) {
        PSM = 9;
    } else if (PSM == 0x14) {
        PSM = 8;
    }
    if (clut->memory_address != nullptr) {
        DCFlushRange(clut->memory_address, static_cast<u32>(slots * 2));
    }
    return true;
}
