/*
 * Connects the interface's audio handlers to the services they use. Each Init refuses the null
 * pointers it cannot do without, then stores what it got; the sound-effect and speech handlers
 * also have the SFXHandler create their emitters and hand them back to it in DeInit, so that
 * handler has to last until then. The event handler needs the services alone, to hash its command
 * names.
 */
#include "services/GUIAudioHandlers.h"

#include "services/AudioServicesHandler.h"
#include "services/SFXHandler.h"

namespace audio {

// A name's place here is its index in mCommandHash, so CommandHash(4) is the hash of "stopallsfx".
// kCommands has to grow with the list.
const char* const GUIAudioEventHandler::kCommandNames[kCommands] = {
    "musicevent", "ambienceevent", "sfxevent",     "speechevent", "stopallsfx",   "stopsfx",     "stopspeech",
    "stopmusic",  "pausemusic",    "stopambience", "pauseambience", "setsnapshot", "holdsnapshot", "releasesnapshot",
};

bool GUISFXHandler::Init(AudioServicesHandler* services, SFXHandler* sfx) {
    if (services == nullptr || sfx == nullptr) return false;
    mpAudioServicesHandler = services;
    mpSFXHandler = sfx;
    for (GUISFXEmitter& slot : mEmitterPool) slot.mpEmitter = sfx->CreateEmitter(0, false);
    return true;
}

bool GUISFXHandler::DeInit() {
    if (mpSFXHandler == nullptr) return false;
    for (GUISFXEmitter& slot : mEmitterPool) {
        mpSFXHandler->RemoveEmitter(slot.mpEmitter);
        // Cleared so that GetSlot shows no emitter that has been removed.
        slot.mpEmitter = nullptr;
    }
    return true;
}

bool GUISpeechHandler::Init(AudioServicesHandler* services, SFXHandler* sfx) {
    if (services == nullptr || sfx == nullptr) return false;
    mpAudioServicesHandler = services;
    mpSFXHandler = sfx;
    mpEmitter = sfx->CreateEmitter(0, false);
    return true;
}

bool GUISpeechHandler::DeInit() {
    // Null here means that no Init has succeeded.
    if (mpSFXHandler == nullptr) return false;
    mpSFXHandler->RemoveEmitter(mpEmitter);
    mpEmitter = nullptr;
    return true;
}

bool GUIMusicHandler::Init(AudioServicesHandler* services, MusicHandler* music) {
    if (services == nullptr || music == nullptr) return false;
    mpAudioServicesHandler = services;
    mpMusicHandler = music;
    return true;
}

bool GUIMixerHandler::Init(AudioServicesHandler* services, MixerHandler* mixer) {
    if (services == nullptr || mixer == nullptr) return false;
    mpAudioServicesHandler = services;
    mpMixerHandler = mixer;
    return true;
}

bool GUIAudioEventHandler::Init(AudioServicesHandler* services, GUISFXHandler* sfx, GUIMusicHandler* music,
                                GUISpeechHandler* speech, GUIMixerHandler* mixer) {
    if (services == nullptr) return false;
    mpAudioServicesHandler = services;
    mpGUISFXHandler = sfx;
    mpGUIMusicHandler = music;
    mpGUISpeechHandler = speech;
    mpGUIMixerHandler = mixer;
    for (u32 i = 0; i < kCommands; ++i) mCommandHash[i] = services->MakeHash(kCommandNames[i]);
    return true;
}

}  // namespace audio
