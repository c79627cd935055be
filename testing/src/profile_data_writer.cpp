/*
 * Collects profile data through chained setters and serialises it as consecutive blocks in the
 * order of the Block values. Write emits a single block and is the one place that decides its
 * layout. Bytes joins the blocks, while BlockOffset and BlockSize run the same code into a scratch
 * writer and measure it, so their answers follow the data set so far. Data that was not set is
 * replaced by defaults, except high scores, which are then left out.
 */
#include "testing/profile_data_writer.h"

#include <utility>

namespace Testing {

namespace {

// Returns a reference to either the map's value or the fallback, so the fallback must outlive the
// result. That is why Write passes named defaults and not temporaries.
template <typename Map, typename Value>
const Value& Or(const Map& map, int key, const Value& fallback) {
    const auto found = map.find(key);
    return found != map.end() ? found->second : fallback;
}

}  // namespace

// The counts fix how many playlists the music block holds and how many flags each one has,
// whatever SetPlaylist supplies.
ProfileDataWriter::ProfileDataWriter(std::vector<std::uint32_t> playlistEntryCounts) : mEntryCounts(std::move(playlistEntryCounts)) {}

// An index at or above the number of entry counts is stored but does not reach the output, because
// Write walks the counts and not this map.
ProfileDataWriter& ProfileDataWriter::SetPlaylist(std::size_t index, Playlist playlist) {
    mPlaylists[index] = std::move(playlist);
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetJukebox(std::string name, bool custom) {
    mJukeboxName = std::move(name);
    mJukeboxCustom = custom;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetPlayerProfile(int profile, PlayerProfile entry) {
    mPlayerProfiles[profile] = std::move(entry);
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetTheme(int profile, std::int32_t theme) {
    mThemes[profile] = theme;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetGlobalSettings(bool vibration, bool autosave) {
    mVibration = vibration;
    mAutosave = autosave;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetSettings(int profile, Settings entry) {
    mSettings[profile] = entry;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetMascot(int profile, Mascot entry) {
    mMascots[profile] = entry;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetTutorials(int profile, std::array<std::uint32_t, 18> counts) {
    mTutorials[profile] = counts;
    return *this;
}
// The bytes are written as given, so a length other than kStatisticsEntrySize changes the block's
// size and shifts what follows it.
ProfileDataWriter& ProfileDataWriter::SetStatistics(int profile, std::vector<std::uint8_t> bytes) {
    mStatistics[profile] = std::move(bytes);
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetAchievements(int profile, std::array<std::int8_t, 63> locked) {
    mAchievements[profile] = locked;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetGlobalAchievements(bool gameShowReward) {
    mGameShowReward = gameShowReward;
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetHighScores(std::vector<std::uint8_t> bytes) {
    mHighScores = std::move(bytes);
    return *this;
}
ProfileDataWriter& ProfileDataWriter::SetSignIn(std::array<std::uint32_t, 4> profiles) {
    mSignIn = profiles;
    return *this;
}

// Writes 4 + entries bytes. The entry count rules, not the size of play: with 4 entries and play
// {1, 0} the flags are 1, 0, 0, 0, and surplus flags are dropped.
void ProfileDataWriter::WritePlaylist(ByteWriter& out, const Playlist& playlist, std::uint32_t entries) {
    out.BE32(playlist.currentEntry);
    for (std::uint32_t e = 0; e < entries; ++e) {
        out.U8(e < playlist.play.size() && playlist.play[e] ? 1 : 0);
    }
}

// Takes exactly 256 bytes: 255 for the name and one for the flag. A longer name is cut, and a name
// of 255 bytes or more leaves no terminating zero. "Hits" becomes 4 bytes, 251 zeros and the flag.
void ProfileDataWriter::WriteJukebox(ByteWriter& out, const std::string& name, bool custom) {
    const std::size_t length = name.size() < 255 ? name.size() : 255;
    out.Bytes(name.data(), length).Zeros(255 - length).U8(custom ? 1 : 0);
}

// Takes 66 bytes: 32 big-endian 16-bit units, the image and the used flag. When rawName is set it
// supplies all 32 units and name is ignored; otherwise name is zero-filled, or cut at 32 units
// with no terminator.
void ProfileDataWriter::WritePlayerProfile(ByteWriter& out, const PlayerProfile& entry) {
    for (std::size_t i = 0; i < 32; ++i) {
        out.BE16(entry.rawName ? (*entry.rawName)[i] : i < entry.name.size() ? entry.name[i] : 0);
    }
    out.U8(static_cast<std::uint8_t>(entry.image)).U8(entry.used ? 1 : 0);
}

void ProfileDataWriter::WriteTheme(ByteWriter& out, std::int32_t theme) { out.BE32(static_cast<std::uint32_t>(theme)); }

void ProfileDataWriter::WriteGlobalSettings(ByteWriter& out, bool vibration, bool autosave) {
    out.U8(vibration ? 1 : 0).U8(autosave ? 1 : 0);
}

// Fields are packed without padding, so the instructions word starts at offset 2, right after two
// flag bytes.
void ProfileDataWriter::WriteSettings(ByteWriter& out, const Settings& entry) {
    out.U8(entry.krumple ? 1 : 0).U8(entry.hints ? 1 : 0).BE32(entry.instructions);
    for (std::uint32_t word : entry.hintWords) {
        out.BE32(word);
    }
    out.U8(entry.newThemes ? 1 : 0)
        .U8(entry.explainedLeaderboard ? 1 : 0)
        .U8(entry.playedGame ? 1 : 0)
        .U8(entry.music ? 1 : 0)
        .U8(entry.sound ? 1 : 0);
}

void ProfileDataWriter::WriteMascot(ByteWriter& out, const Mascot& entry) {
    for (std::int32_t part : entry.parts) {
        out.BE32(static_cast<std::uint32_t>(part));
    }
    // No padding here either: the 32-bit points follow directly on the 16-bit gender.
    out.BE16(entry.gender).BE32(static_cast<std::uint32_t>(entry.points));
}

void ProfileDataWriter::WriteTutorials(ByteWriter& out, const std::array<std::uint32_t, 18>& counts) {
    for (std::uint32_t count : counts) {
        out.BE32(count);
    }
}

void ProfileDataWriter::WriteAchievements(ByteWriter& out, const std::array<std::int8_t, 63>& locked) {
    for (std::int8_t flag : locked) {
        // The cast keeps the bit pattern, so a flag of -1 is written as 0xFF.
        out.U8(static_cast<std::uint8_t>(flag));
    }
}

void ProfileDataWriter::WriteSignIn(ByteWriter& out, const std::array<std::uint32_t, 4>& profiles) {
    for (std::uint32_t profile : profiles) {
        out.BE32(profile);
    }
}

// Appends one block to out. Blocks that exist once are handled by the outer switch; the
// per-profile ones share the loop in its default branch, where the inner switch picks the entry
// writer.
void ProfileDataWriter::Write(ByteWriter& out, Block block) const {
    static const PlayerProfile kDefaultProfile{};
    static const Settings kDefaultSettings{};
    static const Mascot kDefaultMascot{};
    static const std::array<std::uint32_t, 18> kDefaultTutorials{};
    static const std::vector<std::uint8_t> kDefaultStatistics(kStatisticsEntrySize, 0);
    std::array<std::int8_t, 63> allLocked;
    // A profile without achievements gets 1 in all 63 flags. A value-initialised array would hold
    // 0 there and mean the opposite.
    allLocked.fill(1);
    static const std::int32_t kDefaultTheme = 0;
    switch (block) {
        case kMusicPlayer:
            // Walks the entry counts, so a playlist that was not set still takes its full 4 +
            // count bytes.
            for (std::size_t i = 0; i < mEntryCounts.size(); ++i) {
                const auto found = mPlaylists.find(i);
                WritePlaylist(out, found != mPlaylists.end() ? found->second : Playlist{}, mEntryCounts[i]);
            }
            break;
        case kJukebox:
            WriteJukebox(out, mJukeboxName, mJukeboxCustom);
            break;
        case kGlobalSettings:
            WriteGlobalSettings(out, mVibration, mAutosave);
            break;
        case kGlobalAchievements:
            out.U8(mGameShowReward ? 1 : 0);
            break;
        case kHighScores:
            // Unset high scores write nothing at all, so the block has size 0 and later blocks
            // start earlier.
            if (mHighScores) {
                out.Bytes(mHighScores->data(), mHighScores->size());
            }
            break;
        case kSignIn:
            WriteSignIn(out, mSignIn);
            break;
        default:
            // Entries are stored from the highest profile down, which puts profile 0 last in the
            // block. The index must stay signed, since the loop ends when it reaches -1.
            for (int profile = kProfiles - 1; profile >= 0; --profile) {
                switch (block) {
                    case kPlayerProfiles:
                        WritePlayerProfile(out, Or(mPlayerProfiles, profile, kDefaultProfile));
                        break;
                    case kThemes:
                        WriteTheme(out, Or(mThemes, profile, kDefaultTheme));
                        break;
                    case kSettings:
                        WriteSettings(out, Or(mSettings, profile, kDefaultSettings));
                        break;
                    case kMascot:
                        WriteMascot(out, Or(mMascots, profile, kDefaultMascot));
                        break;
                    case kTutorials:
                        WriteTutorials(out, Or(mTutorials, profile, kDefaultTutorials));
                        break;
                    case kStatistics: {
                        const std::vector<std::uint8_t>& bytes = Or(mStatistics, profile, kDefaultStatistics);
                        out.Bytes(bytes.data(), bytes.size());
                        break;
                    }
                    case kAchievements:
                        WriteAchievements(out, Or(mAchievements, profile, allLocked));
                        break;
                    default:
                        break;
                }
            }
            break;
    }
}

std::vector<std::uint8_t> ProfileDataWriter::Bytes() const {
    ByteWriter out;
    // Relies on the Block values being consecutive, with kMusicPlayer first and kSignIn last.
    for (int block = kMusicPlayer; block <= kSignIn; ++block) {
        Write(out, static_cast<Block>(block));
    }
    return out.Data();
}

// Serialises the blocks before the requested one and returns their total size, so kMusicPlayer
// yields 0. Ask after the setters have run, because statistics and high scores can change the
// lengths.
std::size_t ProfileDataWriter::BlockOffset(Block block) const {
    ByteWriter out;
    for (int b = kMusicPlayer; b < block; ++b) {
        Write(out, static_cast<Block>(b));
    }
    return out.Size();
}

std::size_t ProfileDataWriter::BlockSize(Block block) const {
    ByteWriter out;
    Write(out, block);
    return out.Size();
}

}  // namespace Testing
