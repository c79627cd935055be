#pragma once
// A music track scripted behind the music engine's calls, for the reaction toy's sequencer: it plays the
// cue last queued on the music handler, one node after another, each node as many beats as its cue's
// "numbeats"; at a node's end the cue queued last starts (the same one again when nothing new was
// queued) and the part-started callback is called, from a thread of its own when asked. Tests advance
// it in milliseconds. The handler only takes cues on channels that have an emitter: one without music
// assets gets emitters on its first two channels (the sequencer plays on channel 1) while the track lives.
#include <map>
#include <string>
#include <thread>

#include "Games/Vimbo/VimboSequencer.h"
#include "AudioMain.h"
#include "services/AudioServicesHandler.h"
#include "testing/audio_pools.h"

class VimboScriptedTrack {
public:
    explicit VimboScriptedTrack(audio::MusicHandler& handler) : mHandler(handler) {
        ms_pActive = this;
        cVimboSequencer::SetMusicEngine(&kEngine);
        if (mHandler.GetEmitter(1) == nullptr) {
            if (mHandler.GetServices() == nullptr) {
                mHandler.Init(&mServices);
                mOwnServices = true;
            }
            for (s32 id : kChannelIds) {
                if (mHandler.GetEmitter(1) == nullptr) mHandler.CreateChannel(id);
            }
        }
    }
    ~VimboScriptedTrack() {
        for (s32 id : kChannelIds) mHandler.CloseChannel(id);
        if (mOwnServices) mHandler.Init(nullptr);
        cVimboSequencer::SetMusicEngine(nullptr);
        ms_pActive = nullptr;
    }
    VimboScriptedTrack(const VimboScriptedTrack&) = delete;
    VimboScriptedTrack& operator=(const VimboScriptedTrack&) = delete;

    void SetNumBeats(u32 cue, int beats) { mNumBeats[cue] = beats; }
    void Advance(s32 ms) {
        if (mCue == 0) {
            if (mHandler.GetLastEventPlayed() != 0) {
                StartNode();
            }
            return;
        }
        mMsIntoBeat += ms;
        while (mBeatMs > 0 && mMsIntoBeat >= mBeatMs) {
            mMsIntoBeat -= mBeatMs;
            if (++mBeatInNode >= NumBeats()) {
                StartNode();
            }
        }
    }
    // The beat of the playing node, from 1.
    int BeatInNode() const { return mBeatInNode + 1; }
    u32 PlayingCue() const { return mCue; }
    int Nodes() const { return mNode + 1; }

    s32 mBeatMs = 500;
    bool mCallbackFromThread = false;
    bool mStatusFails = false;
    int mClears = 0;

private:
    static constexpr int kBeatsInBar = 4;
    // Resource ids no music asset has.
    static constexpr s32 kChannelIds[2] = {0x5C41F7, 0x5C41F8};

    int NumBeats() const {
        const auto found = mNumBeats.find(mCue);
        return found != mNumBeats.end() ? found->second : 16;
    }
    void StartNode() {
        mCue = mHandler.GetLastEventPlayed();
        mBeatInNode = 0;
        ++mNode;
        if (PATHPARTSTARTED started = mPartStarted) {
            if (mCallbackFromThread) {
                std::thread engine(started, 0, mNode);
                engine.join();
            } else {
                started(0, mNode);
            }
        }
    }

    static int Status(int, PATHSTATUS* status) {
        const VimboScriptedTrack& track = *ms_pActive;
        if (track.mStatusFails) {
            return -39;
        }
        *status = PATHSTATUS{};
        status->playingnode = track.mCue == 0 ? -1 : track.mNode;
        status->playingbar = track.mBeatInNode / kBeatsInBar + 1;
        status->playingbeat = track.mBeatInNode % kBeatsInBar + 1;
        status->barduration = track.mBeatMs * kBeatsInBar;
        status->beatduration = track.mBeatMs;
        status->timeleftinbeat = track.mBeatMs - track.mMsIntoBeat;
        return 0;
    }
    static int NamedValue(int, const char* name, int* value) {
        if (ms_pActive->mCue == 0 || std::string(name) != "numbeats") {
            return -8;
        }
        *value = ms_pActive->NumBeats();
        return 0;
    }
    static int ClearAll(int) {
        ++ms_pActive->mClears;
        return 0;
    }
    static void Callbacks(PATHPARTSTARTED started, PATHEVENTRELEASED, PATHCALLBACKACTION) {
        ms_pActive->mPartStarted = started;
    }

    static constexpr VimboMusicEngine kEngine{&Status, &NamedValue, &ClearAll, &Callbacks};
    static inline VimboScriptedTrack* ms_pActive = nullptr;

    Testing::MusicPools mPools;  // before the channels made in the constructor
    audio::MusicHandler& mHandler;
    audio::AudioServicesHandler mServices;
    bool mOwnServices = false;
    std::map<u32, int> mNumBeats;
    u32 mCue = 0;
    int mNode = -1;
    int mBeatInNode = 0;
    s32 mMsIntoBeat = 0;
    PATHPARTSTARTED mPartStarted = nullptr;
};
