#pragma once
// The player HUD ("IntroducePlayers.fng"): the introduced player's picture and name on the instance
// "PLAYERIMAGE", with hearts for lives. The package swaps the shown player when it sends "NEWPLAYER" and
// says "FINISHED" when its intro or outro has ended. Main thread only.
#include "Frontend/GUIScreen.h"
#include "Frontend/cFeBase.h"
#include "Frontend/quorvane_screen_implementation/Highscores/cFeScores.h"

class cFeIntroducePlayers : public cFeBase {
public:
    explicit cFeIntroducePlayers(FEPackage* package);

    void SetPlayer(s32 seat);
    void SetNextPlayer(s32 seat) { mNextPlayer = seat; }
    void Intro();
    void Outro();
    // Lives above 0 bring the hearts in once and show that many; 0 takes shown hearts out again.
    void SetLives(u32 lives);
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    // The intro or outro is still playing.
    bool IsBusy() const { return mBusy; }
    s32 GetPlayerIdx() const { return mPlayerIdx; }
    // The picture instance, null when the package has none.
    FEObject* GetPlayerImageObject() const { return mPlayer.object; }

    bool mBusy = false;
    s32 mNextPlayer = -1;
    GUIPackageGeneric<cFeScoresPlayer> mPlayer;
    s32 mPlayerIdx = -1;
};
