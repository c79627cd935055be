/*
 * Hands out message pads from a fixed array and passes them to the event system. A reference count
 * of zero is what marks a pad free: CreateMsg sets it to one, and ReleaseMsg counts it back down.
 * Both move a shared search hint, which only shortens the search and never decides whether a pad
 * is free. Sending leaves the count alone, so the sender still has to release its pad afterwards.
 */
#include "message/MessageDataManager.h"

#include "Common/PlatformTrace.h"

void MessageDataManager::Initialise() { m_PotentiallyFreeMessage = &m_MessageArray[0]; }

StandardMessageDataHeader* MessageDataManager::CreateMsg(MessageDataType type) {
    if (m_PotentiallyFreeMessage == nullptr) {
        m_PotentiallyFreeMessage = &m_MessageArray[0];
    }
    const u32 start = static_cast<u32>(m_PotentiallyFreeMessage - m_MessageArray);
    // Visits each pad once, wrapping at the end: from a start of 127, step 1 gives 128 % 128 = 0.
    for (u32 step = 0; step < kPadCount; ++step) {
        const u32 index = (start + step) % kPadCount;
        MessageBigPad& pad = m_MessageArray[index];
        if (pad.header.m_RefCount == 0) {
            m_PotentiallyFreeMessage = &m_MessageArray[(index + 1) % kPadCount];
            pad.header.m_RefCount = 1;
            pad.header.m_Type = type;
            return &pad.header;
        }
    }
    return nullptr;
}

void MessageDataManager::ReleaseMsg(StandardMessageDataHeader* header) {
    if (header == nullptr) {
        return;
    }
    MessageBigPad* pad = PadOf(header);
    if (pad == nullptr) {
        PlatformTrace("MessageDataManager::ReleaseMsg - WARNING pad is not one of the manager's\n");
        return;
    }
    // Without this test a second release would take the count to -1, and CreateMsg, which looks
    // for exactly zero, would pass the pad over from then on.
    if (pad->header.m_RefCount == 0) {
        return;
    }
    if (--pad->header.m_RefCount == 0) {
        pad->header.m_Type = MESSAGEDATATYPE_INVALID;
        m_PotentiallyFreeMessage = pad;
    }
}

void MessageDataManager::RegisterBroadcast(KVS::CEventId& id, s32, const char* name) {
    KVS::CEventHandler::RegisterMsg(id, name, kMessageDataFormat);
}

void MessageDataManager::Link(KVS::CEventHandler& handler, KVS::CEventId& id, s32 priority) {
    if (id.IsRegistered()) {
        handler.LinkMsg(id, kMessageDataFormat, static_cast<u16>(priority));
    }
}

void MessageDataManager::UnLink(KVS::CEventHandler& handler, KVS::CEventId& id) {
    if (id.IsRegistered()) {
        handler.UnLinkMsg(id);
    }
}

void MessageDataManager::Send(const KVS::CEventId& id, StandardMessageDataHeader* pad) {
    if (!id.IsRegistered()) {
        return;
    }
    KVS::CMsg msg{id.pEventId, pad};
    KVS::_SendMsg(msg);
}

u8* MessageDataManager::Payload(StandardMessageDataHeader* header) {
    MessageBigPad* pad = PadOf(header);
    return pad != nullptr ? pad->mPad : nullptr;
}

// Compares addresses only, so a null or foreign pointer is never dereferenced; the price is a walk
// over the array.
MessageDataManager::MessageBigPad* MessageDataManager::PadOf(StandardMessageDataHeader* header) {
    for (MessageBigPad& pad : m_MessageArray) {
        if (&pad.header == header) {
            return &pad;
        }
    }
    return nullptr;
}
