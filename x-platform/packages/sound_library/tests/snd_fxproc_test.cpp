// The global effects processor over the mixer's effect buses, and the generic player's handler
// choice and busy answers.
#include <gtest/gtest.h>

#include <vector>

#include "Common/PlatformTraceCapture.h"
#include "mix/mixi.h"
#include "snd/sndfxproc.h"
#include "snd/sndgeneric.h"
#include "snd_fixture.h"
#include "testing/effect_description_writer.h"

namespace {

using Snd::GenericPlayer;
using Snd::GlobalFxProcessor;

// Module 0 is the source and module 1 the echo, which feeds output 1. The connection joins them by
// those indices, so the order of the Add calls matters.
std::vector<u8> EchoDescription() {
    Testing::EffectDescriptionWriter w;
    w.Variant(1);
    w.AddSource();
    w.AddEcho(64, 30, 1);
    w.Connect(0, 1);
    return w.Build();
}

class FxProcessor : public SndTest::Library {};

TEST_F(FxProcessor, OutputLevelIsClampedAndReachesTheInstalledEffect) {
    Start();
    GlobalFxProcessor* fx = nullptr;
    ASSERT_EQ(GlobalFxProcessor::CreateInstance(0, 0, &fx), 0);
    EXPECT_TRUE(fx->Valid());
    EXPECT_TRUE(fx->Idle());
    // The call succeeds for values out of range too, and the level is held to 0.0 to 1.0: 1.5 is
    // read back as 1.0 and -0.2 as 0.0.
    EXPECT_EQ(fx->SetOutputLevel(1.5f), 0);
    EXPECT_EQ(fx->OutputLevel(0), 1.0f);
    fx->SetOutputLevel(-0.2f);
    EXPECT_EQ(fx->OutputLevel(5), 0.0f);
    const auto description = EchoDescription();
    ASSERT_EQ(fx->SetCustom(description.data(), static_cast<u32>(description.size())), 0);
    EXPECT_FALSE(fx->Idle());
    // The bus count in the mixer shows that the effect was really built there, not just noted by
    // the processor. Release must bring it back to zero.
    EXPECT_EQ(MIXI_stats().buses, 1u);
    EXPECT_EQ(fx->Release(), 0);
    EXPECT_EQ(MIXI_stats().buses, 0u);
}

TEST_F(FxProcessor, PresetsRemoveTheEffectAndAreRefused) {
    Start();
    GlobalFxProcessor* fx = nullptr;
    GlobalFxProcessor::CreateInstance(0, 0, &fx);
    const auto description = EchoDescription();
    fx->SetCustom(description.data(), static_cast<u32>(description.size()));
    // A refused preset is not without effect: the custom effect that was installed is gone
    // afterwards, so a caller cannot count on the old one playing on.
    EXPECT_EQ(fx->SetPreset(3), -9);
    EXPECT_TRUE(fx->Idle());
    EXPECT_EQ(MIXI_stats().buses, 0u);
    fx->Release();
}

TEST_F(FxProcessor, DamagedDescriptionLeavesTheProcessorIdle) {
    Start();
    GlobalFxProcessor* fx = nullptr;
    GlobalFxProcessor::CreateInstance(0, 0, &fx);
    auto description = EchoDescription();
    // Only the count changes and the block keeps its length, so the loader has to notice that the
    // modules cannot fit in the bytes it was given.
    description[8 + 3] = 200;  // two hundred modules in a block of two
    Morwel::PlatformTraceCapture trace;
    EXPECT_LT(fx->SetCustom(description.data(), static_cast<u32>(description.size())), 0);
    EXPECT_TRUE(fx->Idle());
    EXPECT_EQ(MIXI_stats().buses, 0u);
    EXPECT_TRUE(trace.Contains("damaged effect description"));
    fx->Release();
}

// A handler that takes any memory image and plays until stopped.
Snd::Status gHandlerStatus = Snd::STATUS_PLAYING;
// The entries are matched to the handler's members by position. The instance is the address of
// gHandlerStatus, so stopping and asking for the status work on one shared value.
const Snd::FormatHandler kHandler = {
    [](GenericPlayer*, const void*, u32, s32) -> void* { return &gHandlerStatus; },
    nullptr,
    nullptr,
    nullptr,
    [](void*) { gHandlerStatus = Snd::STATUS_STOPPED; },
    nullptr,
    [](void* instance) { return *static_cast<Snd::Status*>(instance); },
    nullptr,
    nullptr,
};
// Claims every image without looking at it, which is why a block of zeros is enough to play.
s32 ProbeAll(const void*, u32, const Snd::FormatHandler** handler, s32*) {
    *handler = &kHandler;
    return 100;
}

TEST_F(FxProcessor, GenericPlayerWithoutAHandlerIsOverAndABusyOneRefuses) {
    Start();
    const u8 image[64] = {};
    // The stream is made inside this block, so the vector has to outlive it. The overhead is asked
    // for with the same four arguments as Create, plus 8192 bytes.
    std::vector<u8> block(static_cast<std::size_t>(TarnFile::Stream::GetOverhead(2, 1, 1, 2) + 8192));
    TarnFile::Stream* stream = TarnFile::Stream::Create(2, 1, 1, 2, block.data(), static_cast<int>(block.size()));
    ASSERT_NE(stream, nullptr);
    GenericPlayer player(stream);
    EXPECT_EQ(GenericPlayer::PlayMem(nullptr, image, sizeof image), -4);
    EXPECT_EQ(GenericPlayer::PlayMem(&player, image, sizeof image), -2);
    // Starts as playing so that the check below proves the call wrote the status.
    Snd::Status status = Snd::STATUS_PLAYING;
    GenericPlayer::GetPlayStatus(&player, &status);
    EXPECT_EQ(status, Snd::STATUS_OVER);

    Snd::FormatHandlerNode node{nullptr, nullptr, ProbeAll};
    Snd::AddFormatHandler(&Snd::memFormatHandlers, &node);
    // The status is a global that Stop leaves at stopped, so it is set back before playing.
    gHandlerStatus = Snd::STATUS_PLAYING;
    EXPECT_EQ(GenericPlayer::PlayMem(&player, image, sizeof image), 0);
    // A busy player answers -5 for files as well as memory. No file of this name is needed,
    // because the player refuses while it is still playing.
    EXPECT_EQ(GenericPlayer::PlayFile(&player, "any.snd"), -5);
    EXPECT_EQ(GenericPlayer::PlayMem(&player, image, sizeof image), -5);
    EXPECT_EQ(GenericPlayer::Stop(&player), 0);
    GenericPlayer::GetPlayStatus(&player, &status);
    EXPECT_EQ(status, Snd::STATUS_STOPPED);
    stream->Destroy();
}

TEST_F(FxProcessor, StreamVolumeCancelsARunningRamp) {
    Snd::StreamVolState state{0.2f, 0.01f, {}};
    Snd::Util::AddVariableTimerClient(&state.node);
    ASSERT_EQ(Snd::gVariableTimerList, &state.node);
    // Setting a volume by hand wins over the ramp: the value is taken at once, the rate is cleared
    // and the node leaves the timer list. The node is a local here, so it must be off that list
    // before the test returns.
    Snd::StreamVolSetState(&state, 0.8f);
    EXPECT_EQ(state.volume, 0.8f);
    EXPECT_EQ(state.rate, 0.0f);
    EXPECT_EQ(Snd::gVariableTimerList, nullptr);
}

}  // namespace
