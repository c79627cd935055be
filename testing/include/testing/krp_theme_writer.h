#pragma once
// Writes the mascot's theme records ("KrpTheme" assets): big-endian numbers, NUL-terminated strings, no
// alignment. A record is the theme name, the theme flags (4 bytes), five strings (music, music sting,
// win, idle and win-idle animations), the part count (1 byte) and per part its type (1), flags (4),
// model file hash (4), points (2), then an exclude mask (2) when the part's flags hold 0x2000 and a lock
// group (2) when they hold 0x10000. The theme stream is an asset file of such records (AddTo).
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "testing/asset_file_writer.h"

namespace Testing {

struct KrpThemePart {
    std::uint8_t type = 0;
    std::uint32_t flags = 0;
    std::uint32_t fileHash = 0;
    std::uint16_t value = 0;
    std::uint16_t exclude = 0;    // written only with flag 0x2000
    std::uint16_t lockGroup = 0;  // written only with flag 0x10000
};

class KrpThemeWriter {
public:
    static constexpr std::uint32_t kMale = 0x8000;
    static constexpr std::uint32_t kDefault = 0x1000;
    static constexpr std::uint32_t kHidden = 0x4000;
    static constexpr std::uint32_t kHasExcludeMask = 0x2000;
    static constexpr std::uint32_t kHasLockGroup = 0x10000;

    KrpThemeWriter(std::string name, std::uint32_t flags) : mName(std::move(name)), mFlags(flags) {}
    KrpThemeWriter& Music(std::string music, std::string sting);
    KrpThemeWriter& Animations(std::string win, std::string idle, std::string winIdle);
    KrpThemeWriter& Part(const KrpThemePart& part);
    // Writes this count instead of the number of parts given.
    KrpThemeWriter& Count(std::uint8_t count);

    std::vector<std::uint8_t> Build() const;
    // Adds the record to an asset file as a "KrpTheme" asset named after the theme and its gender.
    void AddTo(AssetFileWriter& file) const;

    // The ELF hash of a part model's file name (its name without path or extension).
    static std::uint32_t ModelHash(const std::string& fileName);

private:
    std::string mName;
    std::uint32_t mFlags;
    std::string mMusic = "music";
    std::string mSting = "sting";
    std::string mWin = "win";
    std::string mIdle = "idle";
    std::string mWinIdle = "winidle";
    std::vector<KrpThemePart> mParts;
    std::optional<std::uint8_t> mCount;
};

}  // namespace Testing
