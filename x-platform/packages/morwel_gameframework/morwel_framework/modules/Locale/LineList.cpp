/*
 * Walks 0-terminated lines inside a caller's buffer without copying them. Next holds the position
 * and calls ReadLine for each step; ReadLine's null answer becomes the stored cursor, so once a
 * list has ended further calls return null without another trace.
 */
#include "modules/Locale/LineList.h"

#include <cstring>

#include "Common/PlatformTrace.h"

namespace Morwel::Modules {

char* LineListReader::ReadLine(char* line, const char* end, char*& out, const char* owner) {
    if (line == nullptr || line >= end) {
        PlatformTrace("%s - WARNING line list ends without an EOF line\n", owner);
        return nullptr;
    }
    const auto available = static_cast<std::size_t>(end - line);
    // Needs three readable bytes before comparing, so a shorter remainder is treated as an
    // ordinary line.
    if (available >= 3 && std::memcmp(line, "EOF", 3) == 0) {
        return nullptr;
    }
    const void* terminator = std::memchr(line, '\0', available);
    if (terminator == nullptr) {
        PlatformTrace("%s - WARNING unterminated line at the end of a line list\n", owner);
        return nullptr;
    }
    out = line;
    return static_cast<char*>(const_cast<void*>(terminator)) + 1;
}

char* LineListReader::Next() {
    if (mCursor == nullptr) {
        return nullptr;
    }
    char* line = nullptr;
    mCursor = ReadLine(mCursor, mEnd, line, mOwner);
    return mCursor != nullptr ? line : nullptr;
}

}  // namespace Morwel::Modules
