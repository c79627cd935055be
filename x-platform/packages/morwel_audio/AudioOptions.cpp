/*
 * Fills the audio flags and the external folder through a caller's lookup function. The folder
 * held on entry is probed for its map file before "audioextpath" may replace it. Flags are only
 * ever set, so a true one survives another read.
 */
#include "AudioOptions.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "file/filesys.h"
#include "services/AudioPaths.h"

namespace Morwel::audio {

void AudioOptions::Read(FindOptionFn find, void* context) {
    const auto given = [&](const char* name, const char** value = nullptr) {
        return find != nullptr && find(context, name, value);
    };
    // 255 characters of path, 7 of "map.txt" and the terminator need 263 of these 264 bytes.
    char map[kPathSize + 8];
    std::snprintf(map, sizeof map, "%s%s", mExternalPath, kExternalMap);
    if (FILE_exists(map)) mUseExternalFiles = true;
    const char* path = nullptr;
    if (given("audioextpath", &path)) {
        // With 7 characters for "map.txt", a 248-character path passes (255) and one of 249 (256)
        // is refused.
        if (!::audio::IsDiscRelativeName(path) || std::strlen(path) + std::strlen(kExternalMap) >= kPathSize) {
            PlatformTrace("Audio: WARNING the external audio path \"%.64s\" is not a folder of the disc; \"%s\" is kept\n",
                          path != nullptr ? path : "", mExternalPath);
        } else {
            std::snprintf(mExternalPath, sizeof mExternalPath, "%s", path);
        }
        // Reached for a refused path too: external files are then on with the old folder.
        mUseExternalFiles = true;
    }
    if (given("noaudio")) mMuteMixer = true;
    if (given("disableaudio")) mNoAudio = true;
    if (given("nomusic")) mNoMusic = true;
    if (given("audiodebug2d")) mDebug2d = true;
    if (given("audiodebug3d")) mDebug3d = true;
    if (given("audiodebugmixer")) mDebugMixer = true;
    if (given("logdiscstreaming")) mLogDiscStreaming = true;
    if (given("audiodebug") || given("fullaudiodebug")) mAudioDebug = true;
    if (given("fullaudiodebug")) mFullAudioDebug = true;
}

}  // namespace Morwel::audio
