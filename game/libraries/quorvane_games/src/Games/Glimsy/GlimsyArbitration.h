#pragma once
// Doubtful picks of the picture-search game. The vote is not built yet: no dispute ever runs, so a
// pick with acceptable pictures is credited, a doubtful one counts as one found picture (as when the
// vote would not be needed), and any other is rejected (with a time penalty when one player searches).
#include "platform/types.h"

class GlimsyGame;
class cHybridGlimsyPicture;

class GlimsyArbitration {
public:
    struct Decision {
        u32 mPlayerIndex = 0;
        u32 mAcceptableCount = 0;
        u32 mDebatableCount = 0;
        u32 mPointsAwarded = 0;
        cHybridGlimsyPicture* mPicture = nullptr;
        bool mDisputed[4] = {};
    };

    void Init(GlimsyGame* game) {
        mpGame = game;
        Reset();
    }
    // Forgets the last pick.
    void Reset() { mDecision = Decision(); }
    void Update() {}
    // Credits or rejects mDecision through the game's current controller.
    void DecideResult(bool final);
    // A vote for a dispute; there is none without the vote.
    void Dispute(u32 /*player*/) {}
    // A dispute is running: never yet.
    bool IsDisputing() const { return false; }

    Decision mDecision;
    GlimsyGame* mpGame = nullptr;

private:
    void OnResultDecided(bool accepted);
};
