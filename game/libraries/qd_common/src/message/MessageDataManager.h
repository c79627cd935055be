#pragma once
// Payload pads for messages of the data type "SMDH": a sender takes a pad (CreateMsg), fills its
// payload, sends it as the message's data (Send; every handler has run when it returns) and releases it
// (ReleaseMsg). 128 pads live inside the manager; nothing is allocated after construction. Main thread only.
#include "Common/Singleton.h"
#include "framework/core/EventHandler/EventHandler.h"
#include "platform/types.h"

enum MessageDataType : s32 {
    MESSAGEDATATYPE_INVALID = 0,  // a free pad
    MESSAGEDATATYPE_IGNORE = 1,
    MESSAGEDATATYPE_NULL = 2,     // the message itself is the information; the payload is not read
    MESSAGEDATATYPE_FLOAT = 3,
    MESSAGEDATATYPE_FLOAT_ARRAY = 4,
    MESSAGEDATATYPE_INT = 5,
    MESSAGEDATATYPE_INT_ARRAY = 6,
    MESSAGEDATATYPE_TRIGGER_BOX = 7,
    MESSAGEDATATYPE_TEST = 8,
    MESSAGEDATATYPE_OSD_EVENT = 9,
    MESSAGEDATATYPE_BABBLE = 10,
    MESSAGEDATATYPE_IMPACT = 11,
    MESSAGEDATATYPE_CAMERA_FOCUS = 12,
    MESSAGEDATATYPE_COLLISION_INFO = 13,
    MESSAGEDATATYPE_GENERATOR = 14,
    MESSAGEDATATYPE_GENERIC_VOID = 100,
    MESSAGEDATATYPE_AGENT_MESSAGE_DATA = 102,
    MESSAGEDATATYPE_AUDIO_ANIM_EVENT = 103,
    MESSAGEDATATYPE_COMPONENT_LIST = 105,
    MESSAGEDATATYPE_GUI_ACCESS = 106,
    MESSAGEDATATYPE_LOCKABLE_POINT_SEARCH = 107,
    MESSAGEDATATYPECOUNT = 110,
};

struct StandardMessageDataHeader {
    MessageDataType m_Type = MESSAGEDATATYPE_INVALID;
    s32 m_RefCount = 0;
    s32 m_PadSpaceFor16byteAlign1 = 0;  // keep the payload 16-byte aligned
    s32 m_PadSpaceFor16byteAlign2 = 0;
};
static_assert(sizeof(StandardMessageDataHeader) == 16);

// The data-type text of messages that carry a pad.
inline constexpr const char kMessageDataFormat[] = "SMDH";

class MessageDataManager : public BasicSingleton<MessageDataManager> {
public:
    static constexpr u32 kPadCount = 128;
    static constexpr u32 kPadPayloadSize = 64;

    struct alignas(16) MessageBigPad {
        StandardMessageDataHeader header;
        u8 mPad[kPadPayloadSize];  // laid out by the message's type and its users
    };
    static_assert(sizeof(MessageBigPad) == 80);

    MessageDataManager() = default;
    virtual ~MessageDataManager() = default;

    // Must run before the first CreateMsg.
    void Initialise();

    // A free pad of that type with one reference, or null when all 128 are in use. The payload keeps
    // whatever its previous user left.
    StandardMessageDataHeader* CreateMsg(MessageDataType type);
    // Drops one reference; the last one frees the pad, which the next CreateMsg then reuses first.
    // A free pad, null, or a pad not of this manager changes nothing.
    void ReleaseMsg(StandardMessageDataHeader* pad);

    // Registers the message with the data type "SMDH"; the second argument is not read.
    static void RegisterBroadcast(KVS::CEventId& id, s32 unused, const char* name);
    // Links (unlinks) handler when id is registered; the priority is taken as 16 bits.
    static void Link(KVS::CEventHandler& handler, KVS::CEventId& id, s32 priority);
    static void UnLink(KVS::CEventHandler& handler, KVS::CEventId& id);
    // Dispatches {id, pad} synchronously when id is registered.
    static void Send(const KVS::CEventId& id, StandardMessageDataHeader* pad);

    // The payload bytes of a pad of this manager, or null.
    u8* Payload(StandardMessageDataHeader* pad);

private:
    MessageBigPad* PadOf(StandardMessageDataHeader* header);

    MessageBigPad* m_PotentiallyFreeMessage = nullptr;  // where the next search starts
    MessageBigPad m_MessageArray[kPadCount] = {};
};
