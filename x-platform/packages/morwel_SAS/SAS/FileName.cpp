/*
 * Turns a file name into its normalised text and hash, so that different spellings of one path
 * compare equal. The constructor copies the name, normalises the copy in place and hashes the
 * result, in that order. For example, "\Data\\Foo.BIG" is stored and hashed as "data/foo.big".
 */
#include "SAS/FileName.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace SAS {

FileName::FileName(const char* name) {
    if (name == nullptr) {
        return;
    }
    const std::size_t length = std::strlen(name);
    // 126 characters plus the terminator exactly fill the 127-byte buffer.
    if (length > static_cast<std::size_t>(kMaxLength)) {
        PlatformTrace("SAS::FileName::FileName - WARNING name of %u characters refused (at most %d): %.40s...\n",
                      static_cast<unsigned>(length), kMaxLength, name);
        return;
    }
    std::memcpy(mFileName, name, length + 1);
    NormalizeFileName(mFileName);
    mHashCode = HashOf(mFileName);
}

void FileName::NormalizeFileName(char* name) {
    for (char* p = name; *p != '\0'; ++p) {
        const auto byte = static_cast<unsigned char>(*p);
        if (byte == '\\') {
            *p = '/';
        } else if (byte >= 'A' && byte <= 'Z') {
            *p = static_cast<char>(byte - 'A' + 'a');
        }
    }
    // Leading slashes go, unless the name is nothing else.
    std::size_t lead = 0;
    while (name[lead] == '/') {
        ++lead;
    }
    // A name of slashes alone, such as "///", is kept whole.
    if (lead != 0 && name[lead] != '\0') {
        std::memmove(name, name + lead, std::strlen(name + lead) + 1);
    }
    // A run of slashes inside the name becomes one; a run at the very end stays.
    char* out = name;
    // Reading and writing share the buffer; out never passes in, because text only shrinks.
    const char* in = name;
    while (*in != '\0') {
        if (*in == '/' && in[1] == '/') {
            const char* end = in;
            while (*end == '/') {
                ++end;
            }
            if (*end != '\0') {
                *out++ = '/';
                in = end;
                continue;
            }
            // Copies a closing run unchanged: "a//b//" becomes "a/b//".
            while (*in != '\0') {
                *out++ = *in++;
            }
            break;
        }
        *out++ = *in++;
    }
    *out = '\0';
}

u32 FileName::HashOf(const char* normalisedName) {
    // Djb2 would give 5381 here; 0 is what IsEmpty tests for.
    if (normalisedName == nullptr || normalisedName[0] == '\0') {
        return 0;
    }
    return Djb2(normalisedName);
}

}  // namespace SAS
