/*
 * Turns requests for a group name, offset and type into engine layers, and rebuilds the draw order
 * from the groups' linked lists. Registering a material finds or creates the group, finds or
 * inserts the layer in one of its sorted lists, and only then asks the shader core for a material
 * on it. Releasing the last material of a layer puts its record on a free list for reuse.
 * UpdateLayerMapping walks the lists and fills the remap tables, so the lookups by engine layer
 * and group index answer as of the last mapping. Init drops every group and layer, so it has to
 * come before any registration.
 */
#include "LayerManager.h"

#include <cstring>

#include "NGC/Material.h"
#include "NGC/Scene.h"

LayerManager::LayerMap LayerManager::layer_map[kMaxLayers] = {};
LayerManager::LayerGroup LayerManager::group[kMaxGroups] = {};
u8 LayerManager::layer_remap[kMaxLayers] = {};
LayerManager::LayerGroup* LayerManager::group_remap[kMaxLayers] = {};
s32 LayerManager::groups = 0;
LayerManager::LayerGroup* LayerManager::first_group = nullptr;
u16 LayerManager::assigned_layer = 0;
s32 LayerManager::remapped_groups = 0;
// Head of the records given back, linked through next_layer; the record freed last is reused
// first.
LayerManager::LayerMap* LayerManager::free_layer = nullptr;
s32 LayerManager::active_layers = 0;

namespace {

// With forced set to LT_NONE the layers of the group choose their own type; any other value
// overrides what the caller asks.
struct DefaultGroup {
    const char* name;
    LayerManager::LayerType forced;
};

// In draw order among groups of one layer type.
constexpr DefaultGroup kDefaultGroups[] = {
    {LayerManager::GROUP_DEFAULT_SHADOWMAP, LayerManager::LT_OPAQUE},
    {LayerManager::GROUP_DEFAULT_BACKDROP, LayerManager::LT_OPAQUE},
    {LayerManager::GROUP_DEFAULT_WORLD, LayerManager::LT_NONE},
    {LayerManager::GROUP_DEFAULT_PROPS, LayerManager::LT_NONE},
    {LayerManager::GROUP_DEFAULT_IN_WORLD_AVATARS, LayerManager::LT_NONE},
    {LayerManager::GROUP_DEFAULT_SHADOW, LayerManager::LT_OPAQUE},
    {LayerManager::GROUP_DEFAULT_CHARS, LayerManager::LT_NONE},
    {LayerManager::GROUP_DEFAULT_FOG, LayerManager::LT_OPAQUE},
    {LayerManager::GROUP_DEFAULT_GLASS, LayerManager::LT_NONE},
    {LayerManager::GROUP_DEFAULT_FSFOG, LayerManager::LT_NONE},
    {LayerManager::GROUP_DEFAULT_FE_AA, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FADE, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FXA, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FSFXA, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FX, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FSFX, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FX2, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_BLOOM, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_DEBUG_GEOMETRY, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FE, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_MISC, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_DEBUG, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_FEDEBUG, LayerManager::LT_TRANSPARENT},
    {LayerManager::GROUP_DEFAULT_MSAA_DOWNSAMPLE, LayerManager::LT_NONE},
};
// Leaves 8 of the 32 group slots for names first met when a material registers.
static_assert(std::size(kDefaultGroups) == 24);

void ResetRecord(LayerManager::LayerMap& record) {
    record.engine_layer = 0;
    record.group = nullptr;
    record.layer_offset = 0;
    record.type = LayerManager::LT_NONE;
    record.next_layer = nullptr;
    record.engine_order = 0;
}

// For example, a layer asked as LT_OPAQUE in "FX" counts as transparent because that group forces
// it, while in "WORLD" it stays opaque.
LayerManager::LayerType EffectiveType(const LayerManager::LayerGroup& group, LayerManager::LayerType type) {
    return group.type_forced != LayerManager::LT_NONE ? group.type_forced : type;
}

// A type outside the three lists (a caller's bad value) files the layer as opaque.
s32 ListOf(LayerManager::LayerType type) {
    // Keeps the result a valid index into first_layer; LT_NONE (-1) fails the first test and so
    // ends up in the opaque list.
    return type >= LayerManager::LT_OPAQUE && type < LayerManager::LT_LIMIT ? type : LayerManager::LT_OPAQUE;
}

// The caller's position is advanced here, so the three passes of the mapping share one counter and
// leave no gaps between them.
void Place(LayerManager::LayerMap* layer, LayerManager::LayerGroup* group, u32& position) {
    LayerManager::layer_remap[position] = static_cast<u8>(layer->engine_layer);
    LayerManager::group_remap[layer->engine_layer] = group;
    layer->engine_order = static_cast<s32>(position);
    ++position;
}

}  // namespace

// The group slots need no clearing, since RegisterGroup fills every field of a slot when it hands
// it out.
void LayerManager::Init() {
    groups = 0;
    remapped_groups = 0;
    first_group = nullptr;
    assigned_layer = 0;
    active_layers = 0;
    free_layer = nullptr;
    for (LayerMap& record : layer_map) {
        ResetRecord(record);
    }
    for (LayerGroup*& owner : group_remap) {
        owner = nullptr;
    }
    for (const DefaultGroup& entry : kDefaultGroups) {
        RegisterGroup(entry.name, entry.forced);
    }
}

// For a name that already exists type_forced is ignored: _Register_Material passes LT_NONE, yet
// "FX" stays forced to transparent. The search comes before the capacity check, so known names are
// still found when the table is full.
LayerManager::LayerGroup* LayerManager::RegisterGroup(const char* name, LayerType type_forced) {
    if (name == nullptr) {
        return nullptr;
    }
    for (s32 i = 0; i < groups; ++i) {
        if (std::strcmp(group[i].name, name) == 0) {
            return &group[i];
        }
    }
    if (groups >= static_cast<s32>(kMaxGroups)) {
        return nullptr;
    }
    LayerGroup& created = group[groups];
    std::strncpy(created.name, name, sizeof created.name - 1);
    created.name[sizeof created.name - 1] = '\0';
    created.index = groups;
    created.group_order = 0;
    created.layers = 0;
    created.type_forced = type_forced;
    for (LayerMap*& head : created.first_layer) {
        head = nullptr;
    }
    created.next_group = nullptr;
    created.next_priority_layer = nullptr;
    created.next_priority_group = nullptr;
    if (first_group == nullptr) {
        first_group = &created;
    } else {
        // Appended at the end because list order is draw order among groups of one type; later
        // groups draw after the default ones.
        LayerGroup* last = first_group;
        while (last->next_group != nullptr) {
            last = last->next_group;
        }
        last->next_group = &created;
    }
    ++groups;
    return &created;
}

// The list is sorted, so the walk stops at the first larger offset, with before on the last
// smaller one. With offsets -2, 0 and 5, asking for 3 stops at 5 and inserts after 0, while asking
// for 0 returns the existing layer. The new record's group and type are left for
// _Register_Material to set.
u16 LayerManager::LayerGroup::RegisterLayer(s16 offset, LayerType type) {
    const s32 list = ListOf(EffectiveType(*this, type));
    LayerMap* before = nullptr;
    for (LayerMap* layer = first_layer[list]; layer != nullptr && layer->layer_offset <= offset; layer = layer->next_layer) {
        if (layer->layer_offset == offset) {
            return layer->engine_layer;
        }
        before = layer;
    }
    LayerMap* record = nullptr;
    // Freed records go first, so assigned_layer grows only when the free list is empty.
    if (free_layer != nullptr) {
        record = free_layer;
        free_layer = record->next_layer;
    } else if (assigned_layer < kLastEngineLayer) {
        record = &layer_map[assigned_layer++];
    } else {
        return kNoLayer;
    }
    ++active_layers;
    // The engine layer is the record's position in the table; it is set again here because
    // ResetRecord zeroed it when the record was freed.
    record->engine_layer = static_cast<u16>(record - layer_map);
    record->layer_offset = offset;
    if (before == nullptr) {
        record->next_layer = first_layer[list];
        first_layer[list] = record;
    } else {
        record->next_layer = before->next_layer;
        before->next_layer = record;
    }
    ++layers;
    return record->engine_layer;
}

void LayerManager::LayerGroup::UnRegisterLayer(LayerMap* record) {
    if (record == nullptr) {
        return;
    }
    // Follows the links rather than the records, so the head is removed like any other entry. The
    // list is chosen from record->type, which must therefore stay intact until the record is
    // unlinked.
    LayerMap** link = &first_layer[ListOf(EffectiveType(*this, record->type))];
    while (*link != nullptr && *link != record) {
        link = &(*link)->next_layer;
    }
    if (*link == nullptr) {
        return;
    }
    *link = record->next_layer;
    --layers;
    --active_layers;
    ResetRecord(*record);
    // Has to follow ResetRecord, which clears next_layer.
    record->next_layer = free_layer;
    free_layer = record;
}

s16 LayerManager::_Register_Material(s32 texture_id, const char* layer, s16 offset, u32 unique_id, u32 flags, LayerType type,
                                     const char* shader_asset) {
    LayerGroup* owner = RegisterGroup(layer, LT_NONE);
    if (owner == nullptr) {
        return EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    const u16 engineLayer = owner->RegisterLayer(offset, type);
    // Checked before the value is used as an index, since kNoLayer lies far outside layer_map.
    if (engineLayer == kNoLayer) {
        return EngineMaterialManager::INVALID_MATERIAL_HANDLE;
    }
    LayerMap& record = layer_map[engineLayer];
    // UnRegister_Material frees a layer only through record.group, and UnRegisterLayer finds its
    // list through the type stored here.
    record.group = owner;
    record.layer_offset = offset;
    record.type = type;
    return EngineMaterialManager::_Register_Material(texture_id, engineLayer, unique_id, flags, shader_asset);
}

s32 LayerManager::UnRegister_Material(s16& material) {
    LayerMap* record = nullptr;
    // The layer is read while the material is still registered, before the release below.
    if (const EngineMaterial* entry = EngineMaterialManager::MaterialGetFromId(material); entry != nullptr) {
        const u32 engineLayer = entry->layer();
        // Layers never handed out have no record to free; 143 is always among them, as
        // assigned_layer stops there.
        if (engineLayer < assigned_layer) {
            record = &layer_map[engineLayer];
        }
    }
    const s32 released = EngineMaterialManager::_UnRegister_Material(material);
    // Other materials may share the layer, so it is given back only when the shader core counts
    // none left on it.
    if (released != 0 && record != nullptr && record->group != nullptr &&
        EngineMaterialManager::LayerMaterialCount[record->engine_layer] == 0) {
        record->group->UnRegisterLayer(record);
    }
    return released;
}

void LayerManager::UpdateLayerMapping() {
    // Positions that no layer takes keep their own number, and engine layers no longer in a list
    // lose their group, so GetGroup answers -1 for them.
    for (u32 i = 0; i < kMaxLayers; ++i) {
        layer_remap[i] = static_cast<u8>(i);
        group_remap[i] = nullptr;
    }
    u32 position = 0;
    for (LayerGroup* owner = first_group; owner != nullptr; owner = owner->next_group) {
        for (LayerMap* layer = owner->first_layer[LT_OPAQUE]; layer != nullptr; layer = layer->next_layer) {
            Place(layer, owner, position);
        }
    }
    // Priority layers of every group merged by offset; the earlier group wins a tie.
    LayerGroup* merging = nullptr;
    // Points at the link to fill next, which keeps the groups in first_group order; the tie rule
    // depends on that.
    LayerGroup** tail = &merging;
    for (LayerGroup* owner = first_group; owner != nullptr; owner = owner->next_group) {
        owner->next_priority_layer = owner->first_layer[LT_PRIORITY];
        owner->next_priority_group = nullptr;
        if (owner->next_priority_layer != nullptr) {
            *tail = owner;
            tail = &owner->next_priority_group;
        }
    }
    // Each round places the smallest offset under the groups' cursors. With A holding 1 and 5 and
    // B holding 1 and 3, the order is A1, B1, B3, A5: the strict comparison lets A win the tie,
    // and B is unlinked once its cursor runs out.
    while (merging != nullptr) {
        LayerGroup** best = &merging;
        for (LayerGroup** link = &merging; *link != nullptr; link = &(*link)->next_priority_group) {
            if ((*link)->next_priority_layer->layer_offset < (*best)->next_priority_layer->layer_offset) {
                best = link;
            }
        }
        LayerGroup* owner = *best;
        Place(owner->next_priority_layer, owner, position);
        owner->next_priority_layer = owner->next_priority_layer->next_layer;
        if (owner->next_priority_layer == nullptr) {
            *best = owner->next_priority_group;
        }
    }
    for (LayerGroup* owner = first_group; owner != nullptr; owner = owner->next_group) {
        for (LayerMap* layer = owner->first_layer[LT_TRANSPARENT]; layer != nullptr; layer = layer->next_layer) {
            Place(layer, owner, position);
        }
    }
    // A group created after this point has an index already, but GetGroupName answers "( ? )" for
    // it until the next mapping.
    remapped_groups = groups;
    Scene::SetLayerRemapTable(layer_remap, position);
}

// Searches the live table, so it also finds groups registered since the last mapping.
s32 LayerManager::GetGroupIndex(const char* name) {
    if (name == nullptr) {
        return -1;
    }
    for (s32 i = 0; i < groups; ++i) {
        if (std::strcmp(group[i].name, name) == 0) {
            return i;
        }
    }
    return -1;
}

s32 LayerManager::GetGroup(u16 engine_layer) {
    if (engine_layer >= kMaxLayers || group_remap[engine_layer] == nullptr) {
        return -1;
    }
    return group_remap[engine_layer]->index;
}

const char* LayerManager::GetGroupName(s32 index) {
    if (index < 0 || index >= remapped_groups) {
        return "( ? )";
    }
    return group[index].name;
}
