#pragma once
// The signed-in players: up to four, each on a profile slot and a controller, with a picture. Guest
// profiles carry a name of up to 31 characters. Main thread only.
#include "platform/types.h"

class InputStream;
class OutputStream;

class cQuorvaneProfileManager {
public:
    static constexpr u32 kMaxPlayers = 4;
    static constexpr u32 kMaxProfiles = 104;
    static constexpr u32 kNameLength = 32;

    struct Player {
        u32 profileSlot;
        u32 controller;
        s32 imageIndex;
    };

    // No players and no profiles.
    void SetDefaults();
    // Names the profile slot with a copy of the name (cut to 31 characters); the slot, or -1 for a
    // slot outside the table.
    s32 CreateGuestProfile(const char16_t* name, s32 slot);
    bool IsPlayerGuest(s32 slot) const;
    // Appends a player on the profile slot, on controller 0 with no picture; false when four play.
    bool AddPlayer(u32 slot);
    // Later players move up one place; an index past the players changes nothing.
    void RemovePlayer(u32 index);
    void AssignPlayerToController(u32 player, u32 controller);
    // The player's profile name; the empty text for an index past the players.
    const char16_t* GetPlayerName(u32 index) const;

    // A deferred save, and one made at once. The save storage is not attached: the requests are counted
    // for their readers.
    void Save() { ++m_SaveRequests; }
    void SaveNow() { ++m_SaveNowRequests; }
    u32 m_SaveRequests = 0;
    u32 m_SaveNowRequests = 0;

    // Every save record into the stream, from the head of the save list to its tail.
    void Serialise(OutputStream& out) const;
    // Every record from the stream in the same order. The walk stops at the first record the stream
    // cannot fill whole (that record and the ones after it keep their values): false then.
    bool Deserialise(InputStream& in);
    // Every record's defaults.
    void SetDefaults_AllRecords();
    // The bytes of the profile data, measured once over every byte the records write. A size above
    // kProfileDataCeiling is reported (one line) and kept as measured; ProfileDataFits then answers false.
    u32 GetProfileSize();
    bool ProfileDataFits() { return GetProfileSize() <= kProfileDataCeiling; }

    static constexpr u32 kProfileDataCeiling = 0x30000;
    u32 mProfileSize = 0;

    u32 m_PlayerCount = 0;
    Player m_Player[kMaxPlayers] = {};
    char16_t m_ProfileName[kMaxProfiles][kNameLength] = {};
    bool m_ProfileUsed[kMaxProfiles] = {};
};

extern cQuorvaneProfileManager gQuorvaneProfileManager;
