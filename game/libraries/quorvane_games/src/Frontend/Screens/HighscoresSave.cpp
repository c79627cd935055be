/*
 * Reads and clears the per-seat marks for a new high score.
 */
#include "Frontend/Screens/HighscoresSave.h"

cHighscoresGlobalSave gHighscoresSave;

bool cHighscoresGlobalSave::WasLastScoreAHighScore(u32 seat) {
    if (seat >= kSeats) {
        return false;
    }
    // Copied first, since the next line clears the mark.
    const bool was = m_newHighscore[seat];
    m_newHighscore[seat] = false;
    return was;
}

void cHighscoresGlobalSave::ClearNewHighscores() {
    for (bool& flag : m_newHighscore) {
        flag = false;
    }
}
