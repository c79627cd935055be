#pragma once
// The boot-up flow (brand movies, legal screens, press start) that the shell holds and begins, and the
// globals and developer switches of it that other parts read.
// g_ifPassFirstTwoMovie (the legal movie has finished) belongs to the movie player that reads it.
#include "Common/Callback.h"
#include "modules/MoviePlayer/SMPlayer.h"
#include "platform/types.h"

// The first background movie has finished or was stopped. False at program start.
extern bool g_ifSplashMovieIsDone;

// The controller named by the "QuickStartController" option: the first character of its value as a
// digit, 0 to 3. -1 when the option is absent, carries no value or does not start with such a digit; the
// flow then treats the quick start as not asked for.
s32 QuickStartControllerOption();

class GUIScreen;

// Until its screens and movies are built the flow keeps the holder and the callback it was begun with
// and the events the shell and the lift report; it completes when the press-start answer comes.
class BootUpFlow {
public:
    void Begin(GUIScreen& screen, const Callback0<>& done);
    // The console's language becomes the locale's when the disc lists it (the last entry that matches),
    // otherwise the disc's first language.
    void AutoDetectLanguage();
    void GlobalStreamLoadCompleted() { m_GlobalStreamLoaded = true; }

    GUIScreen* m_Screen = nullptr;
    Callback0<> m_Callback;
    bool m_isRunning = false;
    bool m_IntroStreamLoaded = false;
    bool m_GlobalStreamLoaded = false;
    bool m_InStartScreen = false;
};
