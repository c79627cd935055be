/*
 * Keeps lights and light modulators in fixed pools and answers lighting queries for one object at
 * a time. Lights sit in two tables, world and effect, where each record's next index places it on
 * either the used or the free list; modulators are linked the same way by pointer. PreInit builds
 * these lists and must run before a modulator is created. FindLocalLights samples the modulators,
 * offers both tables to the shared mixer, lets it partition and mix, and finally turns the
 * resulting directions into the space asked for.
 */
#include "cLights.h"

#include <cmath>
#include <cstdio>

#include "Common/PlatformTrace.h"
#include "LayerManager.h"
#include "NGC/Material.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "NGC/Texture.h"
#include "cLightMixer.h"
#include "cRenderFrameWork.h"

cLights cLights::Singleton;
cLightModulatorAssetHandler gLightModulatorAssetHandler;

namespace {

constexpr cVector kModulationIdentity(1.0f, 1.0f, 1.0f, 1.0f);
// The negative w marks a point that a modulator does not cover. ModulationAt tests only for that
// sign, so a sample must have a w of 0 or more to count.
constexpr cVector kOutside(0.0f, 0.0f, 0.0f, -1.0f);
// Axis lengths this close to 1 count as unscaled, so rounding noise does not trigger rescaling.
constexpr float kScaleTolerance = 0.00001f;
constexpr u32 kDebugModulationAlpha = 128;
constexpr u32 kDebugGrid = 8;  // quads a side of a modulator's debug rectangle

// Used when a query names no cells: with every bit set, any light that has at least one cell
// passes, while one with an empty mask is still refused unless its mask is off.
Visibility::CellMask AllCells() {
    Visibility::CellMask all;
    all.v[0] = ~u64{0};
    all.v[1] = ~u64{0};
    return all;
}

void Raise(u32& maximum, u32 value) {
    if (value > maximum) {
        maximum = value;
    }
}

}  // namespace

// [SECTION] Light records and tables

void cLight::Init() {
    // The fields not set here, such as next, position, direction, size and lightset, keep what the
    // record last held. CreateLight depends on this for next, since it calls Init when the record
    // is already linked. With its mask on but empty, a new light reaches no object until it is
    // given cells or its mask is changed.
    colour = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    type = eNONE;
    flags = 0;
    modulation = 0.0f;
    shadow_level = 0.5f;
    localmask_type = LOCALMASK_ON;
    localmask = Visibility::CellMask{};
    mix_group = MIXGROUP_FX;
}

cLightSettings::cLightSettings() {
    for (cLight& record : light) {
        record = cLight{};
        record.localmask = Visibility::CellMask{};
    }
    Reset();
}

void cLightSettings::Reset() {
    // Drops all lights at once by chaining every record, 0 to 1 to 2 and so on, onto the free
    // list. Handles given out earlier no longer refer to used lights, and the records' other
    // contents stay.
    first_light = cLight::kNone;
    unused_light = 0;
    lights = 0;
    for (u32 i = 0; i < kMaxLights; ++i) {
        light[i].next = i + 1 < kMaxLights ? i + 1 : cLight::kNone;
    }
}

// List walks stop after kMaxLights links, so a damaged list can never hold a query up.
void cLightSettings::InsertLight(u32& head, u32 index) {
    // Keeps the list in ascending index order: inserting 3 into 1, 4 gives 1, 3, 4. The index must
    // be below kMaxLights and on neither list, since both share the next field; inserting one
    // already on this list would link the record to itself.
    u32* link = &head;
    for (u32 steps = 0; steps < kMaxLights && *link < kMaxLights && *link <= index; ++steps) {
        link = &light[*link].next;
    }
    light[index].next = *link;
    *link = index;
}

bool cLightSettings::RemoveLight(u32& head, u32 index) {
    // The handle is only compared with indices found on the list and is not used as an index until
    // it matches, so an out-of-range handle ends as a counted failure.
    u32* link = &head;
    for (u32 steps = 0; steps < kMaxLights && *link < kMaxLights; ++steps, link = &light[*link].next) {
        if (*link == index) {
            *link = light[index].next;
            light[index].next = cLight::kNone;
            return true;
        }
    }
    ++cLights::msStatistics.lights_not_removed;
    return false;
}

u32 cLightSettings::CreateLight() {
    // A full table is reported through the returned kNone and a counter, so callers must expect a
    // light not to be created.
    if (unused_light == cLight::kNone || unused_light >= kMaxLights) {
        ++cLights::msStatistics.lights_overflow;
        return cLight::kNone;
    }
    const u32 index = unused_light;
    // The free list has to move on before InsertLight runs, because that overwrites the record's
    // next. As the free list is sorted too, the lowest free index is handed out first, and a
    // destroyed light's handle may soon name a new light.
    unused_light = light[index].next;
    InsertLight(first_light, index);
    light[index].Init();
    ++lights;
    Raise(cLights::msStatistics.max_lights, lights);
    ++cLights::msStatistics.created_lights;
    cLights::Singleton.SetChanged(true);
    return index;
}

void cLightSettings::DestroyLight(u32 handle) {
    if (handle == cLight::kNone) {
        ++cLights::msStatistics.lights_underflow;
        return;
    }
    // Only a light in use goes back to the free list: a second destruction must not link the record twice.
    if (!RemoveLight(first_light, handle)) {
        return;
    }
    // Goes back in index order, which keeps CreateLight handing out the lowest free index.
    InsertLight(unused_light, handle);
    --lights;
    ++cLights::msStatistics.destroyed_lights;
    cLights::Singleton.SetChanged(true);
}

void cLightSettings::SetLightType(u32 handle, cLight::Type type) {
    // When GetLight yields no record the call does nothing; the other setters behave alike. Each
    // writes only the fields its type needs, so mix group, masks, modulation and shadow level must
    // be set separately.
    if (cLight* record = GetLight(handle)) {
        record->type = type;
    }
}

void cLightSettings::SetAmbientLight(u32 handle, const cVector& colour) {
    if (cLight* record = GetLight(handle)) {
        // The flags are left alone here, unlike in the other setters that take a colour, so an
        // ambient light keeps the ones it had.
        record->type = cLight::eAMBIENT;
        record->colour = colour;
    }
}

void cLightSettings::SetDirectionalLight(u32 handle, const cVector& colour, const cVector& direction, u32 flags) {
    if (cLight* record = GetLight(handle)) {
        record->type = cLight::eDIRECTIONAL;
        record->colour = colour;
        // Must be a unit vector towards the light, because the mixer uses it as it is. A light
        // masked with a radius also needs position, size and falloff_start, which this call does
        // not write.
        record->direction = direction;
        record->flags = flags;
    }
}

void cLightSettings::SetPointLight(u32 handle, const cVector& colour, const cVector& position, float size,
                                   float falloff_start, u32 flags) {
    if (cLight* record = GetLight(handle)) {
        record->type = cLight::ePOINT;
        record->colour = colour;
        record->position = position;
        record->size = size;
        // Full brightness holds up to this distance and falls to nothing at size; a start at or
        // beyond size gives a hard edge instead of a fade.
        record->falloff_start = falloff_start;
        record->flags = flags;
    }
}

void cLightSettings::SetRimLight(u32 handle, const cVector& colour, const cVector& direction, float horiz_offset,
                                 float vert_offset, u32 flags) {
    if (cLight* record = GetLight(handle)) {
        record->type = cLight::eRIM;
        record->colour = colour;
        record->direction = direction;
        // Both offsets are in degrees; the mixer converts them when it swings the rim around the
        // object.
        record->horiz_offset = horiz_offset;
        record->vert_offset = vert_offset;
        record->flags = flags;
    }
}

// [SECTION] Light modulators

void cLightModulator::SetPos(const cVector& aOrigin, const cVector& u, const cVector& v) {
    origin = aOrigin;
    basis_u = u;
    basis_v = v;
    // The matrix built from u, v and the unit normal is inverted to map world positions to image
    // coordinates plus a distance. With u 4 units long along x and v 2 units along y, a point 1
    // along x, 1 along y and 3 along the normal maps to (0.25, 0.5, 3). u and v must be neither
    // zero nor parallel, or the matrix has no inverse.
    mod_width = u.Length();
    mod_height = v.Length();
    cVector n = u * v;
    n.Normalise();
    const cMatrix frame(cVector(u.x, u.y, u.z, 0.0f), cVector(v.x, v.y, v.z, 0.0f), cVector(n.x, n.y, n.z, 0.0f),
                        cVector(aOrigin.x, aOrigin.y, aOrigin.z, 1.0f));
    world_to_modmap = frame.Invert4x3();
}

void cLightModulator::SetRange(float min, float max) {
    // Stored as a base and a step per byte value, so byte 0 gives min and 255 gives max; for the
    // range 0 to 2, byte 51 gives 0.4.
    mod_base = min;
    mod_scale = (max - min) / 255.0f;
}

cVector cLightModulator::GetModulationFactor(float& depth, float& near_edge, const cBound& inst_bounds,
                                             const cMatrix& inst_xform, const cVector* point) const {
    // The bound and transform matter only when no point is passed; the centre of the bound is then
    // used.
    const cVector world = point != nullptr ? *point : inst_xform.Apply(inst_bounds.center());
    const cVector st = world_to_modmap.Apply(world);
    // Set before any early return, so depth is valid even for a point off the image. Its sign
    // tells the side of the plane.
    depth = st.z;
    near_edge = 1.0f;
    // An image without texels has nothing to sample: everywhere is off it.
    if (width <= 0 || height <= 0 || modmap == nullptr) {
        return kOutside;
    }
    // Texel centres lie at half steps, hence the 0.5. With a width of 4, s = 0.5 gives x = 1.5, an
    // equal mix of texels 1 and 2; s = 0 gives -0.5, where both neighbours clamp to texel 0.
    const float x = st.x * static_cast<float>(width) - 0.5f;
    const float y = st.y * static_cast<float>(height) - 0.5f;
    const float fi = std::floor(x);
    const float fj = std::floor(y);
    // Written so that a NaN coordinate counts as off the image too.
    if (!(fi < static_cast<float>(width)) || !(fj < static_cast<float>(height)) || !(fi + 1.0f >= 0.0f) ||
        !(fj + 1.0f >= 0.0f)) {
        return kOutside;
    }
    // The casts come after the range test because converting a NaN or an out-of-range float to an
    // integer is undefined.
    const s32 i = static_cast<s32>(fi);
    const s32 j = static_cast<s32>(fj);
    const float fx = x - fi;
    const float fy = y - fj;
    const auto clampTo = [](s32 value, s32 last) { return value < 0 ? 0 : (value > last ? last : value); };
    // The range test lets through a border of half a texel around the image, where one neighbour
    // lies outside; clamping repeats the edge texel there.
    const s32 i0 = clampTo(i, width - 1);
    const s32 i1 = clampTo(i + 1, width - 1);
    const s32 j0 = clampTo(j, height - 1);
    const s32 j1 = clampTo(j + 1, height - 1);
    const auto texel = [this](s32 ti, s32 tj) {
        // The pitch is in bytes, so rows may carry padding, and each texel takes four bytes.
        return modmap + static_cast<std::ptrdiff_t>(tj) * pitch + static_cast<std::ptrdiff_t>(ti) * 4;
    };
    const u8* t00 = texel(i0, j0);
    const u8* t01 = texel(i0, j1);
    const u8* t10 = texel(i1, j0);
    const u8* t11 = texel(i1, j1);
    const auto channel = [&](u32 byte) {
        // Blends the raw bytes first and maps to the range once, which gives the same result as
        // mapping all four because the mapping is linear. Bytes 100 and 200 with fx = 0.5 and fy =
        // 0 give 150.
        const float value = (1.0f - fx) * ((1.0f - fy) * t00[byte] + fy * t01[byte]) +
                            fx * ((1.0f - fy) * t10[byte] + fy * t11[byte]);
        return mod_base + value * mod_scale;
    };
    // Texels are blue, green, red, alpha.
    return cVector(channel(2), channel(1), channel(0), channel(3));
}

void cLightModulator::DebugDraw(const sRenderView& view) const {
    PRIMITIVE_BUILDER builder;
    builder.Begin(10, 0, PBT_DYNAMIC);
    // An inverted, empty bound, there only to fill the parameter: each sample below passes its own
    // point.
    cBound none;
    none.min = cVector(1.0f, 1.0f, 1.0f, 0.0f);
    none.max = cVector(0.0f, 0.0f, 0.0f, 0.0f);
    cMatrix identity;
    identity.BuildIdentity();
    for (u32 row = 0; row < kDebugGrid; ++row) {
        // Each row is a strip of its own, with vertices alternating between its near and far edge:
        // 9 columns x 2 = 18.
        PRIM_VERTEX strip[2 * (kDebugGrid + 1)] = {};
        for (u32 column = 0; column <= kDebugGrid; ++column) {
            for (u32 k = 0; k < 2; ++k) {
                const float s = static_cast<float>(column) / kDebugGrid;
                const float t = static_cast<float>(row + k) / kDebugGrid;
                const cVector p = origin + basis_u * s + basis_v * t;
                float depth = 0.0f;
                float near_edge = 0.0f;
                // Sampled half a texel inside, so the rectangle's edges show the edge texels.
                const cVector inside = origin + basis_u * (s * 0.999f + 0.0005f) + basis_v * (t * 0.999f + 0.0005f);
                const cVector c = GetModulationFactor(depth, near_edge, none, identity, &inside);
                const auto byte = [](float value) {
                    // A modulation of 2 shows as full brightness, so the neutral value 1 appears
                    // as mid-grey, 127, and both darkening and brightening can be seen.
                    const float scaled = value * 127.5f;
                    return scaled <= 0.0f ? 0u : (scaled >= 255.0f ? 255u : static_cast<u32>(scaled));
                };
                PRIM_VERTEX& vertex = strip[2 * column + k];
                vertex.pos.xyz32[0] = p.x;
                vertex.pos.xyz32[1] = p.y;
                vertex.pos.xyz32[2] = p.z;
                vertex.colour.rgba32 = (byte(c.x) << 24) | (byte(c.y) << 16) | (byte(c.z) << 8) | kDebugModulationAlpha;
            }
        }
        builder.AddStrip(static_cast<int>(2 * (kDebugGrid + 1)), strip);
    }
    // Nothing is submitted when the builder returns no primitive.
    if (const u32* prim = builder.End()) {
        Scene::PrimitiveParameters params;
        params.matref1 = view.mRenderMatRef;
        params.prim = prim;
        Scene::AddPrimitive(cLights::Singleton.mDebugMaterial, params);
    }
}

void ModulationLevel::Add(const cVector& aColour, float aDepth, float aNearEdge) {
    // Keeps only the nearest sample, and on equal depth the first one. Depths are distances, so
    // the caller must pass them without a sign; count serves just to tell empty from filled.
    if (count == 0 || aDepth < depth) {
        colour = aColour;
        depth = aDepth;
        near_edge = aNearEdge;
    }
    count = 1;
}

cVector ModulationLevel::BlendModulationLevel(float& aDepth, float& aNearEdge) const {
    aNearEdge = 1.0f;
    // An empty level returns the off-image marker, so callers check count before using the colour.
    if (count == 0) {
        aDepth = 0.0f;
        return kOutside;
    }
    aDepth = depth;
    return colour;
}

cVector BlendModulation(const cVector& a, float depth_a, const cVector& b, float depth_b) {
    const float total = depth_a + depth_b;
    if (total == 0.0f) {
        return a;
    }
    // Each side is weighted by the other's distance, so the nearer one dominates: depths of 1 and
    // 3 give a 3/4 and b 1/4. A total of zero, with the point on both planes, has been dealt with
    // above.
    const float wa = depth_b / total;
    const float wb = depth_a / total;
    return cVector(a.x * wa + b.x * wb, a.y * wa + b.y * wb, a.z * wa + b.z * wb, a.w * wa + b.w * wb);
}

cLightModulator* cLights::CreateLightModulator(const cVector& origin, const cVector& u, const cVector& v, s32 width,
                                               s32 height, s32 pitch, const u8* pixels) {
    cLightModulator* modulator = unused_light_modulator;
    // A used-up pool yields null, which the caller has to check.
    if (modulator == nullptr) {
        return nullptr;
    }
    unused_light_modulator = modulator->next;
    // The used list is kept in address order, so the modulators are visited in the same order
    // whatever the order of their creation.
    cLightModulator** link = &first_light_modulator;
    while (*link != nullptr && *link < modulator) {
        link = &(*link)->next;
    }
    modulator->next = *link;
    *link = modulator;
    modulator->width = width;
    modulator->height = height;
    modulator->pitch = pitch;
    // Only the pointer is kept and the pixels are read at every query, so they must outlive the
    // modulator. The value range is not set here; it comes from SetRange.
    modulator->modmap = pixels;
    modulator->SetPos(origin, u, v);
    ++light_modulators;
    return modulator;
}

void cLights::DestroyLightModulator(cLightModulator* modulator) {
    if (modulator == nullptr) {
        return;
    }
    cLightModulator** link = &first_light_modulator;
    while (*link != nullptr && *link != modulator) {
        link = &(*link)->next;
    }
    // A modulator not on the used list is ignored, so destroying one twice changes neither the
    // lists nor the count.
    if (*link == nullptr) {
        return;
    }
    *link = modulator->next;
    link = &unused_light_modulator;
    while (*link != nullptr && *link < modulator) {
        link = &(*link)->next;
    }
    modulator->next = *link;
    *link = modulator;
    --light_modulators;
}

cVector cLights::ModulationAt(const cBound& inst_bounds, const cMatrix& inst_xform, const cVector& point) const {
    ModulationLevel normalSide;
    ModulationLevel otherSide;
    for (const cLightModulator* modulator = first_light_modulator; modulator != nullptr; modulator = modulator->next) {
        // Of the modulators covering the point, the nearest on each side of its own plane is kept.
        // A point exactly on a plane counts as the normal side, and distances behind are negated
        // to make them positive.
        float depth = 0.0f;
        float near_edge = 0.0f;
        const cVector colour = modulator->GetModulationFactor(depth, near_edge, inst_bounds, inst_xform, &point);
        if (colour.w < 0.0f) {
            continue;
        }
        if (depth >= 0.0f) {
            normalSide.Add(colour, depth, near_edge);
        } else {
            otherSide.Add(colour, -depth, near_edge);
        }
    }
    float depth_a = 0.0f;
    float depth_b = 0.0f;
    float near_edge = 0.0f;
    const cVector a = normalSide.BlendModulationLevel(depth_a, near_edge);
    const cVector b = otherSide.BlendModulationLevel(depth_b, near_edge);
    // Between two facing sheets the result shifts smoothly from one to the other as the point
    // moves; with samples on one side only, that colour is used at full strength whatever its
    // distance.
    if (normalSide.count != 0 && otherSide.count != 0) {
        return BlendModulation(a, depth_a, b, depth_b);
    }
    if (normalSide.count != 0) {
        return a;
    }
    if (otherSide.count != 0) {
        return b;
    }
    // With no modulator over the point, all factors are 1 and the lights keep their own colours.
    return kModulationIdentity;
}

// [SECTION] The module

cLights::cLights() {
    for (cLightModulator& modulator : light_modulator) {
        modulator = cLightModulator{};
        modulator.next = nullptr;
    }
}

int cLights::PreInit(Zeph::Allocator::ITaggedAllocator*) {
    enabled = true;
    world_lights.Reset();
    fx_lights.Reset();
    first_light_modulator = nullptr;
    // Chained in array order, which matches the address order that creation and destruction
    // maintain.
    unused_light_modulator = &light_modulator[0];
    for (u32 i = 0; i < kMaxModulators; ++i) {
        light_modulator[i].next = i + 1 < kMaxModulators ? &light_modulator[i + 1] : nullptr;
    }
    light_modulators = 0;
    return MODULE_DONE;
}

int cLights::PostDeInit() {
    world_lights.DeInit();
    fx_lights.DeInit();
    return MODULE_DONE;
}

int cLights::Init() {
    // The group is registered before the material that is placed in it.
    LayerManager::RegisterGroup(LayerManager::GROUP_DEFAULT_DEBUG, LayerManager::LT_NONE);
    mDebugMaterial = LayerManager::_Register_Material(EngineTextureManager::NOTEXTURE_HANDLE, LayerManager::GROUP_DEFAULT_DEBUG, 1,
                                                      0, 0, LayerManager::LT_TRANSPARENT, nullptr);
    if (EngineMaterial* material = EngineMaterialManager::MaterialGetFromId(mDebugMaterial)) {
        // The frame mask is looked up by blend mode, so the two settings must be changed together.
        material->rstate.set_alpha_mode(BLENDMODE_SRCALPHA_KEEP);
        material->rstate.set_frame_mask(alphamode_framemask_default[BLENDMODE_SRCALPHA_KEEP]);
    }
    return MODULE_DONE;
}

int cLights::DeInit() {
    // The layer goes with its last material.
    LayerManager::UnRegister_Material(mDebugMaterial);
    // Leaves no stale handle behind once the material has been released.
    mDebugMaterial = EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    return MODULE_DONE;
}

int cLights::RenderUpdate(sRenderScene&, const cTime&) { return MODULE_DONE; }

int cLights::Render(sRenderView& view, const cTime&) {
    // Only debug output is produced here, and just for full views, so secondary views do not
    // repeat it.
    if ((view.mViewType & RENDERVIEW_FULL) == 0) {
        return MODULE_DONE;
    }
    if (show_debug) {
        const sLightStatistics& s = msStatistics;
        char line[96];
        // Six numbers of up to 11 characters and 19 characters of text need at most 85, so the
        // line fits its buffer.
        std::snprintf(line, sizeof line, "C=%d D=%d C-D=%d M=%d O=%d U=%d", static_cast<int>(s.created_lights),
                      static_cast<int>(s.destroyed_lights), static_cast<int>(s.created_lights - s.destroyed_lights),
                      static_cast<int>(s.max_lights), static_cast<int>(s.lights_overflow),
                      static_cast<int>(s.lights_underflow));
        PlatformTrace("%s\n", line);
    }
    if (debug_modulation) {
        for (const cLightModulator* modulator = first_light_modulator; modulator != nullptr; modulator = modulator->next) {
            modulator->DebugDraw(view);
        }
    }
    return MODULE_DONE;
}

// [SECTION] Lighting queries

bool cLights::FindLocalLights(const sRenderView& aView, cSceneLights& lights, cVector& shadow_dir, float& shadow_level,
                              const cBound& inst_bounds, const cMatrix& inst_xform, eLightSpace lightspace,
                              const Visibility::CellMask* cellmask, const cVector* lit_point, cLight::LightSet inst_lightset,
                              LOCALLIGHT_TYPE localtype, cLight::TypeMask type_mask, const cMatrix* model_xform,
                              bool debug_lights) const {
    cVector point = lit_point != nullptr ? *lit_point : inst_xform.Apply(inst_bounds.center());
    point.w = 0.0f;
    const Visibility::CellMask cells = cellmask != nullptr ? *cellmask : AllCells();
    // The method is const for the tables only: the static mixer is overwritten by each query, so a
    // second query must not start before this one has finished.
    cLightMixer& mixer = cLightMixer::mixer;
    // The global set is always added, so lights in it reach every object whatever set the object
    // asks for.
    mixer.Init(&aView, inst_bounds, inst_xform, point, cells,
               static_cast<cLight::LightSet>(inst_lightset | cLight::LIGHTSET_GLOBAL), debug_lights);
    if (cLightMixer::Mixer_ModulateEnable) {
        // Must come after Init, which resets both values, and before the first light, which is
        // ranked with them. The colour part tints ambient light, and w scales the other lights
        // that carry the modulate flag.
        const cVector modulation = ModulationAt(inst_bounds, inst_xform, point);
        mixer.ambientModulation = modulation;
        mixer.modulation = modulation.w;
    }

    // A pre-lit object has its world ambient baked in.
    const auto worldMask = localtype == LOCALLIGHT_DYNAMIC ? type_mask
                                                           : static_cast<cLight::TypeMask>(type_mask & ~cLight::eMASK_AMBIENT);
    // Limits the walk to the size of the table, so a list that loops back on itself still ends.
    u32 steps = 0;
    for (u32 i = world_lights.first_light; i < cLightSettings::kMaxLights && steps < cLightSettings::kMaxLights;
         i = world_lights.light[i].next, ++steps) {
        world_lights.light[i].MapMixerLight(mixer, worldMask);
    }
    bool effectLights = false;
    steps = 0;
    for (u32 i = fx_lights.first_light; i < cLightSettings::kMaxLights && steps < cLightSettings::kMaxLights;
         i = fx_lights.light[i].next, ++steps) {
        // The non-short-circuit form matters: with a logical or, the first effect light accepted
        // would keep the rest from being offered.
        effectLights |= fx_lights.light[i].MapMixerLight(mixer, type_mask);
    }

    // A pre-lit object gets no directional lights, only the ambient colour; MixLights then blacks
    // out every directional entry and returns a shadow level of 0.
    u32 maxLights = localtype == LOCALLIGHT_PRELIT ? 0 : cSceneLights::kMaxDirectionalLights;
    if (cLightMixer::Mixer_MaxMixedLights != 0 && cLightMixer::Mixer_MaxMixedLights < maxLights) {
        maxLights = cLightMixer::Mixer_MaxMixedLights;
    }
    // A rim light needs at least one other light to take effect, and it is added after both tables
    // so that its fallback key is chosen from all of them.
    if (mixer.lights != 0 && mixer.rim_lights != 0 && cLightMixer::rim_enable) {
        mixer.AddRimLight();
    }
    mixer.PartitionLights();
    mixer.MixLights(lights, shadow_dir, shadow_level, maxLights);

    // The x axis stands for the whole object, so scaling is assumed to be uniform. The shadow
    // direction is not touched below and stays in world space in every case.
    const float length = inst_xform.xa.Length();
    const bool scaled = std::fabs(length - 1.0f) > kScaleTolerance;
    const u32 used = lights.m_NumDirectionalLights;
    switch (lightspace) {
    case eLIGHTSPACE_WORLD_SCALE_COMPENSATED:
        if (scaled) {
            // An object scaled by 2 gets directions of length 0.5, which cancels the factor in a
            // dot product with a vector stretched by 2.
            const float k = length != 0.0f ? 1.0f / length : 0.0f;
            for (u32 i = 0; i < used; ++i) {
                lights.m_DirectionalLight[i].direction *= k;
            }
        }
        break;
    case eLIGHTSPACE_MODEL: {
        cMatrix inverse = inst_xform.Invert4x3();
        // The inverse of a scale of 2 would shrink directions to half; normalising its axes leaves
        // only the rotation.
        if (scaled) {
            inverse.xa.Normalise();
            inverse.ya.Normalise();
            inverse.za.Normalise();
        }
        const cSceneLights world = lights;
        TransformLocalLights(lights, inverse, model_xform, world);
        break;
    }
    case eLIGHTSPACE_CAMERA: {
        const cSceneLights world = lights;
        TransformLocalLights(lights, aView.mRenderMat, model_xform, world);
        for (u32 i = 0; i < used; ++i) {
            // The sign of z is turned after the view transform, and only for the entries in use,
            // as the rest are zero.
            lights.m_DirectionalLight[i].direction.z = -lights.m_DirectionalLight[i].direction.z;
        }
        break;
    }
    default:
        break;
    }
    return effectLights;
}

void cLights::TransformLocalLights(cSceneLights& obj_lights, const cMatrix& world_to_obj, const cMatrix*,
                                   const cSceneLights& world_lights) {
    // Copies ambient, colours and counts unchanged; the loop then replaces only the directions.
    obj_lights = world_lights;
    // The count comes from the caller's data, so it is limited to the array size before it drives
    // the loop.
    const u32 count = world_lights.m_NumDirectionalLights < cSceneLights::kMaxDirectionalLights
                          ? world_lights.m_NumDirectionalLights
                          : cSceneLights::kMaxDirectionalLights;
    for (u32 i = 0; i < count; ++i) {
        cVector& direction = obj_lights.m_DirectionalLight[i].direction;
        direction = world_to_obj.ApplyAxes(world_lights.m_DirectionalLight[i].direction);
        direction.w = 0.0f;
    }
}
