#pragma once
// The show's own curtain screens: the intro while the studio loads ("GameShow_Intro.fng": it reports
// when it waits to be played and when it has gone) and the loading screen on the way back to the hub
// ("GameShow_Quit.fng": it reports when it covers the view and when it has gone). Main thread only.
#include "Common/Callback.h"
#include "Frontend/cFeBase.h"

enum FeGameShowIntroExitChoice : s32 {
    FEGAMESHOWINTROCHOICE_HIDDENSCREEN = 0,
    FEGAMESHOWINTROCHOICE_FINISHED = 1,
    FEGAMESHOWINTROCHOICE_REQUESTQUIT = 2,
};

class cFeGameShowIntro : public cFeBase {
public:
    static constexpr u32 kPlay = 0x78A48403;
    static constexpr u32 kWaiting = 0x66C6E0AF;
    static constexpr u32 kFinished = 0xD217E622;

    explicit cFeGameShowIntro(FEPackage* package) : cFeBase(package) {}
    bool IsWaiting() const { return mIsWaiting; }
    void Play() { SendMessageTo(kPlay, FETargetCode(FETARGET_Package)); }
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<FeGameShowIntroExitChoice> m_Callback;
    bool mIsWaiting = false;
    bool mHasFinished = false;
};

class cFeGameShowQuit : public cFeBase {
public:
    static constexpr u32 kCovered = 0xD1A77C75;

    explicit cFeGameShowQuit(FEPackage* package) : cFeBase(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;

    Callback1<FeGameShowIntroExitChoice> m_Callback;
};
