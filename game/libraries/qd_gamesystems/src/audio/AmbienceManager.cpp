#include "audio/AmbienceManager.h"

const AmbienceManager::Stream* AmbienceManager::Find(u32 category, u32 event) const {
    for (const Stream& stream : mStreams) {
        if (stream.mEmitter.IsPlaying() && stream.mCategory == category && stream.mEvent == event) {
            return &stream;
        }
    }
    return nullptr;
}

audio::IEmitter* AmbienceManager::Play(u32 category, u32 event, AudioPriority::EAudioPriority priority, bool looping,
                                       const cVector& position) {
    if (Stream* playing = Find(category, event)) {
        return &playing->mEmitter;
    }
    for (Stream& stream : mStreams) {
        if (!stream.mEmitter.IsPlaying()) {
            stream.mCategory = category;
            stream.mEvent = event;
            stream.mPosition = position;
            stream.mbLooping = looping;
            stream.mPriority = priority;
            stream.mEmitter = audio::IEmitter{};
            stream.mEmitter.mbStreamed = true;
            stream.mEmitter.SetCategory(category);
            stream.mEmitter.SetPos(position.x, position.y, position.z);
            stream.mEmitter.PlayEvent(event);
            return &stream.mEmitter;
        }
    }
    return nullptr;
}

void AmbienceManager::StopStream(u32 category, u32 event) {
    if (Stream* stream = Find(category, event)) {
        stream->mEmitter.Stop();
    }
}

bool AmbienceManager::SetEmitterPosition(u32 category, u32 event, const cVector& position) {
    Stream* stream = Find(category, event);
    if (stream == nullptr) {
        return false;
    }
    stream->mPosition = position;
    stream->mEmitter.SetPos(position.x, position.y, position.z);
    return true;
}

void AmbienceManager::Pause(bool pause) {
    for (Stream& stream : mStreams) {
        if (!stream.mEmitter.IsPlaying()) continue;
        if (pause) {
            stream.mEmitter.Pause();
        } else {
            stream.mEmitter.UnPause();
        }
    }
}

void AmbienceManager::DeInit() {
    for (Stream& stream : mStreams) stream.mEmitter.Stop();
}
