/*
 * Finds members in the directory of a packed archive whose header lies in memory. KindOf
 * recognises the first four bytes and gives the field widths; ReadHeaderSize adds the size the
 * header states, ReadLayout sets the directory's bounds around a possible trailer, and LocateEntry
 * walks the packed entries between them. The extern C functions take a bare pointer, so they use
 * the header's own stated size as the number of bytes at hand. Nothing is kept between calls, and
 * returned names point into the caller's header.
 */
#include "file/big.h"

#include <cstring>

#include "Common/Endian.h"

namespace {

using Zeph::Endian::big_get;
using Zeph::Endian::big_get64;

constexpr u32 kKind1Magic = 0xC0FB;
constexpr u32 kKind1DirectoryStart = 6;
constexpr u32 kKind23DirectoryStart = 16;
constexpr int kMaxOffsetBytes = 8;
constexpr int kMaxSizeBytes = 4;

bool IsLetter(u8 c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z');
}

bool IsDigit(u8 c) {
    return c >= '0' && c <= '9';
}

u8 FoldCase(u8 c) {
    return c >= 'A' && c <= 'Z' ? static_cast<u8>(c - 'A' + 'a') : c;
}

// The 0 byte takes part in the comparison, so a name that is merely the start of the other does
// not match: "car" against "cart" fails on 0 against 't'.
bool SameName(const char* a, const char* b) {
    for (;; ++a, ++b) {
        const u8 x = FoldCase(static_cast<u8>(*a));
        const u8 y = FoldCase(static_cast<u8>(*b));
        if (x != y) {
            return false;
        }
        if (x == 0) {
            return true;
        }
    }
}

// The kind and field widths from the first four bytes; kind 0 when they name no usable header.
int KindOf(const u8* h, int& offsetBytes, int& sizeBytes) {
    if (big_get(h, 2) == kKind1Magic) {
        offsetBytes = 3;
        sizeBytes = 3;
        return 1;
    }
    // Tested before the three-letter "BIG" below, which would take 'F' as a width digit: 'F' - '0'
    // is 22, beyond 8, so the header would be rejected.
    if (std::memcmp(h, "BIGF", 4) == 0) {
        offsetBytes = 4;
        sizeBytes = 4;
        return 2;
    }
    if (std::memcmp(h, "BIG", 3) == 0) {
        // The fourth byte is a digit giving the offset width; anything outside 1 to 8 cannot be read.
        const int width = static_cast<int>(h[3]) - '0';
        if (width < 1 || width > kMaxOffsetBytes) {
            return 0;
        }
        offsetBytes = width;
        // Entry::size holds 32 bits, so sizes stop growing at 4 bytes: "BIG3" gives widths 3 and
        // 3, "BIG6" gives 6 and 4.
        sizeBytes = width < kMaxSizeBytes ? width : kMaxSizeBytes;
        return 3;
    }
    if (std::memcmp(h, "Shp", 3) == 0) {
        offsetBytes = 4;
        sizeBytes = 4;
        return 2;
    }
    return 0;
}

// A whole header handed over by pointer alone: its own size bounds every read.
u32 TrustedSize(const void* header) {
    int kind = 0;
    u32 size = 0;
    return TarnFile::Big::ReadHeaderSize(header, 0xFFFFFFFFu, kind, size) ? size : 0;
}

}  // namespace

namespace TarnFile::Big {

bool ReadHeaderSize(const void* header, u32 available, int& kind, u32& headerSize) {
    kind = 0;
    headerSize = 0;
    if (header == nullptr || available < 4) {
        return false;
    }
    const auto* h = static_cast<const u8*>(header);
    int offsetBytes = 0;
    int sizeBytes = 0;
    const int k = KindOf(h, offsetBytes, sizeBytes);
    if (k == 0) {
        return false;
    }
    u32 size = 0;
    u32 start = 0;
    if (k == 1) {
        if (available < kKind1DirectoryStart) {
            return false;
        }
        // The stored number leaves out the first four bytes: 0x0010 means a header of 20 bytes.
        size = big_get(h + 2, 2) + 4;
        start = kKind1DirectoryStart;
    } else {
        if (available < kKind23DirectoryStart) {
            return false;
        }
        size = big_get(h + 12, 4);
        start = kKind23DirectoryStart;
    }
    if (size < start) {
        return false;
    }
    kind = k;
    headerSize = size;
    return true;
}

bool ReadLayout(const void* header, u32 available, Layout& out) {
    out = Layout{};
    int kind = 0;
    u32 size = 0;
    if (!ReadHeaderSize(header, available, kind, size) || size > available) {
        return false;
    }
    const auto* h = static_cast<const u8*>(header);
    Layout layout;
    layout.kind = kind;
    KindOf(h, layout.offsetBytes, layout.sizeBytes);
    layout.headerSize = size;
    layout.directoryStart = kind == 1 ? kKind1DirectoryStart : kKind23DirectoryStart;
    layout.directoryEnd = size;
    if (size >= kTrailerBytes) {
        const u8* t = h + size - kTrailerBytes;
        if (IsLetter(t[0]) && IsDigit(t[1]) && IsDigit(t[2]) && IsDigit(t[3])) {
            layout.trailer = true;
            // With "v123" at t this is 1 * 100 + 2 * 10 + 3 = 123.
            layout.version = (t[1] - '0') * 100 + (t[2] - '0') * 10 + (t[3] - '0');
            layout.value = big_get(t + 4, 4);
            layout.directoryEnd = size - kTrailerBytes;
        }
    }
    // A trailer may overlap the fixed fields: in a kind 2 header of 16 bytes it would put the end
    // at 8, below the start at 16. Raising the end leaves an empty directory.
    if (layout.directoryEnd < layout.directoryStart) {
        layout.directoryEnd = layout.directoryStart;
    }
    out = layout;
    return true;
}

bool LocateEntry(const void* header, u32 available, const char* name, int index, Entry& out) {
    out = Entry{};
    Layout layout;
    if (!ReadLayout(header, available, layout) || (name == nullptr && index < 0)) {
        return false;
    }
    const auto* h = static_cast<const u8*>(header);
    const u32 fields = static_cast<u32>(layout.offsetBytes + layout.sizeBytes);
    u32 at = layout.directoryStart;
    // Subtracting from the end, after checking that it lies ahead, cannot wrap as at + fields
    // could near the top of 32 bits. More than the fields must remain, since a name takes at least
    // its 0 byte.
    for (s64 i = 0; at < layout.directoryEnd && layout.directoryEnd - at > fields; ++i) {
        const u8* entry = h + at;
        const char* entryName = reinterpret_cast<const char*>(entry + fields);
        const u32 room = layout.directoryEnd - at - fields;
        const void* end = std::memchr(entryName, 0, room);
        if (end == nullptr) {
            return false;  // a name running past the directory ends it
        }
        if (name != nullptr ? SameName(name, entryName) : i == index) {
            out.offset = big_get64(entry, layout.offsetBytes);
            out.size = big_get(entry + layout.offsetBytes, layout.sizeBytes);
            out.name = entryName;
            return true;
        }
        // With 4-byte fields an entry named "a.txt" is 4 + 4 + 5 + 1 = 14 bytes long, and the next
        // one begins right after it.
        at += fields + static_cast<u32>(static_cast<const char*>(end) - entryName) + 1;
    }
    return false;
}

}  // namespace TarnFile::Big

extern "C" {

int BIG_typeofheader(const void* header) {
    if (header == nullptr) {
        return 0;
    }
    int offsetBytes = 0;
    int sizeBytes = 0;
    return KindOf(static_cast<const u8*>(header), offsetBytes, sizeBytes);
}

u32 BIG_sizeofheader(const void* header) {
    return TrustedSize(header);
}

int BIG_debuginfo(const void* header, int* version, unsigned* value) {
    TarnFile::Big::Layout layout;
    // An unknown or null header has a size of 0 here, which ReadLayout refuses, so no separate
    // test is needed.
    if (!TarnFile::Big::ReadLayout(header, TrustedSize(header), layout) || !layout.trailer) {
        return 0;
    }
    if (version != nullptr) {
        *version = layout.version;
    }
    if (value != nullptr) {
        *value = layout.value;
    }
    return static_cast<int>(TarnFile::Big::kTrailerBytes);
}

const char* BIG_locateentryz(const void* header, const char* name, int index, int* offset, int* size) {
    TarnFile::Big::Entry entry;
    const bool found = TarnFile::Big::LocateEntry(header, TrustedSize(header), name, index, entry);
    if (offset != nullptr) {
        *offset = found ? static_cast<int>(static_cast<u32>(entry.offset)) : 0;
    }
    if (size != nullptr) {
        *size = found ? static_cast<int>(entry.size) : 0;
    }
    return found ? entry.name : nullptr;
}

}  // extern "C"
