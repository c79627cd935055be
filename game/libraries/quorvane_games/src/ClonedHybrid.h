#pragma once
// One private copy of a named template entity of kind T (cHybridRender or cHybridBrisaEffect), held in
// place; the owner may write its matrix. The copy is linked into the entity manager's active list while
// it exists and destroyed through the manager. Main thread only.
#include <new>

#include "hybrid_reference/HybridRef.h"
#include "hybrid_system/HybridManager.h"

template <typename T>
class ClonedHybrid {
public:
    ClonedHybrid() = default;
    ~ClonedHybrid() { Destroy(); }
    ClonedHybrid(const ClonedHybrid&) = delete;
    ClonedHybrid& operator=(const ClonedHybrid&) = delete;

    // Copies the entity of that name; false when the name resolves to nothing or to another kind.
    bool Create(const char* name) {
        Destroy();
        HybridRef found;
        found.Register(name);
        return found.GetpHybrid() != nullptr && Create(found.GetpHybrid());
    }
    // Copies the entity when it is of kind T; false (and no copy) otherwise.
    bool Create(const Hybrid* source) {
        Destroy();
        if (source == nullptr || source->mTypeID != T::mBaseID) {
            return false;
        }
        static_cast<const T*>(source)->Clone(&m_Clone);
        gHybridManager.HybridLink(&m_Clone, &gHybridManager.mpHybridList[HybridManager::eLIST_ACTIVE]);
        m_Initialized = true;
        return true;
    }
    // Safe to call again.
    void Destroy() {
        if (!m_Initialized) {
            return;
        }
        gHybridManager.HybridDestroy(&m_Clone);
        // The manager ended the copy's lifetime; the member holds a plain entity again.
        new (static_cast<void*>(&m_Clone)) T();
        m_Initialized = false;
    }

    bool m_Initialized = false;
    T m_Clone;
};
