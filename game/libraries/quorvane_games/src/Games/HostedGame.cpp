#include "Games/HostedGame.h"

#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"

void HostedGame::PostLoadInit() {
    m_bPlayOver = false;
    SetStateToIntro();
}

s32 HostedGame::GetScore(s32 seat) { return seat >= 0 && seat < kMaxSeats ? m_Scores[seat] : 0; }

void HostedGame::SetScore(s32 seat, s32 score) {
    if (seat >= 0 && seat < kMaxSeats) {
        m_Scores[seat] = score;
    }
}

void HostedGame::GamePlayState::Update(QuorvaneGameBase* game) {
    HostedGame* hosted = static_cast<HostedGame*>(game);
    if (hosted->m_bPlayOver) {
        // A new round plays until told again.
        hosted->m_bPlayOver = false;
        hosted->EnterHighScores();
        game->FinishedStateGamePlay();
    }
}

void HostedGame::EnterHighScores() {
    const QuorvaneGameOptions& options = m_InitialOptions;
    for (u32 seat = 0; seat < QuorvaneGameOptions::kSeats && seat < static_cast<u32>(kMaxSeats); ++seat) {
        const u32 type = options.playerTypes[seat];
        if (type >= kLocalPlayerTypeFirst && type <= kLocalPlayerTypeLast) {
            gHighscoresSave.AddHighScore(seat, GetScore(static_cast<s32>(seat)), GetQuorvaneGame(),
                                         eHighscoresTables_HighestScoreClassic);
        }
    }
}
