#include "Memory/cHeapManager.h"

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "framework/core/MemoryHandler/LocalAllocator.h"
#include "framework/core/MemoryHandler/NewOperators.h"

constinit cHeapManager cHeapManager::Singleton;

void cHeapManager::Init() {
    mInitialised = true;
    if (mSceneHeap != nullptr) return;
    auto* heap = new ("cHeapManager::SceneHeap")
        Morwel::LocalAllocator(kSceneHeapSize, "SceneHeap", 0, 128, 0, 0, Morwel::GlobalAllocator::GetSingleton());
    mSceneHeap = heap;
}

void cHeapManager::ResetForTests() {
    mInitialised = false;
    mSceneHeap = nullptr;
}
