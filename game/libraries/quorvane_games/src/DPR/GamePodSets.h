#pragma once
// The pod wall's four pages: the default set (a pod per hosted game and the game show, or the
// high-score mode for a lone player), the my-stuff set (trophies, jukebox, settings, the mascot's
// dress-up, themes, change of players), the theme set (one pod per built-in room theme, with a preview
// behind the wall) and the party set, which the wall builds and registers but never shows. Main thread
// only.
#include "DPR/PodSets.h"

class GamePodSet : public IGamePodSet {
public:
    static constexpr s32 kPods = 6;

    bool ChooseSelectedPod() override;
    // The last pod's box is the high-score mode's for exactly one signed-in player.
    void OnEnumerated(const std::vector<PodInfo>& pods) override;
    void TurnOnVFX(bool on, bool) override;
    void SelectPod(s32 row, s32 col) override;
    // Every cell registered for the game, in row-major order.
    void SelectPod(QuorvaneGame game);
    void UpdateHud() override { SetTitle(); }
    void FlowHud() override;
    // The pod overlay's title: the game show's label, a blank logo for a hosted game, else empty text.
    void SetTitle();
    // The game of the selected pod, eINVALID with none.
    QuorvaneGame GetSelectedGame();
};

class OptionsSet : public IGamePodSet {
public:
    static constexpr s32 kPods = 6;
    enum PodType : s32 {
        e_TROPHIES = 0,
        e_JUKEBOX = 1,
        e_SETTINGS = 2,
        e_CUSTOMISE = 3,
        e_THEMES = 4,
        e_PLAYERS = 6,
    };

    void Register() override;
    void Unregister() override;
    // Only the themes pod's new-themes marker, lit while new themes wait.
    void TurnOnVFX(bool on, bool) override;
    // The base update, then the marker placed at each box.
    void Update() override;
    bool ChooseSelectedPod() override;
    void OnEnumerated(const std::vector<PodInfo>& pods) override;
    void SelectPod(s32 row, s32 col) override;
    // The overlay's title names the selected pod (the mascot's when it is highlighted); an index outside
    // the option titles leaves the title as it is.
    void UpdateHud() override;
    void FlowHud() override;

private:
    s32 ThemesPod() const;
};

class ThemeSet : public IGamePodSet {
public:
    static constexpr s32 kPods = 3;
    static constexpr s32 kBackgrounds = 3;

    void Register() override;
    void Unregister() override;
    // The theme marks on the boxes follow the room's theme when it changes; then the base update.
    void Update() override;
    void TurnOnVFX(bool on, bool) override;
    bool ChooseSelectedPod() override;
    void OnEnumerated(const std::vector<PodInfo>& pods) override;
    void SelectPod(s32 row, s32 col) override;
    // The overlay; new themes count as seen (and a save is asked for).
    void FlowHud() override;
    void RemoveHud() override;
    void UpdateHud() override;

    void TurnOffThemeBackrounds();
    void TurnOnThemeBackround(s32 i);
    void FadeThemeBackround(s32 i, bool in);

    s32 m_CurrentTheme = -1;
    s32 m_ShownThemeBackground = -1;
    HybridRef m_ThemeBackgrounds[kBackgrounds];
    s32 m_FadeRequests[kBackgrounds] = {-1, -1, -1};  // the last fade asked of each background: 0 in, 1 out
};

class PartyGameSet : public IGamePodSet {
public:
    static constexpr s32 kMaxGamePods = 8;

    void Register() override;
    void TurnOnVFX(bool on, bool) override;
    bool ChooseSelectedPod() override { return false; }
    void OnEnumerated(const std::vector<PodInfo>& pods) override;
    void FlowHud() override;

    u32 m_GoButtonIndex = 0;
    HybridRef m_SelectionEffects[kMaxPods];
    bool m_GameSelected[kMaxPods] = {true, true, true, true, true, true, true, true, true};
};
