#pragma once
// What the storage tasks did with the flash in this run, for the program's report: the save the boot
// loaded (or that none was found, or that it was corrupt and why) and each save written, each with a
// digest of the profile data so that two runs compare. Main thread only.
#include <string>
#include <vector>

#include "platform/types.h"

namespace SaveLog {

enum class Kind { BootLoaded, BootNone, BootCorrupt, Saved, SaveFailed };

struct Event {
    Kind kind = Kind::BootNone;
    std::string entry;
    u32 bytes = 0;
    std::string detail;  // the saved-at clock, or the reason
    u64 digest = 0;
    u32 pass = 0;
    // After a load: the records written out again, equal to `digest` when every record took its bytes.
    u64 recordsDigest = 0;
};

// FNV-1a (64 bits) of the bytes.
u64 Digest(const u8* bytes, u32 size);
void Record(Kind kind, const char* entry, u32 bytes, const std::string& detail, u64 digest, u64 recordsDigest = 0);
const std::vector<Event>& Events();
void Clear();
// The program's main-loop pass, for the events (0 without it).
extern u32 (*gCurrentPass)();

}  // namespace SaveLog
