/*
 * Turns loaded music files into resources and channels of the music handler, and removes them on
 * unload. Both paths derive the id by hashing the file's name, so load and unload must be given
 * names with the same hash for the channel to be found again. Without a music handler both do
 * nothing.
 */
#include "MusicResourceHandler.h"

#include <algorithm>
#include <cstring>

#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/MusicHandler.h"

namespace Morwel::audio {

bool MusicResourceHandler::IsType(void*, u32, const cRillFileIdentifier*) { return true; }
bool MusicResourceHandler::Relocate(void*, u32, const cRillFileIdentifier*) { return true; }
bool MusicResourceHandler::Delocate(void*, u32, const cRillFileIdentifier*) { return true; }

bool MusicResourceHandler::Init(void* data, u32 size, const cRillFileIdentifier* id) {
    LoadMvk(data, size, id);
    // Success is reported even when LoadMvk made nothing.
    return true;
}

bool MusicResourceHandler::DeInit(void*, u32, const cRillFileIdentifier* id) {
    UnloadMvk(id);
    return true;
}

namespace {

// Through the services, so that the asset's name is recorded for the music's log lines.
s32 ResourceId(::audio::MusicHandler* music, const char* name) {
    ::audio::AudioServicesHandler* services = music->GetServices();
    return static_cast<s32>(services != nullptr ? services->GetNameHashFromFullPath(name) : ::audio::GetNameHashFromFullPath(name));
}

}  // namespace

void MusicResourceHandler::LoadMvk(void* data, u32 size, const cRillFileIdentifier* id) {
    if (size == 0 || mpMusic == nullptr) return;
    const char* name = id != nullptr && id->mpFileName != nullptr ? id->mpFileName : "";
    const s32 resourceId = ResourceId(mpMusic, name);
    char dir[kPathSize];
    StripMusicPath(dir, sizeof(dir), name);
    RemoveFilenameFromPath(dir);
    // A channel is created only for a resource the handler accepted.
    if (mpMusic->CreateResource(resourceId, data, size, dir)) mpMusic->CreateChannel(resourceId);
}

void MusicResourceHandler::UnloadMvk(const cRillFileIdentifier* id) {
    if (mpMusic == nullptr) return;
    const char* name = id != nullptr && id->mpFileName != nullptr ? id->mpFileName : "";
    const s32 resourceId = ResourceId(mpMusic, name);
    // Reverse of the loading order: the channel is closed before its resource is removed.
    mpMusic->CloseChannel(resourceId);
    mpMusic->RemoveResource(resourceId);
}

// Lower-cases `src` and keeps what follows the first "revolution" and its slashes:
// "D:\Revolution\Music\a.mvk" gives "music\a.mvk". Without that marker the whole lowered name is
// kept; null gives an empty string.
void MusicResourceHandler::StripMusicPath(char* dst, u32 size, const char* src) {
    if (size == 0) return;
    char lower[kPathSize];
    u32 length = 0;
    for (; src != nullptr && src[length] != '\0' && length + 1 < sizeof(lower); ++length) {
        const char c = src[length];
        lower[length] = c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c;
    }
    lower[length] = '\0';
    const char* from = lower;
    if (const char* marker = std::strstr(lower, "revolution")) {
        from = marker + std::strlen("revolution");
        while (*from == '/' || *from == '\\') ++from;
    }
    // Cut to `size` - 1 characters to leave room for the terminator.
    const std::size_t copy = std::min<std::size_t>(std::strlen(from), size - 1);
    std::memcpy(dst, from, copy);
    dst[copy] = '\0';
}

// Keeps the text up to and including the last slash and turns backslashes forward: "music\a.mvk"
// becomes "music/", while "a.mvk", having no folder, becomes empty.
void MusicResourceHandler::RemoveFilenameFromPath(char* path) {
    char* last = nullptr;
    for (char* p = path; *p != '\0'; ++p) {
        if (*p == '\\') *p = '/';
        if (*p == '/') last = p;
    }
    if (last != nullptr) {
        last[1] = '\0';
    } else {
        path[0] = '\0';
    }
}

}  // namespace Morwel::audio
