/*
 * Turns a loaded geometry block into registered textures and materials, then draws it in several
 * styles. BuildModel checks the block, allocates the handle tables and either queues the model on
 * a global list or prepares it at once; ContinuePrepare registers one material per call, and
 * Update works through the queue in time slices. The normal, lit, fade, fog and flat entry points
 * fill a Variant and pass it to DrawStatic, DrawRigid or DrawSkin. Silhouettes and shadows go
 * straight to the scene under a material the caller supplies. Init comes before BuildModel, and
 * Clean releases what BuildModel took and leaves the queue.
 */
#include "Models/cModelRender.h"
#include "Models/BoundOrder.h"

#include <cmath>
#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "BrisaSmallAlloc.h"
#include "Common/PlatformTrace.h"
#include "Gropers/GroperShower.h"
#include "Gropers/Gropers.h"
#include "LayerManager.h"
#include "LoadingScreen/cStartScreen.h"
#include "Memory/PlatformResource.h"
#include "Models/FileGeom.h"
#include "NGC/Material.h"
#include "NGC/Scene.h"
#include "NGC/SceneLights.h"
#include "NGC/Texture.h"
#include "Wii/Culling.h"
#include "cCamera.h"
#include "cFogMapRender.h"
#include "cLights.h"
#include "framework/toolkits/time/Clocks.h"

// [SECTION] Framework hooks

namespace {

s16 RegisterSharedMaterial(u32 alphaMode, bool texturing, bool depthWrite) {
    // The material is registered under resource context 0 whatever context is current, and the
    // caller's context is put back straight afterwards, before the result is even looked at, so a
    // failed registration restores it too.
    const u32 saved = PlatformResource::GetCurrentContext();
    PlatformResource::SetCurrentContext(0);
    LayerManager::RegisterGroup(LayerManager::GROUP_DEFAULT_WORLD, LayerManager::LT_NONE);
    const s16 handle = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_WORLD,
                                                        0, 0, 0, LayerManager::LT_OPAQUE, nullptr);
    PlatformResource::SetCurrentContext(saved);
    EngineMaterial* m = handle != EngineMaterialManager::INVALID_MATERIAL_HANDLE ? EngineMaterialManager::MaterialGetFromId(handle) : nullptr;
    if (m != nullptr) {
        m->rstate.set_alpha_mode(alphaMode);
        // The frame mask comes from a table indexed by the same alpha mode, so the two must be
        // changed together. There is no range check on the index; the callers pass fixed blend
        // constants.
        m->rstate.set_frame_mask(alphamode_framemask_default[alphaMode]);
        m->rstate.set_texturing_enabled(texturing ? 1 : 0);
        if (!depthWrite) {
            m->rstate.set_zwrite_enable(0);
        }
    }
    return handle;
}

}  // namespace

void cModelRender::GameInit() {
    // The two shared materials differ in more than blending. The first copies, with texturing and
    // depth writes on; the second adds by source alpha with both off, so it leaves the depth
    // buffer as it found it.
    untex_image = RegisterSharedMaterial(BLENDMODE_COPYRGB_KEEP, true, true);
    xray_image = RegisterSharedMaterial(BLENDMODE_SRCALPHA_ADD_KEEP, false, false);
}

// Each handle is reset to the invalid value after release, so a second call does nothing. The
// lookup before unregistering covers a material that no longer exists although its handle is still
// held here.
void cModelRender::GameDeInit() {
    for (s16* handle : {&untex_image, &xray_image}) {
        if (*handle != EngineMaterialManager::INVALID_MATERIAL_HANDLE && EngineMaterialManager::MaterialGetFromId(*handle) != nullptr) {
            LayerManager::UnRegister_Material(*handle);
        }
        *handle = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
}

// Spends a limited time on the queue per call. The clock is read after a step, not before, so at
// least one step is made however small the budget is, and one slow step can run past it.
void cModelRender::Update() {
    if (first_preparing_model == nullptr) {
        return;
    }
    const u32 start = Morwel::Clocks::Time::GetTime();
    for (;;) {
        ExtBSShowNextScreen();
        cModelRender* head = first_preparing_model;
        if (head == nullptr) {
            return;
        }
        // A model leaves the queue only when its last material is done. Until then it stays at the
        // head, so models finish in the order they were queued, and a large one may take several
        // calls.
        if (head->ContinuePrepare()) {
            // The list head must take the link before the link is cleared, or the rest of the
            // queue would be lost.
            first_preparing_model = head->mNextPreparing;
            head->mNextPreparing = nullptr;
        }
        if (Morwel::Clocks::Time::GetTime() - start >= kPrepareMsPerPoll) {
            return;
        }
    }
}

// Forgets the queue and both shared handles without unregistering anything.
void cModelRender::ResetForTests() {
    first_preparing_model = nullptr;
    untex_image = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    xray_image = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
}

// [SECTION] Building

const FileGeomModelGroup* cModelRender::Group() const { return header != nullptr ? header->model.Get() : nullptr; }
// Both counts are 0 without a header, so loops over materials or textures simply do not run on a
// model that is not loaded or was rejected.
u32 cModelRender::MaterialCount() const { return header != nullptr ? u32{Group()->materials} : 0; }
u32 cModelRender::TextureCount() const { return header != nullptr ? u32{Group()->textures} : 0; }

void cModelRender::Init(const char* aName, const char* layerGroupName, s32 baseLayer, eTYPE aType, bool, bool unsorted) {
    name = aName;
    pContextName = layerGroupName;
    type = aType;
    // Keeps the low 26 bits and extends their sign, so the layer lies between -33554432 and
    // 33554431. Small values pass unchanged, -1 stays -1, and 33554432 wraps to -33554432. The
    // left shift is done unsigned because shifting a signed value into the sign bit is a trap to
    // avoid.
    base_layer = static_cast<s32>(static_cast<u32>(baseLayer) << 6) >> 6;
    texpath = "";
    loaded = false;
    loaded_ok = false;
    mDrawEnableFlag = false;
    mShadowMappable = false;
    mUnsorted = unsorted;
    filesize = 0;
    header = nullptr;
    groper = nullptr;
    texture = nullptr;
    // -1 means there is nothing left to prepare. Any other value is the index of the next material
    // to register, and so also the number already registered, which Clean relies on.
    mPrepareState = -1;
    shaderVariantSet = 0xFFFF;
    shaderVariantNext = 0;
    SetLODMax(0.5f);
}

// The block is not copied: header points into it, and drawing reads primitives and bounds from it,
// so it must stay in place until Clean. A rejected block still leaves loaded true, but with a null
// header and drawing disabled. instanceId is later handed to the material registry as a reader
// pointer.
void cModelRender::BuildModel(void* data, u32 length, void* instanceId) {
    header = static_cast<FileGeomModelHeader*>(data);
    loaded = true;
    mapInstanceID = instanceId;
    // Only a block the relocator fixed up is read: its references are addresses inside it.
    loaded_ok = data != nullptr && cFileGeomRelocator::Singleton.IsType(data, static_cast<s32>(length)) &&
                cFileGeomRelocator::IsRelocated(data, static_cast<FileGeomModelHeader*>(data)->sz);
    if (loaded_ok) {
        const FileGeomModelGroup& g = *header->model;
        // At least one submodel and one material are required, with their arrays present, so the
        // later code can index both without testing for null.
        loaded_ok = header->primitive.Word() != 0 && g.submodels != 0 && g.submodel.Word() != 0 && g.materials != 0 &&
                    g.material.Word() != 0;
    }
    mDrawEnableFlag = loaded_ok;
    if (!loaded_ok) {
        header = nullptr;
        return;
    }
    const FileGeomModelGroup& g = *header->model;

    bounds = g.bounds.Get();
    // Bounds whose minimum exceeds their maximum would give negative extents. They are treated as
    // having no size, which makes both radii 0.
    const bool valid = IsOrdered(bounds);
    center = bounds.center();
    const cVector e = valid ? cVector(bounds.max.x - bounds.min.x, bounds.max.y - bounds.min.y, bounds.max.z - bounds.min.z, 0.0f)
                            : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    const float sum = e.x * e.x + e.y * e.y + e.z * e.z;
    // Half the diagonal of the box: extents 2, 4 and 4 give a sum of 36, a diagonal of 6 and a
    // radius of 3.
    radius = sum > 0.0f ? 0.5f * std::sqrt(sum) : 0.0f;
    const float largest = std::fmax(e.x, std::fmax(e.y, e.z));
    // This is the sum of the two smaller extents, not a true radius. Extents 1, 1 and 100 give 2,
    // so a long thin model counts as small and ChooseLevel moves it to coarser levels sooner.
    lod_radius = e.x + e.y + e.z - largest;

    bounds_xyz16 = nullptr;
    lods = 0;
    mHasSoftDiffuse = false;
    bool firstSeen = false;
    for (u32 i = 0; i < g.submodels; ++i) {
        const FileGeomLODGroup& group = g.submodel.Get()[i];
        // lods becomes the largest level count of any group. It is updated before the early skip
        // below because it needs every group, while the other two results can be settled sooner.
        lods = group.lods > lods ? u32{group.lods} : lods;
        if (firstSeen && mHasSoftDiffuse) {
            continue;
        }
        for (u32 l = 0; l < group.lods; ++l) {
            const FileGeom& level = group.lod.Get()[l];
            if (level.prims == 0) {
                continue;
            }
            const FilePrim* prims = level.prim.Get();
            if (!firstSeen) {
                firstSeen = true;
                const u8* block = reinterpret_cast<const u8*>(prims[0].primitive.Get());
                // The first primitive found answers for the whole model: bit 0 of the big-endian
                // word at byte 8 decides whether bounds_xyz16 is set. A non-null bounds_xyz16 also
                // makes DrawStatic put the model transform in front of the draw matrix.
                if ((Zeph::Endian::big_get(block + 8, 4) & 1u) != 0) {
                    bounds_xyz16 = &bounds;
                }
            }
            for (u32 p = 0; p < level.prims; ++p) {
                // One soft-diffuse primitive at any level is enough. DrawSkin uses the result to
                // decide whether to add a second light set.
                if ((prims[p].material & kMaterialSoftDiffuse) != 0) {
                    mHasSoftDiffuse = true;
                    break;
                }
            }
        }
    }

    const u32 materials = g.materials;
    const u32 handleBytes = 2 * materials;
    // Small tables come from the small-block allocator and larger ones from pAllocator. Clean
    // makes the same choice from the material count, so the two tests have to stay alike. An entry
    // is a u16, so 10 materials need 20 bytes.
    if (materials <= kSmallHandleMaterials) {
        groper = static_cast<u16*>(BrisaSmallAlloc::AlignedAlloc(handleBytes, 4));
    } else if (pAllocator != nullptr) {
        groper = static_cast<u16*>(pAllocator->Alloc(handleBytes, "ShaderCore::Groper::Handle", 0));
    }
    if (groper != nullptr) {
        // A handle of 0 means that no material is registered in that entry, and Clean skips it.
        std::memset(groper, 0, handleBytes);
    }
    const u32 textures = g.textures;
    texture = pAllocator != nullptr && textures != 0
                  ? static_cast<s32*>(pAllocator->Alloc(4 * textures, "RFW::ModelRender::TextureHandle", 1))
                  : nullptr;
    // A null texture table is an error only when the model has textures; a model without any never
    // asks for one.
    if (groper == nullptr || (texture == nullptr && textures != 0)) {
        // Without its tables the model cannot be prepared: it stays loaded but never draws.
        // Not the name: most owners give the address of the file's name hash, which is no text.
        PlatformTrace("cModelRender::BuildModel - no memory for the tables of a model of %u materials and %u textures\n", materials,
                      textures);
        loaded_ok = true;  // so that Clean releases what was taken
        // State 0 tells Clean that no material has been registered yet.
        mPrepareState = 0;
        Clean();
        loaded = true;
        return;
    }
    // All textures are registered now, before the first material step, because ContinuePrepare
    // reads this table for the textures of the higher stages.
    for (u32 i = 0; i < textures; ++i) {
        texture[i] = EngineTextureManager::Register_Texture(g.texture.Get()[i].name.Get(),
                                                            0xC0000u | (modeltex_usecontext ? 0x8000000u : 0u));
    }
    // Preparation may run much later from Update, when another context is current. The context of
    // the build is kept so that the materials are registered under it all the same.
    mContext = PlatformResource::GetCurrentContext();
    mPrepareState = 0;
    // A group name given to Init wins. Otherwise the type in the file decides: 4 gives the
    // character group, for example, and an unlisted type the miscellaneous one.
    if (pContextName == nullptr) {
        switch (g.type) {
            case 2:
            case 3: pContextName = LayerManager::GROUP_DEFAULT_PROPS; break;
            case 4: pContextName = LayerManager::GROUP_DEFAULT_CHARS; break;
            case 1: pContextName = LayerManager::GROUP_DEFAULT_WORLD; break;
            default: pContextName = LayerManager::GROUP_DEFAULT_MISC; break;
        }
    }
    if (gbShouldPrepareAsync) {
        mNextPreparing = nullptr;
        // Walking a pointer to the link, not to the model, lets the first and later entries be
        // appended by the same assignment. Appending at the end keeps the queue in build order.
        cModelRender** tail = &first_preparing_model;
        while (*tail != nullptr) {
            tail = &(*tail)->mNextPreparing;
        }
        *tail = this;
    } else {
        // Without the queue the model is finished before BuildModel returns, all its materials in
        // one go.
        while (!ContinuePrepare()) {
        }
    }
}

// Registers the material numbered mPrepareState and returns true once none are left. With three
// materials the first two calls return false and the third returns true and sets the state to -1;
// further calls return true without doing anything.
bool cModelRender::ContinuePrepare() {
    const s32 m = mPrepareState;
    if (m == -1) {
        return true;
    }
    if (header == nullptr || static_cast<u32>(m) >= MaterialCount()) {
        mPrepareState = -1;
        return true;
    }
    const u32 saved = PlatformResource::GetCurrentContext();
    PlatformResource::SetCurrentContext(mContext);

    const FileGeomModelGroup& g = *header->model;
    FileMaterial& material = g.material.Get()[m];
    const FileMaterialTexture* entries = material.texture.Get();
    // The first texture entry is the base texture. Its flags drive wrapping, alpha test and depth
    // state for the whole material, and it is read without a check, so a material needs at least
    // one entry.
    const FileMaterialTexture& base = entries[0];
    const u32 baseFlags = base.flags;
    s32 layer = base_layer + material.priority;
    const char* textureName = g.texture.Get()[base.texture].name.Get();
    s32 t = (baseFlags & 0x8) != 0 ? 1 : 0;
    u32 flags = 0;
    const char* group = pContextName;
    eTYPE drawType = type;
    // The low four bits can override the model's layer group for this one material. Case 1 also
    // drops the fade draw type, which keeps such a material out of the prepass step further down;
    // case 2 keeps the type.
    switch (material.flags & 0xF) {
        case 1:
            group = LayerManager::GROUP_DEFAULT_BLOOM;
            drawType = eTYPE_NORMAL;
            break;
        case 2:
            group = LayerManager::GROUP_DEFAULT_GLASS;
            t = 1;
            break;
        default: break;
    }
    // This comes after the switch, so an unsorted model overrides both the value taken from the
    // base flags and the one set for glass.
    if (mUnsorted) {
        t = 2;
        flags = 2;
    }
    // The final layer is what counts, not its parts: base layer -2 with priority 2 qualifies as
    // well as 0 with 0. The test uses drawType, so a material moved to the bloom group is left
    // out.
    if (layer == 0 && drawType == eTYPE_FADE) {
        flags |= 1;  // a prepass material one layer below
        layer = 1;
    }
    const u16 handle = GROPERS::TextureRegister(textureName, group, layer, t, flags, static_cast<cVodezReader*>(mapInstanceID), 0.0f,
                                                modeltex_usecontext, nullptr);
    // A full registry answers 0: the model then has no material of its own to adjust.
    const s16 materialId =
        handle != 0 && handle < GROPERS::kMaterialCount ? static_cast<s16>(GROPERS::mMaterials[handle].mBaseMaterialHandle) : 0;
    EngineMaterial* em = handle != 0 && materialId != EngineMaterialManager::INVALID_MATERIAL_HANDLE
                             ? EngineMaterialManager::MaterialGetFromId(materialId)
                             : nullptr;
    if (em != nullptr) {
        u32 highestStage = 0;
        // Entry 0 was given to the registry by name above, so the loop starts at 1. The stage
        // comes from the file and need not equal k, which is why the highest one is tracked.
        for (u32 k = 1; k < material.textures; ++k) {
            const FileMaterialTexture& entry = entries[k];
            const u32 stage = entry.platform_specific;
            EngineMaterialManager::RegisterPassTexture(materialId, texture[entry.texture], stage);
            // The file's bits mean that the texture wraps, while the setters take the opposite, so
            // a clear bit becomes 1. The base texture is treated the same way further down.
            em->texture_list[stage].set_not_wrapping_u((entry.flags & 0x1) == 0 ? 1 : 0);
            em->texture_list[stage].set_not_wrapping_v((entry.flags & 0x2) == 0 ? 1 : 0);
            highestStage = stage > highestStage ? stage : highestStage;
        }
        // Reads mShadowMappable, which Init clears. It therefore has to be set after Init and
        // before this material is prepared to have any effect.
        em->set_irreducible(g.type != 1 && mShadowMappable ? 1 : 0);
        // The mask limits the blend mode to 0 through 31 before it is used as an index into the
        // frame mask table.
        const u32 blend = material.blend_mode & 0x1F;
        em->rstate.set_alpha_mode(blend);
        em->rstate.set_frame_mask(alphamode_framemask_default[blend]);
        em->rstate.set_zwrite_enable((baseFlags & 0x20) == 0 ? 1 : 0);
        em->texture_list[0].set_not_wrapping_u((baseFlags & 0x1) == 0 ? 1 : 0);
        em->texture_list[0].set_not_wrapping_v((baseFlags & 0x2) == 0 ? 1 : 0);
        em->rstate.set_alphatest_enable((baseFlags >> 2) & 1u);
        // The bits from 8 upwards are the alpha test value, and 0 leaves the material's present
        // value alone. Base flags 0x8004, for example, turn the test on through bit 2 and set the
        // value to 0x80.
        if ((baseFlags >> 8) != 0) {
            em->rstate.set_alphatest_value(baseFlags >> 8);
        }
        em->rstate.set_destalphatest_enable(0);
        em->rstate.set_tcc(1);
        if ((baseFlags & 0x80) != 0) {
            em->rstate.set_zdepthtest_method(1);
        }
        // Bit 4 asked for mode 5; mode 6 is what every stage in use ends with.
        for (u32 stage = 0; stage <= highestStage; ++stage) {
            // Runs over all stages up to the highest, gaps included: with extra textures on stages
            // 1 and 3, stage 2 gets the mode too.
            em->texture_list[stage].set_texture_mode(6);
        }
        // The replacement is written into the loaded file block itself, so preparing the same
        // block again finds shader 1 and does not repeat the warning.
        if (material.shader == 0) {
            PlatformTrace("WARNING: shader for material %s is set to NONE!\n", textureName);
            material.shader = 1;
        }
        EngineMaterialManager::SetPixelShaderHandle(materialId,
                                                    static_cast<u32>(Scene::GetPixelShaderHandle(material.shader, material.shader_variant)));
        // Compares addresses, not text. A group name with the same letters stored elsewhere would
        // not match.
        if (group == LayerManager::GROUP_DEFAULT_BLOOM) {
            em->zbias = 1310;
        }
    }
    if (handle != 0) {
        // Called last, once the state of the material is complete.
        GROPERS::TexturePostRegister(handle);
    }
    // Stored even when it is 0, so the entry and the state counter advance together.
    groper[m] = handle;

    // The context is restored before either return below. Leaving early between the switch and
    // this line would leave the caller in the model's context.
    PlatformResource::SetCurrentContext(saved);
    mPrepareState = m + 1;
    if (static_cast<u32>(mPrepareState) >= MaterialCount()) {
        mPrepareState = -1;
        return true;
    }
    return false;
}

// Takes the model off the preparing queue wherever it stands, and does nothing if it is not there.
// Without this a released model would stay queued and Update would go on calling it.
void cModelRender::Unlink() {
    for (cModelRender** link = &first_preparing_model; *link != nullptr; link = &(*link)->mNextPreparing) {
        if (*link == this) {
            *link = mNextPreparing;
            mNextPreparing = nullptr;
            return;
        }
    }
}

void cModelRender::Clean() {
    // The counts are taken first because they come from header, which is cleared below, and the
    // material count decides which allocator gets the table back.
    const u32 materials = MaterialCount();
    const u32 textures = TextureCount();
    if (loaded_ok && header != nullptr) {
        // A half-prepared model has registered only its first mPrepareState materials. With five
        // materials and state 2, entries 0 and 1 are unregistered; with state -1, all five.
        const u32 n = mPrepareState != -1 ? static_cast<u32>(mPrepareState) : materials;
        for (u32 i = 0; groper != nullptr && i < n && i < materials; ++i) {
            if (groper[i] != 0) {
                GROPERS::TextureUnRegister(groper[i]);
            }
        }
        for (u32 i = 0; texture != nullptr && i < textures; ++i) {
            EngineTextureManager::UnRegister_Texture(texture[i]);
        }
    }
    if (groper != nullptr) {
        if (materials <= kSmallHandleMaterials) {
            BrisaSmallAlloc::AlignedDeAlloc(groper);
        } else if (pAllocator != nullptr) {
            pAllocator->Free(groper, 0);
        }
    }
    if (texture != nullptr && pAllocator != nullptr) {
        pAllocator->Free(texture, 0);
    }
    groper = nullptr;
    texture = nullptr;
    loaded = false;
    loaded_ok = false;
    mDrawEnableFlag = false;
    header = nullptr;
    mPrepareState = -1;
    mapInstanceID = nullptr;
    // Done for every model, loaded or not, so no path through Clean leaves a queue entry behind.
    Unlink();
}

// [SECTION] Level of detail

u32 cModelRender::ChooseLevel(const cBound& b, u32 levels, const cMatrix& W, const cCamera& camera) const {
    // A single level needs no distance, so the camera and the matrix are not looked at.
    if (levels <= 1) {
        return 0;
    }
    const bool valid = IsOrdered(b);
    // The distance is measured from the camera to the centre of the bounds in world space.
    // Unordered bounds have no useful centre, so the model's origin stands in for it.
    const cVector c = valid ? (b.min + b.max) * 0.5f : cVector(0.0f, 0.0f, 0.0f, 0.0f);
    const cVector p = W.Apply(c);
    const float dx = p.x - camera.mPos.x;
    const float dy = p.y - camera.mPos.y;
    const float dz = p.z - camera.mPos.z;
    const float d2 = dx * dx + dy * dy + dz * dz;
    const float divisor = lod_max2 * d2;
    // At the camera (or without a distance factor) the finest level the camera allows, without dividing.
    float f = 0.0f;
    if (divisor > 0.0f) {
        // The level grows with squared distance. With 4 levels and mLodScale2 * lod_radius equal
        // to 100, a divisor of 100 gives 0, 200 gives 2 and 400 gives 3. It approaches 4 but does
        // not reach it before the camera's offset is added.
        f = static_cast<float>(levels) * (1.0f - (camera.mLodScale2 * lod_radius) / divisor);
        // Written as a negated comparison so that a NaN also becomes 0; a plain test for less than
        // 0 would let it through.
        if (!(f >= 0.0f)) {
            f = 0.0f;
        }
        f += camera.mLodOffset;
    }
    // The value is limited before the cast, because converting a float outside the integer's range
    // is undefined.
    s32 index = f >= static_cast<float>(levels) ? static_cast<s32>(levels) : (f > 0.0f ? static_cast<s32>(f) : 0);
    // The camera's minimum is applied first and the level count second, so the level count wins: a
    // minimum of 5 on a group with 3 levels gives level 2.
    index = index < camera.mLodIndexMin ? camera.mLodIndexMin : index;
    index = index > static_cast<s32>(levels) - 1 ? static_cast<s32>(levels) - 1 : index;
    return index < 0 ? 0 : static_cast<u32>(index);
}

// [SECTION] Blend shapes

const u32* cModelRender::ApplyBlendshapePrimitive(const FilePrim* prim, const float* weights, const u8* morphTargetIndex) const {
    // The file's own block is never changed. It is returned as it is unless a shape has a weight
    // worth applying; then a copy made by the scene is deformed and returned instead.
    const u32* own = prim->primitive.Get();
    if (morphTargetIndex == nullptr || weights == nullptr || !prim->blendshape) {
        return own;
    }
    const FileGeomModelGroup* g = Group();
    const u32 targets = g != nullptr ? u32{g->morphTargets} : 0;
    const FilePrimBlendshape& shapes = *prim->blendshape;
    u32* copy = nullptr;
    for (u32 k = 0; k < shapes.blendshapes; ++k) {
        // Shapes reach their weight through two steps. With base 4 and k 1 the slot is 5, and if
        // morphTargetIndex[5] is 2 the weight is weights[2]. Either index out of range skips just
        // this shape.
        const u32 slot = u32{shapes.blendshape_base} + k;
        if (slot >= targets || morphTargetIndex[slot] >= kModelMaxMorphTargets) {
            continue;
        }
        const float weight = weights[morphTargetIndex[slot]];
        const FilePrimitiveBlendshape& shape = shapes.blendshape.Get()[k];
        // The absolute value lets negative weights count, and the negated test also skips a NaN
        // weight.
        if (!(std::fabs(weight) > kBlendshapeFactorTol) || !shape.data) {
            continue;
        }
        // The copy is made at the first shape that matters, so a face at rest costs nothing. If no
        // copy can be had, the undeformed block is drawn rather than none.
        if (copy == nullptr) {
            copy = Scene::CopyPrimitive(own);
            if (copy == nullptr) {
                return own;
            }
        }
        const PRIMITIVE_BLENDSHAPE host{shape.data.Get(), shape.size};
        Scene::ApplyBlendshape(copy, &host, weight);
    }
    // Counts deformed primitives, not shapes: three shapes on one primitive add 1.
    if (copy != nullptr) {
        ++msBlendshapeDraws;
    }
    return copy != nullptr ? copy : own;
}

// [SECTION] Draw variants

struct cModelRender::Variant {
    // DrawStatic and DrawSkin pass these values to Show as plain numbers, where 1 is fade and 2 is
    // flat, so the order here must match that switch.
    enum Shower { kNormal, kFade, kFlat };
    // kOptional passes the lights through mPreLights and accepts a null set. kLit passes them
    // through mLights and keeps a separate reference for soft-diffuse materials.
    enum Lights { kNoLights, kOptional, kLit };
    // Both fog modes need bit 0x2000 in a primitive's engine flags. In DrawStatic, kFogIfAffects
    // also tests the fog map against the primitive's bounds, while kFogByFlag takes the bit alone.
    // DrawRigid looks only at whether a fog map is present.
    enum Fog { kNoFog, kFogIfAffects, kFogByFlag };

    Shower shower = kNormal;
    Lights lightMode = kNoLights;
    Fog fogMode = kNoFog;
    const cSceneLights* lights = nullptr;
    const Fogmap* fog = nullptr;
    u32 colour = 0;
    u32 flags = 0;
    const cMatrix* cell = nullptr;
    const cMatrix* shadowMap = nullptr;
    bool batchInstances = false;
    // Skins
    cMatrix* palette = nullptr;
    const float* weights = nullptr;
    const cBound* clip = nullptr;
    bool setsVisibility = false;  // the lit skins set the visibility matrix from W before the clip test
};

namespace {

// What a call adds to the frame once, on first need.
struct FrameRefs {
    const cMatrix* drawMatrix = nullptr;
    const cSceneLights* lights = nullptr;
    u64* draw = nullptr;
    u64* shadow = nullptr;
    u64* fogRef = nullptr;
    u64* light[2] = {nullptr, nullptr};  // normal, soft diffuse
    // Separates a reference not asked for yet from one that came back null, so a null result is
    // not requested again for each primitive.
    bool shadowTried = false;

    u64* Draw() {
        // The matrix is added when the first visible primitive asks for it, so a model that is
        // wholly culled adds none.
        if (draw == nullptr && drawMatrix != nullptr) draw = Scene::Add_Matrix(*drawMatrix);
        return draw;
    }
    u64* Light(bool soft) {
        if (light[soft ? 1 : 0] == nullptr && lights != nullptr) light[soft ? 1 : 0] = Scene::Add_Lights(lights, 1.0f);
        return light[soft ? 1 : 0];
    }
};

// Tests against the matrix given to the last Object_CalcVisibility_SetMat call, so a drawing
// function has to set the right one first. The clip word is cleared before the test so that bits
// from the previous box do not carry over.
bool Visible(const cBound& b, u32& clip, float& nearZ, float& farZ) {
    clip = 0;
    return Object_CalcVisibility_FromSetMat(&b, clip, nearZ, farZ);
}

// A null block is skipped here, so callers need not check what they get from the file or from
// combining instances.
void Show(GROPERSHOWER::GroperShowerParams& params, u32 shower, u16 handle, const u32* block, float nearZ, float farZ,
          u32 flags) {
    if (block == nullptr) {
        return;
    }
    switch (shower) {
        case 1: GROPERSHOWER::RenderFade(handle, block, params, nearZ, farZ, flags); break;
        case 2: GROPERSHOWER::RenderFlat(handle, block, params, nearZ, farZ, flags); break;
        default: GROPERSHOWER::Render(handle, block, params, nearZ, farZ, flags); break;
    }
}

// Boxes that only touch count as overlapping, since the comparisons include equality.
bool Overlaps(const cBound& a, const cBound& b) {
    return a.min.x <= b.max.x && b.min.x <= a.max.x && a.min.y <= b.max.y && b.min.y <= a.max.y && a.min.z <= b.max.z &&
           b.min.z <= a.max.z;
}

cBound Placed(const cBound& b, const cMatrix& W) {
    cBound out;
    TransformBounds(b, W, out);
    return out;
}

// The group matrix's inverse rotation for lights: the transposed 3x3 part, its axes normalised when
// scaled (translation kept).
cMatrix LightSpace(const cMatrix& W) {
    // For a rotation the transpose is the inverse, which saves a full inversion. Scale breaks
    // that, hence the test on the axis length.
    cMatrix m = W.Transpose3x3();
    if (std::fabs(W.GetAxisX().Length() - 1.0f) > 0.00001f) {
        for (cVector* axis : {&m.GetAxisX(), &m.GetAxisY(), &m.GetAxisZ()}) {
            const float length = axis->Length();
            if (length > 0.0f) {
                // Dividing the vector would change w as well, so it is saved and put back. An axis
                // of zero length is left alone to avoid dividing by zero.
                const float w = axis->w;
                *axis = *axis / length;
                axis->w = w;
            }
        }
    }
    return m;
}

}  // namespace

// Draws a model placed by a single matrix. It culls by group and then by primitive, and after that
// draws the group's instanced geometry. False means the model is not drawable; a model that is out
// of view still returns true.
bool cModelRender::DrawStatic(const Variant& v, const cMatrix& R, const cMatrix& W, const cCamera& camera) {
    if (!IsDrawable()) {
        return false;
    }
    mSceneID = Scene::GetID();
    const FileGeomModelGroup& g = *header->model;
    const cMatrix model = g.model_xform.Get();
    const cMatrix drawMatrix = bounds_xyz16 != nullptr ? model * R : R;
    // Must come before the first Visible call below, which tests against this matrix.
    if (v.cell != nullptr) {
        Object_CalcVisibility_SetMat(W, *v.cell);
    } else {
        Object_CalcVisibility_SetMat(W);
    }
    FrameRefs refs;
    refs.drawMatrix = &drawMatrix;
    refs.lights = v.lights;
    GROPERSHOWER::GroperShowerParams params;
    params.mLights = nullptr;
    params.mPreLights = nullptr;
    params.mColour = v.shower == Variant::kFade ? v.colour : 0;
    params.mFlatColour = v.shower == Variant::kFlat ? v.colour : 0;
    params.mModelInstance = &W;
    params.mNumInstances = 1;
    params.mSkinScale = 1.0f;
    const cMatrix xyz16Form = model;
    // The parameters hold pointers to these local matrices, so they have to live until the last
    // draw call of this function.
    params.mXYZ16_xform = &xyz16Form;
    params.mXYZ16_bounds = bounds_xyz16;
    const cMatrix fogMatrix = v.fog != nullptr ? model * v.fog->projection : model;

    auto lightsFor = [&](u16 materialWord) {
        // The same parameters serve all primitives, so both light fields are cleared before one is
        // chosen; otherwise an unlit draw could inherit the previous setting.
        params.mLights = nullptr;
        params.mPreLights = nullptr;
        if (v.lightMode == Variant::kOptional && v.lights != nullptr) {
            params.mPreLights = refs.Light(false);
        } else if (v.lightMode == Variant::kLit) {
            params.mLights = refs.Light((materialWord & kMaterialSoftDiffuse) != 0);
        }
    };
    auto shadowMapRef = [&]() {
        if (!refs.shadowTried) {
            refs.shadowTried = true;
            refs.shadow = v.shadowMap != nullptr ? Scene::Add_Matrix(*v.shadowMap) : nullptr;
        }
        params.mShadowMapMatRef = refs.shadow;
    };

    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) {
            continue;
        }
        u32 clip = 0;
        float nearZ = 0.0f;
        float farZ = 0.0f;
        // A group that is out of view is skipped with all its primitives and instances, before a
        // level is chosen.
        if (!Visible(group.bounds.Get(), clip, nearZ, farZ)) {
            continue;
        }
        const FileGeom& level = group.lod.Get()[ChooseLevel(group.bounds.Get(), group.lods, W, camera)];
        for (u32 p = 0; p < level.prims; ++p) {
            const FilePrim& prim = level.prim.Get()[p];
            // The second test overwrites clip, nearZ and farZ, so the draw call gets the values of
            // the primitive and not those of its group.
            if (!Visible(prim.bounds.Get(), clip, nearZ, farZ)) {
                continue;
            }
            params.mMatRef = refs.Draw();
            lightsFor(prim.material);
            shadowMapRef();
            bool fogged = false;
            if (v.fog != nullptr && (prim.engine_flags & 0x2000) != 0) {
                fogged = v.fogMode == Variant::kFogByFlag ||
                         (v.fogMode == Variant::kFogIfAffects && v.fog->Affects(v.fog->projection, prim.bounds.Get()));
            }
            if (fogged) {
                if (refs.fogRef == nullptr) refs.fogRef = Scene::Add_Matrix(fogMatrix);
                params.mFogInfo = v.fog;
                params.mFogmapRef = refs.fogRef;
            } else {
                params.mFogInfo = nullptr;
            }
            // The material word holds both the table index and flags such as soft diffuse, so it
            // has to be masked before it is used as an index.
            Show(params, v.shower, groper[prim.material & kMaterialIndexMask], prim.primitive.Get(), nearZ, farZ,
                 clip | v.flags | prim.engine_flags);
        }

        // Instanced geometry.
        if (level.inst_prims == 0 || level.instances == 0 || !level.instance_model_bounds || !level.instance_to_model) {
            continue;
        }
        const FileBound* instBounds = level.instance_model_bounds.Get();
        const FileMatrix* placements = level.instance_to_model.Get();
        const FilePrimInstance* instPrims = level.inst_prim.Get();
        if (v.batchInstances) {
            // Batches of at most 256 visible instances, each drawn as one combined primitive per
            // instanced primitive.
            u32 start = 0;
            // Tells a level with no visible instance at all from one whose last batch merely came
            // up empty.
            bool anyVisible = false;
            // Each pass scans from where the previous one stopped. With 600 visible instances the
            // batches hold 256, 256 and 88.
            while (start < level.instances) {
                cMatrix* worlds = reinterpret_cast<cMatrix*>(Scene::TempAlloc(kMaxBatchInstances * sizeof(cMatrix)));
                // If the scene has no temporary memory left, the instances not yet reached are
                // left out of this frame.
                if (worlds == nullptr) {
                    break;
                }
                u32 clips[kMaxBatchInstances];
                u16 which[kMaxBatchInstances];
                u32 count = 0;
                float batchNear = 0.0f;
                float batchFar = 0.0f;
                u64* first = nullptr;
                u64* firstFog = nullptr;
                u32 i = start;
                for (; i < level.instances && count < kMaxBatchInstances; ++i) {
                    u32 c = 0;
                    float n = 0.0f;
                    float f = 0.0f;
                    if (!Visible(instBounds[i].Get(), c, n, f)) {
                        continue;
                    }
                    const cMatrix placement = placements[i].Get();
                    // Products are read from left to right: the instance's placement in the model
                    // first, then the model's placement in the world.
                    worlds[count] = placement * W;
                    clips[count] = c;
                    which[count] = static_cast<u16>(i);
                    // The combined primitive has one depth range, so it takes the smallest near
                    // and the largest far value of its instances. The count test lets the first
                    // instance set both.
                    batchNear = count == 0 || n < batchNear ? n : batchNear;
                    batchFar = count == 0 || f > batchFar ? f : batchFar;
                    u64* ref = Scene::Add_Matrix(model * placement * R);
                    first = first == nullptr ? ref : first;
                    if (v.fog != nullptr) {
                        u64* fogRef = Scene::Add_Matrix(model * placement * v.fog->projection);
                        firstFog = firstFog == nullptr ? fogRef : firstFog;
                    }
                    ++count;
                }
                start = i;
                // The scan stops early only on a full batch, so an empty one means it reached the
                // last instance, and the outer loop ends here.
                if (count == 0) {
                    continue;
                }
                anyVisible = true;
                params.mMatRef = first;
                params.mNumInstances = count;
                params.mModelInstance = worlds;
                shadowMapRef();
                for (u32 k = 0; k < level.inst_prims; ++k) {
                    const FilePrimInstance& ip = instPrims[k];
                    const u32* blocks[kMaxBatchInstances];
                    for (u32 j = 0; j < count; ++j) {
                        // which[] leads from the place in the batch back to the instance number.
                        // If instances 3 and 7 are visible, blocks[1] is the block of instance 7.
                        blocks[j] = ip.instance_primitive.Get()[which[j]].Get();
                    }
                    lightsFor(ip.material);
                    // Fog is decided for a batch as a whole by the flag; the fog map is not tested
                    // against single instances as in the loop further down.
                    const bool fogged = v.fog != nullptr && v.fogMode != Variant::kNoFog && (ip.engine_flags & 0x2000) != 0;
                    params.mFogInfo = fogged ? v.fog : nullptr;
                    if (fogged) params.mFogmapRef = firstFog;
                    const u32* combined = Scene::AddInstanceListPrimitive(static_cast<s32>(count), blocks, clips);
                    Show(params, v.shower, groper[ip.material & kMaterialIndexMask], combined, batchNear, batchFar,
                         v.flags | ip.engine_flags);
                }
            }
            // Puts the parameters back for the next group, whose ordinary primitives are drawn
            // singly with W.
            params.mNumInstances = 1;
            params.mModelInstance = &W;
            if (!anyVisible) {
                continue;  // nothing visible: the rest of the group is skipped
            }
        } else {
            for (u32 i = 0; i < level.instances; ++i) {
                u32 c = 0;
                float n = 0.0f;
                float f = 0.0f;
                if (!Visible(instBounds[i].Get(), c, n, f)) {
                    continue;
                }
                const cMatrix placement = placements[i].Get();
                const cMatrix world = placement * W;
                params.mModelInstance = &world;
                params.mMatRef = Scene::Add_Matrix(model * placement * R);
                params.mNumInstances = 1;
                shadowMapRef();
                u64* instanceFog = nullptr;
                // The bounds are tested once per instance and the flag once per primitive, so the
                // fog matrix is added only if both hold for some primitive.
                const bool instanceFogged =
                    v.fog != nullptr && v.fogMode != Variant::kNoFog && v.fog->Affects(v.fog->projection, instBounds[i].Get());
                for (u32 k = 0; k < level.inst_prims; ++k) {
                    const FilePrimInstance& ip = instPrims[k];
                    lightsFor(ip.material);
                    if (instanceFogged && (ip.engine_flags & 0x2000) != 0) {
                        if (instanceFog == nullptr) instanceFog = Scene::Add_Matrix(model * placement * v.fog->projection);
                        params.mFogInfo = v.fog;
                        params.mFogmapRef = instanceFog;
                    } else {
                        params.mFogInfo = nullptr;
                    }
                    Show(params, v.shower, groper[ip.material & kMaterialIndexMask], ip.instance_primitive.Get()[i].Get(), n, f,
                         c | v.flags | ip.engine_flags);
                }
            }
            // The pointer was aimed at a matrix local to the loop, which is gone by now, so it
            // must return to W before the next group is drawn.
            params.mModelInstance = &W;
        }
    }
    return true;
}

// Draws a model whose submodels move separately. Ws needs one matrix per submodel, and a null Ws
// draws nothing but still reports whether the model is drawable. Primitives are tested singly with
// no group test before them, and instanced geometry is not drawn on this path.
bool cModelRender::DrawRigid(const Variant& v, const cMatrix& V, const cCamera& camera, const cMatrix* Ws) {
    if (!IsDrawable() || Ws == nullptr) {
        return IsDrawable();
    }
    mSceneID = Scene::GetID();
    const FileGeomModelGroup& g = *header->model;
    const cMatrix model = g.model_xform.Get();
    GROPERSHOWER::GroperShowerParams params;
    params.mColour = 0;
    params.mFlatColour = 0;
    params.mNumInstances = 1;
    params.mSkinScale = 1.0f;
    params.mXYZ16_xform = &model;
    params.mXYZ16_bounds = bounds_xyz16;
    // The shadow map matrix does not depend on the submodel, so a single reference serves the
    // whole model.
    u64* shadow = v.shadowMap != nullptr ? Scene::Add_Matrix(*v.shadowMap) : nullptr;
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) {
            continue;
        }
        const cMatrix& W = Ws[gi];
        // The visibility matrix has to follow each submodel, or its primitives would be culled at
        // the place of the previous one.
        if (v.cell != nullptr) {
            Object_CalcVisibility_SetMat(W, *v.cell);
        } else {
            Object_CalcVisibility_SetMat(W);
        }
        const cMatrix drawMatrix = model * W * V;
        cSceneLights local;
        // Created anew for each submodel, because the draw matrix, lights and fog matrix all
        // depend on its W and must not be reused for the next.
        FrameRefs refs;
        refs.drawMatrix = &drawMatrix;
        if (v.lights != nullptr) {
            // The lights are carried into the submodel's own space. The model transform is passed
            // along only when bounds_xyz16 is set.
            cLights::TransformLocalLights(local, LightSpace(W), bounds_xyz16 != nullptr ? &model : nullptr, *v.lights);
            refs.lights = &local;
        }
        const cMatrix fogMatrix = v.fog != nullptr ? model * W * v.fog->projection : model;
        params.mModelInstance = &W;
        const FileGeom& level = group.lod.Get()[ChooseLevel(group.bounds.Get(), group.lods, W, camera)];
        for (u32 p = 0; p < level.prims; ++p) {
            const FilePrim& prim = level.prim.Get()[p];
            u32 clip = 0;
            float nearZ = 0.0f;
            float farZ = 0.0f;
            if (!Visible(prim.bounds.Get(), clip, nearZ, farZ)) {
                continue;
            }
            params.mMatRef = refs.Draw();
            params.mShadowMapMatRef = shadow;
            params.mLights = nullptr;
            params.mPreLights = nullptr;
            if (v.lightMode == Variant::kOptional && v.lights != nullptr) {
                params.mPreLights = refs.Light(false);
            } else if (v.lightMode == Variant::kLit) {
                params.mLights = refs.Light((prim.material & kMaterialSoftDiffuse) != 0);
            }
            if (v.fog != nullptr && (prim.engine_flags & 0x2000) != 0) {
                if (refs.fogRef == nullptr) refs.fogRef = Scene::Add_Matrix(fogMatrix);
                params.mFogInfo = v.fog;
                params.mFogmapRef = refs.fogRef;
            } else {
                params.mFogInfo = nullptr;
            }
            Show(params, Variant::kNormal, groper[prim.material & kMaterialIndexMask], prim.primitive.Get(), nearZ, farZ,
                 clip | v.flags | prim.engine_flags);
        }
    }
    return true;
}

// Draws a skinned model at a level the caller has chosen. Visibility is decided once for the whole
// model from v.clip, and the bounds of single primitives are not tested. A missing clip box or
// palette means nothing is drawn, yet the result is still true.
bool cModelRender::DrawSkin(const Variant& v, const cMatrix& R, const cMatrix& W, u32 level) {
    if (!IsDrawable()) {
        return false;
    }
    // If setsVisibility is false, the clip test below uses whatever matrix was set last, so the
    // caller must have set it beforehand.
    if (v.setsVisibility) {
        if (v.cell != nullptr) {
            Object_CalcVisibility_SetMat(W, *v.cell);
        } else {
            Object_CalcVisibility_SetMat(W);
        }
    }
    u32 clip = 0;
    float nearZ = 0.0f;
    float farZ = 0.0f;
    if (v.clip == nullptr || !Visible(*v.clip, clip, nearZ, farZ)) {
        return true;
    }
    if (v.palette == nullptr) {
        return true;  // a level without a palette: nothing to skin with
    }
    const FileGeomModelGroup& g = *header->model;
    const cMatrix model = g.model_xform.Get();
    FrameRefs refs;
    refs.drawMatrix = &R;
    refs.lights = v.lights;
    // Both light references are taken before the loop, the second only for a model with
    // soft-diffuse materials, so the primitives below just pick one.
    if (v.lightMode == Variant::kLit && v.lights != nullptr) {
        refs.Light(false);
        if (mHasSoftDiffuse) refs.Light(true);
    }
    GROPERSHOWER::GroperShowerParams params;
    params.mColour = v.shower == Variant::kFade ? v.colour : 0;
    params.mFlatColour = v.shower == Variant::kFlat ? v.colour : 0;
    params.mMatPalRef = v.palette;
    params.mModelInstance = &W;
    params.mNumInstances = 1;
    params.mSkinScale = 1.0f;
    params.mXYZ16_xform = nullptr;
    params.mXYZ16_bounds = nullptr;
    params.mShadowMapMatRef = v.shadowMap != nullptr ? Scene::Add_Matrix(*v.shadowMap) : nullptr;
    const cMatrix fogMatrix = v.fog != nullptr ? model * v.fog->projection : model;
    const u8* morphIndex = g.morphTargetIndex.Get();
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        const u32 chosen = lods > 1 ? level : 0;
        // A group without the chosen level is left out rather than drawn at its coarsest: level 2
        // skips a group that has two levels.
        if (chosen >= group.lods) {
            continue;
        }
        // The optional light set is added once per group drawn.
        u64* groupLights = v.lightMode == Variant::kOptional && v.lights != nullptr ? Scene::Add_Lights(v.lights, 1.0f) : nullptr;
        const FileGeom& geom = group.lod.Get()[chosen];
        for (u32 p = 0; p < geom.prims; ++p) {
            const FilePrim& prim = geom.prim.Get()[p];
            params.mMatRef = refs.Draw();
            params.mbonelist = prim.bone_ref.Get();
            params.mPreLights = groupLights;
            params.mLights = v.lightMode == Variant::kLit ? refs.Light((prim.material & kMaterialSoftDiffuse) != 0) : nullptr;
            if (v.fogMode == Variant::kFogByFlag && v.fog != nullptr && (prim.engine_flags & 0x2000) != 0) {
                if (refs.fogRef == nullptr) refs.fogRef = Scene::Add_Matrix(fogMatrix);
                params.mFogInfo = v.fog;
                params.mFogmapRef = refs.fogRef;
            } else {
                params.mFogInfo = nullptr;
            }
            // Deformation happens on the block before skinning, and the file's block is used
            // directly when the primitive has no shapes.
            const u32* block = prim.blendshape ? ApplyBlendshapePrimitive(&prim, v.weights, morphIndex) : prim.primitive.Get();
            Show(params, v.shower, groper[prim.material & kMaterialIndexMask], block, nearZ, farZ,
                 clip | v.flags | prim.engine_flags);
        }
    }
    // Leaves W as the visibility matrix for later tests when this call did not set it. It is not
    // reached when the clip test fails, so code that follows cannot count on it.
    if (!v.setsVisibility && v.fogMode == Variant::kNoFog) {
        Object_CalcVisibility_SetMat(W);
    }
    return true;
}

// Sets batchInstances, unlike the other static variants, so instanced geometry goes out as
// combined primitives. Lights and fog may both be null.
bool cModelRender::Render(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights* lights,
                          const Fogmap* fog, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kOptional;
    v.lights = lights;
    v.fogMode = fog != nullptr ? Variant::kFogIfAffects : Variant::kNoFog;
    v.fog = fog;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    v.batchInstances = true;
    return DrawStatic(v, R, W, camera);
}

// The variant stores the addresses of the caller's objects. That works because it is used up
// before this function returns.
bool cModelRender::RenderLit(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights, u32 flags,
                             const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawStatic(v, R, W, camera);
}

// Ordinary primitives get fog from their flag alone. Instances are not batched here, so DrawStatic
// still tests the fog map against the bounds of each.
bool cModelRender::RenderFogLit(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights,
                                const Fogmap& fog, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.fogMode = Variant::kFogByFlag;
    v.fog = &fog;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawStatic(v, R, W, camera);
}

bool cModelRender::RenderFade(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights* lights,
                              u32 fadeColour, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.shower = Variant::kFade;
    v.colour = fadeColour;
    v.lightMode = Variant::kOptional;
    v.lights = lights;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawStatic(v, R, W, camera);
}

// Uses the fog mode that tests bounds, while the lit fade variant with fog goes by the flag.
bool cModelRender::RenderFadeFog(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights* lights,
                                 u32 fadeColour, const Fogmap& fog, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.shower = Variant::kFade;
    v.colour = fadeColour;
    v.lightMode = Variant::kOptional;
    v.lights = lights;
    v.fogMode = Variant::kFogIfAffects;
    v.fog = &fog;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawStatic(v, R, W, camera);
}

bool cModelRender::RenderLitFade(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights,
                                 u32 fadeColour, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.shower = Variant::kFade;
    v.colour = fadeColour;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawStatic(v, R, W, camera);
}

bool cModelRender::RenderFogLitFade(const cMatrix& R, const cMatrix& W, const cCamera& camera, const cSceneLights& lights,
                                    u32 fadeColour, const Fogmap& fog, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.shower = Variant::kFade;
    v.colour = fadeColour;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.fogMode = Variant::kFogByFlag;
    v.fog = &fog;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawStatic(v, R, W, camera);
}

// Sets neither lights nor fog, and the shadow map matrix is accepted but ignored, so DrawStatic
// leaves the shadow reference null.
bool cModelRender::RenderFlat(const cMatrix& R, const cMatrix& W, const cCamera& camera, u32 flatColour, u32 flags,
                              const cMatrix* cell, const cMatrix*) {
    Variant v;
    v.shower = Variant::kFlat;
    v.colour = flatColour;
    v.flags = flags;
    v.cell = cell;
    return DrawStatic(v, R, W, camera);
}

// Takes V instead of a finished draw matrix, because DrawRigid combines it with a different world
// matrix for each submodel.
bool cModelRender::RenderRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights* lights,
                                        u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kOptional;
    v.lights = lights;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawRigid(v, V, camera, Ws);
}

bool cModelRender::RenderLitRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights& lights,
                                           u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawRigid(v, V, camera, Ws);
}

bool cModelRender::RenderFogRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws, const cSceneLights* lights,
                                           const Fogmap& fog, u32 flags, const cMatrix* cell, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kOptional;
    v.lights = lights;
    v.fogMode = Variant::kFogByFlag;
    v.fog = &fog;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawRigid(v, V, camera, Ws);
}

bool cModelRender::RenderFogLitRigidAnimation(const cMatrix& V, const cCamera& camera, const cMatrix* Ws,
                                              const cSceneLights& lights, const Fogmap& fog, u32 flags, const cMatrix* cell,
                                              const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.fogMode = Variant::kFogByFlag;
    v.fog = &fog;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    return DrawRigid(v, V, camera, Ws);
}

// The cell matrix is ignored and setsVisibility stays false, so the visibility matrix must be set
// before this call.
bool cModelRender::RenderSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights* lights, cMatrix* palette,
                              const float* weights, const cBound& clip, u32 flags, const cMatrix*, const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kOptional;
    v.lights = lights;
    v.palette = palette;
    v.weights = weights;
    v.clip = &clip;
    v.flags = flags;
    v.shadowMap = shadowMap;
    return DrawSkin(v, R, W, level);
}

// Sets the visibility matrix from W, and from cell when given, so it does not depend on what was
// drawn before.
bool cModelRender::RenderLitSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights& lights, cMatrix* palette,
                                 const float* weights, const cBound& clip, u32 flags, const cMatrix* cell,
                                 const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.palette = palette;
    v.weights = weights;
    v.clip = &clip;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    v.setsVisibility = true;
    return DrawSkin(v, R, W, level);
}

bool cModelRender::RenderLitFadeSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights& lights, u32 fadeColour,
                                     cMatrix* palette, const float* weights, const cBound& clip, u32 flags, const cMatrix* cell,
                                     const cMatrix* shadowMap) {
    Variant v;
    v.shower = Variant::kFade;
    v.colour = fadeColour;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.palette = palette;
    v.weights = weights;
    v.clip = &clip;
    v.flags = flags;
    v.cell = cell;
    v.shadowMap = shadowMap;
    v.setsVisibility = true;
    return DrawSkin(v, R, W, level);
}

// Unlike the other two lit skins, it leaves the visibility matrix to the caller, and because fog
// is on DrawSkin does not set it afterwards either.
bool cModelRender::RenderFogLitSkin(const cMatrix& R, const cMatrix& W, u32 level, const cSceneLights& lights, const Fogmap& fog,
                                    cMatrix* palette, const float* weights, const cBound& clip, u32 flags, const cMatrix*,
                                    const cMatrix* shadowMap) {
    Variant v;
    v.lightMode = Variant::kLit;
    v.lights = &lights;
    v.fogMode = Variant::kFogByFlag;
    v.fog = &fog;
    v.palette = palette;
    v.weights = weights;
    v.clip = &clip;
    v.flags = flags;
    v.shadowMap = shadowMap;
    return DrawSkin(v, R, W, level);
}

// Unlit and without fog; both the cell and the shadow map matrix are ignored.
bool cModelRender::RenderFlatSkin(const cMatrix& R, const cMatrix& W, u32 level, u32 flatColour, cMatrix* palette,
                                  const float* weights, const cBound& clip, u32 flags, const cMatrix*, const cMatrix*) {
    Variant v;
    v.shower = Variant::kFlat;
    v.colour = flatColour;
    v.palette = palette;
    v.weights = weights;
    v.clip = &clip;
    v.flags = flags;
    return DrawSkin(v, R, W, level);
}

// [SECTION] Silhouettes and shadows

namespace {

// One primitive straight to the scene under `material`; an environment-reflection request converts the
// block first (a failed conversion falls back to pixel shader 1 and the plain block).
void Submit(s16 material, u64* matrix, u32 flags, const u32* block, u32 colour, u64* matref2 = nullptr, u64* palette = nullptr,
            const u8* bones = nullptr) {
    if (block == nullptr || matrix == nullptr) {
        return;
    }
    Scene::PrimitiveParameters params;
    params.matref1 = matrix;
    params.flags = flags;
    params.prim = block;
    params.next = nullptr;
    params.rgba = colour;
    params.matref2 = matref2;
    params.matref3 = palette;
    params.matref4 = bones;
    if ((flags & 0x200) != 0) {
        bool converted = false;
        // A first byte of 0x4D selects the instanced conversion, which works on the parameters
        // themselves. The other conversion returns a new block that has to be stored here.
        if (reinterpret_cast<const u8*>(block)[0] == 0x4D) {
            converted = Scene::EnvReflectionInstancedPrimitive(params);
        } else if (const u32* env = Scene::EnvReflectionPrimitive(block, false, matrix, nullptr)) {
            params.prim = env;
            converted = true;
        }
        if (converted) {
            // Once the block is converted the request bit is cleared, so the scene does not see it
            // again.
            params.flags &= ~0x200u;
        } else {
            // This changes the material, not just this primitive, so whatever else is drawn under
            // the same material is affected too.
            EngineMaterialManager::SetPixelShaderHandle(material, 1);
        }
    }
    Scene::AddPrimitive(material, params);
}

}  // namespace

// Takes the coarsest level of each group, whatever the distance, and does no culling. The world
// matrix and the fifth argument are unused.
bool cModelRender::RenderSilhouette(const cMatrix& R, const cMatrix&, s16 material, u32 colour, u32, u32 flags) {
    if (!IsDrawable()) {
        return false;
    }
    mSceneID = Scene::GetID();
    const FileGeomModelGroup& g = *header->model;
    u64* matrix = nullptr;
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) continue;
        const FileGeom& level = group.lod.Get()[group.lods - 1];
        for (u32 p = 0; p < level.prims; ++p) {
            // Added at the first primitive and shared by all groups, so a model with no primitives
            // at that level adds no matrix.
            if (matrix == nullptr) matrix = Scene::Add_Matrix(g.model_xform.Get() * R);
            Submit(material, matrix, flags | 0x8038u, level.prim.Get()[p].primitive.Get(), colour);
        }
    }
    return true;
}

bool cModelRender::RenderSilhouetteSkin(const cMatrix& R, const cMatrix&, s16 material, u32, cMatrix* palette, const float* weights,
                                        const cBound*, u32 flags) {
    if (!IsDrawable()) {
        return false;
    }
    // Without a palette there is nothing to pose the skin with, so nothing is drawn, but the call
    // still counts as done.
    if (palette == nullptr) {
        return true;
    }
    const FileGeomModelGroup& g = *header->model;
    u64* matrix = nullptr;
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) continue;
        const FileGeom& level = group.lod.Get()[group.lods - 1];
        for (u32 p = 0; p < level.prims; ++p) {
            const FilePrim& prim = level.prim.Get()[p];
            if (matrix == nullptr) matrix = Scene::Add_Matrix(R);
            // Blend shapes are applied even at the coarsest level, so the outline follows the
            // deformed surface.
            const u32* block = prim.blendshape ? ApplyBlendshapePrimitive(&prim, weights, g.morphTargetIndex.Get()) : prim.primitive.Get();
            Submit(material, matrix, flags | 0x8039u, block, 0x80808080u, nullptr, reinterpret_cast<u64*>(palette), prim.bone_ref.Get());
        }
    }
    return true;
}

bool cModelRender::RenderSilhouetteRigidAnimation(const cMatrix& V, const cCamera*, s16 material, const cMatrix* Ws, u32 flags) {
    if (!IsDrawable()) {
        return false;
    }
    mSceneID = Scene::GetID();
    if (Ws == nullptr) {
        return true;
    }
    const FileGeomModelGroup& g = *header->model;
    const cMatrix model = g.model_xform.Get();
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) continue;
        const FileGeom& level = group.lod.Get()[group.lods - 1];
        // Starts at null again for each group, because each has its own matrix in Ws and a
        // reference from the previous group would put it in the wrong place.
        u64* matrix = nullptr;
        for (u32 p = 0; p < level.prims; ++p) {
            if (matrix == nullptr) matrix = Scene::Add_Matrix(model * Ws[gi] * V);
            Submit(material, matrix, flags | 0x8028u, level.prim.Get()[p].primitive.Get(), 0x80808080u);
        }
    }
    return true;
}

namespace {
// Bits removed from a primitive's engine flags before it is drawn as a shadow receiver. They
// include 0x200, so Submit makes no reflection conversion, and 0x2000, the fog bit. Engine flags
// 0x2204 with no clip bits become 0x804C once kShadowReceive is added.
constexpr u32 kShadowStrip = 0x2000u | 0x200u | 0x80u | 0x2u;
constexpr u32 kShadowReceive = 0x8048u;
}  // namespace

// Redraws the parts of the model that the shadow reaches, with the shadow texture projected on
// them. It uses the finest level of each group and only the first base_prims primitives of that
// level.
bool cModelRender::RenderShadow(const cMatrix& R, const cMatrix& W, const cMatrix& shadowTexture, s16& material,
                                const cBound& shadowBound, u32 colour) {
    if (!IsDrawable()) {
        return false;
    }
    const FileGeomModelGroup& g = *header->model;
    const cMatrix model = g.model_xform.Get();
    Object_CalcVisibility_SetMat(W);
    u64* drawRef = nullptr;
    u64* texRef = nullptr;
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) continue;
        const FileGeom& level = group.lod.Get()[0];
        if (level.base_prims == 0 && level.inst_base_prims == 0) continue;
        u32 clip = 0;
        float n = 0.0f;
        float f = 0.0f;
        // Two spaces are in play: Visible takes the box in model space, because W was set above,
        // while Overlaps needs it moved into world space first.
        if (!Visible(level.bounds.Get(), clip, n, f) || !Overlaps(Placed(level.bounds.Get(), W), shadowBound)) continue;
        for (u32 p = 0; p < level.base_prims; ++p) {
            const FilePrim& prim = level.prim.Get()[p];
            if (!Overlaps(Placed(prim.bounds.Get(), W), shadowBound) || !Visible(prim.bounds.Get(), clip, n, f)) continue;
            // Both references are added together at the first primitive that receives the shadow,
            // so testing one is enough.
            if (drawRef == nullptr) {
                drawRef = Scene::Add_Matrix(model * R);
                texRef = Scene::Add_Matrix(model * shadowTexture);
            }
            Submit(material, drawRef, (prim.engine_flags & ~kShadowStrip) | clip | kShadowReceive, prim.primitive.Get(), colour, texRef);
        }
    }
    return true;
}

bool cModelRender::RenderWorldVerticalShadow(const cMatrix& R, const cMatrix& shadowTexture, const cBound& shadowBound,
                                             s16& material, u32 colour) {
    // A receiver whose file coordinates are already world coordinates needs no placement, so the
    // identity matrix stands in for it.
    cMatrix world;
    world.BuildIdentity();
    return RenderWorldVerticalShadow(R, world, shadowTexture, shadowBound, material, colour);
}

// The file's bounds are the model's own: a receiver placed away from the origin (a prop's floor) is
// tested, culled and textured where W puts it, or the ground shadow misses it.
bool cModelRender::RenderWorldVerticalShadow(const cMatrix& R, const cMatrix& W, const cMatrix& shadowTexture,
                                             const cBound& shadowBound, s16& material, u32 colour) {
    if (!IsDrawable()) {
        return false;
    }
    const FileGeomModelGroup& g = *header->model;
    const cMatrix model = g.model_xform.Get();
    // The shadow projection starts from world positions, so W comes before it. R is used as given
    // for drawing; W serves only the tests and the texture.
    const cMatrix placedTexture = W * shadowTexture;
    u64* drawRef = Scene::Add_Matrix(model * R);
    u64* texRef = Scene::Add_Matrix(model * placedTexture);
    // In view and reaching the shadow: x and z overlap, and the bound's lowest y is not above the shadow.
    auto passes = [&](const cBound& local, u32& clip) {
        // The box is moved to world space once and used for both tests, so no visibility matrix is
        // set in this function. There is no lower limit in y: with the shadow's top at 3, a floor
        // at -10 passes and a box whose lowest point is 5 does not.
        const cBound b = Placed(local, W);
        return World_CalcVisibility(&b, clip) && b.min.x <= shadowBound.max.x && shadowBound.min.x <= b.max.x &&
               b.min.z <= shadowBound.max.z && shadowBound.min.z <= b.max.z && !(b.min.y > shadowBound.max.y);
    };
    for (u32 gi = 0; gi < g.submodels; ++gi) {
        const FileGeomLODGroup& group = g.submodel.Get()[gi];
        if (group.lods == 0) continue;
        const FileGeom& level = group.lod.Get()[0];
        if (level.base_prims == 0 && level.inst_base_prims == 0) continue;
        u32 clip = 0;
        if (!passes(level.bounds.Get(), clip)) continue;
        for (u32 p = 0; p < level.base_prims; ++p) {
            const FilePrim& prim = level.prim.Get()[p];
            if (!passes(prim.bounds.Get(), clip)) continue;
            Submit(material, drawRef, (prim.engine_flags & ~kShadowStrip) | clip | kShadowReceive, prim.primitive.Get(), colour, texRef);
        }
        // Instances are handled after the ordinary primitives and need both their bounds and their
        // placements.
        if (level.inst_base_prims == 0 || !level.instance_model_bounds || !level.instance_to_model) continue;
        for (u32 i = 0; i < level.instances; ++i) {
            // The instance bounds are already in model space, so they go through the same test as
            // the others, without the placement.
            if (!passes(level.instance_model_bounds.Get()[i].Get(), clip)) continue;
            const cMatrix placement = level.instance_to_model.Get()[i].Get();
            // Each instance that passes needs its own pair of matrices, with its placement between
            // the model transform and the rest. All its primitives share the pair.
            u64* instDraw = Scene::Add_Matrix(model * placement * R);
            u64* instTex = Scene::Add_Matrix(model * placement * placedTexture);
            for (u32 k = 0; k < level.inst_base_prims; ++k) {
                const FilePrimInstance& ip = level.inst_prim.Get()[k];
                Submit(material, instDraw, (ip.engine_flags & ~kShadowStrip) | clip | kShadowReceive,
                       ip.instance_primitive.Get()[i].Get(), colour, instTex);
            }
        }
    }
    return true;
}
