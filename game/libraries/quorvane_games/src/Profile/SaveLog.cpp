/*
 * Collects the storage events of a run in one in-memory list that Record fills, Events exposes and
 * Clear empties.
 */
#include "Profile/SaveLog.h"

namespace SaveLog {

namespace {
constexpr std::size_t kMaxEvents = 64;
std::vector<Event>& List() {
    static std::vector<Event> events;
    return events;
}
}  // namespace

u32 (*gCurrentPass)() = nullptr;

u64 Digest(const u8* bytes, u32 size) {
    u64 hash = 0xCBF29CE484222325ull;
    // Null or empty input skips the loop and returns the starting value.
    for (u32 i = 0; bytes != nullptr && i < size; ++i) {
        hash ^= bytes[i];
        hash *= 0x100000001B3ull;
    }
    return hash;
}

void Record(Kind kind, const char* entry, u32 bytes, const std::string& detail, u64 digest, u64 recordsDigest) {
    // After 64 events new ones are dropped, so the earliest are kept.
    if (List().size() >= kMaxEvents) return;
    List().push_back(Event{kind, entry != nullptr ? entry : "", bytes, detail, digest, gCurrentPass != nullptr ? gCurrentPass() : 0,
                           recordsDigest});
}

const std::vector<Event>& Events() { return List(); }

void Clear() { List().clear(); }

}  // namespace SaveLog
