#pragma once
// The light mixer: turns every light that touches one object into one ambient colour and at most four
// directional lights. Lights are slotted by mix group (key, fill, low, effect), one slot per group in the
// order the groups are first met; each slot becomes one directional light whose direction is the
// priority-weighted mean of its members' directions and whose colour sums the members' colours weighted by
// how well each agrees with that direction. A query runs, in this order: Init, the modulation values,
// cLight::MapMixerLight per light, AddRimLight, PartitionLights, MixLights. One static mixer serves every
// query and keeps its lights until the next Init. Fixed arrays and intrusive lists: nothing allocates.
// Main thread only.
#include "Maths/cBound.h"
#include "Maths/cMatrix.h"
#include "Maths/cVector.h"
#include "Visibility/Visibility.h"
#include "cLights.h"
#include "platform/types.h"

struct sRenderView;

// One light as the mixer sees it.
struct sMixerLight {
    cVector dir;      // unit, from the lit point towards the light; zero for ambient lights
    cVector diffuse;  // attenuated by distance; w 0
    float priority;   // brightness at the lit point after modulation
    float modulation;
    float shadow_level;
    float tag_length;  // 0 ambient, 4 directional, the distance for point lights, 8 rim; not used by mixing
    u32 flags;
    cLight::Type type;
    MixGroup mix_group;
    sMixerLight* next;
};

class cLightMixer {
public:
    static constexpr u32 kMaxLights = 128;
    static constexpr u32 kSlots = 4;

    // Fixed switches: only the behaviour with these values exists.
    static constexpr bool Mixer_MixGroups = true;
    static constexpr bool Mixer_SelectComplementary = true;
    static constexpr bool Mixer_BlendByDirection = true;
    static constexpr bool Mixer_ModulatePriority = true;
    static constexpr bool Mixer_ModulateEnable = true;
    static constexpr float Mixer_ShadowModulation = 1.0f;
    static constexpr u32 Mixer_MaxMixedLights = 0;  // no cap below the caller's
    static constexpr bool rim_enable = true;
    static constexpr bool rim_side_enable = true;
    static constexpr bool rim_eye_enable = false;

    void Init(const sRenderView* view, const cBound& bounds, const cMatrix& xform, const cVector& point,
              const Visibility::CellMask& cells, cLight::LightSet set, bool debug);

    // Copies the light into the next record (ignored once 128 are held) and files it by priority.
    void AddLight(const sMixerLight& light);
    // Before the first light of greater group or lower priority; equal ones keep their insertion order.
    static void InsertLight(sMixerLight*& list, sMixerLight* light);
    // The first rim light offered, placed relative to the camera and the key direction.
    void AddRimLight();
    void PartitionLights();
    bool PartitionLight(sMixerLight* light, bool flag);
    bool PartitionMostComplementary();
    void MixLight(cSceneLights& lights, u32 slot, cVector& shadow_dir, float& shadow_level, float& weight);
    void MixLights(cSceneLights& lights, cVector& shadow_dir, float& shadow_level, u32 max_mixed_lights);
    // True when the list is empty or its priorities never increase along it.
    static bool ValidatePriority(const sMixerLight* list);

    // Whether a world position lies in the object's bound grown by `radius` world units (model space).
    bool WithinReach(const cVector& position, float radius) const;

    cBound inst_bounds;
    cMatrix inst_xform;
    cMatrix inv_inst_xform;
    cVector lit_point;
    cVector ambient;
    bool debug_lights;
    // The first rim light offered.
    cVector rim_colour;
    cVector key_dir;
    float horiz_offset;
    float vert_offset;
    float rim_modulation;
    float rim_shadow_level;
    MixGroup rim_mix_group;
    u32 rim_flags;
    u32 rim_lights;  // rim lights offered
    Visibility::CellMask cellmask;
    cLight::LightSet lightset;
    float scale;  // length of inst_xform's x axis
    float inv_scale;
    u32 modulated_lights;
    float modulation;           // modulation factor at the lit point
    cVector ambientModulation;  // modulation colour at the lit point
    sMixerLight light[kMaxLights];
    sMixerLight* unmixed;
    sMixerLight* mixed[kSlots];
    u32 lights;
    u32 mixed_lights;
    const sRenderView* view;

    static cLightMixer mixer;
};
