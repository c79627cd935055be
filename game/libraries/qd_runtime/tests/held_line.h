#pragma once
// A speech line's stream as the runtime plays a long one from the disc: playing from its start until
// stopped, for loop tests that hand a line to the speech player without a streaming bank.

#include "services/AudioObjects.h"

class HeldLine final : public audio::Emitter {
public:
    void Update(u32) override {}
    void SetVolume(u32) override {}
    bool PlayEvent(u32) override { return mPlaying = true; }
    void Stop() override { mPlaying = false; }
    void Pause() override {}
    void UnPause() override {}
    bool IsPlaying() override { return mPlaying; }
    u32 GetTypeId() const override { return audio::TypeCode("TEST"); }
    bool mPlaying = false;
};
