#pragma once
// The audio main object and its music handler, as far as the game pauses them: every sound paused or
// resumed at once, and all music held or released. The sound runtime is not attached yet: both keep
// their state for their readers. Main thread only.
namespace audio {

class MusicHandler {
public:
    void HoldAll() { mHeld = true; }
    void UnHoldAll() { mHeld = false; }
    bool IsHeld() const { return mHeld; }

private:
    bool mHeld = false;
};

}  // namespace audio

namespace Morwel::Framework {

class AudioMain {
public:
    void PauseAll() { mAllPaused = true; }
    void UnPauseAll() { mAllPaused = false; }
    bool IsAllPaused() const { return mAllPaused; }
    // Null until a music handler is attached.
    audio::MusicHandler* GetMusicHandler() const { return mpMusicHandler; }
    void SetMusicHandler(audio::MusicHandler* handler) { mpMusicHandler = handler; }
    // No sound banks are attached: none is loading, every stop is complete, nothing to trim.
    bool ProcessBankLoading() { return false; }
    bool AllStopsComplete() const { return true; }
    void TrimStaticAllocators() {}

private:
    bool mAllPaused = false;
    audio::MusicHandler* mpMusicHandler = nullptr;
};

}  // namespace Morwel::Framework

inline constinit Morwel::Framework::AudioMain gAudioMain;
