/*
 * Delivers named messages to the handlers linked to them. RegisterMsg finds or creates the record
 * for a name and stores it in the caller's CEventId, LinkMsg adds a node to that record's ring of
 * links, and _SendMsg walks the ring in priority order. Unlinking during a send only blanks the
 * node's handler; the outermost send frees such nodes when it ends. Records, nodes and name copies
 * belong to one MessageSystem, built on first use.
 */
#include "framework/core/EventHandler/EventHandler.h"

#include <cstring>
#include <new>

#include "Common/PlatformTrace.h"
#include "framework/core/EventHandler/FrameworkMessages.h"
#include "framework/core/containers/HashTable.h"
#include "framework/core/memory/FastPoolAllocator.h"
#include "framework/core/memory/FrameworkHeap.h"
#include "framework/core/memory/LocalHeap.h"

namespace KVS {

namespace {

using Morwel::Framework::LocalHeap;
using Morwel::Framework::PoolAllocatorWrapper;
using Morwel::Framework::SpecialPoolAllocatorWrapper;
using RegistryTable = Morwel::Framework::HashTable<const char*, CRegisteredMsgs, Morwel::Framework::TextHash,
                                                   Morwel::Framework::TextEqual, SpecialPoolAllocatorWrapper>;

// The registry's storage, carved from the global heap the first time a message is registered or linked.
struct MessageSystem {
    explicit MessageSystem(Zeph::Allocator::ITaggedAllocator& heap)
        : recordPool(kMaxRegisteredMsgs, sizeof(RegistryTable::Node), "KVS::pRMsgs::Records", heap),
          registry(recordPool, kMaxRegisteredMsgs),
          linkPool(kMaxLinkedMsgs, sizeof(CLinkedMsg), "KVS::CLinkedMsg::Pool", heap),
          names(kEventStringHeapSize, "EventStringHeap") {}

    // Members are constructed in declaration order, so recordPool must stay ahead of registry,
    // whose constructor is given it.
    SpecialPoolAllocatorWrapper recordPool;
    RegistryTable registry;
    PoolAllocatorWrapper linkPool;
    LocalHeap names;
};

// Raw bytes, so nothing is constructed during static initialisation and no destructor runs at
// program exit.
alignas(MessageSystem) unsigned char gStorage[sizeof(MessageSystem)];
MessageSystem* gSystem = nullptr;

MessageSystem& System() {
    if (gSystem == nullptr) {
        gSystem = new (gStorage) MessageSystem(Morwel::Framework::FrameworkGlobalHeap());
    }
    return *gSystem;
}

// Record pools hand out blocks by size, so a node must never be the size of a bucket array.
static_assert((sizeof(RegistryTable::Node) & (sizeof(RegistryTable::Node) - 1)) != 0);

// The first non-null format given for a message stays; later ones are ignored. Only the pointer is
// kept, unlike the name, so the string must outlive the record.
void TakeFormat(CRegisteredMsgs& record, const char* format) {
    if (record.p_format == nullptr && format != nullptr) {
        record.p_format = format;
    }
}

// Keeps two counts in step: the record's total over the ids that share it, and the id's own share
// of that total.
void CountRegistration(CEventId& id, CRegisteredMsgs* record) {
    id.pEventId = record;
    ++record->iCountRegistered;
    ++id.m_registered_count;
}

void RemoveNode(CLinkedMsg* node) {
    // The list is a ring through the record's Erm, so the first and last nodes need no special
    // case.
    node->prev->next = node->next;
    node->next->prev = node->prev;
    System().linkPool.deallocate(node);
}

void RemoveRecord(CRegisteredMsgs* record) {
    MessageSystem& system = System();
    RegistryTable::Node* node = system.registry.find(record->p_msgname);
    if (node == nullptr || &node->value != record) {
        PlatformTrace("CEventHandler::UnRegisterMsg - WARNING message %s is not in the registry\n", record->p_msgname);
        return;
    }
    // The record lives inside the node and its name is also the node's key. The pointer and size
    // are therefore saved before erase, and the bytes are released after it.
    char* name = record->p_msgname;
    const u32 nameSize = static_cast<u32>(std::strlen(name)) + 1;
    system.registry.erase(node);
    system.names.deallocate(name, nameSize);
}

}  // namespace

s32 CEventHandler::refCountEventHandlersCreated = 0;

CRegisteredMsgs::CRegisteredMsgs(char* name, const char* format)
    : Erm{&Erm, &Erm, nullptr, 0, 0},
      p_msgname(name),
      p_format(format),
      iCountRegistered(0),
      PendingUnlink(0),
      HandlingEvent(0) {}

CEventHandler::CEventHandler() { ++refCountEventHandlersCreated; }

// The delete message goes out before this handler's own links are dropped. Derived parts are
// already destroyed by then, so listeners must not use the pointer to reach them. Only the two
// links below are removed here; links to other messages must be undone before the handler dies,
// because their nodes hold its address.
CEventHandler::~CEventHandler() {
    if (iMsgOnDeleteEntity.IsRegistered()) {
        CMsg msg{iMsgOnDeleteEntity.pEventId, this};
        _SendMsg(msg);
    }
    --refCountEventHandlersCreated;
    UnLinkMsg(iMsgDeleteEventHandler);
    UnLinkMsg(iMsgDeleteEntity);
}

void CEventHandler::RegisterMsg(CEventId& id, const char* name, const char* format) {
    if (name == nullptr || name[0] == '\0') {
        id.pEventId = nullptr;
        return;
    }
    // An id that already holds a registration stays with its record; only the counts rise, and
    // name is not looked up.
    if (id.pEventId != nullptr && id.m_registered_count > 0) {
        TakeFormat(*id.pEventId, format);
        CountRegistration(id, id.pEventId);
        return;
    }
    MessageSystem& system = System();
    if (RegistryTable::Node* found = system.registry.find(name)) {
        TakeFormat(found->value, format);
        CountRegistration(id, &found->value);
        return;
    }
    // Includes the terminator, so "abc" takes 4 bytes. RemoveRecord works out the same size again
    // when it frees the copy.
    const u32 nameSize = static_cast<u32>(std::strlen(name)) + 1;
    char* copy = static_cast<char*>(system.names.allocate(nameSize));
    if (copy == nullptr) {
        PlatformTrace("CEventHandler::RegisterMsg - WARNING no room for the name %s\n", name);
        id.pEventId = nullptr;
        return;
    }
    std::memcpy(copy, name, nameSize);
    // The copy serves as both the table key and the record's name, so the caller's string need not
    // outlive this call.
    RegistryTable::Node* node = system.registry.insert(copy, copy, format);
    if (node == nullptr) {
        PlatformTrace("CEventHandler::RegisterMsg - WARNING registry full, %s not registered\n", name);
        system.names.deallocate(copy, nameSize);
        id.pEventId = nullptr;
        return;
    }
    CountRegistration(id, &node->value);
}

void CEventHandler::UnRegisterMsg(CEventId& id) {
    CRegisteredMsgs* record = id.pEventId;
    if (record == nullptr) {
        return;
    }
    // With no registration of its own, the id just drops its pointer and the record's total stays
    // untouched.
    if (id.m_registered_count == 0) {
        id.pEventId = nullptr;
        return;
    }
    --record->iCountRegistered;
    if (--id.m_registered_count == 0) {
        id.pEventId = nullptr;
    }
    // A record with links is kept even after its last registration goes, since its nodes are
    // chained to the Erm inside it.
    if (record->iCountRegistered == 0 && !record->HasLinks()) {
        RemoveRecord(record);
    }
}

// An id without a record gives true although no node is made, so true alone does not prove that a
// link exists.
bool CEventHandler::LinkMsg(CEventId& id, const char* format, u16 priority) {
    if (id.pEventId == nullptr) {
        return true;
    }
    return LinkMsgToEventHandler(this, id, format, priority);
}

bool CEventHandler::LinkMsgToEventHandler(CEventHandler* handler, CEventId& id, const char* format, u16 priority) {
    CRegisteredMsgs* record = id.pEventId;
    if (record == nullptr) {
        return true;
    }
    if (handler == nullptr) {
        PlatformTrace("CEventHandler::LinkMsgToEventHandler - WARNING null handler for %s\n", record->p_msgname);
        return false;
    }
    ++id.m_linked_count;
    // Formats are compared only when both sides have one.
    if (format != nullptr && record->p_format != nullptr && std::strcmp(format, record->p_format) != 0) {
        return false;
    }
    auto* node = static_cast<CLinkedMsg*>(System().linkPool.allocate());
    if (node == nullptr) {
        PlatformTrace("CEventHandler::LinkMsgToEventHandler - WARNING no link left for %s\n", record->p_msgname);
        --id.m_linked_count;
        return false;
    }
    // Passes nodes of strictly higher priority, so a new node lands ahead of its equals: with 9,
    // 5, 5, 1 in the list, a new 5 goes right after the 9.
    CLinkedMsg* before = record->Erm.next;
    while (before != &record->Erm && before->priority > priority) {
        before = before->next;
    }
    node->handler = handler;
    // Linking the same handler again makes a second node instead of raising this count, and each
    // send then calls the handler twice.
    node->useCount = 1;
    node->priority = priority;
    node->next = before;
    node->prev = before->prev;
    before->prev->next = node;
    before->prev = node;
    return true;
}

void CEventHandler::UnLinkMsg(CEventId& id) {
    CRegisteredMsgs* record = id.pEventId;
    if (record == nullptr || id.m_linked_count == 0) {
        return;
    }
    CLinkedMsg* node = record->Erm.next;
    while (node != &record->Erm && node->handler != this) {
        node = node->next;
    }
    if (node == &record->Erm) {
        return;
    }
    --id.m_linked_count;
    if (--node->useCount != 0) {
        return;
    }
    // A send may be standing on this node and still needs its next pointer. With a null handler
    // the walk skips it, and PendingUnlink tells the outermost send to free it.
    if (record->HandlingEvent != 0) {
        node->handler = nullptr;
        record->PendingUnlink = 1;
        return;
    }
    RemoveNode(node);
}

bool CEventHandler::IsLinked(CEventId& id) const {
    const CRegisteredMsgs* record = id.pEventId;
    if (record == nullptr) {
        return false;
    }
    for (const CLinkedMsg* node = record->Erm.next; node != &record->Erm; node = node->next) {
        if (node->handler == this) {
            return true;
        }
    }
    return false;
}

// Must run only when no send is walking the list, because it frees nodes.
void CEventHandler::ProcessPendingUnlinks(CRegisteredMsgs* msg) {
    CLinkedMsg* node = msg->Erm.next;
    while (node != &msg->Erm) {
        // Read before RemoveNode hands the node back to the pool.
        CLinkedMsg* next = node->next;
        if (node->handler == nullptr) {
            RemoveNode(node);
        }
        node = next;
    }
    msg->PendingUnlink = 0;
}

bool _SendMsg(CMsg& msg) {
    CRegisteredMsgs* record = msg.Id;
    if (record == nullptr || !record->HasLinks()) {
        return false;
    }
    // At most 255 sends of one message may be nested; the next is dropped and returns false, as a
    // message without links does.
    if (record->HandlingEvent == 0xFF) {
        PlatformTrace("KVS::_SendMsg - WARNING %s sent from its own handlers too deeply, send dropped\n",
                      record->p_msgname);
        return false;
    }
    // A depth count rather than a flag: a handler that sends this message again must not end the
    // outer walk's protection of the list.
    ++record->HandlingEvent;
    for (CLinkedMsg* node = record->Erm.next; node != &record->Erm;) {
        if (node->handler != nullptr) {
            node->handler->HandleEvents(msg);
        }
        // Read after the handler returns, so a link it adds further along is reached in this same
        // walk.
        node = node->next;
    }
    // A send nested in another takes the depth 1, 2, 1, 0, and blanked nodes are freed only at 0.
    if (--record->HandlingEvent == 0 && record->PendingUnlink != 0) {
        CEventHandler::ProcessPendingUnlinks(record);
    }
    // True says that the message had links when the send began, not that a handler acted on it.
    return true;
}

bool SendIfRegistered(const CEventId& id, void* data) {
    if (id.pEventId == nullptr) {
        return false;
    }
    CMsg msg{id.pEventId, data};
    return _SendMsg(msg);
}

// Because of the list order this is the live handler of highest priority and, among equals, the
// one linked last.
CEventHandler* FirstLinkedHandler(const CEventId& id) {
    const CRegisteredMsgs* record = id.pEventId;
    if (record == nullptr) {
        return nullptr;
    }
    for (const CLinkedMsg* node = record->Erm.next; node != &record->Erm; node = node->next) {
        if (node->handler != nullptr) {
            return node->handler;
        }
    }
    return nullptr;
}

// Takes out the handler's first node whatever its useCount and, unlike UnLinkMsg, leaves the id's
// m_linked_count as it was.
void DetachFirstLink(const CEventId& id, CEventHandler* handler) {
    CRegisteredMsgs* record = id.pEventId;
    if (record == nullptr) {
        return;
    }
    for (CLinkedMsg* node = record->Erm.next; node != &record->Erm; node = node->next) {
        if (node->handler == handler) {
            if (record->HandlingEvent != 0) {
                node->handler = nullptr;
                record->PendingUnlink = 1;
            } else {
                RemoveNode(node);
            }
            return;
        }
    }
}

// These queries read gSystem directly, so asking before first use gives 0 and does not build the
// system.
u32 RegisteredMsgCount() { return gSystem != nullptr ? gSystem->registry.size() : 0; }

u32 LinkedMsgCount() { return gSystem != nullptr ? gSystem->linkPool.size() : 0; }

u32 EventStringHeapBytesInUse() { return gSystem != nullptr ? gSystem->names.totalSize() : 0; }

u32 RegistryBucketCount() { return gSystem != nullptr ? gSystem->registry.bucket_count() : 0; }

CRegisteredMsgs* FindRegisteredMsg(const char* name) {
    if (gSystem == nullptr || name == nullptr) {
        return nullptr;
    }
    RegistryTable::Node* node = gSystem->registry.find(name);
    return node != nullptr ? &node->value : nullptr;
}

void ResetMessageSystem() {
    ResetFrameworkMessageIds();
    // Only the pointer is dropped: no destructor runs, and the next System call builds a new
    // MessageSystem over the same bytes. Record pointers obtained earlier must not be used after
    // this.
    gSystem = nullptr;
}

}  // namespace KVS
