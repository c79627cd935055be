#include "audio/CCTAudioManager.h"

#include <new>

cMailMessageClassInfo cCCTAudioMailMessage::sClassInfo("cCCTAudioMailMessage", &cCCTAudioMailMessage::suMailMessageClassID,
                                                       sizeof(cCCTAudioMailMessage));

cMailbox CCTAudioManager::smMailbox("cctaudio");

cCCTAudioMailMessage* cCCTAudioMailMessage::CreateNewMessage() {
    void* data = gPostOffice.AllocateMessageData(sizeof(cCCTAudioMailMessage));
    if (data == nullptr) {
        return nullptr;
    }
    auto* message = new (data) cCCTAudioMailMessage();
    message->muID = suMailMessageClassID;
    message->muSize = sizeof(cCCTAudioMailMessage);
    return message;
}
