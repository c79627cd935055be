// Sound banks in the booted program: the library the boot started takes a bank read from the disc into
// memory and one loaded from the disc file through the file system on its own threads, and plays their
// patches on DSP voices; the output is the same after a second boot.
#include <gtest/gtest.h>

#include <cmath>

#include <string>
#include <vector>

#include "file/filesys.h"
#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "platform/ai.h"
#include "Slots/GlobalSlotManager.h"
#include "shell_loop_fixture.h"
#include "snd/sndbank.h"
#include "snd/sndvoice.h"
#include "testing/disc_folder.h"
#include "testing/golden_audio.h"
#include "testing/sound_bank_writer.h"

namespace {

using SoundBankLoopTest = ShellLoop::ShellLoopTest;

void* BankMemory(s32 size, const void*, void*) {
    return Morwel::GlobalAllocator::GetSingleton()->Alloc(static_cast<u32>(size), "SoundBankLoop::Bank", 0, 32, 0);
}

// A chord: a PCM16 square wave left of centre from one bank, an ADPCM sine right of centre from the other.
void WriteBanks(const Testing::DiscFolder& disc) {
    std::vector<s16> square(8000), sine(8000);
    for (std::size_t i = 0; i < square.size(); ++i) {
        square[i] = static_cast<s16>((i / 40) % 2 == 0 ? 5000 : -5000);
        sine[i] = static_cast<s16>(9000.0 * std::sin(static_cast<double>(i) * 0.06));
    }
    const std::vector<u8> memory =
        Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({square}, 32000).Pan(32).Volume(100)}).Build();
    const std::vector<u8> async = Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.DspAdpcm(sine, 24000).Pan(96)}).Build();
    disc.Write("audio/memory.bnk", std::string(memory.begin(), memory.end()));
    disc.Write("audio/async.bnk", std::string(async.begin(), async.end()));
}

std::vector<s16> PlayBanks() {
    Morwel::GlobalAllocator* heap = Morwel::GlobalAllocator::GetSingleton();
    // The first bank read whole and added in memory.
    const s32 size = FILE_size("audio/memory.bnk");
    EXPECT_GT(size, 0);
    void* memory = BankMemory(size, nullptr, nullptr);
    const int file = FILESYS_opensync("audio/memory.bnk", FILESYS_MODE_READ, 100);
    EXPECT_EQ(FILESYS_readsync(file, 0, memory, size, 100), size);
    FILESYS_closesync(file, 100);
    s32 inMemory = -1;
    SNDSYS_entercritical();
    SNDbankadd(&inMemory, memory);
    SNDSYS_leavecritical();
    EXPECT_GE(inMemory, 0);
    // The second from its file: the first chunk on this thread, the rest on the driver's.
    void* work = heap->Alloc(98808, "SoundBankLoop::Work", 0, 64, 0);
    SNDSYS_entercritical();
    const s32 loaded = SNDBANK_asyncload("audio/async.bnk", 0, work, 98808, BankMemory);
    SNDSYS_leavecritical();
    EXPECT_GE(loaded, 0);
    for (int i = 0; i < 2000 && SNDBANK_asyncdone() == 0; ++i) {
        SNDSYS_service();
        Platform::AudioPump(3);
    }
    EXPECT_EQ(SNDBANK_asyncdone(), 1);
    SNDPLAYOPTS opts;
    SNDplaysetdef(&opts);
    SNDSYS_entercritical();
    const s32 a = SNDBANK_play(inMemory, 0, &opts);
    const s32 b = SNDBANK_play(loaded, 0, &opts);
    SNDSYS_leavecritical();
    EXPECT_GE(a, 0);
    EXPECT_GE(b, 0);
    EXPECT_LT(a & 0xFF, 48) << "a DSP voice";
    EXPECT_LT(b & 0xFF, 48) << "a DSP voice";
    Platform::AudioCaptureStart();
    Platform::AudioPump(40);
    std::vector<s16> out = Platform::AudioCaptureTake();
    SNDSYS_entercritical();
    EXPECT_EQ(SNDover(a), 0);
    EXPECT_EQ(SNDbankremove(-1), 0);
    EXPECT_EQ(SNDover(a), 1);
    EXPECT_EQ(SNDover(b), 1);
    SNDSYS_leavecritical();
    heap->Free(work, 0);
    return out;
}

class SoundBankLoopGolden : public SoundBankLoopTest {};

TEST_F(SoundBankLoopGolden, BanksFromTheDiscPlayOnTheBootedLibrary) {
    Testing::DiscFolder disc;
    WriteBanks(disc);
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGGame"), 950, 0x8000, 1, 0, 0}}));  // the file system with it
    ASSERT_TRUE(Snd::System::IsInited());
    const SNDVOICESTATS before = SNDVOICEI_stats();
    const std::vector<s16> first = PlayBanks();
    ASSERT_EQ(first.size(), 40u * 96 * 2);
    EXPECT_EQ(SNDVOICEI_stats().allocated - before.allocated, 2u);
    EXPECT_EQ(SNDBANKI_stats().added, 2u);
    EXPECT_EQ(SNDBANKI_stats().removed, 2u);
    Testing::ExpectGoldenAudio("sound_bank_loop_two_banks", first, 0);

    // A second boot: the same samples.
    StopStreaming();
    ResetAll();
    Boot();
    ASSERT_TRUE(StartStreaming({{SAS::SlotGroupId("SSGGame"), 950, 0x8000, 1, 0, 0}}));
    ASSERT_TRUE(Snd::System::IsInited());
    EXPECT_EQ(PlayBanks(), first);
}

}  // namespace
