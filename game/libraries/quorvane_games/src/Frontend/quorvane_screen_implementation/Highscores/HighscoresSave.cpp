/*
 * Holds the high-score record: four table slots for each of five games and a single table for
 * eGAMESHOW, 21 in all. One fixed table order links the default formats and titles, the default
 * scores and the saved bytes. SetDefaults gives each table its format and title and fills those in
 * use; loading then replaces only the rows and counts. AddHighScore filters a finished game's
 * score, inserts it in rank order and raises a flag for the seat, which WasLastScoreAHighScore
 * reads and lowers.
 */
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"

#include <cmath>

#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "Frontend/GuiComponents.h"
#include "Profile/QuorvaneProfileManager.h"
#include "random_number_manager/RandomNumber.h"

namespace {

// Each stored table's place: its format, title and the default fill a + b * r.
struct TablePlace {
    eHighscoresFormat format;
    const char* title;
    f32 a;
    f32 b;
};

// Indexed by the position GetTableInOrder takes, so rows must stay in groups of four in the order
// of GetHighscoresGameIndex, with the single table last. A slot of format None stays empty. A
// negative b makes the fill fall as r grows: 61 and -25 with r = 0.5 give 48.5, stored as 48.
constexpr TablePlace kTablePlaces[cHighscoresGlobalSave::kTables] = {
    // block tower
    {eHighscoresFormat_TimeLowest, "$HighScoresTorrelOriginalScore1", 40.0f, 40.0f},
    {eHighscoresFormat_Score, "$HighScoresTorrelOriginalScore2", 100.0f, 300.0f},
    {eHighscoresFormat_Score, "$HighScoresTorrelAdvancedScore1", 400.0f, 400.0f},
    {eHighscoresFormat_Score, "$HighScoresTorrelAdvancedScore2", 500.0f, 500.0f},
    // picture search
    {eHighscoresFormat_Score, "$HighScoresGlimsyOriginalScore1", 100.0f, 50.0f},
    {eHighscoresFormat_Score, "$HighScoresGlimsyOriginalScore2", 150.0f, 90.0f},
    {eHighscoresFormat_Score, "$HighScoresGlimsyAdvancedScore1", 100.0f, 50.0f},
    {eHighscoresFormat_Score, "$HighScoresGlimsyAdvancedScore2", 150.0f, 90.0f},
    // four-board connect
    {eHighscoresFormat_TimeLowest, "$HighScoresQuadrelOriginalScore1", 60.0f, 180.0f},
    {eHighscoresFormat_None, "", 0.0f, 0.0f},
    {eHighscoresFormat_TimeLowest, "$HighScoresQuadrelAdvancedScore1", 180.0f, 60.0f},
    {eHighscoresFormat_Score, "$HighScoresQuadrelAdvancedScore2", 100.0f, 100.0f},
    // reaction toy
    {eHighscoresFormat_Score, "$HighScoresVimboOriginalScore1", 61.0f, -25.0f},
    {eHighscoresFormat_Score, "$HighScoresVimboAdvancedScore1", 30350.0f, -19200.0f},
    {eHighscoresFormat_None, "", 0.0f, 0.0f},
    {eHighscoresFormat_None, "", 0.0f, 0.0f},
    // tweezers
    {eHighscoresFormat_TimeLowest, "$HighScoresSurjoAdvancedScore1", 600.0f, 300.0f},
    {eHighscoresFormat_Score, "$HighScoresSurjoAdvancedScore2", 500.0f, 1390.0f},
    {eHighscoresFormat_None, "", 0.0f, 0.0f},
    {eHighscoresFormat_None, "", 0.0f, 0.0f},
    // the high-score mode
    {eHighscoresFormat_Score, "$HighScoresGlobalTitle", 10000.0f, 34110.0f},
};

// Both limits are tested before the profile call, so it is made only for a seat within the player
// count and the array. A seat outside them counts as no guest.
bool IsGuestSeat(u32 seat) {
    const cQuorvaneProfileManager& profiles = gQuorvaneProfileManager;
    return seat < profiles.m_PlayerCount && seat < cQuorvaneProfileManager::kMaxPlayers && profiles.IsPlayerGuest(static_cast<s32>(seat));
}

}  // namespace

cHighscoresGlobalSave gHighscoresSave;

// [Table]

bool cHighscoresTable::IsHighScore(s32 value) const {
    if (numEntries < static_cast<s32>(kMaxEntries)) {
        return true;
    }
    if (numEntries > static_cast<s32>(kMaxEntries)) {
        return false;
    }
    return IsBetter(value, entries[kMaxEntries - 1].value);
}

// An empty table answers true before the first row is read, since that row holds no real score.
bool cHighscoresTable::WillScoreBeHighest(s32 value) const {
    return numEntries <= 0 || IsBetter(value, entries[0].value);
}

// Puts the score in the first free row, or over the last row of a full table if it beats that,
// then lets SortScores move it to its rank. With 5 entries it goes into row 5 and the count
// becomes 6; with 16 it replaces row 15 and the count stays 16.
void cHighscoresTable::InsertNewScore(const char16_t* name, s32 value) {
    s32 row = numEntries;
    // Only a loaded count could lie outside the rows, and loading empties such a table; never write
    // past them.
    if (row < 0 || row > static_cast<s32>(kMaxEntries)) {
        return;
    }
    if (row == static_cast<s32>(kMaxEntries)) {
        if (!IsHighScore(value)) {
            return;
        }
        row = kMaxEntries - 1;
    }
    sHighscoresEntry& entry = entries[row];
    u32 length = 0;
    // Stops one unit short of the array, so a long name is cut and still terminated. A null name
    // becomes an empty one.
    for (; name != nullptr && name[length] != u'\0' && length + 1 < sHighscoresEntry::kNameUnits; ++length) {
        entry.pPlayerName[length] = name[length];
    }
    // Clears the whole remainder, not just one unit, because Write saves every unit and would
    // otherwise store the tail of the replaced name.
    for (u32 i = length; i < sHighscoresEntry::kNameUnits; ++i) {
        entry.pPlayerName[i] = u'\0';
    }
    entry.value = value;
    numEntries = row + 1;
    SortScores();
}

void cHighscoresTable::SortScores() {
    const s32 used = numEntries < 0 ? 0 : (numEntries > static_cast<s32>(kMaxEntries) ? kMaxEntries : numEntries);
    // Insertion sort: a row moves up only past rows it strictly beats, which keeps equal rows in order.
    for (s32 i = 1; i < used; ++i) {
        // The row is copied out because the shifting below overwrites its place. Where lower wins,
        // 50, 60 and a new 55 end as 50, 55, 60: 60 moves down one row and 55 takes the gap.
        const sHighscoresEntry moving = entries[i];
        s32 j = i;
        for (; j > 0 && IsBetter(moving.value, entries[j - 1].value); --j) {
            entries[j] = entries[j - 1];
        }
        entries[j] = moving;
    }
}

// Writes exactly kSerialisedSize bytes, so the buffer must hold that many: all rows, used or not,
// then the count. Numbers are big-endian whatever the machine. Format and title are not stored;
// they come from SetDefaults.
void cHighscoresTable::Write(unsigned char* bytes) const {
    unsigned char* at = bytes;
    for (const sHighscoresEntry& entry : entries) {
        for (u32 i = 0; i < sHighscoresEntry::kNameUnits; ++i) {
            Zeph::Endian::big_put(at + i * 2, entry.pPlayerName[i], 2);
        }
        // Pads the name to its fixed block with zeros, so the value after it stays at the same
        // offset and the output has no undefined bytes.
        for (u32 i = sHighscoresEntry::kNameUnits * 2; i < kNameBlockBytes; ++i) {
            at[i] = 0;
        }
        Zeph::Endian::big_put(at + kNameBlockBytes, static_cast<u32>(entry.value), 4);
        at += kEntryBytes;
    }
    Zeph::Endian::big_put(at, static_cast<u32>(numEntries), 4);
}

// Mirrors Write and must change with it. The table number serves only the trace message. Format
// and title are left as they are, so they must have been set already for the loaded values to be
// ranked and shown properly.
void cHighscoresTable::Read(const unsigned char* bytes, u32 table) {
    const unsigned char* at = bytes;
    for (sHighscoresEntry& entry : entries) {
        for (u32 i = 0; i < sHighscoresEntry::kNameUnits; ++i) {
            entry.pPlayerName[i] = static_cast<char16_t>(Zeph::Endian::big_get(at + i * 2, 2));
        }
        // A stored name may fill all 32 units; it is shown with a terminator.
        entry.pPlayerName[sHighscoresEntry::kNameUnits - 1] = u'\0';
        entry.value = static_cast<s32>(Zeph::Endian::big_get(at + kNameBlockBytes, 4));
        at += kEntryBytes;
    }
    numEntries = static_cast<s32>(Zeph::Endian::big_get(at, 4));
    // The count later bounds loops and picks rows, so one outside 0 to 16 discards the whole
    // table; a stored 17 leaves 0 entries and blank rows.
    if (numEntries < 0 || numEntries > static_cast<s32>(kMaxEntries)) {
        PlatformTrace("cHighscoresTable::Deserialise - WARNING table %u holds %d rows, not 0 to 16: the table is emptied\n",
                      table, numEntries);
        for (sHighscoresEntry& entry : entries) {
            entry = sHighscoresEntry{};
        }
        numEntries = 0;
    }
}

void cHighscoresTable::Serialise(OutputStream& out) const {
    unsigned char bytes[kSerialisedSize];
    Write(bytes);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

// Decodes only after a full read, so a short stream leaves the table unchanged.
bool cHighscoresTable::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        return false;
    }
    Read(bytes, 0);
    return true;
}

// [Record]

s32 GetHighscoresGameIndex(QuorvaneGame game) {
    switch (game) {
        case eTORREL: return 0;
        case eGLIMSY: return 1;
        case eQUADREL: return 2;
        case eVIMBO: return 3;
        case eSURJO: return 4;
        default: return -1;
    }
}

// Returns a pointer into the record, which keeps ownership. The slot is ignored for eGAMESHOW. An
// unused slot still yields a table, so callers must check its format.
cHighscoresTable* cHighscoresGlobalSave::GetHighscoresTable(QuorvaneGame game, eHighscoresTables table) {
    if (game == eGAMESHOW) {
        return &m_VerivuzadAvuzi;
    }
    const s32 index = GetHighscoresGameIndex(game);
    if (index < 0 || table < 0 || table >= eHighscoresTables_NumHighscoreTables) {
        return nullptr;
    }
    return &m_Games[index][table];
}

// Maps a flat position to game and slot: 13 gives game 13 / 4 = 3 and slot 13 % 4 = 1, while 20 is
// the single table. Saving, loading and defaults all go through this order.
cHighscoresTable* cHighscoresGlobalSave::GetTableInOrder(u32 t) {
    if (t >= kTables) {
        return nullptr;
    }
    if (t == kTables - 1) {
        return &m_VerivuzadAvuzi;
    }
    return &m_Games[t / eHighscoresTables_NumHighscoreTables][t % eHighscoresTables_NumHighscoreTables];
}

void cHighscoresGlobalSave::Serialise(OutputStream& out) const {
    for (u32 t = 0; t < kTables; ++t) {
        GetTableInOrder(t)->Serialise(out);
    }
}

bool cHighscoresGlobalSave::Deserialise(InputStream& in) {
    // One read, so a short profile leaves no half-loaded record behind.
    static unsigned char bytes[kSerialisedSize];
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("cHighscoresGlobalSave::Deserialise - WARNING the stream does not hold the whole %u-byte record\n",
                      kSerialisedSize);
        return false;
    }
    for (u32 t = 0; t < kTables; ++t) {
        GetTableInOrder(t)->Read(bytes + t * cHighscoresTable::kSerialisedSize, t);
    }
    return true;
}

// Formats must be in place before the fill, which skips tables by format. Wiping each table first
// also matters, since new rows are added to whatever is there.
void cHighscoresGlobalSave::SetDefaults() {
    for (u32 t = 0; t < kTables; ++t) {
        cHighscoresTable& table = *GetTableInOrder(t);
        table = cHighscoresTable{};
        table.format = kTablePlaces[t].format;
        table.tableNameId = GUIStringId(kTablePlaces[t].title);
    }
    ClearNewHighscores();
    SetupDefaultTables();
}

void cHighscoresGlobalSave::SetupDefaultTables() {
    RandomNumber random;
    // The fixed seed makes the default scores the same on every run. Tables in use draw from one
    // sequence in order, so adding or removing one changes the fill of those after it.
    random.SetSeed(0);
    for (u32 t = 0; t < kTables; ++t) {
        cHighscoresTable& table = *GetTableInOrder(t);
        if (table.format == eHighscoresFormat_None) {
            continue;
        }
        for (u32 i = 0; i < cHighscoresTable::kMaxEntries; ++i) {
            const f32 r = random.FRand();
            // One rounding, as the console's fused multiply-add gives.
            const f32 value = std::fmaf(kTablePlaces[t].b, r, kTablePlaces[t].a);
            // The cast drops the fraction. In the first table r = 0.5 gives 40 + 40 * 0.5 = 60,
            // which is one minute.
            table.InsertNewScore(u"Random Name", static_cast<s32>(value));
        }
        table.SortScores();
    }
}

void cHighscoresGlobalSave::AddHighScore(u32 seat, s32 value, QuorvaneGame game, eHighscoresTables table) {
    // While either manager is active, scores of the single games are not recorded; only eGAMESHOW
    // scores pass.
    if ((gGameShowManager.IsActive() || gSinglePlayerGamesManager.IsActive()) && game != eGAMESHOW) {
        return;
    }
    cHighscoresTable* scores = GetHighscoresTable(game, table);
    if (scores == nullptr || IsGuestSeat(seat)) {
        return;
    }
    if (scores->IsHighScore(value)) {
        scores->InsertNewScore(GetPlayerName(seat), value);
        // The bound protects only the flag array; the score itself has already been stored. The
        // flag stays up until it is read or ClearNewHighscores runs.
        if (seat < kSeats) {
            m_newHighscore[seat] = true;
        }
    }
}

// Reading lowers the flag, so a second call for the same seat returns false until another score
// gets in.
bool cHighscoresGlobalSave::WasLastScoreAHighScore(u32 seat) {
    if (seat >= kSeats) {
        return false;
    }
    const bool was = m_newHighscore[seat];
    m_newHighscore[seat] = false;
    return was;
}

void cHighscoresGlobalSave::ClearNewHighscores() {
    for (bool& flag : m_newHighscore) {
        flag = false;
    }
}
