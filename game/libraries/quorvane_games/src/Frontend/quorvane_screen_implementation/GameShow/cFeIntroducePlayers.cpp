/*
 * Shows one player at a time and tracks the running animation. The owner sets the next seat, and
 * the package decides when the swap happens by sending NEWPLAYER. Intro and Outro set mBusy, which
 * stays true until FINISHED arrives.
 */
#include "Frontend/quorvane_screen_implementation/GameShow/cFeIntroducePlayers.h"

#include "FEngModule/FEng/FEngStandard.h"

cFeIntroducePlayers::cFeIntroducePlayers(FEPackage* package)
    : cFeBase(package), mPlayer(package, FEHashUpper("PLAYERIMAGE"), PackageIdentifier<cFeScoresPlayer>(nullptr)) {}

void cFeIntroducePlayers::SetPlayer(s32 seat) {
    // A negative seat is still stored, but the panel keeps the player it showed before.
    mPlayerIdx = seat;
    if (seat >= 0) {
        mPlayer.SetPlayer(static_cast<u32>(seat));
    }
}

void cFeIntroducePlayers::Intro() {
    SendMessageTo(FEMSG_Intro, FETargetCode(FETARGET_Package));
    mBusy = true;
}

void cFeIntroducePlayers::Outro() {
    SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
    mBusy = true;
}

// m_LivesVisible makes each animation play once per change: for lives 3, 2, 0, 0 the hearts play
// their intro and show 3, show 2, play their outro, then do nothing.
void cFeIntroducePlayers::SetLives(u32 lives) {
    cFeHearts& hearts = mPlayer.m_Lives;
    if (hearts.GetPackage() == nullptr) {
        return;
    }
    if (lives > 0) {
        if (!mPlayer.m_LivesVisible) {
            hearts.PlayIntro();
            mPlayer.m_LivesVisible = true;
        }
        hearts.SetLives(lives);
    } else if (mPlayer.m_LivesVisible) {
        hearts.PlayOutro();
        mPlayer.m_LivesVisible = false;
    }
}

void cFeIntroducePlayers::HandleEvent(u32 message, FEObject*, u32) {
    static const u32 kFinished = FEHash("FINISHED");
    static const u32 kNewPlayer = FEHash("NEWPLAYER");
    if (message == kFinished) {
        mBusy = false;
    } else if (message == kNewPlayer) {
        // mNextPlayer is not cleared, so another NEWPLAYER shows the same seat until SetNextPlayer
        // changes it.
        SetPlayer(mNextPlayer);
    }
}
