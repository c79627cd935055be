/*
 * Collects a theme's name, flags, sounds, animations and parts through chained setters, and Build
 * writes them out as one big-endian record. The order of the writes is the record's layout, so it
 * must not be rearranged. AddTo files the record as a KrpTheme asset, prefixed M_ or F_ by the
 * kMale flag.
 */
#include "testing/krp_theme_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

KrpThemeWriter& KrpThemeWriter::Music(std::string music, std::string sting) {
    mMusic = std::move(music);
    mSting = std::move(sting);
    return *this;
}

KrpThemeWriter& KrpThemeWriter::Animations(std::string win, std::string idle, std::string winIdle) {
    mWin = std::move(win);
    mIdle = std::move(idle);
    mWinIdle = std::move(winIdle);
    return *this;
}

KrpThemeWriter& KrpThemeWriter::Part(const KrpThemePart& part) {
    mParts.push_back(part);
    return *this;
}

KrpThemeWriter& KrpThemeWriter::Count(std::uint8_t count) {
    mCount = count;
    return *this;
}

std::vector<std::uint8_t> KrpThemeWriter::Build() const {
    ByteWriter out;
    out.CString(mName).BE32(mFlags);
    out.CString(mMusic).CString(mSting).CString(mWin).CString(mIdle).CString(mWinIdle);
    // A number given to Count replaces the real one in this byte, while the parts that follow are
    // still written in full.
    out.U8(mCount.value_or(static_cast<std::uint8_t>(mParts.size())));
    for (const KrpThemePart& part : mParts) {
        out.U8(part.type).BE32(part.flags).BE32(part.fileHash).BE16(part.value);
        // Optional fields take up room just when their flag is set: a plain part is 11 bytes, one
        // with a lock group 13.
        if ((part.flags & kHasExcludeMask) != 0) {
            out.BE16(part.exclude);
        }
        if ((part.flags & kHasLockGroup) != 0) {
            out.BE16(part.lockGroup);
        }
    }
    return out.Data();
}

void KrpThemeWriter::AddTo(AssetFileWriter& file) const {
    file.Asset(std::string((mFlags & kMale) != 0 ? "M_" : "F_") + mName + ".krt", "KrpTheme", Build());
}

std::uint32_t KrpThemeWriter::ModelHash(const std::string& fileName) { return AssetFileWriter::NameHash(fileName); }

}  // namespace Testing
