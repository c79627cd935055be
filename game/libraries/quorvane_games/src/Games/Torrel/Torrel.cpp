/*
 * Runs the block tower game from loading to teardown and keeps the tower's grid and its physics
 * bodies in step. The grid m_BlockTower holds one block id per level and slot, and the set-up,
 * tuning and snapshot code reads it to decide where a body goes and how it behaves. PostLoadInit
 * settles the rules, registers the entities, builds the tower and starts the intro; the play state
 * then calls StartGameplay and runs GamePlayUpdate each step. Writing the grid moves no body by
 * itself, so placing and tuning must follow it. DeInit takes everything down again.
 */
#include "Games/Torrel/Torrel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/SettingsManager.h"
#include "Frontend/Flows/GameIntroFlow.h"
#include "Frontend/quorvane_screen_implementation/Torrel/HUD/cFeTorrelHud.h"
#include "Games/GameReport.h"
#include "Frontend/Flows/TutorialSteps.h"
#include "Games/Torrel/TorrelTutorial.h"
#include "OrbitCamera.h"
#include "platform/wpad.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/HybridManager.h"
#include "kv/collision/PrimitiveVolumes.h"
#include "physics/KVPhysicsManager.h"
#include "plugins/render/PluginRender.h"
#include "random_number_manager/RandomNumberManager.h"

// Static, so it belongs to the class and not to one game. PostLoadInit sets it, DeInit and the
// destructor clear it, and it may be null during play, which is why its uses are guarded.
cFeTorrelHud_Base* Torrel::m_HudScreen = nullptr;

namespace {

QuorvaneAudio::Samples gTorrelSamples[] = {
    {"torrel", "slide_loop"},          {"torrel", "block_nudge"},        {"torrel", "block_on_top"},
    {"torrel", "block_on_top_perfect"}, {"torrel", "block_on_floor"},     {"torrel", "tower_impact_small"},
    {"torrel", "tower_impact_medium"}, {"torrel", "tower_impact_large"}, {"torrel", "tower_sway"},
    {"torrel", "tower_fall_large"},    {"torrel", "tower_fall_small"},   {"torrel", "red_highlight"},
    {"torrel", "green_highlight"},     {"torrel", "alarm_1"},            {"torrel", "alarm_2"},
    {"torrel", "points_onscreen"},     {"torrel", "points_offscreen"},   {"torrel", "points_countdown"},
    {"torrel", "unsteady_level1"},     {"torrel", "unsteady_level2"},    {"torrel", "falldown"},
    {"torrel", "elastic_pull"},        {"torrel", "Torrel_shout"},       {"torrel", "block_pinch"},
    {"torrel", "elastic_stretch"},     {"torrel", "elastic_release"},    {"torrel", "tower_explode"},
    {"torrel", "bomb_explode"},        {"torrel", "block_warning"},      {"torrel", "block_danger"},
    {"torrel", "wrong_colour"},        {"torrel", "card_deal"},          {"torrel", "card_exit"},
    {"torrel", "points_count"},        {"torrel", "hammertime_start"},   {"torrel", "win_fireworks"},
    {"krp_dpr", "hit_by_block"},       {nullptr, nullptr},
};
// 37 samples and the null pair that closes the list; adding or removing a sample means changing
// this number.
static_assert(sizeof(gTorrelSamples) / sizeof(gTorrelSamples[0]) == 38);

const QuorvaneAudio::Samples gTorrelAmbience = {"torrel_ambience", "danger_mode"};

// The first free slot of a level is looked for in this order.
constexpr s32 kSlotOrder[Torrel::kSlots] = {1, 0, 2};

// The critical stream decides the tower; without the manager (a game made outside the program) a
// stream of the same start stands in.
RandomNumber& Random() { return Torrel::CriticalRandom(); }

// Gives null for a gap anywhere on the way from plugin to entity to part, so callers need to test
// only the result.
kv::physics::Part* PartOf(PluginPhysics* physics) {
    return physics != nullptr && physics->m_pEntity != nullptr ? physics->m_pEntity->GetPart() : nullptr;
}

KVPWorld* World() {
    KVPhysicsManager* manager = KVPhysicsManager::GetInstance();
    return manager != nullptr ? manager->GetWorld() : nullptr;
}

// The pose a block has in an undisturbed tower. The position is the block's centre, so level 3
// lies at 3.5 level heights. Slot 1 is in the middle, with slots 0 and 2 one spacing to either
// side, along z on even levels and along x on odd ones, which makes neighbouring levels cross.
cMatrix BlockMatrix(s32 level, s32 slot) {
    cMatrix m;
    m.BuildIdentity();
    const float offset = Torrel::kSlotSpacing * static_cast<float>(slot - 1);
    const float y = Torrel::kLevelHeight * static_cast<float>(level) + 0.5f * Torrel::kLevelHeight;
    if ((level & 1) != 0) {
        // A quarter turn about the vertical axis: the block lies along z.
        m.xa = cVector(0.0f, 0.0f, -1.0f, 0.0f);
        m.za = cVector(1.0f, 0.0f, 0.0f, 0.0f);
        m.wa = cVector(offset, y, 0.0f, 1.0f);
    } else {
        m.wa = cVector(0.0f, y, offset, 1.0f);
    }
    return m;
}

}  // namespace

// [SECTION] Lifecycle

RandomNumber& Torrel::CriticalRandom() {
    if (RandomNumberManager* random = RandomNumberManager::GetInstance()) {
        return random->m_CriticalRand;
    }
    // Static, so that successive calls go on with one sequence instead of starting it again each
    // time.
    static RandomNumber fallback;
    return fallback;
}

Torrel::Torrel() {
    // A byte fill is enough because the cells are s8.
    std::memset(m_BlockTower, kEmpty, sizeof m_BlockTower);
    m_TorrelLayoutAssetHandler.m_pGame = this;
    InitCacheTower();
}

Torrel::~Torrel() {
    m_HudScreen = nullptr;
    // The asset manager holds a pointer into this object, so a game destroyed without DeInit must
    // still take its handler out.
    if (m_bHandlerAdded) {
        gRillAssetManager.AssetHandlerRemove(&m_TorrelLayoutAssetHandler);
    }
}

QuorvaneAudio::Samples* Torrel::GetAudioSamples() { return gTorrelSamples; }

void Torrel::Init(const QuorvaneGameOptions& options) {
    // The flag keeps a repeated Init from adding the same handler twice.
    if (!m_bHandlerAdded) {
        gRillAssetManager.AssetHandlerAdd(&m_TorrelLayoutAssetHandler, "TorrelLayout");
        m_bHandlerAdded = true;
    }
    QuorvaneGameBase::Init(options);
    SetGameOptions(&options);
    m_NumDrivenPairs = 0;
    m_pFallingBlock = nullptr;
    m_pCurrentBlock = nullptr;
    m_pBlockUnderControl = nullptr;
    m_CurrentBlockNumber = 0;
    m_bCameraSetup = false;
    m_pUsePadScreen = nullptr;
    gAudioInterface.SetAmbience(2, gTorrelAmbience);
    // Reads m_Options.playerTypes, so it has to follow SetGameOptions.
    InitPlayers();
}

void Torrel::InitPlayers() {
    const s32 n = GetPlayerCount();
    for (s32 seat = 0; seat < 4; ++seat) {
        TorrelPlayer& player = m_Players[seat];
        player.m_pGame = this;
        if (seat < n) {
            const u32 type = m_Options.playerTypes[seat];
            // Types from kLocalPlayerType upwards carry the controller number: kLocalPlayerType +
            // 2 is controller 2. With a smaller type the seat uses the controller of its own
            // number.
            const s32 controller = type >= QuorvaneGameOptions::kLocalPlayerType ? static_cast<s32>(type - QuorvaneGameOptions::kLocalPlayerType) : seat;
            player.Init(e_LOCAL_PLAYER, controller, nullptr);
        } else {
            player.Init(e_NO_TYPE, -1, nullptr);
        }
    }
    m_CurrentPlayerID = 0;
}

s32 Torrel::GetMaxLocalPlayers() {
    s32 connected = 0;
    for (u32 chan = 0; chan < 4; ++chan) {
        u32 type = 0;
        connected += WPADProbe(static_cast<s32>(chan), &type) == WPAD_ERR_NONE ? 1 : 0;
    }
    // Gives at least one player even when no controller answers, and no more than the game allows.
    return std::min(std::max(connected, 1), GetMaxPlayers());
}

void Torrel::SetGameOptions(const QuorvaneGameOptions* options) {
    if (options == nullptr) {
        return;
    }
    // Options of the game's own type are copied whole. From plain options only the common part is
    // taken, and the fields that TorrelOptions adds keep their earlier values.
    if (const auto* own = dynamic_cast<const TorrelOptions*>(options)) {
        m_Options = *own;
    } else {
        static_cast<QuorvaneGameOptions&>(m_Options) = *options;
    }
}

void Torrel::PostLoadInit() {
    // Comes before RegisterAll, which already chooses the block names and builds the tower by rule
    // flags such as m_bUseColouredBlocks.
    SetupGameRules();
    RegisterAll();
    SetGravity(cVector(0.0f, kGravityY, 0.0f, 0.0f));
    m_pCurrentBlock = nullptr;
    m_pBlockUnderControl = nullptr;
    m_CurrentBlockNumber = -1;
    m_CurrentState = nullptr;
    // The camera stands 3 units further back for each level above 18: height 18 gives 40, height
    // 20 gives 46. The height is known only once RegisterAll has built the tower.
    m_TargetCameraDistance = 3.0f * static_cast<float>(m_TowerHeight - 18) + 40.0f;
    m_CameraState = eNormal;
    m_CameraInputLocked = false;
    m_bScoreTimerActive = false;
    m_bCursorHidden = false;
    m_FallenBlockCount = m_FallingBlockCount = 0;
    m_CardState = eNoCard;
    // Play goes on without a HUD when its package cannot be made.
    m_HudScreen = m_HudHolder.SetPackage(PackageIdentifier<cFeTorrelHud_Base>(cFeTorrelHud_Base::kPackageName));
    if (m_HudScreen != nullptr) {
        m_HudScreen->SetNumPlayers(static_cast<s32>(m_InitialOptions.numLocalPlayers + m_InitialOptions.numAiPlayers +
                                                    m_InitialOptions.numNetworkPlayers));
    }
    if (m_bScoringActive) {
        for (s32 seat = 0; seat < 4; ++seat) {
            m_Players[seat].m_Score = 0;
            if (m_HudScreen != nullptr) {
                m_HudScreen->SetPlayerScore(seat, 0);
                m_HudScreen->EnablePlayerScore(seat, true);
            }
        }
        m_bScoreTimerActive = false;
    }
    m_StartGameState.m_bTimerNeeded = true;
    ResetChanceBlock();
    SetupGropers();
    m_Krumple.Init(this);
    // Registers a pointer to this game, which DeInit withdraws through ForgetStateHashOf.
    Games::SetStateHash(&Torrel::StateHash, this);
    SetStateToIntro();
}

TutorialFlowFunc Torrel::GetTutorial() const { return &BeginFlow<TorrelTutorialOriginal>::Apply; }

void Torrel::StartGameplay() {
    if (!m_bCameraSetup) {
        GetCamera().ChangeCamera("TorrelCamera", 2.0f);
    }
    m_CardState = eNoCard;
    if (m_HudScreen != nullptr) {
        m_HudScreen->PlayIntro();
    }
    ResetGame();
    SetupMetaGameRules();
    ResetAmbience();
    const s32 games = GetNumGamesToPlay();
    for (s32 seat = 0; seat < 4; ++seat) {
        m_Players[seat].m_GamesWon = 0;
        // Seats show either points or games won. With scoring on, PostLoadInit has already shown
        // the points; otherwise the wins appear only when more than one game is to be played.
        if (m_HudScreen != nullptr && !m_bScoringActive) {
            m_HudScreen->SetGamesWon(seat, 0);
            m_HudScreen->EnableGamesWon(seat, games > 1);
        }
    }
    m_bUseHighGravity = false;
    m_bDisplayHighlight = true;
    gHintsManager.mCallback = MakeCallback(&Torrel::HintsEnabled, this);
    HintsEnabled(this);
    if (m_HudScreen != nullptr && !m_Options.isGameShowMiniGame) {
        m_HintsManager.Init(&m_HudScreen->m_Hint, &m_HudScreen->m_Gesture);
    } else {
        // A game-show round gets no hint display but keeps the gesture one; without a HUD both are
        // null.
        m_HintsManager.Init(nullptr, m_HudScreen != nullptr ? &m_HudScreen->m_Gesture : nullptr);
    }
}

void Torrel::DeInit() {
    // The state is left first, while the HUD, the blocks and the drives still exist for it.
    SetState(nullptr);
    gOrbitCamera.Reset();
    ResetAmbience();
    m_HintsManager.Deinit();
    gHintsQueue.m_Callback = Callback1<HintMessage*>();
    // StartGameplay bound this callback to the game object, so an empty one has to replace it
    // before the game goes away.
    gHintsManager.mCallback = Callback0<>();
    m_UsePadScreen.Clear();
    m_pUsePadScreen = nullptr;
    m_HudHolder.Clear();
    m_HudScreen = nullptr;
    for (u32 chan = 0; chan < Wii::Pointer::kControllers; ++chan) {
        Wii::gPointer.SetText(chan, GUIStringId());
    }
    Wii::gPointer.SetMode(WII_POINTER_FINGER);
    Wii::gPointer.TurnOffAllPointers();
    m_bDisplayHighlight = false;
    UpdateHighlight();
    // Each drive joins two parts, so the drives go before the blocks' bodies are deactivated and
    // their entities released.
    RemoveDrives();
    m_BombFuse.Destroy();
    m_Krumple.DeInit();
    for (TorrelBlock& block : m_BlocksData) {
        // Whatever needs the body is done before UnRegister below lets go of the entity through
        // which the body is reached.
        if (PluginPhysics* physics = block.GetPhysics()) {
            physics->UnregisterPhysicsHitHandler(&m_BlockHitHandler);
            physics->SetStatic(true);
            physics->Deactivate();
        }
        block.m_HitHandler.Reset();
        block.UnRegister();
    }
    m_BlockHitHandler.m_pPhysics = nullptr;
    for (HybridRef* ref : {&m_TorrelTower, &m_TorrelArrow, &m_VFXBlockPlacement, &m_VFXBlockLocator, &m_VFXExplosion,
                           &m_VFXFireworks, &m_Table, &m_GameshowTable, &m_Floor, &m_BlockHighlight, &m_SelectionBand,
                           &m_SelectionBandEnd1VFX, &m_SelectionBandEnd2VFX, &m_ElasticBandLeft, &m_ElasticBandMiddle,
                           &m_ElasticBandRight}) {
        ref->UnRegister();
    }
    m_pFallingBlock = m_pBlockUnderControl = m_pCurrentBlock = nullptr;
    m_CurrentBlockNumber = 0;
    if (m_bHandlerAdded) {
        gRillAssetManager.AssetHandlerRemove(&m_TorrelLayoutAssetHandler);
        // Cleared so that the destructor does not remove the handler a second time and a later
        // Init adds it again.
        m_bHandlerAdded = false;
    }
    Games::ForgetStateHashOf(this);
    QuorvaneGameBase::DeInit();
}

bool Torrel::SimUpdate(const cTime& time) {
    // The states' Update methods receive no time, so they read it from here; it must be stored
    // before the base class runs them.
    m_Now = time;
    return QuorvaneGameBase::SimUpdate(time);
}

void Torrel::IntroState::Enter(QuorvaneGameBase*) { gGameIntroFlow.Begin(); }

void Torrel::IntroState::Update(QuorvaneGameBase* game) {
    if (!gGameIntroFlow.SimUpdate(static_cast<Torrel*>(game)->m_Now)) {
        game->FinishedStateIntro();
    }
}

void Torrel::IntroState::Exit(QuorvaneGameBase*) { gGameIntroFlow.Quit(); }

void Torrel::GamePlayState::Enter(QuorvaneGameBase* game) { static_cast<Torrel*>(game)->StartGameplay(); }

void Torrel::GamePlayState::Update(QuorvaneGameBase* game) {
    Torrel* torrel = static_cast<Torrel*>(game);
    if (!torrel->GamePlayUpdate(torrel->m_Now)) {
        game->FinishedStateGamePlay();
        return;
    }
    // Runs after the gameplay step, and is left out on the step that ends the game.
    torrel->UpdateBlockPhysicsState();
}

void Torrel::OutroState::Enter(QuorvaneGameBase* game) {
    Torrel* torrel = static_cast<Torrel*>(game);
    torrel->m_HintsManager.Deinit();
    gHintsQueue.m_Callback = Callback1<HintMessage*>();
    gHintsManager.mCallback = Callback0<>();
    torrel->ShutdownHUD();
    game->PlayCameraOutro();
}

void Torrel::OutroState::Update(QuorvaneGameBase* game) { game->FinishedStateOutro(); }

void Torrel::HintChanged(Torrel*, HintMessage* message) {
    if (m_HudScreen != nullptr) {
        // The help prompt gives way while a hint message is present and comes back when the
        // message is null.
        m_HudScreen->m_HelpPrompt.SetAvailable(message == nullptr);
    }
}

void Torrel::HintsEnabled(Torrel*) {
    const bool on = gSettingsManager.HintsEnabled();
    if (m_HudScreen != nullptr) {
        m_HudScreen->m_HelpPrompt.SetAvailable(on);
    }
}

bool Torrel::TorrelLayoutAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    // A longer file is accepted and only its first kLayoutFileSize bytes are used; a shorter one
    // would make the copy below read past its end.
    if (data == nullptr || size < kLayoutFileSize) {
        PlatformTrace("Torrel::TorrelLayoutAssetHandler::Init - WARNING a %u-byte layout file is refused (%u bytes needed)\n",
                      size, kLayoutFileSize);
        return false;
    }
    if (m_pGame != nullptr) {
        std::memcpy(m_pGame->m_Layouts, data, kLayoutFileSize);
    }
    return true;
}

// [SECTION] Blocks and grid

TorrelBlock* Torrel::GetTorrelBlock(s32 id) {
    // As an unsigned number a negative id becomes very large, so one comparison refuses both ends
    // of the range. Callers pass grid cells in as they are and test the result for null.
    return static_cast<u32>(id) < static_cast<u32>(kNumBlocks) ? &m_BlocksData[id] : nullptr;
}

s8 Torrel::GetBlockId(s32 level, s32 slot) const {
    return level >= 0 && level < kNumLevels && slot >= 0 && slot < kSlots ? m_BlockTower[level][slot] : kEmpty;
}

s32 Torrel::FindBlockLevel(s32 id) const {
    // Searches from the floor upwards; -1 means that the block is in no cell, for example because
    // it has been taken out of the tower.
    for (s32 level = 0; level < kNumLevels; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            if (m_BlockTower[level][slot] == id) {
                return level;
            }
        }
    }
    return -1;
}

void Torrel::RegisterAll() {
    m_TorrelTower.Register("TorrelTower");
    m_TorrelArrow.Register("TorrelArrow");
    m_VFXBlockPlacement.Register("BlockPlacement_VFX");
    m_VFXBlockLocator.Register("BlockLocator_VFX");
    m_VFXExplosion.Register("Explosion_VFX");
    m_VFXFireworks.Register("Fireworks_VFX");
    m_Table.Register("BoardCollision");
    m_GameshowTable.Register("GameshowBoardCollision");
    m_Floor.Register("FloorCollision");
    Hybrid* table = m_Table.GetpHybrid();
    Hybrid* showTable = m_GameshowTable.GetpHybrid();
    if (m_Options.isGameShowMiniGame) {
        if (table != nullptr) {
            cMatrix away = table->mPosition;
            away.wa = cVector(0.0f, -100.0f, 0.0f, 1.0f);
            Teleport(m_Table, away);
            table->mPosition = away;
            // Out of play down there, and off so that its body leaves the physics world: the round's 58
            // bodies, the room's level collision and the world's own fill all 60.
            table->SetOff(1);
        }
        if (showTable != nullptr) {
            showTable->SetOff(0);
        }
    } else {
        if (table != nullptr) {
            table->SetOff(0);
        }
        if (showTable != nullptr) {
            showTable->SetOff(1);
        }
    }
    m_BlockHighlight.Register("BlockHighlight");
    char name[32];
    for (s32 k = 0; k < kNumBlocks; ++k) {
        // Ids start at 0 but entity names at 1: id 0 is Block1, or Block1_Advanced with coloured
        // blocks.
        std::snprintf(name, sizeof name, m_bUseColouredBlocks ? "Block%d_Advanced" : "Block%d", static_cast<int>(k + 1));
        m_BlocksData[k].Register(name);
    }
    m_SelectionBand.Register("SelectionBand");
    m_SelectionBandEnd1VFX.Register("SelectionBandEnd1_VFX");
    m_SelectionBandEnd2VFX.Register("SelectionBandEnd2_VFX");
    m_ElasticBandLeft.Register("SiegeTowerElasticBandLeft");
    m_ElasticBandMiddle.Register("SiegeTowerElasticBandMiddle");
    m_ElasticBandRight.Register("SiegeTowerElasticBandRight");
    // Without the sparks' effect on the disc the bombs burn unseen.
    if (m_BombFuse.Size() == 0) {
        m_BombFuse.Create("BombSparks_VFX", 16);
        m_BombFuse.TurnAllOff(false);
    }
    // The blocks must be registered by now, since the set-up passes over a block without an
    // entity.
    SetupBoard();
    ResetTower(false);
    m_TowerReset = true;
}

void Torrel::SetupBoard() {
    SetGravity(cVector(0.0f, kGravityY, 0.0f, 0.0f));
    // The order matters: the first call fills the grid, the second switches on and places the
    // blocks found in it, and the third tunes their bodies by level and slot.
    SetupDefaultTower();
    SetupTower();
    SetUpBlock();
}

void Torrel::SetupDefaultTower() {
    s8 ids[kNumBlocks];
    for (s32 i = 0; i < kNumBlocks; ++i) {
        ids[i] = static_cast<s8>(i);
    }
    RandomNumber& random = Random();
    // Shuffles by 200 swaps, some of which may swap an id with itself. The number of calls on the
    // critical stream is the same each time, so the draws that follow start from the same point
    // whatever the shuffle gave.
    for (s32 n = 0; n < 200; ++n) {
        const s32 a = random.Rand(0, kNumBlocks);
        const s32 b = random.Rand(0, kNumBlocks);
        const s8 keep = ids[a];
        ids[a] = ids[b];
        ids[b] = keep;
    }
    std::memset(m_BlockTower, kEmpty, sizeof m_BlockTower);
    for (s32 i = 0; i < kNumBlocks; ++i) {
        // Fills the grid from the floor up, three to a level: i = 7 goes to level 2, slot 1.
        m_BlockTower[i / kSlots][i % kSlots] = ids[i];
    }
    // The height is the index of the level where new blocks go, not of the last closed one, which
    // is one below it.
    m_TowerHeight = kDefaultHeight;
    if (m_bRandomTower) {
        SetupRandomTower(9);
    }
}

float Torrel::DrawFriction(s32 slot) const {
    // A middle block's friction reaches only 1.2, an outer one's 1.5. Only this branch draws from
    // the random stream, so the rule also changes how many numbers a tower uses.
    if (m_bVaryFriction) {
        return slot == 1 ? Random().FRand(0.6f, 1.2f) : Random().FRand(0.6f, 1.5f);
    }
    return m_bSameFrictionHigh ? 1.0f : 0.6f;
}

// Finds the cell for the next block and opens a new level when the current one is full, so a call
// may raise m_TowerHeight. It does not fill the cell: until the caller writes the grid, a second
// call returns the same slot. A result of -1 means that there is no room.
s32 Torrel::GetFirstSlot() {
    if (m_TowerHeight < 0 || m_TowerHeight >= kNumLevels) {
        return -1;
    }
    for (s32 slot : kSlotOrder) {
        if (m_BlockTower[m_TowerHeight][slot] == kEmpty) {
            return slot;
        }
    }
    // The grid has no level past the last: the tower stops growing there.
    if (m_TowerHeight + 1 >= kNumLevels) {
        return -1;
    }
    ++m_TowerHeight;
    // Opening a level gives new friction to the one two below: going from 18 to 19 redraws level
    // 17, the level just under the one completed. Only the block's fields change here; the body
    // takes them over when TuneBlockBody next runs.
    const s32 refresh = m_TowerHeight - 2;
    for (s32 slot = 0; slot < kSlots; ++slot) {
        if (TorrelBlock* block = GetTorrelBlock(GetBlockId(refresh, slot))) {
            block->m_Friction = DrawFriction(slot);
            block->m_Stiction = block->m_Friction + 0.1f;
        }
    }
    // The middle slot, which is also the first in kSlotOrder.
    return 1;
}

cMatrix Torrel::TopReference() {
    // The highest closed level, or the floor level when the tower has none. Its middle block
    // supplies the real pose, including any lean or twist; when that block or its entity is
    // missing, the ideal grid pose is used.
    const s32 level = std::max(m_TowerHeight - 1, 0);
    TorrelBlock* middle = GetTorrelBlock(GetBlockId(level, 1));
    if (middle == nullptr || middle->GetHybrid() == nullptr) {
        return BlockMatrix(level, 1);
    }
    cMatrix pose = middle->GetHybrid()->mPosition;
    const cVector centre = BlockCentre(middle);
    pose.wa = cVector(centre.x, centre.y, centre.z, 1.0f);
    return pose;
}

// Plays the given number of moves on the grid alone, before any body is placed: each takes a block
// from lower down and puts it on top.
void Torrel::SetupRandomTower(s32 moves) {
    RandomNumber& random = Random();
    for (s32 i = 0; i < moves; ++i) {
        // The upper bound is exclusive. For height 18 the first move draws from levels 11 to 16
        // (lo = 11, hi = 17), and the window reaches one level further down with each move while
        // the height stays the same.
        const s32 hi = m_TowerHeight - 1;
        const s32 lo = std::max(0, m_TowerHeight - 7 - i);
        // The levels a block may come from: below the highest full level, with their middle block and
        // with a block to give. None: the move is skipped.
        bool anyLevel = false;
        for (s32 level = lo; level < hi && !anyLevel; ++level) {
            const s8* row = m_BlockTower[level];
            anyLevel = row[1] != kEmpty && (row[0] != kEmpty || row[2] != kEmpty);
        }
        if (!anyLevel) {
            continue;
        }
        s32 level = -1;
        s32 slot = -1;
        // Draws again while the chosen level cannot give a block. The scan above has found at
        // least one that can, and without it this loop might not end.
        while (slot < 0) {
            level = random.Rand(lo, hi);
            const float r = random.FRand(0.0f, 1.5f);
            const s8* row = m_BlockTower[level];
            if (row[1] == kEmpty) {
                continue;
            }
            // With one side block gone, only the other may be taken. A full level therefore ends
            // up with both sides or with at least its middle block, and never stands on a single
            // side block.
            if (row[0] == kEmpty) {
                slot = row[2] != kEmpty ? 2 : -1;
            } else if (row[2] == kEmpty) {
                // Lower levels give their middle block more often. With lo = 11 and hi = 17, level
                // 16 gives a side block once r reaches 1/6, while level 11 does so only from r =
                // 1, with r drawn between 0 and 1.5.
                slot = 0;
            } else if (static_cast<float>(hi - level) / static_cast<float>(hi - lo) <= r) {
                slot = 2 * random.Rand(0, 2);
            } else {
                slot = 1;
            }
        }
        // Called before the grid is written because it may raise m_TowerHeight, which the next
        // line uses as the row.
        const s32 destination = GetFirstSlot();
        if (destination < 0) {
            return;
        }
        m_BlockTower[m_TowerHeight][destination] = m_BlockTower[level][slot];
        m_BlockTower[level][slot] = kEmpty;
    }
}

// Switches the entity, its drawing and its body together, so that a block which is off is neither
// seen nor simulated. An id without a block or entity is passed over.
void Torrel::ActivateBlock(s8 id, bool on) {
    TorrelBlock* block = GetTorrelBlock(id);
    Hybrid* entity = block != nullptr ? block->GetHybrid() : nullptr;
    if (entity == nullptr) {
        return;
    }
    entity->SetOff(on ? 0u : 1u);
    if (auto* render = static_cast<PluginRender*>(gHybridManager.GetpPlugin(entity, ePLUGIN_RENDER))) {
        render->SetHiddenFlag(!on);
    }
    if (auto* physics = static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(entity, ePLUGIN_PHYSICS))) {
        physics->SetStatic(!on);
        if (on) {
            physics->m_ForceWaitForZoneLoad = false;
            physics->Activate();
        } else {
            physics->Deactivate();
        }
        physics->m_Attributes.m_EnableZeroGravity = false;
    }
}

void Torrel::SetupTower() {
    // All blocks go off first; those that the grid does not hold then stay off, and only the ones
    // found below come back.
    for (s32 id = 0; id < kNumBlocks; ++id) {
        ActivateBlock(static_cast<s8>(id), false);
    }
    for (s32 level = 0; level < kNumLevels; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* block = GetTorrelBlock(m_BlockTower[level][slot]);
            Hybrid* entity = block != nullptr ? block->GetHybrid() : nullptr;
            if (entity == nullptr) {
                continue;
            }
            const cMatrix m = BlockMatrix(level, slot);
            entity->mPosition = m;
            entity->SetTorrelBlock(true);
            ActivateBlock(m_BlockTower[level][slot], true);
            Teleport(block->m_HybridRef, m);
        }
    }
    m_TowerState = eTowerState_Stable;
    m_PlayingRumble = false;
}

void Torrel::SetUpBlock() {
    const s32 top = std::min(m_TowerHeight, kNumLevels - 1);
    for (s32 level = 0; level <= top; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            const s32 id = m_BlockTower[level][slot];
            TorrelBlock* block = GetTorrelBlock(id);
            if (block == nullptr || block->GetHybrid() == nullptr) {
                continue;
            }
            // Ids 0 to 17 get colour 2, 18 to 35 colour 0 and the rest colour 1; -1 means
            // uncoloured. By the flags in IsValidBlock, 0 is red, 1 yellow and 2 blue.
            // SetupDefaultTower shuffles the ids, which mixes the colours over the tower.
            const s32 colour = !m_bUseColouredBlocks ? -1 : id < 18 ? 2 : id < 36 ? 0 : 1;
            block->Reset(colour);
            PluginPhysics* physics = block->GetPhysics();
            if (physics != nullptr) {
                // Read afresh from the attributes each time, so that repeated set-ups do not
                // shrink a block further and further.
                block->m_BlockSize = physics->m_Attributes.m_Size.y;
                // The draw stands first on purpose for the stream: each block with a body uses one
                // number, even where the flags or the slot rule a thinner block out. Moving it
                // behind them would shift all later draws, the friction below included.
                if (Random().FRand(0.0f, 1.0f) < kSmallerSizeProbability && !m_bEscapingBlocks && !m_bBlocksSameSize &&
                    slot == 1) {
                    block->m_BlockSize *= kSmallerSize;
                }
            }
            block->m_Friction = DrawFriction(slot);
            block->m_Stiction = block->m_Friction + 0.1f;
            if (physics != nullptr) {
                TuneBlockBody(*block, level == m_TowerHeight, true);
                physics->m_GravityModFactor = 0.0f;
            }
            // Pairs the block with the level above it. Done for each level, this covers every two
            // neighbouring levels once.
            SetupMassBiasingOnBlock(block, level + 1);
        }
    }
}

bool Torrel::ReadLayout(u8 index) {
    if (index >= kNumLayouts) {
        return false;
    }
    const Layout& layout = m_Layouts[index];
    s32 next = 0;
    for (s32 level = 0; level < kNumLevels; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            // A layout records only which cells are filled, so ids are dealt out in order from the
            // floor up, and cells beyond the last block stay empty. Only the grid changes;
            // m_TowerHeight and the bodies are left as they are.
            m_BlockTower[level][slot] = layout.tower[level][slot] != 0 && next < kNumBlocks ? static_cast<s8>(next++) : kEmpty;
        }
    }
    return true;
}

bool Torrel::WriteLayout(u8 index) {
    if (index >= kNumLayouts) {
        return false;
    }
    Layout& layout = m_Layouts[index];
    for (s32 level = 0; level < kNumLevels; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            // Only filled or empty is kept, so reading the layout back may put other ids in the
            // same cells.
            layout.tower[level][slot] = m_BlockTower[level][slot] != kEmpty ? 1 : 0;
        }
    }
    return true;
}

void Torrel::FreezeTower(bool freeze) {
    for (TorrelBlock& block : m_BlocksData) {
        if (block.GetHybrid() != nullptr) {
            if (PluginPhysics* physics = block.GetPhysics()) {
                physics->SetStatic(freeze);
            }
        }
    }
}

bool Torrel::IsValidBlock(const TorrelBlock* block) const {
    if (block == nullptr) {
        return false;
    }
    bool valid = true;
    if (m_bUseColouredBlocks) {
        // Values 0 to 2 ask for that colour. Value 6 in the advanced game allows the colours not
        // yet dropped: with only red dropped, yellow and blue blocks pass. Other values allow all
        // blocks.
        if (m_ChanceBlock >= 0 && m_ChanceBlock <= 2) {
            valid = block->m_BlockColour == m_ChanceBlock;
        } else if (m_bAdvanced && m_ChanceBlock == 6) {
            valid = !((block->m_BlockColour == 0 && m_cCBRedDropped) || (block->m_BlockColour == 1 && m_cCBYellowDropped) ||
                      (block->m_BlockColour == 2 && m_cCBBlueDropped));
        }
    }
    if (m_bBombMode) {
        // Bomb mode narrows the choice further: a block must satisfy the colour rule and also be a
        // bomb block.
        valid = valid && block->m_bBombBlock;
    }
    return valid;
}

// [SECTION] Body tuning

void Torrel::ResetInertia(PluginPhysics* physics) {
    kv::physics::Part* part = PartOf(physics);
    if (part == nullptr || part->m_inertia == nullptr) {
        return;
    }
    // The same value on all three axes makes a block equally easy to turn about each of them;
    // mSpherical holds the reciprocal.
    part->m_inertia->mInvTens.SetVector3({10.0f, 10.0f, 10.0f});
    part->m_inertia->mSpherical = 1.0f / 10.0f;
    // When the part belongs to a body with an inertia of its own, that has to be worked out again
    // from the new values.
    if (part->m_body != nullptr && part->m_body->GetInertia() != nullptr) {
        part->m_body->InertiaUpdate();
    }
}

// Copies the block's own settings into its physics definition, so it has to run again after
// m_Friction, m_Stiction or m_BlockSize changes. A block without a part is passed over.
void Torrel::TuneBlockBody(TorrelBlock& block, bool topLevel, bool withDamping) {
    PluginPhysics* physics = block.GetPhysics();
    kv::physics::Part* part = PartOf(physics);
    if (part == nullptr) {
        return;
    }
    kv::physics::PartDefinition* definition = physics->m_pEntity->GetPartDefinition();
    definition->m_material.SetFriction(block.m_Stiction, block.m_Friction);
    definition->m_material.m_res = m_bUseNoRestitution ? 0.0f : 0.01f;
    // These are inverse masses: 50 means a mass of 0.02 and 100 a mass of 0.01, so a block on the
    // level being built is twice as heavy as one below.
    definition->m_inertia.mInvMass = topLevel ? 50.0f : 100.0f;
    if (withDamping) {
        definition->m_inertia.mLinearDrag = 0.0f;
        definition->m_inertia.mAngularDrag = 0.0f;
    }
    // The box keeps its footprint; its height is the block's own (a middle block may be a little thinner).
    const cVector size = physics->m_Attributes.m_Size;
    // The box stores half sizes, so a height of 3 becomes 1.5. A block whose size has not been set
    // yet keeps the box it has.
    if (physics->m_pEntity->m_vol.GetType() == kv::collision::VOLUMETYPEBOX && block.m_BlockSize > 0.0f) {
        auto& box = static_cast<kv::collision::BoxVolume&>(physics->m_pEntity->m_vol);
        box.boxData.hx = 0.5f * size.x;
        box.boxData.hy = 0.5f * block.m_BlockSize;
        box.boxData.hz = 0.5f * size.z;
    }
    ResetInertia(physics);
    if (KVPWorld* world = World()) {
        // Only a part that the world holds can be marked as changed; one outside it is left with
        // just the new definition.
        if (world->ContainsPart(*part)) {
            world->SetPartDirty(*part, 1);
        }
    }
}

void Torrel::ApplyBlockTuning(TorrelBlock& block, bool topLevel) { TuneBlockBody(block, topLevel, false); }

void Torrel::SetupMassBiasingOnBlock(TorrelBlock* block, s32 level) {
    // Here the level is the one to pair the block with, not the block's own. A level outside the
    // grid or above the tower is ignored, so callers may pass level + 1 even for the top.
    if (!m_bUseMassBiasing || block == nullptr || level < 0 || level > m_TowerHeight || level >= kNumLevels) {
        return;
    }
    kv::physics::Part* own = PartOf(block->GetPhysics());
    KVPWorld* world = World();
    if (own == nullptr || world == nullptr || !world->ContainsPart(*own)) {
        return;
    }
    kv::physics::ContactCreator* creator = world->ContactCreator();
    const u32 i = own->m_worldIndex;
    for (s32 slot = 0; slot < kSlots; ++slot) {
        TorrelBlock* other = GetTorrelBlock(m_BlockTower[level][slot]);
        kv::physics::Part* part = other != nullptr ? PartOf(other->GetPhysics()) : nullptr;
        if (part == nullptr || !world->ContainsPart(*part)) {
            continue;
        }
        const u32 j = part->m_worldIndex;
        // Only levels well below the top are biased: at height 18 these are levels 0 to 15, while
        // pairs with level 16 and up are set back to 1.
        if (level < m_TowerHeight - 2) {
            // The entry is [larger][smaller]: the factor is read for the larger index as body A.
            if (i < j) {
                creator->SetMassBiasingRatio(j, i, kMassBias);
            } else {
                // The reciprocal states the same relation from the other side. Were kMassBias 2,
                // the pair would get 2 with the other block as body A and 1/2 with this one as
                // body A.
                creator->SetMassBiasingRatio(i, j, 1.0f / kMassBias);
            }
        } else {
            creator->SetMassBiasingRatio(i, j, 1.0f);
        }
    }
}

void Torrel::RemoveMassBiasing(TorrelBlock* block, s32 level) {
    kv::physics::Part* own = block != nullptr ? PartOf(block->GetPhysics()) : nullptr;
    KVPWorld* world = World();
    if (own == nullptr || world == nullptr || !world->ContainsPart(*own)) {
        return;
    }
    // Unlike in SetupMassBiasingOnBlock, the level is the block's own here, and the pairs with the
    // levels below and above both return to the neutral ratio of 1.
    for (s32 near : {level - 1, level + 1}) {
        if (near < 0 || near > m_TowerHeight || near >= kNumLevels) {
            continue;
        }
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* other = GetTorrelBlock(m_BlockTower[near][slot]);
            kv::physics::Part* part = other != nullptr ? PartOf(other->GetPhysics()) : nullptr;
            if (part != nullptr && world->ContainsPart(*part)) {
                world->ContactCreator()->SetMassBiasingRatio(own->m_worldIndex, part->m_worldIndex, 1.0f);
            }
        }
    }
}

float Torrel::GetMassBiasing(TorrelBlock* a, TorrelBlock* b) const {
    kv::physics::Part* pa = a != nullptr ? PartOf(a->GetPhysics()) : nullptr;
    kv::physics::Part* pb = b != nullptr ? PartOf(b->GetPhysics()) : nullptr;
    KVPWorld* world = World();
    if (pa == nullptr || pb == nullptr || world == nullptr) {
        // A missing body or world counts as unbiased.
        return 1.0f;
    }
    return world->ContactCreator()->GetMassBiasingRatio(pa->m_worldIndex, pb->m_worldIndex);
}

// [SECTION] Snapshots

void Torrel::InitCacheTower() {
    m_CacheIndex = 0;
    for (TowerCache& cache : m_TowerCache) {
        // A height of -1 marks a snapshot that has never been filled; ResetToCacheTower tests for
        // it.
        cache.m_CacheTowerHeight = -1;
    }
}

void Torrel::CacheTower() {
    // The first call after a restore stores nothing, because the tower then still matches the
    // snapshot it came from. The flag is used up by that one call.
    if (m_bCacheTowerReset) {
        PlatformTrace("Tower reset so not caching\n");
        m_bCacheTowerReset = false;
        return;
    }
    PlatformTrace("Tower cached using index %d\n", static_cast<int>(m_CacheIndex));
    // m_CacheIndex is the slot to be written next, so the newest snapshot lies one behind it. The
    // slots form a ring, and a full ring loses its oldest snapshot.
    TowerCache& cache = m_TowerCache[m_CacheIndex];
    for (s32 id = 0; id < kNumBlocks; ++id) {
        if (Hybrid* entity = m_BlocksData[id].GetHybrid()) {
            cache.m_CacheBlockPosition[id] = entity->mPosition;
        }
    }
    // The grid and the height are stored with the poses because a restore needs all three to
    // agree.
    std::memcpy(cache.m_CacheBlockTower, m_BlockTower, sizeof m_BlockTower);
    cache.m_CacheTowerHeight = m_TowerHeight;
    IncrementCacheTowerIndex();
}

void Torrel::ResetToCacheTower(bool twoBack) {
    auto back = [](s32 index) { return index - 1 < 0 ? kNumCaches - 1 : index - 1; };
    auto forward = [](s32 index) { return index + 1 >= kNumCaches ? 0 : index + 1; };
    // One step back reaches the newest snapshot, and twoBack the one before it.
    m_CacheIndex = back(m_CacheIndex);
    if (twoBack) {
        m_CacheIndex = back(m_CacheIndex);
    }
    // An unfilled slot means that the step went too far. With a single snapshot in slot 0 the
    // index is 1; two steps back pass slot 0 and wrap to the last slot, which is empty, and this
    // returns to slot 0.
    if (m_TowerCache[m_CacheIndex].m_CacheTowerHeight < 0) {
        m_CacheIndex = forward(m_CacheIndex);
    }
    PlatformTrace("Resetting tower to cache using index %d\n", static_cast<int>(m_CacheIndex));
    const TowerCache& cache = m_TowerCache[m_CacheIndex];
    if (cache.m_CacheTowerHeight < 0) {
        // Nothing was ever stored: a tower of height -1 would index below the grid, so a new tower is built.
        SetupBoard();
    } else {
        m_TowerHeight = cache.m_CacheTowerHeight;
        std::memcpy(m_BlockTower, cache.m_CacheBlockTower, sizeof m_BlockTower);
        for (s32 level = 0; level < kNumLevels; ++level) {
            for (s32 slot = 0; slot < kSlots; ++slot) {
                const s8 id = m_BlockTower[level][slot];
                TorrelBlock* block = GetTorrelBlock(id);
                if (block == nullptr || block->GetHybrid() == nullptr) {
                    continue;
                }
                block->GetHybrid()->mPosition = cache.m_CacheBlockPosition[id];
                Teleport(block->m_HybridRef, cache.m_CacheBlockPosition[id]);
                if (PluginPhysics* physics = block->GetPhysics()) {
                    // The tuning is repeated because a block may have changed level since the
                    // snapshot, and the mass depends on whether it lies on the top one.
                    TuneBlockBody(*block, level == m_TowerHeight, true);
                    physics->m_GravityModFactor = 0.0f;
                    SetupMassBiasingOnBlock(block, level);
                }
                ActivateBlock(id, true);
            }
        }
    }
    // Equal ends make the list empty; blocks that were falling are back in the tower.
    m_FallingBlockListHead = m_FallingBlockListTail = 0;
    // The next snapshot goes behind the restored one, so after going two back it replaces the
    // snapshot that was undone.
    m_CacheIndex = forward(m_CacheIndex);
    m_bCacheTowerReset = true;
}

void Torrel::ResetTower(bool cache) {
    const s32 top = std::min(m_TowerHeight, kNumLevels - 1);
    for (s32 level = 0; level <= top; ++level) {
        for (s32 slot = 0; slot < kSlots; ++slot) {
            TorrelBlock* block = GetTorrelBlock(m_BlockTower[level][slot]);
            Hybrid* entity = block != nullptr ? block->GetHybrid() : nullptr;
            if (entity == nullptr) {
                continue;
            }
            const cMatrix here = entity->mPosition;
            // Each block is sent to the pose its entity already has, so the tower keeps its
            // present shape and is not rebuilt from the grid's ideal poses.
            Teleport(block->m_HybridRef, here);
            if (block->GetPhysics() != nullptr) {
                TuneBlockBody(*block, level == m_TowerHeight, false);
            }
        }
    }
    m_FallingBlockListHead = m_FallingBlockListTail = 0;
    if (cache) {
        CacheTower();
    }
}

// [SECTION] Drives

void Torrel::LinkHybrids(Hybrid* a, Hybrid* b) {
    auto* pa = a != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(a, ePLUGIN_PHYSICS)) : nullptr;
    auto* pb = b != nullptr ? static_cast<PluginPhysics*>(gHybridManager.GetpPlugin(b, ePLUGIN_PHYSICS)) : nullptr;
    kv::physics::Part* partA = PartOf(pa);
    kv::physics::Part* partB = PartOf(pb);
    KVPWorld* world = World();
    // Without both bodies and a world, or with the pool of pairs full, no link is made and the
    // caller is not told.
    if (partA == nullptr || partB == nullptr || world == nullptr || m_NumDrivenPairs >= kNumBlocks ||
        partA->m_body == nullptr || partB->m_body == nullptr) {
        return;
    }
    // Frames from the bodies' present placement: B's frame is A's frame seen from B.
    const kv::physics::Matrix44Affine ta = partA->GetTransform();
    const kv::physics::Matrix44Affine tb = partB->GetTransform();
    kv::physics::DriveFrames frames;
    frames.mQuatA = kv::math::fpu::QuaternionFromMatrix44Affine(ta, 0.0f);
    frames.mPosA = ta.wAxis;
    frames.mQuatB = kv::math::fpu::QuaternionFromMatrix44Affine(tb, 0.0f);
    frames.mPosB = tb.wAxis;
    kv::physics::DriveDynamics dynamics;
    dynamics.mLinear = {100.0f, 10.0f, 1000.0f, kv::physics::SOFT_DRIVE};
    dynamics.mAngular = {100.0f, 10.0f, 1000.0f, kv::physics::SOFT_DRIVE};
    // The pair is built in place in the pool, so the pool's entry must stay untouched until
    // RemoveDrives has taken the drive out of the world.
    kv::physics::DrivenPair* pair = kv::physics::DrivenPair::Initialize(kv::Resource(&m_DrivenPairs[m_NumDrivenPairs]),
                                                                        partA, partB, dynamics, frames);
    if (pair == nullptr || !world->InsertDrive(*pair)) {
        return;
    }
    // Counted only once the world has accepted the drive; after a failure the next link uses the
    // same entry again.
    ++m_NumDrivenPairs;
}

void Torrel::SetupDrives() {
    HybridRef& table = m_Options.isGameShowMiniGame ? m_GameshowTable : m_Table;
    LinkHybrids(table.GetpHybrid(), m_BlocksData[1].GetHybrid());
    // Ids are taken as three times the level plus the slot, as ReadLayout deals them for full
    // levels. Each middle block is tied to the middle block above and to its two neighbours: k = 4
    // links to 7, 3 and 5. With the table link above and the two links below, this makes 1 + 17 *
    // 3 + 2 = 54.
    for (s32 k = 1; k <= 49; k += 3) {
        for (s32 other : {k + 3, k - 1, k + 1}) {
            LinkHybrids(m_BlocksData[k].GetHybrid(), m_BlocksData[other].GetHybrid());
        }
    }
    // Block 52 is the middle of the last level, with nothing above it, so it is tied only to its
    // sides.
    LinkHybrids(m_BlocksData[52].GetHybrid(), m_BlocksData[51].GetHybrid());
    LinkHybrids(m_BlocksData[52].GetHybrid(), m_BlocksData[53].GetHybrid());
}

void Torrel::RemoveDrives() {
    KVPWorld* world = World();
    // Goes from the last pair to the first and lowers the count as it goes, so a second call finds
    // nothing to do. Without a world the entries are still blanked, ready for LinkHybrids to fill
    // again.
    while (m_NumDrivenPairs > 0) {
        kv::physics::DrivenPair& pair = m_DrivenPairs[--m_NumDrivenPairs];
        if (world != nullptr && pair.m_drive != nullptr) {
            world->RemoveDrive(pair);
        }
        pair = kv::physics::DrivenPair();
    }
}
