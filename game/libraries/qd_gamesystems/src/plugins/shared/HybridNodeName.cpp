/*
 * Formats an entity's node name from its type name and console address, cutting it to fit the
 * buffer.
 */
#include "plugins/shared/HybridNodeName.h"

#include <cstdio>

#include "hybrid_system/HybridManager.h"
#include "platform/console_memory.h"
#include "Common/PlatformTrace.h"

char* BuildHybridNodeName(char* out, u32 size, const Hybrid* entity, u32 addressOffset) {
    if (out == nullptr || size == 0) {
        return out;
    }
    const char* typeName = entity != nullptr ? gHybridManager.GetpHybridName(entity->mTypeID) : nullptr;
    u32 address = 0;
    if (entity != nullptr && Platform::IsConsoleMemory(entity, sizeof(Hybrid))) {
        address = Platform::ToConsoleAddress(entity);
    } else if (entity != nullptr) {
        // Only a test's host-memory entity gets here; a host pointer would not be a node name.
        PlatformTrace("BuildHybridNodeName - WARNING entity %s lies outside console memory; its node has address 0\n",
                      entity->mpEntityName != nullptr ? entity->mpEntityName : "?");
    }
    // The offset is added before formatting: address 0x82001000 with offset 2 ends in
    // "//82001002". A null entity with offset 0 gives "//00000000", and snprintf terminates the
    // text even when it is cut.
    std::snprintf(out, size, "%s//%08x", typeName != nullptr ? typeName : "", address + addressOffset);
    return out;
}
