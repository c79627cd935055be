#pragma once
// Layer groups. The shader core draws by engine layer (144 numbered layers) in the order of a remap
// table; every renderer registers its materials here under a named group, a layer offset inside the group
// and a layer type. Each distinct (group, offset, effective type) gets one engine layer, and once a frame
// UpdateLayerMapping orders them: opaque layers group by group, then the priority layers of all groups
// merged by offset, then transparent layers group by group; within a group by ascending offset.
// All tables are static (32 groups, 144 layer records); nothing allocates. Main thread only.
#include "platform/types.h"

class LayerManager {
public:
    enum LayerType : s32 {
        LT_NONE = -1,
        LT_OPAQUE = 0,
        LT_PRIORITY = 1,
        LT_TRANSPARENT = 2,
        LT_LIMIT = 3,
    };

    static constexpr u32 kMaxGroups = 32;
    static constexpr u32 kMaxLayers = 144;
    // Engine layers 0 to 142 are handed out; 143 never is (the shader core's invalid material sits there).
    static constexpr u16 kLastEngineLayer = 143;
    // RegisterLayer's answer when no layer record is left.
    static constexpr u16 kNoLayer = 0xFFFF;

    static constexpr const char* GROUP_DEFAULT_SHADOWMAP = "SHADOWMAP";
    static constexpr const char* GROUP_DEFAULT_BACKDROP = "BACKDROP";
    static constexpr const char* GROUP_DEFAULT_WORLD = "WORLD";
    static constexpr const char* GROUP_DEFAULT_PROPS = "PROPS";
    static constexpr const char* GROUP_DEFAULT_IN_WORLD_AVATARS = "IN_WORLD_AVATARS";
    static constexpr const char* GROUP_DEFAULT_SHADOW = "SHADOW";
    static constexpr const char* GROUP_DEFAULT_CHARS = "CHARS";
    static constexpr const char* GROUP_DEFAULT_FOG = "FOG";
    static constexpr const char* GROUP_DEFAULT_GLASS = "GLASS";
    static constexpr const char* GROUP_DEFAULT_FSFOG = "FSFOG";
    static constexpr const char* GROUP_DEFAULT_FE_AA = "FE_AA";
    static constexpr const char* GROUP_DEFAULT_FADE = "FADE";
    static constexpr const char* GROUP_DEFAULT_FXA = "FXA";
    static constexpr const char* GROUP_DEFAULT_FSFXA = "FSFXA";
    static constexpr const char* GROUP_DEFAULT_FX = "FX";
    static constexpr const char* GROUP_DEFAULT_FSFX = "FSFX";
    static constexpr const char* GROUP_DEFAULT_FX2 = "FX2";
    static constexpr const char* GROUP_DEFAULT_BLOOM = "BLOOM";
    static constexpr const char* GROUP_DEFAULT_DEBUG_GEOMETRY = "DEBUG_GEOMETRY";
    static constexpr const char* GROUP_DEFAULT_FE = "FE";
    static constexpr const char* GROUP_DEFAULT_MISC = "MISC";
    static constexpr const char* GROUP_DEFAULT_DEBUG = "DEBUG";
    static constexpr const char* GROUP_DEFAULT_FEDEBUG = "FEDEBUG";
    static constexpr const char* GROUP_DEFAULT_MSAA_DOWNSAMPLE = "MSAA_DOWNSAMPLE";

    struct LayerGroup;

    // One registered layer; its position in layer_map is its engine layer.
    struct LayerMap {
        LayerMap* next_layer;  // next in the group's list (also the free list's link)
        LayerGroup* group;
        s16 layer_offset;
        u16 engine_layer;
        LayerType type;  // as the registering caller asked
        s32 engine_order;  // draw position after the last mapping
    };

    struct LayerGroup {
        // The engine layer of the group's layer (offset, effective type), registered when absent;
        // kNoLayer when every layer record is in use.
        u16 RegisterLayer(s16 offset, LayerType type);
        // Removes the layer from the group's list and frees its record; a record not in the list changes nothing.
        void UnRegisterLayer(LayerMap* layer);

        char name[32];
        s32 index;
        s32 group_order;
        s32 layers;
        LayerType type_forced;  // LT_NONE: each layer keeps its asked type
        LayerMap* first_layer[LT_LIMIT];  // sorted by ascending offset
        LayerGroup* next_group;
        LayerMap* next_priority_layer;  // cursor and link of the priority merge
        LayerGroup* next_priority_group;
    };

    // Empties every table and registers the 24 default groups.
    static void Init();
    // The group of that name (exact), created when absent; null when 32 groups exist and the name is new.
    static LayerGroup* RegisterGroup(const char* name, LayerType type_forced);

    // Registers a material drawing texture_id on the layer (group `layer`, offset, type) and answers the
    // shader core's material handle; the invalid material handle when the group or layer cannot be had.
    static s16 _Register_Material(s32 texture_id, const char* layer, s16 offset, u32 unique_id, u32 flags, LayerType type,
                                  const char* shader_asset);
    // Releases a material and, when it was the last on its layer, the layer; the shader core's result.
    static s32 UnRegister_Material(s16& material);
    // Recomputes the draw order and hands it to the shader core; once per rendered frame.
    static void UpdateLayerMapping();

    // -1 when absent or name is null.
    static s32 GetGroupIndex(const char* name);
    static s32 GetGroups() { return groups; }
    // The index of the group that owned the engine layer at the last mapping; -1 when none.
    static s32 GetGroup(u16 engine_layer);
    // "( ? )" for an index outside the groups of the last mapping.
    static const char* GetGroupName(s32 index);

    static LayerMap layer_map[kMaxLayers];
    static LayerGroup group[kMaxGroups];
    static u8 layer_remap[kMaxLayers];  // draw position -> engine layer (0 to 142: unsigned)
    static LayerGroup* group_remap[kMaxLayers];  // engine layer -> group
    static s32 groups;
    static LayerGroup* first_group;
    static u16 assigned_layer;  // the next never-used engine layer
    static s32 remapped_groups;
    static LayerMap* free_layer;
    static s32 active_layers;
};
