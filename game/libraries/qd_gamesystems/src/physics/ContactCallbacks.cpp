/*
 * Turns contacts between physics parts into listener calls. SendCallbackImmediate reports a
 * contact to both sides at once, while RecordContact keeps a touching pair as two mirrored nodes,
 * one in each part's list. EndOfStep drops the pairs not recorded since its previous run and
 * reports them as separated; RemoveContactsForPart drops a part's pairs without a report. Nodes
 * move between the part lists and one free list, and everything lives in a single memory block
 * whose layout GetResourceDescriptor and Initialize both compute.
 */
#include "physics/ContactCallbacks.h"

#include <new>

#include "hybrid_system/HybridManager.h"
#include "physics/KVPWorld.h"
#include "plugins/physics/PluginPhysics.h"

using kv::physics::Part;
using kv::physics::Vector3;

namespace {

cVector ToGame(const Vector3& v) { return cVector(v.x, v.y, v.z, 0.0f); }

// Stays squared to save the root: a velocity of (3, 0, 4) gives 25, so listeners must compare
// against squared limits.
float SpeedSquared(PluginPhysics* plugin) {
    cVector v;
    plugin->GetLinearVelocity(v);
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

PluginPhysics* PhysicsOf(const Hybrid* owner) {
    return owner != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(owner, ePLUGIN_PHYSICS)) : nullptr;
}

// Rounds the dispatcher's size up to a multiple of 16 for the nodes that follow it: a size of 72
// would put them at 80.
u32 NodesOffset() { return kv::SizeAlign(sizeof(KVPContactCallbackDispatcher), 16); }

}  // namespace

// [SECTION] Listeners

bool PhysicsListener::OnHybridImpact(Hybrid*, const cVector&, const cVector&, float, float, u32) { return true; }
bool PhysicsListener::OnSceneryImpact(const cVector&, const cVector&, float, u32, void*) { return true; }
bool PhysicsListener::OnSceneryImpact(const cVector&, const cVector&, float, u32, PhysicsKVListener::ContactInformation*) {
    return true;
}
void PhysicsListener::OnHybridSeparate(Hybrid*) {}

// Target and listener are kept as plain pointers and must outlive the binding, up to DeInit. The
// owner may be null, in which case no hybrid reference is registered.
void PhysicsKVListener::Init(KVEntity& target, PhysicsListener& listener, Hybrid* owner) {
    if (owner != nullptr) {
        m_HybridRef.Register(owner);
    }
    m_pTargetEntity = &target;
    m_pListener = &listener;
    m_bAttachedToTargetEntity = true;
    m_bIsInitialized = true;
}

void PhysicsKVListener::DeInit() {
    m_pTargetEntity = nullptr;
    m_pListener = nullptr;
    m_bAttachedToTargetEntity = false;
    m_bIsInitialized = false;
    m_HybridRef.UnRegister();
}

void PhysicsKVListener::ActualContactMade(ContactInformation& info) {
    // Contacts that arrive before Init or after DeInit are ignored.
    if (!m_bIsInitialized || m_pListener == nullptr) {
        return;
    }
    // The position is the point on the other body, and the normal is flipped for the second body:
    // a normal of (0, 1, 0) reaches body 1 as it is and body 2 as (0, -1, 0).
    const cVector position = ToGame(info.isBody1 ? info.pointOn2 : info.pointOn1);
    const cVector normal = ToGame(info.isBody1 ? info.normal : -info.normal);
    const float mySpeedSquared = info.pMe != nullptr ? SpeedSquared(info.pMe) : 0.0f;
    bool keep;
    if (info.pOtherHybrid == nullptr) {
        // A null other hybrid means scenery. The type of &info picks the ContactInformation
        // overload over the void pointer one.
        keep = m_pListener->OnSceneryImpact(position, normal, mySpeedSquared, info.otherCollisionFilter, &info);
    } else {
        const float otherSpeedSquared = info.pHim != nullptr ? SpeedSquared(info.pHim) : 0.0f;
        keep = m_pListener->OnHybridImpact(info.pOtherHybrid, position, normal, mySpeedSquared, otherSpeedSquared,
                                           info.otherCollisionFilter);
    }
    if (!keep) {
        info.rejectContact = true;
    }
}

void PhysicsKVListener::PotentialContactRemoved(ContactInformation& info) {
    // Separation from scenery is not reported, as there is no hybrid to name.
    if (m_bIsInitialized && m_pListener != nullptr && info.pOtherHybrid != nullptr) {
        m_pListener->OnHybridSeparate(info.pOtherHybrid);
    }
}

// [SECTION] Dispatcher

kv::ResourceDescriptor KVPContactCallbackDispatcher::GetResourceDescriptor(u32 maxParts, u32 maxPairs) {
    // A pair takes two nodes and Initialize doubles the pair limit, hence the four: a maxPairs of
    // 100 gives a limit of 200 pairs and 400 nodes.
    const u32 nodes = 4 * maxPairs * u32{sizeof(Node)};
    const u32 lists = kv::SizeAlign(NodesOffset() + nodes, alignof(Node*)) + maxParts * u32{sizeof(Node*)};
    return {kv::SizeAlign(lists, 16), 16};
}

KVPContactCallbackDispatcher* KVPContactCallbackDispatcher::Initialize(const kv::Resource& resource, u32 maxParts,
                                                                       u32 maxPairs) {
    // The block must be at least as large and as aligned as GetResourceDescriptor asked for with
    // the same two limits; the offsets below repeat its sums, so a change to one needs the same
    // change in the other.
    u8* base = static_cast<u8*>(resource.GetMemoryResource());
    if (base == nullptr) {
        return nullptr;
    }
    auto* dispatcher = new (base) KVPContactCallbackDispatcher();
    dispatcher->m_maxParts = maxParts;
    dispatcher->m_maxPairs = 2 * maxPairs;
    dispatcher->m_nodeData = new (base + NodesOffset()) Node[2 * dispatcher->m_maxPairs];
    dispatcher->m_partLists = reinterpret_cast<Node**>(
        base + kv::SizeAlign(NodesOffset() + 4 * maxPairs * u32{sizeof(Node)}, alignof(Node*)));
    // The two calls belong together: one empties the part lists, the other puts all the nodes in
    // the free list. From then on used and free nodes add up to twice m_maxPairs.
    dispatcher->InitPartLists();
    dispatcher->InitFreeList();
    return dispatcher;
}

void KVPContactCallbackDispatcher::InitPartLists() {
    for (u32 i = 0; i < m_maxParts; ++i) {
        m_partLists[i] = nullptr;
    }
    m_usedNodeCount = 0;
}

void KVPContactCallbackDispatcher::InitFreeList() {
    const u32 count = 2 * m_maxPairs;
    m_freeList = nullptr;
    // Builds the list from the back so that node 0 is handed out first. The test comes before the
    // decrement, which keeps the unsigned index from wrapping and runs no pass for a count of 0.
    for (u32 i = count; i-- > 0;) {
        m_nodeData[i] = Node{m_freeList, nullptr, nullptr, 0};
        m_freeList = &m_nodeData[i];
    }
    m_freeNodeCount = count;
}

// The caller must already have taken the node out of its part list, because its next link is
// overwritten here.
void KVPContactCallbackDispatcher::FreeNode(Node* node) {
    node->own = nullptr;
    node->other = nullptr;
    node->flags = 0;
    node->next = m_freeList;
    m_freeList = node;
    --m_usedNodeCount;
    ++m_freeNodeCount;
}

u32 KVPContactCallbackDispatcher::FilterOf(const Part* part) const {
    if (m_world == nullptr) {
        return 0;
    }
    const kv::physics::Assembly* assembly = m_world->GetAssemblyOfPart(part->m_worldIndex);
    return assembly != nullptr ? assembly->m_groupID : 0;
}

// Parts 3 and 7 touching give list 3 a node pointing to 7 and list 7 one pointing to 3. The result
// is false when a world index is outside the lists or no free node is left.
bool KVPContactCallbackDispatcher::RecordContact(Part& a, Part& b) {
    if (a.m_worldIndex >= m_maxParts || b.m_worldIndex >= m_maxParts) {
        return false;
    }
    Part* sides[2] = {&a, &b};
    for (u32 s = 0; s < 2; ++s) {
        bool found = false;
        for (Node* node = m_partLists[sides[s]->m_worldIndex]; node != nullptr; node = node->next) {
            if (node->other == sides[1 - s]) {
                // A known pair is only marked again, so several contacts between the same two
                // parts in one step use no further nodes.
                node->flags |= Node::kSeen;
                found = true;
                break;
            }
        }
        if (found) {
            continue;
        }
        if (m_freeList == nullptr) {
            return false;
        }
        Node* node = m_freeList;
        m_freeList = node->next;
        --m_freeNodeCount;
        ++m_usedNodeCount;
        *node = Node{m_partLists[sides[s]->m_worldIndex], sides[s], sides[1 - s], Node::kSeen};
        m_partLists[sides[s]->m_worldIndex] = node;
    }
    return true;
}

void KVPContactCallbackDispatcher::SendCallbackImmediate(const Vector3& normal, const Vector3& pointOn1,
                                                         const Vector3& pointOn2, Part* part1, Part* part2, u32 tag1,
                                                         u32 tag2) {
    // A part without user data has no owner; the other side then sees a null hybrid and treats the
    // contact as scenery.
    Hybrid* h1 = static_cast<Hybrid*>(part1->m_userData);
    Hybrid* h2 = static_cast<Hybrid*>(part2->m_userData);
    PluginPhysics* plugin1 = PhysicsOf(h1);
    PluginPhysics* plugin2 = PhysicsOf(h2);
    PhysicsKVListener::ContactInformation info;
    info.normal = normal;
    info.pointOn1 = pointOn1;
    info.pointOn2 = pointOn2;
    if (plugin1 != nullptr) {
        info.isBody1 = true;
        info.pOtherHybrid = h2;
        info.pMe = plugin1;
        info.pHim = plugin2;
        // The upper 24 bits come from the other part's assembly group and the low 8 from its tag:
        // group 0x12345678 with tag 0x05 gives 0x12345605.
        info.otherCollisionFilter = (FilterOf(part2) & 0xFFFFFF00u) | (tag2 & 0xFFu);
        if (plugin1->m_PhysicsKVListener.IsInitialized()) {
            plugin1->m_PhysicsKVListener.ActualContactMade(info);
        }
    }
    if (plugin2 != nullptr) {
        // The same record is reused with the roles swapped, so a new field that differs by side
        // has to be set in both blocks.
        info.isBody1 = false;
        info.pOtherHybrid = h1;
        info.pMe = plugin2;
        info.pHim = plugin1;
        info.otherCollisionFilter = (FilterOf(part1) & 0xFFFFFF00u) | (tag1 & 0xFFu);
        if (plugin2->m_PhysicsKVListener.IsInitialized()) {
            plugin2->m_PhysicsKVListener.ActualContactMade(info);
        }
    }
}

void KVPContactCallbackDispatcher::EndOfStep() {
    for (u32 p = 0; p < m_maxParts; ++p) {
        Node** link = &m_partLists[p];
        while (*link != nullptr) {
            Node* node = *link;
            const bool seen = (node->flags & Node::kSeen) != 0;
            // Clearing the mark means the pair must be recorded again before the next call to
            // survive it. A pair recorded in step 1 but not in step 2 passes the first call and is
            // removed by the second.
            node->flags &= ~Node::kSeen;
            if (seen) {
                link = &node->next;
                continue;
            }
            // Each pair is told once, from the side with the lower world index: an order from indices,
            // the same wherever the parts live.
            if (node->own->m_worldIndex < node->other->m_worldIndex) {
                Part* sides[2] = {node->own, node->other};
                Hybrid* owners[2] = {static_cast<Hybrid*>(sides[0]->m_userData),
                                     static_cast<Hybrid*>(sides[1]->m_userData)};
                PluginPhysics* plugins[2] = {PhysicsOf(owners[0]), PhysicsOf(owners[1])};
                // Only the roles and the other hybrid are filled in: a separation has no contact
                // points or normal to pass on.
                PhysicsKVListener::ContactInformation info;
                for (u32 s = 0; s < 2; ++s) {
                    if (plugins[s] == nullptr || !plugins[s]->m_PhysicsKVListener.IsInitialized()) {
                        continue;
                    }
                    info.isBody1 = s == 0;
                    info.pMe = plugins[s];
                    info.pHim = plugins[1 - s];
                    info.pOtherHybrid = owners[1 - s];
                    // The walk still holds this node and the link to it, so a listener must not
                    // call RemoveContactsForPart from here.
                    plugins[s]->m_PhysicsKVListener.PotentialContactRemoved(info);
                }
            }
            *link = node->next;
            // The list has to skip the node before this call, which reuses its next link for the
            // free list.
            FreeNode(node);
        }
    }
}

// The part must still have the world index its contacts were recorded under, as that index finds
// its list.
void KVPContactCallbackDispatcher::RemoveContactsForPart(Part& part) {
    if (part.m_worldIndex >= m_maxParts) {
        return;
    }
    Node* node = m_partLists[part.m_worldIndex];
    m_partLists[part.m_worldIndex] = nullptr;
    while (node != nullptr) {
        // Read before FreeNode points the node into the free list.
        Node* next = node->next;
        const u32 otherIndex = node->other->m_worldIndex;
        if (otherIndex < m_maxParts) {
            for (Node** link = &m_partLists[otherIndex]; *link != nullptr; link = &(*link)->next) {
                // The mirrored node in the other part's list has to go too, or it would keep
                // pointing at the removed part. RecordContact searches before it adds, so there is
                // at most one and the search can stop.
                if ((*link)->other == &part) {
                    Node* twin = *link;
                    *link = twin->next;
                    FreeNode(twin);
                    break;
                }
            }
        }
        FreeNode(node);
        node = next;
    }
}
