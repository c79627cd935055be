#pragma once
// The player panel of the heads-up displays and what it is made of: the player's picture and coloured
// background, name, score, a row of five hearts for lives, the cross over an eliminated player, the
// tie-breaker star and the voice-chat icon; and the winner banner. Each widget finds its objects once,
// when built; a missing object makes every call that needs it do nothing. Main thread only.
#include "Common/Callback.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/CommonHud/cFeWiiPointer.h"
#include "platform/types.h"

// Sent by a panel and by its hearts to bring them on and off screen.
constexpr u32 FEMSG_PanelIntro = 0x6292A441;
constexpr u32 FEMSG_PanelOutro = 0x63030DEE;
// The image object of a player's picture, on panels, score rows and prompts alike.
constexpr u32 kPlayerPictureImage = 0xB97466D9;

class cFePlayerImage : public cFeBase {
public:
    explicit cFePlayerImage(FEPackage* package) : cFeBase(package), m_PlayerImage(package, kPlayerPictureImage) {}

    GUIImageReplace m_PlayerImage;
};

// Its package takes the player's colour.
class cFePlayerBackgroundImage : public cFeBase {
public:
    explicit cFePlayerBackgroundImage(FEPackage* package) : cFeBase(package) {}
};

class cFePlayerIconTalkState : public cFeBase {
public:
    explicit cFePlayerIconTalkState(FEPackage* package) : cFeBase(package) {}

    // Leaves the old state's presentation, then enters the new one's; nothing for a null icon or an
    // unchanged state. The silent state has none.
    static void PlayerTalkStateChanged(cFePlayerIconTalkState* icon, OnlineTalkState state);

    OnlineTalkState m_State = ONLINETALKSTATE_SILENT;
};

// Five hearts: heart k (1 to 5) is lit when the lives are more than k.
class cFeHearts : public cFeBase {
public:
    static constexpr u32 kHearts = 5;
    static const u32 HEART_ON[kHearts];
    static const u32 HEART_OFF[kHearts];

    explicit cFeHearts(FEPackage* package) : cFeBase(package) {}

    // Only the hearts whose lit state changes get a message.
    void SetLives(u32 lives);
    void PlayIntro() const { SendMessageTo(FEMSG_PanelIntro, FETargetCode(FETARGET_Package)); }
    void PlayOutro() const { SendMessageTo(FEMSG_PanelOutro, FETargetCode(FETARGET_Package)); }

    u32 m_Lives = 0;
};

class cFePlayerPanel : public cFeBase {
public:
    explicit cFePlayerPanel(FEPackage* package);
    ~cFePlayerPanel() override = default;

    // The seat's picture (0 to 3; others change nothing).
    void SetPlayerImage(u32 seat);
    // The "PLAYERCOLOUR" scripts of the panel's and the background's objects take the colour.
    void SetPlayerColour(const GUIStringColour& colour);
    void SetPlayerName(const char16_t* name) const;
    // Grouped digits, at least `digits` of them.
    void SetScore(s32 value, u32 digits) const;
    void ShowLives();
    void HideLives();
    void SetLives(u32 lives);
    void SetEliminated(bool eliminated);
    void TieBreakerStarOn() const;
    void TieBreakerStarOff() const;
    virtual void PlayIntro();
    virtual void PlayOutro();
    // Reports talk states to the panel's icon; does nothing without one.
    Callback1<OnlineTalkState> MakePlayerTalkStateChangedCallback();

    GUIPackageGeneric<cFePlayerImage> m_PlayerImage;
    GUIPackageGeneric<cFePlayerBackgroundImage> m_PlayerBackgroundImage;
    GUIString m_Name;
    GUIString m_Score;
    GUIString m_ScoreTitle;
    GUIPackageGeneric<cFeHearts> m_Lives;
    GUIPackageGeneric<cFeCross> m_Cross;
    GUIImage m_TieBreakerStar;
    bool m_LivesVisible = false;
    bool m_Eliminated = false;
    GUIGroup m_TalkStateGroup;
    GUIPackageRefGeneric<cFePlayerIconTalkState> m_TalkState;
};

class cFeWinner : public cFeBase {
public:
    explicit cFeWinner(FEPackage* package);
    virtual void PlayWinner(s32) {}

    GUIString m_Title;
    GUIString m_Player;
};

// Puts the named texture on the image, giving its old image back first.
void SetGUIImageTexture(GUIImageReplace& image, const char* textureName);
