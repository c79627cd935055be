#pragma once
// The pause screens beside the pause menus: the tinted background behind them, the rules of the running
// game and a game's tutorial (the pause menus and the confirmation have their own files, included
// here). Each answers through its callback; what they look like is their packages' business. Main
// thread only.
#include "Audio/QuorvaneAudio.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "Frontend/GUIObjects.h"
#include "Frontend/GenericMenuChoice.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/MessageBoxes.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFePaused.h"
#include "Frontend/cFeBase.h"
#include "QuorvaneGame.h"
#include "platform/types.h"

// The tint over the frozen game while the pause lasts.
class cFePauseBackground : public cFeBase {
public:
    explicit cFePauseBackground(FEPackage* package) : cFeBase(package) {}
};

enum RulesDisplayChoice : s32 {
    RULESDISPLAYCHOICE_CONTINUE = 0,
    RULESDISPLAYCHOICE_BACK = 1,
    RULESDISPLAYCHOICE_COUNT = 2,
};

// Continue and item 1 continue, back goes back, anything else is the count.
GenericChoice GetRulesDisplayChoice(GenericMenuChoice choice);

// A game's written rules. Leaving them, by CONTINUE or BACK, reports back.
class cFeRulesDisplay : public cFeGenericMenu {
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
