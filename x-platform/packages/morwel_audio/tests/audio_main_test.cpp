// The audio root: what its options start, the seven asset handlers registered either way, the handlers
// given back in DeInit, the bank-loading gate, and the audio hash through it.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "AudioMain.h"
#include "Kettra/Common/DefaultIAllocator.h"
#include "Rill/RillAssetManager.h"
#include "Engine/Bank/Bank.h"
#include "VorskMain.h"
#include "drv/snddrv.h"
#include "framework/core/commandline/CommandLine.h"
#include "platform/ai.h"
#include "platform/fast_forward.h"
#include "services/AudioServicesHandler.h"
#include "services/GUIAudioHandlers.h"
#include "services/SFXHandler.h"
#include "testing/audio_pools.h"
#include "testing/music_asset_writer.h"

namespace {

using Morwel::Framework::AudioMain;

// Parse takes arguments in the form of main, so a program name goes in front of the options. The
// command line is a singleton: what one test sets stays until the next call, which is why TearDown
// parses an empty list.
void ParseCommandLine(std::vector<const char*> options) {
    options.insert(options.begin(), "quorvane");
    Morwel::Framework::CommandLine::GetSingleton().Parse(static_cast<int>(options.size()), const_cast<char**>(options.data()));
}

// The default allocator, counting what is out, refusing blocks larger than `largest`.
class CountingAllocator final : public Zeph::Allocator::IAllocator {
public:
    void* Alloc(u32 size, const Zeph::TagValuePair& options) override {
        // Acts as an allocator out of memory for big blocks. The refusal comes before the count,
        // so `live` covers only blocks really handed out.
        if (size > largest) return nullptr;
        void* block = Kettra::Common::DefaultIAllocator::GetSingletonPtr()->Alloc(size, options);
        if (block != nullptr) {
            ++live;
            if (options.mTag == Zeph::kTagAllocationName && options.GetString() != nullptr) tags.push_back(options.GetString());
        }
        return block;
    }
    void Free(void* block, u32 size) override {
        // A null block was never counted by Alloc, so counting it here would let `live` hide a
        // leak.
        if (block == nullptr) return;
        --live;
        Kettra::Common::DefaultIAllocator::GetSingletonPtr()->Free(block, size);
    }
    // The allocator lives on the test's stack, so references are not counted and Release never
    // destroys it.
    s32 AddRef() override { return 1; }
    s32 Release() override { return 1; }
    u32 largest = 0xFFFFFFFFu;
    int live = 0;
    std::vector<std::string> tags;
};

// A bank whose load ends after `steps` steps of the runtime.
class StepBank final : public audio::VorskRT::Bank::CBank {
public:
    explicit StepBank(int steps) : mSteps(steps) {}
    s32 ProcessLoad(const char*, s32, s32) override {
        // Returns 1 while there is more to load and 0 at the end. With 3 steps, calls one and two
        // return 1, and the third marks the bank loaded and returns 0.
        if (++mCalls < mSteps) return 1;
        mLoaded = true;
        return 0;
    }

private:
    int mSteps;
    int mCalls = 0;
};

// Gives each test a reset sound platform, driven by a stepped clock instead of the real time
// source. The root, the command line, the mixer's mute flag and the time source are global, so
// TearDown puts each of them back.
class AudioRoot : public ::testing::Test {
protected:
    void SetUp() override {
        Platform::AudioReset();
        mPrevious = Platform::SetTimeSource(&mClock);
        Snd::ResetForTests();
    }
    void TearDown() override {
        // The root was a local of the test body and is already destroyed here, so the global
        // pointer must not be left on it.
        Morwel::Framework::gAudioMain = nullptr;
        ParseCommandLine({});
        // A static flag that "-noaudio" sets and that outlives the root; left on, it would mute
        // the mixer in later tests.
        audio::MixerHandler::mMuteMixer = false;
        Snd::ResetForTests();
        Platform::AudioReset();
        Platform::SetTimeSource(mPrevious);
    }
    static std::string Handlers(const AudioMain& root) {
        // One slot more than the seven types expected, so an unexpected eighth would show in the
        // joined text.
        const char* types[8] = {};
        const u32 count = root.AssetHandlerTypes(types, 8);
        std::string text;
        for (u32 i = 0; i < count; ++i) text += (i == 0 ? "" : " ") + std::string(types[i]);
        return text;
    }
    static bool Registered(const char* type) {
        // Walks the asset manager's own list instead of asking the root, so it also shows handlers
        // that a root left behind in DeInit.
        for (const cRillAssetHandler* h = gRillAssetManager.mpHandlers; h != nullptr; h = h->mpNext) {
            if (h->mpTypeName != nullptr && std::string(h->mpTypeName) == type) return true;
        }
        return false;
    }

    Platform::SteppedClock mClock{Platform::kFastForwardStart};
    Platform::TimeSource* mPrevious = nullptr;
};

TEST_F(AudioRoot, TheOptionsDecideWhatStartsAndTheAssetHandlersAreAlwaysThere) {
    // "-noaudio" still starts services and music and only mutes the mixer, while "-DisableAudio"
    // starts neither. "-nomusic" takes away the music alone.
    const struct {
        std::vector<const char*> options;
        bool services;
        bool music;
        bool muted;
    } cases[] = {
        {{}, true, true, false},
        {{"-noaudio"}, true, true, true},
        {{"-DisableAudio"}, false, false, false},
        {{"-nomusic"}, true, false, false},
    };
    for (const auto& c : cases) {
        const std::string name = c.options.empty() ? "(none)" : c.options[0];
        ParseCommandLine(c.options);
        // Declared outside the inner block so that it outlives the root: `live` is read only after
        // the root's destructor has run and must be 0 by then.
        CountingAllocator allocator;
        {
            AudioMain root(&allocator);
            Morwel::Framework::gAudioMain = &root;
            // Init succeeds even with audio disabled; being switched off by an option is not a
            // failure.
            EXPECT_TRUE(root.Init(nullptr)) << name;
            EXPECT_EQ(root.GetServices() != nullptr, c.services) << name;
            EXPECT_EQ(root.GetNoAudio(), !c.services) << name;
            EXPECT_EQ(root.GetNoMusic(), !c.music) << name;
            EXPECT_EQ(root.GetMusicHandler() != nullptr, c.music) << name;
            for (auto* handler : {static_cast<void*>(root.GetSFXHandler()), static_cast<void*>(root.GetMixerHandler()),
                                  static_cast<void*>(root.GetListenerHandler()), static_cast<void*>(root.GetReverbHandler()),
                                  static_cast<void*>(root.GetGUIAudioEventHandler()), static_cast<void*>(root.GetDebug())}) {
                EXPECT_EQ(handler != nullptr, c.services) << name;
            }
            if (root.GetGUIAudioEventHandler() != nullptr) {
                EXPECT_EQ(root.GetGUIAudioEventHandler()->GetMusicHandler() != nullptr, c.music) << name;
            }
            EXPECT_EQ(audio::MixerHandler::mMuteMixer, c.muted) << name;
            // The order is part of the check, and it is the same whether or not services started.
            EXPECT_EQ(Handlers(root), "SPEECH FX MXR MVK SDT SDH MAP") << name;
            if (!c.services) {
                EXPECT_EQ(root.BankExists("Global\\hub_sfx"), -1) << name;
                EXPECT_FALSE(root.ProcessBankLoading()) << name;
            }
            root.DeInit();
            // The asset manager is global and goes on after the root, so a handler left in its
            // list would be a dangling pointer by the next case.
            EXPECT_FALSE(Registered("MVK")) << name;
            EXPECT_FALSE(Registered("SPEECH")) << name;
            EXPECT_EQ(root.GetServices(), nullptr) << name;
        }
        EXPECT_EQ(allocator.live, 0) << name << ": everything made from the allocator went back";
        if (c.options.empty()) {
            // Each object carries its owner's tag.
            EXPECT_NE(std::find(allocator.tags.begin(), allocator.tags.end(), "Audio::AudioMain::Init::SFXHandlerInstance"),
                      allocator.tags.end());
            EXPECT_NE(std::find(allocator.tags.begin(), allocator.tags.end(), "Audio::AudioMain::Init::MusicResourceHandlerInstance"),
                      allocator.tags.end());
        }
    }
}

TEST_F(AudioRoot, ServicesThatDoNotStartLeaveAudioOffWithoutAssetHandlers) {
    ParseCommandLine({});
    CountingAllocator allocator;
    // Blocks over 65536 bytes are refused, which makes Init fail partway. Unlike "-DisableAudio",
    // this leaves no asset handlers registered.
    allocator.largest = 0x10000;  // no room for the sound library's heap
    AudioMain root(&allocator);
    Morwel::Framework::gAudioMain = &root;
    EXPECT_FALSE(root.Init(nullptr));
    EXPECT_TRUE(root.GetNoAudio());
    EXPECT_TRUE(root.GetNoMusic());
    EXPECT_EQ(root.GetServices(), nullptr);
    EXPECT_EQ(root.GetSFXHandler(), nullptr);
    EXPECT_EQ(Handlers(root), "");
    EXPECT_FALSE(Registered("MAP"));
    // DeInit has to cope with a failed Init and give back whatever was allocated before the
    // failure.
    root.DeInit();
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(AudioRoot, EffectBanksAreAdmittedBeforeMusicAndEachRunsUntilNothingOfItWaits) {
    ParseCommandLine({});
    CountingAllocator allocator;
    AudioMain root(&allocator);
    Morwel::Framework::gAudioMain = &root;
    ASSERT_TRUE(root.Init(nullptr));
    ASSERT_NE(root.GetMusicHandler(), nullptr);
    // A music asset whose stream is missing waits for music loading (and never becomes ready).
    Testing::MusicAssetWriter writer;
    writer.tracks.push_back({"nowhere_str", Testing::MusicTrackHandle(0, 0)});
    writer.map = {1, 2, 3, 4};
    std::vector<u8> asset = writer.Write();
    ASSERT_TRUE(root.GetMusicHandler()->CreateResource(0x600D, asset.data(), static_cast<u32>(asset.size()), "music/"));
    // An effects bank waits in the runtime's load list; its load takes three steps.
    StepBank bank(3);
    // The runtime keeps a pointer to a bank on this test's stack, so the load has to end before
    // the test does.
    ASSERT_TRUE(audio::VorskRT::gVorskMain.GetTarnModule()->AddToBankLoadList(&bank, "loc:hub_sfx.sdt", 0, 0, 1));
    ASSERT_TRUE(root.GetServices()->Pending());

    // Each call gives the bank one step. The third ends the load, but GetBankLoading still answers
    // 1 after it; only the following call finds nothing pending and moves on to music.
    for (int step = 0; step < 3; ++step) {
        EXPECT_TRUE(root.ProcessBankLoading()) << step;
        EXPECT_EQ(root.GetBankLoading(), 1) << "effects first, until their last load ends: " << step;
    }
    EXPECT_TRUE(bank.IsLoaded());
    EXPECT_FALSE(root.GetServices()->Pending());
    EXPECT_TRUE(root.ProcessBankLoading());
    EXPECT_EQ(root.GetBankLoading(), 2) << "music once no effects bank waits";
    EXPECT_FALSE(root.ProcessBankLoading()) << "the missing stream ends music loading";
    EXPECT_EQ(root.GetBankLoading(), 0);
    // The asset never became ready but is still a resource of the music handler, so it can be
    // removed by its tag.
    EXPECT_TRUE(root.GetMusicHandler()->RemoveResource(0x600D));
    root.DeInit();
    EXPECT_EQ(allocator.live, 0);
}

TEST_F(AudioRoot, HashesGoThroughTheRootsServices) {
    // Null gives 0 while an empty string does not, so the two stay distinct.
    EXPECT_EQ(AudioMain::MakeHash(nullptr), 0u);
    EXPECT_EQ(AudioMain::MakeHash(""), 0x811C9DC5u);
    EXPECT_EQ(AudioMain::MakeHash("win"), 0x3A66076Du);
    EXPECT_EQ(AudioMain::MakeHash("WIN"), 0x3A66076Du);
    EXPECT_EQ(AudioMain::MakeHash("master-"), 0x2B4776A8u);
    // The second argument is the hash to continue from: "fader" carried on from "master-" gives
    // the same value as "master-fader" hashed whole further down.
    EXPECT_EQ(AudioMain::MakeHash("fader", AudioMain::MakeHash("master-")), 0xFFD9B1DCu);
    EXPECT_EQ(AudioMain::GetNameHashFromFullPath("a\\b/c.d.e"), 0u) << "no root";
    ParseCommandLine({"-audiodebug"});
    CountingAllocator allocator;
    AudioMain root(&allocator);
    Morwel::Framework::gAudioMain = &root;
    // Either separator ends a folder and the name stops at its first dot: "a\\b/c.d.e" leaves
    // "c.d.e", then "c". A root is enough for this, even before Init.
    EXPECT_EQ(AudioMain::GetNameHashFromFullPath("a\\b/c.d.e"), AudioMain::MakeHash("c"));
    EXPECT_EQ(root.GetHashName(1), nullptr) << "no services yet";
    ASSERT_TRUE(root.Init(nullptr));
    // Names can be looked up by hash only once there is a table to hold them, so it is made before
    // the hashes that are looked up below.
    root.GetServices()->CreateHashTable();
    EXPECT_EQ(AudioMain::MakeHash("master-fader"), 0xFFD9B1DCu);
    EXPECT_STREQ(root.GetHashName(0xFFD9B1DCu), "master-fader") << "recorded by the services under -audiodebug";
    EXPECT_EQ(AudioMain::GetNameHashFromFullPath("Revolution\\Audio/hub_sfx.cat"), AudioMain::MakeHash("hub_sfx"));
    EXPECT_STREQ(root.GetHashName(AudioMain::MakeHash("hub_sfx")), "hub_sfx");
    root.DeInit();
}

}  // namespace
