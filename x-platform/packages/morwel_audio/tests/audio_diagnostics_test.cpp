// The audio root's options, its default diagnostics and the audio log channels.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "AudioOptions.h"
#include "Common/PlatformTrace.h"
#include "DefaultDebug.h"
#include "services/AudioLog.h"

namespace {

using Morwel::audio::AudioOptions;

// A command line of options given as "name" or "name=value".
struct GivenOptions {
    std::vector<std::string> options;
    // The lookup that AudioOptions::Read calls for each name, with the GivenOptions as `context`.
    // Names match without regard to case and the first match wins.
    static bool Find(void* context, const char* name, const char** value) {
        for (const std::string& option : static_cast<GivenOptions*>(context)->options) {
            const std::size_t equals = option.find('=');
            if (strcasecmp(option.substr(0, equals).c_str(), name) != 0) continue;
            // A bare "audioextpath" yields a null value, while "audioextpath=" yields an empty
            // string. For "audioextpath=mods/audio/" the '=' is at 12, so the value starts at 13.
            // The pointer leads into the stored option and is valid only as long as `options` is
            // unchanged.
            if (value != nullptr) *value = equals == std::string::npos ? nullptr : option.c_str() + equals + 1;
            return true;
        }
        return false;
    }
};

AudioOptions Read(std::vector<std::string> options) {
    // Has to stay alive through Read, since the values handed out point into its strings. It is
    // gone once the options are returned, so a path tested later must be held by the options
    // themselves.
    GivenOptions given{std::move(options)};
    AudioOptions read;
    read.Read(&GivenOptions::Find, &given);
    return read;
}

TEST(AudioOptions, EachOptionSetsWhatTheRootActsOn) {
    const AudioOptions none = Read({});
    EXPECT_FALSE(none.mNoAudio || none.mNoMusic || none.mMuteMixer || none.mUseExternalFiles || none.mAudioDebug ||
                 none.mFullAudioDebug || none.mLogDiscStreaming);
    EXPECT_STREQ(none.mExternalPath, "audio/patch/");
    EXPECT_TRUE(Read({"DisableAudio"}).mNoAudio);
    EXPECT_TRUE(Read({"noaudio"}).mMuteMixer);
    EXPECT_FALSE(Read({"noaudio"}).mNoAudio) << "everything starts, silent";
    EXPECT_TRUE(Read({"nomusic"}).mNoMusic);
    EXPECT_TRUE(Read({"logdiscstreaming"}).mLogDiscStreaming);
    const AudioOptions debug = Read({"audiodebug"});
    EXPECT_TRUE(debug.mAudioDebug);
    EXPECT_FALSE(debug.mFullAudioDebug);
    const AudioOptions full = Read({"fullaudiodebug"});
    EXPECT_TRUE(full.mAudioDebug);
    EXPECT_TRUE(full.mFullAudioDebug);
}

TEST(AudioOptions, TheExternalPathStaysInsideTheDiscFolder) {
    // Only the first row is a plain relative path. Parent steps at the start or in the middle, a
    // leading slash or backslash, a drive letter and an empty value all fall back to the default
    // folder, yet external files stay switched on.
    const struct {
        const char* value;
        const char* path;
    } table[] = {
        {"mods/audio/", "mods/audio/"},
        {"../outside/", "audio/patch/"},
        {"mods/../../x/", "audio/patch/"},
        {"/etc/", "audio/patch/"},
        {"\\\\server\\share\\", "audio/patch/"},
        {"c:/audio/", "audio/patch/"},
        {"", "audio/patch/"},
    };
    for (const auto& row : table) {
        const AudioOptions read = Read({std::string("audioextpath=") + row.value});
        EXPECT_STREQ(read.mExternalPath, row.path) << row.value;
        EXPECT_TRUE(read.mUseExternalFiles) << row.value;
    }
    // No value, and one with no room left for "map.txt".
    EXPECT_STREQ(Read({"audioextpath"}).mExternalPath, "audio/patch/");
    EXPECT_STREQ(Read({"audioextpath=" + std::string(250, 'a')}).mExternalPath, "audio/patch/");
    // The longest path accepted: kPathSize less one for the terminator and seven for "map.txt".
    const std::string fits(AudioOptions::kPathSize - 1 - std::strlen("map.txt"), 'b');
    EXPECT_EQ(std::string(Read({"audioextpath=" + fits}).mExternalPath), fits);
}

// Collects trace lines while it lives. The sink holds `this`, so the destructor must unhook it,
// and the tests give each capture its own block so that two never overlap.
struct TraceCapture {
    TraceCapture() { Morwel::SetPlatformTraceSink(&TraceCapture::Take, this); }
    ~TraceCapture() { Morwel::SetPlatformTraceSink(nullptr, nullptr); }
    static void Take(void* context, const char* text) { static_cast<TraceCapture*>(context)->lines.emplace_back(text); }
    std::vector<std::string> lines;
};

TEST(AudioDefaultDebug, MessagesAreCutToTheirLineAndAFailedCheckCarriesOn) {
    audio::DefaultDebug debug;
    const std::string longText(1000, 'x');
    {
        TraceCapture capture;
        debug.Trace("%s", longText.c_str());
        ASSERT_EQ(capture.lines.size(), 1u);
        EXPECT_EQ(capture.lines[0], std::string(255, 'x'));
    }
    {
        TraceCapture capture;
        debug.Assert(true, "never %s", longText.c_str());
        EXPECT_TRUE(capture.lines.empty());
        debug.Assert(false, "bank %d: %s", 7, longText.c_str());
        ASSERT_EQ(capture.lines.size(), 3u);
        // "bank 7: " takes 8 of the 255 characters, which leaves 247 for the x's.
        EXPECT_EQ(capture.lines[0], "bank 7: " + std::string(255 - 8, 'x'));
        EXPECT_EQ(capture.lines[1], "Audio Debug Break - Halting program\n\n\n");
        EXPECT_EQ(capture.lines[2], "Audio Debug Break - platform not supported\n");
    }
}

TEST(AudioLogChannels, FiftyNamesAreKeptAndAFiftyFirstIsNot) {
    // The channel table outlives a test, so it is emptied before and after; a leftover name would
    // take one of the fifty places.
    audio::loggy::ResetChannels();
    audio::loggy::SetChannelState("sfxevents", true);
    EXPECT_TRUE(audio::loggy::GetChannelState("SFXEvents")) << "names fold case like every audio hash";
    // "sfxevents" holds the first place and channel1 to channel49 fill the other 49, so the next
    // new name finds the table full.
    for (int i = 1; i < 50; ++i) audio::loggy::SetChannelState(("channel" + std::to_string(i)).c_str(), true);
    audio::loggy::SetChannelState("one-too-many", true);
    EXPECT_FALSE(audio::loggy::GetChannelState("one-too-many"));
    audio::loggy::SetChannelState("sfxevents", false);  // a kept name still switches
    EXPECT_FALSE(audio::loggy::GetChannelState("sfxevents"));
    EXPECT_TRUE(audio::loggy::GetChannelState("channel49"));
    audio::loggy::ResetChannels();
}

}  // namespace
