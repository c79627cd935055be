/*
 * Looks for named entries in a flash directory. DirectoryExists climbs two levels from the game's
 * home directory with ParentPath and passes the result to EntryExists, which asks for the entry
 * count, allocates a list, reads the names and compares them. Failures on the way answer false,
 * the same as no match.
 */
#include "modules/Storage/NandDirectory.h"

#include <cstring>
#include <strings.h>

#include "Allocator/TagValuePair.h"
#include "Common/PlatformTrace.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/nand.h"

namespace NAND {

// Works on a length and copies once at the end, so out is untouched on failure. Two levels above
// "/a/b/c/d" is "/a/b", above "/a/b" it is "/", and above "/a" the call fails. Trailing slashes
// are ignored.
bool ParentPath(const char* current, u32 levels, char* out, u32 size) {
    if (current == nullptr || current[0] != '/' || size == 0) return false;
    std::size_t end = std::strlen(current);
    while (end > 1 && current[end - 1] == '/') --end;
    for (u32 i = 0; i < levels; ++i) {
        if (end <= 1) return false;  // the root has no parent
        while (end > 0 && current[end - 1] != '/') --end;
        while (end > 1 && current[end - 1] == '/') --end;
    }
    // A length equal to size is refused too, since the terminator needs a byte.
    if (end >= size) return false;
    std::memcpy(out, current, end);
    out[end] = 0;
    return true;
}

bool DirectoryExists(const char* const* names, u32 count, Zeph::Allocator::IAllocator* allocator) {
    if (names == nullptr || count == 0) return false;
    char home[NAND_MAX_PATH] = {};
    char titles[NAND_MAX_PATH] = {};
    // "../.." of the game's data directory, resolved here: the flash layer takes no "..".
    if (NANDGetHomeDir(home) != NAND_RESULT_OK || !ParentPath(home, 2, titles, sizeof titles)) {
        PlatformTrace("NAND::DirectoryExists - WARNING \"../..\" of \"%s\" leads out of the flash", home);
        return false;
    }
    return EntryExists(titles, names, count, allocator);
}

bool EntryExists(const char* titles, const char* const* names, u32 count, Zeph::Allocator::IAllocator* allocator) {
    if (names == nullptr || count == 0) return false;
    u32 entries = 0;
    // With a null list the call yields just the number of entries, which sizes the buffer below.
    if (NANDReadDir(titles, nullptr, &entries) != NAND_RESULT_OK || entries == 0) return false;
    if (allocator == nullptr) allocator = Morwel::GlobalAllocator::GetSingleton();
    // Each name gets 13 bytes, terminator included, plus 32 spare: 3 entries take 71 bytes. Free
    // needs the same figure again.
    const u32 bytes = entries * 13 + 32;
    Zeph::TagValuePair alignment(Zeph::kTagAlignment, 32u);
    Zeph::TagValuePair options(Zeph::kTagAllocationName, "NAND::Directory::nameList");
    options.mNext = &alignment;
    char* list = static_cast<char*>(allocator->Alloc(bytes, options));
    if (list == nullptr) return false;
    std::memset(list, 0, bytes);
    bool found = false;
    u32 read = entries;
    if (NANDReadDir(titles, list, &read) == NAND_RESULT_OK) {
        const char* entry = list;
        // The directory may change between the two reads, so the walk is bounded by both counts
        // and stays within the buffer.
        for (u32 i = 0; i < read && i < entries && !found; ++i) {
            for (u32 n = 0; n < count && !found; ++n) {
                found = names[n] != nullptr && strcasecmp(entry, names[n]) == 0;
            }
            // Names are packed one after another, not in fixed slots: after a 4-character name the
            // next starts 5 bytes on.
            entry += strnlen(entry, 13) + 1;
        }
    }
    allocator->Free(list, bytes);
    return found;
}

}  // namespace NAND
