#pragma once
// Contact creation: one touching point pair of two parts becomes a solver contact of the simulation and
// an entry of the step's contact cache, which the contact callbacks read back by the contact's tag.
// Everything lives in the world's block; nothing allocates.
#include "kv/collision/PairHandlers.h"
#include "kv/physics/ContactGenerator.h"
#include "kv/physics/Simulation.h"

class KVPContactCallbackDispatcher;

// The contacts made in the current step: normal and both points of each, with two volume tags. Emptied
// at the start of every world step.
class KVPContactCache {
public:
    static constexpr u32 kFull = 0xFFFF;  // the index answered when nothing more fits

    static kv::ResourceDescriptor GetResourceDescriptor(u32 maxContacts);
    static KVPContactCache* Initialize(const kv::Resource& resource, u32 maxContacts);
    bool Release() { return true; }

    // The new entry's index, or kFull when the cache is full (nothing stored).
    u32 AddContact(const kv::physics::Vector3& normal, const kv::physics::Vector3& p1, const kv::physics::Vector3& p2,
                   u32 volumeTag1, u32 volumeTag2);
    void Clear() { m_numContacts = 0; }

    u32 m_maxContacts = 0;
    u32 m_numContacts = 0;
    kv::physics::Vector3* m_normals = nullptr;
    kv::physics::Vector3* m_p1 = nullptr;  // on the contact's body A
    kv::physics::Vector3* m_p2 = nullptr;  // on the contact's body B
    u32* m_volumeTag1s = nullptr;
    u32* m_volumeTag2s = nullptr;
};

namespace kv::physics {

// What the contact-creation step needs: the simulation's contact pool, the cache, and the mass-biasing
// ratio of every pair of part world indices.
class alignas(16) ContactCreator final : public ContactSink {
public:
    static ResourceDescriptor GetResourceDescriptor(u32 maxParts, u32 maxContacts);
    // Every ratio 1.0.
    static ContactCreator* Initialize(const Resource& resource, Simulation* simulation,
                                      KVPContactCallbackDispatcher* dispatcher, KVPContactCache* cache, u32 maxParts);
    bool Release() { return true; }

    // The ratio of parts i and j, in either order: the contact's body A gets ratio times its inverse mass
    // and inertia and its friction is divided by it. Indices at or past the part count are refused.
    float GetMassBiasingRatio(u32 i, u32 j) const;
    void SetMassBiasingRatio(u32 i, u32 j, float ratio);

    // One point pair of the pair's parts (p1 on A's volume, p2 on B's, normal n from A towards B): false
    // when nothing was created (a normal or point that is not finite, a part without a body, no free
    // contact). A static part A is swapped to body B so that the solver never sees a static body A.
    bool CreateContact(const Vector3& normal, const Vector3& p1, const Vector3& p2, const Pair& pair, u32 tagA,
                       u32 tagB) override;
    // CreateContact for each of count point pairs of one pair with one normal; the number created. The
    // pair's material, ratio and bodies' terms are worked out once for all of them.
    u32 CreateContacts(const Vector3& normal, const Vector3* p1, const Vector3* p2, u32 count, const Pair& pair,
                       u32 tagA, u32 tagB);

    Simulation* m_simulation = nullptr;
    KVPContactCallbackDispatcher* m_ContactDispatcher = nullptr;  // not used by the creation step
    KVPContactCache* m_contactCache = nullptr;
    u32 m_maxParts = 0;
    float* m_massBiasingRatios = nullptr;  // [min(i, j) + max(i, j) * m_maxParts]

private:
    static constexpr u32 kNoEntry = ~0u;
    // The ratios' place of parts i and j, kNoEntry for an index at or past the part count.
    u32 BiasEntry(u32 i, u32 j) const;
};

}  // namespace kv::physics
