#include "NGC/Material.h"

#include "Common/PlatformTrace.h"

namespace {

// Registrations are few (one per renderer set-up), so a short table serves until materials are built.
constexpr u32 kTableSize = 256;
EngineMaterialRecord gMaterials[kTableSize];
u32 gMaterialCount = 0;

}  // namespace

s16 EngineMaterialManager::_Register_Material(u32 texture, u16 engineLayer, u32 uniqueId, u32 flags, const char*) {
    if (gMaterialCount == kTableSize) {
        PlatformTrace("EngineMaterialManager::_Register_Material - WARNING material table full\n");
        return INVALID_MATERIAL_HANDLE;
    }
    gMaterials[gMaterialCount] = EngineMaterialRecord{texture, engineLayer, uniqueId, flags};
    ++gMaterialCount;
    MaterialList_HWM = static_cast<s32>(gMaterialCount);
    return static_cast<s16>(gMaterialCount - 1);
}

const EngineMaterialRecord* EngineMaterialManager::Get(s16 material) {
    return material >= 0 && static_cast<u32>(material) < gMaterialCount ? &gMaterials[material] : nullptr;
}

EngineMaterialRecord* EngineMaterialManager::GetEditable(s16 material) {
    return material >= 0 && static_cast<u32>(material) < gMaterialCount ? &gMaterials[material] : nullptr;
}

u32 EngineMaterialManager::MaterialCount() { return gMaterialCount; }

void EngineMaterialManager::Reset() {
    gMaterialCount = 0;
    MaterialList_HWM = 0;
}

s32 EngineMaterialManager::MaterialList_HWM = 0;
float EngineMaterialManager::GlobalMipmapBias = 0.0f;
float EngineMaterialManager::GlobalQBias = 0.0f;
