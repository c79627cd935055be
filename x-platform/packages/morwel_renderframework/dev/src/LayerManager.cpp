#include "LayerManager.h"

#include "NGC/Material.h"

// Until layer groups exist every material sits on engine layer 0 and the identity draw order that the
// scene sets at each frame start stands.
s16 LayerManager::_Register_Material(s32 texture_id, const char*, s16, u32 unique_id, u32 flags, LayerType,
                                     const char* shader_asset) {
    return EngineMaterialManager::_Register_Material(texture_id, 0, unique_id, flags, shader_asset);
}

s32 LayerManager::UnRegister_Material(s16& handle) { return EngineMaterialManager::_UnRegister_Material(handle); }

void LayerManager::UpdateLayerMapping() {}
