#pragma once
// Names of the streamed-asset system.
// - A FileName is normalised (backslashes become slashes, A to Z lower case, leading slashes and
//   doubled slashes dropped) and hashed with DJB2 over signed bytes; two names are the same file when
//   their hashes are equal, and the empty name (hash 0) means no file.
// - A name longer than FileName::kMaxLength characters is refused: it becomes the empty name and the
//   trace gets one line.
// - A SlotGroupId is the DJB2 hash of a slot-group name as written (5381 for the empty name).
#include <cstdint>

#include "platform/types.h"

namespace SAS {

// DJB2 over the text taken as signed bytes; 5381 for the empty text.
constexpr u32 Djb2(const char* text) {
    u32 hash = 5381;
    if (text == nullptr) {
        return hash;
    }
    for (; *text != '\0'; ++text) {
        hash = hash * 33u + static_cast<u32>(static_cast<s32>(static_cast<std::int8_t>(*text)));
    }
    return hash;
}

class FileNameHash {
public:
    constexpr FileNameHash() = default;
    constexpr explicit FileNameHash(u32 hash) : mHashCode(hash) {}

    constexpr u32 GetHashCode() const { return mHashCode; }
    constexpr bool IsEmpty() const { return mHashCode == 0; }
    constexpr bool operator==(const FileNameHash& other) const { return mHashCode == other.mHashCode; }

    u32 mHashCode = 0;
};

class FileName : public FileNameHash {
public:
    static constexpr int kBufferSize = 127;
    static constexpr int kMaxLength = kBufferSize - 1;

    FileName() = default;
    // A null name gives the empty name.
    explicit FileName(const char* name);

    const char* GetFileName() const { return mFileName; }
    const FileNameHash& GetHash() const { return *this; }

    // Normalises the text in place.
    static void NormalizeFileName(char* name);
    // The hash of a normalised name; 0 for the empty name.
    static u32 HashOf(const char* normalisedName);

    char mFileName[kBufferSize] = {};
};

class SlotGroupId {
public:
    constexpr SlotGroupId() = default;
    constexpr explicit SlotGroupId(const char* name) : mGroupID(Djb2(name)) {}

    constexpr u32 GetId() const { return mGroupID; }
    constexpr bool operator==(const SlotGroupId& other) const { return mGroupID == other.mGroupID; }

    u32 mGroupID = 0;
};

}  // namespace SAS
