// Writes seed inputs for collision_database_fuzz: collision-sound data made by the fixture writer, one
// of each kind with typed, sized and material-only objects, and one whose count disagrees with its size.
#include <string>

#include "corpus_file.h"
#include "testing/collision_database_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    constexpr std::uint32_t kNone = 0x050C5D2Fu;  // the audio hash of "0"; kinds: "impact", "move", "scrape"
    Testing::CollisionDatabaseWriter w;
    w.records = {
        {1, 2, 0xC2299AA7u, {10, 11, 12}, {20, 21, 22}},
        {1, 3, 0xB37B55B2u, {10, kNone, kNone}, {kNone, kNone, kNone}},
        {4, 5, 0x33027301u, {10, 11, kNone}, {20, kNone, kNone}},
    };
    Fuzz::WriteSeed(folder + "/cad", w.Write());
    w.count = 2;
    Fuzz::WriteSeed(folder + "/cad-short-count", w.Write());
    return 0;
}
