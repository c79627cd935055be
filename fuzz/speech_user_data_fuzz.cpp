// Speech-stream user data of any shape through the handler that hands "LIP1" entries to the speaker's
// lip sync: every entry it walks must lie inside the bytes handed over (the sanitizer sees a read past
// them), whatever the block's length and count claim. No line plays, so no lip sync starts.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "Common/PlatformTrace.h"
#include "audio/SpeechPlayer.h"

namespace {

void Quiet(void*, const char*) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static SpeechUserDataHandler handler;
    Morwel::SetPlatformTraceSink(&Quiet, nullptr);
    if (size > 0x10000u) {
        return 0;
    }
    // A copy of exactly the input's size, so a read one byte past it is caught.
    const std::vector<std::uint8_t> block(data, data + size);
    handler.UserDataNotify(block.data(), static_cast<s32>(block.size()));
    return 0;
}
