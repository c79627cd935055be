#pragma once
// One full-screen movie over the front end, then control goes back to the caller. The player screen
// starts the movie when its package asks, tells the package when the movie has stopped, and the flow
// ends when the package reports that it has finished. Main thread only.
#include "Common/Callback.h"
#include "Frontend/ChoiceCallbackAdaptor.h"
#include "FEngModule/FEng/FEPackage.h"
#include "Frontend/cFeBase.h"
#include "platform/types.h"

class GUIScreen;

enum SizzleVideoId : s32 {
    ESizzleVideoId_GameShowTutorial = 2,
};

enum MoviePlayerChoice : s32 {
    MOVIEPLAYERCHOICE_PLAYMOVIE = 0,
    MOVIEPLAYERCHOICE_STOPMOVIE = 1,
    MOVIEPLAYERCHOICE_FINISHED = 2,
};

// The movie player screen on "MoviePlayer.fng".
class cFeMoviePlayer : public cFeBase {
public:
    static constexpr const char* kPackage = "MoviePlayer.fng";
    static constexpr u32 kPlayMovie = 0xE726A735;
    static constexpr u32 kMovieStopped = 0x910D29BE;
    static constexpr u32 kStopMovie = 0xC75B8625;
    static constexpr u32 kIsMoviePlaying = 0x910F008F;
    static constexpr u32 kMovieIsPlaying = 0x9866BAB3;

    explicit cFeMoviePlayer(FEPackage* package) : cFeBase(package) {}
    void HandleEvent(u32 message, FEObject* object, u32 param) override;
    void PlayMovie() const { SendMessageTo(kPlayMovie, FETargetCode(FETARGET_Package)); }
    void MovieStopped() const { SendMessageTo(kMovieStopped, FETargetCode(FETARGET_Package)); }

    Callback1<MoviePlayerChoice> mCallback;
};

class SizzleVideoFlow {
public:
    // The movie of a video id, in the front end's movie folder; null for an unknown id.
    static const char* GetVideoName(SizzleVideoId id);

    void BeginSingleVideo(GUIScreen& screen, const Callback0<>& done, SizzleVideoId id);
    static void PlayerResult(SizzleVideoFlow* flow, MoviePlayerChoice choice);
    // The shell's movie has ended: the player, if still shown, is told so it can finish.
    static void MovieEnded(SizzleVideoFlow* flow);

    Callback0<> mCallback;
    GUIScreen* m_pScreen = nullptr;
    SizzleVideoId m_requestedVideo = ESizzleVideoId_GameShowTutorial;
};

extern SizzleVideoFlow gSizzleVideoFlow;
