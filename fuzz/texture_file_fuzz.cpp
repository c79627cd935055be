// Texture files and primitives of any shape. The first byte picks the reader: shape files and TGA
// images through the texture registry's load callback (as the asset registry delivers them), or the
// primitive walker over a primitive's bytes. Each input gets its own copy in a block of exactly its
// size, so any access outside it is caught; textures are released and collected after each input.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "NGC/Primitive.h"
#include "NGC/Texture.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"

namespace {

struct Copy {
    Copy(const std::uint8_t* data, std::size_t size) : bytes(static_cast<std::uint8_t*>(std::malloc(size ? size : 1))) {
        if (size != 0) std::memcpy(bytes, data, size);
    }
    ~Copy() { std::free(bytes); }
    std::uint8_t* bytes;
};

void Quiet(void*, const char*) {}

void TextureFile(const std::uint8_t* data, std::size_t size, eTextureFileType type) {
    static const bool started = [] {
        Morwel::GlobalAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
        return EngineTextureManager::Init(heap, heap) == 1;
    }();
    if (!started) std::abort();
    EngineTextureManager::mTextureFileType = type;
    EngineTextureManager::mTextureMustBePower2Resolution = (size & 1) == 0;
    Copy file(data, size);
    s32 handle = EngineTextureManager::Register_Texture("fuzz", 0x000C0000);
    EngineTextureManager::On_Register_Texture_Load(handle, file.bytes, static_cast<s32>(size));
    // A relocation of the same buffer: an unload, then the load again over the (now tiled) data.
    EngineTextureManager::On_Register_Texture_UnLoad(handle);
    EngineTextureManager::On_Register_Texture_Load(handle, file.bytes, static_cast<s32>(size));
    EngineTextureManager::UnRegister_Texture(handle);
    EngineTextureManager::GarbageCollect();
}

void Primitive(const std::uint8_t* data, std::size_t size) {
    if (size < PRIMITIVE_HEADER::kSize) return;
    Copy prim(data, size);
    // The walk keeps to the header's data size; the harness makes that the bytes there are.
    Zeph::Endian::big_put(prim.bytes + PRIMITIVE_HEADER::kDataSize, size - PRIMITIVE_HEADER::kSize, 4);
    PRIMITIVE_DESCRIPTION desc;
    desc.prim = reinterpret_cast<u32*>(prim.bytes);
    desc.desc_format = Zeph::Endian::big_get(prim.bytes + PRIMITIVE_HEADER::kFormat, 4);
    desc.desc_num_verts = static_cast<u16>(Zeph::Endian::big_get(prim.bytes + PRIMITIVE_HEADER::kVertexCount, 2));
    PRIMITIVE_MODIFIER walk;
    u32 sum = 0;
    for (s32 more = walk.Begin(&desc, 0xFFFFFFFFu, 0); more != 0; more = walk.Next()) {
        sum += walk.CurrentDataPtr_vert_step != 0 ? walk.CurrentDataPtr_pos[-static_cast<s32>(walk.CurrentDataPtr_mat_ind_step)] : 0u;
    }
    (void)sum;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 1) return 0;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    switch (data[0] % 3) {
        case 0: TextureFile(data + 1, size - 1, SHAPEFILETYPE); break;
        case 1: TextureFile(data + 1, size - 1, TARGAFILETYPE); break;
        default: Primitive(data + 1, size - 1); break;
    }
    return 0;
}
