/*
 * Moves messages from senders to readers through linked queues of references taken from one block
 * pool. A send wraps the message body in a reference stamped from a counter shared by all
 * mailboxes; a handle remembers the next number it wants, so reading is a search for the first
 * reference at or above it. Named mailboxes free a message when its reader count runs out, private
 * ones when their owner reads or deletes it. Classes and mailboxes sit in intrusive lists with
 * static heads. PreInit has to run before mail is sent, and Init after the classes are registered.
 */
#include "mailbox/PostOffice.h"

#include <strings.h>

#include <cstring>

#include "Allocator/ITaggedAllocator.h"
#include "Common/PlatformTrace.h"

cPostOffice gPostOffice;

// Constant initialisation sets both heads before dynamic constructors run, so a registration made
// from one of those is not wiped later.
constinit cMailMessageClassInfo* cMailMessageClassInfo::ms_pFirst = nullptr;
constinit cMailbox* cMailbox::ms_pFirst = nullptr;

namespace {

// Removes an entry from a singly linked registry list.
template <typename T, typename Next>
void UnlinkFromList(T*& head, T* entry, Next next) {
    // Walks the address of each link rather than the entries, so removing the head needs no
    // special case. An entry that is not in the list leaves it unchanged.
    for (T** link = &head; *link != nullptr; link = &(next(*link))) {
        if (*link == entry) {
            *link = next(entry);
            return;
        }
    }
}

}  // namespace

// [SECTION] Message classes

cMailMessageClassInfo::cMailMessageClassInfo(const char* name, u32* classId, u32 size)
    : mpName(name), mpClassID(classId), muSize(size) {}

cMailMessageClassInfo::~cMailMessageClassInfo() {
    // The list holds plain pointers to its entries, so a registered one has to leave before its
    // memory goes.
    if (mRegistered) {
        UnlinkFromList(ms_pFirst, this, [](cMailMessageClassInfo* c) -> cMailMessageClassInfo*& { return c->mpNext; });
    }
}

void cMailMessageClassInfo::Register() {
    // Adding the entry a second time while it is the head would make it its own successor, and
    // walks of the list would never end.
    if (!mRegistered) {
        mpNext = ms_pFirst;
        ms_pFirst = this;
        mRegistered = true;
    }
}

// [SECTION] Message queues

void cMessageQueue::Append(cMailMessageReference* reference) {
    reference->mpNextMessage = nullptr;
    reference->mpPrevMessage = mpLastMessage;
    if (mpLastMessage != nullptr) {
        mpLastMessage->mpNextMessage = reference;
    } else {
        mpFirstMessage = reference;
    }
    mpLastMessage = reference;
}

// The reference must be in this queue: a null neighbour is taken to mean this queue's first or
// last place, and the matching end pointer is rewritten.
void cMessageQueue::Unlink(cMailMessageReference* reference) {
    if (reference->mpPrevMessage != nullptr) {
        reference->mpPrevMessage->mpNextMessage = reference->mpNextMessage;
    } else {
        mpFirstMessage = reference->mpNextMessage;
    }
    if (reference->mpNextMessage != nullptr) {
        reference->mpNextMessage->mpPrevMessage = reference->mpPrevMessage;
    } else {
        mpLastMessage = reference->mpPrevMessage;
    }
    reference->mpPrevMessage = nullptr;
    reference->mpNextMessage = nullptr;
}

void cMessageQueue::Delete(cMailMessageReference* reference) {
    // Unlinking comes first because it reads the links stored in the reference, which the next
    // call gives back to the pool.
    Unlink(reference);
    gPostOffice.DeleteMessage(reference);
}

// [SECTION] Mailboxes

cMailbox::cMailbox(const char* name) {
    if (name != nullptr) {
        // At most 63 characters are copied into the zeroed array, so the last byte stays zero and
        // a longer name is cut.
        std::strncpy(mName, name, kNameLength - 1);
    }
}

cMailbox::~cMailbox() {
    if (mRegistered != 0) {
        UnlinkFromList(ms_pFirst, this, [](cMailbox* m) -> cMailbox*& { return m->mpNextMailbox; });
    }
}

void cMailbox::Register() {
    if (mRegistered == 0) {
        mpNextMailbox = ms_pFirst;
        ms_pFirst = this;
        mRegistered = 1;
    }
}

// Resets pointers only: mail still queued is not freed here, and the list link and registered mark
// are kept. With its name blank the mailbox is no longer found under the old one.
void cMailbox::Init() {
    std::memset(mName, 0, sizeof mName);
    mpFirstMessage = nullptr;
    mpLastMessage = nullptr;
    muReadHandleCount = 0;
}

// [SECTION] Mailbox handles

s32 cMailboxHandle::Init(cMailbox* mailbox, bool reader, bool flag2) {
    // Rebinding first gives up the old mailbox's unread mail, which would otherwise keep waiting
    // for this reader.
    if (mpMailbox != nullptr) {
        Deinit();
    }
    mpMailbox = mailbox;
    // The master number is the one the next message will get, so mail already queued has lower
    // numbers and stays invisible to this handle.
    muReadSequenceNumber = gPostOffice.muMasterSequenceNumber;
    muFlags = 0;
    if (reader) {
        muFlags |= kFlagReader;
        if (mailbox != nullptr) {
            ++mailbox->muReadHandleCount;
        }
    }
    if (flag2) {
        muFlags |= kFlagSecond;
    }
    return 1;
}

void cMailboxHandle::SendMail(cMailMessage* message) {
    if (message == nullptr) {
        return;
    }
    if (mpMailbox == nullptr) {
        gPostOffice.FreeMessageData(message);
        return;
    }
    cMailMessageReference* reference = gPostOffice.NewMessage(message, message->muSize);
    if (reference == nullptr) {
        return;
    }
    // The count is fixed at sending time. With two readers it starts at 2, and the second one to
    // finish brings it to 0 and frees the message. A reader that opens after message 5 starts at
    // 6, so it neither sees nor counts for it.
    reference->muRefCount = static_cast<s32>(mpMailbox->muReadHandleCount);
    mpMailbox->Append(reference);
    // With no readers the message is still appended first, since Delete expects a reference that
    // is linked in the queue.
    if (reference->muRefCount == 0) {
        mpMailbox->Delete(reference);
    }
}

cMailMessageReference* cMailboxHandle::FirstUnread() const {
    if (mpMailbox == nullptr) {
        return nullptr;
    }
    // Numbers rise along the queue but may have gaps, as all mailboxes draw from one counter: with
    // 3, 7 and 8 queued and 4 wanted next, the answer is 7.
    for (cMailMessageReference* r = mpMailbox->mpFirstMessage; r != nullptr; r = r->mpNextMessage) {
        if (r->muSequenceNumber >= muReadSequenceNumber) {
            return r;
        }
    }
    return nullptr;
}

// Only peeks: repeated calls return the same message until SetMailAsReadAndDelete moves the handle
// on. That call may free the message, so the pointer must not be used after it.
cMailMessage* cMailboxHandle::GetMail() {
    cMailMessageReference* reference = FirstUnread();
    return reference != nullptr ? reference->mpData : nullptr;
}

void cMailboxHandle::SetMailAsReadAndDelete() {
    cMailMessageReference* reference = FirstUnread();
    if (reference == nullptr) {
        return;
    }
    // Taken from the reference before the count drops, because Delete may free the reference.
    muReadSequenceNumber = reference->muSequenceNumber + 1;
    if (--reference->muRefCount <= 0) {
        mpMailbox->Delete(reference);
    }
}

s32 cMailboxHandle::Deinit() {
    if (mpMailbox != nullptr && (muFlags & kFlagReader) != 0) {
        for (cMailMessageReference* r = mpMailbox->mpFirstMessage; r != nullptr;) {
            // Saved first, as Delete clears the links and releases the reference.
            cMailMessageReference* next = r->mpNextMessage;
            // The number is tested before the count is touched: messages below it were already
            // counted off when this handle read them.
            if (r->muSequenceNumber >= muReadSequenceNumber && --r->muRefCount <= 0) {
                mpMailbox->Delete(r);
            }
            r = next;
        }
        if (mpMailbox->muReadHandleCount > 0) {
            --mpMailbox->muReadHandleCount;
        }
    }
    mpMailbox = nullptr;
    muFlags = 0;
    return 1;
}

// [SECTION] Private mailboxes

s32 cPrivateMailbox::Init() {
    mpFirstMessage = nullptr;
    mpLastMessage = nullptr;
    return 1;
}

// The reader count stays 0 and is not used here. The returned reference can withdraw the message
// through DeleteMessage, but only until the message has been read, as reading frees it.
cMailMessageReference* cPrivateMailbox::SendMail(cMailMessage* message) {
    if (message == nullptr) {
        return nullptr;
    }
    cMailMessageReference* reference = gPostOffice.NewMessage(message, message->muSize);
    if (reference != nullptr) {
        Append(reference);
    }
    return reference;
}

cMailMessage* cPrivateMailbox::GetMail() { return mpFirstMessage != nullptr ? mpFirstMessage->mpData : nullptr; }

void cPrivateMailbox::SetMailAsReadAndDelete() {
    if (mpFirstMessage == nullptr) {
        return;
    }
    muReadSequenceNumber = mpFirstMessage->muSequenceNumber + 1;
    Delete(mpFirstMessage);
}

void cPrivateMailbox::DeleteMessage(cMailMessageReference* reference) {
    if (reference != nullptr) {
        Delete(reference);
    }
}

s32 cPrivateMailbox::Deinit() {
    // Each Delete moves the first pointer on to the next message, which ends the loop.
    while (mpFirstMessage != nullptr) {
        Delete(mpFirstMessage);
    }
    return 1;
}

// [SECTION] The post office

int cPostOffice::PreInit(Zeph::Allocator::ITaggedAllocator* allocator) {
    mpAllocator = allocator;
    muMasterSequenceNumber = 0;
    mBlockAllocator.Init(allocator, sizeof(cMailMessageReference), kReferencesPerBlock);
    return MODULE_DONE;
}

int cPostOffice::Init() {
    u32 id = 1;
    // Registration adds at the front, so the last class registered gets the lowest number:
    // registering A, B, C gives C 1, B 2 and A 3. Changing the registration order therefore
    // changes the ids.
    for (cMailMessageClassInfo* info = cMailMessageClassInfo::ms_pFirst; info != nullptr; info = info->mpNext) {
        if (info->mpClassID != nullptr) {
            *info->mpClassID = id;
        }
        // A class without an id word still uses up a number.
        ++id;
    }
    return MODULE_DONE;
}

int cPostOffice::PostDeInit() {
    // Unread mail lives in the pool about to go: left linked, a mailbox would keep references to it.
    for (cMailbox* mailbox = cMailbox::ms_pFirst; mailbox != nullptr; mailbox = mailbox->mpNextMailbox) {
        while (mailbox->mpFirstMessage != nullptr) {
            mailbox->Delete(mailbox->mpFirstMessage);
        }
    }
    // Has to follow the loop, which returns references to this pool. Private mailboxes are in no
    // list, so their owners must empty them before this point.
    mBlockAllocator.DeInit();
    return MODULE_DONE;
}

void cPostOffice::ResetForTests() {
    mBlockAllocator.ForgetForTests();
    mpAllocator = nullptr;
    muMasterSequenceNumber = 0;
    // The pointers are dropped without Delete, which would touch the heap that has gone. List
    // links and registered marks stay, so the mailboxes need no new registration.
    for (cMailbox* mailbox = cMailbox::ms_pFirst; mailbox != nullptr; mailbox = mailbox->mpNextMailbox) {
        mailbox->mpFirstMessage = nullptr;
        mailbox->mpLastMessage = nullptr;
        mailbox->muReadHandleCount = 0;
    }
    ForgetCallsForTests();
}

void cPostOffice::RegisterMessageClasses(cMailMessageClassInfo* const* classes, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        classes[i]->Register();
    }
}

void cPostOffice::RegisterMailboxes(cMailbox* const* mailboxes, u32 count) {
    for (u32 i = 0; i < count; ++i) {
        mailboxes[i]->Register();
    }
}

void* cPostOffice::AllocateMessageData(u32 size) {
    if (mpAllocator == nullptr) {
        return nullptr;
    }
    Zeph::TagValuePair line(Zeph::kTagSourceLine, static_cast<s32>(__LINE__));
    Zeph::TagValuePair file(Zeph::kTagSourceFile, static_cast<const void*>(__FILE__));
    Zeph::TagValuePair name(Zeph::kTagAllocationName, static_cast<const void*>("cPostOffice::AllocateMessageData"));
    // The tags form a chain of line, file and name, handed over by its first link; they live on
    // this stack frame, so the chain is valid only during the call.
    line.mNext = &file;
    file.mNext = &name;
    return static_cast<Zeph::Allocator::IAllocator*>(mpAllocator)->Alloc(size, line);
}

void cPostOffice::FreeMessageData(cMailMessage* message) {
    if (message != nullptr && mpAllocator != nullptr) {
        mpAllocator->Free(message, 0);
    }
}

cMailbox* cPostOffice::GetMailboxByName(const char* name) const {
    if (name == nullptr) {
        return nullptr;
    }
    // Stored names are cut at 63 characters, so a longer name passed in full finds nothing.
    for (cMailbox* mailbox = cMailbox::ms_pFirst; mailbox != nullptr; mailbox = mailbox->mpNextMailbox) {
        if (strcasecmp(mailbox->mName, name) == 0) {
            return mailbox;
        }
    }
    return nullptr;
}

cMailMessageReference* cPostOffice::NewMessage(cMailMessage* message, u32 size) {
    auto* reference = static_cast<cMailMessageReference*>(mBlockAllocator.Alloc());
    if (reference == nullptr) {
        PlatformTrace("cPostOffice::NewMessage - no message reference left; message of %u bytes dropped\n", size);
        // The message is consumed even on failure, so a caller must not touch or free it
        // afterwards. No sequence number is used up in that case.
        FreeMessageData(message);
        return nullptr;
    }
    *reference = {muMasterSequenceNumber++, message, size, 0, nullptr, nullptr};
    return reference;
}

void cPostOffice::DeleteMessage(cMailMessageReference* reference) {
    if (reference == nullptr) {
        return;
    }
    // The body goes first because its address is stored in the reference.
    FreeMessageData(reference->mpData);
    mBlockAllocator.DeAlloc(reference);
}
