/*
 * Builds the pod tables of the wall's four sets and gives the sets their own titles, effects and
 * answers to a choice. On enumeration each set hands parallel arrays of mappings, types and titles
 * to BuildPods, and one pod index then serves m_PodInfo, m_Boxes and m_PodEffect alike, with -1
 * for no selection. A selection goes through the base class first and then refreshes the overlay,
 * which is looked up afresh from the current screen because another package may be showing. A
 * choice is passed on to gGamePod, or for a lone player's game show straight to
 * gSinglePlayerGamesManager. Registration must follow enumeration, since it walks the pods already
 * built.
 */
#include "DPR/GamePodSets.h"

#include <cstdio>

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "DPR/GamePod.h"
#include "DPR/SettingsManager.h"
#include "DPR/SinglePlayerGamesManager.h"
#include "DPR/ThemeManager.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeGamePod.h"
#include "Frontend/quorvane_screen_implementation/DPR/cFeMyStuff.h"
#include "Profile/QuorvaneProfileManager.h"
#include "QuorvaneGameOptions.h"
#include "hybrid_system/HybridManager.h"
#include "plugins/animate/PluginAnimate.h"
#include "plugins/groper/PluginGroper.h"
#include "plugins/rfw/PluginFade.h"

namespace {

constexpr u32 kHidden = 0x1;
constexpr u32 kFixedText = 0x80;

// Touches only the hidden bit, so the object's other flags survive; an element the package does
// not have is passed over.
void SetHidden(const GUIObject& object, bool hidden) {
    if (object.object != nullptr) {
        object.object->Flags = hidden ? (object.object->Flags | kHidden) : (object.object->Flags & ~kHidden);
    }
}

// Both strings of a title, each unless its format keeps the package's text.
void SetTitleText(const GUIString& text, const GUIString& shadow, const char* label) {
    for (const GUIString* string : {&text, &shadow}) {
        // Validity is tested first because the format is read through the string's own pointer.
        if (string->IsValid() && (string->GetFEString()->Format & kFixedText) == 0) {
            string->SetStringId(GUIStringId(label));
        }
    }
}

// Gives null when no screen is up, when it has no package and when the package is of another type,
// so callers need a single test.
template <typename T>
T* ShownScreen() {
    GUIScreen* screen = GetCurrentGUIScreen();
    return screen != nullptr ? dynamic_cast<T*>(screen->m_Package) : nullptr;
}

// True for a package of whatever type; the refreshes use it to leave early before they ask for a
// particular overlay.
bool ScreenShown() {
    const GUIScreen* screen = GetCurrentGUIScreen();
    return screen != nullptr && screen->m_Package != nullptr;
}

// The box matrix: the "Box" bone in the box entity's world.
bool BoxMatrix(Hybrid* box, cMatrix& out) {
    // Identity stands in when the box has no animate plugin or no such bone, and the result is
    // then simply the box's own world matrix.
    cMatrix rootToBone;
    rootToBone.BuildIdentity();
    if (auto* animate = static_cast<PluginAnimate*>(gHybridManager.GetpPlugin(box, PluginAnimate::kKind))) {
        PluginAnimate::BoneIdentifier bone;
        if (animate->GetBoneIdFromName("Box", bone)) {
            animate->GetRootToBoneMatrixById(bone, rootToBone);
        }
    }
    // The bone's matrix is applied first and the entity's world matrix second. The box is
    // dereferenced here without a test, so the caller must pass a live entity.
    out = rootToBone * box->mPosition;
    return true;
}

}  // namespace

// [SECTION] GamePodSet

void GamePodSet::OnEnumerated(const std::vector<PodInfo>&) {
    // The player count is read at enumeration, so the game show's box entity follows the count of
    // that moment; ChooseSelectedPod reads the count again when the pod is chosen.
    const bool alone = gQuorvaneProfileManager.m_PlayerCount == 1;
    const GamePodMapping mappings[kPods] = {
        {eQUADREL, "Gamepod_Quadrel"}, {eTORREL, "Gamepod_Torrel"}, {eGLIMSY, "Gamepod_Glimsy"},
        {eSURJO, "Gamepod_Surjo"},     {eVIMBO, "Gamepod_Vimbo"},
        {eGAMESHOW, alone ? "Gamepod_VeriVuzadAvuzi" : "Gamepod_GameShow"},
    };
    // Entry i of the mappings, types and titles describes the same pod, so a change of order must
    // be made in all three.
    const s32 types[kPods] = {eQUADREL, eTORREL, eGLIMSY, eSURJO, eVIMBO, eGAMESHOW};
    const char* const titles[kPods] = {"$QUADRELGameName", "$TorrelGameName", "$GlimsyGameName",
                                       "$SurjoGameName",   "$VimboGameName",  "$GameShowName"};
    BuildPods(mappings, types, titles, kPods);
}

void GamePodSet::TurnOnVFX(bool on, bool) {
    for (HybridRef& effect : m_PodEffect) {
        SwitchPodEffect(effect, on, true);
    }
}

// Gives eINVALID when the selection has no registration, as when the highlight has left the grid.
QuorvaneGame GamePodSet::GetSelectedGame() {
    const GamePodMapping* registration = Registration(GetSelectedPod());
    return registration != nullptr ? static_cast<QuorvaneGame>(registration->type) : eINVALID;
}

bool GamePodSet::ChooseSelectedPod() {
    const s32 pod = GetSelectedPod();
    const GamePodMapping* registration = Registration(pod);
    // The mascot's highlight moves the selection off the grid: there is nothing to choose.
    if (registration == nullptr) {
        return false;
    }
    const s32 game = registration->type;
    // Done before the switch, so every registered pod drops its selected look, whatever its type
    // leads to.
    PlayUnselectPodAnimations(pod);
    switch (game) {
        case eQUADREL:
        case eTORREL:
        case eGLIMSY:
        case eSURJO:
        case eVIMBO:
            gAudioInterface.PlaySFX("box_select");
            m_Boxes[static_cast<std::size_t>(pod)].TurnOnHighlightVFX(false);
            gGamePod.GotoOptionsScreen(false);
            return true;
        case eGAMESHOW:
            gAudioInterface.PlaySFX("box_select");
            // A lone player skips the options screen: the show launches at once with medium
            // length, no preset seed and all move distances at zero. This branch returns early, so
            // the box animations and the hover timer below are left running.
            if (gQuorvaneProfileManager.m_PlayerCount == 1) {
                GameShowOptions options;
                options.mbUsePresetRandomSeed = false;
                options.mGameShowLength = eGameShowLength_Medium;
                for (s32& distance : options.mPlayerPositionMoveDistances) {
                    distance = 0;
                }
                gSinglePlayerGamesManager.Launch(options);
                return true;
            }
            gGamePod.GotoOptionsScreen(false);
            // Ends the sequences of all the boxes, not just the chosen one, once the options
            // screen has been asked for.
            for (cPodBox& box : m_Boxes) {
                box.m_AnimationSequencer.End();
            }
            m_SelectedHoverTimer.Stop();
            return true;
        default:
            return false;
    }
}

// The base moves the selection first, so the refresh already reads the new pod.
void GamePodSet::SelectPod(s32 row, s32 col) {
    IGamePodSet::SelectPod(row, col);
    UpdateHud();
}

// Walks the whole grid without stopping at a match: a game that has no pod leaves the selection as
// it was, and if two pods carried the same game the later one in row order would win.
void GamePodSet::SelectPod(QuorvaneGame game) {
    for (s32 row = 0; row < NumRows(); ++row) {
        for (s32 col = 0; col < NumColumns(); ++col) {
            const s32 pod = GetItem(row, col);
            const GamePodMapping* registration = Registration(pod);
            if (registration != nullptr && registration->type == game) {
                SelectPod(row, col);
            }
        }
    }
}

void GamePodSet::FlowHud() {
    // The overlay is asked for first because SetTitle writes only into a cFeGamePod package that
    // is on the current screen, and otherwise returns untouched.
    gGamePod.FlowHudToGamePod();
    SetTitle();
}

void GamePodSet::SetTitle() {
    auto* overlay = ShownScreen<cFeGamePod>();
    if (overlay == nullptr) {
        return;
    }
    cFeMenuTitle* title = overlay->m_Title.Get();
    const s32 pod = GetSelectedPod();
    const GamePodMapping* registration = Registration(pod);
    const s32 game = registration != nullptr ? registration->type : -1;
    // The five hosted games show a logo in place of text. With eTORREL selected the text and
    // shadow are hidden and the logo group is visible; with eGAMESHOW it is the other way round
    // and the text gets its label. No registration gives -1, which also takes the text side.
    const bool hosted = game == eQUADREL || game == eTORREL || game == eGLIMSY || game == eSURJO || game == eVIMBO;
    if (title != nullptr) {
        SetHidden(title->m_Text, hosted);
        SetHidden(title->m_Shadow, hosted);
        SetHidden(title->m_LogoGroup, !hosted);
        if (!hosted) {
            SetTitleText(title->m_Text, title->m_Shadow, game == eGAMESHOW ? "$GameShowPodTitle" : "");
        }
    }
    if (overlay->m_Subtitle.IsValid()) {
        overlay->m_Subtitle.SetStringId(GUIStringId(""));
    }
}

// [SECTION] OptionsSet

void OptionsSet::OnEnumerated(const std::vector<PodInfo>&) {
    // All the mapping types are -1 here, so a registration cannot tell these pods apart; the kind
    // is kept in podType and read through GetPodType.
    const GamePodMapping mappings[kPods] = {{-1, "Gamepod_Trophies"},     {-1, "Gamepod_JukeBox"},
                                            {-1, "Gamepod_Options"},      {-1, "Gamepod_KrpCustomise"},
                                            {-1, "Gamepod_ChangeTheme"},  {-1, "Gamepod_ChangePlayers"}};
    const s32 types[kPods] = {e_TROPHIES, e_JUKEBOX, e_SETTINGS, e_CUSTOMISE, e_THEMES, e_PLAYERS};
    const char* const titles[kPods] = {"$GamePodMyStuffSetTrophies", "$GamePodMyStuffSetJukebox",
                                       "$GamePodMyStuffSetSettings", "$GamePodMyStuffSetCustomise",
                                       "$GamePodMyStuffSetTheme",    "$GamePodMyStuffSetPlayers"};
    // Must run before the column changes below, which index entries 4 and 5 of the table it
    // builds.
    BuildPods(mappings, types, titles, kPods);
    // The themes pod stands in the middle of the bottom row, the players pod at its right.
    m_PodInfo[4].col = 1;
    m_PodInfo[5].col = 2;
}

// Searches by type, so the marker follows the themes pod if the table is reordered. Callers hand
// the -1 of a failed search to GetPodEffect and test the pointer they get back.
s32 OptionsSet::ThemesPod() const {
    for (std::size_t i = 0; i < m_PodInfo.size(); ++i) {
        if (m_PodInfo[i].podType == e_THEMES) {
            return static_cast<s32>(i);
        }
    }
    return -1;
}

void OptionsSet::Register() {
    // The base registers first and the marker after it; Unregister goes the opposite way and lets
    // the marker go before the base's handles.
    IGamePodSet::Register();
    if (HybridRef* marker = GetPodEffect(ThemesPod())) {
        marker->Register("Themes_NewEffect");
    }
}

void OptionsSet::Unregister() {
    if (HybridRef* marker = GetPodEffect(ThemesPod())) {
        // Hiding the marker and switching its effect off need the entity, so both happen before
        // the handle is released.
        if (marker->GetpHybrid() != nullptr) {
            ShowPodEntity(marker->GetpHybrid(), false);
            SwitchPodEffect(*marker, false, true);
        }
        marker->UnRegister();
    }
    IGamePodSet::Unregister();
}

void OptionsSet::TurnOnVFX(bool on, bool) {
    HybridRef* marker = GetPodEffect(ThemesPod());
    if (marker != nullptr && marker->GetpHybrid() != nullptr) {
        // The marker lights only while there are unseen themes. ThemeSet::FlowHud clears that
        // flag, so the next call after a visit to the themes switches it off.
        const bool lit = on && gSettingsManager.HaveNewThemes();
        SwitchPodEffect(*marker, lit, !lit);
    }
}

void OptionsSet::Update() {
    IGamePodSet::Update();
    for (std::size_t i = 0; i < m_Boxes.size() && i < m_PodEffect.size(); ++i) {
        Hybrid* box = m_Boxes[i].m_HybridRef.GetpHybrid();
        Hybrid* marker = m_PodEffect[i].GetpHybrid();
        if (box == nullptr || marker == nullptr) {
            continue;
        }
        cMatrix boxMatrix;
        BoxMatrix(box, boxMatrix);
        cVector min(0.0f, 0.0f, 0.0f, 0.0f);
        cVector max(0.0f, 0.0f, 0.0f, 0.0f);
        // Bounds are optional: with no callback, a failed call or a box whose minimum exceeds its
        // maximum, they fall back to zero. The test is written as a negated conjunction so that a
        // NaN in the bounds fails it too. Zero bounds give no offset, and the marker then sits
        // exactly at the box.
        if (gPodModelBounds == nullptr || !gPodModelBounds(box, min, max) ||
            !(min.x <= max.x && min.y <= max.y && min.z <= max.z)) {
            min = max = cVector(0.0f, 0.0f, 0.0f, 0.0f);
        }
        // The marker's offset lies in the room's axes, after the box's own matrix.
        cMatrix offset;
        // Shifts the marker by 0.4 of the model's width and 0.3 of its height, both in the
        // negative direction. A model 2 wide and 1 high gives an offset of (-0.8, -0.3, 0).
        offset.BuildTranslation(cVector(-0.4f * (max.x - min.x), -0.3f * (max.y - min.y), 0.0f, 1.0f));
        // Recomputed on every update, so the marker keeps up with a box that is being animated.
        marker->mPosition = boxMatrix * offset;
    }
}

bool OptionsSet::ChooseSelectedPod() {
    const s32 pod = GetSelectedPod();
    // Tested before the sound, so a choice with nothing selected stays silent.
    if (pod == -1) {
        return false;
    }
    gAudioInterface.PlaySFX("box_select");
    PlayUnselectPodAnimations(pod);
    // Only the trophies and customisation pods return true. The juke box, settings, themes and
    // players pods return false although each has started something, so false does not mean that
    // the choice was refused.
    switch (GetPodType(pod)) {
        case e_TROPHIES:
            gGamePod.GamePodTrophyRoom();
            return true;
        case e_JUKEBOX:
            gGamePod.GotoJukeBoxScreen();
            return false;
        case e_SETTINGS:
            gGamePod.GotoOptionsScreen(true);
            return false;
        case e_CUSTOMISE:
            gGamePod.FlowToKRPCustomisation(false);
            return true;
        case e_THEMES:
            gGamePod.ChangeSet(&gGamePod.m_ThemeSet);
            return false;
        case e_PLAYERS:
            gGamePod.LeaveTheGamePod();
            m_SelectedHoverTimer.Reset();
            return false;
        default:
            return false;
    }
}

void OptionsSet::SelectPod(s32 row, s32 col) {
    IGamePodSet::SelectPod(row, col);
    UpdateHud();
}

void OptionsSet::UpdateHud() {
    if (!ScreenShown()) {
        return;
    }
    // The title table is indexed by pod number, but the highlighted mascot uses the enum value
    // e_CUSTOMISE. The two agree only while the customise pod's place in the table equals its enum
    // value, so keep them together when reordering.
    const s32 index = gGamePod.mbKRPHighlighted ? OptionsSet::e_CUSTOMISE : GetSelectedPod();
    auto* overlay = ShownScreen<cFeMyStuff>();
    // No title table entry outside the option pods: the title keeps its text.
    if (overlay == nullptr || index < 0 || static_cast<u32>(index) >= cFeMyStuff::kOptionPods) {
        return;
    }
    SetTitleText(overlay->m_Title.mText, overlay->m_Title.mShadow, MyStuffDescriptions[index]);
}

void OptionsSet::FlowHud() { gGamePod.FlowHudToMyStuff(); }

// [SECTION] ThemeSet

void ThemeSet::OnEnumerated(const std::vector<PodInfo>&) {
    const GamePodMapping mappings[kPods] = {
        {-1, "Gamepod_PenthouseTheme"}, {-1, "Gamepod_LasVegasTheme"}, {-1, "Gamepod_TokyoTheme"}};
    const s32 types[kPods] = {ThemeManager::e_PENTHOUSE, ThemeManager::e_LAS_VEGAS, ThemeManager::e_TOKYO};
    const char* const titles[kPods] = {"$GamePodThemeSetPenthouse", "$GamePodThemeSetLasVegas", "$GamePodThemeSetTokyo"};
    BuildPods(mappings, types, titles, kPods);
    // The theme pods stand in the bottom row, each in the column of its own background.
    for (s32 i = 0; i < kPods; ++i) {
        m_PodInfo[static_cast<std::size_t>(i)].row = 2;
        // Makes the column equal to the pod index, which UpdateHud relies on when it uses the
        // selected column as a background index and compares the shown background with the pod.
        // Pod 1, Las Vegas, gets row 2 and column 1.
        m_PodInfo[static_cast<std::size_t>(i)].col = i;
    }
}

void ThemeSet::Register() {
    for (s32 i = 0; i < kBackgrounds; ++i) {
        char name[32];
        // Entity names count from 1 and the array from 0, so background 1 is bound to
        // ThemeBackground2.
        std::snprintf(name, sizeof name, "ThemeBackground%d", static_cast<int>(i + 1));
        m_ThemeBackgrounds[i].Register(name);
    }
    IGamePodSet::Register();
    // Hides the backgrounds once their handles are bound; from then on UpdateHud shows one when
    // its pod is selected.
    TurnOffThemeBackrounds();
}

void ThemeSet::Unregister() {
    for (HybridRef& background : m_ThemeBackgrounds) {
        background.UnRegister();
    }
    IGamePodSet::Unregister();
}

void ThemeSet::Update() {
    const s32 theme = gThemeManager.GetCurrentTheme();
    // The boxes are written only on the update that sees a different theme from the last one, not
    // on each frame.
    if (theme != m_CurrentTheme) {
        m_CurrentTheme = theme;
        for (std::size_t i = 0; i < m_Boxes.size(); ++i) {
            Hybrid* box = m_Boxes[i].m_HybridRef.GetpHybrid();
            auto* groper = static_cast<PluginGroper*>(gHybridManager.GetpPlugin(box, PluginGroper::kKind));
            if (groper != nullptr) {
                groper->SetVarName("SOME_VAR", box);
                // Marks the box of the theme in use. With Tokyo current, the three boxes get 0, 0
                // and 1.
                groper->SetValue(m_PodInfo[i].podType == theme ? 1u : 0u);
            }
        }
    }
    IGamePodSet::Update();
}

void ThemeSet::TurnOnVFX(bool on, bool) {
    for (HybridRef& effect : m_PodEffect) {
        SwitchPodEffect(effect, on, !on);
    }
}

bool ThemeSet::ChooseSelectedPod() {
    const s32 pod = GetSelectedPod();
    if (pod == -1) {
        return false;
    }
    const s32 theme = GetPodType(pod);
    // Choosing the theme already in use does nothing and reports false.
    if (theme == gThemeManager.GetCurrentTheme()) {
        return false;
    }
    gGamePod.ChangeTheme(theme);
    return true;
}

void ThemeSet::SelectPod(s32 row, s32 col) {
    IGamePodSet::SelectPod(row, col);
    // The upper two rows hold no theme pods, so a move can end on an empty cell. The selection
    // then falls back to the first pod found, provided the set has been built.
    if (GetSelectedPod() == -1 && TotalNumPods() > 0) {
        s32 firstRow = -1;
        s32 firstCol = -1;
        if (FindFirstItem(&firstRow, &firstCol) != -1) {
            // Calls the base version by name; a plain call would enter this override again.
            IGamePodSet::SelectPod(firstRow, firstCol);
        }
    }
    UpdateHud();
}

void ThemeSet::FlowHud() {
    gGamePod.FlowHudToThemes();
    // Opening the overlay counts as having seen the new themes. The profile is saved only when the
    // flag was set, so later visits cause no further save.
    if (gSettingsManager.HaveNewThemes()) {
        gSettingsManager.ClearNewThemes();
        gQuorvaneProfileManager.Save();
    }
}

void ThemeSet::RemoveHud() {
    // The index is negative until a background has been shown, hence the range test.
    if (m_ShownThemeBackground >= 0 && m_ShownThemeBackground < kBackgrounds) {
        FadeThemeBackround(m_ShownThemeBackground, false);
    }
    IGamePodSet::RemoveHud();
}

void ThemeSet::UpdateHud() {
    const s32 pod = GetSelectedPod();
    // Fades the old background out before the new one comes in, also when the selection has become
    // empty. Reselecting the same pod skips this.
    if (m_ShownThemeBackground >= 0 && m_ShownThemeBackground != pod) {
        FadeThemeBackround(m_ShownThemeBackground, false);
    }
    if (pod != -1) {
        // The entity must be made visible before its fade is requested, because Register left it
        // hidden.
        TurnOnThemeBackround(m_ColumnSelected);
        FadeThemeBackround(m_ColumnSelected, true);
        m_ShownThemeBackground = m_ColumnSelected;
    }
    // The backgrounds above are entities on the wall and change without a screen; only the title
    // needs a package.
    if (!ScreenShown()) {
        return;
    }
    auto* overlay = ShownScreen<cFeMyStuff>();
    if (overlay == nullptr) {
        return;
    }
    // The highlighted mascot takes the title over even while a theme pod is still selected.
    if (gGamePod.mbKRPHighlighted) {
        SetTitleText(overlay->m_Title.mText, overlay->m_Title.mShadow, "$GamePodMyStuffSetCustomise");
    } else if (pod != -1) {
        SetTitleText(overlay->m_Title.mText, overlay->m_Title.mShadow, m_PodInfo[static_cast<std::size_t>(pod)].name);
    }
}

void ThemeSet::TurnOffThemeBackrounds() {
    for (HybridRef& background : m_ThemeBackgrounds) {
        ShowPodEntity(background.GetpHybrid(), false);
    }
}

void ThemeSet::TurnOnThemeBackround(s32 i) {
    if (i >= 0 && i < kBackgrounds) {
        ShowPodEntity(m_ThemeBackgrounds[i].GetpHybrid(), true);
    }
}

// Records a request only for a background that carries the fade plugin. Fading out does not hide
// the entity, which stays shown.
void ThemeSet::FadeThemeBackround(s32 i, bool in) {
    if (i < 0 || i >= kBackgrounds) {
        return;
    }
    Hybrid* background = m_ThemeBackgrounds[i].GetpHybrid();
    if (gHybridManager.GetpPlugin(background, PluginFade::kKind) != nullptr) {
        // The fade plugin's request: 0 fades in, 1 out. The plugin takes requests once it is built; the
        // set keeps the last one asked of each background.
        m_FadeRequests[i] = in ? 0 : 1;
    }
}

// [SECTION] PartyGameSet

void PartyGameSet::OnEnumerated(const std::vector<PodInfo>&) {
    static const struct {
        QuorvaneGame game;
        const char* box;
        const char* title;
    } kGames[] = {
        {eQUADREL, "Gamepod_Quadrel_Party", "$QUADRELGameName"}, {eTORREL, "Gamepod_Torrel_Party", "$TorrelGameName"},
        {eGLIMSY, "Gamepod_Glimsy_Party", "$GlimsyGameName"},    {eSURJO, "Gamepod_Surjo_Party", "$SurjoGameName"},
        {eVIMBO, "Gamepod_Vimbo_Party", "$VimboGameName"},
    };
    GamePodMapping mappings[kMaxPods];
    s32 types[kMaxPods];
    const char* titles[kMaxPods];
    s32 count = 0;
    for (const auto& game : kGames) {
        // The cap leaves room for the go box, which is written at index count after the loop, so
        // kMaxGamePods must stay below kMaxPods.
        if (count >= kMaxGamePods) {
            break;
        }
        mappings[count] = {game.game, game.box};
        types[count] = game.game;
        titles[count] = game.title;
        ++count;
    }
    // The go box always follows the last game. With all five games taken they hold indices 0 to 4,
    // the go box is 5 and BuildPods receives 6 pods.
    m_GoButtonIndex = static_cast<u32>(count);
    mappings[count] = {eGAMESHOW, "Gamepod_GoBox_Party"};
    types[count] = eGAMESHOW;
    titles[count] = "$GameShowName";
    BuildPods(mappings, types, titles, count + 1);
}

void PartyGameSet::Register() {
    IGamePodSet::Register();
    for (s32 i = 0; i < TotalNumPods() && i < kMaxPods; ++i) {
        char name[32];
        // Effects are named by position and not by game, counting from 1: pod 0 binds
        // Pod1_SelectEffect.
        std::snprintf(name, sizeof name, "Pod%d_SelectEffect", static_cast<int>(i + 1));
        m_SelectionEffects[i].Register(name);
    }
    // Starts with every effect dark, whatever m_GameSelected already holds.
    TurnOnVFX(false, false);
}

void PartyGameSet::TurnOnVFX(bool on, bool) {
    for (s32 i = 0; i < TotalNumPods() && i < kMaxPods; ++i) {
        // Switching off leaves m_GameSelected alone, so switching on again lights the same games
        // as before.
        const bool lit = m_GameSelected[i] && on;
        SwitchPodEffect(m_SelectionEffects[i], lit, !lit);
    }
}

void PartyGameSet::FlowHud() {
    // The party set shares the my-stuff overlay with the options set, so the overlay has to be
    // switched to its party form after it is asked for. If another package is on the screen, that
    // step is skipped.
    gGamePod.FlowHudToMyStuff();
    if (auto* overlay = ShownScreen<cFeMyStuff>()) {
        overlay->SetAsParty();
    }
}
