#pragma once
// One GX image (a texture level or a palette): its format, size, memory and binding state. Set takes an
// image in one of the shader core's pixel formats (PSM codes) and puts it into the GX block layout:
//   32 bits: 4 x 4 texel blocks of 64 bytes, each texel's first two bytes (A, R) in the block's first
//            32 bytes and its last two (G, B) at the same place of the second 32 (GC_swizzle32);
//   16 bits: 4 x 4 blocks, 8 bits: 8 x 4 blocks, 4 bits: 8 x 8 blocks, 32 bytes each, rows of 8 (4) bytes.
// Linear rows are tiled through transient scratch memory (the scene's per-frame texture scratch, else
// the management heap). An image is used in place only when its tiled form is no larger than the data
// given; otherwise, like every copy, it gets memory of its own from the texture registry's heap.
#include "NGC/RenderRegion.h"
#include "platform/types.h"

// Registration flag bits (the mip-map's `flags` field keeps bits 16 to 27 of them).
enum : u32 {
    TEXFLAG_PALETTE_AS_ALPHA = 0x00010000,
    TEXFLAG_PALETTE_COUNT = 0x00020000,
    TEXFLAG_IN_PLACE = 0x00040000,
    TEXFLAG_LINEAR = 0x00080000,
    TEXFLAG_CLUT32 = 0x00200000,
    TEXFLAG_PERMANENT = 0x00800000,
    TEXFLAG_TILED = 0x02000000,
    TEXFLAG_ENTRY_ONLY = 0x04000000,
    TEXFLAG_CONTEXT = 0x08000000,
};
// The mip-map's own mark of an image it tiled.
constexpr u32 kMipFlagTiled = 0x200;

// Bytes of an image in the GX block layout of a shader-core format with that many bits per texel
// (4, 8, 16 or 32); 0 for other depths.
u64 TiledImageBytes(u32 bits, u32 width, u32 height);
// Tiles linear rows (pitch ceil(width x bits / 8)) of 4-, 8- or 16-bit texels into `dst`, which holds
// TiledImageBytes; block rows past the image's last row stay as they were.
void GC_swizzle(u32 bits, const u8* src, u32 width, u32 height, u8* dst);
// Tiles a linear 32-bit image (texels A, R, G, B; `pitch` bytes a row) into 64-byte blocks.
void GC_swizzle32(const u8* src, u32 width, u32 height, u32 pitch, u8* dst);

class EngineTextureMipMap {
public:
    static constexpr u32 kSentinel = 0x45544558;  // "ETEX"

    EngineTextureMipMap() { Init(0); }
    ~EngineTextureMipMap() { Release(); }
    EngineTextureMipMap(const EngineTextureMipMap&) = delete;
    EngineTextureMipMap& operator=(const EngineTextureMipMap&) = delete;

    void Init(int level);
    // A new image. `dataSize` is how many bytes `data` holds (what a copy or conversion may read, and
    // what an in-place image may use). False (with its trace) when the data is too short or memory for
    // the image, its palette or the scratch is missing; the object then has no image memory.
    bool Set(u32 psm, u16 width, u16 height, u16 pitch, u8* data, u16 palettePsm, u16 paletteWidth, u16 paletteHeight,
             u8* palette, u32 flags, u32 reserved, u32 mipLevels, u64 dataSize = ~u64{0});
    // Fills `clut` as this texture's palette. False when memory for the entries is missing.
    bool SetClut(EngineTextureMipMap* clut, u8* entries, u32 width, u32 height, u32 palettePsm, u32 flags);
    bool Convert_32_32(u8* data, u32 flags);
    bool Convert_16_16(u8* data, u32 flags);
    bool Convert_8_8(u8* data, u32 flags);
    bool Convert_4_4(u8* data, u32 flags);
    static void CalculatePitch(u16& pitch, const u16& width, u32 psm);
    void ReleaseTextureData();
    void Release();

    u16 GetWidth() const { return width; }
    u16 GetHeight() const { return height; }
    u8* GetMemoryAddress() const { return memory_address; }

    u32 EngineTextureSentinel = kSentinel;
    EngineTextureMipMap* MipMapChain = nullptr;
    EngineTextureMipMap* PalTexture = nullptr;
    u8 uploadPSM = 0;
    u8 PSM = 0;
    u8 p2w = 0, p2h = 0;
    s8 MipMapLevel = 0;
    u8 NoMipMapLevels = 0;
    bool permanently_locked_invram = false;
    bool is_palettized = false;
    bool is_compressed = false;
    bool nonpwr2texture = false;
    bool has_alpha = false;
    bool generated_from_region = false;
    u8 dwidth = 0;
    bool copy_texture_flag = false;
    u16 bind_flags = 0;  // 11 bits
    bool mem_alloced = false;
    u16 flags = 0;  // 12 bits
    u8 no_palettes = 0;
    u8 max_palettes = 0;
    u16 vram_address = 0;
    u8 bind_state = 3;
    bool pre_alloc_page_align = true;
    bool pst_alloc_page_align = false;
    u16 texvram_units = 0;
    u16 pitch = 0;
    u16 width = 0, height = 0;
    u16 uploadwidth = 0, uploadheight = 0, uploadpitch = 0;
    f32 u_scale = 1.0f, v_scale = 1.0f;
    S_RECT region_rect{};
    u8* memory_address = nullptr;
    u8* upload_gifdata = nullptr;
    RenderRegion* region_togeneratefrom = nullptr;

private:
    bool Convert(u32 bits, u8* data, u32 flags, const char* name);
    bool TakeMemory(u8* data, u64 bytes, u32 flags, const char* name);
    u64 mDataSize = 0;  // bytes the data given to Set holds
};

// Bits per texel of a shader-core format's data (0 where Set does no conversion).
u32 PsmBits(u32 psm);
