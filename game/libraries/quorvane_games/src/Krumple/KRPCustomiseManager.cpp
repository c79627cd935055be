/*
 * Runs the screen where the player dresses the mascot, as a state machine stepped once per Update.
 * RunState holds the steps; a step that ends a shared sequence calls Continue, which goes to
 * mNextState or to idle, so mNextState is set before such a sequence is entered. Models are taken
 * off the mascot before their streams are unloaded, and later states poll until streaming has
 * finished. Loading, installing the saved outfit, editing, swapping gender, going back to a stored
 * outfit and leaving are chains of these states. Theme music and animations follow from whether
 * mCharacter's parts share one theme.
 */
#include "Krumple/KRPCustomiseManager.h"

#include <cmath>
#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "Common/ELFHASH.h"
#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "DPR/AchievementManager.h"
#include "DPR/DPR.h"
#include "DPR/GamePod.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/GuiComponents.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeMessageBoxKrpInformation.h"
#include "Jukebox/QuorvaneMusicPlayer.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneRailCamera.h"
#include "StreamManager.h"
#include "Wii/Pointer.h"
#include "audio/AudioHelper.h"
#include "audio/CCTAudioManager.h"
#include "game_timer/GameTimer.h"
#include "hybrid_system/Hybrid.h"
#include "hybrids/scripts/HybridScriptBase.h"
#include "input/InputManager.h"
#include "presentation/AnimManager/AnimManager.h"

cKRPCustomiseManager gKRPCustomiseManager;
SaveDataArray<cKRPCustomiseManager_SaveData> gcKRPCustomiseManager_SaveData;

namespace {

// Static storage that no constructor sets up: no name, not looping, id 0.
constexpr KRP::AnimationState EmptyAnimation() {
    KRP::AnimationState state;
    state.isLooping = false;
    state.id = 0;
    return state;
}

}  // namespace

// constinit lets this compile only if no run-time set-up is needed, so the table is ready before
// static constructors run. ProcessThemeAnimations overwrites slot 0 with the current theme's idle
// animation.
constinit KRP::AnimationState gKRPCustomiseManagerAnimations[KRP::kIdleAnimationCount] = {
    EmptyAnimation(), EmptyAnimation(), EmptyAnimation(), EmptyAnimation(), EmptyAnimation(),
    EmptyAnimation(), EmptyAnimation(), EmptyAnimation(), EmptyAnimation(), EmptyAnimation(),
    EmptyAnimation(), EmptyAnimation(), EmptyAnimation(), EmptyAnimation(), EmptyAnimation(),
};

// The first twelve rows are in body part type order and are indexed by type in
// KRPAssetUnloadedCallback. The theme, enter and exit names that follow are not part types, so a
// new part type has to go in before them.
const char* const KRPAnimationsNames[15] = {
    "cs_krp_select_mouth_01",  "cs_krp_select_nose_01",   "cs_krp_select_hat_01",   "cs_krp_select_eyebrows_01",
    "cs_krp_select_eyes_01",   "cs_krp_select_lt_ear_01", "cs_krp_select_rt_ear_01", "cs_krp_select_body_01",
    "cs_krp_select_lt_arm_01", "cs_krp_select_rt_arm_01", "cs_krp_select_lt_leg_01", "cs_krp_select_rt_leg_01",
    "cs_krp_select_theme_01",  "cs_krp_enter_01",         "cs_krp_exit_01",
};

// [SECTION] Save record

void cKRPCustomiseManager_SaveData::Serialise(OutputStream& out) const {
    // Big-endian and packed: the ids take four bytes each, the gender two bytes at kBodyParts * 4,
    // and the points four bytes right after it. Deserialise reads the same offsets, so the two
    // must change together.
    unsigned char bytes[kSerialisedSize];
    for (u32 i = 0; i < kBodyParts; ++i) {
        Zeph::Endian::big_put(bytes + i * 4, static_cast<u32>(mBodyPartIds[i]), 4);
    }
    Zeph::Endian::big_put(bytes + kBodyParts * 4, mSelectedGender, 2);
    Zeph::Endian::big_put(bytes + kBodyParts * 4 + 2, static_cast<u32>(mLastShownKrumplePoints), 4);
    out.Write(bytes, static_cast<s32>(kSerialisedSize));
}

bool cKRPCustomiseManager_SaveData::Deserialise(InputStream& in) {
    unsigned char bytes[kSerialisedSize];
    // A short read is refused before any field is written, so the record keeps what it held.
    if (in.Read(bytes, static_cast<s32>(kSerialisedSize)) != static_cast<s32>(kSerialisedSize)) {
        PlatformTrace("cKRPCustomiseManager_SaveData::Deserialise - WARNING profile %d: the stream does not hold the whole %u-byte record\n",
                      mProfileIndex, kSerialisedSize);
        return false;
    }
    for (u32 i = 0; i < kBodyParts; ++i) {
        const s32 id = static_cast<s32>(Zeph::Endian::big_get(bytes + i * 4, 4));
        // A negative id becomes 0, which stands for the gender's default part.
        mBodyPartIds[i] = id < 0 ? 0 : id;
    }
    const u16 gender = static_cast<u16>(Zeph::Endian::big_get(bytes + kBodyParts * 4, 2));
    // Anything but the female value counts as male, so a stored 7 loads as 0.
    mSelectedGender = gender == eKRPGender_Female ? static_cast<u16>(eKRPGender_Female) : static_cast<u16>(eKRPGender_Male);
    mLastShownKrumplePoints = static_cast<s32>(Zeph::Endian::big_get(bytes + kBodyParts * 4 + 2, 4));
    return true;
}

void cKRPCustomiseManager_SaveData::SetDefaults() {
    for (s32& id : mBodyPartIds) {
        id = 0;
    }
    mSelectedGender = 0;
    mLastShownKrumplePoints = 0;
}

void cKRPCustomiseManager_SaveData::SetBodyPartsArray(const s32* ids) {
    for (u32 i = 0; i < kBodyParts; ++i) {
        mBodyPartIds[i] = ids[i];
    }
}

void cKRPCustomiseManager_SaveData::GetBodyPartsArray(s32* ids) const {
    for (u32 i = 0; i < kBodyParts; ++i) {
        ids[i] = mBodyPartIds[i];
    }
}

cKRPCustomiseManager_SaveData* cKRPCustomiseManager_SaveData::Get(s32 seat) { return gcKRPCustomiseManager_SaveData.GetByPlayer(seat); }

cKRPCustomiseManager_SaveData* cKRPCustomiseManager_SaveData::GetByProfile(s32 profile) {
    return gcKRPCustomiseManager_SaveData.GetByProfile(profile);
}

// [SECTION] Helpers

namespace {

constexpr const char* kStartPosition = "KRPCustomiseStartPosition";
constexpr const char* kMainMenuCamera = "Camera_KRPCustomiseMainMenu";

cKRPBodyPart* PartById(cKRPAssetManager& assets, s32 id) {
    return static_cast<cKRPBodyPart*>(assets.FindAsset(eKRPAssetType_BodyPart, id));
}

cKRPTheme* ThemeById(const cKRPAssetManager& assets, s32 id) {
    return static_cast<cKRPTheme*>(assets.FindAsset(eKRPAssetType_Theme, id));
}

QuorvaneMusic::cQuorvaneMusicPlayer* Music() { return QuorvaneMusic::cQuorvaneMusicPlayer::Instance(); }

void Snapshot(const char* name) { audio::helper::SetSnapshot(audio::helper::MakeHash(name), 500); }

void PlayAndSwitchOn(HybridRef& reference, const cMatrix& matrix) {
    Hybrid* entity = reference.GetpHybrid();
    if (entity == nullptr) {
        return;
    }
    entity->mPosition = matrix;
    cHybridScriptBase::SetOn(reference, true);
    cHybridScriptBase::SetBrisaEffectOn(reference, true);
}

// The matrix moved `distance` along the start position's z axis, when that entity exists.
void MoveAlongStart(const HybridRef& start, f32 distance, cMatrix& matrix) {
    // The direction comes from the start position and not from the mascot, so a mascot turned by
    // RotateKRP does not change which way the effect is shifted.
    if (const Hybrid* entity = start.GetpHybrid()) {
        const cVector& z = entity->mPosition.GetAxisZ();
        const cVector& at = matrix.GetAxisW();
        matrix.SetAxisW(cVector(at.x + z.x * distance, at.y + z.y * distance, at.z + z.z * distance, 1.0f));
    }
}

}  // namespace

u32 cKRPCustomiseManager::Now() { return GameTimer::Now(); }

bool cKRPCustomiseManager::Playing() { return gKrumple.mState == KRP::ePLAYING_ANIM; }

// Also true when nothing is playing, so a state waiting for a point in an animation moves on if
// the animation has ended already.
bool cKRPCustomiseManager::Past(f32 proportion) { return !Playing() || gKrumple.GetProportionOfCurAnimationElapsed() > proportion; }

// False without a camera, which lets the states that wait for a camera clip, 11 and 20, pass
// straight on.
bool cKRPCustomiseManager::CameraPlaysAnimation() const {
    return m_Camera != nullptr && m_Camera->m_CameraActive && m_Camera->m_Blending == QuorvaneRailCamera::e_ANIM;
}

void cKRPCustomiseManager::CameraChange(const char* shot, f32 seconds) const {
    if (m_Camera != nullptr) {
        m_Camera->ChangeCamera(shot, seconds);
    }
}

// Copies the outfit's gender into a static of the audio manager, which does not follow mCharacter
// by itself, so this has to be called after a change of gender.
void cKRPCustomiseManager::SetAudioGender() const {
    CCTAudioManager::mKRPGender = mCharacter.GetGender() == eKRPGender_Female ? 1 : 0;
}

// [SECTION] Hub subsystem and flows

cKRPCustomiseManager::cKRPCustomiseManager() = default;

// The order matters. From idle, the asset flow takes state 2 and the install request is queued as
// mNextState 5, so the saved outfit is installed after the parts it names exist.
void cKRPCustomiseManager::Load() {
    if (!mbAssetsLoaded) {
        BeginLoadAssetStreamFlow();
    }
    BeginInstallSaveGameFlow();
}

void cKRPCustomiseManager::Activate() {
    BeginEditorFlow();
    // BeginEditorFlow only sets a state, so mCharacter is still the outfit the player came in with
    // when this snapshot is taken.
    mStoredCharacter_Main.copy(mCharacter);
    SetGUIPointerActive(false);
    const u32 controller = InputManager::GetActiveControllerIndex();
    if (controller < Wii::Pointer::kControllers) {
        Wii::gPointer.SetActivePointer(controller);
        Wii::gPointer.SetPadPlayer(controller, 0);
    }
}

void cKRPCustomiseManager::Deactivate() {
    HubStreams().Unload(StreamManager::eGAME, nullptr, 0);
    HubStreams().Unload(StreamManager::eGAMESHOW, nullptr, 0);
    SetGUIPointerActive(true);
}

// A request made while busy waits in the single mNextState slot; if that is taken, the request is
// dropped.
void cKRPCustomiseManager::StartFlow(u32 state) {
    if (mState == kIdle) {
        mState = state;
    } else if (mNextState == 0) {
        mNextState = state;
    }
}

void cKRPCustomiseManager::BeginEditorFlow() { StartFlow(8); }

void cKRPCustomiseManager::BeginInstallSaveGameFlow() { StartFlow(5); }

void cKRPCustomiseManager::BeginLoadAssetStreamFlow() {
    if (mState == 2 || mState == 3) {
        return;
    }
    if (mState == kIdle) {
        if (mNextState == 0) {
            mState = 2;
        }
        return;
    }
    // Loading the assets cuts in: the interrupted state moves to mNextState, and Continue returns
    // to it from state 3. State 6, for example, becomes next 6 while state 2 runs.
    mNextState = mState;
    mState = 2;
}

// Enters the editor chain past the exit animation and the camera clip. State 8 is also where the
// data stream is requested, so on this path it must be requested separately, or state 12 keeps
// waiting.
void cKRPCustomiseManager::StartFromGame() { mState = 9; }

void cKRPCustomiseManager::LoadDataStream() {
    if (!HubStreams().IsLoading(StreamManager::eGAMESHOW, kDataStream, 0) && !HubStreams().IsLoaded(StreamManager::eGAMESHOW, kDataStream, 0)) {
        HubStreams().Load(StreamManager::eGAMESHOW, kDataStream, 0, nullptr);
    }
}

// States 5 and 6 install the saved outfit, and a queued 5 means that this is still to come; in
// both cases the parts now loaded may belong to an older outfit, so the answer is false.
bool cKRPCustomiseManager::IsLoaded() const {
    return mbAssetsLoaded && (mState < 4 || mState > 7) && mNextState != 5 &&
           GetCharacterLoadState() == eKRPAssetLoadingResult_Loaded;
}

void cKRPCustomiseManager::Continue() {
    mState = mNextState != 0 ? mNextState : kIdle;
    mNextState = 0;
}

void cKRPCustomiseManager::Update() {
    const u32 now = Now();
    mTimedCallback.Update(now);
    UpdateThemeSting(now);
    const u32 before = mState;
    RunState();
    if (mState != before) {
        PlatformTrace("KRPCustomise: state %u -> %u (next %u)\n", before, mState, mNextState);
    }
    if (mState > 8) {
        ProcessButtons();
        ProcessThemeAnimations();
    }
}

void cKRPCustomiseManager::RunState() {
    // Sampled before the switch, so a state that resolves the outfit sees the result from the next
    // update on.
    const bool outfitLoaded = GetCharacterLoadState() == eKRPAssetLoadingResult_Loaded;
    switch (mState) {
        case 2:
            mAssetManager.LoadThemeAssets(nullptr);
            mState = 3;
            break;
        case 3:
            if (mAssetManager.IsThemeAssetStreamLoaded()) {
                mbAssetsLoaded = true;
                // Lock state lives in the parts, so this has to wait until the theme records have
                // become parts. Rows that are no longer locked and carry the group type open their
                // lock group.
                if (const AchievementManager_SaveData* record = gAchievementManager_SaveData.GetByProfile(-1)) {
                    for (u32 row = 0; row < AchievementManager::kAchievements; ++row) {
                        const AchievementManager::Achievement& achievement = AchievementManager::s_Achievements[row];
                        if (record->m_Locked[row] == 0 && (achievement.mType & AchievementManager::kTypeKrpGroup) != 0) {
                            mAssetManager.SetLockedGroupState(achievement.mKrpGroupUnlockIdReward, false);
                        }
                    }
                }
                Continue();
            }
            break;
        case 5:
            InstallSaveData();
            mState = 6;
            break;
        case 6:
            if (outfitLoaded) {
                Continue();
            }
            break;
        case 8:
            gKrumple.PlayAnimation("gs_krp_exit_01", true, false);
            LoadDataStream();
            mState = 10;
            break;
        case 10:
            if (Past(0.8f)) {
                if (m_Camera != nullptr) {
                    if (AnimAssetClient* animation = g_AnimManager.GetAnimData("fe_gsw_ct_cam_06")) {
                        m_Camera->StartPlayingAnimFile(animation, true);
                    }
                }
                mState = 9;
            }
            break;
        case 9:
            // Kept for state 22, which restores it on leaving, and as the fallback of
            // CustomisePlayThemeMusic when a theme has no playlist.
            mpDefaultPlaylist = Music()->m_pActivePlaylist;
            mPartsAreAllInSameTheme = false;
            mCharacter.UnAttachAllParts();
            mAssetManager.UnloadIndividualStreams();
            mState = 12;
            break;
        case 12:
            // The bulk stream holds all parts of a gender, so it waits until the separately
            // streamed parts are gone. Parts loaded in other ways do not count here, hence the
            // false.
            if (HubStreams().IsLoaded(StreamManager::eGAMESHOW, kDataStream, 0) && mAssetManager.AreAllIndividualStreamsUnloaded() &&
                mCharacter.AreAllBodyPartsUnloaded(false)) {
                mAssetManager.LoadBulkAssetStream(mCharacter.GetGender());
                mState = 11;
            }
            break;
        case 11:
            if (!CameraPlaysAnimation()) {
                mState = 13;
            }
            break;
        case 13:
            if (mAssetManager.IsBulkAssetStreamLoaded()) {
                mCharacter.ResolveAllParts(false);
                CheckForThemeAnimationChange();
                mState = 14;
            }
            break;
        case 14:
            SetupObjects();
            SetGUIPointerActive(true);
            gKrumple.PlayAnimation("cs_krp_enter_01", false, false);
            mState = kMenus;
            SetupMainMenuScreen();
            break;
        case 16:
            if (AutoRotateKRP_Update()) {
                Continue();
            }
            break;
        case 17:
            if (outfitLoaded && !Playing()) {
                End();
            }
            break;
        case 18:
            if (Past(0.5f)) {
                // Half way through the exit animation the mascot is switched off, then undressed,
                // then the streams are dropped. The models must be off the entity before the
                // memory behind them goes.
                gKrumple.SetOn(false);
                mCharacter.UnAttachAllParts();
                mAssetManager.UnloadIndividualStreams();
                mAssetManager.UnloadBulkAssetStream();
                mState = 19;
            }
            break;
        case 19:
            // Here anyLoad is true, since the bulk stream's parts have to be gone as well.
            // InstallSaveData then dresses the mascot from the save record, so changes not stored
            // there do not survive leaving.
            if (!mAssetManager.IsBulkAssetStreamLoaded() && mAssetManager.AreAllIndividualStreamsUnloaded() &&
                mCharacter.AreAllBodyPartsUnloaded(true)) {
                InstallSaveData();
                mState = 22;
            }
            break;
        case 22:
            CloseScreen();
            mCurrentScreenType = eCurrentScreenType_None;
            if (mpDefaultPlaylist != nullptr && mpDefaultPlaylist != Music()->m_pActivePlaylist) {
                Music()->SetActivePlaylist(mpDefaultPlaylist);
                Music()->UnPause();
            }
            if (m_Camera != nullptr) {
                if (AnimAssetClient* animation = g_AnimManager.GetAnimData("fe_ct_gsw_cam_07")) {
                    m_Camera->StartPlayingAnimFile(animation, false);
                }
            }
            mState = 21;
            break;
        case 21:
            if (outfitLoaded && !Playing()) {
                mState = 20;
            }
            break;
        case 20:
            if (!CameraPlaysAnimation()) {
                // CleanObjects switches the mascot off and gives it the pod's idle animations
                // back, so it has to come before the block that switches it on again at the
                // identity position.
                CleanObjects();
                if (gKrumple.mState == KRP::eOFF) {
                    gKrumple.SetOn(true);
                    cMatrix identity;
                    identity.BuildIdentity();
                    gKrumple.SetPositionWithCut(identity);
                    gKrumple.PlayAnimation("gs_krp_enter_02", false, false);
                }
                mState = 42;
            }
            break;
        case 42:
            if (DPR* hub = DPR::GetHub()) {
                hub->ChangeState(DPR::e_GAME_POD);
            }
            mState = kIdle;
            break;
        case 23:
            mCharacter.UnAttachAllParts();
            mAssetManager.UnloadIndividualStreams();
            mState = 24;
            break;
        case 24:
            // Evaluated left to right, so the bulk load is asked for after the single parts are
            // gone, and again on each update until it is accepted.
            if (mAssetManager.AreAllIndividualStreamsUnloaded() && mCharacter.AreAllBodyPartsUnloaded(false) &&
                mAssetManager.LoadBulkAssetStream(mBulkGenderToLoad)) {
                mState = 25;
            }
            break;
        case 25:
            if (mAssetManager.IsBulkAssetStreamLoaded()) {
                Continue();
            }
            break;
        case 26:
            gKrumple.PlayAnimation("cs_krp_exit_01", false, false);
            mState = 27;
            break;
        case 27:
            if (Past(0.5f)) {
                gKrumple.SetOn(false);
                SwapGender();
                mCharacter.SetGender(mSelectedGender);
                SetAudioGender();
                mBulkGenderToLoad = mSelectedGender;
                // States 23 to 25 form a shared sequence that ends in Continue, so 28 is queued
                // first as the place to return to. State 38 uses the same sequence with 39.
                mNextState = 28;
                mState = 23;
            }
            break;
        case 28:
            mCharacter.ResolveAllParts(false);
            mNextState = 31;
            mState = 29;
            break;
        case 29:
            if (outfitLoaded) {
                gKrumple.SetOn(true);
                gKrumple.PlayAnimation("cs_krp_enter_01", false, false);
                Continue();
            }
            break;
        case 31:
            if (!Playing()) {
                // The settled outfit of the new gender becomes the undo baseline, since the old
                // one's parts belong to the other gender's stream.
                mStoredCharacter_UndoButton.copy(mCharacter);
                mState = kMenus;
                SetupCustomiseScreen();
                CheckForThemeAnimationChange();
            }
            break;
        case 32:
            UndoButtonActive(false);
            // Without callbacks, removing the old parts does not start an animation and effect for
            // each of them; the whole change is covered by one animation and PlayChangeAllEffect.
            // State 34 sets them again.
            ClearCharacterAttachmentCallbacks();
            gKrumple.PlayAnimation("cs_krp_select_theme_01", true, false);
            PlayChangeAllEffect();
            mState = 33;
            break;
        case 33:
            // The swap waits for frame 40 and uses >=, since an update need not land on that frame
            // exactly.
            if (gKrumple.GetCurrentAnimationFrame() >= 40.0f) {
                mCharacter.ResolveAllParts(false);
                CustomiseChangeAll_UpdateScreenButtons();
                mState = 34;
            }
            break;
        case 34:
            if (!Playing()) {
                UndoButtonActive(true);
                SetCharacterAttachmentCallbacks();
                Continue();
            }
            break;
        case 35: {
            // Read before the assignment, which overwrites the gender.
            const eKRPGender before = mCharacter.GetGender();
            mCharacter = mStoredCharacter_SubMenu;
            // With the same gender the bulk stream already has the parts, and the outfit changes
            // in place through 32 to 34. Otherwise the mascot turns to the start facing if needed,
            // leaves, and comes back after the other gender's stream has loaded: 16, 37, 38, 23 to
            // 25, 39, 29, 36.
            if (mCharacter.GetGender() == before) {
                mNextState = 36;
                mState = 32;
            } else {
                ClearCharacterAttachmentCallbacks();
                if (AutoRotateKRP_Start()) {
                    mNextState = 37;
                    mState = 16;
                } else {
                    mState = 37;
                }
            }
            break;
        }
        case 36:
            if (outfitLoaded && !mResolvingParts) {
                CheckForThemeAnimationChange();
                mState = kMenus;
                SetupMainMenuScreen();
            }
            break;
        case 37:
            CameraChange(kMainMenuCamera, 1.0f);
            gKrumple.PlayAnimation("cs_krp_exit_01", false, false);
            mState = 38;
            break;
        case 38:
            if (Past(0.5f)) {
                gKrumple.SetOn(false);
                mBulkGenderToLoad = mCharacter.GetGender();
                SetAudioGender();
                mNextState = 39;
                mState = 23;
            }
            break;
        case 39:
            mCharacter.ResolveAllParts(false);
            mNextState = 36;
            mState = 29;
            break;
        default:
            // 1 (idle), 15 (the menus) and the unused numbers.
            break;
    }
}

void cKRPCustomiseManager::End() {
    gKrumple.PlayAnimation("cs_krp_exit_01", true, false);
    mState = 18;
    SetGUIPointerActive(false);
}

void cKRPCustomiseManager::SetupObjects() {
    gKrumple.SetOn(true);
    mKrpStartPositionHybridRef.Register(kStartPosition);
    if (const Hybrid* start = mKrpStartPositionHybridRef.GetpHybrid()) {
        gKrumple.SetPositionWithCut(start->mPosition);
    } else {
        cMatrix identity;
        identity.BuildIdentity();
        gKrumple.SetPositionWithCut(identity);
    }
    gKrumple.SetIdleAnimations(gKRPCustomiseManagerAnimations);
    static constexpr const char* kMalePart[3] = {"M_KRPHidePartEffect", "M_KRPHidePartEffect1", "M_KRPHidePartEffect2"};
    static constexpr const char* kFemalePart[3] = {"F_KRPHidePartEffect", "F_KRPHidePartEffect1", "F_KRPHidePartEffect2"};
    static constexpr const char* kMaleBody[3] = {"M_KRPHideBodyEffect1", "M_KRPHideBodyEffect2", "M_KRPHideBodyEffect3"};
    static constexpr const char* kFemaleBody[3] = {"F_KRPHideBodyEffect1", "F_KRPHideBodyEffect2", "F_KRPHideBodyEffect3"};
    for (u32 i = 0; i < 3; ++i) {
        mMaleSwapPartEffectHybridRef[i].Register(kMalePart[i]);
        mFemaleSwapPartEffectHybridRef[i].Register(kFemalePart[i]);
        mMaleSwapBodyEffectHybridRef[i].Register(kMaleBody[i]);
        mFemaleSwapBodyEffectHybridRef[i].Register(kFemaleBody[i]);
    }
    mSwapAllEffectHybridRef[0].Register("M_KRPSpinEffect");
    mSwapAllEffectHybridRef[1].Register("M_KRPSpinEffect1");
    mFemaleSwapPartEffectId = mMaleSwapPartEffectId = mMaleSwapBodyEffectId = mFemaleSwapBodyEffectId = mSwapAllEffectId = 0;
}

void cKRPCustomiseManager::CleanObjects() {
    gKrumple.SetOn(false);
    gKrumple.SetIdleAnimations(gGamePodIdleAnimations);
    // The lambda captures nothing, so it converts to the plain function pointer the visitor takes.
    // A handle added to SetupObjects must be added to the visitor too, or it stays registered.
    VisitHandlesForTests([](HybridRef& reference) { reference.UnRegister(); });
}

void cKRPCustomiseManager::VisitHandlesForTests(void (*visit)(HybridRef&)) {
    visit(mKrpStartPositionHybridRef);
    for (u32 i = 0; i < 3; ++i) {
        visit(mMaleSwapPartEffectHybridRef[i]);
        visit(mFemaleSwapPartEffectHybridRef[i]);
        visit(mMaleSwapBodyEffectHybridRef[i]);
        visit(mFemaleSwapBodyEffectHybridRef[i]);
    }
    visit(mSwapAllEffectHybridRef[0]);
    visit(mSwapAllEffectHybridRef[1]);
}

// [SECTION] Outfit services

void cKRPCustomiseManager::InstallSaveData() {
    const cKRPCustomiseManager_SaveData* record = cKRPCustomiseManager_SaveData::Get(-1);
    if (record == nullptr) {
        return;
    }
    // The gender goes first, because SetBodyPartId replaces an unknown or zero id with the default
    // part of the current gender.
    mCharacter.SetGender(record->mSelectedGender == eKRPGender_Female ? eKRPGender_Female : eKRPGender_Male);
    for (u32 type = 0; type < cKRPCustomiseManager_SaveData::kBodyParts; ++type) {
        mCharacter.SetBodyPartId(static_cast<eKRPBodyPartType>(type), record->mBodyPartIds[type]);
    }
    mCharacter.ResolveAllParts(false);
    SetAudioGender();
}

void cKRPCustomiseManager::InstallThemeByName(const char* name) {
    cKRPTheme* theme = name != nullptr ? ThemeById(mAssetManager, static_cast<s32>(ELFHASH::BuildHash(name))) : nullptr;
    if (theme == nullptr) {
        return;
    }
    mAssetManager.SetLoadingToIndividualStreams(true);
    mCharacter.ResetBodyParts();
    for (const s32 id : theme->mAssets) {
        mCharacter.SetBodyPartId(PartById(mAssetManager, id));
    }
    mCharacter.ResolveAllParts(false);
    mCharacter.SetGender(theme->GetGender());
    SetAudioGender();
}

void cKRPCustomiseManager::UnInstallCharacter() {
    mCharacter.UnAttachAllParts();
    mAssetManager.UnloadIndividualStreams();
}

bool cKRPCustomiseManager::IsCharacterUnloaded() const {
    return mAssetManager.AreAllIndividualStreamsUnloaded() && mCharacter.AreAllBodyPartsUnloaded(true);
}

// Tries the shared theme, then the gender's default theme, then a fixed name. The pointer belongs
// to the theme's own string or to a literal, so the caller must not free it or keep it beyond the
// theme.
const char* cKRPCustomiseManager::GetKrpWinAnimations() const {
    const s32 shared = mCharacter.AreAllBodyPartsInSameTheme();
    if (const cKRPTheme* theme = shared != 0 ? ThemeById(mAssetManager, shared) : nullptr) {
        return theme->GetAnimWinIdleName();
    }
    if (const cKRPTheme* fallback = mAssetManager.GetDefaultTheme(mCharacter.GetGender())) {
        return fallback->GetAnimWinIdleName();
    }
    return "Generic_Win";
}

// [SECTION] Turning and effects

void cKRPCustomiseManager::RotateKRP(f32 angle) {
    Hybrid* entity = gKrumple.GetHybrid();
    if (entity == nullptr) {
        return;
    }
    cMatrix rotation;
    rotation.BuildRotateY(angle);
    // With the rotation on the left it acts in the mascot's own space, so the mascot turns about
    // its own y axis and stays where it is; the other order would swing it around the world's
    // origin.
    entity->mPosition = rotation * entity->mPosition;
}

bool cKRPCustomiseManager::AutoRotateKRP_Start() {
    const Hybrid* start = mKrpStartPositionHybridRef.GetpHybrid();
    const Hybrid* mascot = gKrumple.GetHybrid();
    if (start == nullptr || mascot == nullptr) {
        return false;
    }
    const cVector& a = mascot->mPosition.GetAxisZ();
    const cVector& b = start->mPosition.GetAxisZ();
    const f32 dot = a.x * b.x + a.y * b.y + a.z * b.z;
    // Compares the two z axes, which are taken to be of unit length. The limit is a dot product of
    // 0.9, about 26 degrees: at 20 degrees 1 - 0.94 = 0.06 means no turn, at 90 degrees 1 - 0 = 1
    // starts one. The + 0.0 in the trace turns a negative zero into 0.
    if (1.0f - dot > 0.1f) {
        // The facings as turns about the y axis from +z.
        PlatformTrace("KRPCustomise: turning the mascot from %.4f to %.4f\n", static_cast<double>(std::atan2(-a.x, a.z)) + 0.0,
                      static_cast<double>(std::atan2(-b.x, b.z)) + 0.0);
        mRequiresAutoRotate = true;
        mAutoRotateWeight = 0.0f;
        mAutoRotateSpeed = 1.5f;
        mAutoRotateStartAng.FromMatrix(mascot->mPosition);
        mAutoRotateEndAng.FromMatrix(start->mPosition);
        mAutoRotateStarted = false;
        return true;
    }
    return false;
}

bool cKRPCustomiseManager::AutoRotateKRP_Update() {
    const Hybrid* start = mKrpStartPositionHybridRef.GetpHybrid();
    Hybrid* mascot = gKrumple.GetHybrid();
    if (start == nullptr || mascot == nullptr) {
        // Nothing left to turn: the turn is over.
        mAutoRotateStarted = false;
        return true;
    }
    const u32 now = Now();
    // The first update after a start counts as zero elapsed time, so the turn begins at weight 0
    // whatever mAutoRotateLastTicks still holds. At speed 1.5, an update 200 ms later adds 0.3,
    // and the turn takes about 0.67 seconds.
    const f32 elapsed = mAutoRotateStarted ? static_cast<f32>(now - mAutoRotateLastTicks) / 1000.0f : 0.0f;
    mAutoRotateStarted = true;
    mAutoRotateLastTicks = now;
    mAutoRotateWeight += mAutoRotateSpeed * elapsed;
    if (mAutoRotateWeight > 1.0f) {
        // The clamp keeps Slerp inside its range and makes the exact comparison with 1.0f below
        // come true.
        mAutoRotateWeight = 1.0f;
    }
    cQuat turn;
    turn.Slerp(mAutoRotateStartAng, mAutoRotateEndAng, mAutoRotateWeight);
    cMatrix matrix;
    turn.ToMatrix(matrix);
    matrix.SetAxisW(start->mPosition.GetAxisW());
    mascot->mPosition = matrix;
    if (mAutoRotateWeight == 1.0f) {
        mAutoRotateStarted = false;
        return true;
    }
    return false;
}

void cKRPCustomiseManager::PlayBodyPartChangeEffect(const cKRPBodyPart* part) {
    if (part == nullptr) {
        return;
    }
    cMatrix matrix;
    cKRPCustomCharacter::GetJointMatrix(static_cast<u32>(part->mBodyPartType), matrix);
    MoveAlongStart(mKrpStartPositionHybridRef, 5.0f, matrix);
    const bool male = part->GetGender() == eKRPGender_Male;
    const bool body = part->mBodyPartType == eBodyPartType_Body;
    HybridRef* references = male ? (body ? mMaleSwapBodyEffectHybridRef : mMaleSwapPartEffectHybridRef)
                                 : (body ? mFemaleSwapBodyEffectHybridRef : mFemaleSwapPartEffectHybridRef);
    u32& next = male ? (body ? mMaleSwapBodyEffectId : mMaleSwapPartEffectId) : (body ? mFemaleSwapBodyEffectId : mFemaleSwapPartEffectId);
    PlayAndSwitchOn(references[next], matrix);
    // Three effects per set are used in turn, 0, 1, 2, 0, so that quick changes do not cut short
    // an effect that is still playing. The number must match the array size.
    next = (next + 1) % 3;
}

void cKRPCustomiseManager::PlayChangeAllEffect() {
    HybridRef& reference = mSwapAllEffectHybridRef[mSwapAllEffectId];
    if (reference.GetpHybrid() != nullptr) {
        cMatrix matrix;
        // Images is not a worn part; its row in the joint tables gives the root with offset (0,
        // 8.53, 0), used for the effect on the whole figure.
        cKRPCustomCharacter::GetJointMatrix(eBodyPartType_Images, matrix);
        MoveAlongStart(mKrpStartPositionHybridRef, 10.0f, matrix);
        PlayAndSwitchOn(reference, matrix);
    }
    mSwapAllEffectId = (mSwapAllEffectId + 1) % 2;
}

// [SECTION] Theme presentation

void cKRPCustomiseManager::CheckForThemeAnimationChange() {
    const s32 shared = mCharacter.AreAllBodyPartsInSameTheme();
    if (cKRPTheme* theme = shared != 0 ? ThemeById(mAssetManager, shared) : nullptr) {
        CustomisePlayThemeMusic(shared);
        RequestThemeAnimations(theme);
        mPartsAreAllInSameTheme = true;
        return;
    }
    // Mixed outfits get the default theme's music and animations on every call.
    // CustomiseChangeAll_ResolvePartsIteration differs: it does so just when the outfit was in one
    // theme before.
    mPartsAreAllInSameTheme = false;
    cKRPTheme* fallback = mAssetManager.GetDefaultTheme(mCharacter.GetGender());
    CustomisePlayThemeMusic(fallback != nullptr ? fallback->mId : 0);
    RequestThemeAnimations(fallback);
}

// Holds a single pending request: ProcessThemeAnimations plays it once the mascot is free, and a
// newer request before then replaces it. A null theme is allowed and plays nothing.
void cKRPCustomiseManager::RequestThemeAnimations(cKRPTheme* theme) {
    mAnimationTheme = theme;
    mPlayThemeAnimation = true;
}

void cKRPCustomiseManager::ProcessThemeAnimations() {
    if (!mPlayThemeAnimation || Playing()) {
        return;
    }
    if (const cKRPTheme* theme = mAnimationTheme) {
        if (theme->GetAnimWinName()[0] != '\0') {
            gKrumple.PlayAnimation(theme->GetAnimWinName(), true, false);
        }
        if (theme->GetAnimIdleName()[0] != '\0') {
            // Slot 0 belongs to the theme. A theme with no idle name, or no theme, leaves the
            // earlier entry in place.
            gKRPCustomiseManagerAnimations[0].name = theme->GetAnimIdleName();
            gKRPCustomiseManagerAnimations[0].id = -1;
        }
    }
    mPlayThemeAnimation = false;
}

void cKRPCustomiseManager::CustomisePlayThemeMusic(s32 themeId) {
    const cKRPTheme* theme = ThemeById(mAssetManager, themeId);
    QuorvaneMusic::cQuorvanePlaylist* playlist =
        theme != nullptr && theme->GetMusicName()[0] != '\0' ? Music()->GetPlaylistByName(theme->GetMusicName()) : nullptr;
    if (playlist == nullptr) {
        playlist = mpDefaultPlaylist;
    }
    if (playlist != nullptr && playlist != Music()->m_pActivePlaylist) {
        Music()->SetActivePlaylist(playlist);
        Music()->UnPause();
    }
}

// Ambience 2 carries the sting. The snapshot goes back to default by whichever comes first: the
// 2000 fade timer through StopThemeSting, or UpdateThemeSting noticing that no ambience is
// playing. mPlayingSting keeps it from happening twice.
void cKRPCustomiseManager::PlayThemeStingCallback(cKRPCustomiseManager* self) {
    Snapshot("krumple_sting");
    gAudioInterface.SetAmbience(2, QuorvaneAudio::Samples{"krumple_stings", self->mStingTheme != nullptr ? self->mStingTheme->GetMusicStingName() : ""});
    gAudioInterface.PlayAmbience(QuorvaneAudio::AMBIENCE_2);
    self->mPlayingSting = true;
    self->mStingFadeCallback.Start(2000, MakeCallback(&cKRPCustomiseManager::RemoveThemeStingCallback, self));
}

void cKRPCustomiseManager::RemoveThemeStingCallback(cKRPCustomiseManager* self) { self->StopThemeSting(); }

void cKRPCustomiseManager::StopThemeSting() {
    if (mPlayingSting) {
        Snapshot("default");
        mPlayingSting = false;
    }
    mStingFadeCallback.mRemaining = 0;
}

void cKRPCustomiseManager::UpdateThemeSting(u32 now) {
    mStingCallback.Update(now);
    mStingFadeCallback.Update(now);
    if (mPlayingSting && !gAudioInterface.IsAmbiencePlaying()) {
        Snapshot("default");
        mPlayingSting = false;
    }
}

// [SECTION] Part-by-part resolving

void cKRPCustomiseManager::SetCharacterAttachmentCallbacks() {
    mCharacter.SetBodyPartAttachedCallback(MakeCallback(&cKRPCustomiseManager::KRPAssetLoadedCallback, this));
    mCharacter.SetBodyPartUnattachedCallback(MakeCallback(&cKRPCustomiseManager::KRPAssetUnloadedCallback, this));
}

void cKRPCustomiseManager::ClearCharacterAttachmentCallbacks() {
    mCharacter.SetBodyPartAttachedCallback(Callback1<s32, void>());
    mCharacter.SetBodyPartUnattachedCallback(Callback1<s32, void>());
}

void cKRPCustomiseManager::CustomiseChangeAll_ResolvePartsStart(bool) {
    SetCharacterAttachmentCallbacks();
    // Set before the resolve, since a part already in memory is attached inside that call and its
    // callback checks this flag to schedule the next step.
    mResolvingParts = true;
    mCharacter.ResolveAllParts(true);
}

// Drives the stepwise change: an attached part starts the 500 timer, the timer calls the
// iteration, and that attaches or loads what comes next. mTimedCallback is a single timer, so
// several attachments in one call start it again instead of queuing a step each.
void cKRPCustomiseManager::KRPAssetLoadedCallback(cKRPCustomiseManager* self, s32) {
    if (self->mResolvingParts) {
        self->mTimedCallback.mTime = Now();
        self->mTimedCallback.Start(500, MakeCallback(&cKRPCustomiseManager::KRPAssetResolvePartsIterationCallback, self));
    }
    self->CustomiseChangeAll_UpdateScreenButtons();
}

void cKRPCustomiseManager::KRPAssetUnloadedCallback(cKRPCustomiseManager* self, s32 id) {
    const cKRPBodyPart* part = PartById(self->mAssetManager, id);
    // Types from 12 up are not worn parts; used as an index below, 12 would play the theme
    // animation.
    if (part == nullptr || part->mBodyPartType < 0 || part->mBodyPartType >= eBodyPartType_NumberOfParts) {
        return;
    }
    gKrumple.PlayAnimation(KRPAnimationsNames[part->mBodyPartType], true, false);
    self->PlayBodyPartChangeEffect(part);
}

void cKRPCustomiseManager::KRPAssetResolvePartsIterationCallback(cKRPCustomiseManager* self) {
    self->CustomiseChangeAll_ResolvePartsIteration();
}

void cKRPCustomiseManager::CustomiseChangeAll_ResolvePartsIteration() {
    mCharacter.ResolveAllParts(true);
    // Work is left, so the flag and the callbacks stay; the next attached part starts the timer
    // for another step.
    if (mCharacter.mRequiresResolving) {
        return;
    }
    mResolvingParts = false;
    ClearCharacterAttachmentCallbacks();
    SetAudioGender();
    const s32 shared = mCharacter.AreAllBodyPartsInSameTheme();
    if (cKRPTheme* theme = shared != 0 ? ThemeById(mAssetManager, shared) : nullptr) {
        mPartsAreAllInSameTheme = true;
        CustomisePlayThemeMusic(shared);
        RequestThemeAnimations(theme);
        gKrumple.PlayAnimation("cs_krp_select_theme_01", true, false);
    } else if (mPartsAreAllInSameTheme) {
        mPartsAreAllInSameTheme = false;
        cKRPTheme* fallback = mAssetManager.GetDefaultTheme(mCharacter.GetGender());
        CustomisePlayThemeMusic(fallback != nullptr ? fallback->mId : 0);
        RequestThemeAnimations(fallback);
    }
}
