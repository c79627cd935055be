/*
 * Plays one video on a movie player screen with the rest of the audio paused, then clears the
 * screen and calls the owner back. The player's messages reach PlayerResult as choices, which
 * start or stop the movie or end the flow. The movie's own end takes a detour: MovieEnded tells
 * the player, and the flow closes only on the player's finished choice. The flow holds one screen,
 * callback and video id, so it serves one video at a time, and the screen must outlive it.
 */
#include "Frontend/quorvane_screen_implementation/SizzleVideoFlow.h"

#include "quorvane_audio_interface/QuorvaneAudio.h"
#include "FEngModule/FEng/FEngStandard.h"
#include "Frontend/GUIScreen.h"
#include "QuorvaneGames.h"
#include "audio/AudioManager.h"
#include "AudioMain.h"

SizzleVideoFlow gSizzleVideoFlow;

namespace {

// The game's sound effects, music and game audio stay paused while the player is up.
void PauseAudio(bool pause) {
    // Without the audio main object there is no music handler, and the music steps are skipped.
    audio::MusicHandler* music = (gAudioMain != nullptr ? gAudioMain->GetMusicHandler() : nullptr);
    if (pause) {
        gAudioInterface.PauseAllSFX(true);
        if (music != nullptr) {
            music->HoldAll();
        }
        gAudioManager.PauseGame(0);
    } else {
        // Resumes in the reverse order of the pause.
        if (music != nullptr) {
            music->UnHoldAll();
        }
        gAudioManager.UnPauseGame(0);
        gAudioInterface.PauseAllSFX(false);
    }
}

}  // namespace

void cFeMoviePlayer::HandleEvent(u32 message, FEObject*, u32) {
    if (message == FEHash("PLAY")) {
        mCallback(MOVIEPLAYERCHOICE_PLAYMOVIE);
    } else if (message == kStopMovie) {
        mCallback(MOVIEPLAYERCHOICE_STOPMOVIE);
    } else if (message == FEHash("Finished")) {
        mCallback(MOVIEPLAYERCHOICE_FINISHED);
    } else if (message == kIsMoviePlaying && gQuorvaneGames.IsMoviePlaying()) {
        SendMessageTo(kMovieIsPlaying, FETargetCode(FETARGET_Package));
    }
}

const char* SizzleVideoFlow::GetVideoName(SizzleVideoId id) {
    return id == ESizzleVideoId_GameShowTutorial ? "GameShow_Tutorial" : nullptr;
}

void SizzleVideoFlow::BeginSingleVideo(GUIScreen& screen, const Callback0<>& done, SizzleVideoId id) {
    m_pScreen = &screen;
    mCallback = done;
    m_requestedVideo = id;
    PauseAudio(true);
    cFeMoviePlayer* player = screen.SetPackage(PackageIdentifier<cFeMoviePlayer>(cFeMoviePlayer::kPackage), 15, false);
    // A player that never came would never ask for the movie nor say it has finished: the flow ends.
    if (player == nullptr || player->GetPackage() == nullptr) {
        PauseAudio(false);
        screen.Clear();
        // Called through a copy, since the callback may begin another video and so overwrite
        // mCallback while it is running.
        const Callback0<> callback = mCallback;
        callback();
        return;
    }
    // Set before PlayMovie, so a choice reported during that call already has a receiver.
    player->mCallback = MakeCallback(&SizzleVideoFlow::PlayerResult, this);
    player->PlayMovie();
}

void SizzleVideoFlow::PlayerResult(SizzleVideoFlow* flow, MoviePlayerChoice choice) {
    switch (choice) {
        case MOVIEPLAYERCHOICE_PLAYMOVIE:
            // Set before the movie starts, so that its end cannot be missed.
            gQuorvaneGames.m_MovieCallback = MakeCallback(&SizzleVideoFlow::MovieEnded, flow);
            gQuorvaneGames.PlayMovie(GetVideoName(flow->m_requestedVideo));
            break;
        case MOVIEPLAYERCHOICE_STOPMOVIE:
            gQuorvaneGames.StopMovie();
            // Cleared after the stop, so a movie played later by someone else does not report its
            // end to this flow.
            gQuorvaneGames.m_MovieCallback = Callback0<>();
            break;
        case MOVIEPLAYERCHOICE_FINISHED:
            PauseAudio(false);
            // The screen is cleared before the callback, so the owner can put its next package
            // there.
            flow->m_pScreen->Clear();
            flow->mCallback();
            break;
    }
}

void SizzleVideoFlow::MovieEnded(SizzleVideoFlow* flow) {
    // An empty screen or one holding a different package gives null, and the movie's end is then
    // ignored.
    if (auto* player = dynamic_cast<cFeMoviePlayer*>(flow->m_pScreen->m_Package)) {
        player->MovieStopped();
    }
}
