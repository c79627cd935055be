#pragma once
// The console's local high-score tables: four per hosted game and one for the high-score mode, kept in
// one console-wide save record. A table holds up to 16 rows, best first; a value enters only when it
// beats the last row of a full table, and a value equal to rows already there goes below them.
// Stored big-endian, field by field: per table 16 rows of a 128-byte name block (32 UTF-16 units, then
// 64 bytes of zero filler) and a signed value, then the row count; 21 tables, 44,436 bytes. The formats
// and titles belong to the table's place and are not stored. Main thread only.
#include "Frontend/GUIStringId.h"
#include "Profile/ISaveData.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

enum eHighscoresFormat : s32 {
    eHighscoresFormat_Score = 0,        // points, larger first
    eHighscoresFormat_TimeHighest = 1,  // a time, larger first
    eHighscoresFormat_TimeLowest = 2,   // a time, smaller first
    eHighscoresFormat_None = 3,         // the slot has no table
};

enum eHighscoresTables : s32 {
    eHighscoresTables_HighestScoreClassic = 0,
    eHighscoresTables_FastestTimeClassic = 1,
    eHighscoresTables_HighestScoreAdvanced = 2,
    eHighscoresTables_FastestTimeAdvanced = 3,

    eHighscoresTables_TorrelClassic250Score = 0,
    eHighscoresTables_TorrelClassic2Minute = 1,
    eHighscoresTables_TorrelAdvanced10Card = 2,
    eHighscoresTables_TorrelAdvanced20Card = 3,
    eHighscoresTables_GlimsyClassic6Card = 0,
    eHighscoresTables_GlimsyClassic9Card = 1,
    eHighscoresTables_GlimsyAdvanced6Card = 2,
    eHighscoresTables_GlimsyAdvanced9Card = 3,
    eHighscoresTables_QuadrelClassicQuickest = 0,
    eHighscoresTables_QuadrelClassicNONE = 1,
    eHighscoresTables_QuadrelAdvanced100Score = 2,
    eHighscoresTables_QuadrelAdvanced5Minute = 3,
    eHighscoresTables_VimboClassicHighscore = 0,
    eHighscoresTables_VimboAdvancedHighscore = 1,
    eHighscoresTables_VimboClassicNONE = 2,
    eHighscoresTables_VimboAdvancedNONE = 3,
    eHighscoresTables_SurjoAdvanced2000Score = 0,
    eHighscoresTables_SurjoAdvanced5Minute = 1,
    eHighscoresTables_SurjoClassicNONE = 2,
    eHighscoresTables_SurjoClassicNONE1 = 3,
    eHighscoresTables_GameshowClassic = 0,

    eHighscoresTables_NumHighscoreTables = 4,
};

struct sHighscoresEntry {
    static constexpr u32 kNameUnits = 32;
    // Zero-terminated: at most 31 characters.
    char16_t pPlayerName[kNameUnits];
    s32 value;
};

class cHighscoresTable {
public:
    static constexpr u32 kMaxEntries = 16;
    static constexpr u32 kNameBlockBytes = 128;
    static constexpr u32 kEntryBytes = kNameBlockBytes + 4;
    static constexpr u32 kSerialisedSize = kMaxEntries * kEntryBytes + 4;
    static_assert(kEntryBytes == 132 && kSerialisedSize == 2116);

    // Enters the row (the name cut to 31 characters; null is the empty name) unless a full table's last
    // row is at least as good; a full table replaces its last row.
    void InsertNewScore(const char16_t* name, s32 value);
    // Room left, or strictly better than the last row of a full table.
    bool IsHighScore(s32 value) const;
    // An empty table, or strictly better than the first row.
    bool WillScoreBeHighest(s32 value) const;
    // Stable: equal values keep their order, so an older row stays above a newer equal one. Only the
    // used rows move.
    void SortScores();
    // a ranks before b.
    bool IsBetter(s32 a, s32 b) const { return format == eHighscoresFormat_TimeLowest ? a < b : a > b; }

    // The table's 2,116 stored bytes.
    void Write(unsigned char* bytes) const;
    // From the stored bytes: a name of 32 non-zero units keeps 31; a row count outside 0 to 16 empties the
    // table, with one diagnostic line naming `table`.
    void Read(const unsigned char* bytes, u32 table);
    void Serialise(OutputStream& out) const;
    // False, with the table unchanged, when the stream does not hold the whole table.
    bool Deserialise(InputStream& in);

    sHighscoresEntry entries[kMaxEntries] = {};
    s32 numEntries = 0;
    eHighscoresFormat format = eHighscoresFormat_None;
    GUIStringId tableNameId;
};

class cHighscoresGlobalSave : public ISaveData {
public:
    static constexpr u32 kSeats = 6;
    static constexpr u32 kGames = 5;
    static constexpr u32 kTables = kGames * eHighscoresTables_NumHighscoreTables + 1;
    static constexpr u32 kSerialisedSize = kTables * cHighscoresTable::kSerialisedSize;
    static_assert(kSerialisedSize == 44436);

    cHighscoresGlobalSave() : ISaveData(-1) {}

    void Serialise(OutputStream& out) const override;
    // All or nothing: a stream without the whole record leaves every table as it was.
    bool Deserialise(InputStream& in) override;
    // Empty tables with their formats and titles, no new high scores, then the default rows.
    void SetDefaults() override;

    // The hosted game's table in the slot (0 to 3), the high-score mode's one table for eGAMESHOW in any
    // slot; null for any other game or slot.
    cHighscoresTable* GetHighscoresTable(QuorvaneGame game, eHighscoresTables table);
    // The table of place t in stored order (0 to 20), or null.
    cHighscoresTable* GetTableInOrder(u32 t);
    const cHighscoresTable* GetTableInOrder(u32 t) const {
        return const_cast<cHighscoresGlobalSave*>(this)->GetTableInOrder(t);
    }
    // Enters the seat's score under its display name and marks the seat, unless a game show or the
    // high-score mode runs and the game is not eGAMESHOW, the game has no such table, the seat plays as a
    // guest, or the value does not make the table.
    void AddHighScore(u32 seat, s32 value, QuorvaneGame game, eHighscoresTables table);
    // The seat's flag, cleared by the read: a second call answers false. False for seats past 5.
    bool WasLastScoreAHighScore(u32 seat);
    void ClearNewHighscores();
    // Sixteen invented "Random Name" rows in every used table, drawn from one stream seeded with 0 in
    // stored order: the same on every console.
    void SetupDefaultTables();

    cHighscoresTable m_Games[kGames][eHighscoresTables_NumHighscoreTables];
    cHighscoresTable m_VerivuzadAvuzi;
    bool m_newHighscore[kSeats] = {};
};

// The game's index in m_Games: 0 block tower, 1 picture search, 2 four-board connect, 3 reaction toy,
// 4 tweezers; -1 for a game without tables of its own.
s32 GetHighscoresGameIndex(QuorvaneGame game);

extern cHighscoresGlobalSave gHighscoresSave;
