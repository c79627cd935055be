/*
 * Connects the tweezers minigame to the shell that hosts it and leads it through intro, play and
 * outro. Init copies the options and prepares the parts, and PostLoadInit registers the board and
 * seats before it starts the intro. SimUpdate keeps the tick's time in m_Now, which the states
 * hand on to the board, HUD, game and ambience. The play state calls Reset to turn the options
 * into rules and link the parts before the game begins. The outro keeps the game updating until it
 * may be left.
 */
#include "Games/Surjo/Surjo.h"

#include <algorithm>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "Frontend/Flows/GameIntroFlow.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Games/GameReport.h"
#include "Games/Surjo/SurjoGigglebits.h"
#include "Wii/Pointer.h"
#include "input/InputManager.h"
#include "random_number_manager/RandomNumberManager.h"

namespace {

// Both ends are inclusive. Types 4 to 7 are local seats, and the type less 4 is the controller
// number.
constexpr u32 kLocalPlayerTypeFirst = 4;
constexpr u32 kLocalPlayerTypeLast = 7;
constexpr f32 kIntroCameraBlend = 2.0f;

// The pointer flags the game's seats switch on for themselves (each input turns its own on).
void ClearPointerFlags() {
    for (Wii::Pointer::Data& data : Wii::gPointer.mData) {
        data.brisaEffectActive = false;
        data.active = false;
    }
}

}  // namespace

Surjo::Surjo() = default;

Surjo::~Surjo() {
    // A game deleted without its DeInit must not stay reachable through the class.
    if (ms_pInstance == this) {
        ms_pInstance = nullptr;
    }
    // PostLoadInit registered this object as the context of the state hash, so that registration
    // must not outlive it.
    Games::ForgetStateHashOf(this);
}

// [SECTION] Shell slots

void Surjo::Init(const QuorvaneGameOptions& options) {
    QuorvaneGameBase::Init(options);
    SetGameOptions(&options);
    m_Board.Init();
    m_HUD.Init();
    m_Game.Init();
    m_AmbienceManager.Init();
    m_RewardsManager.Init();
    // Reads the copied options, so it must follow SetGameOptions. It also follows m_Game.Init, so
    // that nothing done there can undo the flag.
    if (m_Options.isGameShowMiniGame && m_Options.numLocalPlayers == 1) {
        m_Game.m_ShowWinnerMessage = false;
    }
}

void Surjo::DeInit() {
    // Shuts down in the reverse order of Init, with the base class last.
    m_AmbienceManager.DeInit();
    m_Game.DeInit();
    m_HUD.DeInit();
    m_Board.DeInit();
    QuorvaneGameBase::DeInit();
}

void Surjo::SetGameOptions(const QuorvaneGameOptions* options) {
    if (options == nullptr) {
        return;
    }
    // Options of the game's own type are copied whole. With any other type the cast gives null and
    // only the shared base part is overwritten, so the fields that SurjoOptions adds keep their
    // earlier values.
    if (const auto* own = dynamic_cast<const SurjoOptions*>(options)) {
        m_Options = *own;
    } else {
        static_cast<QuorvaneGameOptions&>(m_Options) = *options;
    }
}

void Surjo::PostLoadInit() {
    RegisterAll();
    SetGravity(cVector(0.0f, -98.0f, 0.0f, 0.0f));
    m_AnimationTimer.CountDownSeconds(0.0f);
    InitPlayers();
    Games::SetStateHash(&Surjo::StateHash, this);
    // The intro comes last because it resets and updates the board, which must be registered by
    // then.
    SetStateToIntro();
}

bool Surjo::SimUpdate(const cTime& time) {
    // Stored before the base update, so that whatever runs from there reads this tick's time and
    // not the last one's.
    m_Now = time;
    return QuorvaneGameBase::SimUpdate(time);
}

void Surjo::RenderUpdate(sRenderScene&, const cTime& time) {
    // The seat total is a plain sum of three option counts, so it is capped before it indexes
    // m_Players. The players advance here on the render time, not on m_Now.
    const u32 seats = std::min<u32>(SeatCount(), kSeats);
    for (u32 seat = 0; seat < seats; ++seat) {
        m_Players[seat].SimUpdate(time);
    }
}

QuorvaneAudio::Samples* Surjo::GetAudioSamples() { return gSurjoSamples; }

s32 Surjo::GetMaxLocalPlayers() {
    s32 n = InputManager::PlayerCount();
    // No connected player still counts as one, before the cap to GetMaxPlayers.
    if (n == 0) {
        n = 1;
    }
    return std::min(n, GetMaxPlayers());
}

s32 Surjo::GetScore(s32 seat) {
    const SurjoPlayer* player = GetSurjoPlayer(seat);
    return player != nullptr ? static_cast<s32>(player->GetScore()) : 0;
}

u32 Surjo::SeatCount() const {
    return m_Options.numLocalPlayers + m_Options.numAiPlayers + m_Options.numNetworkPlayers;
}

s32 Surjo::ControllerOf(u32 seat) const {
    // A seat beyond the options array reads as type 0, which is not local. Type 6 gives controller
    // 2, whatever the seat; a seat that is not local gets its own number, so the result is not
    // proof of a real controller.
    const u32 type = seat < QuorvaneGameOptions::kSeats ? m_Options.playerTypes[seat] : 0;
    return type >= kLocalPlayerTypeFirst && type <= kLocalPlayerTypeLast ? static_cast<s32>(type - kLocalPlayerTypeFirst)
                                                                         : static_cast<s32>(seat);
}

// [SECTION] Setting up a game

void Surjo::RegisterAll() {
    // A game show minigame takes the classic board whatever its gameMode says.
    if (m_Options.isGameShowMiniGame || m_Options.gameMode == 0) {
        m_Board.Register(SURJO_BOARD_CLASSIC);
    } else if (m_Options.gameMode == 1) {
        m_Board.Register(SURJO_BOARD_REMIX);
    }
    const u32 seats = std::min<u32>(SeatCount(), kSeats);
    for (u32 seat = 0; seat < seats; ++seat) {
        m_Players[seat].Register();
    }
}

void Surjo::InitPlayers() {
    const u32 seats = std::min<u32>(SeatCount(), kSeats);
    for (u32 seat = 0; seat < seats; ++seat) {
        m_Players[seat].Init(e_LOCAL_PLAYER, ControllerOf(seat), nullptr);
        m_Players[seat].SetTurnId(static_cast<s32>(seat));
    }
}

void Surjo::Reset() {
    // The resets come first so that they cannot wipe the links and rules set below.
    // GamePlayState::Enter relies on all of this being done before BeginGame.
    m_Board.Reset();
    m_HUD.Reset(SURJO_HUD_NONE);
    m_Game.Reset();
    m_AmbienceManager.Reset();
    m_Game.SetBoard(&m_Board);
    m_Game.SetHUD(&m_HUD);
    m_Game.SetAmbienceManager(&m_AmbienceManager);
    m_Game.SetCamera(&QuorvaneGameBase::m_Camera);
    m_Game.SetRewardsManager(&m_RewardsManager);
    SurjoHUD::SetScoreDigits(3);
    bool useLives = false;
    if (m_Options.isGameShowMiniGame) {
        m_Game.m_MusicEnabled = false;
        m_RewardsManager.m_Enabled = false;
        switch (m_Options.gameShowMiniGameID) {
            case 1: {
                m_Game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND;
                m_Game.m_RoundType = SurjoGame::SINGLEROUND_EXTRACTION;
                RandomNumberManager* random = RandomNumberManager::GetInstance();
                const s32 parts = static_cast<s32>(m_Board.m_NumParts);
                // Without a random number manager, or on a board with no parts, the target is part
                // 0.
                m_Game.m_TargetPart = random != nullptr && parts > 0 ? static_cast<u32>(random->Rand(0, parts)) : 0;
                break;
            }
            case 2: m_Game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND; m_Game.m_RoundType = SurjoGame::SINGLEROUND_PULSE; break;
            case 3: m_Game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND; m_Game.m_RoundType = SurjoGame::SINGLEROUND_GERM; break;
            case 4: m_Game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND; m_Game.m_RoundType = SurjoGame::SINGLEROUND_PUMP; break;
            case 5: m_Game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND; m_Game.m_RoundType = SurjoGame::SINGLEROUND_ANAESTHETIC; break;
            case 6: m_Game.m_GameMode = SurjoGame::GAMEMODE_SINGLE_ROUND; m_Game.m_RoundType = SurjoGame::SINGLEROUND_SWAB; break;
            case 7: m_Game.m_GameMode = SurjoGame::GAMEMODE_DIAGNOSIS_DUEL; break;
            default: break;
        }
        // The reason is applied after the minigame ID because it can replace the mode chosen
        // there. ID 3 with reason 2 ends as GAMEMODE_ELIMINATION but keeps SINGLEROUND_GERM as its
        // round type. Both reasons take lives from the options; a tie-breaker just does not show
        // them.
        if (m_Options.reasonForGameShowMiniGame == 1) {
            m_Game.m_TieBreaker = true;
            m_Game.m_ShowLives = false;
            useLives = true;
        } else if (m_Options.reasonForGameShowMiniGame == 2) {
            m_Game.m_GameMode = SurjoGame::GAMEMODE_ELIMINATION;
            m_Game.m_ShowLives = true;
            useLives = true;
        }
    } else {
        m_Game.m_MusicEnabled = true;
        m_RewardsManager.m_Enabled = true;
        if (m_Options.gameMode == 0 || m_Options.gameMode == 1) {
            m_Game.m_PreSjOn = m_Game.m_EmergencyOn = m_Options.gameMode == 1;
            // One option number covers two tables laid end to end. Values below kTimedLimits pick
            // a duration, the next kScoreLimits values pick a target, so kTimedLimits itself gives
            // kTargetScores[0], and anything higher plays until the parts are cleared. A change to
            // either table's size shifts the meaning of the numbers after it, including those
            // EnterHighScores tests for.
            const u32 limit = m_Options.optionTimeAndScoreLimit;
            if (limit < kTimedLimits) {
                m_Game.m_EndCondition = SurjoGame::ENDCONDITION_TIMED;
                m_Game.m_GameDuration = kTimedSeconds[limit];
            } else if (limit < kTimedLimits + kScoreLimits) {
                m_Game.m_EndCondition = SurjoGame::ENDCONDITION_TARGET_SCORE;
                m_Game.m_TargetScore = kTargetScores[limit - kTimedLimits];
            } else {
                m_Game.m_EndCondition = SurjoGame::ENDCONDITION_CLEAR_PARTS;
            }
        }
    }
    const u32 seats = std::min<u32>(SeatCount(), kSeats);
    for (u32 seat = 0; seat < seats; ++seat) {
        // Without this flag the seat's m_Lives is left as it was.
        if (useLives) {
            // A seat sent in without lives has none, never a count wrapped round from below zero.
            const s32 lives = m_Options.gameShowLives[seat];
            m_Players[seat].m_Lives = lives > 0 ? static_cast<u32>(lives) : 0u;
        }
        m_Game.m_PlayerTypes[seat] = m_Options.playerTypes[seat];
        m_Game.AddPlayer(&m_Players[seat]);
    }
    m_Game.m_ControllerSharing = false;
    // Each pair of seats is compared once. Equal local types mean the same controller: types 4, 5,
    // 4 share through the first and third seats. Equal types outside the local range do not count.
    for (u32 i = 0; i < seats; ++i) {
        for (u32 j = i + 1; j < seats; ++j) {
            const u32 a = m_Options.playerTypes[i];
            const u32 b = m_Options.playerTypes[j];
            const bool local = a >= kLocalPlayerTypeFirst && a <= kLocalPlayerTypeLast && b >= kLocalPlayerTypeFirst &&
                               b <= kLocalPlayerTypeLast;
            if (local && a == b) {
                m_Game.m_ControllerSharing = true;
            }
        }
    }
}

void Surjo::EnterHighScores() {
    // Only a full game by a single player in mode 1, outside the game show, can enter a table.
    if (m_Game.m_PlayerCount != 1 || m_Game.m_GameMode != SurjoGame::GAMEMODE_FULL || m_Options.gameMode != 1 ||
        m_Options.isGameShowMiniGame) {
        return;
    }
    // Limit 0 records the score and limit 4 the time taken; other limits record nothing.
    if (m_Options.optionTimeAndScoreLimit == 0) {
        gHighscoresSave.AddHighScore(0, GetScore(0), eSURJO, eHighscoresTables_SurjoAdvanced5Minute);
    } else if (m_Options.optionTimeAndScoreLimit == 4) {
        gHighscoresSave.AddHighScore(0, static_cast<s32>(m_Game.m_TimeTaken), eSURJO, eHighscoresTables_SurjoAdvanced2000Score);
    }
}

u32 Surjo::StateHash(const void* context) {
    const auto* game = static_cast<const Surjo*>(context);
    // This is 32-bit FNV-1a. Values are folded lowest byte first by shifting, so the result does
    // not depend on the machine's byte order. The order of the folds is part of the result:
    // moving, adding or dropping one changes the hash for the same game state.
    u32 hash = 2166136261u;
    const auto fold = [&hash](u32 value) {
        for (int byte = 0; byte < 4; ++byte) {
            hash = (hash ^ ((value >> (8 * byte)) & 0xFFu)) * 16777619u;
        }
    };
    const SurjoGame& core = game->m_Game;
    for (const char* c = core.GetCurrentStateName(); *c != '\0'; ++c) {
        fold(static_cast<u8>(*c));
    }
    fold(core.m_CurrentPlayer);
    fold(core.m_CurrentPart);
    fold(static_cast<u32>(core.m_PartsRemaining.size()));
    // Every entry of m_Players is folded, including seats not in use, so the seat count does not
    // alter how much is hashed.
    for (const SurjoPlayer& player : game->m_Players) {
        fold(player.GetScore());
        fold(player.m_Lives);
    }
    return hash;
}

// [SECTION] Intro

void Surjo::IntroState::Enter(QuorvaneGameBase* base) {
    auto* game = static_cast<Surjo*>(base);
    const bool show = game->m_Options.isGameShowMiniGame;
    // The outro reads this flag again to decide whether there is a curtain to raise.
    game->m_Board.m_BackgroundEnabled = !show;
    m_Sequence = show ? SEQUENCE_QUICK_INTRO : SEQUENCE_INTRO;
    game->m_Board.Reset();
    game->m_Board.ForceCurtainsUp();
    gGameIntroFlow.Begin();
    gAudioInterface.StopAmbience();
}

void Surjo::IntroState::Update(QuorvaneGameBase* base) {
    auto* game = static_cast<Surjo*>(base);
    game->m_Board.Update(game->m_Now);
    QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    // The full intro goes from the flow to the camera, then the curtain, then done. The quick one
    // goes from the flow straight to done and finishes on the next update.
    switch (m_Sequence) {
        case SEQUENCE_INTRO:
        case SEQUENCE_QUICK_INTRO: {
            // True means the flow is still running, so the camera is not touched until it ends.
            if (gGameIntroFlow.SimUpdate(game->m_Now)) {
                break;
            }
            const bool quick = m_Sequence == SEQUENCE_QUICK_INTRO;
            camera.ChangeCamera(quick ? "SurjoMainCamera" : "SurjoIntroCam", kIntroCameraBlend);
            if (!camera.m_CameraActive) {
                camera.StartCamera();
            }
            m_Sequence = quick ? SEQUENCE_DONE : SEQUENCE_CAMERA;
            break;
        }
        case SEQUENCE_CAMERA:
            // Waits only while an active camera is still blending; an inactive one lets the
            // curtain start at once.
            if (camera.mActive && camera.m_Blending != QuorvaneRailCamera::e_NONE) {
                break;
            }
            // The step is set before the curtain is started, so a callback that runs inside the
            // call is not overwritten.
            m_Sequence = SEQUENCE_ANIM;
            game->m_Board.CurtainsDown(MakeCallback(&IntroState::CurtainsAreDown, this));
            break;
        // Nothing here leaves this step; moving on is left to the curtain's callback.
        case SEQUENCE_ANIM: break;
        case SEQUENCE_DONE: game->FinishedStateIntro(); break;
    }
}

void Surjo::IntroState::Exit(QuorvaneGameBase*) { gGameIntroFlow.Quit(); }

// [SECTION] Game play

void Surjo::GamePlayState::Enter(QuorvaneGameBase* base) {
    auto* game = static_cast<Surjo*>(base);
    Wii::gPointer.SetMode(WII_POINTER_TWEEZERS);
    ClearPointerFlags();
    game->Reset();
    game->m_Game.BeginGame();
}

void Surjo::GamePlayState::Update(QuorvaneGameBase* base) {
    auto* game = static_cast<Surjo*>(base);
    game->m_Board.Update(game->m_Now);
    game->m_HUD.Update(game->m_Now);
    game->m_Game.Update(game->m_Now);
    game->m_AmbienceManager.Update(game->m_Now);
    // Checked after the updates, so the last tick's points are counted. The high score is entered
    // before the state is left, while the game still holds its results.
    if (game->m_Game.GameOver()) {
        game->EnterHighScores();
        game->m_Game.DismissHUD();
        game->FinishedStateGamePlay();
    }
}

void Surjo::GamePlayState::Exit(QuorvaneGameBase* base) {
    auto* game = static_cast<Surjo*>(base);
    game->m_RewardsManager.GiveRewards();
    const u32 seats = std::min<u32>(game->SeatCount(), kSeats);
    for (u32 seat = 0; seat < seats; ++seat) {
        const s32 controller = game->ControllerOf(seat);
        // ControllerOf can return a plain seat number, so the range is checked before it indexes
        // the pointer table.
        if (controller < 0 || controller >= static_cast<s32>(Wii::Pointer::kControllers)) {
            continue;
        }
        Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
        // Both the flag and the on-screen pointer are restored, since a pointer hidden during play
        // would otherwise stay hidden afterwards. A controller may have no on-screen pointer.
        pointer.hidden = false;
        if (pointer.fengPointer != nullptr) {
            pointer.fengPointer->SetVisible(true);
        }
    }
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
    ClearPointerFlags();
}

// [SECTION] Outro

void Surjo::OutroState::Enter(QuorvaneGameBase* base) {
    // The abort also runs after a game that ended normally; the wait step then polls IsSafeToExit.
    static_cast<Surjo*>(base)->m_Game.Abort();
    m_Sequence = SEQUENCE_WAIT;
}

void Surjo::OutroState::Update(QuorvaneGameBase* base) {
    auto* game = static_cast<Surjo*>(base);
    game->m_Board.Update(game->m_Now);
    switch (m_Sequence) {
        case SEQUENCE_WAIT:
            if (!game->m_Game.IsSafeToExit()) {
                // The minigame winds down before the theatre may be left.
                game->m_HUD.Update(game->m_Now);
                game->m_Game.Update(game->m_Now);
                game->m_AmbienceManager.Update(game->m_Now);
                break;
            }
            game->m_Game.DismissHUD();
            if (game->m_Board.m_BackgroundEnabled) {
                // Set before CurtainsUp so that a callback run within the call can move on to
                // SEQUENCE_DONE, which the check below then sees in the same update. With no
                // background there is no curtain, and the outro also ends at once.
                m_Sequence = SEQUENCE_ANIM;
                game->m_Board.CurtainsUp(MakeCallback(&OutroState::CurtainsAreUp, this));
            } else {
                m_Sequence = SEQUENCE_DONE;
            }
            // A curtain already up leaves at once.
            if (m_Sequence == SEQUENCE_DONE) {
                game->PlayCameraOutro();
                game->FinishedStateOutro();
            }
            break;
        case SEQUENCE_ANIM: break;
        // Reached on a later update, when the curtain took time to rise.
        case SEQUENCE_DONE:
            game->PlayCameraOutro();
            game->FinishedStateOutro();
            break;
    }
}

// Starts ambience again after the intro stopped it.
void Surjo::OutroState::Exit(QuorvaneGameBase*) { gAudioInterface.PlayAmbience(static_cast<QuorvaneAudio::AmbienceEvent>(0)); }
