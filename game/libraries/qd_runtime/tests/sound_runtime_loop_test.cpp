// The sound-bank runtime in the booted program: started as the audio services start it, it registers
// the disc's category data, its memory bank and its streamed bank's header through the system commands,
// resolves every sample, and loads three banks of a packed archive in their order on the disc through its
// update; the run report then gives its categories and banks.
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "Engine/SystemCommand/SysCommand.h"
#include "StreamReaderPro/SASModule.h"
#include "Slots/GlobalSlotManager.h"
#include "VorskMain.h"
#include "disc_block.h"
#include "audio/AudioOutputReport.h"
#include "report/ReportFacts.h"
#include "file/filesys.h"
#include "audio/AudioManager.h"
#include "services/AudioServicesHandler.h"
#include "platform/ai.h"
#include "services/SharedBuffer.h"
#include "shell_loop_fixture.h"
#include "snd/sndi.h"
#include "testing/disc_folder.h"
#include "testing/test_disc.h"

namespace {

// The audio lines as the report prints them.
std::string AudioLinesPrinted() {
    Quorvane::ReportFacts report;
    AudioOutputReportLines(report);
    return report.Text();
}

using namespace audio::VorskRT;
using Testing::TestDisc;

std::string gRuntimeTrace;
int RuntimeTrace(const char* format, ...) {
    char text[1024];
    va_list args;
    va_start(args, format);
    const int n = std::vsnprintf(text, sizeof text, format, args);
    va_end(args);
    gRuntimeTrace += text;
    return n;
}
int gRuntimeBreaks = 0;
void RuntimeBreak(const char*, ...) { ++gRuntimeBreaks; }

class SoundRuntimeLoop : public ShellLoop::ShellLoopTest {
protected:
    void TearDown() override {
        // The whole audio stack stops before the data registered with its runtime goes.
        ShutDownAudioRoot();
        for (DiscBlock* block : {&mEffects, &mEffectsBank, &mSpeech, &mSpeechHeader}) block->Free();
        ShellLoop::ShellLoopTest::TearDown();
    }

    // The runtime the program's audio services started, with the test's trace and break functions and the
    // shared loading buffer on the second slot of the test's own audio group.
    void StartRuntime() {
        ASSERT_TRUE(gVorskMain.IsUp());
        gVorskMain.SystemCommand(TbSysCommand::SetDebugTraceFunction(RuntimeTrace));
        gVorskMain.SystemCommand(TbSysCommand::SetDebugBreakFunction(RuntimeBreak));
        gVorskMain.SystemCommand(TbSysCommand::SetBankType(""));
        SAS::GlobalSlotManager& slots = SAS::GlobalSlotManager::It();
        const SAS::SlotGroupHandle group = slots.GetSlotGroup(SAS::SASModule::msSingleton.mAudioSlotGroupId, SAS::StreamSubType(0));
        SAS::Slot* slot = SAS::GlobalSlotManager::GetSlotFromGroup(group, 1);
        ASSERT_NE(slot, nullptr);
        mShared.Set(slot->GetStreamBufferId());
        ASSERT_GE(mShared.GetSize(), 98808u);
        gVorskMain.SystemCommand(TbSysCommand::AsyncBankLoadingBuffer(&mShared));
        gVorskMain.SystemCommand(TbSysCommand::QueryBankControl(&mControl));
        ASSERT_EQ(mControl, gVorskMain.GetTarnModule());
    }

    s32 RegisterCategory(DiscBlock& block) {
        s32 slot = 0;
        TRegisterCategoryDataInfo info{nullptr, block.data, block.size, &slot, 0};
        EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::FixUpCategoryData(&info)));
        EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::RegisterFixedUpCategoryData(&info)));
        return slot;
    }

    // Every sample index of the category, in table order.
    static std::vector<u16> ResolveAll(s32 slot) {
        std::vector<u16> indices;
        CCategoryData* category = gVorskMain.GetMapStreamer()->GetCategoryContainer(static_cast<u32>(slot))->GetCategory();
        for (u32 e = 0; e < category->mNumberOfEvents; ++e) {
            CEventData& event = category->Events()[e];
            for (u32 s = 0; s < event.mNumberOfSounds; ++s) {
                CSoundData& sound = event.Sounds()[s];
                for (u32 n = 0; n < sound.mNumberOfSamples; ++n) indices.push_back(sound.Samples()[n].GetSampleIndex());
            }
        }
        return indices;
    }

    audio::SharedBuffer mShared;
    IBankLoadControl* mControl = nullptr;
    // The registered data outlives the runtime that uses it, as the callers' resources keep theirs.
    DiscBlock mEffects, mEffectsBank, mSpeech, mSpeechHeader;
};

TEST_F(SoundRuntimeLoop, RegistersTheDiscsCategoriesAndBanksAndLoadsBanksInDiscOrder) {
    Testing::DiscFolder disc;
    BootShellWithGameStreams(disc, {{SAS::SlotGroupId("SSGAudio"), 200, 0x32000, 2, 0, 0},
                                    {SAS::SlotGroupId("SSGGame"), 950, 0x10000, 1, 0x8000, 0}});
    SAS::SASModule::msSingleton.mAudioSlotGroupId = SAS::SlotGroupId("SSGAudio");
    ASSERT_TRUE(Snd::System::IsInited());
    EXPECT_NE(AudioLinesPrinted().find("quorvane: sound runtime: categories registered 0, banks registered 0"), std::string::npos);
    gRuntimeTrace.clear();
    gRuntimeBreaks = 0;
    StartRuntime();

    ReadWhole(TestDisc::kRuntimeEffectsCategory, "SoundRuntimeLoop", mEffects);
    ReadWhole(TestDisc::kRuntimeEffectsBank, "SoundRuntimeLoop", mEffectsBank);
    ReadWhole(TestDisc::kRuntimeSpeechCategory, "SoundRuntimeLoop", mSpeech);
    ReadWhole(TestDisc::kRuntimeSpeechHeader, "SoundRuntimeLoop", mSpeechHeader);
    const s32 effectsSlot = RegisterCategory(mEffects);
    const s32 speechSlot = RegisterCategory(mSpeech);
    EXPECT_EQ(effectsSlot, 1);
    EXPECT_EQ(speechSlot, 2);

    s32 memorySlot = -1, streamSlot = -1;
    TRegisterBankDataInfo memory{"audio/runtime/sfx", mEffectsBank.data, mEffectsBank.size, &memorySlot};
    TRegisterBankHeaderInfo header{"audio/runtime/speech", mSpeechHeader.data, &streamSlot, mSpeechHeader.size};
    ASSERT_TRUE(gVorskMain.SystemCommand(TbSysCommand::RegisterMemoryBankData(&memory)));
    ASSERT_TRUE(gVorskMain.SystemCommand(TbSysCommand::RegisterStreamingBankHeader(&header)));
    TbMapStreamer& streamer = *gVorskMain.GetMapStreamer();
    EXPECT_EQ(memorySlot, streamer.GetCategoryContainer(1)->mBankIndex);
    EXPECT_EQ(streamSlot, streamer.GetCategoryContainer(2)->mBankIndex);
    EXPECT_STREQ(streamer.GetBankContainer(memorySlot)->mBankName, "audio/runtime/sfx.sdt");
    EXPECT_TRUE(streamer.IsBankLoaded(memorySlot));
    EXPECT_TRUE(streamer.IsBankLoaded(streamSlot));

    // The name tables: the effects' samples from patch 2 on, the speech bank's from 1.
    EXPECT_EQ(ResolveAll(effectsSlot), (std::vector<u16>{2, 3, 4, 4}));
    EXPECT_EQ(ResolveAll(speechSlot), (std::vector<u16>{1, 2}));
    TbAudioEvent there(1, TestDisc::kRuntimeEffectsEvents[1]);
    EXPECT_TRUE(gVorskMain.SystemCommand(TbSysCommand::DoesEventExistInCategory(&there)));

    // Three banks queued against their disc order load in it, one after another, through the update.
    std::vector<u64> at;
    for (const char* name : TestDisc::kRuntimeLoadBanks) {
        u64 location = 0, size = 0;
        ASSERT_TRUE(TarnFile::GetInfoFastByName(name, 0, location, size)) << name;
        at.push_back(location);
    }
    ASSERT_LT(at[0], at[1]);
    ASSERT_LT(at[1], at[2]);
    std::vector<std::string> order;
    {
        Bank::CASyncBank banks[3];
        TbTarn& module = *gVorskMain.GetTarnModule();
        for (int i : {2, 0, 1}) ASSERT_TRUE(module.AddToBankLoadList(&banks[i], TestDisc::kRuntimeLoadBanks[i], 0, 0, 1));
        mControl->BankLoadStart(true);
        bool seen[3] = {};
        for (int step = 0; step < 3000 && mControl->BankLoadPending(); ++step) {
            gVorskMain.Process();
            Platform::AudioPump(3);
            for (int i = 0; i < 3; ++i) {
                if (banks[i].IsLoaded() && !seen[i]) {
                    seen[i] = true;
                    order.push_back(TestDisc::kRuntimeLoadBanks[i]);
                }
            }
        }
        EXPECT_FALSE(mControl->BankLoadPending());
        EXPECT_FALSE(mShared.IsLocked());
        EXPECT_EQ(order, (std::vector<std::string>{TestDisc::kRuntimeLoadBanks[0], TestDisc::kRuntimeLoadBanks[1],
                                                   TestDisc::kRuntimeLoadBanks[2]}));
        for (Bank::CASyncBank& bank : banks) EXPECT_TRUE(bank.IsPatchValid(1));
    }
    EXPECT_EQ(gRuntimeBreaks, 0) << gRuntimeTrace;

    const std::string report = AudioLinesPrinted();
    EXPECT_NE(report.find("quorvane: sound runtime: categories registered 2, banks registered 2, loaded 2, bank loads waiting 0\n"),
              std::string::npos)
        << report;
    mControl->BankLoadStart(false);
}

}  // namespace
