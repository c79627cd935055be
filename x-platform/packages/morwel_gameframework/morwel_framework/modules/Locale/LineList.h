#pragma once
// The line-list text asset ("SKU", "GLY", "FMP"): 0-terminated 8-bit lines, closed by a line that
// begins with "EOF". Assets are used in place.
//  - Reading is bounded by the asset's size: the end of the data counts as the end line, and a last
//    line without its terminator is not returned; both leave one diagnostic line naming `owner`.
#include "platform/types.h"

namespace Morwel::Modules {

class LineListReader {
public:
    LineListReader(void* data, u32 size, const char* owner)
        : mCursor(static_cast<char*>(data)), mEnd(static_cast<char*>(data) + (data != nullptr ? size : 0)),
          mOwner(owner) {}

    // The next line, or null at the end of the list.
    char* Next();

    // One step of the list as the console read it: null when `line` begins with "EOF" (or lies at or
    // past `end`, or holds no terminator before it); otherwise `out` = `line` and the answer is the
    // address just behind the line's terminator.
    static char* ReadLine(char* line, const char* end, char*& out, const char* owner);

private:
    char* mCursor;
    const char* mEnd;
    const char* mOwner;
};

}  // namespace Morwel::Modules
