#pragma once
// Named messages. Rules:
// - A message is registered by name (FNV-1 keyed registry, at most 64 at once) with an optional data-type
//   text; registering a known name joins the existing message.
// - Handlers link with a 16-bit priority (at most 256 links in all); a send calls every linked handler at
//   once on the sending thread, highest priority first, equal priorities newest first.
// - Sending, linking or unlinking through an unregistered id does nothing (linking reports success).
// - A handler may unlink itself or others while a message is dispatched, and may send the same message
//   again from inside its handler: unlinked nodes stay in place (skipped) until the outermost send ends.
// - Main thread only; nothing here locks.
#include "platform/types.h"

namespace KVS {

class CEventHandler;

// One link of a handler to a message. The handler is null once unlinked during a dispatch.
struct CLinkedMsg {
    CLinkedMsg* next;
    CLinkedMsg* prev;
    CEventHandler* handler;
    s16 useCount;  // 1 while linked
    u16 priority;
};

// One registered message.
struct CRegisteredMsgs {
    CRegisteredMsgs(char* name, const char* format);
    CRegisteredMsgs(const CRegisteredMsgs&) = delete;
    CRegisteredMsgs& operator=(const CRegisteredMsgs&) = delete;

    bool HasLinks() const { return Erm.next != &Erm; }

    CLinkedMsg Erm;          // sentinel of the circular list of links, in descending priority
    char* p_msgname;         // private copy of the name, in the event string heap
    const char* p_format;    // data-type text, or null
    s16 iCountRegistered;
    u8 PendingUnlink;        // some node was unlinked during a dispatch and waits for removal
    u8 HandlingEvent;        // depth of the sends of this message in progress
};

// The handle one component keeps for one message.
struct CEventId {
    CRegisteredMsgs* pEventId = nullptr;  // null when not registered
    s16 m_linked_count = 0;               // links made through this handle
    s16 m_registered_count = 0;           // registrations made through this handle

    bool IsRegistered() const { return pEventId != nullptr; }
    bool operator==(const CRegisteredMsgs* id) const { return pEventId != nullptr && pEventId == id; }
};

// The message being sent.
struct CMsg {
    CRegisteredMsgs* Id;
    void* pData;
};

class CEventHandler {
public:
    CEventHandler();
    // Sends "iMsgOnDeleteEntity" with this handler as data (when registered), then unlinks this handler
    // from "iMsgDeleteEventHandler" and "iMsgDeleteEntity". Links to other messages are the derived
    // class's to remove.
    virtual ~CEventHandler();
    virtual void HandleEvents(CMsg& msg) = 0;

    CEventHandler(const CEventHandler&) = delete;
    CEventHandler& operator=(const CEventHandler&) = delete;

    // Registers or joins the message named name. A null or empty name leaves id unregistered.
    static void RegisterMsg(CEventId& id, const char* name, const char* format);
    // Drops one registration made through id; the message goes when its last registration is dropped
    // while nothing is linked to it.
    static void UnRegisterMsg(CEventId& id);

    // False when both formats are given and differ (exact text), or when no link node is left.
    bool LinkMsg(CEventId& id, const char* format, u16 priority);
    static bool LinkMsgToEventHandler(CEventHandler* handler, CEventId& id, const char* format, u16 priority);
    void UnLinkMsg(CEventId& id);
    bool IsLinked(CEventId& id) const;

    // Removes the nodes unlinked while the message was being dispatched.
    static void ProcessPendingUnlinks(CRegisteredMsgs* msg);

    static s32 refCountEventHandlersCreated;  // live handlers
};

// Dispatches msg to every linked handler; false when nothing is linked (or the id is null).
bool _SendMsg(CMsg& msg);

// Sends a registered message with the given data; an unregistered id is skipped. Answers _SendMsg's result.
bool SendIfRegistered(const CEventId& id, void* data);

// The first handler linked to a message (skipping nodes unlinked during a dispatch), or null.
CEventHandler* FirstLinkedHandler(const CEventId& id);
// Removes the first link of handler to the message, whichever handle made it.
void DetachFirstLink(const CEventId& id, CEventHandler* handler);

// Capacities of the message system.
constexpr u32 kMaxRegisteredMsgs = 64;
constexpr u32 kMaxLinkedMsgs = 256;
constexpr u32 kEventStringHeapSize = 0x8000;

// Queries for tests and diagnostics.
u32 RegisteredMsgCount();
u32 LinkedMsgCount();
u32 EventStringHeapBytesInUse();
// The bucket count of the registry (0 before the first registration).
u32 RegistryBucketCount();
// The registered message of that name, or null.
CRegisteredMsgs* FindRegisteredMsg(const char* name);

// Tests only: forgets the registry, the link pool and the name heap (without releasing them: their heap
// may already have been rebuilt by the test) and makes every framework message id unregistered. Ids and
// handlers held elsewhere must be dropped by their owners; the next use builds everything afresh.
void ResetMessageSystem();

}  // namespace KVS
