// Any bytes as a streaming bank's header, registered with their size as the header asset handler does:
// a sample table reaching past the bytes registers no samples, and every lookup (by name hash, a
// patch's length for every number in and out of range) reads only the header's own bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "DDLayer/AudioDebug.h"
#include "Engine/Bank/Bank.h"

namespace {

using namespace audio::VorskRT;

int QuietTrace(const char*, ...) { return 0; }
void QuietBreak(const char*, ...) {}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool quiet = [] {
        gAudioDebug.SetDebugTraceFunction(QuietTrace);
        gAudioDebug.SetDebugBreakFunction(QuietBreak);
        return true;
    }();
    (void)quiet;
    // A copy of exactly the input's bytes, so any read past them is the sanitizer's to see.
    std::vector<char> header(data, data + size);
    char name[] = "DPR/Speech/EN-GB_S.sdt";
    Bank::CSRMBank bank;
    bank.Init(name, 0);
    bank.RegisterHeaderData(name, header.empty() ? nullptr : header.data(), static_cast<std::int32_t>(size));
    if (bank.mSamples < 0 || (bank.mSamples > 0 && 4 + 12 * static_cast<std::size_t>(bank.mSamples) > size)) std::abort();
    std::uint32_t sum = 0;
    for (std::int32_t i = 0; i < bank.mSamples; ++i) {
        const std::uint32_t hash = bank.mpHeaders[i].mNameHash;
        const std::uint32_t found = bank.ResolveSample(hash);
        if (found == Bank::kNoSample || found > static_cast<std::uint32_t>(i + 1)) std::abort();
        sum += static_cast<std::uint32_t>(bank.GetPatchLengthms(static_cast<std::int32_t>(found)));
    }
    for (std::int32_t patch : {-1, 0, bank.mSamples + 1}) sum += static_cast<std::uint32_t>(bank.GetPatchLengthms(patch));
    if (size >= 4) sum += bank.ResolveSample(static_cast<std::uint32_t>(data[0]) << 24 | data[size - 1]);
    bank.DeInit();
    return static_cast<int>(sum & 0);
}
