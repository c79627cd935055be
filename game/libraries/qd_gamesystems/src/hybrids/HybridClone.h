#pragma once
// The first step of the template kinds' Clone: the destination, a constructed entity of kind T, becomes
// a fresh one in place, as its construct function makes it (unrotated at the creation point, unnamed,
// links and flags cleared), with its type id. The render prop, the effect and the bonus node call the
// destination's Create first; the chip does not.
#include <new>

enum class HybridCloneCreate { eCall, eSkip };

template <typename T>
T* HybridCloneDestination(T* destination, HybridCloneCreate create = HybridCloneCreate::eCall) {
    if (create == HybridCloneCreate::eCall) {
        destination->Create();
    }
    destination->~T();
    T* fresh = new (static_cast<void*>(destination)) T();
    fresh->mTypeID = T::mBaseID;
    return fresh;
}
