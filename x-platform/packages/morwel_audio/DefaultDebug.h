#pragma once
// The audio diagnostics used when the game gives none: traces and failed checks are formatted into a
// 256-character line (longer messages are cut, never overrun) and printed through the platform trace; a
// failed check traces its halt and carries on, as the console's release build did.
#include "platform/types.h"
#include "services/AudioServicesHandler.h"

namespace audio {

class DefaultDebug final : public IDebug {
public:
    static constexpr u32 kMessageSize = 256;

    void Trace(const char* format, ...) override __attribute__((format(printf, 2, 3)));
    void Assert(bool condition, const char* format, ...) override __attribute__((format(printf, 3, 4)));
    static void Break();
};

}  // namespace audio
