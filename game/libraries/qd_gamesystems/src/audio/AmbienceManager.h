#pragma once
// The ambience streams: sounds by category and event hash at a position, each on an emitter that the
// manager owns. The stream players are not attached yet, so a stream plays from Play for its event's
// length (until StopStream when it has none); a stream whose emitter stopped frees its slot. Constructing
// the manager makes it the instance; the instance may be absent, and callers then play no ambience. Main
// thread only.
#include "Common/Singleton.h"
#include "Maths/cVector.h"
#include "audio/AudioHelper.h"
#include "platform/types.h"

class AmbienceManager : public BasicSingleton<AmbienceManager> {
public:
    static constexpr u32 kMaxStreams = 8;

    struct Stream {
        u32 mCategory = 0;
        u32 mEvent = 0;
        cVector mPosition = cVector(0.0f, 0.0f, 0.0f);
        bool mbLooping = false;
        AudioPriority::EAudioPriority mPriority = AudioPriority::LOW;
        audio::IEmitter mEmitter;
    };

    // The emitter of the stream: the one already playing that category and event, else a free one
    // started at the position; null when every stream is busy. The emitter stays the manager's.
    audio::IEmitter* Play(u32 category, u32 event, AudioPriority::EAudioPriority priority, bool looping,
                          const cVector& position);
    void StopStream(u32 category, u32 event);
    // Holds or resumes the playing streams.
    void Pause(bool pause);
    // Stops every stream.
    void DeInit();
    // False when that stream no longer plays.
    bool SetEmitterPosition(u32 category, u32 event, const cVector& position);
    bool IsPlaying(u32 category, u32 event) const { return Find(category, event) != nullptr; }
    // The settings' switch of the ambience; the stream players it would silence are not attached, so it
    // is only kept.
    void Enable() { mbEnabled = true; }
    void Disable() { mbEnabled = false; }
    bool IsEnabled() const { return mbEnabled; }
    bool mbEnabled = true;

    Stream mStreams[kMaxStreams];

private:
    const Stream* Find(u32 category, u32 event) const;
    Stream* Find(u32 category, u32 event) {
        return const_cast<Stream*>(static_cast<const AmbienceManager*>(this)->Find(category, event));
    }
};
