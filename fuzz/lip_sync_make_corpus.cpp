// Writes seed inputs for lip_sync_fuzz: lines of both versions made by the fixture writer.
#include <string>

#include "corpus_file.h"
#include "testing/lip_sync_writer.h"

// Writes five seed files into the folder named by the single argument; with another argument count
// it returns 1 and writes nothing.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::LipSyncWriter;
    Fuzz::WriteSeed(folder + "/empty3", LipSyncWriter(3).Bytes());
    Fuzz::WriteSeed(folder + "/line3", LipSyncWriter(3).Entry(100, 8, 12).Entry(60, 13, 30).Entry(0, 40, 90).Bytes());
    Fuzz::WriteSeed(folder + "/samples1",
                    LipSyncWriter(1).Sample(10, 5).Sample(10, 5).Sample(20, 7).Sample(100, 13).Bytes());
    LipSyncWriter many(3);
    for (int n = 0; n < 320; ++n) {
        // The modulos keep the first two values within 0 to 100 and 0 to 40; the third climbs to
        // 957, too large for a byte.
        many.Entry(static_cast<std::uint8_t>(n % 101), static_cast<std::uint8_t>(n % 41), static_cast<std::uint16_t>(n * 3));
    }
    Fuzz::WriteSeed(folder + "/many3", many.Bytes());
    Fuzz::WriteSeed(folder + "/overcount", LipSyncWriter(3).Entry(1, 2, 3).Count(5).Bytes());
    return 0;
}
