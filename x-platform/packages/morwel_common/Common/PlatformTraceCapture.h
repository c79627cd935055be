/*
 * Registers itself as the trace sink for its lifetime and stores a copy of each line under its own
 * mutex, so other threads may trace while a test reads. There is a single sink slot: a newer
 * capture displaces an older one, and destroying either leaves none.
 */
#pragma once
// Tests: collects every PlatformTrace line while alive.
#include <mutex>
#include <string>
#include <vector>

#include "Common/PlatformTrace.h"

namespace Morwel {

class PlatformTraceCapture {
public:
    PlatformTraceCapture() { SetPlatformTraceSink(&Collect, this); }
    // Waits for a Collect in progress, because PlatformTrace holds its lock during the call; the
    // members are destroyed only afterwards.
    ~PlatformTraceCapture() { SetPlatformTraceSink(nullptr, nullptr); }
    PlatformTraceCapture(const PlatformTraceCapture&) = delete;
    PlatformTraceCapture& operator=(const PlatformTraceCapture&) = delete;

    std::vector<std::string> Lines() const {
        std::lock_guard guard(mLock);
        return mLines;
    }
    std::string Text() const {
        std::string text;
        for (const std::string& line : Lines()) {
            text += line;
        }
        return text;
    }
    bool Contains(const std::string& fragment) const { return Text().find(fragment) != std::string::npos; }
    void Clear() {
        std::lock_guard guard(mLock);
        mLines.clear();
    }

private:
    static void Collect(void* context, const char* text) {
        auto* self = static_cast<PlatformTraceCapture*>(context);
        std::lock_guard guard(self->mLock);
        self->mLines.emplace_back(text);
    }

    mutable std::mutex mLock;
    std::vector<std::string> mLines;
};

}  // namespace Morwel
