#pragma once
// The high-score record, as far as the end of a game asks it: per seat, whether the last score entered
// made it into a table. The tables themselves are not built yet, so the record holds its place in the
// save list but stores no bytes; the hosted games mark a seat when they enter a score that makes it.
// Main thread only.
#include "Profile/ISaveData.h"
#include "platform/types.h"

class cHighscoresGlobalSave : public ISaveData {
public:
    static constexpr u32 kSeats = 6;

    cHighscoresGlobalSave() : ISaveData(-1) {}

    void Serialise(OutputStream&) const override {}
    bool Deserialise(InputStream&) override { return true; }
    void SetDefaults() override { ClearNewHighscores(); }

    // The seat's flag, cleared by the read: a second call answers false. False for seats past 5.
    bool WasLastScoreAHighScore(u32 seat);
    void ClearNewHighscores();

    bool m_newHighscore[kSeats] = {};
};

extern cHighscoresGlobalSave gHighscoresSave;
