/*
 * Blends the fog maps that reach the camera into one fog per full view, and tells for each object
 * whether and with which material to overdraw it. Init fixes which layer groups take fog;
 * CreateFogMap and the setters then fill a linked list, and SetTextureName registers a map's
 * materials for those groups. Render turns the list into the view's fog, held in the module and,
 * when mixed, in one instance reused from view to view. InFog and then Fogmap::GetFogImageType
 * read that state, so their answers belong to the last full view rendered.
 */
#include "cFogMapRender.h"

#include <cmath>
#include <new>

#include "BrisaFog.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Texture.h"
#include "cCamera.h"
#include "cRenderFrameWork.h"

cFogMapRender cFogMapRender::mSingleton;

namespace {

constexpr float kMinRange = 0.00001f;
constexpr u32 kFogTextureFlags = 0xC0000;

// The fog of the view when fog maps are mixed.
FogMapInstance gMixedFogMap{};

constexpr const char* kFogGroups[] = {
    LayerManager::GROUP_DEFAULT_BACKDROP, LayerManager::GROUP_DEFAULT_WORLD, LayerManager::GROUP_DEFAULT_PROPS,
    LayerManager::GROUP_DEFAULT_CHARS,    LayerManager::GROUP_DEFAULT_GLASS, LayerManager::GROUP_DEFAULT_FADE,
};

// Scales a channel so that 1.0 becomes 127 and 2.0 becomes 255. The cap is checked before the
// cast, since converting a float too large for u32 is undefined.
u32 PackChannel(float value, u32 cap) {
    const float scaled = value * 127.5f;
    // Truncated toward zero; negative and NaN count as 0.
    if (!(scaled > 0.0f)) {
        return 0;
    }
    return scaled >= static_cast<float>(cap) ? cap : static_cast<u32>(scaled);
}

// Registers one fog material and sets its state; callers keep the handle that Reduce_Material
// returns. depthTestEqual limits the pass to pixels whose stored depth matches, so holes left open
// by an alpha-tested object take no fog from it. Wrapping is off because u passes 1 beyond the far
// distance, where a repeating texture would start the fog again.
s16 RegisterFogMaterial(s32 texture, const char* group, s16 offset, LayerManager::LayerType type, u32 alphaMode,
                        bool depthTestEqual) {
    const s16 handle = LayerManager::_Register_Material(texture, group, offset, 0, 0, type, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(handle)) {
        material->rstate.set_alpha_mode(alphaMode);
        material->rstate.set_frame_mask(alphamode_framemask_default[alphaMode]);
        material->rstate.set_zwrite_enable(0);
        if (depthTestEqual) {
            material->rstate.set_zdepthtest_method(ZDEPTHTEST_EQUAL);
        }
        material->texture_list[0].set_not_wrapping_u(1);
        material->texture_list[0].set_not_wrapping_v(1);
    }
    return EngineMaterialManager::Reduce_Material(handle);
}

// The layer record of a registered engine layer; null for one no group holds.
const LayerManager::LayerMap* RegisteredLayer(u32 engineLayer) {
    if (engineLayer >= LayerManager::assigned_layer || engineLayer >= LayerManager::kMaxLayers) {
        return nullptr;
    }
    const LayerManager::LayerMap& record = LayerManager::layer_map[engineLayer];
    return record.group != nullptr ? &record : nullptr;
}

const LayerManager::LayerMap* LayerOf(s16 material) {
    const EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material);
    return record != nullptr ? RegisteredLayer(record->layer()) : nullptr;
}

}  // namespace

// Example: (2, 1, 0) with opacity 1 packs to 0x7F007FFF: red 255, green 127, blue 0, alpha 127.
u32 PackFogColour(const cVector& colour) {
    return PackChannel(colour.w, 128) << 24 | PackChannel(colour.z, 255) << 16 | PackChannel(colour.y, 255) << 8 |
           PackChannel(colour.x, 255);
}

// [SECTION] Fog textures and materials

void FogMap_Image::Clear() {
    for (auto& group : image) {
        for (s16& handle : group) {
            handle = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
        }
    }
    fog_tex = EngineTextureManager::INVALID_TEXTURE_HANDLE;
}

// Takes the texture, then fills the material table for each layer group Init counted; before Init
// there are none and only the texture is set. A name wins over the handle, and a handle of 0 means
// no texture.
void FogMap_Image::RegisterFogmap(const char* name, s32 handle) {
    const cFogMapRender& module = cFogMapRender::mSingleton;
    if (name != nullptr) {
        fog_tex = EngineTextureManager::Register_Texture(name, kFogTextureFlags);
    } else {
        fog_tex = handle != 0 ? handle : EngineTextureManager::INVALID_TEXTURE_HANDLE;
    }
    for (s32 g = 0; g < module.mFogGroups; ++g) {
        const char* group = LayerManager::group[g].name;
        s16* kinds = image[g];
        kinds[FOG_IMAGE_INVALID] = RegisterFogMaterial(EngineTextureManager::INVALIDTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_DEBUG,
                                                       0, LayerManager::LT_TRANSPARENT, BLENDMODE_COPYRGB_KEEP, false);
        if (!module.mGroupFog[g]) {
            // A group without fog shares its one invalid material among the four kinds, which is
            // why Release unregisters a single handle for it.
            kinds[FOG_IMAGE_OPAQUE] = kinds[FOG_IMAGE_ALPHATEST] = kinds[FOG_IMAGE_TRANSPARENT] = kinds[FOG_IMAGE_INVALID];
            continue;
        }
        kinds[FOG_IMAGE_OPAQUE] = RegisterFogMaterial(fog_tex, LayerManager::GROUP_DEFAULT_FOG, 9, LayerManager::LT_OPAQUE,
                                                      BLENDMODE_SRCALPHA_KEEP, false);
        kinds[FOG_IMAGE_ALPHATEST] =
            RegisterFogMaterial(fog_tex, group, 10, LayerManager::LT_PRIORITY, BLENDMODE_SRCALPHA_KEEP, true);
        kinds[FOG_IMAGE_TRANSPARENT] =
            RegisterFogMaterial(fog_tex, group, 21, LayerManager::LT_PRIORITY, BLENDMODE_SRCALPHA_KEEP, false);
    }
}

// Walks the same groups by the same flags as RegisterFogmap, so mFogGroups and mGroupFog must not
// change between the two, or handles are leaked or given back twice.
void FogMap_Image::Release() {
    const cFogMapRender& module = cFogMapRender::mSingleton;
    for (s32 g = 0; g < module.mFogGroups; ++g) {
        LayerManager::UnRegister_Material(image[g][FOG_IMAGE_INVALID]);
        if (module.mGroupFog[g]) {
            LayerManager::UnRegister_Material(image[g][FOG_IMAGE_OPAQUE]);
            LayerManager::UnRegister_Material(image[g][FOG_IMAGE_ALPHATEST]);
            LayerManager::UnRegister_Material(image[g][FOG_IMAGE_TRANSPARENT]);
        }
    }
    EngineTextureManager::UnRegister_Texture(fog_tex);
    Clear();
}

// [SECTION] Projections and queries

cMatrix FogMapInstance::CalcFogProjection(const cCamera& aCam, cFogMapRender::ProjectionType type, float fog_near,
                                          float fog_far, float fog_top, float fog_bottom) const {
    cMatrix P;
    P.BuildZero();
    float range = fog_far - fog_near;
    if (std::fabs(range) < kMinRange) {
        range = 1.0f;
    }
    // Depth to u for row vectors: near 10 and far 110 give z x 0.01 - 0.1, so z = 60 lands at u =
    // 0.5.
    P.za.x = 1.0f / range;
    P.wa.x = -fog_near / range;
    if (type != cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y) {
        P.wa.y = 1.0f;
        return P;
    }
    // A band of no height would make every v infinite: it counts as 1, like the depth range.
    float h = fog_top - fog_bottom;
    if (std::fabs(h) < kMinRange) {
        h = 1.0f;
    }
    // v is 0 at the top and 1 at the bottom: with top 50 and bottom 10, y = 30 gives -0.75 + 1.25
    // = 0.5.
    P.ya.y = -1.0f / h;
    P.wa.y = fog_top / h;
    // The camera's frame turned level: side and direction in the horizontal plane.
    cVector S(aCam.mSide.x, 0.0f, aCam.mSide.z, 0.0f);
    S.Normalise();
    cVector D(aCam.mDir.x, 0.0f, aCam.mDir.z, 0.0f);
    D.Normalise();
    const cVector Q(aCam.mPos.x, 0.0f, aCam.mPos.z, 0.0f);
    // Maps a point to its distance from Q along S, its unchanged y and its distance from Q along
    // D. The last row holds negated dot products because the shift is added after the rotation.
    const cMatrix V(cVector(S.x, 0.0f, D.x, 0.0f), cVector(0.0f, 1.0f, 0.0f, 0.0f), cVector(S.z, 0.0f, D.z, 0.0f),
                    cVector(-(Q % S), 0.0f, -(Q % D), 1.0f));
    return V * P;
}

// Projects the eight corners of the bound and keeps the largest u and the largest v, which may
// come from different corners. For the banded kind v grows downward from 0 at the top, so one
// corner below the top is enough.
bool Fogmap::Affects(const cMatrix& obj_to_fog, const cBound& obj_bounds) const {
    float maxU = -INFINITY;
    float maxV = -INFINITY;
    for (u32 corner = 0; corner < 8; ++corner) {
        const cVector p((corner & 1) != 0 ? obj_bounds.max.x : obj_bounds.min.x,
                        (corner & 2) != 0 ? obj_bounds.max.y : obj_bounds.min.y,
                        (corner & 4) != 0 ? obj_bounds.max.z : obj_bounds.min.z);
        const cVector uv = obj_to_fog.Apply(p);
        maxU = uv.x > maxU ? uv.x : maxU;
        maxV = uv.y > maxV ? uv.y : maxV;
    }
    if (cFogMapRender::fog_override) {
        return true;
    }
    return maxU > 0.0f && (projection_type != cFogMapRender::FOGMAP_PROJ_CAMERA_Z_WORLD_Y || maxV > 0.0f);
}

// Picks the kind from the material's layer type, then looks up the fog material for its layer
// group. The early returns leave the invalid handle in fog_material; past them, an invalid kind
// gives the group's own registered invalid material instead.
FogImageType Fogmap::GetFogImageType(s16 material, s16& fog_material) const {
    const cFogMapRender& module = cFogMapRender::mSingleton;
    fog_material = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    const LayerManager::LayerMap* layer = LayerOf(material);
    if (layer == nullptr || fogmap_image == nullptr) {
        return FOG_IMAGE_INVALID;
    }
    FogImageType kind = FOG_IMAGE_TRANSPARENT;
    if (layer->type == LayerManager::LT_OPAQUE) {
        kind = FOG_IMAGE_OPAQUE;
    } else if (layer->type == LayerManager::LT_PRIORITY) {
        const EngineMaterial* record = EngineMaterialManager::MaterialGetFromId(material);
        kind = record->rstate.alphatest_enable() != 0 ? FOG_IMAGE_ALPHATEST : FOG_IMAGE_TRANSPARENT;
    }
    const s32 g = layer->group->index;
    if (g < 0 || g >= module.mFogGroups || g >= cFogMapRender::kMaxFogGroups) {
        return FOG_IMAGE_INVALID;
    }
    if (!module.mGroupFog[g]) {
        kind = FOG_IMAGE_INVALID;
    } else {
        // The fog pass must draw after the object.
        const LayerManager::LayerMap* fogLayer = LayerOf(fogmap_image->image[g][kind]);
        // An equal order is refused too, as it does not put the fog after the object.
        if (fogLayer == nullptr || fogLayer->engine_order <= layer->engine_order) {
            kind = FOG_IMAGE_INVALID;
        }
    }
    fog_material = fogmap_image->image[g][kind];
    return kind;
}

// Sums the fog maps that reach the camera, each scaled by its weight, and divides by the total
// weight at the end. Opacity is the exception: the strongest single contribution counts, so a
// faint map does not thin out a dense one. The sums start from zero because Render passes the same
// instance each time.
bool cFogMapRender::MixFog(const cCamera& camera, FogMapInstance& mixed, FogMap_Image*& image) const {
    mixed.colour = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    mixed.z_near = mixed.z_far = mixed.y_bottom = mixed.y_top = 0.0f;
    FogMapInstance* dominant = nullptr;
    float dominantWeight = 0.0f;
    float dominantDistance = 0.0f;
    float weights = 0.0f;
    for (FogMapInstance* f = mpFogMapHead; f != nullptr; f = f->next) {
        const float d = (f->position - camera.mPos).Length();
        const float full = f->radius * f->falloff_start;
        float w = 0.0f;
        if (d < full) {
            w = 1.0f;
        } else if (d < f->radius) {
            // Falls in a line from 1 to 0 at the radius: radius 100 and falloff_start 0.5 give 0.5
            // at distance 75. With falloff_start 1 this branch is not reached, so the divisor is
            // not 0.
            w = (f->radius - d) / (f->radius - full);
        }
        if (!(w > 0.0f)) {
            continue;
        }
        weights += w;
        mixed.projection_type = f->projection_type;
        mixed.colour.x += w * f->colour.x;
        mixed.colour.y += w * f->colour.y;
        mixed.colour.z += w * f->colour.z;
        const float opacity = FogAlphaScale * w * f->colour.w + FogAlphaOffset;
        mixed.colour.w = opacity > mixed.colour.w ? opacity : mixed.colour.w;
        mixed.z_near += w * f->z_near;
        mixed.z_far += w * f->z_far;
        mixed.y_bottom += w * f->y_bottom;
        mixed.y_top += w * f->y_top;
        if (dominant == nullptr || w > dominantWeight || (w == dominantWeight && d < dominantDistance)) {
            dominant = f;
            dominantWeight = w;
            dominantDistance = d;
        }
    }
    if (dominant != nullptr) {
        // A dominant map implies a total weight above 0. Weights 1 and 0.5 with near distances 10
        // and 40 give (10 + 20) / 1.5 = 20.
        const float k = 1.0f / weights;
        mixed.colour.x *= k;
        mixed.colour.y *= k;
        mixed.colour.z *= k;
        mixed.colour.w = mixed.colour.w > 1.0f ? 1.0f : mixed.colour.w;
        mixed.z_near *= k;
        mixed.z_far *= k;
        mixed.y_bottom *= k;
        mixed.y_top *= k;
        mixed.rgba = PackFogColour(mixed.colour);
        mixed.projection =
            mixed.CalcFogProjection(camera, mixed.projection_type, mixed.z_near, mixed.z_far, mixed.y_top, mixed.y_bottom);
        image = &dominant->fogmap_image;
    }
    return dominant != nullptr;
}

bool cFogMapRender::InFog(const cCamera& aCam, const cMatrix& obj_xform, const cBound& obj_bounds, const char*,
                          Fogmap& fogmap, bool apply_obj_xform) const {
    // Returns before writing fogmap, so after this exit it still holds whatever the caller had in
    // it.
    if (IsDisabled() || !mFogActive || mpMixedFogMap == nullptr || mpFogMap_Image == nullptr) {
        return false;
    }
    fogmap.projection_type = mpMixedFogMap->projection_type;
    fogmap.rgba = mpMixedFogMap->rgba;
    // Points into the fog map that owns the image, so the filled Fogmap must not be used once that
    // map is destroyed.
    fogmap.fogmap_image = mpFogMap_Image;
    const cMatrix fog_proj = aCam.mView * mpMixedFogMap->projection;
    fogmap.projection = obj_xform * fog_proj;
    const bool fogged = fogmap.Affects(fogmap.projection, obj_bounds);
    // The bound is tested with obj_xform in any case; only the matrix handed back leaves it out.
    if (!apply_obj_xform) {
        fogmap.projection = fog_proj;
    }
    return fogged;
}

// [SECTION] The module

int cFogMapRender::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    // Slots of the host record's size: it holds pointers, so it is larger than on the console.
    mAllocator.Init("FogMapRender", sizeof(FogMapInstance), kMaxFogMaps, allocator, cSlotAllocator::SFB_FAIL);
    mpBaseAllocator = allocator;
    return MODULE_DONE;
}

// Drops the list without releasing its maps, so it belongs before the first CreateFogMap. The
// layer groups must exist by now, as their number and fog flags are read once here.
int cFogMapRender::Init() {
    mParticleFogFlag = 0;
    mpFogMapHead = nullptr;
    mpDirectFogMap = nullptr;
    mpMixedFogMap = nullptr;
    mpFogMap_Image = nullptr;
    mFogActive = false;
    mFogGroups = LayerManager::GetGroups() < kMaxFogGroups ? LayerManager::GetGroups() : kMaxFogGroups;
    for (bool& fogged : mGroupFog) {
        fogged = false;
    }
    for (const char* name : kFogGroups) {
        const s32 g = LayerManager::GetGroupIndex(name);
        if (g >= 0 && g < mFogGroups) {
            mGroupFog[g] = true;
        }
    }
    return MODULE_DONE;
}

FogMapInstance* cFogMapRender::CreateFogMap() {
    void* slot = mAllocator.Alloc(sizeof(FogMapInstance), "FogMapRender::CreateFogMap", 0);
    if (slot == nullptr) {
        return nullptr;
    }
    // Value-initialised, so that destroying a fog map that never got a texture releases nothing.
    FogMapInstance* created = new (slot) FogMapInstance{};
    created->fogmap_image.Clear();
    created->texture_name = nullptr;
    created->cellmask = Visibility::CellMask{};
    created->next = nullptr;
    // link points at the pointer to change, so an empty list needs no case of its own. Appending
    // keeps creation order, which settles full ties in MixFog.
    FogMapInstance** link = &mpFogMapHead;
    while (*link != nullptr) {
        link = &(*link)->next;
    }
    *link = created;
    return created;
}

// Searches by address and reads the fog map only once it is found in the list, so a pointer no
// longer there is not followed. Release comes before Free because the handles live inside the
// slot.
void cFogMapRender::DestroyFogMap(FogMapInstance* fogmap) {
    FogMapInstance** link = &mpFogMapHead;
    while (*link != nullptr && *link != fogmap) {
        link = &(*link)->next;
    }
    if (fogmap == nullptr || *link == nullptr) {
        return;
    }
    fogmap->fogmap_image.Release();
    *link = fogmap->next;
    // Clearing the current image makes InFog answer false until a later full view chooses one
    // again.
    if (mpFogMap_Image == &fogmap->fogmap_image) {
        mpFogMap_Image = nullptr;
    }
    if (mpDirectFogMap == fogmap) {
        mpDirectFogMap = nullptr;
    }
    mAllocator.Free(fogmap, sizeof(FogMapInstance));
}

void cFogMapRender::ResetForTests() {
    mAllocator.ForgetForTests();
    mpBaseAllocator = nullptr;
    mpFogMapHead = nullptr;
    mpDirectFogMap = nullptr;
    mpMixedFogMap = nullptr;
    mpFogMap_Image = nullptr;
    mFogActive = false;
    ForgetCallsForTests();
}

u32 cFogMapRender::FogMapCount() const {
    u32 count = 0;
    for (const FogMapInstance* f = mpFogMapHead; f != nullptr; f = f->next) {
        ++count;
    }
    return count;
}

void cFogMapRender::SetPosition(FogMapInstance* fogmap, const cVector& position) {
    if (fogmap != nullptr) {
        fogmap->position = position;
    }
}

void cFogMapRender::SetRadius(FogMapInstance* fogmap, float radius) {
    if (fogmap != nullptr) {
        fogmap->radius = radius;
    }
}

void cFogMapRender::SetFalloffStart(FogMapInstance* fogmap, float fraction) {
    if (fogmap != nullptr) {
        fogmap->falloff_start = fraction;
    }
}

void cFogMapRender::SetProjectionType(FogMapInstance* fogmap, ProjectionType type) {
    if (fogmap != nullptr) {
        fogmap->projection_type = type;
    }
}

void cFogMapRender::SetNear(FogMapInstance* fogmap, float z) {
    if (fogmap != nullptr) {
        fogmap->z_near = z;
    }
}

void cFogMapRender::SetFar(FogMapInstance* fogmap, float z) {
    if (fogmap != nullptr) {
        fogmap->z_far = z;
    }
}

void cFogMapRender::SetTop(FogMapInstance* fogmap, float y) {
    if (fogmap != nullptr) {
        fogmap->y_top = y;
    }
}

void cFogMapRender::SetBottom(FogMapInstance* fogmap, float y) {
    if (fogmap != nullptr) {
        fogmap->y_bottom = y;
    }
}

void cFogMapRender::SetColour(FogMapInstance* fogmap, const cVector& colour) {
    if (fogmap != nullptr) {
        fogmap->colour = colour;
        // Render uses this packed form as it is for a direct fog map; mixing averages the colours
        // and packs the result afresh.
        fogmap->rgba = PackFogColour(colour);
    }
}

void cFogMapRender::SetTextureName(FogMapInstance* fogmap, const char* name, s32 handle) {
    // Names are compared by address, not by text. A null name never counts as unchanged, since the
    // handle may be a new one.
    if (fogmap == nullptr || (name != nullptr && name == fogmap->texture_name)) {
        return;
    }
    // A retexture gives back the old texture and materials before taking the new ones.
    fogmap->fogmap_image.Release();
    fogmap->texture_name = name;
    fogmap->fogmap_image.RegisterFogmap(name, handle);
}

// A view that is not full returns at once and keeps the fog of the last full one.
int cFogMapRender::Render(sRenderView& view, const cTime&) {
    if (view.mViewType != RENDERVIEW_FULL) {
        return MODULE_DONE;
    }
    cBrisaFog& effectsFog = cBrisaFog::mSingleton;
    if (IsDisabled()) {
        mFogActive = false;
        effectsFog.Disable();
        return MODULE_DONE;
    }
    const cCamera& camera = view.mCam;
    // A direct fog map applies wherever the camera is: neither its position nor its radius is
    // looked at.
    if (mpDirectFogMap != nullptr) {
        FogMapInstance& direct = *mpDirectFogMap;
        mpMixedFogMap = &direct;
        direct.projection = direct.CalcFogProjection(camera, direct.projection_type, direct.z_near, direct.z_far,
                                                     direct.y_top, direct.y_bottom);
        mFogActive = true;
        mpFogMap_Image = &direct.fogmap_image;
    } else {
        mpMixedFogMap = &gMixedFogMap;
        // Reset here because MixFog does not touch the image when it returns false; the previous
        // view's would otherwise stay.
        mpFogMap_Image = nullptr;
        mFogActive = MixFog(camera, gMixedFogMap, mpFogMap_Image);
        for (FogMapInstance* f = mpFogMapHead; f != nullptr; f = f->next) {
            f->projection = f->CalcFogProjection(camera, f->projection_type, f->z_near, f->z_far, f->y_top, f->y_bottom);
        }
    }
    if (mParticleFogFlag == 0 || !mFogActive || mpMixedFogMap == nullptr) {
        effectsFog.Disable();
        return MODULE_DONE;
    }
    const FogMapInstance& fog = *mpMixedFogMap;
    effectsFog.mPlaneCount = 2;
    effectsFog.mNearZ = fog.z_near;
    effectsFog.mFarZ = fog.z_far;
    effectsFog.SetPlaneZ(0, fog.z_near);
    // The near plane gets the far plane's colour with alpha 0, for example 0x00007FFF against
    // 0x7F007FFF, so the two differ in opacity alone.
    effectsFog.SetPlaneRGBA(0, fog.rgba & 0x00FFFFFFu);
    effectsFog.SetPlaneZ(1, fog.z_far);
    effectsFog.SetPlaneRGBA(1, fog.rgba);
    effectsFog.BuildTable();
    effectsFog.Enable();
    return MODULE_DONE;
}
