/*
 * Turns touching point pairs into solver contacts and keeps a parallel record of each for the
 * callbacks. CreateContacts does the work and CreateContact is its one-point case: it checks the
 * input, works out the pair's shared terms, then takes a pool contact and a cache entry per point.
 * The cache index is generated into the contact, so a later reader can get from a contact back to
 * its normal and points. Cache and creator are each one caller-supplied block with their arrays
 * placed behind the object.
 */
#include "physics/ContactCreator.h"

#include <new>

#include "physics/KVPhysicsManager.h"

using kv::physics::Vector3;

namespace {

struct CacheLayout {
    u32 normals, p1, p2, tags1, tags2, size;
};

// GetResourceDescriptor and Initialize both call this, so the size asked for and the offsets used
// agree only when both get the same maxContacts. Each piece starts at the previous end rounded up
// to its alignment: with the end at 100, a 16-aligned piece starts at 112.
CacheLayout LayOutCache(u32 maxContacts) {
    CacheLayout l{};
    u32 offset = sizeof(KVPContactCache);
    const auto place = [&offset](u32 bytes, u32 alignment) {
        const u32 at = kv::SizeAlign(offset, alignment);
        offset = at + bytes;
        return at;
    };
    l.normals = place(maxContacts * u32{sizeof(Vector3)}, alignof(Vector3));
    l.p1 = place(maxContacts * u32{sizeof(Vector3)}, alignof(Vector3));
    l.p2 = place(maxContacts * u32{sizeof(Vector3)}, alignof(Vector3));
    l.tags1 = place(maxContacts * 4u, 4);
    l.tags2 = place(maxContacts * 4u, 4);
    l.size = kv::SizeAlign(offset, 16);
    return l;
}

// The ratio table starts here, behind the creator object; the size calculation and Initialize must
// use the same offset.
u32 RatiosOffset() { return kv::SizeAlign(sizeof(kv::physics::ContactCreator), 16); }

}  // namespace

kv::ResourceDescriptor KVPContactCache::GetResourceDescriptor(u32 maxContacts) {
    return {LayOutCache(maxContacts).size, 16};
}

KVPContactCache* KVPContactCache::Initialize(const kv::Resource& resource, u32 maxContacts) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    const CacheLayout l = LayOutCache(maxContacts);
    KVPContactCache* cache = new (base) KVPContactCache();
    cache->m_maxContacts = maxContacts;
    cache->m_normals = new (base + l.normals) Vector3[maxContacts];
    cache->m_p1 = new (base + l.p1) Vector3[maxContacts];
    cache->m_p2 = new (base + l.p2) Vector3[maxContacts];
    cache->m_volumeTag1s = new (base + l.tags1) u32[maxContacts]();
    cache->m_volumeTag2s = new (base + l.tags2) u32[maxContacts]();
    return cache;
}

u32 KVPContactCache::AddContact(const Vector3& normal, const Vector3& p1, const Vector3& p2, u32 volumeTag1,
                                u32 volumeTag2) {
    // The arrays are never grown. A full cache leaves its count and entries as they are, and the
    // caller still makes its contact, only tagged kFull.
    if (m_numContacts >= m_maxContacts) {
        return kFull;
    }
    const u32 k = m_numContacts++;
    m_normals[k] = normal;
    m_p1[k] = p1;
    m_p2[k] = p2;
    m_volumeTag1s[k] = volumeTag1;
    m_volumeTag2s[k] = volumeTag2;
    return k;
}

namespace kv::physics {

ResourceDescriptor ContactCreator::GetResourceDescriptor(u32 maxParts, u32) {
    ResourceDescriptor descriptor(RatiosOffset(), 16);
    descriptor += ResourceDescriptor(maxParts * maxParts * u32{sizeof(float)}, 16);
    return descriptor;
}

ContactCreator* ContactCreator::Initialize(const Resource& resource, Simulation* simulation,
                                           KVPContactCallbackDispatcher* dispatcher, KVPContactCache* cache,
                                           u32 maxParts) {
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    ContactCreator* creator = new (base) ContactCreator();
    creator->m_simulation = simulation;
    creator->m_ContactDispatcher = dispatcher;
    creator->m_contactCache = cache;
    creator->m_maxParts = maxParts;
    creator->m_massBiasingRatios = reinterpret_cast<float*>(base + RatiosOffset());
    for (u32 i = 0; i < maxParts * maxParts; ++i) {
        creator->m_massBiasingRatios[i] = 1.0f;
    }
    return creator;
}

u32 ContactCreator::BiasEntry(u32 i, u32 j) const {
    if (i >= m_maxParts || j >= m_maxParts) {
        return kNoEntry;
    }
    // The smaller index is the column and the larger the row, so both orders reach one entry: with
    // 100 parts, (7, 3) and (3, 7) both give 3 + 7 * 100 = 703. The other half of the square table
    // is not read.
    return (i < j ? i : j) + (i < j ? j : i) * m_maxParts;
}

float ContactCreator::GetMassBiasingRatio(u32 i, u32 j) const {
    const u32 entry = BiasEntry(i, j);
    return entry != kNoEntry ? m_massBiasingRatios[entry] : 1.0f;
}

// CreateContacts forms 1 / ratio from this value, so it must not be zero.
void ContactCreator::SetMassBiasingRatio(u32 i, u32 j, float ratio) {
    const u32 entry = BiasEntry(i, j);
    if (entry != kNoEntry) {
        m_massBiasingRatios[entry] = ratio;
    }
}

bool ContactCreator::CreateContact(const Vector3& n, const Vector3& p1, const Vector3& p2, const Pair& pair, u32 tagA,
                                   u32 tagB) {
    return CreateContacts(n, &p1, &p2, 1, pair, tagA, tagB) == 1;
}

u32 ContactCreator::CreateContacts(const Vector3& n, const Vector3* p1, const Vector3* p2, u32 count, const Pair& pair,
                                   u32 tagA, u32 tagB) {
    if (count == 0 || !math::fpu::IsValid(n)) {
        return 0;
    }
    RigidBody* bA = pair.m_partA->m_body;
    RigidBody* bB = pair.m_partB->m_body;
    // A part whose assembly never got bodies takes no part in the step.
    if (bA == nullptr || bB == nullptr) {
        return 0;
    }
    // The pair's material, ratio and bodies' terms hold for all its points: nothing below changes them.
    Material m = CombineMaterials(*pair.m_partA->m_material, *pair.m_partB->m_material);
    if (KVPhysicsManager::ZeroFriction(pair)) {
        m.SetFriction(0.0f, 0.0f);
    }
    const u32 entry = BiasEntry(pair.m_partA->m_worldIndex, pair.m_partB->m_worldIndex);
    const float r = entry != kNoEntry ? m_massBiasingRatios[entry] : 1.0f;
    // Divided here rather than kept in a second table: a table of reciprocals beside the ratios cost a
    // cache line of its own for every pair, and 1 / r is the same bits wherever it is formed.
    const float inverse = r == 1.0f ? 1.0f : 1.0f / r;
    const bool swapped = (bA->GetStateWord() & STATIC_BODY) != 0;
    // The ratio belongs to the unordered pair but acts on the contact's body A. After a swap that
    // is the second part's body, so the biased side changes with it.
    const Contact::PairTerms terms = swapped ? Contact::BiasedTerms(bB, bA, m.m_mus, m.m_mud, m.m_res, r, inverse)
                                             : Contact::BiasedTerms(bA, bB, m.m_mus, m.m_mud, m.m_res, r, inverse);
    const Vector3 reversed = -n;
    u32 made = 0;
    for (u32 i = 0; i < count; ++i) {
        if (!math::fpu::IsValid(p1[i]) || !math::fpu::IsValid(p2[i])) {
            continue;
        }
        // The pool contact is taken before the cache entry, so an exhausted pool leaves no entry
        // without a contact.
        Contact* c = m_simulation->GetFreeContact();
        if (c == nullptr) {
            continue;
        }
        if (swapped) {
            // A swap must turn everything together: points, tags and the normal, which has to keep
            // pointing from the contact's A to its B.
            const u32 k = m_contactCache->AddContact(reversed, p2[i], p1[i], tagB, tagA);
            c->GenerateFromTerms(terms, p2[i], p1[i], reversed, k);
        } else {
            const u32 k = m_contactCache->AddContact(n, p1[i], p2[i], tagA, tagB);
            c->GenerateFromTerms(terms, p1[i], p2[i], n, k);
        }
        ++made;
    }
    return made;
}

}  // namespace kv::physics
