#pragma once
// The back ends on a started sound library: the engine's memory from console memory (where voices can
// read samples), the library started with 8 software and 48 DSP voices, the engine's glue and the sound
// back-end factory installed; the time base stands still unless a test moves it.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "Allocator/IAllocator.h"
#include "path_fixture.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "snd/snd.h"
#include "snd/sndi.h"

namespace PathTest {

// Engine memory from console memory, where the sound library's voices can read samples: one block
// taken once, handed out from the bottom and never reused.
class ConsoleArena final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair&) override {
        static u8* block = static_cast<u8*>(OSAllocFromMEM1ArenaLo(kSize, 32));
        const u32 at = (mUsed + 31) & ~31u;
        if (at + size > kSize) {
            return nullptr;
        }
        mUsed = at + size;
        lastSize = size;
        ++live;
        return block + at;
    }
    void Free(void* block, u32) override { live -= block != nullptr ? 1 : 0; }
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    void Rewind() { mUsed = 0; }
    int live = 0;
    u32 lastSize = 0;

private:
    static constexpr u32 kSize = 512 * 1024;
    u32 mUsed = 0;
};

constexpr s32 kSoundHeap = 0x25800;

class LibraryBackEnd : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        Path::ResetForTests();
        static void* heap = OSAllocFromMEM2ArenaLo(kSoundHeap, 32);
        SNDSYS_linkmaincpumixer();
        Snd::System::SetVoices(0, 8);
        Snd::System::SetVoices(2, 48);
        Snd::Memory::SetHeap(0, heap, kSoundHeap);
        ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO), 0);
        ASSERT_EQ(Snd::System::Init(0x90D01), 0);
        // The driver thread makes one pass as soon as it starts: waited for, so that it does not come in
        // the middle of a test's own steps.
        for (int i = 0; i < 5000 && SNDDRV_servicecount() == 0; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        SNDSYS_entercritical();
        SNDSYS_leavecritical();
        arena.Rewind();
        PATH_setallocator(&arena, Zeph::TagValuePair{});
        glue = new ManualGlue();
        Path::IPathToTarn::tarnimp = glue;
        ASSERT_NE(PATH_vectortosnd(), nullptr);
    }
    void TearDown() override {
        Path::ResetForTests();
        EXPECT_EQ(arena.live, 0);
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }

    void Pass(u32 ms) {
        glue->now = ms;
        PATHI_servicetask();
    }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    ConsoleArena arena;
    ManualGlue* glue = nullptr;
};

}  // namespace PathTest
