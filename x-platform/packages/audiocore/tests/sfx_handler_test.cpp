// The sound-effect handler registers category data, memory banks and streaming bank headers with the
// sound runtime the audio services started, and takes them out again.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "VorskMain.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "services/AudioServicesHandler.h"
#include "services/SFXHandler.h"
#include "services/SoundResources.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"

namespace {

using audio::VorskRT::gVorskMain;

// Fixture that starts the audio services on a stepped clock and attaches a handler to them, so
// each test drives the handler and then checks the result from two sides: the services' resource
// list and the runtime's own map streamer. The runtime, the driver and the time source are
// process-wide, so they are reset before and after every test.
class SFXHandlerTest : public ::testing::Test {
protected:
    // The clock goes in before the services start, so they come up on stepped time. A failed
    // ASSERT here skips the test body, but TearDown still runs.
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        ASSERT_TRUE(mServices.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
        ASSERT_TRUE(mSfx.Init(&mServices));
    }
    // The services shut down before the driver and platform beneath them are reset. The previous
    // time source must be back before the fixture is destroyed, because mClock is a member and the
    // global would otherwise point at a dead object.
    void TearDown() override {
        mServices.DeInit();
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    // Dereferences the runtime's global without a check, so call it only while the services are
    // up.
    static audio::VorskRT::TbMapStreamer& Streamer() { return *gVorskMain.GetMapStreamer(); }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    audio::AudioServicesHandler mServices;
    audio::SFXHandler mSfx;
};

// Console memory holding the bytes, as a loaded asset file would (never given back: the arena outlives
// the tests).
char* InConsoleMemory(const std::vector<u8>& bytes) {
    // Asks for 32 bytes more than the data, aligned to 32.
    auto* p = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// The smallest useful category: one event holding one sound with one default sample.
std::vector<u8> Category() {
    Testing::CategoryEvent event;
    event.id = 0x51;
    Testing::CategorySound sound;
    sound.samples.push_back({});
    event.sounds.push_back(sound);
    return Testing::CategoryDataWriter{}.BankName("banks/sfx").Event(event).Build();
}

TEST_F(SFXHandlerTest, CategoryDataIsFixedUpOnceThenRegisteredOnceAndRemovedWithItsCategory) {
    const std::vector<u8> bytes = Category();
    char* data = InConsoleMemory(bytes);
    const u32 size = static_cast<u32>(bytes.size());
    s32 tag = 0x1234;
    ASSERT_TRUE(mSfx.CreateFixedUpResource(tag, data, size));
    // Snapshot after the first call. The fix-up rewrites the data in place, so this differs from
    // the source bytes, and a repeated fix-up would show as a further change.
    const std::vector<u8> fixedUp(data, data + size);
    EXPECT_NE(fixedUp, bytes);
    EXPECT_TRUE(mSfx.CreateFixedUpResource(tag, data, size));
    EXPECT_EQ(std::vector<u8>(data, data + size), fixedUp) << "the second call fixes nothing up again";
    EXPECT_EQ(audio::CatResource::InUse(), 1u);
    EXPECT_FALSE(mSfx.CheckResourceLoaded(0x999));
    EXPECT_TRUE(mSfx.CheckResourceLoaded(tag));

    // Creating the resource does not register it; this separate step succeeds once per tag.
    ASSERT_TRUE(mSfx.RegisterFixedUpResource(nullptr, tag, data, size));
    EXPECT_FALSE(mSfx.RegisterFixedUpResource(nullptr, tag, data, size))
        << "already registered";
    const auto* resource = static_cast<const audio::CatResource*>(mServices.Resources().First());
    ASSERT_NE(resource, nullptr);
    ASSERT_TRUE(resource->IsValid());
    // Copied out now because the resource is gone after RemoveResource, while the slot is still
    // needed to question the runtime.
    const u32 slot = static_cast<u32>(resource->mCatId);
    EXPECT_NE(Streamer().GetCategoryContainer(slot), nullptr);

    // A separate variable keeps tag intact for the real removal, whatever the refused call does
    // with its argument.
    s32 wrongKind = tag;
    EXPECT_FALSE(mSfx.RemoveBankResource(wrongKind)) << "a category is no bank";
    EXPECT_TRUE(mSfx.RemoveResource(tag));
    EXPECT_EQ(mServices.Resources().First(), nullptr);
    EXPECT_EQ(audio::CatResource::InUse(), 0u);
    const audio::VorskRT::CCategoryContainer* container = Streamer().GetCategoryContainer(slot);
    // Either outcome counts as flushed: no container in the slot, or a container without a
    // category. The null test must come first, as it guards the dereference.
    EXPECT_TRUE(container == nullptr || container->GetCategory() == nullptr) << "flushed from the runtime";
}

TEST_F(SFXHandlerTest, DataTheRuntimeRefusesLeavesNoResource) {
    const std::vector<u8> bytes = Testing::CategoryDataWriter{}.FileType(0x0777).Build();
    char* damaged = InConsoleMemory(bytes);
    s32 tag = 7;
    EXPECT_FALSE(mSfx.CreateFixedUpResource(tag, damaged, static_cast<u32>(bytes.size())));
    EXPECT_EQ(audio::CatResource::InUse(), 0u);
    EXPECT_EQ(mServices.Resources().First(), nullptr);
    // Registration has nothing to find under tag 7, since the refused creation left no resource
    // behind.
    EXPECT_FALSE(mSfx.RegisterFixedUpResource(nullptr, tag, damaged, static_cast<u32>(bytes.size())));
}

TEST_F(SFXHandlerTest, BanksAreRegisteredWithoutTheirExtensionAndUnregisteredOnRemoval) {
    const std::vector<u8> bytes =
        Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({std::vector<s16>(64, 100)}, 32000)}).Build();
    // The runtime keeps its first bank slot for good; the banks here take the next.
    s32 first = -1;
    ASSERT_TRUE(Streamer().RegisterMemoryBankData("banks/first", InConsoleMemory(bytes), 0, first));
    s32 tag = 21;
    ASSERT_TRUE(mSfx.CreateBankResource("ui.bnk", tag, InConsoleMemory(bytes), static_cast<u32>(bytes.size())));
    const auto* resource = static_cast<const audio::BankResource*>(mServices.Resources().First());
    ASSERT_NE(resource, nullptr);
    // Kept for the checks after removal, when the resource can no longer be read.
    const s32 slot = resource->mBankId;
    ASSERT_GE(slot, 0);
    // With position 0, rfind matches only at the start, so this is a prefix test. "ui.bnk" would
    // pass it too, hence the separate search for the extension.
    EXPECT_EQ(std::string(Streamer().GetBankContainer(slot)->mBankName).rfind("ui", 0), 0u);
    EXPECT_EQ(std::string(Streamer().GetBankContainer(slot)->mBankName).find(".bnk"), std::string::npos);
    EXPECT_TRUE(mSfx.RemoveBankResource(tag));
    EXPECT_EQ(Streamer().GetBankContainer(slot), nullptr);
    EXPECT_EQ(audio::BankResource::InUse(), 0u);

    const std::vector<u8> header = Testing::StreamingBankHeaderWriter{}.Sample({0, 100, 0x55}).Build();
    s32 headerTag = 22;
    // The header is passed in as ".sdh", but the runtime knows the bank by its ".sdt" name, which
    // is what the lookups below use.
    ASSERT_TRUE(mSfx.CreateBankHeaderResource("speech/en", ".sdh", headerTag, InConsoleMemory(header)));
    EXPECT_GE(Streamer().BankExists("speech/en.sdt"), 0);
    EXPECT_TRUE(mSfx.RemoveBankHeaderResource(headerTag));
    EXPECT_LT(Streamer().BankExists("speech/en.sdt"), 0);
}

TEST(SFXHandlerNames, ABankNameLosesAThreeLetterExtensionAndStaysInItsBuffer) {
    const struct {
        const char* name;
        const char* ext;
        const char* bank;
    } table[] = {
        {"ui.bnk", "", "ui"},
        {"a.b", "", "a.b"},         // four characters or fewer stay whole
        {"abcd", "", "abcd"},
        {"sfx/hub", ".sdh", "sfx/hub"},
        {"x.ab", "", "x.ab"},       // no three-letter extension
    };
    for (const auto& row : table) {
        char bank[audio::SFXHandler::kNameSize];
        // "ui.bnk" has its dot fourth from the end, so four characters go and "ui" remains. In
        // "sfx/hub" that position holds a slash and nothing is cut; the separate ".sdh" does not
        // appear in the result.
        audio::SFXHandler::BankName(bank, row.name, row.ext);
        EXPECT_STREQ(bank, row.bank) << row.name << row.ext;
    }
    // A long name keeps its ending (the runtime then refuses it whole); one longer than the buffer is cut
    // to it, terminated.
    char bank[audio::SFXHandler::kNameSize];
    // The two lengths bracket the buffer: kNameSize must be above 300 for the first name to
    // survive whole, and at most 600 for the second to be cut.
    audio::SFXHandler::BankName(bank, std::string(300, 'n').c_str(), ".sdh");
    EXPECT_EQ(std::string(bank), std::string(300, 'n'));
    audio::SFXHandler::BankName(bank, std::string(600, 'n').c_str(), ".sdh");
    EXPECT_EQ(std::string(bank), std::string(audio::SFXHandler::kNameSize - 1, 'n'));
}

// Uses plain TEST, so the fixture starts no services. After the refused Init the handler must
// still answer each call instead of reaching for services it does not have.
TEST(SFXHandlerNames, WithoutServicesEveryCallAnswersFalse) {
    audio::SFXHandler sfx;
    EXPECT_FALSE(sfx.Init(nullptr));
    s32 tag = 1;
    u8 data[16] = {};
    EXPECT_FALSE(sfx.CreateFixedUpResource(tag, data, sizeof data));
    EXPECT_FALSE(sfx.CreateAlreadyFixedUpResource(tag));
    EXPECT_FALSE(sfx.CreateBankResource("a.bnk", tag, data, sizeof data));
    EXPECT_FALSE(sfx.CreateBankHeaderResource("a", ".sdh", tag, data));
    EXPECT_FALSE(sfx.RemoveResource(tag));
    EXPECT_FALSE(sfx.CheckResourceLoaded(tag));
}

}  // namespace
