// Sound data in loaded files reaches the sound runtime through the asset handlers: categories once per
// name however many files carry them, banks by their path's keyword, speech per language; with audio off
// every handler claims its data and ignores it.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "Kettra/Common/DefaultIAllocator.h"
#include "SoundAssetHandlers.h"
#include "VorskMain.h"
#include "drv/snddrv.h"
#include "platform/ai.h"
#include "platform/console_memory.h"
#include "platform/fast_forward.h"
#include "services/AudioHash.h"
#include "services/AudioServicesHandler.h"
#include "services/SFXHandler.h"
#include "services/SoundResources.h"
#include "testing/sound_bank_writer.h"
#include "testing/sound_runtime_writers.h"

namespace {

using namespace Morwel::audio;

// Copies the bytes into a 32-byte aligned block from the MEM2 arena, with 32 bytes to spare.
// Nothing here frees the block, and each call returns a new address, so two copies of the same
// data count as two loaded files.
char* InConsoleMemory(const std::vector<u8>& bytes) {
    auto* p = static_cast<char*>(OSAllocFromMEM2ArenaLo(static_cast<u32>(bytes.size()) + 32, 32));
    std::memcpy(p, bytes.data(), bytes.size());
    return p;
}

// Callers pass string literals, so the path outlives the identifier and whatever a handler does
// with it during the test.
cRillFileIdentifier File(const char* path) {
    cRillFileIdentifier id;
    id.mpFileName = path;
    return id;
}

// The smallest useful category: one event with one sound holding one default sample. Tests that
// need a category share it, so they differ only in path, address and handler.
std::vector<u8> Category() {
    Testing::CategoryEvent event;
    event.id = 0x51;
    Testing::CategorySound sound;
    sound.samples.push_back({});
    event.sounds.push_back(sound);
    return Testing::CategoryDataWriter{}.BankName("banks/sfx").Event(event).Build();
}

// Brings up the services and then the sound effects handler that depends on them, on a stepped
// clock. TearDown goes the other way: the services shut down while the driver state still exists,
// then the driver and platform are reset, and the previous time source comes back last because the
// fixture's clock is about to be destroyed.
class SoundAssetHandlers : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
        ASSERT_TRUE(mServices.Init(Kettra::Common::DefaultIAllocator::GetSingletonPtr(), nullptr, ""));
        ASSERT_TRUE(mSfx.Init(&mServices));
    }
    void TearDown() override {
        mServices.DeInit();
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    // Counts by walking the services' linked list, so a resource left registered after DeInit
    // shows up as a number above zero.
    u32 Resources() {
        u32 count = 0;
        for (audio::Resource* r = mServices.Resources().First(); r != nullptr; r = r->mpNext) ++count;
        return count;
    }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
    audio::AudioServicesHandler mServices;
    audio::SFXHandler mSfx;
};

TEST_F(SoundAssetHandlers, ACategoryInTwoFilesIsHeardOnceUntilItsLastFileGoes) {
    AudioResourceHandler handler;
    handler.SetSFXHandler(&mSfx, true);
    const std::vector<u8> bytes = Category();
    char* first = InConsoleMemory(bytes);
    char* second = InConsoleMemory(bytes);
    const cRillFileIdentifier level1 = File("Levels\\Hub\\hub_sfx.map");
    const cRillFileIdentifier level2 = File("Levels/Pods/hub_sfx.map");
    // The tag is the hash of the bare file name. Both paths end in hub_sfx.map, one with
    // backslashes and one with slashes, so both files yield this one tag.
    const s32 tag = static_cast<s32>(audio::GetNameHashFromFullPath("hub_sfx"));
    EXPECT_TRUE(handler.Init(first, static_cast<u32>(bytes.size()), &level1));
    EXPECT_TRUE(handler.Init(second, static_cast<u32>(bytes.size()), &level2));
    EXPECT_TRUE(mSfx.CheckResourceLoaded(tag));
    // Two successful Init calls leave one resource and one runtime category: the second file is
    // noted but not registered again.
    EXPECT_EQ(Resources(), 1u);
    EXPECT_EQ(audio::VorskRT::gVorskMain.GetStats().categories, 1u);

    // The file whose data was registered first goes first. This is the hard case, since the
    // category must stay available from the second address once the first block is given up.
    EXPECT_TRUE(handler.DeInit(first, static_cast<u32>(bytes.size()), &level1));
    EXPECT_TRUE(mSfx.CheckResourceLoaded(tag)) << "the second file's copy took over";
    EXPECT_EQ(audio::VorskRT::gVorskMain.GetStats().categories, 1u);
    EXPECT_TRUE(handler.DeInit(second, static_cast<u32>(bytes.size()), &level2));
    EXPECT_FALSE(mSfx.CheckResourceLoaded(tag));
    EXPECT_EQ(Resources(), 0u);
    // The registry must also return its items, or repeated level loads would slowly use them up.
    EXPECT_EQ(handler.Registry().ItemsInUse(), 0u);
}

TEST_F(SoundAssetHandlers, BanksAndHeadersAreKeyedByTheirPathsKeyword) {
    AudioBankResourceHandler banks;
    BankHeaderResourceHandler headers;
    banks.SetSFXHandler(&mSfx, true);
    headers.SetSFXHandler(&mSfx, true);
    const std::vector<u8> bank =
        Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({std::vector<s16>(64, 100)}, 32000)}).Build();
    const std::vector<u8> header = Testing::StreamingBankHeaderWriter{}.Sample({0, 100, 0x55}).Build();
    // The runtime keeps its first bank slot for good; these take the next.
    s32 first = -1;
    ASSERT_TRUE(audio::VorskRT::gVorskMain.GetMapStreamer()->RegisterMemoryBankData("banks/first", InConsoleMemory(bank), 0, first));

    // Neither "Levels" nor "Hub" is a keyword, so there is no name to register under: Init answers
    // false and leaves no resource behind.
    const cRillFileIdentifier noKeyword = File("Levels/Hub/hub.sdt");
    EXPECT_FALSE(banks.Init(InConsoleMemory(bank), static_cast<u32>(bank.size()), &noKeyword));
    EXPECT_EQ(Resources(), 0u);

    const cRillFileIdentifier global = File("Data\\Global\\Events\\ui.sdt");
    char* bankData = InConsoleMemory(bank);
    EXPECT_TRUE(banks.Init(bankData, static_cast<u32>(bank.size()), &global));
    // The runtime writes its separators as '/' and gives the name its own ending.
    EXPECT_GE(audio::VorskRT::gVorskMain.GetMapStreamer()->BankExists("Global/Events/ui.sdt"), 0);
    // A header file ends in .sdh, yet its bank is found under .sdt.
    const cRillFileIdentifier speech = File("Data/Events/speech_en.sdh");
    char* headerData = InConsoleMemory(header);
    EXPECT_TRUE(headers.Init(headerData, static_cast<u32>(header.size()), &speech));
    EXPECT_GE(audio::VorskRT::gVorskMain.GetMapStreamer()->BankExists("Events/speech_en.sdt"), 0);
    EXPECT_EQ(Resources(), 2u);

    EXPECT_TRUE(banks.DeInit(bankData, static_cast<u32>(bank.size()), &global));
    EXPECT_TRUE(headers.DeInit(headerData, static_cast<u32>(header.size()), &speech));
    EXPECT_EQ(Resources(), 0u);
    // Bank and header resources are counted apart from the services' list, so this catches an
    // object that was unlinked but not given back.
    EXPECT_EQ(audio::BankResource::InUse() + audio::BankHeaderResource::InUse(), 0u);
}

// A streaming bank's header whose sample count runs past the file's bytes registers its bank with no
// samples: the runtime is given the file's size, so it never reads samples past the header.
TEST_F(SoundAssetHandlers, AHeaderCountingPastItsFileResolvesNoSample) {
    BankHeaderResourceHandler headers;
    headers.SetSFXHandler(&mSfx, true);
    s32 first = -1;
    const std::vector<u8> bank =
        Testing::SoundBankWriter{}.Patch({Testing::SoundTimbre{}.Pcm16({std::vector<s16>(64, 100)}, 32000)}).Build();
    ASSERT_TRUE(audio::VorskRT::gVorskMain.GetMapStreamer()->RegisterMemoryBankData("banks/first", InConsoleMemory(bank), 0, first));
    struct Case {
        const char* path;
        std::int32_t count;
        u32 resolved;  // the first sample's number, 0 for none
    };
    const Case cases[] = {{"Data/Events/whole.sdh", 1, 1}, {"Data/Events/past.sdh", 2, 0}, {"Data/Events/none.sdh", 0, 0}};
    for (const Case& c : cases) {
        // Two samples' room after the header's one: a count of 2 would read the zeros as a sample.
        std::vector<u8> header = Testing::StreamingBankHeaderWriter{}.Sample({0, 100, 0x55}).Count(c.count).Build();
        // The size is taken before the padding is added, so Init is told the header's true length
        // while the bytes behind it remain readable zeros. An overrun would then show up as a
        // wrong result instead of a crash.
        const u32 size = static_cast<u32>(header.size());
        header.resize(header.size() + 24, 0);
        char* data = InConsoleMemory(header);
        const cRillFileIdentifier file = File(c.path);
        EXPECT_TRUE(headers.Init(data, size, &file)) << c.path;
        // Builds the expected runtime name: dropping five characters turns "Data/Events/whole.sdh"
        // into "Events/whole.sdh", and swapping the last four gives "Events/whole.sdt".
        std::string name = std::string(c.path).substr(5);
        name = name.substr(0, name.size() - 4) + ".sdt";
        const s32 slot = audio::VorskRT::gVorskMain.GetMapStreamer()->BankExists(name.c_str());
        ASSERT_GE(slot, 0) << name;
        const u32 resolved = audio::VorskRT::gVorskMain.GetMapStreamer()->GetBank(slot)->ResolveSample(0x55);
        // The runtime's no-sample value is folded to 0 to match the table. Only the count of 1
        // resolves 0x55; a count of 2 is rejected as a whole, so even the sample that does fit is
        // not found.
        EXPECT_EQ(resolved == audio::VorskRT::Bank::kNoSample ? 0u : resolved, c.resolved) << c.path;
        EXPECT_TRUE(headers.DeInit(data, size, &file));
    }
}

TEST_F(SoundAssetHandlers, SpeechIsRegisteredForTheCurrentLanguage) {
    SpeechResourceHandler handler;
    // The language arrives through a callback, so the handler can ask for the current one instead
    // of being given a fixed name.
    handler.SetSFXHandler(&mSfx, true, [] { return "English"; });
    const std::vector<u8> bytes = Category();
    char* data = InConsoleMemory(bytes);
    const cRillFileIdentifier file = File("Global/SPEECH_hub.map");
    const s32 tag = static_cast<s32>(audio::GetNameHashFromFullPath("SPEECH_hub"));
    // A size of zero is refused, and the same pointer is accepted right after with its real size,
    // so the refusal leaves nothing behind that blocks a later load.
    EXPECT_FALSE(handler.Init(data, 0, &file));
    EXPECT_TRUE(handler.Init(data, static_cast<u32>(bytes.size()), &file));
    EXPECT_TRUE(mSfx.CheckResourceLoaded(tag));
    EXPECT_TRUE(handler.DeInit(data, static_cast<u32>(bytes.size()), &file));
    EXPECT_FALSE(mSfx.CheckResourceLoaded(tag));
}

// The handlers get no sound effects handler at all, so with audio off they must return before
// using it. The speech handler answers false to both calls, where the other three answer true.
TEST_F(SoundAssetHandlers, WithAudioOffEveryHandlerClaimsItsDataAndIgnoresIt) {
    AudioResourceHandler categories;
    AudioBankResourceHandler banks;
    BankHeaderResourceHandler headers;
    SpeechResourceHandler speech;
    categories.SetSFXHandler(nullptr, false);
    banks.SetSFXHandler(nullptr, false);
    headers.SetSFXHandler(nullptr, false);
    speech.SetSFXHandler(nullptr, false, nullptr);
    u8 data[64] = {};
    const cRillFileIdentifier file = File("Data/Global/a.bin");
    const struct {
        cRillAssetHandler* handler;
        bool init, deinit;
    } table[] = {{&categories, true, true}, {&banks, true, true}, {&headers, true, true}, {&speech, false, false}};
    for (const auto& row : table) {
        EXPECT_EQ(row.handler->Init(data, sizeof data, &file), row.init);
        EXPECT_EQ(row.handler->DeInit(data, sizeof data, &file), row.deinit);
    }
    EXPECT_EQ(Resources(), 0u);
}

}  // namespace
