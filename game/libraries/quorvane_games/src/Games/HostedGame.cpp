#include "Games/HostedGame.h"

#include <string>

#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Profile/QuorvaneProfileManager.h"
#include "input/InputManager.h"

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

void HostedGame::ReadSeatRemotes() {
    const u32 seats = gQuorvaneProfileManager.m_PlayerCount;
    for (u32 seat = 0; seat < seats && seat < cQuorvaneProfileManager::kMaxPlayers && seat < static_cast<u32>(kMaxSeats); ++seat) {
        const u32 controller = gQuorvaneProfileManager.m_Player[seat].controller;
        if (controller >= static_cast<u32>(InputManager::kMaxControllers)) {
            continue;
        }
        const sQuorvaneGameInput& input = InputManager::mQuorvaneStruct[controller];
        // The remote's 1 and 2.
        if (input.aButtons[eButton3].Pressed()) {
            ++m_Scores[seat];
        }
        if (input.aButtons[eButton4].Pressed()) {
            m_bPlayOver = true;
        }
    }
}

void HostedGame::GamePlayState::Update(QuorvaneGameBase* game) {
    HostedGame* hosted = static_cast<HostedGame*>(game);
    hosted->ReadSeatRemotes();
    if (hosted->m_bPlayOver) {
        // A new round plays until told again.
        hosted->m_bPlayOver = false;
        hosted->TraceScores();
        hosted->EnterHighScores();
        game->FinishedStateGamePlay();
    }
}

void HostedGame::TraceScores() {
    std::string scores;
    const u32 seats = gQuorvaneProfileManager.m_PlayerCount;
    for (u32 seat = 0; seat < seats && seat < static_cast<u32>(kMaxSeats); ++seat) {
        scores += " " + std::to_string(m_Scores[seat]);
    }
    PlatformTrace("HostedGame: play over, the signed-in seats' scores%s\n", scores.empty() ? " none" : scores.c_str());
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
