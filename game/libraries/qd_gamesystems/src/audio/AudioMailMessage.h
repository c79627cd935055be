#pragma once
// The plain audio mail: one 32-bit line hash, sent by audio trigger volumes (and ambience players to
// themselves) to the mailboxes on which the sound players listen. Main thread only.
#include "mailbox/PostOffice.h"
#include "platform/types.h"

struct cAudioMailMessage : cMailMessage {
    // Takes the message's bytes from the post office and stamps its class; null when none are left.
    static cAudioMailMessage* CreateNewMessage();

    u32 m_MessageId;  // the line's audio name hash, set by the sender

    static inline u32 suMailMessageClassID = 0;
    static cMailMessageClassInfo sClassInfo;
};
static_assert(sizeof(cAudioMailMessage) == 12);
