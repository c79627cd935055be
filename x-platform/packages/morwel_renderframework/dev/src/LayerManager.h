#pragma once
// Layer groups, as far as the framework's render poll registers materials in them.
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

    // The front-end material group.
    static constexpr const char* GROUP_DEFAULT_FE = "FE";
    // The miscellaneous material group.
    static constexpr const char* GROUP_DEFAULT_MISC = "MISC";

    // Registers a material drawing texture_id on the layer (group, offset, type) and answers the shader
    // core's material handle.
    static s16 _Register_Material(s32 texture_id, const char* layer, s16 offset, u32 unique_id, u32 flags, LayerType type,
                                  const char* shader_asset);
    // Releases a material registered here; the release result of the material registry.
    static s32 UnRegister_Material(s16& handle);
    // Recomputes the draw order of the layers and hands it to the shader core; once per rendered frame.
    static void UpdateLayerMapping();
};
