#pragma once
// Packed-archive headers. An archive begins with a header that holds its directory; member data
// follows it. Every number is big-endian. Three kinds:
//
//   kind 1: 16-bit 0xC0FB; header size = (16-bit at 2) + 4; directory at 6; 3-byte offsets and sizes
//   kind 2: "BIGF", or "Shp" and any byte; header size = 32-bit at 12; directory at 16; 4-byte fields
//   kind 3: "BIG" and a digit 1 to 8; header size = 32-bit at 12; directory at 16; offsets of that
//           many bytes, sizes of that many but at most 4
//
// A directory entry is an offset from the start of the archive, a size and a name ending with a 0
// byte, entries packed without padding. The directory ends where the header ends, or 8 bytes earlier
// when the header ends in a trailer: a letter, three decimal digits (a version) and a 32-bit value.
// Nothing is read outside the header; an entry that does not fit it ends the directory.
#include "platform/types.h"

extern "C" {
// 1, 2 or 3 as above (tested in the order 0xC0FB, "BIGF", "BIG" and a byte, "Shp" and a byte); 0 for
// anything else, a "BIG" header whose fourth byte is no digit from 1 to 8 included.
int BIG_typeofheader(const void* header);
// The header size, directory included; 0 for an unknown header or one smaller than its fixed part.
u32 BIG_sizeofheader(const void* header);
// 8 when the header carries a trailer (its version and value are stored where the pointers are not
// null), else 0.
int BIG_debuginfo(const void* header, int* version, unsigned* value);
// Finds an entry by name (ASCII letters of either case match) or, with a null name, by zero-based
// index. Stores the member's offset (low 32 bits) and size and returns the entry's name inside the
// header; null with both stored as 0 when there is no such entry. The whole header must be in memory.
const char* BIG_locateentryz(const void* header, const char* name, int index, int* offset, int* size);
}

namespace TarnFile::Big {

constexpr u32 kTrailerBytes = 8;

struct Layout {
    int kind = 0;
    u32 headerSize = 0;
    u32 directoryStart = 0;
    u32 directoryEnd = 0;  // the header size, or 8 less with a trailer (never below the start)
    int offsetBytes = 0;
    int sizeBytes = 0;
    bool trailer = false;
    int version = 0;
    u32 value = 0;
};

struct Entry {
    u64 offset = 0;
    u32 size = 0;
    const char* name = nullptr;  // inside the header, 0-terminated
};

// The kind and header size from the fixed part of a header of which `available` bytes are at hand
// (2 KB of an archive's start, for instance). False for an unknown header, one smaller than its
// fixed part, or fixed fields that lie beyond `available`.
bool ReadHeaderSize(const void* header, u32 available, int& kind, u32& headerSize);
// The whole layout; the header must lie entirely in the `available` bytes.
bool ReadLayout(const void* header, u32 available, Layout& out);
// Finds an entry of a header lying entirely in `available` bytes, by name or (null name) by index.
bool LocateEntry(const void* header, u32 available, const char* name, int index, Entry& out);

}  // namespace TarnFile::Big
