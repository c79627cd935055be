#pragma once
// The material registry: 4224 fixed records, handed out by id (the handle), linked into per-layer lists
// and, for sort type 2, into the use list of their pass-0 texture, and hashed by that texture's id for
// reduction (an identical material on the same layer is shared instead). Releasing the last reference
// unlinks a material from the hash and its layer count at once; its id and list places stay until the
// next GarbageCollect, which the scene runs after each frame build, so queued primitives still find it.
// Main thread only.
//
// Packed groups are 32-bit words whose fields are allocated from the most significant bit, read and
// written through the accessors below; matching compares the render state and the texture descriptors
// byte for byte, and neither has padding.
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}

namespace MaterialBits {
template <u32 Shift, u32 Width>
constexpr u32 Get(u32 word) {
    return (word >> Shift) & ((1u << Width) - 1);
}
template <u32 Shift, u32 Width>
constexpr void Put(u32& word, u32 value) {
    constexpr u32 mask = ((1u << Width) - 1) << Shift;
    word = (word & ~mask) | ((value << Shift) & mask);
}
}  // namespace MaterialBits

#define MATERIAL_FIELD(name, index, shift, width)                                              \
    u32 name() const { return MaterialBits::Get<shift, width>(word[index]); }                  \
    void set_##name(u32 value) { MaterialBits::Put<shift, width>(word[index], value); }

// Blending, alpha test, depth test and write masks.
struct RENDERSTATE_BUNDLE {
    u32 word[3] = {};

    MATERIAL_FIELD(prim, 0, 29, 3)
    MATERIAL_FIELD(gouraud_enable, 0, 28, 1)
    MATERIAL_FIELD(texturing_enabled, 0, 27, 1)
    MATERIAL_FIELD(fog_enable, 0, 26, 1)
    MATERIAL_FIELD(alphablend_enable, 0, 25, 1)
    MATERIAL_FIELD(antialias_enable, 0, 24, 1)
    MATERIAL_FIELD(fst_mode, 0, 23, 1)
    MATERIAL_FIELD(context, 0, 22, 1)
    MATERIAL_FIELD(fix_fragcontrol, 0, 21, 1)
    MATERIAL_FIELD(alpha_mode, 0, 16, 5)
    MATERIAL_FIELD(alpha_func_A, 0, 14, 2)
    MATERIAL_FIELD(alpha_func_B, 0, 12, 2)
    MATERIAL_FIELD(alpha_func_C, 0, 10, 2)
    MATERIAL_FIELD(alpha_func_D, 0, 8, 2)
    MATERIAL_FIELD(alpha_func_FIX, 0, 0, 8)
    MATERIAL_FIELD(prmode, 0, 21, 11)  // the first 11 bits as one
    MATERIAL_FIELD(alphatest_enable, 1, 31, 1)
    MATERIAL_FIELD(alphatest_method, 1, 28, 3)
    MATERIAL_FIELD(alphatest_value, 1, 20, 8)
    MATERIAL_FIELD(alphatest_fail, 1, 18, 2)
    MATERIAL_FIELD(destalphatest_enable, 1, 17, 1)
    MATERIAL_FIELD(destalphatest_mode, 1, 16, 1)
    MATERIAL_FIELD(zdepthtest_enable, 1, 15, 1)
    MATERIAL_FIELD(zdepthtest_method, 1, 12, 3)
    MATERIAL_FIELD(zwrite_enable, 1, 11, 1)
    MATERIAL_FIELD(ColourClamp, 1, 10, 1)
    MATERIAL_FIELD(reserved2, 1, 7, 3)
    MATERIAL_FIELD(texture_function, 1, 5, 2)
    MATERIAL_FIELD(tcc, 1, 4, 1)
    MATERIAL_FIELD(mipmapmethod, 1, 3, 1)
    MATERIAL_FIELD(stencil_mode, 1, 2, 1)
    MATERIAL_FIELD(dstalpha, 1, 1, 1)
    MATERIAL_FIELD(zprepass_hint, 1, 0, 1)
    MATERIAL_FIELD(test, 1, 12, 20)  // the first 20 bits as one
    u32 frame_mask() const { return word[2]; }
    void set_frame_mask(u32 value) { word[2] = value; }
};
static_assert(sizeof(RENDERSTATE_BUNDLE) == 12);

// One texture pass: the texture handle, then one packed word, then the LOD bias.
struct EngineMaterialTextureDescriptor {
    s32 tex_handle = 0;
    u32 word[1] = {};
    f32 mipmapbias = 0.0f;

    MATERIAL_FIELD(NoMipMapLevels, 0, 28, 4)
    MATERIAL_FIELD(texture_mode, 0, 24, 4)
    MATERIAL_FIELD(pal_index, 0, 18, 6)
    MATERIAL_FIELD(not_wrapping_u, 0, 17, 1)
    MATERIAL_FIELD(not_wrapping_v, 0, 16, 1)
    MATERIAL_FIELD(texture_id, 0, 0, 16)
};
static_assert(sizeof(EngineMaterialTextureDescriptor) == 12);

struct EngineMaterial {
    static constexpr u32 kSentinel = 0x454D4154;  // "EMAT"
    static constexpr u32 kPasses = 8;

    EngineMaterial() = default;
    EngineMaterial(s16 id, s32 texture, const char* name, u32 layer);

    u32 EngineMaterialSentinel = 0;
    RENDERSTATE_BUNDLE rstate;
    u32 word[1] = {};  // texturesUsedMask .. sort_type
    s16 material_id = 0;
    s16 zbias = 0;
    EngineMaterialTextureDescriptor texture_list[kPasses];
    void (*custom_shader)() = nullptr;
    u16 pixel_shader_handle = 0;
    EngineMaterial* mMatchingHashPrev = nullptr;
    EngineMaterial* mMatchingHashNext = nullptr;

    MATERIAL_FIELD(texturesUsedMask, 0, 22, 10)
    MATERIAL_FIELD(layer, 0, 14, 8)
    MATERIAL_FIELD(rendered, 0, 13, 1)
    MATERIAL_FIELD(refcount, 0, 3, 10)
    MATERIAL_FIELD(irreducible, 0, 2, 1)
    MATERIAL_FIELD(sort_type, 0, 0, 2)
};

#undef MATERIAL_FIELD

// Material blend modes (alpha_mode).
enum eBlendMode : u32 {
    BLENDMODE_COPYRGB = 1,
    BLENDMODE_SRCALPHA = 2,
    BLENDMODE_SRCALPHA_KEEP = 3,
    BLENDMODE_COPYALPHA = 4,
    BLENDMODE_DESTALPHA = 5,
    BLENDMODE_DESTALPHA_KEEP = 6,
    BLENDMODE_SRCALPHA_ADD = 7,
    BLENDMODE_DESTALPHA_ADD = 8,
    BLENDMODE_SRCALPHA_SUB = 9,
    BLENDMODE_DESTALPHA_SUB = 10,
    BLENDMODE_SRCDEST_5050 = 11,
    BLENDMODE_SRCALPHA_ADD_KEEP = 12,
    BLENDMODE_DESTALPHA_ADD_KEEP = 13,
    BLENDMODE_COPYRGB_KEEP = 14,
    BLENDMODE_SRCINVALPHA = 15,
    BLENDMODE_SRCINVALPHA_KEEP = 16,
    BLENDMODE_DESTINVALPHA = 17,
    BLENDMODE_DESTINVALPHA_KEEP = 18,
    BLENDMODE_SRCALPHA_LIGHTMAP = 19,
    BLENDMODE_SRCALPHA_LIGHTMAP_KEEP = 20,
    BLENDMODE_ADD_SRCALPHA = 21,
    BLENDMODE_ADD_SRCALPHA_KEEP = 22,
    BLENDMODE_ZWRITE_ONLY = 23,
    BLENDMODE_SRCMINUSDEST = 24,
    BLENDMODE_DESTMINUSSRC = 25,
    BLENDMODE_SRCADDDEST = 26,
};

// Depth comparisons (zdepthtest_method).
enum ZDepthTestMethod : u32 {
    ZDEPTHTEST_NEVER = 0,
    ZDEPTHTEST_ALWAYS = 1,
    ZDEPTHTEST_GEQUAL = 2,
    ZDEPTHTEST_GREATER = 3,
    ZDEPTHTEST_LEQUAL = 4,
    ZDEPTHTEST_LESS = 5,
    ZDEPTHTEST_EQUAL = 6,
};

// frame_mask defaults by alpha_mode.
extern const u32 alphamode_framemask_default[29];

class EngineMaterialManager {
public:
    static constexpr u32 kMaxMaterials = 4224;
    static constexpr u32 kTableSize = 4225;
    static constexpr u32 kLayers = 144;
    static constexpr u32 kHashBuckets = 256;
    static constexpr u32 kMaxRefcount = 1023;

    static void Init(Zeph::Allocator::ITaggedAllocator* allocator);
    static void Close();
    static void Clean();
    static void _Clean();
    // Registration flags: 1 draws the material's primitives unsorted, in submission order.
    static constexpr u32 kDrawInSubmissionOrder = 1;
    // INVALID_MATERIAL_HANDLE when every id is held, the registry is closed or the layer is 144 or more.
    static s16 _Register_Material(s32 texture, u16 layer, u32 callerWord, u32 flags, const char* name);
    static s32 _UnRegister_Material(s16& handle);
    static s16 Reduce_Material(s16 handle);
    static s32 MaterialMatch(EngineMaterial* a, EngineMaterial* b);
    static void GarbageCollect();
    // The record of a held id; null for ids outside the table or free ones.
    static EngineMaterial* MaterialGetFromId(s16 handle);
    static void RegisterPassTexture(s16 handle, s32 texture, u32 pass);
    static u32 GetIsWrapping(s16 handle, u32 pass);
    static void SetTest(s16 handle, s8 alphatestEnable, s8 alphatestMethod, s8 alphatestValue, s8 alphatestFail,
                        s8 destAlphatestEnable, s8 destAlphatestMode, s8 zTest, s8 zTestMethod);
    static void SetMipMapBias(s16 handle, f32 bias, u32 pass);
    static void SetPixelShaderHandle(s16 handle, u32 value);
    static u32 GetPixelShaderHandle(s16 handle);
    // Adds one reference for a client that hands the handle on; the count stops at 1023 (with a trace),
    // so it never wraps to a release.
    static void AddRef(s16 handle);

    // Tests only: back to the closed state with every table emptied.
    static void ResetForTests();

    static s16 INVALID_MATERIAL_HANDLE;
    static s16 COPYBLIT_MATERIAL_HANDLE;
    static EngineMaterial Materials[kTableSize];
    static EngineMaterial* MaterialList[kTableSize];
    static EngineMaterial** pMaterialList;
    static s16 MaterialFreeList[kTableSize];
    static s32 MaterialListIndex;
    static s32 MaterialList_HWM;
    static s32 NumMaterialsRegistered;
    static s16 LayerHead[kLayers];
    static s16 MaterialList_PrevInLayer[kTableSize];
    static s16 MaterialList_NextInLayer[kTableSize];
    static s32 LayerMaterialCount[kLayers];
    static s16 MaterialList_PrevUseOfTex[kTableSize];
    static s16 MaterialList_NextUseOfTex[kTableSize];
    static EngineMaterial* MatchHashTable[kHashBuckets];
    static s16 MaterialGarbageCollectNext[kTableSize];
    static s16 MaterialGarbageCollectHead;
    static bool init;
    static Zeph::Allocator::ITaggedAllocator* Mem;
    static f32 GlobalMipmapBias;
    static f32 GlobalQBias;
    static s32 mismatch_rstate;
    static s32 mismatch_texlist;
    static s32 mismatch_zbias;
    static s32 gMaterialsReduced;
};
