// Random texture objects, palettes and copies over random console-memory bytes. The first 64 bytes of
// the input choose a texture object (format, size, wrap, filters, LOD range, image and palette offsets),
// a palette table and texture and display copies (rectangles, sizes, formats, box filter, vertical
// filter, clamp, Y scale, gamma, destinations); the rest fills a 64 KiB block of console memory that the
// offsets point into, or past, so reads and writes that would leave console memory are exercised too.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "platform/console_memory.h"
#include "platform/gx.h"
#include "platform/gx_efb.h"
#include "platform/gx_stream.h"
#include "platform/gx_texture.h"
#include "platform/os_report.h"

namespace {

constexpr u32 kBlock = 0x10000;
constexpr u32 kFormats[] = {GX_TF_I4, GX_TF_I8, GX_TF_IA4, GX_TF_IA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_RGBA8, GX_TF_C4,
                            GX_TF_C8, GX_TF_C14X2, GX_TF_CMPR, GX_TF_Z8, GX_TF_Z16, GX_TF_Z24X8, 0x07, 0x3F};
constexpr u32 kCopyFormats[] = {GX_TF_RGBA8, GX_TF_RGB565, GX_TF_RGB5A3, GX_TF_IA8, GX_TF_I8, GX_TF_Z24X8, GX_TF_Z16, GX_TF_Z8,
                                GX_CTF_A8, GX_CTF_R8, GX_CTF_G8, GX_CTF_B8, GX_CTF_RG8, GX_CTF_GB8, GX_TF_CMPR, GX_TF_I4};

struct Input {
    const u8* p;
    size_t left;
    u32 Byte() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    u32 Half() { return Byte() << 8 | Byte(); }
    u32 Word() { return Half() << 16 | Half(); }
};

u8* Block() {
    static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kBlock, 32));
    return block;
}

Platform::GxEfb& Efb() {
    static Platform::GxEfb* efb = new Platform::GxEfb;
    return *efb;
}

void Quiet(const char*) {}

// An address in the block, or (one time in eight) anywhere.
u32 Address(Input& in, u32 blockPhys) {
    const u32 word = in.Word();
    return (word & 7) == 0 ? word : blockPhys + (word >> 3) % (kBlock + 0x1000);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 64) return 0;
    Platform::SetReportSink(&Quiet);
    Input in{data, 64};
    u8* block = Block();
    std::memset(block, 0, kBlock);
    std::memcpy(block, data + 64, size - 64 < kBlock ? size - 64 : kBlock);
    const u32 blockPhys = Platform::GxHostToPhys(block);

    GXTexObj texture{};
    texture.format = kFormats[in.Byte() % 16];
    texture.width = static_cast<u16>(in.Byte() % 80 + (in.Byte() & 1 ? 0 : 1));
    texture.height = static_cast<u16>(in.Byte() % 80 + 1);
    texture.imagePhys = Address(in, blockPhys);
    texture.wrapS = in.Byte() % 4;
    texture.wrapT = in.Byte() % 4;
    texture.mipmap = in.Byte() & 1;
    texture.minFilter = in.Byte() % 7;
    texture.magFilter = in.Byte() % 3;
    texture.minLod = static_cast<f32>(static_cast<s8>(in.Byte())) / 8.0f;
    texture.maxLod = static_cast<f32>(static_cast<s8>(in.Byte())) / 8.0f;
    texture.lodBias = static_cast<f32>(static_cast<s8>(in.Byte())) / 16.0f;
    texture.tlutName = in.Byte() % 24;
    GXTlutObj tables[20] = {};
    const u32 table = in.Byte() % 20;
    tables[table].tablePhys = Address(in, blockPhys);
    tables[table].format = in.Byte() % 4;
    tables[table].entries = in.Half();

    std::vector<u32> texels;
    for (u32 level = 0; level < 3; ++level) Platform::GxReadTexture(texture, texels, level, tables);
    Platform::GxSampler sampler;
    u32 folded = 0;
    if (sampler.Load(texture, tables)) {
        for (u32 i = 0; i < 8; ++i) {
            const f32 s = static_cast<f32>(static_cast<s16>(in.Half())) / 256.0f;
            const f32 t = static_cast<f32>(static_cast<s16>(in.Half())) / 256.0f;
            folded ^= sampler.Sample(s, t, static_cast<f32>(i) * 0.75f - 1.0f);
        }
        folded ^= sampler.Sample(NAN, INFINITY, NAN);
    }

    // The frame buffer takes a pattern from the block, then the copies run with the state chosen.
    Platform::GxEfb& efb = Efb();
    efb.SetPixelFormat(in.Byte() % 3);
    for (u32 i = 0; i < 256; ++i) {
        const u32 at = (i * 61) % (kBlock / 4) * 4;
        efb.WriteColour((i * 37) % Platform::kEfbWidth, (i * 11) % Platform::kEfbHeight, static_cast<u32>(block[at]) << 24 | block[at + 1] << 16 | block[at + 2] << 8 | block[at + 3]);
        efb.WriteDepth((i * 53) % Platform::kEfbWidth, (i * 7) % Platform::kEfbHeight, block[at] * 0x10101u);
    }
    GxState state{};
    for (u32 i = 0; i < 4; ++i) state.texCopySrc[i] = static_cast<u16>(in.Half() % 1100);
    state.texCopyDst[0] = in.Half() % 1100;
    state.texCopyDst[1] = in.Half() % 1100;
    const u32 formatPick = in.Byte();
    state.texCopyDst[2] = kCopyFormats[formatPick % 16];
    state.texCopyDst[3] = (formatPick >> 4) & 1;
    state.copyFilterVF = (formatPick >> 5) & 1;
    state.copyClamp = (formatPick >> 6) & 3;
    for (u32 i = 0; i < 7; ++i) state.vfilter[i] = static_cast<u8>(in.Byte() & 63);
    state.copyClearColour = in.Word();
    state.copyClearZ = in.Word();
    for (u32 i = 0; i < 4; ++i) state.dispCopySrc[i] = static_cast<u16>(in.Half() % 800);
    state.dispCopyDst[0] = static_cast<u16>(in.Half() % 800);
    state.dispCopyDst[1] = static_cast<u16>(in.Half() % 800);
    state.dispCopyYScale = static_cast<f32>(in.Byte()) / 32.0f;
    state.dispCopyGamma = in.Byte() % 4;
    const u32 texDest = Address(in, blockPhys);
    const u32 dispDest = Address(in, blockPhys);
    Platform::GxCopyTex(efb, state, texDest, (formatPick & 0x80) != 0);
    Platform::GxCopyDisp(efb, state, dispDest, false);
    // What the copy wrote reads back as a texture of its own format.
    GXTexObj copied{};
    copied.imagePhys = texDest;
    copied.width = static_cast<u16>(state.texCopyDst[0]);
    copied.height = static_cast<u16>(state.texCopyDst[1]);
    copied.format = state.texCopyDst[2] >= GX_CTF_A8 ? GX_TF_I8 : state.texCopyDst[2];
    Platform::GxReadTexture(copied, texels, 0, tables);
    Platform::SetReportSink(nullptr);
    return folded == 0x12345678u && texels.size() == 7 ? 1 : 0;
}
