#pragma once
// The party game's profile data as it lies in a save body: thirteen blocks, one after another with no
// header or padding, all big-endian. Per-profile blocks hold 104 entries, profile 103 first and
// profile 0 last; the others one entry. Every field starts at its record's default and can be given
// a value; the statistics entries and the high-score block take bytes from their own layouts (absent
// high-score bytes leave that block out). Each entry has a small writer of its own, so other fixtures
// can compose single records.
#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

class ProfileDataWriter {
public:
    static constexpr int kProfiles = 104;

    enum Block : int {
        kMusicPlayer = 1,
        kJukebox,
        kPlayerProfiles,
        kThemes,
        kGlobalSettings,
        kSettings,
        kMascot,
        kTutorials,
        kStatistics,
        kAchievements,
        kGlobalAchievements,
        kHighScores,
        kSignIn,
        kBlockCount = kSignIn,
    };

    struct Playlist {
        std::uint32_t currentEntry = 0;
        std::vector<bool> play;
    };
    struct PlayerProfile {
        std::u16string name;  // written as 32 units, zero-filled; longer names are written as given
        std::int8_t image = 0;
        bool used = false;
        // When set, the 32 name units as stored (no terminator added).
        std::optional<std::array<std::uint16_t, 32>> rawName;
    };
    struct Settings {
        bool krumple = true;
        bool hints = true;
        std::uint32_t instructions = 0;
        std::array<std::uint32_t, 13> hintWords{};
        bool newThemes = false;
        bool explainedLeaderboard = false;
        bool playedGame = false;
        bool music = true;
        bool sound = true;
    };
    struct Mascot {
        std::array<std::int32_t, 12> parts{};
        std::uint16_t gender = 0;
        std::int32_t points = 0;
    };

    static constexpr std::size_t kStatisticsEntrySize = 821;

    // The music player's playlists, by their entry counts in registration order.
    explicit ProfileDataWriter(std::vector<std::uint32_t> playlistEntryCounts);

    ProfileDataWriter& SetPlaylist(std::size_t index, Playlist playlist);
    // The name's bytes then zeros up to 255 bytes (a name of 255 bytes or more is written cut to 255).
    ProfileDataWriter& SetJukebox(std::string name, bool custom);
    ProfileDataWriter& SetPlayerProfile(int profile, PlayerProfile entry);
    ProfileDataWriter& SetTheme(int profile, std::int32_t theme);
    ProfileDataWriter& SetGlobalSettings(bool vibration, bool autosave);
    ProfileDataWriter& SetSettings(int profile, Settings entry);
    ProfileDataWriter& SetMascot(int profile, Mascot entry);
    ProfileDataWriter& SetTutorials(int profile, std::array<std::uint32_t, 18> counts);
    // The 821 stored bytes of a statistics entry.
    ProfileDataWriter& SetStatistics(int profile, std::vector<std::uint8_t> bytes);
    ProfileDataWriter& SetAchievements(int profile, std::array<std::int8_t, 63> locked);
    ProfileDataWriter& SetGlobalAchievements(bool gameShowReward);
    ProfileDataWriter& SetHighScores(std::vector<std::uint8_t> bytes);
    ProfileDataWriter& SetSignIn(std::array<std::uint32_t, 4> profiles);

    std::vector<std::uint8_t> Bytes() const;
    // Where the block starts in Bytes(), and its length.
    std::size_t BlockOffset(Block block) const;
    std::size_t BlockSize(Block block) const;

    // One entry of a record, as its record writes it.
    static void WritePlaylist(ByteWriter& out, const Playlist& playlist, std::uint32_t entries);
    static void WriteJukebox(ByteWriter& out, const std::string& name, bool custom);
    static void WritePlayerProfile(ByteWriter& out, const PlayerProfile& entry);
    static void WriteTheme(ByteWriter& out, std::int32_t theme);
    static void WriteGlobalSettings(ByteWriter& out, bool vibration, bool autosave);
    static void WriteSettings(ByteWriter& out, const Settings& entry);
    static void WriteMascot(ByteWriter& out, const Mascot& entry);
    static void WriteTutorials(ByteWriter& out, const std::array<std::uint32_t, 18>& counts);
    static void WriteAchievements(ByteWriter& out, const std::array<std::int8_t, 63>& locked);
    static void WriteSignIn(ByteWriter& out, const std::array<std::uint32_t, 4>& profiles);

private:
    void Write(ByteWriter& out, Block block) const;

    std::vector<std::uint32_t> mEntryCounts;
    std::map<std::size_t, Playlist> mPlaylists;
    std::string mJukeboxName = "Playlist_New_York";
    bool mJukeboxCustom = false;
    std::map<int, PlayerProfile> mPlayerProfiles;
    std::map<int, std::int32_t> mThemes;
    bool mVibration = true;
    bool mAutosave = true;
    std::map<int, Settings> mSettings;
    std::map<int, Mascot> mMascots;
    std::map<int, std::array<std::uint32_t, 18>> mTutorials;
    std::map<int, std::vector<std::uint8_t>> mStatistics;
    std::map<int, std::array<std::int8_t, 63>> mAchievements;
    bool mGameShowReward = false;
    std::optional<std::vector<std::uint8_t>> mHighScores;
    std::array<std::uint32_t, 4> mSignIn{0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu, 0xFFFFFFFFu};
};

}  // namespace Testing
