/*
 * Checks a file name by its text alone, without touching the file system.
 */
#include "services/AudioPaths.h"

#include <cstring>

namespace audio {

bool IsDiscRelativeName(const char* name) {
    if (name == nullptr || name[0] == '\0' || name[0] == '/' || name[0] == '\\') return false;
    if (std::strchr(name, ':') != nullptr) return false;
    for (const char* p = name; *p != '\0'; ++p) {
        const bool start = p == name || p[-1] == '/' || p[-1] == '\\';
        // Only a whole step is refused: "a/../b" fails, while "..a" and "a..b" pass.
        if (start && p[0] == '.' && p[1] == '.' && (p[2] == '\0' || p[2] == '/' || p[2] == '\\')) return false;
    }
    return true;
}

}  // namespace audio
