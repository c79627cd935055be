#include "storage_system/StorageSystem.h"

#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"
#include "modules/Storage/Icon.h"
#include "modules/Storage/Localisation.h"
#include "rev/REVInterface.h"

namespace NStorage {

namespace {
constexpr u16 kTickPriority = 0x8000;
}

void System::Init() {
    Morwel::GlobalAllocator* main = Morwel::GlobalAllocator::GetSingleton();
    mStorageHeap = new ("StorageSystem::Static::MISC")
        Morwel::LocalAllocator(kStorageHeapSize, "StorageSystemsHeap", 0, 0, 0, 0, main);
    mLibraryHeap = new ("StorageSystem::Static::MISC") Morwel::LocalAllocator(kLibraryHeapSize, "VCHeap", 0, 0, 0, 0, main);
    Morwel::MEMCARD::gStorageSystemAllocator = mStorageHeap;
    Morwel::MEMCARD::gVCAllocator = mLibraryHeap;
    new ("StorageSystem::Init::Localisation") Morwel::MEMCARD::Localisation();
    new ("StorageSystem::Init::Icon") Morwel::MEMCARD::Icon();
    LinkMsg(KVS::iMsgGSCRunningTick, KVS::kFormatUInt32, kTickPriority);
    mInitialised = true;
}

void System::HandleEvents(KVS::CMsg& msg) {
    if (KVS::iMsgGSCRunningTick == msg.Id) SimUpdate();
}

s32 System::SimUpdate() {
    if (m_pVellicGame != nullptr && m_pVellicGame->m_Memcard != nullptr) m_pVellicGame->Update();
    return 0;
}

const char16_t* PlatformLocaleGetStrCallback(u32 messageNumber) {
    return Morwel::MEMCARD::xPlatformLocaleGetStrCallback(static_cast<int>(messageNumber));
}

void ForgetStorageForTests() {
    Morwel::MEMCARD::Localisation::s_pSingleton = nullptr;
    Morwel::MEMCARD::Icon::s_pSingleton = nullptr;
    Morwel::MEMCARD::gStorageSystemAllocator = nullptr;
    Morwel::MEMCARD::gVCAllocator = nullptr;
    Morwel::MEMCARD::pCreateInstanceMutex = nullptr;
    VellicIface::gInstance = nullptr;
    Vellic::gInterface = nullptr;
}

}  // namespace NStorage
