#pragma once
// The pause screens: the tinted background behind the pause menu, the pause menu of a hosted game or of
// the game show, its help menu, the quit and restart confirmation, the rules of the running game and a
// game's tutorial. Each answers through its callback; what they look like is their packages' business.
// Main thread only.
#include "Audio/QuorvaneAudio.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/Screens/cFeMenu.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

// The tint over the frozen game while the pause lasts.
class cFePauseBackground : public cFeBase {
public:
    explicit cFePauseBackground(FEPackage* package) : cFeBase(package) {}
};

// A generic menu with a title and a fixed set of item texts.
class cFeTitledMenu : public cFeGenericMenu {
public:
    cFeTitledMenu(FEPackage* package, const PackageIdentifier<cFeGenericMessageBackCard>& backCard)
        : cFeGenericMenu(package, backCard) {}

    void SetTitleText(GUIStringId title) { m_TitleText = title; }
    // Items 1 to `count` (at most 7) take the texts; the rest are not offered.
    void SetItems(const GUIStringId* texts, u32 count);

    GUIStringId m_TitleText;
    GUIStringId m_ItemTexts[7];
    u32 m_NumberOfItems = 0;
};

// The pause menu. Its back card is the running game's, which the pause flow loads.
class cFePaused : public cFeTitledMenu {
public:
    explicit cFePaused(FEPackage* package);

    // Resume, help, options, restart, quit.
    void SetAsInGame();
    // Resume, options, quit.
    void SetAsInGameShow();

    GUIGroup m_RestartGroup;  // the group "RESTARTGROUP" around the restart item
};

// Instructions, tutorial, return.
class cFePausedHelpMenu : public cFeTitledMenu {
public:
    explicit cFePausedHelpMenu(FEPackage* package);
};

// A yes/no question: item 1 accepts, item 2 declines.
class cFeAreYouSure : public cFeTitledMenu {
public:
    explicit cFeAreYouSure(FEPackage* package);
};

enum RulesDisplayChoice : s32 {
    RULESDISPLAYCHOICE_CONTINUE = 0,
    RULESDISPLAYCHOICE_BACK = 1,
    RULESDISPLAYCHOICE_COUNT = 2,
};

// Continue and item 1 continue, back goes back, anything else is the count.
GenericChoice GetRulesDisplayChoice(GenericMenuChoice choice);

// A game's written rules. Leaving them, by CONTINUE or BACK, reports back.
class cFeRulesDisplay : public cFeTitledMenu {
public:
    explicit cFeRulesDisplay(FEPackage* package);

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The rules of every mode of the game, as the front end shows them.
    void SetForFrontend(QuorvaneGame game) { m_Game = game; }
    // The rules of the mode being played.
    void SetForCurrentGame(QuorvaneGame game) { m_Game = game; }

    QuorvaneGame m_Game = eINVALID;
};

enum GameTutorialChoice : s32 {
    GAMETUTORIALCHOICE_CONTINUE = 0,
    GAMETUTORIALCHOICE_BACK = 1,
};

// A game's animated tutorial; leaving it, at its end or by BACK, always continues.
class cFeGameTutorial : public cFeScreen {
public:
    explicit cFeGameTutorial(FEPackage* package) : cFeScreen(package) {}

    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The sounds of the game's tutorial, ended by a pair of nulls; any game other than the four-board
    // connect, block-tower, tweezers and reaction-toy games gets the picture-search list.
    static QuorvaneAudio::Samples* GetGameAudioSamples(QuorvaneGame game);
    // The game's tutorial sounds join the registered sound lists.
    static void RegisterAudio(QuorvaneGame game);

    ChoiceCallbackAdaptor<GameTutorialChoice> m_Callback;
};

// The tutorial package of a hosted game: "QuadrelIntro.fng" and so on; a null name for the game show,
// the hub and the games without one.
PackageIdentifier<cFeGameTutorial> GetGameTutorialPackage(QuorvaneGame game);
