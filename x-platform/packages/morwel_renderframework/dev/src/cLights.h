#pragma once
// The lights module ("Lights"): every light of the running level, and the per-object query that reduces
// the lights touching one object to what the hardware draws (an ambient colour and at most four
// directional lights, through the light mixer) with light modulators applied.
// - Two tables of 128 lights each: world lights (level data) and effect lights (the effects runtime).
//   A light is named by its index, 0 to 127; 0xFFFFFFFF means none. The lights in use and the free ones
//   are two lists threaded through `next`, both in ascending index order, so a query walks only lights
//   in use and a creation always takes the lowest free index.
// - Creators write the light set, local mask, modulation, shadow level and mix group straight into the
//   record GetLight returns, then call SetChanged(true). The frame driver clears the flag after a frame.
// - Colours are linear with full intensity at 2.0 (the hardware packs value x 127.5).
// - Fixed pools, no allocation after start-up. Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "ModuleSystem/iModule.h"
#include "NGC/SceneLights.h"
#include "Visibility/Visibility.h"
#include "platform/types.h"

class cLightMixer;
class cRillFileIdentifier;

enum LocalMaskType : s32 {
    LOCALMASK_OFF = 0,
    LOCALMASK_ON = 1,           // reaches only the cells of its mask
    LOCALMASK_WITH_RADIUS = 2,  // as ON; a directional light is also limited to its radius
};

enum MixGroup : s32 {
    MIXGROUP_KEY = 0,
    MIXGROUP_FILL = 1,
    MIXGROUP_LOW = 2,
    MIXGROUP_FX = 3,
};

class cLight {
public:
    enum Type : s32 {
        eNONE = 0,
        eDIRECTIONAL = 1,
        eAMBIENT = 2,
        ePOINT = 3,
        eRIM = 4,
        eLIMIT = 5,
    };
    // The mask bit of a type is 1 << type.
    enum TypeMask : u32 {
        eMASK_NONE = 0,
        eMASK_DIRECTIONAL = 2,
        eMASK_AMBIENT = 4,
        eMASK_POINT = 8,
        eMASK_RIM = 16,
        eMASK_ALL = 30,
    };
    enum LightSet : u32 {
        LIGHTSET_NONE = 0,
        LIGHTSET_GLOBAL = 1,
        LIGHTSET_PEOPLE = 2,
        LIGHTSET_CREATURE = 4,
        LIGHTSET_PROP = 8,
        LIGHTSET_GAMESHOW_CROWD = 16,
        LIGHTSET_TARGET = 32,
        LIGHTSET_ALL = 47,  // the crowd set is not part of it
    };
    enum Flags : u32 {
        eFLAG_SHADOW = 1,    // feeds the key-light direction and the shadow level
        eFLAG_MODULATE = 2,  // subject to light modulators
    };

    static constexpr u32 kNone = 0xFFFFFFFFu;

    // Colour 0, no type, no flags, modulation 0, shadow level 0.5, mask on and empty (so the light reaches
    // nothing until its creator gives it cells or switches the mask off), the effects' mix group. Direction,
    // position, size, falloff, offsets and light set keep their values.
    void Init();
    // Offers the light to the mixer; true when it was taken (a rim light: once it passes the filters).
    bool MapMixerLight(cLightMixer& mixer, TypeMask type_mask) const;

    cVector colour;     // linear RGB in x, y, z; w carried along
    cVector direction;  // directional and rim lights: towards the light
    cVector position;   // point lights and radius-limited directional lights
    float size;           // radius, world units
    float falloff_start;  // full intensity up to this distance
    float horiz_offset;   // rim lights, degrees
    float vert_offset;
    Type type;
    LightSet lightset;
    u32 flags;
    float modulation;  // 0 to 1: how far modulators act on the light
    float shadow_level;
    LocalMaskType localmask_type;
    Visibility::CellMask localmask;
    MixGroup mix_group;
    u32 next;  // next index of the list holding this record; kNone ends it
};

// One light table.
class cLightSettings {
public:
    static constexpr u32 kMaxLights = 128;

    cLightSettings();

    // No light in use; all 128 free in ascending order.
    void Reset();
    void DeInit() {}

    // The lowest free index, or kNone when the table is full.
    u32 CreateLight();
    // A handle not in use (destroyed before, never created) changes nothing.
    void DestroyLight(u32 handle);
    // The record (in use or not); null for a handle of 128 or more.
    cLight* GetLight(u32 handle) { return handle < kMaxLights ? &light[handle] : nullptr; }
    const cLight* GetLight(u32 handle) const { return handle < kMaxLights ? &light[handle] : nullptr; }

    // The setters change only what they name; a handle of 128 or more changes nothing.
    void SetLightType(u32 handle, cLight::Type type);
    void SetAmbientLight(u32 handle, const cVector& colour);
    void SetDirectionalLight(u32 handle, const cVector& colour, const cVector& direction, u32 flags);
    void SetPointLight(u32 handle, const cVector& colour, const cVector& position, float size, float falloff_start, u32 flags);
    void SetRimLight(u32 handle, const cVector& colour, const cVector& direction, float horiz_offset, float vert_offset,
                     u32 flags);

    // Links index into the list at its ascending place.
    void InsertLight(u32& head, u32 index);
    // Unlinks index; false (counted as not removed) when the list does not hold it.
    bool RemoveLight(u32& head, u32 index);

    cLight light[kMaxLights];
    u32 first_light;   // first in use
    u32 unused_light;  // first free
    u32 lights;        // in use
};

// A light modulator: an image laid on a rectangle in the world that tints and scales the lights of objects
// over or under it. The image stays its owner's; texels are bytes B, G, R, A.
class cLightModulator {
public:
    // The corner where both image coordinates are 0 and the world vectors spanned by the image's width and
    // height; the depth axis is the unit normal of u x v.
    void SetPos(const cVector& origin, const cVector& u, const cVector& v);
    // A texel byte b means min + b * (max - min) / 255.
    void SetRange(float min, float max);
    // The modulation colour at `point` (or at the centre of the bound placed by inst_xform): bilinear over
    // the texels, w from alpha; (0, 0, 0, -1) off the image. Writes the signed depth from the image plane.
    cVector GetModulationFactor(float& depth, float& near_edge, const cBound& inst_bounds, const cMatrix& inst_xform,
                                const cVector* point) const;
    // The rectangle drawn with its image (debugging).
    void DebugDraw(const sRenderView& view) const;

    cVector origin;
    cVector basis_u;
    cVector basis_v;
    cMatrix world_to_modmap;  // world point to (s, t, depth)
    float mod_base;
    float mod_scale;
    s32 width;   // texels
    s32 height;
    s32 pitch;   // bytes from row to row; negative for images stored bottom row first
    const u8* modmap;  // row 0
    float mod_width;   // |u|
    float mod_height;  // |v|
    cLightModulator* next;
};

// The samples of one side of the modulator planes: the nearest only.
class ModulationLevel {
public:
    // Keeps the sample of smallest depth (the first of equal depths).
    void Add(const cVector& colour, float depth, float near_edge);
    // The sample's colour and depth; (0, 0, 0, -1), depth 0 with none. near_edge is always 1.
    cVector BlendModulationLevel(float& depth, float& near_edge) const;

    cVector colour{0.0f, 0.0f, 0.0f, 0.0f};
    float depth = 0.0f;
    float near_edge = 1.0f;
    s32 count = 0;
};

// Two samples weighted by the other's depth, so the nearer weighs more; a when both depths are 0.
cVector BlendModulation(const cVector& a, float depth_a, const cVector& b, float depth_b);

// The modulator images' asset handler: it does nothing and is never registered, so no asset reaches it
// (the modulator plugin loads its images itself). Shaped like an asset handler; the asset registry sits
// above this package.
class cLightModulatorAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) { return true; }
    bool Relocate(void*, u32, const cRillFileIdentifier*) { return true; }
    bool Delocate(void*, u32, const cRillFileIdentifier*) { return true; }
    bool Init(void*, u32, const cRillFileIdentifier*) { return true; }
    bool DeInit(void*, u32, const cRillFileIdentifier*) { return true; }
};
extern cLightModulatorAssetHandler gLightModulatorAssetHandler;

struct sLightStatistics {
    u32 created_lights = 0;
    u32 destroyed_lights = 0;
    u32 max_lights = 0;          // the largest in-use count one table has reached
    u32 lights_overflow = 0;     // creations refused
    u32 lights_underflow = 0;    // destructions of handle cLight::kNone
    u32 lights_not_removed = 0;  // removals of an index not in the list
};

class cLights : public iModule {
public:
    enum eLightSpace : s32 {
        eLIGHTSPACE_WORLD = 0,
        eLIGHTSPACE_WORLD_SCALE_COMPENSATED = 1,
        eLIGHTSPACE_MODEL = 2,
        eLIGHTSPACE_CAMERA = 3,
        eLIGHTSPACE_LIMIT = 4,
    };
    enum LOCALLIGHT_TYPE : s32 {
        LOCALLIGHT_PRELIT = 0,   // no directional light, no world ambient
        LOCALLIGHT_DYNAMIC = 1,
    };

    static constexpr u32 kMaxModulators = 16;

    cLights();

    const char* GetpModuleName() const override { return "Lights"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    int PostDeInit() override;
    int Init() override;
    int DeInit() override;
    int RenderUpdate(sRenderScene& scene, const cTime& time) override;
    int Render(sRenderView& view, const cTime& time) override;

    // The lights of one object: ambient and at most four directional lights in `lightspace`, the key-light
    // direction and shadow level. inst_bounds is model space, inst_xform model to world; cellmask null means
    // every cell, lit_point null the bound's centre. True when an effect light was taken.
    bool FindLocalLights(const sRenderView& aView, cSceneLights& lights, cVector& shadow_dir, float& shadow_level,
                         const cBound& inst_bounds, const cMatrix& inst_xform, eLightSpace lightspace,
                         const Visibility::CellMask* cellmask, const cVector* lit_point, cLight::LightSet inst_lightset,
                         LOCALLIGHT_TYPE localtype, cLight::TypeMask type_mask, const cMatrix* model_xform,
                         bool debug_lights) const;
    // world_lights with every directional light's direction rotated by world_to_obj's 3x3 part.
    static void TransformLocalLights(cSceneLights& obj_lights, const cMatrix& world_to_obj, const cMatrix* model_xform,
                                     const cSceneLights& world_lights);
    void SetChanged(bool changed) { has_changed = changed; }

    // The lowest free modulator over the caller's pixels (which must outlive it); null when all sixteen are
    // in use. Its range is left as it was: the creator sets it.
    cLightModulator* CreateLightModulator(const cVector& origin, const cVector& u, const cVector& v, s32 width, s32 height,
                                          s32 pitch, const u8* pixels);
    // Null, or a modulator not in use, is ignored.
    void DestroyLightModulator(cLightModulator* modulator);
    // The modulation colour at a world point from every modulator in use: the nearest sample on each side
    // of the planes, the two sides blended by depth; (1, 1, 1, 1) when none covers the point.
    cVector ModulationAt(const cBound& inst_bounds, const cMatrix& inst_xform, const cVector& point) const;

    // Statistics, both tables together (they start at 0 and only grow).
    static inline sLightStatistics msStatistics{};

    // Debug switches, off.
    static inline bool show_debug = false;
    static inline bool debug_modulation = false;

    cLightSettings world_lights;
    cLightSettings fx_lights;
    bool enabled = false;
    cLightModulator light_modulator[kMaxModulators];
    cLightModulator* first_light_modulator = nullptr;
    cLightModulator* unused_light_modulator = nullptr;
    u32 light_modulators = 0;
    bool has_changed = false;
    s16 mDebugMaterial = -1;  // for modulator debug drawing

    static cLights Singleton;
};
