#pragma once
// A reference to an entity by the hash of its name; it resolves once the entity exists.
#include "platform/types.h"

class Hybrid;

class HybridRef {
public:
    HybridRef() = default;

    // Points the reference at the entity of that name (resolved when the entity exists).
    void Register(const char* name);
    // Points it at an entity; null empties it.
    void Register(Hybrid* entity);
    void UnRegister();

    // The entity, or null while it does not exist (or the reference is empty).
    Hybrid* GetpHybrid() const;
    u32 GetHash() const { return mHash; }

    bool operator==(const HybridRef& other) const { return mHash == other.mHash; }

private:
    u32 mHash = 0;  // 0: empty
};

// The empty reference.
extern const HybridRef cHybridRef_Null;
