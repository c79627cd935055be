#pragma once
// The high-score record, as far as the end of a game asks it: per seat, whether the last score entered
// made it into a table. The tables themselves are not built yet; the hosted games mark a seat when
// they enter a score that makes it. Not saved. Main thread only.
#include "platform/types.h"

class cHighscoresGlobalSave {
public:
    static constexpr u32 kSeats = 6;

    // The seat's flag, cleared by the read: a second call answers false. False for seats past 5.
    bool WasLastScoreAHighScore(u32 seat);
    void ClearNewHighscores();

    bool m_newHighscore[kSeats] = {};
};

extern cHighscoresGlobalSave gHighscoresSave;
