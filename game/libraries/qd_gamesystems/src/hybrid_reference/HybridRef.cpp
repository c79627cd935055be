#include "hybrid_reference/HybridRef.h"

#include "Common/ELFHASH.h"
#include "hybrid_system/Hybrid.h"

constinit const HybridRef cHybridRef_Null;

void HybridRef::Register(const char* name) { mHash = name != nullptr ? ELFHASH::BuildHash(name) : 0; }

void HybridRef::Register(Hybrid* entity) { mHash = entity != nullptr ? entity->mEntityNameHash : 0; }

void HybridRef::UnRegister() { mHash = 0; }

Hybrid* HybridRef::GetpHybrid() const {
    return mHash != 0 ? HybridManager::GetpHybridFromEntityNameHash(mHash) : nullptr;
}
