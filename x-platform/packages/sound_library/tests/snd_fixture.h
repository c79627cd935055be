#pragma once
// A sound library started as the audio services start it, on a clock that moves only when told, so the
// output comes from Platform::AudioPump alone.
#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>
#include <vector>

#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "snd/sndi.h"

namespace SndTest {

constexpr s32 kHeapSize = 0x25800;

inline void* Heap() {
    static void* heap = OSAllocFromMEM2ArenaLo(kHeapSize, 32);
    return heap;
}

// Console memory holding the bytes.
inline u8* Place(const std::vector<u8>& bytes) {
    auto* p = static_cast<u8*>(OSAllocFromMEM1ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

inline std::vector<u8> BigEndian(const std::vector<s16>& samples) {
    std::vector<u8> bytes;
    for (s16 s : samples) {
        bytes.push_back(static_cast<u8>(static_cast<u16>(s) >> 8));
        bytes.push_back(static_cast<u8>(s & 0xFF));
    }
    return bytes;
}

class Library : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
    }
    void TearDown() override {
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }

    // The audio services' start: 8 software and 48 DSP voices, the mixer linked, the given output mode.
    void Start(s32 mode = Snd::OUTPUTMODE_STEREO) {
        SNDSYS_linkmaincpumixer();
        Snd::System::SetVoices(0, 8);
        Snd::System::SetVoices(2, 48);
        Snd::Memory::SetHeap(0, Heap(), kHeapSize);
        ASSERT_EQ(Snd::System::SetOutputMode(mode), 0);
        ASSERT_EQ(Snd::System::Init(0x90D01), 0);
        ASSERT_TRUE(Snd::System::IsInited());
        // The driver thread makes one pass as soon as it starts; on a busy host that pass could come in
        // the middle of a test's own steps, so it is waited for (its critical section left) here.
        for (int i = 0; i < 5000 && SNDDRV_servicecount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SNDSYS_entercritical();
        SNDSYS_leavecritical();
    }

    // A layer of `channels` DSP voices from `first` on, ready for SNDPLATFORM_playtimbre.
    static void Layer(s32 first, s32 channels, u8 priority = 50, f32 volume = 1.0f) {
        for (s32 c = 0; c < channels; ++c) {
            CHANPUB& v = sndgs.voices[first + c];
            v.state = 1;
            v.handle = c == 0 ? 0x100 | first : -1;
            v.master = static_cast<s16>(c == 0 ? -1 : first);
            v.priority = priority;
            v.volume = volume;
            v.dry = 127;
            v.pitch = 4096;
            v.nchan = static_cast<u8>(channels);
            v.envsegs = 1;  // held at full level: the 100 Hz tick leaves it alone
            v.envcount = 0x7FFFFFFF;
            v.envlevel = 127 << 16;
        }
        for (s32 c = 0; c < 6; ++c) sndgs.voices[first].chan[c] = static_cast<s16>(c < channels ? first + c : -1);
    }

    static SNDIPATCHHEADER Pcm16Header(s32 frames, s32 channels = 1, s32 rate = 32000) {
        SNDIPATCHHEADER h{};
        h.nchan = channels;
        h.rate = rate;
        h.frames = frames;
        h.loopstart = -1;
        h.loopend = -1;
        h.render = SNDRENDER_DSP;
        h.format = 7;
        return h;
    }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
};

}  // namespace SndTest
