#pragma once
// Animation audio: characters' animation events post a cCCTAudioMailMessage into the "cctaudio"
// mailbox. The manager that reads that mail and plays the sounds is not built yet; its mailbox and
// message class are declared here so that senders and tests reach them. A message that nobody reads is
// dropped by the mailbox. Main thread only.
#include "Maths/cMatrix.h"
#include "mailbox/PostOffice.h"
#include "platform/types.h"

struct cCCTAudioMailMessage : cMailMessage {
    // Takes the message's bytes from the post office and stamps its class; null when none are left.
    static cCCTAudioMailMessage* CreateNewMessage();

    u32 m_MessageId;        // set by the sender
    u32 m_CategoryId;       // audio name hash of the event's category
    u32 m_EventId;          // audio name hash of the event
    cMatrix m_Position;     // the character's world matrix; its translation is the sound position
    u32 m_CharacterId;
    bool m_PlayerCharacter;
    u32 m_SurfaceId;        // surface under the character, 0 unknown
    u32 m_ObjectType;       // collision-audio type of what it stands on, when the surface is unknown

    static inline u32 suMailMessageClassID = 0;
    static cMailMessageClassInfo sClassInfo;
};

class CCTAudioManager {
public:
    // The mailbox "cctaudio" that animation audio mail goes to.
    static cMailbox smMailbox;
    // 1 selects the female variant banks of the mascot's animation sounds, 0 the male ones.
    static inline s32 mKRPGender = 0;
};
