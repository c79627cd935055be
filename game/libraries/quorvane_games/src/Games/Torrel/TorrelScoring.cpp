// Scores, clocks, lives and the end of a game and of a match: the points on offer and their decay, the
// game clock, the collapse test, who plays on and who won, and the records a finished game leaves.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/StatsManager.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/GameReport.h"
#include "Games/Torrel/Torrel.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/rfw/PluginBrisa.h"
#include "random_number_manager/RandomNumber.h"

namespace {

// The text the pointer shows: a number kept until the next one (the widget reads it when drawn).
char gPointerText[16] = {};

constexpr u32 kSinglePlayerTargetOption = 5;
constexpr u32 kSinglePlayerTwoMinuteOption = 1;

}  // namespace

// The top row is worth 40 and each row below it 4 more: in a tower of 18 levels, level 17 gives 40
// and level 0 gives 108. A negative level counts as one row above the top and gives 36, which
// UpdateScoreCounter leaves blank because it shows only values above 40.
s32 Torrel::BlockValue(s32 level) const {
    const s32 row = level < 0 ? m_TowerHeight : level;
    return 40 + 4 * (m_TowerHeight - 1 - row);
}

// [SECTION] Points on offer

void Torrel::UpdateScoreCounter() {
    // The pointer text has three sources: blank when scoring is off, the shrinking points of the
    // turn while the score timer is active, and otherwise a preview of what the current block
    // would be worth. A negative controller number means there is no pointer to write to.
    const s32 controller = CurrentController();
    const auto show = [controller](const char* text) {
        if (controller >= 0) {
            Wii::gPointer.SetText(static_cast<u32>(controller), GUIStringId(text));
        }
    };
    if (!m_bScoringActive) {
        if (m_bShowScore) {
            show("");
        }
        return;
    }
    if (m_bScoreTimerActive) {
        m_ScoreTimer.Update();
        // Each expiry takes one point and restarts the countdown, so points fall by at most five a
        // second; 108 points last about 21.6 seconds. The test against zero keeps the offer from
        // going negative.
        if (m_ScoreTimer.m_State == GameTimer::STATE_STOPPED && m_ScoreThisTurn > 0) {
            --m_ScoreThisTurn;
            m_ScoreTimer.CountDownSeconds(0.2f);
        }
        if (m_bShowScore) {
            std::snprintf(gPointerText, sizeof gPointerText, "%d", static_cast<int>(m_ScoreThisTurn));
            show(gPointerText);
        }
        return;
    }
    if (!m_bShowScore) {
        return;
    }
    const s32 value = m_pCurrentBlock != nullptr ? BlockValue(FindBlockLevel(m_CurrentBlockNumber)) : 0;
    if (value > 40) {
        std::snprintf(gPointerText, sizeof gPointerText, "%d", static_cast<int>(value));
        show(gPointerText);
    } else {
        show("");
    }
}

void Torrel::StoreScore() {
    TorrelPlayer* player = CurrentPlayer();
    if (!m_bScoringActive || player == nullptr) {
        return;
    }
    // Bomb mode pays by the clock and returns on both paths, so the shrinking points below are not
    // paid as well. The controlled bomb block earns one point per full two seconds on the timer:
    // 90500 ms gives 45.
    if (m_bBombMode) {
        if (m_pBlockUnderControl != nullptr && m_pBlockUnderControl->m_bBombBlock) {
            player->m_Score += static_cast<s32>(m_TimeLimitTimer.m_Time / 2000u);
            gAudioInterface.PlaySFX("points_onscreen");
            if (m_HudScreen != nullptr) {
                m_HudScreen->SetPlayerScore(m_CurrentPlayerID, player->m_Score);
            }
        }
        return;
    }
    if (m_bScoreTimerActive) {
        m_PreviousScore = m_ScoreThisTurn;
        player->m_Score += m_ScoreThisTurn;
        gAudioInterface.PlaySFX("points_onscreen");
        if (m_HudScreen != nullptr) {
            m_HudScreen->SetPlayerScore(m_CurrentPlayerID, player->m_Score);
        }
        // Clearing the flag makes a second call in the same turn pay nothing.
        m_bScoreTimerActive = false;
    }
}

// [SECTION] Clocks

void Torrel::UpdateTimer() {
    // With a target score there is no limit to run out; the timer measures how long the player
    // takes, and ShowWinner later uses that time as the record.
    if (m_TargetScore > 0 && !m_TimeLimitTimer.m_bPaused) {
        m_TimeLimitTimer.Update();
        if (m_HudScreen != nullptr) {
            m_HudScreen->m_Clock.SetTime(static_cast<float>(m_TimeLimitTimer.m_Time) / 1000.0f);
        }
    }
    if (m_TimeLimit > 0.0f && m_bTimeRemaingClockRunning) {
        m_TimeLimitTimer.Update();
        if (m_HudScreen != nullptr) {
            m_HudScreen->SetTimer(static_cast<float>(m_TimeLimitTimer.m_Time) / 1000.0f);
        }
        if (m_TimeLimitTimer.m_State == GameTimer::STATE_STOPPED) {
            // The flag drops before the expiry is handled, so one expiry is acted on once. In the
            // card game running out of time leads to the sync state without costing a life; in the
            // other games the current player loses one and the game goes to its game-over state.
            m_bTimeRemaingClockRunning = false;
            if (m_bAdvanced) {
                SetState(&m_SyncState);
            } else {
                SetPlayerOut(m_CurrentPlayerID);
                GoToGameOverState();
            }
        }
    }
    m_BlockExtractionTimer.Update();
    m_LongPlayTimer.Update();
}

// [SECTION] Lives and the collapse

void Torrel::SetPlayerOut(s32 player) {
    // This check guards the direct index into m_Players below, so a player number without a seat,
    // such as -1, must stop here.
    if (GetPlayer(player) == nullptr) {
        return;
    }
    TorrelPlayer& seat = m_Players[player];
    // The count may fall below zero and is clamped just for display, so code that asks whether a
    // seat is still in should use IsAlive.
    --seat.m_NumLives;
    if (m_HudScreen != nullptr) {
        if (m_bShowLives) {
            m_HudScreen->SetPlayerLives(player, std::max(seat.m_NumLives, 0));
        }
        const bool resolving = m_Options.isGameShowMiniGame && (m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
                                                                 m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame);
        // The star goes out with the last life, not with each life lost.
        if (resolving && !seat.IsAlive()) {
            m_HudScreen->SetTieBreakerStar(player, false);
        }
    }
}

void Torrel::SetPlayerResponsible(s32 player) {
    // The old marker is switched off before the new one is lit, so at most one seat is marked.
    // ShutdownHUD passes -1 to leave none marked.
    if (m_HudScreen != nullptr && m_PlayerResponsible != player) {
        m_HudScreen->SetResponsible(m_PlayerResponsible, false);
        m_HudScreen->SetResponsible(player, true);
    }
    m_PlayerResponsible = player;
}

bool Torrel::HasGameEnded() {
    // The levels are walked from the bottom up, and the tallest block of each is added to base,
    // giving the height at which the next level should start. This is more than a query: a true
    // result has already named the falling block, played the shout and charged the responsible
    // player a life, so asking again about the same collapse charges another.
    TorrelBlock* fallen = nullptr;
    float base = 0.0f;
    for (s32 level = 0; level < kNumLevels && fallen == nullptr; ++level) {
        float levelHeight = 0.0f;
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* block = GetTorrelBlock(GetBlockId(level, slot));
            PluginPhysics* physics = block != nullptr ? block->GetPhysics() : nullptr;
            if (physics == nullptr) {
                continue;
            }
            // The volume's own height, not its world box: a block that leans a little must not raise the
            // levels above it out of the tower.
            levelHeight = std::max(levelHeight, physics->GetObjectLocalAABB().y);
            // The held block is skipped after its height has been counted. It may leave its place
            // without being a collapse, yet its level must keep its height or the base of the
            // levels above would come out too low.
            if (block == m_pBlockUnderControl) {
                continue;
            }
            const cVector centre = BlockCentre(block);
            // The bottom level has nothing to fall from, so it is judged by horizontal distance
            // from the tower's axis: a centre at (6, 6) is 8.49 away and stays in, one at (7, 5)
            // is 8.60 away and is out. A higher block has fallen once its centre sinks more than
            // 0.5 below the base of its level.
            const bool out = level == 0 ? std::sqrt(centre.x * centre.x + centre.z * centre.z) > 8.5f : centre.y < base - 0.5f;
            if (out && fallen == nullptr) {
                fallen = block;
                PlatformTrace("Torrel: block %d of level %d has fallen (height %.3f, level base %.3f)\n",
                              static_cast<int>(GetBlockId(level, slot)), static_cast<int>(level), static_cast<double>(centre.y),
                              static_cast<double>(base));
            }
        }
        base += levelHeight;
    }
    if (fallen == nullptr) {
        return false;
    }
    m_pFallingBlock = fallen;
    m_bUseHighGravity = true;
    gAudioInterface.PlaySFX("Torrel_shout");
    // The life is taken from the player held responsible, who need not be the current player. With
    // nobody responsible the game still ends, but no one pays for it.
    if (GetPlayer(m_PlayerResponsible) != nullptr) {
        SetPlayerOut(m_PlayerResponsible);
        if (m_TimeLimit > 0.0f) {
            m_Players[m_PlayerResponsible].m_TimeRemaining = 0.0f;
        }
        // A solo game judges an early collapse by its first turn, a game with several players by
        // the whole first round.
        const bool firstTurn = GetPlayerCount() == 1 ? m_bFirstTurn : m_bFirstRound;
        if (firstTurn) {
            m_RewardsManager.OnTowerCollapseFirstTurn(m_PlayerResponsible);
        }
    }
    return true;
}

// [SECTION] Who plays on, who won

bool Torrel::IsThereAPlayerStillActive() {
    // Decides whether play goes on after a player has gone out; CheckExitGame ends or restarts the
    // game on false. The classic game falls through to false, since one collapse finishes it.
    const s32 n = GetPlayerCount();
    s32 alive = 0;
    s32 leader = -1;
    for (s32 seat = 0; seat < n; ++seat) {
        alive += m_Players[seat].IsAlive() ? 1 : 0;
        // A leader needs more than zero points and ties go to the lower seat: scores of 0, 50, 50
        // and 30 make seat 1 the leader.
        if (m_Players[seat].m_Score > 0 && (leader < 0 || m_Players[seat].m_Score > m_Players[leader].m_Score)) {
            leader = seat;
        }
    }
    if (m_Options.isGameShowMiniGame) {
        if (m_TargetScore > 0) {
            for (s32 seat = 0; seat < n; ++seat) {
                if (m_Players[seat].m_Score > m_TargetScore) {
                    return false;
                }
            }
        }
        // Only an exact zero ends the game here, because -1 means that rounds are not counted.
        if (m_NumRounds == 0) {
            return false;
        }
        if (!m_bScoringActive) {
            return alive > 1;
        }
        if (alive > 1) {
            return true;
        }
        // A lone survivor plays on while there is still a score to beat. If an eliminated seat has
        // 80 points and the survivor 50, play continues; once the survivor passes 80 the leader is
        // alive and the game ends. A solo player goes on for as long as they are alive.
        return alive == 1 && (leader < 0 || !m_Players[leader].IsAlive() || n == 1);
    }
    if (m_bAdvanced) {
        return alive > 1 || (n == 1 && alive == 1);
    }
    return false;
}

s32 Torrel::GetWinnerIndex() {
    const s32 n = GetPlayerCount();
    if (n <= 0) {
        return -1;
    }
    // The winner is picked in stages, and later stages override earlier ones: the living seat
    // before the current one, then no winner for a first-turn collapse in the classic game, then
    // the best score or the card game's survivor.
    const s32 current = std::clamp(m_CurrentPlayerID, 0, n - 1);
    s32 winner = -1;
    for (s32 k = 1; k <= n && winner < 0; ++k) {
        // The walk goes backwards from the seat before the current one and reaches the current
        // seat last: with four players and seat 1 current it tries 0, 3, 2, 1. Adding n before the
        // second modulo keeps the index from going negative.
        const s32 seat = ((current - k) % n + n) % n;
        if (m_Players[seat].IsAlive()) {
            winner = seat;
        }
    }
    if (winner < 0) {
        // With everyone out, the seat before the current one is taken even though it is not alive.
        winner = (current - 1 + n) % n;
    }
    if (!m_bAdvanced && !m_Options.isGameShowMiniGame && m_bFirstTurn) {
        winner = -1;
    }
    if (m_bScoringActive) {
        s32 leader = -1;
        for (s32 seat = 0; seat < n; ++seat) {
            if (m_Players[seat].m_Score > 0 && (leader < 0 || m_Players[seat].m_Score > m_Players[leader].m_Score)) {
                leader = seat;
            }
        }
        // If nobody has scored, the choice made above stands, including -1 for no winner.
        if (leader >= 0) {
            winner = leader;
        }
    } else if (m_bAdvanced) {
        for (s32 seat = 0; seat < n; ++seat) {
            if (m_Players[seat].IsAlive()) {
                return seat;
            }
        }
    }
    return winner;
}

void Torrel::ShowWinner() {
    // The order of steps matters. The win is counted and the statistics updated before
    // GiveRewards, so this game counts towards its totals and streaks, and the high scores are
    // stored before the last step replaces the points with a time.
    const s32 n = GetPlayerCount();
    const s32 winner = GetWinnerIndex();
    const bool show = m_Options.isGameShowMiniGame;
    if (winner >= 0) {
        TorrelPlayer& player = m_Players[winner];
        ++player.m_GamesWon;
        if (m_HudScreen != nullptr) {
            if (n > 1) {
                m_HudScreen->PlayWinner(winner);
            }
            if (!m_bScoringActive) {
                m_HudScreen->SetGamesWon(winner, player.m_GamesWon);
            }
        }
        // Wins against nobody and wins in game-show rounds raise no victory reward, while the
        // long-play reward below can also go to a solo player.
        if (n > 1 && !show) {
            m_bAdvanced ? m_RewardsManager.WonAdvanced(winner) : m_RewardsManager.WonOriginal(winner);
        }
        if (!show && m_LongPlayTimer.TimedOut()) {
            m_RewardsManager.OnLongPlay(winner);
        }
    }
    Games::NamePlayResult(winner >= 0 ? winner : Games::kResultDraw);
    // Without scoring the score field is free, so it takes the games won and carries the match
    // tally.
    if (!m_bScoringActive) {
        for (TorrelPlayer& player : m_Players) {
            player.m_Score = player.m_GamesWon;
        }
    }
    if (n > 1 && !show) {
        // Without a winner the index is -1, which matches no seat, so the game is recorded as not
        // won for each seat that has statistics.
        for (s32 seat = 0; seat < n; ++seat) {
            if (TorrelStats* stats = gStatsManager.GetTorrelStats(seat)) {
                stats->OnGamePlayed(seat == winner);
            }
        }
    }
    // The seats come from the options the match began with, and computer players are left out of
    // the count.
    const u32 seats = m_InitialOptions.numLocalPlayers + m_InitialOptions.numNetworkPlayers;
    if (!show) {
        m_RewardsManager.GiveRewards(seats);
    }
    if (n == 1 && !show) {
        const s32 score = m_Players[0].m_Score;
        if (m_bAdvanced) {
            // Tables exist for the 10-card and 20-card options, indices 0 and 2; a 15-card game
            // leaves no record.
            if (m_Options.optionCardLimit == 0 && score > 0) {
                gHighscoresSave.AddHighScore(0, score, eTORREL, eHighscoresTables_TorrelAdvanced10Card);
            } else if (m_Options.optionCardLimit == 2 && score > 0) {
                gHighscoresSave.AddHighScore(0, score, eTORREL, eHighscoresTables_TorrelAdvanced20Card);
            }
        } else if (m_Options.optionTimeAndScoreLimit == kSinglePlayerTargetOption && m_TargetScore > 0 && score >= m_TargetScore) {
            // This table ranks time, not points: once the target is reached it receives whole
            // seconds, so 95400 ms is stored as 95.
            gHighscoresSave.AddHighScore(0, static_cast<s32>(m_TimeLimitTimer.m_Time / 1000u), eTORREL,
                                         eHighscoresTables_TorrelClassic250Score);
        } else if (m_Options.optionTimeAndScoreLimit == kSinglePlayerTwoMinuteOption && score > 0) {
            gHighscoresSave.AddHighScore(0, score, eTORREL, eHighscoresTables_TorrelClassic2Minute);
        }
    }
    // From here on the score of a target game is the time in seconds. This has to follow the
    // high-score step, which still compares the points with the target.
    if (m_TargetScore > 0) {
        if (TorrelPlayer* player = CurrentPlayer()) {
            player->m_Score = static_cast<s32>(m_TimeLimitTimer.m_Time / 1000u);
        }
    }
}

void Torrel::CheckExitGame() {
    if (!IsThereAPlayerStillActive()) {
        // A single-game match ends with its first game. A longer one ends when some player has
        // enough wins, so with three needed and a tally of 2 to 1 another game is set up, and a
        // draw brings nobody closer.
        bool matchWon = m_NumGamesToPlay <= 1;
        for (const TorrelPlayer& player : m_Players) {
            matchWon = matchWon || player.m_GamesWon >= m_NumGamesToPlay;
        }
        if (matchWon) {
            ShutdownHUD();
            m_bExitGame = true;
        } else {
            ResetGame();
        }
    }
    // Gravity goes back to normal on every path, undoing what HasGameEnded switched on for the
    // fall.
    m_bUseHighGravity = false;
}

// [SECTION] The preparation of a game

void Torrel::ResetScores() {
    for (s32 seat = 0; seat < 4; ++seat) {
        TorrelPlayer& player = m_Players[seat];
        player.m_Score = 0;
        // A seat that went out gets one life back, while a seat with three keeps all three.
        player.m_NumLives = std::max(player.m_NumLives, 1);
        if (m_HudScreen != nullptr) {
            m_HudScreen->SetEliminated(seat, false);
            if (m_bScoringActive) {
                m_HudScreen->SetPlayerScore(seat, 0);
                m_HudScreen->EnablePlayerScore(seat, true);
            }
        }
    }
    m_bScoreTimerActive = false;
    m_TotalScore = 0;
}

void Torrel::SetupPlayers() {
    const s32 n = GetPlayerCount();
    for (s32 seat = 0; seat < n; ++seat) {
        TorrelPlayer& player = m_Players[seat];
        if (m_TimeLimit > 0.0f) {
            player.m_TimeRemaining = m_TimeLimit;
        }
        if (m_bShowPlayersOut && m_HudScreen != nullptr && !player.IsAlive()) {
            m_HudScreen->SetEliminated(seat, true);
        }
    }
    // The draw gives -1 when nobody is alive; the lower bound turns that into seat 0 so that the
    // current player is a usable index.
    m_StartPlayer = m_CurrentPlayerID = std::max(GenerateRandomPlayer(), 0);
    const bool resolving = m_Options.isGameShowMiniGame && (m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
                                                             m_Options.reasonForGameShowMiniGame == eReasonForMiniGame_EndGame);
    if (resolving && m_HudScreen != nullptr) {
        for (s32 seat = 0; seat < n; ++seat) {
            if (m_Players[seat].IsAlive()) {
                m_HudScreen->SetTieBreakerStar(seat, true);
            }
        }
    }
}

s32 Torrel::GenerateRandomPlayer() {
    const s32 n = GetPlayerCount();
    s32 alive = 0;
    for (s32 seat = 0; seat < n; ++seat) {
        alive += m_Players[seat].IsAlive() ? 1 : 0;
    }
    if (alive == 0) {
        return -1;
    }
    // The number picks among living seats, not seat numbers. The countdown below runs only for a
    // living seat because the alive test comes first: with seats 0, 2 and 3 alive, a draw of 1
    // gives seat 2.
    s32 k = CriticalRandom().Rand(0, alive);
    for (s32 seat = 0; seat < n; ++seat) {
        if (m_Players[seat].IsAlive() && k-- == 0) {
            return seat;
        }
    }
    return -1;
}

void Torrel::ShutdownHUD() {
    if (m_HudScreen != nullptr) {
        HideCard();
        HidePlayerTurnAdvanced();
        m_HudScreen->m_HelpPrompt.SetAvailable(false);
        m_HudScreen->PlayOutro();
        if (m_bShowPlayersOut) {
            for (s32 seat = 0; seat < 4; ++seat) {
                if (!m_Players[seat].IsAlive()) {
                    m_HudScreen->SetEliminated(seat, false);
                }
            }
        }
        // This goes through the setter rather than the field so that the marker on the screen is
        // switched off too.
        SetPlayerResponsible(-1);
        if (m_TargetScore > 0 || m_CardsToPlay > -1) {
            m_HudScreen->SetTargetScoreVisible(false);
        }
        for (s32 seat = 0; seat < 4; ++seat) {
            m_HudScreen->SetTieBreakerStar(seat, false);
        }
    }
    // The rest runs even without a HUD. The highlight flag must be lowered before UpdateHighlight
    // is called, or the update would still see it raised.
    m_UsePadScreen.Clear();
    m_pUsePadScreen = nullptr;
    m_bDisplayHighlight = false;
    UpdateHighlight();
}

// [SECTION] Bomb blocks and effects

void Torrel::ResetBombBlocks() {
    m_BombBlockTimeout = 6.0f;
    // The next turn's first bomb comes as soon as its clock runs.
    m_BombBlockTimer.Reset();
    for (TorrelBlock& block : m_BlocksData) {
        block.m_bBombBlock = false;
        // A block's fuse uses two neighbouring entries, and the index names the first: 4 stands
        // for entries 4 and 5. A negative index means no fuse, and each entry is checked against
        // the array size before use.
        if (block.m_BomVFXIdx >= 0) {
            for (s32 k = 0; k < 2; ++k) {
                const u32 index = static_cast<u32>(block.m_BomVFXIdx + k);
                if (index < m_BombFuse.Size()) {
                    m_BombFuse[index].mBrisa.TurnOff();
                }
            }
        }
        // Dropping the index keeps a later reset from turning off entries this block no longer
        // holds.
        block.m_BomVFXIdx = -1;
    }
}

namespace {

// Gives the address of the game's own reference for an effect, or null for a type it does not
// list; PlayVFX and StopVFX both treat null as nothing to do.
HybridRef* EffectRef(Torrel& game, eVFXType type) {
    switch (type) {
        case eVFX_BlockPlacement: return &game.m_VFXBlockPlacement;
        case eVFX_BlockLocator: return &game.m_VFXBlockLocator;
        case eVFX_Explosion: return &game.m_VFXExplosion;
        case eVFX_Fireworks: return &game.m_VFXFireworks;
    }
    return nullptr;
}

}  // namespace

void Torrel::PlayVFX(eVFXType type, const cVector& position) {
    HybridRef* ref = EffectRef(*this, type);
    Hybrid* entity = ref != nullptr ? ref->GetpHybrid() : nullptr;
    if (entity == nullptr) {
        return;
    }
    // The entity is moved before it is switched on, so it does not show up at the place of its
    // last use.
    entity->mPosition.wa = cVector(position.x, position.y, position.z, 1.0f);
    if (entity->IsOff()) {
        entity->SetOff(0);
    }
    if (type == eVFX_BlockPlacement) {
        m_VFXBlockPlacementPosition = position;
    }
}

void Torrel::StopVFX(eVFXType type) {
    HybridRef* ref = EffectRef(*this, type);
    Hybrid* entity = ref != nullptr ? ref->GetpHybrid() : nullptr;
    if (entity == nullptr) {
        return;
    }
    // Both the entity and the effect plugin on it are switched off; an entity without such a
    // plugin is just switched off itself.
    entity->SetOff(1);
    if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, PluginBrisa::kKind))) {
        effect->TurnOff();
    }
}
