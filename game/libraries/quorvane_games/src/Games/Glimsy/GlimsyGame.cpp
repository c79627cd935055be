/*
 * Runs the picture-search game: seats, cameras over the tiles, picture selection, cards and
 * rewards. Init connects options and mode controllers and resets them, StartGame picks a
 * controller by mode, and Update then runs once per frame until it returns false. Update drives
 * the controller's current state, while UpdateGamePlay reads the players' input and sends the
 * controller its update event. mCurrentCamera is the shared link: selecting a camera sets it at
 * once, and when the blend ends CameraTransitionEnd gives active players a picture on that tile.
 * The screens are reached through mFeInterface.
 */
#include "Games/Glimsy/GlimsyGame.h"

#include <algorithm>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/PlatformTrace.h"
#include "DPR/AchievementManager.h"
#include "DPR/GameShowManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/StatsManager.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "Games/Glimsy/Glimsy.h"
#include "Games/Glimsy/GlimsyTile.h"
#include "QuorvaneGameBase.h"
#include "Wii/Pointer.h"
#include "cRenderFrameWork.h"
#include "framework/core/commandline/CommandLine.h"
#include "hybrid_system/HybridManager.h"
#include "hybrids/Quorvane/Glimsy/HybridGlimsy.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "platform/os.h"
#include "plugins/rfw/PluginBrisa.h"
#include "presentation/camera_system/CameraManager.h"
#include "presentation/camera_system/shots/CameraShotBase.h"
#include "random_number_manager/RandomNumberManager.h"

// Indexed by tile number from 0 while the names count from 1, so tile 0 uses GlimsyCamera_Tile01.
// The three tables must stay in the same order, because one tile number is used with each of them.
const char* const gTileCamera[8] = {"GlimsyCamera_Tile01", "GlimsyCamera_Tile02", "GlimsyCamera_Tile03", "GlimsyCamera_Tile04",
                                    "GlimsyCamera_Tile05", "GlimsyCamera_Tile06", "GlimsyCamera_Tile07", "GlimsyCamera_Tile08"};
const char* const gZoomCamera[8] = {"GlimsyCamera_Zoom01", "GlimsyCamera_Zoom02", "GlimsyCamera_Zoom03", "GlimsyCamera_Zoom04",
                                    "GlimsyCamera_Zoom05", "GlimsyCamera_Zoom06", "GlimsyCamera_Zoom07", "GlimsyCamera_Zoom08"};
const char* const gZoomCamera169[8] = {"GlimsyCamera_Zoom01_169", "GlimsyCamera_Zoom02_169", "GlimsyCamera_Zoom03_169",
                                       "GlimsyCamera_Zoom04_169", "GlimsyCamera_Zoom05_169", "GlimsyCamera_Zoom06_169",
                                       "GlimsyCamera_Zoom07_169", "GlimsyCamera_Zoom08_169"};

namespace {

bool ValidTile(s32 tile) { return tile >= 0 && tile < GlimsyGame::kTiles; }

// Joins the row of tiles into a ring: 8 becomes 0 and -1 becomes 7. It is meant for single steps,
// as a larger overshoot also lands on an end tile.
s32 Wrap(s32 tile) { return tile > 7 ? 0 : (tile < 0 ? 7 : tile); }

bool ValidController(s32 controller) { return controller >= 0 && controller < static_cast<s32>(Wii::Pointer::kControllers); }

void PlaySFX(const char* name) { gAudioInterface.PlaySFX(name); }

// A shot is a camera plugin of its entity (the rail cameras) or the entity itself.
const Hybrid* ShotEntity(CameraShotBase* shot) {
    // A null shot passes both casts as null, so callers need to test only the returned entity.
    if (const auto* plugin = dynamic_cast<const HybridPlugin*>(shot)) {
        return plugin->mpHybrid;
    }
    return dynamic_cast<const Hybrid*>(shot);
}

// A step to the right without a wrap pans right; every other move, either wrap included, pans left.
void PlayPan(s32 from, s32 to) { PlaySFX(to - from == 1 ? "camera_pan_right" : "camera_pan_left"); }

bool Pressed(const sQuorvaneGameInput& input, u32 mapping) { return input.aButtons[aInputMappings[mapping]].Pressed(); }

cVector Normalised(const cVector& v) {
    const f32 length = v.Length();
    // A zero vector is returned unchanged, which avoids dividing by zero.
    return length > 0.0f ? v / length : v;
}

}  // namespace

GlimsyGame::GlimsyGame() {
    // The helpers keep a plain pointer to this object, so a copied game would have helpers still
    // pointing at the source.
    mAchievements.mOwner = this;
    mHints.m_Owner = this;
}

// [SECTION] Set-up and flow

void GlimsyGame::Init(Glimsy& glimsy, GlimsySettings& settings, GlimsyOptions& options) {
    mpGlimsy = &glimsy;
    mpSettings = &settings;
    mpOptions = &options;
    mpCurrentStateController = nullptr;
    mpStateControllerInstances[eGlimsyClassic] = &mClassicMode;
    mpStateControllerInstances[eGlimsyAdvanced] = &mAdvancedMode;
    // The four quick-draw modes share one controller object; mCurrentGameMode is what still tells
    // the colours apart.
    mpStateControllerInstances[eQuickDrawBlue] = &mQuickdrawMode;
    mpStateControllerInstances[eQuickDrawGreen] = &mQuickdrawMode;
    mpStateControllerInstances[eQuickDrawRed] = &mQuickdrawMode;
    mpStateControllerInstances[eQuickDrawOrange] = &mQuickdrawMode;
    mpStateControllerInstances[eMemoryMatch] = &mMemoryMatchMode;
    mpStateControllerInstances[eCardCountdown] = &mCardCountdownMode;
    mpStateControllerInstances[eBestGuess] = &mBestGuessMode;
    mpStateControllerInstances[eWordMatch] = &mWordMatchMode;
    mHints.m_Owner = this;
    mArbitration.Init(this);
    mCurrentPlayer = 0;
    // Comes last because Reset reads the options for the seats and walks the controller table
    // filled above.
    Reset();
}

u32 GlimsyGame::NumSeats() const {
    if (mpOptions == nullptr) {
        return 0;
    }
    const u32 seats = mpOptions->numLocalPlayers + mpOptions->numAiPlayers + mpOptions->numNetworkPlayers;
    // Capped at kSeats because loops throughout the class use this count to index mPlayers.
    return std::min(seats, kSeats);
}

s32 GlimsyGame::ControllerOf(u32 seat) const {
    if (mpOptions == nullptr || seat >= kSeats) {
        return -1;
    }
    const u32 type = mpOptions->playerTypes[seat];
    // Only local players on controllers 0-3 have a controller.
    return type >= QuorvaneGameOptions::kLocalPlayerType && type < QuorvaneGameOptions::kLocalPlayerType + 4
               ? static_cast<s32>(type - QuorvaneGameOptions::kLocalPlayerType)
               : -1;
}

void GlimsyGame::Reset() {
    const u32 seats = NumSeats();
    // Only tie-break and end-game rounds of a show bring their own lives. In other games the value
    // left by the player's Init stands.
    const bool lives = mpOptions != nullptr && (mpOptions->reasonForGameShowMiniGame == eReasonForMiniGame_Tie ||
                                                mpOptions->reasonForGameShowMiniGame == eReasonForMiniGame_EndGame);
    for (u32 i = 0; i < seats; ++i) {
        GlimsyPlayer& player = mPlayers[i];
        // Init comes first, so the values set after it, lives included, are the ones that last.
        player.Init(e_LOCAL_PLAYER, ControllerOf(i), nullptr);
        player.mbActive = false;
        player.m_Score = 0;
        player.SetSelection(nullptr);
        mFeInterface.SetPlayerScore(i, 0);
        mFeInterface.SetPlayerCards(i, nullptr);
        mControllerPossession[i] = -1;
        if (lives) {
            player.mLives = mpOptions->gameShowLives[i];
            mFeInterface.SetPlayerEnabled(i, player.mLives > 0);
        }
    }
    // Play is left on the last seat: with three seats this is 2, and without seats it is 0.
    mCurrentPlayer = seats > 0 ? seats - 1 : 0;
    mUnusedCardTypeCount = 0;
    mCurrentCardType = GlimsyCard::eInvalidCard;
    mNumItemsToFind = 0;
    mHighestBidder = 0;
    mCurrentCamera = mTargetCamera = 0;
    mbZoom = mbTargetZoom = mCameraTransitioning = false;
    // The shared quick-draw controller is met four times here; the repeats only write the same
    // values again.
    for (GlimsyGameStateControllerBase* controller : mpStateControllerInstances) {
        if (controller != nullptr) {
            controller->mpGameState = this;
            controller->mpCurrentState = nullptr;
            controller->mTargetPenaltyTime = GlimsyGameStateControllerBase::kNoPenalty;
            controller->mGameOver = false;
        }
    }
    mCursorMovement = CursorMovement();
}

void GlimsyGame::PopulateBoards() {
    CameraManager* cameras = CameraManager::GetInstance();
    for (u32 i = 0; i < static_cast<u32>(kTiles); ++i) {
        CameraShotBase* shot = cameras != nullptr ? cameras->GetShotByName(gTileCamera[i]) : nullptr;
        const Hybrid* entity = ShotEntity(shot);
        GlimsyTile* tile = GetTileByPosition(i);
        // A missing shot or tile skips that board only, and the others are still filled.
        if (entity == nullptr || tile == nullptr) {
            continue;
        }
        // Turned to face back along the camera's view.
        cMatrix matrix = entity->mPosition;
        const cVector x = matrix.GetAxisX();
        const cVector z = matrix.GetAxisZ();
        // Negating both x and z is a half turn about the y axis. Negating just one of them would
        // mirror the pictures.
        matrix.xa = cVector(-x.x, -x.y, -x.z, 0.0f);
        matrix.za = cVector(-z.x, -z.y, -z.z, 0.0f);
        tile->PopulatePlaceholders(matrix);
    }
}

void GlimsyGame::StartGame(GlimsyGameMode mode) {
    mHints.m_Owner = this;
    mFeInterface.SetPlayersVisible(true);
    mFeInterface.ShowLives(false);
    // Ordinary games differ from game to game; a show round keeps the stream the show left, so a show
    // started from a preset seed repeats its choices.
    if (mpOptions == nullptr || !mpOptions->isGameShowMiniGame) {
        if (RandomNumberManager* random = RandomNumberManager::GetInstance()) {
            // A tick source, when one is set, replaces the console's clock, which makes the seed
            // controllable.
            random->SetCriticalSeed(static_cast<s32>(ms_pTickSource != nullptr ? ms_pTickSource() : OSGetTick()));
        }
    }
    // An unknown mode falls back to the classic one before it is used as a table index.
    if (mode < eGlimsyClassic || mode >= eGlimsyModeMAX) {
        mode = eGlimsyClassic;
    }
    mCurrentGameMode = mode;
    mpCurrentStateController = mpStateControllerInstances[mode];
    if (mpCurrentStateController != nullptr) {
        mpCurrentStateController->OnEvent(eEventStartGame);
    }
}

// Returns true while the game goes on and false once the controller reports game over. The order
// within a frame matters: pointers are switched off, the state runs, and only then are the end of
// a blend and the players' effects handled.
bool GlimsyGame::Update() {
    if (mpOptions != nullptr && mpOptions->isGameShowMiniGame && mpGlimsy != nullptr) {
        // In a show round the world is drawn only while the doors are open. Without a HUD
        // AreDoorsOpen answers true, so the world stays visible.
        mpGlimsy->SetWorldVisibility(mFeInterface.AreDoorsOpen());
    }
    const u32 seats = NumSeats();
    mFeInterface.Update(mCurrentPlayer, ControllerOf(mCurrentPlayer));
    if (GlimsyTile* tile = GetTileByIndex(static_cast<u32>(mCurrentCamera))) {
        tile->Update();
    }
    UpdateActivePictures();
    mArbitration.Update();
    // During a dispute neither the mode's state nor its penalty timer advances, and the pointers
    // keep their last setting.
    if (!mArbitration.IsDisputing()) {
        for (u32 i = 0; i < seats; ++i) {
            const s32 controller = ControllerOf(i);
            if (!ValidController(controller)) {
                continue;
            }
            Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
            // Pointers are switched off by default each frame; UpdateGamePlay turns them on again
            // for active players. In a frame where it does not run, no stale pointer remains. A
            // single player's pointer is hidden, while with several seats it is only made
            // inactive.
            if (seats == 1) {
                pointer.hidden = true;
                if (pointer.fengPointer != nullptr) {
                    pointer.fengPointer->SetVisible(false);
                }
            } else {
                pointer.active = false;
                pointer.brisaEffectActive = false;
            }
        }
        if (GlimsyGameStateControllerBase* controller = mpCurrentStateController) {
            if (controller->mpCurrentState != nullptr) {
                controller->mpCurrentState->Update(this, controller);
            }
            controller->UpdatePenaltyTimer();
        }
    }
    // The flag is set by the camera selection methods and cleared by CameraTransitionEnd, so the
    // end of a blend is handled once per move.
    if (mCameraTransitioning && !IsCameraBlending()) {
        CameraTransitionEnd();
    }
    const u32 active = NumActivePlayers();
    for (u32 i = 0; i < seats; ++i) {
        mPlayers[i].UpdateInput();
        mPlayers[i].UpdateSelectionEffect();
        // With nobody active the highlights are left as they were, so the last active players'
        // panels stay lit between turns.
        if (active != 0) {
            mFeInterface.SetPlayerHightlight(i, mPlayers[i].mbActive);
        }
    }
    GlimsyGameStateControllerBase* controller = mpCurrentStateController;
    if (controller == nullptr || !controller->IsGameOver()) {
        return true;
    }
    for (u32 i = 0; i < seats; ++i) {
        mPlayers[i].SetEffectsOn(false);
    }
    mFeInterface.SetPlayersVisible(false);
    // Only solo classic and advanced games with a card limit other than 0 are recorded.
    if (seats == 1 && (mCurrentGameMode == eGlimsyClassic || mCurrentGameMode == eGlimsyAdvanced) && mpOptions->optionCardLimit != 0) {
        // Limits 1 and 2 give tables 0 and 1 in the classic mode, and 2 and 3 in the advanced one.
        const s32 table = static_cast<s32>(mpOptions->optionCardLimit) - 1 + (mCurrentGameMode == eGlimsyAdvanced ? 2 : 0);
        gHighscoresSave.AddHighScore(0, static_cast<s32>(mPlayers[0].m_Score), eGLIMSY, static_cast<eHighscoresTables>(table));
    }
    return false;
}

// Does the work of a frame in which pictures can be searched: hints, random shouts, pointers,
// input and scores, and last the controller's update event. Input comes before the event, so the
// controller sees this frame's selections.
void GlimsyGame::UpdateGamePlay() {
    mHints.Update();
    mShoutOutTimer.Update();
    if (mShoutOutTimer.m_State == GameTimer::STATE_STOPPED) {
        RandomNumberManager* random = RandomNumberManager::GetInstance();
        // Restarted on expiry even for a sounds-like card, where the shout itself is left out so
        // that it cannot mix with the card's sound.
        mShoutOutTimer.CountDownSeconds(random != nullptr ? random->NonCriticalFRand(1.0f, 4.0f) : 1.0f);
        if (mCurrentCardType != GlimsyCard::eSoundsLike) {
            if (GlimsyTile* tile = GetTileByIndex(static_cast<u32>(mCurrentCamera))) {
                tile->ShoutOutRandomPicture();
            }
        }
    }
    const u32 seats = NumSeats();
    for (u32 i = 0; i < seats; ++i) {
        GlimsyPlayer& player = mPlayers[i];
        if (player.mbActive) {
            const s32 controller = ControllerOf(i);
            if (ValidController(controller)) {
                Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
                if (seats == 1) {
                    pointer.hidden = false;
                    if (pointer.fengPointer != nullptr) {
                        pointer.fengPointer->SetVisible(true);
                    }
                }
                // Must be set before UpdateInput below, which ignores the pointer of a controller
                // that is not active.
                pointer.active = true;
                pointer.brisaEffectActive = true;
            }
            UpdateInput(player);
        }
        mFeInterface.SetPlayerScore(i, player.m_Score);
    }
    // Players' input and scores are still handled behind closed doors, but the mode's own rules
    // wait until they open.
    if (mpCurrentStateController != nullptr && mFeInterface.AreDoorsOpen()) {
        mpCurrentStateController->OnEvent(eEventUpdate);
    }
}

// [SECTION] Tiles and cameras

GlimsyTile* GlimsyGame::GetTileByIndex(u32 tile) {
    if (mpGlimsy == nullptr || tile >= static_cast<u32>(kTiles)) {
        return nullptr;
    }
    // Each tile exists in two variations, and the one in use is looked up on each call. A pointer
    // kept from before a change of variation would lead to the other set of pictures.
    return &mpGlimsy->mTiles[tile][mpGlimsy->mCurrentTileVariations[tile] == TileVariation_02 ? 1 : 0];
}

cHybridGlimsyPicture* GlimsyGame::GetPictureOnCurrentTileByIndex(u32 n) {
    GlimsyTile* tile = GetTileByIndex(static_cast<u32>(mCurrentCamera));
    return tile != nullptr && n < tile->mPictureCount ? tile->GetPicture(n) : nullptr;
}

u32 GlimsyGame::GetAcceptableCountOnTile(s32 index, const GlimsyCard* card) {
    GlimsyTile* tile = ValidTile(index) ? GetTileByIndex(static_cast<u32>(index)) : nullptr;
    if (tile == nullptr || card == nullptr) {
        return 0;
    }
    u32 total = 0;
    for (const cHybridGlimsyPicture* picture : tile->mPictures) {
        if (picture != nullptr) {
            // Adds up what the card answers for each picture; null slots are passed over and a
            // missing card or tile gives 0.
            total += card->IsPictureAcceptable(static_cast<s32>(picture->mIdentifier));
        }
    }
    return total;
}

QuorvaneRailCamera& GlimsyGame::GetCamera() { return QuorvaneGameBase::GetCamera(); }

bool GlimsyGame::IsCameraBlending() const {
    const QuorvaneRailCamera& camera = QuorvaneGameBase::GetCamera();
    // An inactive camera never counts as blending, so a pending transition ends at the next
    // Update.
    return camera.mActive && camera.m_Blending != QuorvaneRailCamera::e_NONE;
}

void GlimsyGame::SelectTileCamera(s32 tile) {
    if (!ValidTile(tile)) {
        return;
    }
    // The old value of mbZoom chooses the blend argument, 2.0 when leaving a zoom and 0.5
    // otherwise, so the flag may be cleared only after this call.
    GetCamera().ChangeCamera(gTileCamera[tile], mbZoom ? 2.0f : 0.5f);
    mCurrentCamera = tile;
    mbZoom = false;
    mCameraTransitioning = true;
}

void GlimsyGame::SelectZoomCamera(s32 tile) {
    if (!ValidTile(tile)) {
        return;
    }
    const cRenderFrameWork* render = cRenderFrameWork::GetMe();
    const bool wide = render != nullptr && render->GetRenderAspect() > kZoomAspect;
    // The reverse of SelectTileCamera: 0.5 when already zoomed and 2.0 when zooming in. Here too
    // mbZoom must be read before it is set.
    GetCamera().ChangeCamera(wide ? gZoomCamera169[tile] : gZoomCamera[tile], mbZoom ? 0.5f : 2.0f);
    mCurrentCamera = tile;
    mCameraTransitioning = true;
    mbZoom = true;
}

void GlimsyGame::SelectPictureZoomCamera(const cVector& position) {
    // mCurrentCamera is not touched, so input and picture lookup stay on the tile the picture
    // belongs to.
    GetCamera().ChangeCamera("PictureCamera", 1.5f, position);
    mCameraTransitioning = true;
    mbZoom = true;
}

void GlimsyGame::SelectSuitableTile(const GlimsyCard* card) {
    if (card == nullptr) {
        return;
    }
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    // The random start varies the choice between several fitting tiles. From 6 the order is 6, 7,
    // 0, 1 and so on, and the remainder keeps the index in range whatever the start.
    const s32 start = random != nullptr ? random->NonCriticalRand(0, 8) : 0;
    for (s32 k = 0; k < kTiles; ++k) {
        const s32 tile = (start + k) % kTiles;
        if (GetAcceptableCountOnTile(tile, card) > 0) {
            // The first tile with a fitting picture wins. If none fits, the camera stays where it
            // is.
            SelectTileCamera(tile);
            return;
        }
    }
}

void GlimsyGame::CameraTransitionEnd() {
    GlimsyTile* tile = GetTileByIndex(static_cast<u32>(mCurrentCamera));
    for (u32 i = 0; i < NumSeats(); ++i) {
        // Active players get a starting picture on the new tile and the others lose theirs.
        // UpdateInput needs this selection, since it does nothing with the pointer while a player
        // has none.
        mPlayers[i].SetSelection(mPlayers[i].mbActive && tile != nullptr ? tile->GetRandomPicture() : nullptr);
    }
    mCameraTransitioning = false;
    PlatformTrace("Glimsy: the camera settled on tile %d%s\n", static_cast<int>(mCurrentCamera), mbZoom ? ", zoomed" : "");
}

void GlimsyGame::UpdateActivePictures() {
    const bool blending = IsCameraBlending();
    for (u32 i = 0; i < static_cast<u32>(kTiles); ++i) {
        GlimsyTile* tile = GetTileByPosition(i);
        if (tile == nullptr) {
            continue;
        }
        // The tile being approached is enabled from the start of the blend, since mCurrentCamera
        // changes as soon as a camera is chosen.
        if (static_cast<s32>(i) == mCurrentCamera) {
            tile->EnablePictures(true);
        } else if (!blending) {
            // During a blend the tile being left stays in view.
            tile->EnablePictures(false);
        }
    }
}

// True where the players may not move the camera themselves; UpdateInput then ignores dragging,
// stick and buttons for changing tiles.
bool GlimsyGame::IsFixedCameraMode() const {
    return mCurrentCardType == GlimsyCard::eFindItFirst || mCurrentCardType == GlimsyCard::eSilhouette ||
           mCurrentCardType == GlimsyCard::eSoundsLike || mCurrentGameMode == eBestGuess;
}

void GlimsyGame::ShowCameraPointer(bool show) {
    const WiiPointerMode mode = show ? WII_POINTER_CAMERA_LR : WII_POINTER_FINGER;
    // Switches each pointer that has a screen object, not just the dragging player's, and then
    // records the mode for the pointer system as a whole.
    for (Wii::Pointer::Data& pointer : Wii::gPointer.mData) {
        if (pointer.fengPointer != nullptr) {
            pointer.fengPointer->SetMode(mode);
        }
    }
    Wii::gPointer.mPointerMode = mode;
}

// [SECTION] Input

void GlimsyGame::UpdateInput(GlimsyPlayer& player) {
    const sQuorvaneGameInput input = player.m_Input;
    const s32 controller = player.m_ControllerIndex;
    // No new move starts during a blend or behind closed doors, so a held stick cannot run through
    // several tiles in one go.
    if (!IsCameraBlending() && mFeInterface.AreDoorsOpen()) {
        const bool fixed = IsFixedCameraMode();
        if (!fixed) {
            UpdateCameraSelection(player);
        }
        s32 target = mCurrentCamera;
        // A push with too much vertical tilt is no step to the side. The mapped buttons are read
        // inside the same test, so they too need the stick near its vertical centre.
        if (input.LeftStickY > -kStickDeadY && input.LeftStickY < kStickDeadY) {
            if (input.LeftStickX < -kStickStepX || Pressed(input, 8)) {
                --target;
            } else if (input.LeftStickX > kStickStepX || Pressed(input, 9)) {
                ++target;
            }
        }
        target = Wrap(target);
        if (!fixed && target != mCurrentCamera) {
            mHints.m_CameraTileMoved = true;
            // A tile change drops the arbitration's pending state, which belonged to the tile
            // being left.
            mArbitration.Reset();
            PlayPan(mCurrentCamera, target);
            SelectZoomCamera(target);
        }
    }
    cHybridGlimsyPicture* current = player.mpCurrentSelection;
    // Without a current picture there is nothing to compare against, so the pointer has no effect
    // until CameraTransitionEnd has given the player one.
    if (current == nullptr || !ValidController(controller) || !Wii::gPointer.mData[controller].active ||
        !Wii::gPointer.IsPointerOnScreen(controller, 2)) {
        return;
    }
    const CameraManager* cameras = CameraManager::GetInstance();
    const cVector from = cameras != nullptr ? cameras->GetCameraPosition() : cVector(0.0f, 0.0f, 0.0f);
    cVector ray(0.0f, 0.0f, 0.0f);
    Wii::gPointer.GetCursorForwardVector(controller, ray);
    // ChoosePicture multiplies the ray by a distance, which gives the right point only if the ray
    // has length 1.
    ray = Normalised(ray);
    cHybridGlimsyPicture* candidate = nullptr;
    if (GlimsyTile* tile = GetTileByIndex(static_cast<u32>(mCurrentCamera))) {
        candidate = ChoosePicture(*tile, current, from, ray);
    }
    // ChoosePicture returns null while the current picture is still the nearest, so the sound
    // plays only on a real change.
    if (candidate != nullptr && candidate != current) {
        player.SetSelection(candidate);
        PlaySFX("select_picture");
    }
}

// Finds the picture nearest to the pointer's ray, or null if none beats the current one.
cHybridGlimsyPicture* GlimsyGame::ChoosePicture(const GlimsyTile& tile, const cHybridGlimsyPicture* current, const cVector& from,
                                                const cVector& ray) {
    // The squared distance between the picture and the ray's point at the picture's own distance.
    const auto score = [&](const cHybridGlimsyPicture* picture) {
        const cVector q = picture->mPosition.GetAxisW();
        // With the camera at the origin, a picture at (3, 0, 4) is 5 away. The ray (0, 0, 1)
        // reaches (0, 0, 5), and the squared distance is 9 + 1 = 10; a ray straight through the
        // picture gives 0.
        const cVector along = from + ray * (q - from).Length();
        return (along - q).SquaredLength();
    };
    // Starting from the current picture's own score with a strict comparison means a tie keeps the
    // selection, so it does not flicker between two equally near pictures.
    f32 best = score(current);
    cHybridGlimsyPicture* candidate = nullptr;
    for (u32 n = 0; n < GlimsyTile::kMaxEntries && n < tile.mPictureCount; ++n) {
        cHybridGlimsyPicture* picture = tile.GetPicture(n);
        if (picture == nullptr) {
            continue;
        }
        const f32 s = score(picture);
        if (s < best) {
            best = s;
            candidate = picture;
        }
    }
    return candidate;
}

// Turns a held button and a moving cursor into a step between tiles. The sideways movement adds up
// over the frames in mCursorMovement until it passes kDragPixels.
void GlimsyGame::UpdateCameraSelection(GlimsyPlayer& player) {
    // The transition flag is tested as well as the blend, because it stays set until
    // CameraTransitionEnd has run.
    const bool canDrag = !mCameraTransitioning && !IsCameraBlending();
    const s32 controller = player.m_ControllerIndex;
    const bool held = player.m_Input.aButtons[aInputMappings[11]].State();
    if (held && canDrag && ValidController(controller)) {
        ShowCameraPointer(true);
        const Wii::Pointer::Data& pointer = Wii::gPointer.mData[controller];
        const s32 x = static_cast<s32>(pointer.cursorPositionX);
        const s32 y = static_cast<s32>(pointer.cursorPositionY);
        // A last position of -1 means no sample yet, so the first frame only records where the
        // cursor is. Cursor x values of 100, 130 and 160 then add up to 0, 30 and 60.
        if (mCursorMovement.lastPosX != -1 && mCursorMovement.lastPosY != -1) {
            mCursorMovement.dirX += x - mCursorMovement.lastPosX;
            mCursorMovement.dirY += y - mCursorMovement.lastPosY;
        }
        mCursorMovement.lastPosX = x;
        mCursorMovement.lastPosY = y;
        s32 target = mCurrentCamera;
        // The total must go beyond the limit, not just reach it. Moving right leads to the next
        // tile and moving left to the previous one; dirY takes no part.
        if (mCursorMovement.dirX > kDragPixels) {
            ++target;
        } else if (mCursorMovement.dirX < -kDragPixels) {
            --target;
        }
        target = Wrap(target);
        // The drag is not cleared: held on, it moves a tile more after each finished move.
        if (target != mCurrentCamera) {
            mHints.m_CameraTileMoved = true;
            mArbitration.Reset();
            PlayPan(mCurrentCamera, target);
            SelectZoomCamera(target);
        }
        // Leaves before the reset below, which would otherwise wipe the movement collected so far.
        return;
    }
    // Reached when the button is up, the camera has not settled or the controller is invalid: the
    // finger pointer returns and the collected drag is forgotten.
    ShowCameraPointer(false);
    mCursorMovement = CursorMovement();
}

// [SECTION] Cards

void GlimsyGame::DrawNewCard() { mpCurrentCard = gGlimsyDatasetManager.GetRandomCard(mCurrentCardType); }

void GlimsyGame::PrepareCard(const GlimsyCard* card, HybridRef& ref) {
    if (card == nullptr) {
        return;
    }
    // One character more than the key leaves room for the terminator.
    char name[GlimsyCard::kKeySize + 1];
    card->GetDebugCardString(name);
    ref.Register(name);
    Hybrid* entity = ref.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    // Stays -1 if the entity is missing the expected type, and SelectTileCamera then ignores the
    // request and the camera does not move.
    s32 tile = -1;
    // For a sounds-like card the name leads to a picture, for other types to a card object, so the
    // tile is read from a different class.
    if (mCurrentCardType == GlimsyCard::eSoundsLike) {
        if (const auto* picture = dynamic_cast<const cHybridGlimsyPicture*>(entity)) {
            tile = static_cast<s32>(picture->mTile);
        }
    } else if (const auto* shown = dynamic_cast<const cHybridGlimsyCard*>(entity)) {
        tile = static_cast<s32>(shown->mTile);
    }
    SelectTileCamera(tile);
}

// Tries the names in a fixed order, lower case before upper case for each number: for 'A' these
// are WP_PIC_a1.Card, WP_PIC_A1.Card, WP_PIC_a2.Card and so on up to 3. The first existing entity
// is returned, or null if there is none.
Hybrid* GlimsyGame::GetLetterHybrid(char letter) {
    const auto c = static_cast<unsigned char>(letter);
    // Relies on the ASCII layout, where the two cases lie 32 apart: 'B' is 66 and 'b' is 98. The
    // argument must be a letter.
    const unsigned char lower = c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
    const unsigned char upper = c >= 'a' ? static_cast<unsigned char>(c - 32) : c;
    for (int i = 1; i <= 3; ++i) {
        for (unsigned char form : {lower, upper}) {
            char name[32];
            std::snprintf(name, sizeof name, "WP_PIC_%c%i.Card", form, i);
            if (Hybrid* entity = gHybridManager.GetpHybridFromEntityName(name, 0)) {
                return entity;
            }
        }
    }
    return nullptr;
}

u32 GlimsyGame::GetNumCardsRequired() const {
    static constexpr u32 kCards[3] = {3, 6, 9};
    const u32 limit = mpOptions != nullptr ? mpOptions->optionCardLimit : 1;
    // Limits 0, 1 and 2 mean 3, 6 and 9 cards; anything higher also gives 9. Without options the
    // limit counts as 1, which is 6 cards.
    return kCards[limit < 3 ? limit : 2];
}

// [SECTION] Players

void GlimsyGame::ResetHighlighting() {
    for (u32 i = 0; i < NumSeats(); ++i) {
        if (mPlayers[i].mpCurrentSelection != nullptr) {
            mPlayers[i].mpCurrentSelection->SetHighlighted(false);
        }
    }
    for (u32 t = 0; t < static_cast<u32>(kTiles); ++t) {
        if (GlimsyTile* tile = GetTileByIndex(t)) {
            // GetTileByIndex yields only the variation in use, so the other variation's pictures
            // are not reset.
            tile->ResetValidStateAllPictures();
        }
    }
}

void GlimsyGame::ActivateAllPlayers(bool on) {
    for (u32 i = 0; i < NumSeats(); ++i) {
        // A player without lives stays out even when everybody is switched on.
        mPlayers[i].mbActive = on && mPlayers[i].mLives > 0;
    }
}

u32 GlimsyGame::NumActivePlayers() const {
    u32 n = 0;
    for (u32 i = 0; i < NumSeats(); ++i) {
        n += mPlayers[i].mbActive ? 1 : 0;
    }
    return n;
}

u32 GlimsyGame::GetActivePlayersBitField() const {
    u32 bits = 0;
    for (u32 i = 0; i < NumSeats(); ++i) {
        // Bit i belongs to seat i, so seats 0 and 2 active give 5, the same layout as the seat
        // mask of ShowPlayerReady.
        bits |= mPlayers[i].mbActive ? 1u << i : 0u;
    }
    return bits;
}

u32 GlimsyGame::GetPlayerIndex(const GlimsyPlayer& player) const {
    for (u32 i = 0; i < kSeats; ++i) {
        // Compares addresses, so it works only for a reference into mPlayers; a copy of a player
        // gives 0.
        if (&mPlayers[i] == &player) {
            return i;
        }
    }
    return 0;
}

void GlimsyGame::ChangePlayer(u32 seat, const Callback0<void>& callback) {
    // Stored before the prompt is requested, because without a screen ShowPassThePad runs its
    // callback at once.
    mPassThePadCallback = callback;
    for (u32 i = 0; i < NumSeats(); ++i) {
        mPlayers[i].mbActive = i == seat;
    }
    const s32 controller = ControllerOf(seat);
    // With a single seat there is nobody to pass to: the seat is made active, no prompt appears
    // and the callback is only stored.
    if (NumSeats() > 1 && seat < kSeats) {
        if (ValidController(controller)) {
            mControllerPossession[controller] = static_cast<s32>(seat);
        }
        mFeInterface.ShowPassThePad(mCurrentPlayer, seat, MakeCallback(&GlimsyGame::PassThePadCallback, this));
    }
}

void GlimsyGame::PassThePadCallback(GlimsyGame* game) {
    // The prompt is removed before the caller's callback runs, so that callback may bring up a new
    // one.
    game->mFeInterface.HidePassThePad();
    game->mPassThePadCallback();
}

bool GlimsyGame::IsPassThePad() const {
    const u32 seats = NumSeats();
    for (u32 a = 0; a < seats; ++a) {
        for (u32 b = a + 1; b < seats; ++b) {
            // Two seats must share a real controller. AI and network seats all report -1, and
            // without the first test they would count as sharing one.
            if (ControllerOf(a) >= 0 && ControllerOf(a) == ControllerOf(b)) {
                return true;
            }
        }
    }
    return false;
}

bool GlimsyGame::IsVeriVuzadAvuzi() const {
    return NumSeats() == 1 && mpOptions != nullptr && mpOptions->scoreType == EScoreType_VeriVuzadAvuzi;
}

void GlimsyGame::UpdatePlayerLives() {
    for (u32 i = 0; i < NumSeats(); ++i) {
        mFeInterface.SetPlayerLives(i, mPlayers[i].mLives);
    }
}

void GlimsyGame::PlayerLoseLife(u32 seat) {
    if (seat >= kSeats) {
        return;
    }
    // Tested before the count goes down: 1 means this is the last life, so the seat's panel is
    // marked as out.
    if (mPlayers[seat].mLives == 1) {
        mFeInterface.SetPlayerEnabled(seat, false);
    }
    --mPlayers[seat].mLives;
    UpdatePlayerLives();
}

// [SECTION] Effects and world

void GlimsyGame::ScreenShake() {
    // The effect's name is bound on first use only; later shakes reuse the reference.
    if (!mEffectScreenShake.IsBound()) {
        mEffectScreenShake.Register("CameraShakeEffect");
    }
    if (Hybrid* entity = mEffectScreenShake.GetpHybrid()) {
        if (auto* effect = static_cast<PluginBrisa*>(gHybridManager.GetpPlugin(entity, ePLUGIN_BRISA))) {
            effect->TurnOn();
        }
    }
}

void GlimsyGame::SetGlimsyWorldVisible(bool visible) {
    if (mpGlimsy != nullptr) {
        mpGlimsy->ShowGlimsyWorld(visible);
    }
}

// [SECTION] Achievements

bool GlimsyGame::Achievements::IsActive() const { return !gGameShowManager.IsActive() && !gSinglePlayerGamesManager.IsActive(); }

void GlimsyGame::OnWinBlue(u32 seat, f32 seconds) {
    if (!mAchievements.IsActive()) {
        return;
    }
    // The time passed in includes the intro, so the intro's length is added to the limits. A
    // silhouette must be won within 2 seconds of play, other cards within 1.
    const f32 intro = GlimsyGameStateControllerBase::GAME_START_INTRO;
    if (mCurrentCardType == GlimsyCard::eSilhouette) {
        if (seconds < 2.0f + intro) {
            gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_4, static_cast<s32>(seat));
        }
    } else if (seconds < 1.0f + intro) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_5, static_cast<s32>(seat));
    }
}

void GlimsyGame::OnWinWordMatch(u32 seat, f32 seconds) {
    if (mAchievements.IsActive() && seconds < 10.0f + GlimsyGameStateControllerBase::GAME_START_INTRO) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_1, static_cast<s32>(seat));
    }
}

void GlimsyGame::OnBiddingResult(u32 seat) {
    if (!mAchievements.IsActive() || NumSeats() <= 1 || seat >= kSeats) {
        return;
    }
    for (u32 i = 0; i < kSeats; ++i) {
        if (i != seat) {
            // A win by one seat ends the others' runs, so the counter measures wins in a row and
            // not in total.
            mAchievements.mRedVotesWon[i] = 0;
        }
    }
    // The old value is compared before it goes up: three wins in a row see 0, 1 and 2, and the
    // third earns the award. A fourth sees 3 and does not repeat it.
    if (mAchievements.mRedVotesWon[seat]++ == 2) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_6, static_cast<s32>(seat));
    }
}

void GlimsyGame::OnEndGame(u32 winner) {
    const u32 seats = NumSeats();
    if (!mAchievements.IsActive() || seats <= 1 || winner >= seats) {
        return;
    }
    if (mCurrentGameMode == eGlimsyClassic) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_2, static_cast<s32>(winner));
    } else if (mCurrentGameMode == eGlimsyAdvanced) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_3, static_cast<s32>(winner));
    }
    bool othersScoreless = true;
    for (u32 i = 0; i < seats; ++i) {
        // Both score and cards must be zero, so an opponent who collected a card without points
        // still prevents the award.
        if (i != winner && (mPlayers[i].m_Score != 0 || mPlayers[i].mCardCount != 0)) {
            othersScoreless = false;
        }
    }
    if (othersScoreless) {
        gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_7, static_cast<s32>(winner));
    }
    for (u32 i = 0; i < seats; ++i) {
        if (GlimsyStats* stats = gStatsManager.GetGlimsyStats(static_cast<s32>(i))) {
            // This game is counted before the total is tested, so a fifteenth win is rewarded at
            // the end of the game that brought it.
            stats->OnGamePlayed(i == winner);
            if (stats->mGamesWon == 15) {
                gAchievementManager.Achieved(AchievementManager::eAchievementId_Glimsy_8, static_cast<s32>(i));
            }
        }
    }
}

// [SECTION] Hints

void GlimsyGame::Hints::Reset() {
    m_PointAndSelectTimer.CountDownSeconds(2.0f);
    m_MoveTileTimer.CountDownSeconds(10.0f);
    m_CameraTileMoved = false;
}

// Returns a text key, or null for a type without a hint. The key can depend on the mode and on the
// number of seats, not just on the card.
const char* GlimsyGame::Hints::HintKey(GlimsyCard::CardType type) const {
    const GlimsyGameMode mode = m_Owner != nullptr ? m_Owner->mCurrentGameMode : eGlimsyClassic;
    switch (type) {
        case GlimsyCard::eFindItFirst:
            return mode == eMemoryMatch || mode == eGlimsyAdvanced ? "$GlimsyHUDInstructionMemoryMatchCard"
                                                                   : "$GlimsyHUDInstructionBlueCard";
        case GlimsyCard::eWordMatch:
            return "$GlimsyHUDInstructionYellowCard";
        case GlimsyCard::eSilhouette:
            return "$GlimsyHUDInstructionOrangeCard";
        case GlimsyCard::eSoundsLike:
            return "$GlimsyHUDInstructionPurpleCard";
        case GlimsyCard::eOutbid:
            return m_Owner != nullptr && m_Owner->NumSeats() == 1 ? "$GlimsyHUDInstructionRedCardSinglePlayer"
                                                                  : "$GlimsyHUDInstructionRedGreenCard";
        default:
            return nullptr;
    }
}

void GlimsyGame::Hints::OnShowCard(GlimsyCard::CardType type) {
    if (Morwel::Framework::CommandLine::GetSingleton().FindOption("nohints")) {
        return;
    }
    // In the card countdown a hint is taken only behind closed doors; once they are open the last
    // one stays. Without a HUD the doors count as open, so none is recorded.
    if (m_Owner != nullptr && m_Owner->mCurrentGameMode == eCardCountdown && m_Owner->mFeInterface.AreDoorsOpen()) {
        return;
    }
    m_LastShown = HintKey(type);
}
