#pragma once
// The rule modes of the picture-search game, one controller each (the four quick-draw colours share
// one). Each deals its own table of card types. Their play states are not built yet: a started game
// opens its turn as the classic mode does (pass the pad, begin turn, coloured die, bidding or numbered
// die, card show) and then plays the hosted games' least play (each seat scores a point for every press
// of 1 on its own remote, a press of 2 ends the game); a seat's score is what that play gave it.
#include "Games/Glimsy/GlimsyGameStateControllerBase.h"

class GlimsyLeastPlayController : public GlimsyGameStateControllerBase {
public:
    // The classic opening, then the least play; the rest as the base.
    void OnEvent(GlimsyGameStateEvents event) override;
    u32 GetPlayerScore(u32 player) override;

    // Opens the display's doors, as the play states do.
    class LeastPlayState final : public State {
    public:
        void Enter(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
        void Update(GlimsyGame* game, GlimsyGameStateControllerBase* controller) override;
    };
    LeastPlayState mLeastPlayState;

protected:
    ~GlimsyLeastPlayController() = default;
};

class GlimsyClassic final : public GlimsyLeastPlayController {
public:
    // Find it first, outbid, personal.
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    SinglePlayerScoring mSinglePlayerScoring;
};

class GlimsyAdvanced final : public GlimsyLeastPlayController {
public:
    // Personal, find it first, word, silhouette and (with the option and sound on) sounds-like.
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    SinglePlayerScoring mSinglePlayerScoring;
};

class GlimsyQuickdraw final : public GlimsyLeastPlayController {
public:
    // The one type of the colour (blue, green, red, orange for modes 2 to 5; blue otherwise).
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    virtual u32 GetNumRounds() { return 1; }
    SinglePlayerScoring mSinglePlayerScoring;
};

class GlimsyMemoryMatch final : public GlimsyLeastPlayController {
public:
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
    SinglePlayerScoring mSinglePlayerScoring;
};

class GlimsyCardCountdown final : public GlimsyLeastPlayController {
public:
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
};

class GlimsyBestGuess final : public GlimsyLeastPlayController {
public:
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
};

class GlimsyWordMatch final : public GlimsyLeastPlayController {
public:
    void GetAvailibleCards(GlimsyCard::CardType** types, u32& count) override;
};
