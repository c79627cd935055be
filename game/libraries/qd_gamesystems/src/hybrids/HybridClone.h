#pragma once
// The first step of the template kinds' Clone: the destination, a constructed entity of kind T, becomes
// a fresh one in place, as its construct function makes it (after its own Create), with its type id.
#include <new>

template <typename T>
T* HybridCloneDestination(T* destination) {
    destination->Create();
    destination->~T();
    T* fresh = new (static_cast<void*>(destination)) T();
    fresh->mTypeID = T::mBaseID;
    return fresh;
}
