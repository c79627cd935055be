// Any bytes as the user header of a save, read in a block of exactly their size (so a read past it is
// caught): fewer than 56 bytes are refused and change nothing; 56 or more are read, written again and
// read back to the same fields, every byte kept but the damaged flag's (0 or 1, its padding zero); the
// game object's version check answers "another version" exactly when the version word is not its own.
// The bytes after the first 56 are never looked at.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "storage_system/StorageSystem.h"

namespace {

void Check(bool ok) {
    if (!ok) {
        std::abort();
    }
}

bool SameFields(const NStorage::SProfileHeader& a, const NStorage::SProfileHeader& b) {
    return a.m_VersionIndex == b.m_VersionIndex && std::memcmp(&a.m_Clock, &b.m_Clock, sizeof a.m_Clock) == 0 &&
           a.m_bDamaged == b.m_bDamaged && a.m_LocationStringId == b.m_LocationStringId && a.m_ChapterId == b.m_ChapterId &&
           a.m_GameCompletionPercentage == b.m_GameCompletionPercentage;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    constexpr u32 kSize = NStorage::SProfileHeader::kSize;
    constexpr u32 kOwnVersion = 2;
    static NStorage::VellicGame* game = [] {
        auto* made = new NStorage::VellicGame();
        made->SetSaveGameVersionNumber(kOwnVersion);
        return made;
    }();
    auto* copy = static_cast<u8*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    NStorage::SProfileHeader before;
    before.SetGameVersion(-7);
    before.Set("", {1, 2, 3, 4, 5, 6, 7, 8, 9}, 10, 11, 12);
    before.m_bDamaged = true;
    NStorage::SProfileHeader header = before;
    const bool read = header.ReadBytes(copy, static_cast<u32>(size));
    Check(read == (size >= kSize));
    if (!read) {
        Check(SameFields(header, before));
    } else {
        u8 written[kSize];
        std::memset(written, 0xA5, sizeof written);
        header.WriteBytes(written);
        Check(std::memcmp(written, copy, 40) == 0);
        Check(written[40] == (copy[40] != 0 ? 1 : 0));
        Check(written[41] == 0 && written[42] == 0 && written[43] == 0);
        Check(std::memcmp(written + 44, copy + 44, kSize - 44) == 0);
        NStorage::SProfileHeader again;
        Check(again.ReadBytes(written, kSize) && SameFields(again, header));
        const u32 version = (static_cast<u32>(copy[0]) << 24) | (static_cast<u32>(copy[1]) << 16) |
                            (static_cast<u32>(copy[2]) << 8) | copy[3];
        Check(game->VerifyHeaderVersion(reinterpret_cast<const char*>(copy)) == (version != kOwnVersion));
    }
    std::free(copy);
    return 0;
}
