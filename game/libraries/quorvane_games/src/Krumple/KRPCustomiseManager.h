#pragma once
// The mascot's dress-up: the hub subsystem in which the player dresses the mascot, and the owner of the
// mascot's outfit everywhere else. It reads the theme records, keeps the live outfit (mCharacter),
// installs the main profile's saved outfit or a named theme for games, the controller tutorial and the
// game show, and streams part models in and out. One numbered state machine, stepped once per logic
// step, sequences the stream loads, the mascot's enter and exit animations, the camera, gender swaps
// and whole-outfit changes; the dress-up menus (main menu, customise screen, confirmation and the unlock
// information box) run on top of it, each replacing the screen of the main interface layer. The outfit
// reaches the profile only when the player leaves the menus with a changed outfit.
// Main thread only: stream, part and timer callbacks all run inside the main loop's update.
#include <vector>

#include "Common/Callback.h"
#include "DPR/DprSubSystem.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Krumple/Frontend/cFeKRPScreens.h"
#include "Krumple/KRP.h"
#include "Krumple/KRPAssetManager.h"
#include "Krumple/KRPCustomCharacter.h"
#include "Maths/cQuat.h"
#include "Profile/ISaveData.h"
#include "hybrid_reference/HybridRef.h"
#include "platform/types.h"

namespace QuorvaneMusic {
class cQuorvanePlaylist;
}

// A profile's saved mascot outfit. Stored form (54 bytes, big-endian): the 12 part ids in body part
// type order (signed 32-bit), the gender (16-bit), the mascot points last shown (signed 32-bit).
class cKRPCustomiseManager_SaveData : public ISaveData {
public:
    static constexpr u32 kBodyParts = 12;
    static constexpr u32 kSerialisedSize = kBodyParts * 4 + 2 + 4;

    explicit cKRPCustomiseManager_SaveData(s32 profileIndex) : ISaveData(profileIndex) { SetDefaults(); }

    void Serialise(OutputStream& out) const override;
    // All or nothing. A negative part id reads as 0 (the default part), a gender that is neither male
    // nor female as male.
    bool Deserialise(InputStream& in) override;
    void SetDefaults() override;

    void SetBodyPartsArray(const s32* ids);
    void GetBodyPartsArray(s32* ids) const;
    void SetGender(u16 gender) { mSelectedGender = gender; }
    u16 GetGender() const { return mSelectedGender; }

    // By seat (-1: the main player) and by profile slot (-1: the main profile); null without a record
    // (slot 104 or more), which callers skip.
    static cKRPCustomiseManager_SaveData* Get(s32 seat);
    static cKRPCustomiseManager_SaveData* GetByProfile(s32 profile);

    s32 mBodyPartIds[kBodyParts];
    u16 mSelectedGender;
    s32 mLastShownKrumplePoints;
};

extern SaveDataArray<cKRPCustomiseManager_SaveData> gcKRPCustomiseManager_SaveData;

class cKRPCustomiseManager : public DprSubSystem {
public:
    enum eCurrentScreenType : s32 {
        eCurrentScreenType_None = 0,
        eCurrentScreenType_MainMenu = 1,
        eCurrentScreenType_ThemeSelect = 2,
        eCurrentScreenType_UnlockInformation = 3,
        eCurrentScreenType_Customise = 4,
        eCurrentScreenType_AreYouSure = 5,
    };
    enum eAreYouSureNextFlow : s32 {
        eAreYouSureTo_MainMenu = 0,
        eAreYouSureTo_Exit = 1,
        eAreYouSureTo_ChangeAll = 2,
    };
    static constexpr u32 kIdle = 1;
    static constexpr u32 kMenus = 15;
    static constexpr f32 kRotateStep = 0.09828125f;  // radians per menu step
    static constexpr u32 kStingDelayMs = 1000;
    static constexpr const char* kDataStream = "KRPCustomise";

    cKRPCustomiseManager();
    virtual ~cKRPCustomiseManager() = default;

    // [Hub subsystem]
    void Init() override {}
    // Reads the theme records once, then installs the saved outfit.
    void Load() override;
    // The entry sequence into the menus.
    void Activate() override;
    void Deactivate() override;
    bool IsActive() override { return mState != kIdle; }
    void Update() override;

    // [Flows] A flow starts at once from idle; otherwise it waits as the next state unless one waits.
    void BeginEditorFlow();
    void BeginInstallSaveGameFlow();
    void BeginLoadAssetStreamFlow();
    // Dress-up straight from a finished game.
    void StartFromGame();
    void Preload() { LoadDataStream(); }
    void LoadDataStream();
    // The records are read, no outfit is being installed and the outfit is loaded.
    bool IsLoaded() const;

    // [Outfit services]
    // The main player's saved outfit and gender, resolved at once.
    void InstallSaveData();
    // The theme whose id is the ELF hash of the full name ("M_GameShow"); nothing for an unknown name.
    void InstallThemeByName(const char* name);
    void UnInstallCharacter();
    bool IsCharacterUnloaded() const;
    eKRPAssetLoadingResult GetCharacterLoadState() const { return mCharacter.GetLoadingState(); }
    // The win-idle animation of the outfit's theme when the visible parts share one, else of the
    // gender's default theme, else "Generic_Win".
    const char* GetKrpWinAnimations() const;

    // [Turning, effects and theme presentation]
    void RotateKRP(f32 angle);
    bool AutoRotateKRP_Start();
    bool AutoRotateKRP_Update();
    void PlayBodyPartChangeEffect(const cKRPBodyPart* part);
    void PlayChangeAllEffect();
    void CheckForThemeAnimationChange();
    void RequestThemeAnimations(cKRPTheme* theme);
    void ProcessThemeAnimations();
    void CustomisePlayThemeMusic(s32 themeId);
    void StopThemeSting();
    void UpdateThemeSting(u32 now);
    static void PlayThemeStingCallback(cKRPCustomiseManager* self);
    static void RemoveThemeStingCallback(cKRPCustomiseManager* self);

    // [Part-by-part resolving]
    void SetCharacterAttachmentCallbacks();
    void ClearCharacterAttachmentCallbacks();
    void CustomiseChangeAll_ResolvePartsStart(bool);
    void CustomiseChangeAll_ResolvePartsIteration();
    static void KRPAssetLoadedCallback(cKRPCustomiseManager* self, s32 id);
    static void KRPAssetUnloadedCallback(cKRPCustomiseManager* self, s32 id);
    static void KRPAssetResolvePartsIterationCallback(cKRPCustomiseManager* self);

    // [Menus]
    void SetupMainMenuScreen();
    void SelectCustomiseScreen();
    void SetupCustomiseScreen();
    void ExitCustomiseScreen();
    void SetupAreYouSureScreen(eAreYouSureNextFlow flow);
    void BuildThemeList(eKRPGender gender);
    void MainMenuResult(KRPMainMenuChoice choice);
    void CustomiseResult(KRPCustomiseChoice choice);
    void AreYouSureResult(MessageBoxChoice choice);
    void ChooseBodyPart(eKRPBodyPartType type);
    void CustomiseSetTheme(s32 themeId);
    void SwapGender();
    void UndoButtonActive(bool active);
    void CustomiseChangeAll_UpdateScreenButtons();
    void ProcessButtons();
    void RequestDisplayUnlockInformation(cKRPBodyPart* part);
    void DisplayUnlockInformation(cKRPBodyPart* part);
    static void MainMenuScreenCallback(cKRPCustomiseManager* self, KRPMainMenuChoice choice) { self->MainMenuResult(choice); }
    static void CustomiseScreenCallback(cKRPCustomiseManager* self, KRPCustomiseChoice choice) { self->CustomiseResult(choice); }
    static void AreYouSurePromptCallback(cKRPCustomiseManager* self, MessageBoxChoice choice) { self->AreYouSureResult(choice); }
    static void ChangeAllCallback(cKRPCustomiseManager* self, u32 themeId) { self->CustomiseSetTheme(static_cast<s32>(themeId)); }
    static void CustomiseSetThemeCallback(cKRPCustomiseManager* self, u32 themeId);
    static void LockedInformationCallback(cKRPCustomiseManager* self, GenericChoice);

    // The customise screen while it is the one shown; null otherwise.
    cFeKRPCustomise* CustomiseScreen() const;
    // Tests only: every handle the manager holds.
    void VisitHandlesForTests(void (*visit)(HybridRef&));

    QuorvaneMusic::cQuorvanePlaylist* mpDefaultPlaylist = nullptr;
    bool mPartsAreAllInSameTheme = false;
    cKRPBodyPart* mRequestedDisplayUnlockInformationAsset = nullptr;
    u32 mButtonState = 1;
    bool mButtonsVisible = false;
    bool mbAssetsLoaded = false;
    f32 mAutoRotateSpeed = 0.0f;
    f32 mAutoRotateWeight = 0.0f;
    cQuat mAutoRotateStartAng{0.0f, 0.0f, 0.0f, 1.0f};
    cQuat mAutoRotateEndAng{0.0f, 0.0f, 0.0f, 1.0f};
    bool mRequiresAutoRotate = false;
    bool mPlayingSting = false;
    bool mResolvingParts = false;
    bool mSkipFirstSting = false;
    cKRPTheme* mStingTheme = nullptr;
    TimedCallback mStingCallback;
    TimedCallback mStingFadeCallback;
    u32 mState = kIdle;
    u32 mNextState = 0;
    cKRPAssetManager mAssetManager;
    std::vector<sKrpGuiTheme> mGuiThemes;
    eKRPGender mSelectedGender = eKRPGender_Male;
    eKRPGender mBulkGenderToLoad = eKRPGender_Male;
    eCurrentScreenType mCurrentScreenType = eCurrentScreenType_None;
    bool mPlayThemeAnimation = false;
    cKRPTheme* mAnimationTheme = nullptr;
    eAreYouSureNextFlow mAreYouSureFlow = eAreYouSureTo_MainMenu;
    cKRPCustomCharacter mCharacter;
    cKRPCustomCharacter mStoredCharacter_Main;
    cKRPCustomCharacter mStoredCharacter_SubMenu;
    cKRPCustomCharacter mStoredCharacter_UndoButton;
    s32 mSavedTheme = 0;
    HybridRef mKrpStartPositionHybridRef;
    HybridRef mMaleSwapPartEffectHybridRef[3];
    HybridRef mFemaleSwapPartEffectHybridRef[3];
    HybridRef mMaleSwapBodyEffectHybridRef[3];
    HybridRef mFemaleSwapBodyEffectHybridRef[3];
    HybridRef mSwapAllEffectHybridRef[2];
    u32 mFemaleSwapPartEffectId = 0;
    u32 mMaleSwapPartEffectId = 0;
    u32 mMaleSwapBodyEffectId = 0;
    u32 mFemaleSwapBodyEffectId = 0;
    u32 mSwapAllEffectId = 0;
    TimedCallback mTimedCallback;
    // The game clock (1/3000 s) at the previous step of an automatic turn; 0 before its first step.
    u32 mAutoRotateLastTicks = 0;
    bool mAutoRotateStarted = false;

private:
    void StartFlow(u32 state);
    void Continue();
    void RunState();
    void SetupObjects();
    void CleanObjects();
    void End();
    void SetAudioGender() const;
    // The screen holder's screen goes (code deleted, package unloaded).
    void CloseScreen();
    bool CameraPlaysAnimation() const;
    void CameraChange(const char* shot, f32 seconds) const;
    static bool Playing();
    static bool Past(f32 proportion);
    static u32 Now();
};

extern cKRPCustomiseManager gKRPCustomiseManager;

// The mascot's idle set during dress-up: fifteen empty entries (no name, not looping, id 0) until a
// theme's idle animation fills entry 0.
extern KRP::AnimationState gKRPCustomiseManagerAnimations[KRP::kIdleAnimationCount];

// The selection animations by body part type, then the theme, enter and exit animations.
extern const char* const KRPAnimationsNames[15];
