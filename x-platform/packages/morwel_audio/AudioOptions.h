#pragma once
// The audio root's command-line options, examined in a fixed order: external files, "audioextpath",
// "noaudio", "disableaudio", "nomusic", the recorded-only debug displays, "logdiscstreaming",
// "audiodebug" and "fullaudiodebug". Main thread only.
#include "platform/types.h"

namespace Morwel::audio {

// Whether the option `name` (any case) was given, and its value for one that takes a value.
using FindOptionFn = bool (*)(void* context, const char* name, const char** value);

struct AudioOptions {
    static constexpr u32 kPathSize = 256;
    static constexpr const char* kDefaultExternalPath = "audio/patch/";
    static constexpr const char* kExternalMap = "map.txt";

    bool mNoAudio = false;           // "disableaudio": no services, no handlers
    bool mNoMusic = false;           // "nomusic"
    bool mMuteMixer = false;         // "noaudio": everything runs, every fader reads 0
    bool mUseExternalFiles = false;  // recorded only
    bool mDebug2d = false;           // the three debug displays: recorded only
    bool mDebug3d = false;
    bool mDebugMixer = false;
    bool mLogDiscStreaming = false;  // the runtime's disc-streaming channel, and hash names recorded
    bool mAudioDebug = false;        // "audiodebug" or "fullaudiodebug": hash names and "sfxevents"
    bool mFullAudioDebug = false;    // and the runtime's full debugging
    char mExternalPath[kPathSize] = "audio/patch/";

    // The external path must stay inside the disc folder (no absolute name, device or "..") and leave
    // room for "map.txt": another value is refused with one line and the path kept.
    void Read(FindOptionFn find, void* context);
};

}  // namespace Morwel::audio
