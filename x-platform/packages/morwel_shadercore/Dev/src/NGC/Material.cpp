/*
 * Keeps the engine's materials, each a set of texture passes plus render state, in a fixed table
 * and hands them out as s16 ids. Parallel arrays indexed by id link a material into its layer's
 * list and its pass-0 texture's use list, and a hash on that texture finds equal materials. Init
 * must run first. A material is then registered, adjusted by id and perhaps merged into an equal
 * one by Reduce_Material, after which a change made through the shared id reaches every holder.
 * Dropping the last reference only queues a material; GarbageCollect later unlinks it and frees
 * its id.
 */
#include "NGC/Material.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "NGC/Texture.h"

// Indexed by alpha mode. Code that sets alpha_mode sets frame_mask from the same index, as the
// constructor does with 2 and Clean with 1.
const u32 alphamode_framemask_default[29] = {
    0x00000000, 0x00000000, 0x00000000, 0xFF000000, 0x00FFFFFF, 0x00000000, 0xFF000000, 0x00000000,
    0x00000000, 0xFF000000, 0xFF000000, 0x00000000, 0xFF000000, 0xFF000000, 0xFF000000, 0x00000000,
    0xFF000000, 0x00000000, 0xFF000000, 0x00000000, 0xFF000000, 0x00000000, 0xFF000000, 0xFFFFFFFF,
    0x00000000, 0x00000000, 0x00000000, 0x00000000, 0x00000000,
};

// -1 only until Clean registers a real material for it, so compare a returned handle with this
// variable, not with -1.
s16 EngineMaterialManager::INVALID_MATERIAL_HANDLE = -1;
s16 EngineMaterialManager::COPYBLIT_MATERIAL_HANDLE = -1;
EngineMaterial EngineMaterialManager::Materials[kTableSize];
EngineMaterial* EngineMaterialManager::MaterialList[kTableSize];
EngineMaterial** EngineMaterialManager::pMaterialList = EngineMaterialManager::MaterialList;
// A stack of ids: entries from MaterialListIndex upward are free. Registering takes the entry at
// the index and moves it up; collecting moves it down and writes the freed id there.
s16 EngineMaterialManager::MaterialFreeList[kTableSize];
s32 EngineMaterialManager::MaterialListIndex = 0;
// Upper bound on the ids in use: no occupied id is at or above it.
s32 EngineMaterialManager::MaterialList_HWM = 0;
// Includes materials waiting for GarbageCollect, which still hold their ids and count against
// kMaxMaterials.
s32 EngineMaterialManager::NumMaterialsRegistered = 0;
s16 EngineMaterialManager::LayerHead[kLayers];
s16 EngineMaterialManager::MaterialList_PrevInLayer[kTableSize];
s16 EngineMaterialManager::MaterialList_NextInLayer[kTableSize];
// Counts referenced materials, including those of sort type 1, which are on no layer list. It
// falls on the last release, while the list keeps the material until collection, so count and list
// length can differ.
s32 EngineMaterialManager::LayerMaterialCount[kLayers];
s16 EngineMaterialManager::MaterialList_PrevUseOfTex[kTableSize];
s16 EngineMaterialManager::MaterialList_NextUseOfTex[kTableSize];
EngineMaterial* EngineMaterialManager::MatchHashTable[kHashBuckets];
// Singly linked queue of released ids, newest first, ended by -1.
s16 EngineMaterialManager::MaterialGarbageCollectNext[kTableSize];
s16 EngineMaterialManager::MaterialGarbageCollectHead = -1;
bool EngineMaterialManager::init = false;
Zeph::Allocator::ITaggedAllocator* EngineMaterialManager::Mem = nullptr;
f32 EngineMaterialManager::GlobalMipmapBias = 0.0f;
f32 EngineMaterialManager::GlobalQBias = 0.0f;
s32 EngineMaterialManager::mismatch_rstate = 0;
s32 EngineMaterialManager::mismatch_texlist = 0;
s32 EngineMaterialManager::mismatch_zbias = 0;
s32 EngineMaterialManager::gMaterialsReduced = 0;

namespace {

using M = EngineMaterialManager;

// Copies the texture's id and mip level count as they are now. An unknown texture gives 0 for both
// but keeps its handle. Palette index and mip bias go back to 0.
void SetPass(EngineMaterialTextureDescriptor& pass, s32 texture) {
    const EngineTexture* entry = EngineTextureManager::TextureGetFromId(texture);
    pass.tex_handle = texture;
    pass.set_texture_id(entry != nullptr ? entry->texture_id : 0);
    pass.set_NoMipMapLevels(entry != nullptr ? entry->NoMipMapLevels : 0);
    pass.set_pal_index(0);
    pass.mipmapbias = 0.0f;
}

// Low 8 bits of the pass-0 texture id: 0x134 and 0x234 both land in bucket 0x34, so a bucket can
// mix textures and MaterialMatch must decide.
u32 Bucket(const EngineMaterial& material) { return material.texture_list[0].texture_id() & 0xFF; }

// Pushes id at the head of a doubly linked list of ids.
void PushLinked(s16& head, s16* prev, s16* next, s16 id) {
    // With head 5 and id 9, prev[5] becomes 9, next[9] becomes 5 and the head becomes 9. -1 marks
    // an empty list and either end.
    if (head >= 0) prev[head] = id;
    next[id] = head;
    prev[id] = -1;
    head = id;
}

void UnlinkLinked(s16& head, s16* prev, s16* next, s16 id) {
    // The neighbours must be joined before id's own links are cleared. Removing 5 from 9, 5, 2
    // sets next[9] to 2 and prev[2] to 9.
    if (head == id) head = next[id];
    if (prev[id] >= 0) next[prev[id]] = next[id];
    if (next[id] >= 0) prev[next[id]] = prev[id];
    prev[id] = next[id] = -1;
}

void UnhashMaterial(EngineMaterial& material) {
    EngineMaterial*& head = M::MatchHashTable[Bucket(material)];
    if (head == &material) head = material.mMatchingHashNext;
    if (material.mMatchingHashPrev != nullptr) material.mMatchingHashPrev->mMatchingHashNext = material.mMatchingHashNext;
    if (material.mMatchingHashNext != nullptr) material.mMatchingHashNext->mMatchingHashPrev = material.mMatchingHashPrev;
    material.mMatchingHashPrev = material.mMatchingHashNext = nullptr;
}

// The use list of a material's pass-0 texture; null when the texture is gone.
s16* UseListHead(const EngineMaterial& material) {
    // The list head lives in the texture entry, while the links lie in arrays shared by all
    // textures; that works because a material is on one use list at most.
    EngineTexture* texture = EngineTextureManager::TextureGetFromId(material.texture_list[0].tex_handle);
    return texture != nullptr ? &texture->FirstMatUsesTexture : nullptr;
}

}  // namespace

EngineMaterial::EngineMaterial(s16 id, s32 texture, const char*, u32 engineLayer) {
    EngineMaterialSentinel = kSentinel;
    material_id = id;
    set_layer(engineLayer);
    set_sort_type(2);
    set_texturesUsedMask(1);
    pixel_shader_handle = 1;
    // Only pass 0 gets the given texture, matching the used mask of 1. The other passes are filled
    // in too, because MaterialMatch compares the whole array.
    for (u32 pass = 0; pass < kPasses; ++pass) {
        SetPass(texture_list[pass], pass == 0 ? texture : EngineTextureManager::NONETEXTURE_HANDLE);
        texture_list[pass].set_texture_mode(5);
        texture_list[pass].set_not_wrapping_u(1);
        texture_list[pass].set_not_wrapping_v(1);
    }
    rstate.set_gouraud_enable(1);
    rstate.set_texturing_enabled(1);
    rstate.set_alphablend_enable(1);
    rstate.set_alpha_mode(2);
    rstate.set_alphatest_method(5);
    rstate.set_alphatest_value(0x60);
    rstate.set_destalphatest_mode(1);
    rstate.set_zdepthtest_enable(1);
    rstate.set_zdepthtest_method(2);
    rstate.set_zwrite_enable(1);
    rstate.set_ColourClamp(1);
    rstate.set_tcc(1);
    rstate.set_frame_mask(alphamode_framemask_default[2]);
}

void EngineMaterialManager::Init(Zeph::Allocator::ITaggedAllocator* allocator) {
    if (init) {
        PlatformTrace("EngineMaterialManager::Init() called when already initialised!\n");
        return;
    }
    for (u32 i = 0; i < kTableSize; ++i) {
        MaterialList[i] = nullptr;
        MaterialFreeList[i] = static_cast<s16>(i);
        MaterialList_NextInLayer[i] = MaterialList_PrevInLayer[i] = -1;
        MaterialList_NextUseOfTex[i] = MaterialList_PrevUseOfTex[i] = -1;
        MaterialGarbageCollectNext[i] = -1;
    }
    for (EngineMaterial*& head : MatchHashTable) head = nullptr;
    MaterialGarbageCollectHead = -1;
    Mem = allocator;
    // Set before Clean, because _Register_Material refuses everything while init is false.
    init = true;
    Clean();
}

void EngineMaterialManager::_Clean() {
    for (u32 id = 0; id < kMaxMaterials; ++id) {
        if (MaterialList[id] != nullptr) {
            // Texture entries outlive this reset, so their list heads must be emptied here or they
            // would point at ids about to be reused. The link arrays can stay as they are:
            // PushLinked writes both links of an id.
            if (MaterialList[id]->sort_type() != 1) {
                if (s16* head = UseListHead(*MaterialList[id])) *head = -1;
            }
            MaterialList[id] = nullptr;
        }
    }
    for (u32 i = 0; i < kMaxMaterials; ++i) MaterialFreeList[i] = static_cast<s16>(i);
    for (u32 l = 0; l < kLayers; ++l) {
        LayerHead[l] = -1;
        LayerMaterialCount[l] = 0;
    }
    for (EngineMaterial*& head : MatchHashTable) head = nullptr;
    NumMaterialsRegistered = MaterialListIndex = MaterialList_HWM = 0;
}

void EngineMaterialManager::Clean() {
    _Clean();
    // Reset first, so that a refused registration returns -1 and not a handle from before the
    // reset. The free list is ascending again, so the two materials take ids 0 and 1.
    INVALID_MATERIAL_HANDLE = -1;
    INVALID_MATERIAL_HANDLE = _Register_Material(EngineTextureManager::INVALIDTEXTURE_HANDLE, 143, 0, 0, "VLIT");
    COPYBLIT_MATERIAL_HANDLE = _Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, 143, 0, 0, "VLIT");
    if (EngineMaterial* blit = MaterialGetFromId(COPYBLIT_MATERIAL_HANDLE)) {
        blit->rstate.set_alpha_mode(1);
        blit->rstate.set_frame_mask(alphamode_framemask_default[1]);
        blit->rstate.set_zwrite_enable(0);
        blit->rstate.set_zdepthtest_method(1);
        blit->rstate.set_zdepthtest_enable(0);
        blit->rstate.set_tcc(0);
    }
}

void EngineMaterialManager::Close() {
    if (!init) {
        PlatformTrace("EngineMaterialManager::Close() called before Init() !\n");
        return;
    }
    _UnRegister_Material(COPYBLIT_MATERIAL_HANDLE);
    _UnRegister_Material(INVALID_MATERIAL_HANDLE);
    // Must come before _Clean, which does not touch the garbage queue.
    GarbageCollect();
    _Clean();
    COPYBLIT_MATERIAL_HANDLE = -1;
    init = false;
}

// Returns an id holding one reference for the caller. On a closed registry, a bad layer or a full
// table it returns INVALID_MATERIAL_HANDLE; the full table is not traced.
s16 EngineMaterialManager::_Register_Material(s32 texture, u16 engineLayer, u32, u32 flags, const char* name) {
    if (!init || engineLayer >= kLayers) {
        PlatformTrace("EngineMaterialManager::_Register_Material - WARNING %s on layer %u refused\n",
                      init ? "material" : "registry closed, material", engineLayer);
        return INVALID_MATERIAL_HANDLE;
    }
    if (NumMaterialsRegistered >= static_cast<s32>(kMaxMaterials)) {
        return INVALID_MATERIAL_HANDLE;
    }
    const s16 id = MaterialFreeList[MaterialListIndex++];
    if (id + 1 > MaterialList_HWM) MaterialList_HWM = id + 1;
    EngineMaterial& material = Materials[id];
    material = EngineMaterial(id, texture, name, engineLayer);
    MaterialList[id] = &material;
    material.set_irreducible((flags >> 2) & 1);
    // Bits 0 and 1 of flags give the sort type, with 0 meaning 2; bit 2 marks the material
    // irreducible. Flags 5 gives sort type 1 and irreducible, flags 0 gives type 2 and reducible.
    material.set_sort_type((flags & 3) == 0 ? 2 : flags & 3);
    if (material.sort_type() != 1) {
        PushLinked(LayerHead[engineLayer], MaterialList_PrevInLayer, MaterialList_NextInLayer, id);
    }
    // Type 1 is on neither list, type 2 on both, and type 3 on the layer list only. GarbageCollect
    // repeats these tests to unlink the same way.
    if (material.sort_type() == 2) {
        if (s16* head = UseListHead(material)) {
            PushLinked(*head, MaterialList_PrevUseOfTex, MaterialList_NextUseOfTex, id);
        }
    }
    ++LayerMaterialCount[engineLayer];
    ++NumMaterialsRegistered;
    material.set_refcount(1);
    EngineMaterial*& head = MatchHashTable[Bucket(material)];
    if (head != nullptr) head->mMatchingHashPrev = &material;
    material.mMatchingHashNext = head;
    material.mMatchingHashPrev = nullptr;
    head = &material;
    return id;
}

// Returns 1 and overwrites the caller's handle only when the last reference goes. With two
// references, the first call returns 0 and leaves the handle alone, the second returns 1.
s32 EngineMaterialManager::_UnRegister_Material(s16& handle) {
    EngineMaterial* material = MaterialGetFromId(handle);
    // The refcount test keeps a queued material from being queued twice, which would link it to
    // itself and make GarbageCollect loop forever.
    if (handle == INVALID_MATERIAL_HANDLE || material == nullptr || material->refcount() == 0) {
        return 0;
    }
    material->set_refcount(material->refcount() - 1);
    if (material->refcount() > 0) {
        return 0;
    }
    // Leaves the hash at once, so Reduce_Material cannot pick a released material. The layer and
    // texture links and the id stay until GarbageCollect.
    UnhashMaterial(*material);
    MaterialGarbageCollectNext[handle] = MaterialGarbageCollectHead;
    MaterialGarbageCollectHead = handle;
    --LayerMaterialCount[material->layer()];
    // Comes last because the handle still indexes the garbage queue above.
    handle = INVALID_MATERIAL_HANDLE;
    return 1;
}

void EngineMaterialManager::AddRef(s16 handle) {
    EngineMaterial* material = MaterialGetFromId(handle);
    if (material == nullptr) {
        return;
    }
    // At the limit the new reference is not counted, only traced.
    if (material->refcount() >= kMaxRefcount) {
        PlatformTrace("EngineMaterialManager::AddRef - WARNING material %d already has %u references\n", handle, kMaxRefcount);
        return;
    }
    material->set_refcount(material->refcount() + 1);
}

void EngineMaterialManager::GarbageCollect() {
    s32 collected = 0;
    for (s16 id = MaterialGarbageCollectHead; id >= 0;) {
        // Read before the loop body clears this link.
        const s16 next = MaterialGarbageCollectNext[id];
        EngineMaterial& material = Materials[id];
        if (material.sort_type() != 1) {
            UnlinkLinked(LayerHead[material.layer()], MaterialList_PrevInLayer, MaterialList_NextInLayer, id);
        }
        if (material.sort_type() == 2) {
            if (s16* head = UseListHead(material)) {
                UnlinkLinked(*head, MaterialList_PrevUseOfTex, MaterialList_NextUseOfTex, id);
            } else {
                MaterialList_PrevUseOfTex[id] = MaterialList_NextUseOfTex[id] = -1;
            }
        }
        MaterialList[id] = nullptr;
        // Falls only when the topmost id is freed: at 10, freeing 9 gives 9, while freeing 4
        // changes nothing.
        if (id + 1 == MaterialList_HWM) --MaterialList_HWM;
        MaterialFreeList[--MaterialListIndex] = id;
        MaterialGarbageCollectNext[id] = -1;
        ++collected;
        id = next;
    }
    NumMaterialsRegistered -= collected;
    MaterialGarbageCollectHead = -1;
}

// Returns 1 when two materials would draw alike; id, refcount and the irreducible bit are not
// compared. Each mismatch counter records only the first difference found, since the function
// returns there.
s32 EngineMaterialManager::MaterialMatch(EngineMaterial* a, EngineMaterial* b) {
    if (a->layer() != b->layer() || a->texturesUsedMask() != b->texturesUsedMask() || a->sort_type() != b->sort_type()) {
        return 0;
    }
    if (std::memcmp(&a->rstate, &b->rstate, sizeof(RENDERSTATE_BUNDLE)) != 0) {
        ++mismatch_rstate;
        return 0;
    }
    if (std::memcmp(a->texture_list, b->texture_list, sizeof(a->texture_list)) != 0) {
        ++mismatch_texlist;
        return 0;
    }
    if (a->pixel_shader_handle != b->pixel_shader_handle) {
        return 0;
    }
    if (a->zbias != b->zbias) {
        ++mismatch_zbias;
        return 0;
    }
    return 1;
}

// Moves one reference from handle to an equal material and returns that one's id, or handle itself
// when none fits. If 7 equals 4, which has 2 references, 4 ends with 3, and 7 is queued if that
// was its last. The caller must go on with the returned id.
s16 EngineMaterialManager::Reduce_Material(s16 handle) {
    EngineMaterial* material = MaterialGetFromId(handle);
    if (material == nullptr || material->irreducible() != 0) {
        return handle;
    }
    // One bucket is enough: equal texture lists have equal pass-0 texture ids, hence the same
    // bucket.
    for (EngineMaterial* candidate = MatchHashTable[Bucket(*material)]; candidate != nullptr;
         candidate = candidate->mMatchingHashNext) {
        if (candidate == material || MaterialMatch(candidate, material) == 0 || candidate->refcount() >= kMaxRefcount) {
            continue;
        }
        ++gMaterialsReduced;
        s16 copy = handle;
        _UnRegister_Material(copy);
        candidate->set_refcount(candidate->refcount() + 1);
        return candidate->material_id;
    }
    return handle;
}

// Null for a negative, out-of-range or free id. A released material is still returned until it is
// collected.
EngineMaterial* EngineMaterialManager::MaterialGetFromId(s16 handle) {
    return handle >= 0 && handle < static_cast<s32>(kTableSize) ? MaterialList[handle] : nullptr;
}

void EngineMaterialManager::RegisterPassTexture(s16 handle, s32 texture, u32 pass) {
    EngineMaterial* material = MaterialGetFromId(handle);
    if (material == nullptr || pass >= EngineMaterial::kPasses) {
        return;
    }
    // SetPass clears the pass's mip bias, so SetMipMapBias has to come after this call. The used
    // mask only gains bits: 1 becomes 3 for pass 1.
    SetPass(material->texture_list[pass], texture);
    material->set_texturesUsedMask(material->texturesUsedMask() | (1u << pass));
}

u32 EngineMaterialManager::GetIsWrapping(s16 handle, u32 pass) {
    const EngineMaterial* material = MaterialGetFromId(handle);
    if (material == nullptr || pass >= EngineMaterial::kPasses) {
        return 0;
    }
    const EngineMaterialTextureDescriptor& d = material->texture_list[pass];
    // Bit 0 means u wraps, bit 1 means v wraps. A new material gives 0, and so does a bad handle
    // or pass.
    return (d.not_wrapping_u() == 0 ? 1u : 0u) | (d.not_wrapping_v() == 0 ? 2u : 0u);
}

void EngineMaterialManager::SetTest(s16 handle, s8 alphatestEnable, s8 alphatestMethod, s8 alphatestValue, s8 alphatestFail,
                                    s8 destAlphatestEnable, s8 destAlphatestMode, s8 zTest, s8 zTestMethod) {
    EngineMaterial* material = MaterialGetFromId(handle);
    if (material == nullptr) {
        return;
    }
    RENDERSTATE_BUNDLE& r = material->rstate;
    r.set_alphatest_enable(static_cast<u8>(alphatestEnable));
    r.set_alphatest_method(static_cast<u8>(alphatestMethod));
    // Going through u8 keeps the bit pattern of values above 127: -96 is stored as 160.
    r.set_alphatest_value(static_cast<u8>(alphatestValue));
    r.set_alphatest_fail(static_cast<u8>(alphatestFail));
    r.set_destalphatest_enable(static_cast<u8>(destAlphatestEnable));
    r.set_destalphatest_mode(static_cast<u8>(destAlphatestMode));
    r.set_zdepthtest_enable(1);
    // With zTest 0 the depth test stays enabled but uses method 1, and zTestMethod is ignored.
    r.set_zdepthtest_method(zTest != 0 ? static_cast<u8>(zTestMethod) : 1u);
}

void EngineMaterialManager::SetMipMapBias(s16 handle, f32 bias, u32 pass) {
    EngineMaterial* material = MaterialGetFromId(handle);
    if (material != nullptr && pass < EngineMaterial::kPasses) material->texture_list[pass].mipmapbias = bias;
}

void EngineMaterialManager::SetPixelShaderHandle(s16 handle, u32 value) {
    // Keeps the low 16 bits: 0x10002 is stored as 2.
    if (EngineMaterial* material = MaterialGetFromId(handle)) material->pixel_shader_handle = static_cast<u16>(value);
}

u32 EngineMaterialManager::GetPixelShaderHandle(s16 handle) {
    const EngineMaterial* material = MaterialGetFromId(handle);
    return material != nullptr ? material->pixel_shader_handle : 0;
}

void EngineMaterialManager::ResetForTests() {
    // Emptied before _Clean so that it finds no materials and looks up no textures, whose use
    // lists therefore stay as they are.
    for (EngineMaterial*& material : MaterialList) material = nullptr;
    _Clean();
    init = false;
    for (u32 i = 0; i < kTableSize; ++i) {
        MaterialList_NextInLayer[i] = MaterialList_PrevInLayer[i] = -1;
        MaterialList_NextUseOfTex[i] = MaterialList_PrevUseOfTex[i] = -1;
        MaterialGarbageCollectNext[i] = -1;
    }
    MaterialGarbageCollectHead = -1;
    INVALID_MATERIAL_HANDLE = COPYBLIT_MATERIAL_HANDLE = -1;
    Mem = nullptr;
    mismatch_rstate = mismatch_texlist = mismatch_zbias = gMaterialsReduced = 0;
}
