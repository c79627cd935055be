#pragma once
// What stands between the user interface and the audio services: the table of the interface's audio
// commands (their hashes, recorded for diagnostics), ten sound-effect emitters and one speech emitter of
// the interface's own, and the music and mixer handlers the commands would act on. No caller sends such
// commands in this program; the emitters stay idle in the services' list. Main thread only.
#include "platform/types.h"

namespace audio {

class AudioServicesHandler;
class IEmitter;
class MixerHandler;
class MusicHandler;
class SFXHandler;

struct GUISFXEmitter {
    IEmitter* mpEmitter = nullptr;
    u32 mEvent = 0;
};

class GUISFXHandler {
public:
    static constexpr u32 kEmitters = 10;
    // False without either; else makes its ten emitters.
    bool Init(AudioServicesHandler* services, SFXHandler* sfx);
    // Removes them; false without a sound-effect handler.
    bool DeInit();
    const GUISFXEmitter& GetSlot(u32 i) const { return mEmitterPool[i]; }

private:
    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    SFXHandler* mpSFXHandler = nullptr;
    GUISFXEmitter mEmitterPool[kEmitters];
};

class GUISpeechHandler {
public:
    bool Init(AudioServicesHandler* services, SFXHandler* sfx);
    bool DeInit();
    IEmitter* GetEmitter() const { return mpEmitter; }

private:
    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    SFXHandler* mpSFXHandler = nullptr;
    IEmitter* mpEmitter = nullptr;
};

class GUIMusicHandler {
public:
    bool Init(AudioServicesHandler* services, MusicHandler* music);
    bool DeInit() { return true; }

private:
    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    MusicHandler* mpMusicHandler = nullptr;
};

class GUIMixerHandler {
public:
    bool Init(AudioServicesHandler* services, MixerHandler* mixer);
    bool DeInit() { return true; }

private:
    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    MixerHandler* mpMixerHandler = nullptr;
};

class GUIAudioEventHandler {
public:
    static constexpr u32 kCommands = 14;
    static const char* const kCommandNames[kCommands];

    // False without services; any handler may be null (the music one while music is off).
    bool Init(AudioServicesHandler* services, GUISFXHandler* sfx, GUIMusicHandler* music, GUISpeechHandler* speech,
              GUIMixerHandler* mixer);
    bool DeInit() { return true; }
    u32 CommandHash(u32 i) const { return mCommandHash[i]; }
    GUIMusicHandler* GetMusicHandler() const { return mpGUIMusicHandler; }

private:
    AudioServicesHandler* mpAudioServicesHandler = nullptr;
    GUISFXHandler* mpGUISFXHandler = nullptr;
    GUIMusicHandler* mpGUIMusicHandler = nullptr;
    GUISpeechHandler* mpGUISpeechHandler = nullptr;
    GUIMixerHandler* mpGUIMixerHandler = nullptr;
    u32 mCommandHash[kCommands] = {};
};

}  // namespace audio
