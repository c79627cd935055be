#pragma once
// Store-and-forward messages between world objects that hold no pointers to each other.
// - A named mailbox (cMailbox) queues messages for any number of reader handles; each message carries
//   one master sequence number and the count of readers that still have to read it, and is freed when
//   the last of them has. A reader sees only messages sent after it opened.
// - A private mailbox is a single-reader queue owned by one object.
// - Message bodies come from cPostOffice::AllocateMessageData and belong to the post office once sent.
// - Message classes and mailboxes register through explicit lists (RegisterMessageClasses,
//   RegisterMailboxes) before the post office's Init numbers the classes.
// Main thread only; no locks.
#include "BrisaBlockAlloc.h"
#include "ModuleSystem/iModule.h"
#include "platform/types.h"

// The header every message class starts with.
struct cMailMessage {
    u32 muID;    // the message class id
    u32 muSize;  // bytes of the whole message
};

// One per message class: the class's id word is filled in when the post office numbers the classes.
class cMailMessageClassInfo {
public:
    cMailMessageClassInfo(const char* name, u32* classId, u32 size);
    ~cMailMessageClassInfo();
    cMailMessageClassInfo(const cMailMessageClassInfo&) = delete;
    cMailMessageClassInfo& operator=(const cMailMessageClassInfo&) = delete;

    // Puts the class at the front of the class list (once).
    void Register();

    const char* mpName;
    u32* mpClassID;
    u32 muSize;
    cMailMessageClassInfo* mpNext = nullptr;
    bool mRegistered = false;

    static cMailMessageClassInfo* ms_pFirst;
};

struct cMailMessageReference {
    u32 muSequenceNumber;
    cMailMessage* mpData;  // owned
    u32 muDataSize;
    s32 muRefCount;  // readers that still have to read it
    cMailMessageReference* mpPrevMessage;
    cMailMessageReference* mpNextMessage;
};

// A doubly linked queue of message references in sending order.
class cMessageQueue {
public:
    void Append(cMailMessageReference* reference);
    void Unlink(cMailMessageReference* reference);
    // Unlinks the reference and hands it to the post office to free.
    void Delete(cMailMessageReference* reference);

    cMailMessageReference* mpFirstMessage = nullptr;
    cMailMessageReference* mpLastMessage = nullptr;
};

class cMailbox : public cMessageQueue {
public:
    static constexpr u32 kNameLength = 64;  // at most 63 characters kept

    explicit cMailbox(const char* name);
    ~cMailbox();
    cMailbox(const cMailbox&) = delete;
    cMailbox& operator=(const cMailbox&) = delete;

    // Puts the mailbox at the front of the mailbox list (once).
    void Register();
    // Clears the mailbox, name included; a registered mailbox stays in the mailbox list.
    void Init();

    char mName[kNameLength] = {};
    cMailbox* mpNextMailbox = nullptr;
    u32 muReadHandleCount = 0;
    u32 mRegistered = 0;

    static cMailbox* ms_pFirst;
};

class cMailboxHandle {
public:
    static constexpr u32 kFlagReader = 1;
    static constexpr u32 kFlagSecond = 2;

    void Create() { mpMailbox = nullptr; }
    void Destroy() {}
    // Binds the handle; a reader is counted in the mailbox and reads from the next message sent. Returns 1.
    s32 Init(cMailbox* mailbox, bool reader, bool flag2);
    // The message now belongs to the post office; nobody reading, or an unbound handle, frees it at once.
    void SendMail(cMailMessage* message);
    // The oldest message this handle has not read, or null.
    cMailMessage* GetMail();
    // Marks that message read; the last reader frees it.
    void SetMailAsReadAndDelete();
    // A reader gives up its share of every message it has not read. Returns 1.
    s32 Deinit();

    cMailbox* mpMailbox = nullptr;
    u32 muReadSequenceNumber = 0;
    u32 muFlags = 0;

private:
    cMailMessageReference* FirstUnread() const;
};

class cPrivateMailbox : public cMessageQueue {
public:
    void Create() {}
    void Destroy() {}
    // Empties the list (the sequence number keeps its value). Returns 1.
    s32 Init();
    // The new reference, or null when none could be had (the message is freed then).
    cMailMessageReference* SendMail(cMailMessage* message);
    cMailMessage* GetMail();
    void SetMailAsReadAndDelete();
    void DeleteMessage(cMailMessageReference* reference);
    // Frees every message. Returns 1.
    s32 Deinit();

    u32 muReadSequenceNumber = 0;
};

class cPostOffice : public iModule {
public:
    static constexpr u32 kReferencesPerBlock = 64;

    const char* GetpModuleName() const override { return "PostOffice"; }
    int PreInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    // Numbers the registered message classes 1, 2, 3, ... from the front of the class list.
    int Init() override;
    int DeInit() override { return MODULE_DONE; }
    // Hands back the mail still waiting in the registered mailboxes, then the reference pool.
    int PostDeInit() override;
    // Tests only: forgets the reference pool, the mail the registered mailboxes hold and their readers
    // (all in a heap that has gone), and starts again at the next boot.
    void ResetForTests();

    static void RegisterMessageClasses(cMailMessageClassInfo* const* classes, u32 count);
    static void RegisterMailboxes(cMailbox* const* mailboxes, u32 count);

    // Null when there is no allocator or it has no memory.
    void* AllocateMessageData(u32 size);
    void FreeMessageData(cMailMessage* message);
    // The most recently registered mailbox of that name (case ignored), or null.
    cMailbox* GetMailboxByName(const char* name) const;
    // A reference with the next sequence number, or null (and the message freed) when none can be had.
    cMailMessageReference* NewMessage(cMailMessage* message, u32 size);
    // Frees the message and the reference.
    void DeleteMessage(cMailMessageReference* reference);

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    u32 muMasterSequenceNumber = 0;
    cBrisaBlockAlloc mBlockAllocator;
};

extern cPostOffice gPostOffice;
