/*
 * Turns names into hashes and cuts paths down to their base names; hashing a path does both,
 * through a local buffer.
 */
#include "services/AudioHash.h"

#include <cstdint>

namespace audio {

u32 MakeAudioHash(const char* text, u32 start) {
    if (text == nullptr) return 0;
    u32 hash = start;
    for (; *text != '\0'; ++text) {
        // The sign is kept: 0xE9 becomes -23 and enters the hash as 0xFFFFFFE9, changing the upper
        // bits too.
        s32 c = static_cast<std::int8_t>(*text);
        if (c >= 'A' && c <= 'Z') c += 32;
        hash = (hash * 16777619u) ^ static_cast<u32>(c);
    }
    return hash;
}

void BaseNameFromFullPath(const char* path, char* base, u32 size) {
    if (size == 0) return;
    // Written before the null check, so a null path leaves an empty string.
    base[0] = '\0';
    if (path == nullptr) return;
    // Only the first 255 characters of the path count, as with the console's path buffer.
    const char* end = path;
    while (*end != '\0' && end - path < 255) ++end;
    const char* name = path;
    for (const char* p = path; p != end; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    u32 length = 0;
    // One place is kept for the terminator: size 4 turns "music.x" into "mus".
    while (length + 1 < size && name + length != end && name[length] != '.') {
        base[length] = name[length];
        ++length;
    }
    base[length] = '\0';
}

u32 GetNameHashFromFullPath(const char* path) {
    if (path == nullptr) return 0;
    char base[256];
    BaseNameFromFullPath(path, base, sizeof(base));
    return MakeAudioHash(base);
}

}  // namespace audio
