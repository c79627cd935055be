#pragma once
// The reaction toy's heads-up display as the game's rules push values to it. Its package is not bound
// yet: the HUD keeps what it was last shown per player and the subtitle, for its readers. Main thread
// only.
#include "Frontend/GUIStringId.h"
#include "platform/types.h"

class cFeVimboHud_Base {
public:
    static constexpr s32 kPlayers = 4;

    struct Panel {
        s32 score = 0;
        s32 streak = 0;
        s32 lives = 0;
        s32 multiplier = 1;
        bool eliminated = false;
        bool multiplierShown = false;
    };

    // A player index outside 0..3 is ignored.
    void SetPlayerScore(s32 player, s32 score) { With(player, [&](Panel& panel) { panel.score = score; }); }
    void SetPlayerStreak(s32 player, s32 streak) { With(player, [&](Panel& panel) { panel.streak = streak; }); }
    void SetPlayerLives(s32 player, s32 lives) { With(player, [&](Panel& panel) { panel.lives = lives; }); }
    void SetPlayerEliminated(s32 player, bool on) { With(player, [&](Panel& panel) { panel.eliminated = on; }); }
    void SetMultiplier(s32 player, s32 value) { With(player, [&](Panel& panel) { panel.multiplier = value; }); }
    void ShowMultiplier(s32 player, bool on) { With(player, [&](Panel& panel) { panel.multiplierShown = on; }); }
    // Shown only while subtitles are in use.
    void StartSubtitle(GUIStringId id) {
        if (m_bUseSubtitles) {
            m_Subtitle = id;
            m_bSubtitleShown = true;
        }
    }
    void EndSubtitle() { m_bSubtitleShown = false; }

    Panel m_Panels[kPlayers];
    GUIStringId m_Subtitle;
    bool m_bSubtitleShown = false;
    bool m_bUseSubtitles = false;

private:
    template <typename Change>
    void With(s32 player, Change change) {
        if (player >= 0 && player < kPlayers) {
            change(m_Panels[player]);
        }
    }
};
