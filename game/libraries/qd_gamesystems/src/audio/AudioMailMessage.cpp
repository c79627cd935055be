/*
 * Builds the mail in place in bytes taken from the post office, then fills in its class, size and
 * an empty line hash.
 */
#include "audio/AudioMailMessage.h"

#include <new>

cMailMessageClassInfo cAudioMailMessage::sClassInfo("cAudioMailMessage", &cAudioMailMessage::suMailMessageClassID,
                                                    sizeof(cAudioMailMessage));

cAudioMailMessage* cAudioMailMessage::CreateNewMessage() {
    void* data = gPostOffice.AllocateMessageData(sizeof(cAudioMailMessage));
    // Callers must check for null before they set the hash.
    if (data == nullptr) {
        return nullptr;
    }
    auto* message = new (data) cAudioMailMessage();
    message->muID = suMailMessageClassID;
    message->muSize = sizeof(cAudioMailMessage);
    message->m_MessageId = 0;
    return message;
}
