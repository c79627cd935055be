#pragma once
// Paths that audio data builds from its own strings (speech banks, carrousel streams) name files under
// the disc's root: no absolute path, no drive, no ".." component.
#include <cstring>

namespace audio {

inline bool IsSafeDataPath(const char* path) {
    if (path == nullptr || path[0] == '/' || path[0] == '\\' || std::strchr(path, ':') != nullptr) return false;
    for (const char* part = path; *part != '\0';) {
        const size_t length = std::strcspn(part, "/\\");
        if (length == 2 && part[0] == '.' && part[1] == '.') return false;
        part += length;
        if (*part != '\0') ++part;
    }
    return true;
}

}  // namespace audio
