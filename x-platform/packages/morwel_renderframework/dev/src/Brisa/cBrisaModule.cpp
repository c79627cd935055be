#include "Brisa/cBrisaModule.h"

#include "BrisaPlugins.h"
#include "BrisaRecords.h"
#include "BrisaSmallAlloc.h"
#include "BrisaTokenTables.h"
#include "Common/PlatformTrace.h"

cBrisaModule cBrisaModule::mSingleton;

int cBrisaModule::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    // The render data channel may have brought the allocator up already; its pieces stay.
    if (BrisaSmallAlloc::mpPages == nullptr && !BrisaSmallAlloc::Init(allocator, kSmallAllocMainSize, kSmallAllocGrowthSize)) {
        PlatformTrace("cBrisaModule::PreInit - WARNING no main page of %u bytes for the small allocator\n", kSmallAllocMainSize);
    }
    BrisaPrepareTables();
    BrisaParticleRecords::SetAllocator(allocator);
    cBrisaGeomPluginManager::mSingleton.AppInit(allocator);
    cBrisaPostProPluginManager::mSingleton.AppInit(allocator);
    return MODULE_DONE;
}

int cBrisaModule::PostDeInit() {
    cBrisaPostProPluginManager::mSingleton.AppDeInit();
    cBrisaGeomPluginManager::mSingleton.AppDeInit();
    BrisaParticleRecords::SetAllocator(nullptr);
    // The small allocator stays: the render data channel's pieces may outlive this call.
    mpAllocator = nullptr;
    return MODULE_DONE;
}

void cBrisaModule::ResetForTests() {
    BrisaSmallAlloc::mpPages = nullptr;
    BrisaSmallAlloc::DeInit();
    BrisaParticleRecords::SetAllocator(nullptr);
    cBrisaGeomPluginManager::mSingleton.AppDeInit();
    cBrisaPostProPluginManager::mSingleton.AppDeInit();
    mpAllocator = nullptr;
}
