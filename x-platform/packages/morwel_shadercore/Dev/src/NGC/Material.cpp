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
    return static_cast<s16>(gMaterialCount++);
}

const EngineMaterialRecord* EngineMaterialManager::Get(s16 material) {
    return material >= 0 && static_cast<u32>(material) < gMaterialCount ? &gMaterials[material] : nullptr;
}

EngineMaterialRecord* EngineMaterialManager::GetEditable(s16 material) {
    return material >= 0 && static_cast<u32>(material) < gMaterialCount ? &gMaterials[material] : nullptr;
}

u32 EngineMaterialManager::MaterialCount() { return gMaterialCount; }

void EngineMaterialManager::Reset() { gMaterialCount = 0; }
