#include "audio/AmbienceManager.h"

const AmbienceManager::Stream* AmbienceManager::Find(u32 category, u32 event) const {
    for (const Stream& stream : mStreams) {
        if (stream.mbPlaying && stream.mCategory == category && stream.mEvent == event) {
            return &stream;
        }
    }
    return nullptr;
}

bool AmbienceManager::Play(u32 category, u32 event, AudioPriority, bool looping, const cVector& position) {
    if (Find(category, event) != nullptr) {
        return false;
    }
    for (Stream& stream : mStreams) {
        if (!stream.mbPlaying) {
            stream = {category, event, position, looping, true};
            return true;
        }
    }
    return false;
}

void AmbienceManager::StopStream(u32 category, u32 event) {
    if (Stream* stream = Find(category, event)) {
        stream->mbPlaying = false;
    }
}

bool AmbienceManager::SetEmitterPosition(u32 category, u32 event, const cVector& position) {
    Stream* stream = Find(category, event);
    if (stream == nullptr) {
        return false;
    }
    stream->mPosition = position;
    return true;
}
