#include "services/AudioHash.h"

#include <cstdint>

namespace audio {

u32 MakeAudioHash(const char* text, u32 start) {
    if (text == nullptr) return 0;
    u32 hash = start;
    for (; *text != '\0'; ++text) {
        s32 c = static_cast<std::int8_t>(*text);
        if (c >= 'A' && c <= 'Z') c += 32;
        hash = (hash * 16777619u) ^ static_cast<u32>(c);
    }
    return hash;
}

u32 GetNameHashFromFullPath(const char* path) {
    if (path == nullptr) return 0;
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '/' || *p == '\\') name = p + 1;
    }
    char base[256];
    u32 length = 0;
    while (length + 1 < sizeof(base) && name[length] != '\0' && name[length] != '.') {
        base[length] = name[length];
        ++length;
    }
    base[length] = '\0';
    return MakeAudioHash(base);
}

}  // namespace audio
