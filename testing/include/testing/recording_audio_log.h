#pragma once
// An audio log that keeps what it is given, for tests that check what the audio services report.
#include <array>
#include <cstdarg>
#include <cstdio>
#include <string>
#include <vector>

#include "services/AudioLog.h"

namespace Testing {

class RecordingAudioLog final : public audio::IAudioLoggy {
public:
    // Longer lines are cut at 255 characters.
    void LogMsg(const char* format, ...) override {
        char line[256];
        va_list args;
        va_start(args, format);
        std::vsnprintf(line, sizeof line, format, args);
        va_end(args);
        lines.emplace_back(line);
    }
    // Each error as {kind, resource id, event}.
    void LogError(u32 kind, u32 resourceId, u32 event, f32, f32, f32) override { errors.push_back({kind, resourceId, event}); }
    void Render() override { ++renders; }
    void Clear() override {}

    std::vector<std::string> lines;
    std::vector<std::array<u32, 3>> errors;
    int renders = 0;
};

}  // namespace Testing
