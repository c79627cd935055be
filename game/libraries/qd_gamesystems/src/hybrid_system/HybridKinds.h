#pragma once
// The plugin kinds: fixed numbers below 132 that plugin seeds carry and code passes to
// HybridManager::GetpPlugin, with the registered name of the plugin type of each kind. This one table
// is the contract between the entity core, the plugin types and the entity types: a plugin type
// registers under its kind's name, an entity type's plugin table names kinds from here.
#include "platform/types.h"

enum eHybridPluginKind : u32 {
    ePLUGIN_ANIMATE = 0,
    ePLUGIN_GROPER = 1,
    ePLUGIN_BRISA = 2,
    ePLUGIN_RENDER = 3,
    ePLUGIN_RENDER_SKINNED = 4,
    ePLUGIN_RENDER_SKINNED_SUBORDINATE = 5,
    ePLUGIN_RENDER_SKINNED_SUBORDINATE_SIMPLE = 6,
    ePLUGIN_PHYSICS = 8,
    ePLUGIN_PHYSICS_FAKE = 9,
    ePLUGIN_AGENT = 10,
    ePLUGIN_COLLISION_MESH = 12,
    ePLUGIN_INFORMATION = 13,
    ePLUGIN_BASE_CAMERA = 15,
    ePLUGIN_AUDIO = 19,
    ePLUGIN_MUSIC = 20,
    ePLUGIN_AMBIENCE = 21,
    ePLUGIN_MIXER = 22,
    ePLUGIN_REVERB = 23,
    ePLUGIN_COLLISION_AUDIO = 24,
    ePLUGIN_NON_COMBAT = 28,
    ePLUGIN_REGION = 29,
    ePLUGIN_TRIGGER = 30,
    ePLUGIN_CHARACTER_AI = 33,
    ePLUGIN_SFX = 39,
    ePLUGIN_ANIM_MODEL = 40,
    ePLUGIN_LIGHT = 41,
    ePLUGIN_LIGHT_MODULATOR = 42,
    ePLUGIN_MODEL = 43,
    ePLUGIN_FLAMMABLE = 45,
    ePLUGIN_STATE_MANAGER = 49,
    ePLUGIN_STATE = 50,
    ePLUGIN_BLOOM = 52,
    ePLUGIN_BLOOM_RAY = 54,
    ePLUGIN_AGENT_ANIM_PLAYER = 58,
    ePLUGIN_LIP_SYNC = 63,
    ePLUGIN_FOG_MAP = 65,
    ePLUGIN_MULTI_RENDER = 68,
    ePLUGIN_GENERIC_CAMERA = 69,
    ePLUGIN_ANIM = 87,
    ePLUGIN_QUORVANE_RAIL_CAMERA = 89,
    ePLUGIN_DEBUG_TEXT = 92,
    ePLUGIN_HEAD_TRACKING = 106,
    ePLUGIN_FADE = 108,
    ePLUGIN_FOLLOWER = 123,
    ePLUGIN_VERLET = 128,
    ePLUGIN_CAMERA_COMMON = 131,
    ePLUGIN_KIND_LIMIT = 132,
};

struct HybridPluginKindName {
    eHybridPluginKind mKind;
    const char* mpName;  // the plugin type's registered name
    bool mbSimUpdate;     // the plugin type takes the per-step update (HasSimUpdate answers true)
    bool mbSeedDefaults;  // the plugin type has a seed-default function
};

inline constexpr HybridPluginKindName kHybridPluginKindNames[] = {
    {ePLUGIN_ANIMATE, "PluginAnimate", true, true},
    {ePLUGIN_GROPER, "PluginGroper", false, true},
    {ePLUGIN_BRISA, "PluginBrisa", true, true},
    {ePLUGIN_RENDER, "PluginRender", true, true},
    {ePLUGIN_RENDER_SKINNED, "PluginRenderSkinned", true, true},
    {ePLUGIN_RENDER_SKINNED_SUBORDINATE, "PluginRenderSkinnedSubordinate", false, true},
    {ePLUGIN_RENDER_SKINNED_SUBORDINATE_SIMPLE, "PluginRenderSkinnedSubordinateSimple", false, true},
    {ePLUGIN_PHYSICS, "PluginPhysics", true, true},
    {ePLUGIN_PHYSICS_FAKE, "PluginPhysicsFake", true, true},
    {ePLUGIN_AGENT, "PluginAgent", true, true},
    {ePLUGIN_COLLISION_MESH, "PluginCollisionMesh", false, false},
    {ePLUGIN_INFORMATION, "PluginInformation", true, false},
    {ePLUGIN_BASE_CAMERA, "PluginBaseCamera", false, false},
    {ePLUGIN_AUDIO, "PluginAudio", true, false},
    {ePLUGIN_MUSIC, "PluginMusic", false, false},
    {ePLUGIN_AMBIENCE, "PluginAmbience", true, false},
    {ePLUGIN_MIXER, "PluginMixer", false, true},
    {ePLUGIN_REVERB, "PluginReverb", false, false},
    {ePLUGIN_COLLISION_AUDIO, "PluginCollisionAudio", true, false},
    {ePLUGIN_NON_COMBAT, "PluginNonCombat", true, true},
    {ePLUGIN_REGION, "PluginRegion", true, true},
    {ePLUGIN_TRIGGER, "PluginTrigger", true, true},
    {ePLUGIN_CHARACTER_AI, "PluginCharacterAI", true, true},
    {ePLUGIN_SFX, "PluginSfx", false, false},
    {ePLUGIN_ANIM_MODEL, "cPluginAnimModel", true, false},
    {ePLUGIN_LIGHT, "cPluginLight", false, true},
    {ePLUGIN_LIGHT_MODULATOR, "cPluginLightModulator", true, true},
    {ePLUGIN_MODEL, "cPluginModel", true, true},
    {ePLUGIN_FLAMMABLE, "PluginFlammable", true, true},
    {ePLUGIN_STATE_MANAGER, "PluginStateManager", true, true},
    {ePLUGIN_STATE, "PluginState", false, true},
    {ePLUGIN_BLOOM, "cPluginBloom", true, true},
    {ePLUGIN_BLOOM_RAY, "cPluginBloomRay", true, true},
    {ePLUGIN_AGENT_ANIM_PLAYER, "PluginAgentAnimPlayer", false, false},
    {ePLUGIN_LIP_SYNC, "PluginLipSync", true, true},
    {ePLUGIN_FOG_MAP, "cPluginFogMap", false, true},
    {ePLUGIN_MULTI_RENDER, "PluginMultiRender", true, true},
    {ePLUGIN_GENERIC_CAMERA, "PluginGenericCamera", true, true},
    {ePLUGIN_ANIM, "PluginAnim", true, true},
    {ePLUGIN_QUORVANE_RAIL_CAMERA, "PluginQuorvaneRailCamera", false, true},
    {ePLUGIN_DEBUG_TEXT, "PluginDebugText", true, false},
    {ePLUGIN_HEAD_TRACKING, "PluginHeadTracking", false, false},
    {ePLUGIN_FADE, "PluginFade", true, true},
    {ePLUGIN_FOLLOWER, "PluginFollower", true, true},
    {ePLUGIN_VERLET, "PluginVerlet", true, true},
    {ePLUGIN_CAMERA_COMMON, "PluginCameraCommon", false, true},
};
static_assert(sizeof(kHybridPluginKindNames) / sizeof(kHybridPluginKindNames[0]) == 46);

// The registered name of a kind's plugin type, or null for a kind without one.
constexpr const char* HybridPluginNameOfKind(u32 kind) {
    for (const auto& entry : kHybridPluginKindNames) {
        if (entry.mKind == kind) {
            return entry.mpName;
        }
    }
    return nullptr;
}
