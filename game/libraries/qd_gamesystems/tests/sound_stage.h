#pragma once
// Sound effects as the program plays them: audio services with the sound runtime running, a
// sound-effect handler in the audio root, and categories of writer-made data over one memory bank, each
// event one sample of a set length (or a loop that plays until stopped). The test's clock drives the
// runtime: Advance moves it, mixes the output and updates the services, so an event sounds for as
// long as its sample plays. The runtime's clock is the test's; the output is mixed on the test's thread.
#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#include "Engine/RuntimeClock.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "PlaceHolders/PlaceHolder.h"
#include "VorskMain.h"
#include "audio/AudioHelper.h"
#include "AudioMain.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "services/AudioServicesHandler.h"
#include "services/CatEmitter.h"
#include "services/SFXHandler.h"
#include "testing/audio_root.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"

namespace SoundTest {

// An event of a category: its sample's length in ms; 0 makes a loop that plays until stopped. The
// event's id is the audio hash of its name unless one is given.
struct Sound {
    const char* event = "";
    u32 ms = 0;
    u32 id = 0;
    // The pitch the game sets is the runtime's (0 to 100); it starts at 100, which shortens the sample.
    bool pitchFollows = false;
};
// A category, tagged with the audio hash of its name unless a tag is given.
struct Category {
    const char* name = "";
    std::vector<Sound> sounds;
    u32 tag = 0;
};

class Stage {
    // A root of its own unless one runs already (the game audio module's).
    Testing::ScopedAudioRoot mRoot{true};

public:
    static constexpr u32 kFrameMs = 3;  // one output frame

    explicit Stage(std::initializer_list<Category> categories) {
        Platform::AudioReset();
        // The host's clock stands still, so that no alarm mixes a frame: the test's steps do.
        mPreviousTime = Platform::SetTimeSource(&mClock);
        sNowMs = &mNowMs;
        audio::VorskRT::SetRuntimeClock(&RuntimeNow);
        Snd::ResetForTests();
        audio::helper::ResetForTests();
        mServices.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, "");
        mSfx.Init(&mServices);
        mPreviousServices = gAudioMain->GetServices();
        mPrevious = gAudioMain->GetSFXHandler();
        gAudioMain->SetServices(&mServices);
        gAudioMain->SetSFXHandler(&mSfx);

        std::vector<u32> sampleNames;
        std::vector<const Sound*> sounds;
        for (const Category& category : categories) {
            for (const Sound& sound : category.sounds) {
                sampleNames.push_back(0x5A000001u + static_cast<u32>(sampleNames.size()));
                sounds.push_back(&sound);
            }
        }
        Testing::SoundTimbre table;
        table.UserData(Testing::BankNameTable(sampleNames)).Pcm16({{0, 0, 0, 0}}, 32000);
        Testing::SoundBankWriter bank;
        bank.Patch({table});
        for (const Sound* sound : sounds) {
            // At 8 kHz, to keep the arena's share small; a loop sounds 200 ms over and over.
            const int frames = static_cast<int>(sound->ms == 0 ? 200 : sound->ms) * 8;
            Testing::SoundTimbre timbre;
            timbre.Pcm16({std::vector<s16>(static_cast<size_t>(frames), 1000)}, 8000);
            if (sound->ms == 0) timbre.Loop(0, frames - 1);
            bank.Patch({timbre});
        }
        const std::vector<u8> bankBytes = bank.Build();
        s32 bankTag = 0x5A000000;
        mSfx.CreateBankResource("banks/stage.sdt", bankTag, InConsoleMemory(bankBytes), static_cast<u32>(bankBytes.size()));

        u32 next = 0;
        for (const Category& category : categories) {
            std::vector<Testing::CategoryEvent> events;
            for (const Sound& sound : category.sounds) {
                Testing::CategoryEvent event;
                event.id = sound.id != 0 ? sound.id : audio::helper::MakeHash(sound.event);
                // Heard wherever it is placed, so that the tests' positions never take it out of range.
                event.flags = static_cast<u16>(audio::VorskRT::kEvent2D | (sound.ms == 0 ? audio::VorskRT::kEventContinuous : 0));
                // The volume the game sets is the volume the runtime plays at (0 to 100).
                Testing::CategorySound one;
                one.flags = static_cast<u16>(audio::VorskRT::kSoundVolumeFollows | (sound.pitchFollows ? audio::VorskRT::kSoundPitchFollows : 0));
                one.minVolume = 0;
                one.maxVolume = 100;
                one.minPitch = 0;
                one.maxPitch = sound.pitchFollows ? 100 : 0;
                one.samples.push_back(Testing::CategorySample{100, 0, sampleNames[next++]});
                event.sounds.push_back(one);
                events.push_back(event);
            }
            // The runtime finds an event by its id in a table in id order.
            std::sort(events.begin(), events.end(), [](const auto& a, const auto& b) { return a.id < b.id; });
            Testing::CategoryDataWriter writer;
            writer.BankName("banks/stage");
            for (const Testing::CategoryEvent& event : events) writer.Event(event);
            const std::vector<u8> bytes = writer.Build();
            char* data = InConsoleMemory(bytes);
            s32 tag = static_cast<s32>(category.tag != 0 ? category.tag : audio::helper::MakeHash(category.name));
            mSfx.CreateFixedUpResource(tag, data, static_cast<u32>(bytes.size()));
            mSfx.RegisterFixedUpResource(nullptr, tag, data, static_cast<u32>(bytes.size()));
        }
        mServices.OnUpdate(0);
    }
    ~Stage() {
        audio::helper::ResetForTests();
        gAudioMain->SetSFXHandler(mPrevious);
        gAudioMain->SetServices(mPreviousServices);
        mServices.DeInit();  // destroys the emitters still listed
        Snd::ResetForTests();
        Platform::AudioReset();
        audio::VorskRT::SetRuntimeClock(nullptr);
        sNowMs = nullptr;
        Platform::SetTimeSource(mPreviousTime);
    }
    Stage(const Stage&) = delete;
    Stage& operator=(const Stage&) = delete;

    // One frame of `ms`: the services' update for what the game asked (the runtime starts events at its
    // update), `ms` more on the test's clock, mixed frame by frame, and the next update (the runtime
    // ends what has finished; the emitters learn it).
    void Advance(u32 ms) {
        mServices.OnUpdate(mNowMs);
        mNowMs += ms;
        // Mixed on this thread, each frame's woken threads settled before the next: the same frames
        // every run.
        for (; (mFrames + 1) * kFrameMs <= mNowMs; ++mFrames) Platform::AudioPump(1);
        mServices.OnUpdate(mNowMs);
    }
    // How long the emitter sounds from now, in updates every `stepMs` until it falls silent (`limitMs`
    // when it still plays then).
    u32 PlaysFor(audio::IEmitter* emitter, u32 limitMs = 20000, u32 stepMs = 1) {
        u32 elapsed = 0;
        while (emitter != nullptr && emitter->IsPlaying() && elapsed < limitMs) {
            Advance(stepMs);
            elapsed += stepMs;
        }
        return elapsed;
    }
    // The runtime ends a one-shot once its voice has finished: after its length, and by the sound
    // library's next voice update (every third frame, 9 ms) and a frame after it.
    static constexpr u32 kEndSlackMs = 15;
    u32 NowMs() const { return mNowMs; }

    // The runtime's record of what the emitter plays (null when it plays nothing).
    static audio::VorskRT::PlaceHolder* Playing(audio::IEmitter* emitter) {
        auto* own = static_cast<audio::CatEmitter*>(emitter);
        if (emitter == nullptr || emitter->GetTypeId() != audio::CatEmitter::kTypeId || own->Handle() == 0) return nullptr;
        return audio::VorskRT::gVorskMain.GetPlaceHolderManager()->FindPlaceHolder(own->Handle());
    }
    // The volume the runtime was given for the emitter's event (0 to 100); -1 when it plays nothing.
    static s32 Volume(audio::IEmitter* emitter) {
        const audio::VorskRT::PlaceHolder* p = Playing(emitter);
        return p != nullptr ? static_cast<s32>(p->mProperties.mVolume) : -1;
    }
    // The event (its id) the runtime plays for the emitter; 0 when it plays nothing.
    static u32 Event(audio::IEmitter* emitter) {
        const audio::VorskRT::PlaceHolder* p = Playing(emitter);
        return p != nullptr && p->mProperties.mpEventData != nullptr ? static_cast<u32>(p->mProperties.mpEventData->mEventID) : 0u;
    }
    // The pitch the runtime was given (0 to 100); -1 when it plays nothing.
    static s32 Pitch(audio::IEmitter* emitter) {
        const audio::VorskRT::PlaceHolder* p = Playing(emitter);
        return p != nullptr ? static_cast<s32>(p->mProperties.mPitch) : -1;
    }
    // Paused, or to be paused at the runtime's next update.
    static bool Paused(audio::IEmitter* emitter) {
        const audio::VorskRT::PlaceHolder* p = Playing(emitter);
        return p != nullptr && p->mProperties.IsFlagSet(audio::VorskRT::kPhPaused) != p->mProperties.IsFlagSet(audio::VorskRT::kPhPauseToggle);
    }
    // The category (name hash) the emitter is attached to.
    static u32 CategoryOf(const audio::IEmitter* emitter) { return emitter != nullptr ? static_cast<u32>(emitter->GetResourceId()) : 0; }

    audio::AudioServicesHandler mServices;
    audio::SFXHandler mSfx;

private:
    // In console memory, where the sound library can name it (the arena outlives the tests).
    static char* InConsoleMemory(const std::vector<u8>& bytes) {
        auto* p = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
        std::memcpy(p, bytes.data(), bytes.size());
        return p;
    }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPreviousTime = nullptr;
    audio::SFXHandler* mPrevious = nullptr;
    audio::AudioServicesHandler* mPreviousServices = nullptr;
    static u32 RuntimeNow() { return sNowMs != nullptr ? *sNowMs : 0; }

    u32 mNowMs = 0;
    u32 mFrames = 0;  // frames mixed
    static inline const u32* sNowMs = nullptr;
};

}  // namespace SoundTest
