// Any bytes as the console's high-score record: the load, then a score entered into every table and the
// record written again. The input sits in a block of exactly its size, so a read past it is caught at
// the poisoned boundary; a load that takes the record must write back 44,436 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "Frontend/quorvane_screen_implementation/Highscores/HighscoresSave.h"
#include "qd_core/MemoryStream.h"

namespace {

void Quiet(void*, const char*) {}

unsigned char gWritten[cHighscoresGlobalSave::kSerialisedSize + 64];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static bool started = [] {
        Morwel::SetPlatformTraceSink(&Quiet, nullptr);
        return true;
    }();
    (void)started;
    auto* copy = static_cast<unsigned char*>(std::malloc(size != 0 ? size : 1));
    if (size != 0) {
        std::memcpy(copy, data, size);
    }
    gHighscoresSave.SetDefaults();
    MemoryInputStream in(copy, static_cast<s32>(size));
    const bool loaded = gHighscoresSave.Deserialise(in);
    for (std::uint32_t t = 0; t < cHighscoresGlobalSave::kTables; ++t) {
        cHighscoresTable* table = gHighscoresSave.GetTableInOrder(t);
        table->IsHighScore(static_cast<s32>(size));
        table->WillScoreBeHighest(static_cast<s32>(size));
        table->InsertNewScore(table->entries[0].pPlayerName, static_cast<s32>(size) - 1000);
        if (table->numEntries < 0 || table->numEntries > 16) {
            std::abort();
        }
    }
    MemoryOutputStream out(gWritten, static_cast<s32>(sizeof gWritten));
    gHighscoresSave.Serialise(out);
    if (loaded && out.BytesWritten() != static_cast<s32>(cHighscoresGlobalSave::kSerialisedSize)) {
        std::abort();
    }
    std::free(copy);
    return 0;
}
