// The reaction toy's stream: the score sparkle every award clones, and one panel locator a player where
// the sparkles end.
#include <string>

#include "testing/entity_file_writer.h"
#include "testing/game_stream_writer.h"
#include "testing/test_disc.h"

namespace Testing {

void TestDisc::VimboStream(GameStreamWriter& stream) {
    stream.Package({"Vimbo_Header", TestDiscScreen::Plain});
    EntityFileWriter sparkle("HybridBrisaEffect");
    sparkle.Name(kVimboScoreEffect);
    sparkle.Plugin("PluginBrisa", 0).U32("StartOn", 0);
    stream.Entity(kVimboScoreEffect, sparkle);
    for (int player = 0; player < kVimboPlayers; ++player) {
        stream.Locator(kVimboLocatorPrefix + std::to_string(player + 1),
                       {kVimboLocatorX[player], kVimboLocatorY, kVimboLocatorZ});
    }
}

}  // namespace Testing
