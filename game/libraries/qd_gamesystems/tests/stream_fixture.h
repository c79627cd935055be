#pragma once
// Ambience streams over running audio services: categories loaded in a sound-effect handler (writer-made
// category data), and each of an ambience manager's five stream emitters wrapping a stand-in streamed
// emitter that the test drives: whether a play starts, and when the stream reports a play time.
#include <cstring>
#include <initializer_list>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "audio/AmbienceManager.h"
#include "audio/AudioHelper.h"
#include "AudioMain.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "services/AudioServicesHandler.h"
#include "services/SFXHandler.h"
#include "testing/audio_root.h"
#include "testing/sound_runtime_writers.h"

namespace StreamTest {

// A streamed emitter as the sound runtime would drive it, its answers set by the test.
class FakeStream final : public audio::Emitter {
public:
    void Update(u32) override {}
    void SetVolume(u32 volume) override { mVolume = volume; }
    bool PlayEvent(u32 event) override {
        ++mPlays;
        mEvent = event;
        mbPlaying = mbStarts;
        return mbStarts;
    }
    void Stop() override { mbPlaying = false; }
    void Pause() override { mbPaused = true; }
    void UnPause() override { mbPaused = false; }
    bool IsPlaying() override { return mbPlaying; }
    u32 GetTypeId() const override { return audio::TypeCode("TEST"); }
    u32 GetStreamCurrentTime() override { return mbPlaying && mTimeMs >= 0 ? static_cast<u32>(mTimeMs) : 0xFFFFFFFFu; }

    bool mbStarts = true;  // a play starts
    s32 mTimeMs = 0;       // reported while playing; -1: the stream has not started yet
    bool mbPlaying = false;
    bool mbPaused = false;
    u32 mVolume = 0;
    u32 mEvent = 0;
    u32 mPlays = 0;
};

// A category of one event of one sound, in console memory as a loaded file's (the arena outlives the tests).
struct OneEventCategory {
    char* data;
    u32 size;
};
inline OneEventCategory MakeOneEventCategory() {
    Testing::CategoryEvent event;
    event.id = 1;
    event.sounds.push_back({});
    event.sounds.back().samples.push_back({});
    const std::vector<u8> bytes = Testing::CategoryDataWriter{}.Event(event).Build();
    char* data = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(data, bytes.data(), bytes.size());
    return {data, static_cast<u32>(bytes.size())};
}

// Audio services with a sound-effect handler in the audio root and the named categories loaded.
class Services {
    // A root of its own unless one runs already (the game audio module's).
    Testing::ScopedAudioRoot mRoot{true};

public:
    explicit Services(std::initializer_list<const char*> categories) {
        Platform::AudioReset();
        mPreviousTime = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        mServices.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, "");
        mSfx.Init(&mServices);
        for (const char* name : categories) {
            const OneEventCategory category = MakeOneEventCategory();
            s32 tag = static_cast<s32>(audio::helper::MakeHash(name));
            mSfx.CreateFixedUpResource(tag, category.data, category.size);
        }
        mPrevious = gAudioMain->GetSFXHandler();
        gAudioMain->SetSFXHandler(&mSfx);
    }
    ~Services() {
        gAudioMain->SetSFXHandler(mPrevious);
        mServices.DeInit();  // destroys the stand-ins still listed
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPreviousTime);
    }
    Services(const Services&) = delete;
    Services& operator=(const Services&) = delete;

    // Each of the manager's emitters wraps a new stand-in, listed with the services as theirs would be.
    void Wrap(AmbienceManager& ambience) {
        for (u32 i = 0; i < AmbienceManager::kEmitters; ++i) {
            mFakes[i] = new FakeStream;
            mServices.Emitters().PushFront(mFakes[i]);
            ambience.mEmitters[i].mpEmitter = mFakes[i];
        }
    }
    FakeStream& Fake(u32 i) { return *mFakes[i]; }

    audio::AudioServicesHandler mServices;
    audio::SFXHandler mSfx;

private:
    audio::SFXHandler* mPrevious = nullptr;
    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPreviousTime = nullptr;
    FakeStream* mFakes[AmbienceManager::kEmitters] = {};
};

}  // namespace StreamTest
