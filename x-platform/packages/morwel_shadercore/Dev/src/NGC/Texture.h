#pragma once
// The texture registry: one entry per distinct texture name, counted, in a table of 1088 entries that
// lives in console memory (taken from the management heap at Init). A texture handle is the console
// address of its entry, so 32-bit fields hold it; 0 and -1 mean none. Ids 1086 and 1087 are never
// handed out.
//
// Named textures load through the asset registry (type "TGA": a shape file or a TGA image). The asset
// registry sits above the shader core, so it reaches the entries through a link that start-up installs
// (SetAssetLink); without one a named texture keeps its null placeholder. Released entries wait for the
// next GarbageCollect (the start of Scene::End) because the GPU may still read them.
// Main thread only.
#include "NGC/TextureMipMap.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

enum eTextureFileType : u32 {
    SHAPEFILETYPE = 0,
    TARGAFILETYPE = 1,
};

class EngineTexture : public EngineTextureMipMap {
public:
    static constexpr u32 kNameSize = 58;

    // A fresh entry for id (the constructor's work; the table's entries are reused in place).
    void Construct(int id, const char* name, bool useContext);
    // Keeps the file name without directories or extension, at most 57 characters.
    void SetName(const char* name);
    void Release();

    u16 refcount = 0;
    u16 texture_id = 0;
    EngineTexture* HashPrev = nullptr;
    EngineTexture* HashNext = nullptr;
    u32 mUserData = 0;
    s16 FirstMatUsesTexture = -1;
    eTextureFileType mTextureFileType = SHAPEFILETYPE;
    u32 mContext = 0xFFFFFFFFu;
    char name[kNameSize] = {};
    bool mCollecting = false;  // released and waiting for collection
};

// What the asset registry does for the texture registry.
class iTextureAssetLink {
public:
    // Makes the entry a client of the asset `name` of `type`; its loads and unloads reach
    // On_Register_Texture_Load and On_Register_Texture_UnLoad (a relocation is an unload then a load).
    virtual void Attach(EngineTexture* texture, const char* name, const char* type) = 0;
    virtual void Detach(EngineTexture* texture) = 0;
    // The resource context being parsed (textures registered with 0x08000000 are kept per context).
    virtual u32 CurrentContext() = 0;

protected:
    ~iTextureAssetLink() = default;
};

class EngineTextureManager {
public:
    static constexpr u32 kMaxTextures = 1088;
    static constexpr u32 kUsableIds = 1086;
    static constexpr u32 kHashBuckets = 256;
    static constexpr s32 INVALID_TEXTURE_HANDLE = -1;

    // 1 on success; 0 when already initialised or an allocator is missing.
    static s32 Init(Zeph::Allocator::ITaggedAllocator* management, Zeph::Allocator::ITaggedAllocator* texture);
    static void Close();
    static void Clean();
    static void Reset();

    static EngineTexture* TextureGetFromName(const char* name, bool useContext);
    static EngineTexture* Hash_FindEntry(const char* name, bool useContext);
    // The entry of a handle; null for 0, -1 and anything that is not an entry of the table.
    static EngineTexture* TextureGetFromId(s32 handle);
    static s32 HandleOf(const EngineTexture* texture);
    // The id behind a handle, -1 for none.
    static s32 TextureId(s32 handle);

    // Each returns the entry as a handle, or 0. `imageBytes` is how many bytes `image` holds (a file's
    // texels): the conversion neither reads nor writes past them.
    static s32 Register_Texture(const char* name, u32 flags);
    static s32 Register_Texture(const char* name, u16 width, u16 height, u8* image, u8* palette, u32 psm, u32 palettePsm,
                                u32 flags, u32 mipLevels, u64 imageBytes = ~u64{0});
    static s32 _Register_Texture_Direct(const char* name, u16 width, u16 height, u8* image, u8* palette, u32 psm,
                                        u32 palettePsm, u32 flags, u32 mipLevels);
    static s32 Register_TextureUnBound(const char* name, u32 create);
    // 1 when this call released the entry (the handle becomes -1).
    static s32 UnRegister_Texture(s32& handle);

    static s32 Bind_Texture(s32 handle, s32 region, u32 bindFlags);
    static s32 Bind_Texture(s32 handle, s32 region, u16 width, u16 height, u32 psm, const S_RECT* rect, u32 bindFlags);
    static s32 UnBind_Texture(s32 handle);
    // The render region a texture is bound to, -1 when unbound or unknown.
    static s32 BoundRegion(s32 handle);

    static void GarbageCollect();
    static s32 IsBusy(s32 handle);
    static s32 Reset_Cluts(s32 handle, bool value);
    static void GenerateMipMapChain(void* file, EngineTexture* texture, u32 flags);
    static void ReleaseMipMapChain(EngineTexture* texture);
    static void Release(EngineTexture* texture);
    // The first free id, or -1 (with its trace) when none is left.
    static s32 AllocateTextureID();

    // Asset callbacks: 1 when the file became the texture's image; a refused file leaves the bad
    // placeholder, a missing one the null placeholder.
    static s32 On_Register_Texture_Load(s32 handle, void* data, s32 size);
    static s32 On_Register_Texture_UnLoad(s32 handle);

    static void SetAssetLink(iTextureAssetLink* link) { msAssetLink = link; }
    // The asset link's current resource context; 0 without a link.
    static u32 CurrentContext() { return msAssetLink != nullptr ? msAssetLink->CurrentContext() : 0; }
    // Tests only: back to the closed state without freeing (the heaps go with the test).
    static void ResetForTests();

    static EngineTexture* TextureList;
    static u32 TextureID_UsedMask[34];
    static s32 TextureList_HWM;
    static s32 NumTexturesRegistered;
    static s32 NumInvalidTexturesRegistered;
    static EngineTexture* HashTable[kHashBuckets];
    static u16 TextureGarbageCollectNext[kMaxTextures];
    static u16 TextureGarbageCollectHead;
    static Zeph::Allocator::ITaggedAllocator* Mem;
    static Zeph::Allocator::ITaggedAllocator* TexMem;
    static bool init;
    static eTextureFileType mTextureFileType;
    static bool mTextureMustBePower2Resolution;
    static s32 NOTEXTURE_HANDLE, NULLTEXTURE_HANDLE, INVALIDTEXTURE_HANDLE, BADTEXTURE_HANDLE, NONETEXTURE_HANDLE,
        PSMCHANGE_TEXTURE_HANDLE, ENVMAP_TEXTURE_HANDLE, NRMMAP_TEXTURE_HANDLE;
    static u8 *mNoTexture, *mNullTexture, *mInvalidTexture, *mBadTexture, *mNoneTexture, *mEnvmapTexture, *mNrmmapTexture;
    static u8 *mNoTextureFreeData, *mNullTextureFreeData, *mInvalidTextureFreeData, *mBadTextureFreeData,
        *mNoneTextureFreeData, *mEnvmapTextureFreeData, *mNrmmapTextureFreeData;

private:
    static iTextureAssetLink* msAssetLink;
};
