#include "testing/game_stream_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The game's world stream: its header package; the game's own entities join here.
void TestDisc::TorrelStream(GameStreamWriter& stream) { stream.Package({"Torrel_Header", TestDiscScreen::Plain}); }

}  // namespace Testing
