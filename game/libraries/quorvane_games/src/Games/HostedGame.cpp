#include "Games/HostedGame.h"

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
        game->FinishedStateGamePlay();
    }
}
