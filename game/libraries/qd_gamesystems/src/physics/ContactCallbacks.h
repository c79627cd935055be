#pragma once
// Contacts reported to entities. After a step's solve the world walks the simulation's contact spies
// and hands each pushing contact, once per consecutive body pair, to the physics plugins of both
// sides; each plugin's listener turns it into an impact call. Main thread only, inside the step.
#include "Maths/cVector.h"
#include "hybrid_reference/HybridRef.h"
#include "kv/core/resource/ResourceDescriptor.h"
#include "kv/physics/Assembly.h"

class Hybrid;
class KVEntity;
class KVPWorld;
class PluginPhysics;
class PhysicsListener;

class PhysicsKVListener {
public:
    struct ContactInformation {
        PluginPhysics* pMe = nullptr;
        PluginPhysics* pHim = nullptr;       // null when the other side has no physics plugin
        Hybrid* pOtherHybrid = nullptr;      // null for scenery without an owner
        u32 otherCollisionFilter = 0;        // the other body's filter word, low byte from its volume tag
        bool rejectContact = false;
        bool isBody1 = false;
        kv::physics::Vector3 normal;
        kv::physics::Vector3 pointOn1;
        kv::physics::Vector3 pointOn2;
    };

    PhysicsKVListener() = default;
    virtual ~PhysicsKVListener() { m_HybridRef.UnRegister(); }
    PhysicsKVListener(const PhysicsKVListener&) = delete;
    PhysicsKVListener& operator=(const PhysicsKVListener&) = delete;

    void Init(KVEntity& target, PhysicsListener& listener, Hybrid* owner);
    void DeInit();
    bool IsInitialized() const { return m_bIsInitialized; }

    void ActualContactMade(ContactInformation& info);
    void PotentialContactRemoved(ContactInformation& info);

    HybridRef m_HybridRef;
    bool m_bAttachedToTargetEntity = false;
    bool m_bIsInitialized = false;
    KVEntity* m_pTargetEntity = nullptr;
    PhysicsListener* m_pListener = nullptr;
};

// What an entity with a body hears of its contacts; every call answers whether to keep the contact
// (the solve is already done: a refusal only marks the record).
class PhysicsListener {
public:
    virtual ~PhysicsListener() = default;
    virtual bool OnHybridImpact(Hybrid* other, const cVector& position, const cVector& normal, float mySpeedSquared,
                                float otherSpeedSquared, u32 otherFilter);
    // The older scenery call with a foreign event record; nothing calls it.
    virtual bool OnSceneryImpact(const cVector& position, const cVector& normal, float speedSquared, u32 filter,
                                 void* legacyEvent);
    virtual bool OnSceneryImpact(const cVector& position, const cVector& normal, float mySpeedSquared, u32 otherFilter,
                                 PhysicsKVListener::ContactInformation* info);
    virtual void OnHybridSeparate(Hybrid* other);
};

class KVPContactCallbackDispatcher {
public:
    struct Node {
        static constexpr u32 kSeen = 0x80000000u;
        Node* next = nullptr;
        kv::physics::Part* own = nullptr;
        kv::physics::Part* other = nullptr;
        u32 flags = 0;
    };

    static kv::ResourceDescriptor GetResourceDescriptor(u32 maxParts, u32 maxPairs);
    static KVPContactCallbackDispatcher* Initialize(const kv::Resource& resource, u32 maxParts, u32 maxPairs);
    bool Release() { return true; }

    // Delivers one contact to both sides' listeners at once.
    void SendCallbackImmediate(const kv::physics::Vector3& normal, const kv::physics::Vector3& pointOn1,
                               const kv::physics::Vector3& pointOn2, kv::physics::Part* part1,
                               kv::physics::Part* part2, u32 tag1, u32 tag2);
    // Nodes not seen again this step: both sides hear of the separation and the nodes are freed.
    void EndOfStep();
    void RemoveContactsForPart(kv::physics::Part& part);
    void ResetContactCount() {}

    // Records a contact between two parts in both parts' lists, marked seen; false when no node is free.
    // The world delivers contacts at once and records none; this is the deferred form's entry.
    bool RecordContact(kv::physics::Part& a, kv::physics::Part& b);

    Node* m_nodeData = nullptr;
    Node* m_freeList = nullptr;
    Node** m_partLists = nullptr;
    u32 m_maxPairs = 0;  // twice the world's pair count
    u32 m_maxParts = 0;
    u32 m_usedNodeCount = 0;
    u32 m_freeNodeCount = 0;
    const KVPWorld* m_world = nullptr;  // filter words of the parts' assemblies

private:
    void InitPartLists();
    void InitFreeList();
    void FreeNode(Node* node);
    u32 FilterOf(const kv::physics::Part* part) const;
};
