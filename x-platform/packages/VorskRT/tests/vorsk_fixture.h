/*
 * Provides the base class for the runtime's tests, which brings up platform audio, then the sound
 * library, then the global runtime before each test, and takes them down in the opposite order.
 * Trace text gathers in Log and break calls are counted in Breaks, both emptied for each test. The
 * static accessors dereference what the global runtime owns, so they are for use between its Init
 * and Deinit.
 */
#pragma once
// The sound-bank runtime started on a started sound library (a clock that moves only when told), with
// the runtime's trace and break functions captured as the audio services install their own.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "DDLayer/AudioDebug.h"
#include "Engine/SystemCommand/SysCommand.h"
#include "VorskMain.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "snd/sndbank.h"
#include "snd/sndi.h"
#include "testing/budget_allocator.h"

namespace VorskTest {

// A static inside an inline function is one object for the whole program, so every source file
// including this header shares the same log.
inline std::string& Log() {
    static std::string log;
    return log;
}
inline int& Breaks() {
    static int breaks = 0;
    return breaks;
}
// Text beyond 1023 characters is cut from the log, yet the result is the full formatted length, as
// with vsnprintf.
inline int CaptureTrace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    Log() += text;
    return n;
}
// Returns to the caller, so a test runs on after a failed runtime assertion and can look at the
// count.
inline void CaptureBreak(const char*, ...) { ++Breaks(); }

// Console memory holding the bytes (never given back: the arena outlives the tests).
inline char* Place(const std::vector<u8>& bytes) {
    // The extra 32 bytes leave room behind the data and keep the request non-zero for an empty
    // vector.
    auto* p = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

inline bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

class Runtime : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        // Resetting comes before the capture functions are installed, because it would discard
        // them.
        audio::VorskRT::ResetAudioDebugForTests();
        audio::VorskRT::gAudioDebug.SetDebugTraceFunction(CaptureTrace);
        audio::VorskRT::gAudioDebug.SetDebugBreakFunction(CaptureBreak);
        Log().clear();
        Breaks() = 0;
        StartLibrary();
        ASSERT_TRUE(audio::VorskRT::gVorskMain.Init(&mAlloc));
    }
    void TearDown() override {
        audio::VorskRT::gVorskMain.Deinit();
        audio::VorskRT::gVorskMain.SetNotificationUserData(nullptr);
        Snd::ResetForTests();
        Platform::AudioReset();
        // mClock dies with the test object, so the earlier time source must be back in place by
        // then.
        Platform::SetTimeSource(mPrevious);
        audio::VorskRT::ResetAudioDebugForTests();
    }

    void StartLibrary() {
        // Allocated once per process and reused by each test, as arena memory is not given back.
        static void* heap = OSAllocFromMEM2ArenaLo(0x25800, 32);
        SNDSYS_linkmaincpumixer();
        Snd::System::SetVoices(0, 8);
        Snd::System::SetVoices(2, 48);
        Snd::Memory::SetHeap(0, heap, 0x25800);
        ASSERT_EQ(Snd::System::SetOutputMode(Snd::OUTPUTMODE_STEREO), 0);
        ASSERT_EQ(Snd::System::Init(0x90D01), 0);
    }

    static audio::VorskRT::TbMapStreamer& Streamer() { return *audio::VorskRT::gVorskMain.GetMapStreamer(); }
    static audio::VorskRT::TbTarn& Module() { return *audio::VorskRT::gVorskMain.GetTarnModule(); }
    static audio::VorskRT::TbSoundManager& Manager() { return *audio::VorskRT::gVorskMain.GetSoundManager(); }
    static bool Run(const audio::VorskRT::TbSysCommand::Command& command) {
        return audio::VorskRT::gVorskMain.SystemCommand(command);
    }

    // Fixes the bytes up in console memory and registers them; the category slot, or 0.
    static s32 Register(const std::vector<u8>& bytes, const char* loc = nullptr, s32 tag = 0, char** where = nullptr) {
        char* data = Place(bytes);
        // Filled in before the fix-up, so the caller learns the address even when the result is 0.
        if (where != nullptr) *where = data;
        if (!Streamer().FixUpCategoryData("test", data, static_cast<s32>(bytes.size()))) return 0;
        return Streamer().RegisterFixedUpCategoryData(loc, data, static_cast<s32>(bytes.size()), tag);
    }

    // Handed to the runtime in SetUp; as a member it outlives the Deinit in TearDown.
    Testing::BudgetAllocator mAlloc;
    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
};

}  // namespace VorskTest
