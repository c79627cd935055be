#pragma once
// The runtime playing category events: a memory bank of samples named by hash, category data naming
// them, a runtime clock that moves only when told, the private generator seeded, and updates that run
// the runtime and mix the sound library's output.
#include <vector>

#include "Engine/RuntimeClock.h"
#include "PlaceHolders/PlaceHolderAllocator.h"
#include "PlaceHolders/RuntimeRandom.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"
#include "vorsk_fixture.h"

namespace VorskTest {

inline u32& Now() {
    static u32 now = 0;
    return now;
}
inline u32 ClockNow() { return Now(); }

struct BankSample {
    u32 hash = 0;
    u32 ms = 100;     // length at 32 kHz
    bool xa = false;  // silent XA for main-memory packets instead of 16-bit PCM
};

class Playback : public Runtime {
protected:
    void SetUp() override {
        Runtime::SetUp();
        Now() = 100000;
        audio::VorskRT::SetRuntimeClock(ClockNow);
        audio::VorskRT::RuntimeSrand(1);
        audio::VorskRT::gPlaceholderHandleIndex = 0;
    }
    void TearDown() override {
        Runtime::TearDown();
        audio::VorskRT::SetRuntimeClock(nullptr);
    }

    static std::vector<u8> BankBytes(const std::vector<BankSample>& samples) {
        std::vector<u32> hashes;
        for (const BankSample& s : samples) hashes.push_back(s.hash);
        Testing::SoundTimbre table;
        table.UserData(Testing::BankNameTable(hashes)).Pcm16({{0, 0, 0, 0}}, 32000);
        Testing::SoundBankWriter writer;
        writer.Patch({table});
        for (const BankSample& s : samples) {
            Testing::SoundTimbre t;
            const int frames = static_cast<int>(s.ms) * 32;
            if (s.xa) {
                t.Coded(10, {std::vector<u8>(static_cast<size_t>((frames + 27) / 28 * 15), 0)}, frames, 32000);
            } else {
                t.Pcm16({std::vector<s16>(static_cast<size_t>(frames), 1000)}, 32000);
            }
            writer.Patch({t});
        }
        return writer.Build();
    }
    // The bank's slot.
    static s32 AddBank(const char* name, const std::vector<BankSample>& samples) {
        const std::vector<u8> bytes = BankBytes(samples);
        s32 slot = -1;
        EXPECT_TRUE(Streamer().RegisterMemoryBankData(name, Place(bytes), static_cast<s32>(bytes.size()), slot));
        return slot;
    }
    // An event of one sound per hash, one sample each.
    static Testing::CategoryEvent Event(u32 id, const std::vector<u32>& hashes, u16 flags = 0) {
        Testing::CategoryEvent event;
        event.id = id;
        event.flags = flags;
        for (u32 hash : hashes) {
            Testing::CategorySound sound;
            sound.samples.push_back(Testing::CategorySample{100, 0, hash});
            event.sounds.push_back(sound);
        }
        return event;
    }
    static s32 AddCategory(const char* bank, const std::vector<Testing::CategoryEvent>& events) {
        Testing::CategoryDataWriter writer;
        writer.BankName(bank);
        for (const Testing::CategoryEvent& e : events) writer.Event(e);
        return Register(writer.Build());
    }

    static audio::VorskRT::VorskPlayer& Player() { return *audio::VorskRT::gVorskMain.GetVorskPlayer(); }
    static audio::VorskRT::PlaceHolderManager& Holders() { return *audio::VorskRT::gVorskMain.GetPlaceHolderManager(); }
    static audio::VorskRT::PlaceHolder* Find(u32 handle) { return Holders().FindPlaceHolder(handle); }

    static u32 Play(s32 slot, u32 event, audio::VorskRT::TbSoundPosition at = {}, u32 handle = 0) {
        audio::VorskRT::TbAudioEvent request(static_cast<u32>(slot), event);
        request.mPosition = at;
        return Player().PlayEvent(handle, request);
    }
    // One runtime update after `ms` milliseconds, then `frames` frames of mixing.
    static void Update(u32 ms = 40, u32 frames = 0) {
        Now() += ms;
        audio::VorskRT::gVorskMain.Process();
        if (frames > 0) Platform::AudioPump(frames);
    }
};

}  // namespace VorskTest
