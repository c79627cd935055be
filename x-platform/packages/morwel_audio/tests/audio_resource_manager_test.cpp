// Audio assets carried by several loaded files: one copy heard at a time, the next taking over when its
// file goes, and banks named by the tail of their path.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "AudioResourceManager.h"

namespace {

using Morwel::audio::AudioResourceManager;

// Records every call; refuses the registrations it is told to.
class RecordingHandler final : public Morwel::audio::IRMResource {
public:
    struct Call {
        bool registered;  // false: UnRegister
        void* data;
        u32 key;
        std::string name;
    };
    bool Register(void* data, u32, u32 key, const char* name) override {
        mCalls.push_back({true, data, key, name != nullptr ? name : ""});
        if (mRefusals > 0) {
            --mRefusals;
            return false;
        }
        return true;
    }
    void UnRegister(u32 key) override { mCalls.push_back({false, nullptr, key, ""}); }
    std::vector<Call> mCalls;
    int mRefusals = 0;
};

struct Copies {
    char a[16] = "copy a", b[16] = "copy b", c[16] = "copy c", d[16] = "copy d", e[16] = "copy e";
};

constexpr u32 kKey = 0x1234u;

TEST(AudioResourceManager, OneAssetInTwoFilesIsRegisteredOnceAndTheOtherCopyTakesOver) {
    RecordingHandler handler;
    auto registry = std::make_unique<AudioResourceManager>(&handler);
    Copies files;
    registry->Add(files.a, 16, kKey, "level1/cat.map");
    registry->Add(files.b, 16, kKey, "level2/cat.map");
    registry->Add(files.a, 16, kKey, "level1/cat.map");  // the same copy again: nothing new
    ASSERT_EQ(handler.mCalls.size(), 1u);
    EXPECT_TRUE(handler.mCalls[0].registered);
    EXPECT_EQ(handler.mCalls[0].data, files.a);
    EXPECT_EQ(handler.mCalls[0].name, "level1/cat.map");

    registry->Remove(files.a, kKey);  // the registered copy's file goes: the other one is heard
    ASSERT_EQ(handler.mCalls.size(), 3u);
    EXPECT_FALSE(handler.mCalls[1].registered);
    EXPECT_TRUE(handler.mCalls[2].registered);
    EXPECT_EQ(handler.mCalls[2].data, files.b);
    EXPECT_EQ(handler.mCalls[2].name, "level2/cat.map");
    ASSERT_NE(registry->Find(kKey), nullptr);

    registry->Remove(files.b, kKey);
    ASSERT_EQ(handler.mCalls.size(), 4u);
    EXPECT_FALSE(handler.mCalls[3].registered);
    EXPECT_EQ(registry->Find(kKey), nullptr) << "the item goes with its last copy";
    EXPECT_EQ(registry->ItemsInUse(), 0u);
}

TEST(AudioResourceManager, ARefusedCopyIsForgottenWithItsFile) {
    RecordingHandler handler;
    auto registry = std::make_unique<AudioResourceManager>(&handler);
    Copies files;
    // Refused alone: unloading it must not offer its freed data again.
    handler.mRefusals = 1;
    registry->Add(files.a, 16, kKey, "a");
    registry->Remove(files.a, kKey);
    ASSERT_EQ(handler.mCalls.size(), 1u);
    EXPECT_EQ(registry->Find(kKey), nullptr);

    // Refused, then a second copy is accepted; the refused copy's file goes without a call.
    handler.mCalls.clear();
    handler.mRefusals = 1;
    registry->Add(files.a, 16, kKey, "a");
    registry->Add(files.b, 16, kKey, "b");
    registry->Remove(files.a, kKey);
    ASSERT_EQ(handler.mCalls.size(), 2u);
    EXPECT_EQ(handler.mCalls[1].data, files.b);
    // The heard copy's file goes: nothing is left to register, least of all the refused copy.
    registry->Remove(files.b, kKey);
    ASSERT_EQ(handler.mCalls.size(), 3u);
    EXPECT_FALSE(handler.mCalls[2].registered);
    EXPECT_EQ(registry->Find(kKey), nullptr);
}

TEST(AudioResourceManager, ItemsAndCopiesBeyondTheTableAreNotKept) {
    RecordingHandler handler;
    auto registry = std::make_unique<AudioResourceManager>(&handler);
    Copies files;
    for (u32 key = 1; key <= AudioResourceManager::kItems; ++key) registry->Add(files.a, 16, key, "a");
    EXPECT_EQ(handler.mCalls.size(), 256u);
    registry->Add(files.a, 16, 257, "a");
    EXPECT_EQ(handler.mCalls.size(), 256u) << "a 257th key is not registered";
    EXPECT_EQ(registry->Find(257), nullptr);

    // A fifth copy is not kept: unloading the four in turn hands over to each of the others, never to it.
    auto copies = std::make_unique<AudioResourceManager>(&handler);
    handler.mCalls.clear();
    char* data[] = {files.a, files.b, files.c, files.d, files.e};
    for (char* copy : data) copies->Add(copy, 16, kKey, copy);
    for (int i = 0; i < 4; ++i) copies->Remove(data[i], kKey);
    std::vector<void*> heard;
    for (const auto& call : handler.mCalls) {
        if (call.registered) heard.push_back(call.data);
    }
    EXPECT_EQ(heard, (std::vector<void*>{files.a, files.b, files.c, files.d}));
    EXPECT_EQ(copies->Find(kKey), nullptr);
}

TEST(AudioResourceManager, BanksAreNamedFromTheirPathsFirstKeyword) {
    const struct {
        const char* path;
        const char* name;
    } table[] = {
        {"disc/Data/Global/Events/ui.sdt", "Global/Events/ui.sdt"},
        {"Levels/Events/Global/x.sdt", "Global/x.sdt"},  // the keywords' order decides, not the path's
        {"x/Global/DPR/y.sdt", "DPR/y.sdt"},
        {"a/Bootup/b.sdt", "Bootup/b.sdt"},
        {"a/Missions/m1.sdt", "Missions/m1.sdt"},
        {"a/b.sdt", nullptr},
    };
    for (const auto& row : table) {
        const char* name = Morwel::audio::BankNameFromPath(row.path);
        if (row.name == nullptr) {
            EXPECT_EQ(name, nullptr) << row.path;
            EXPECT_EQ(Morwel::audio::BankKeyFromPath(row.path), 0u) << row.path;
        } else {
            ASSERT_NE(name, nullptr) << row.path;
            EXPECT_STREQ(name, row.name);
        }
    }
    // One bank through two level folders keeps one key; another bank has its own.
    EXPECT_EQ(Morwel::audio::BankKeyFromPath("L1/Global/ui.sdt"), Morwel::audio::BankKeyFromPath("L2\\Global/ui.sdt"));
    EXPECT_NE(Morwel::audio::BankKeyFromPath("L1/Global/ui.sdt"), Morwel::audio::BankKeyFromPath("L1/Global/fx.sdt"));
}

}  // namespace
