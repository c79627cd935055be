// Writes seed inputs for the fuzzers into two folders: packed streams of every header type for the
// de-packer (with its 3-byte prefix of budget and mode), and de-packed asset files for the walk (with
// its 1-byte prefix of direction).
#include <cstdio>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "testing/asset_file_writer.h"
#include "testing/lz_packer.h"

namespace {

void Write(const std::string& path, std::vector<std::uint8_t> prefix, const std::vector<std::uint8_t>& body) {
    prefix.insert(prefix.end(), body.begin(), body.end());
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(prefix.data()), static_cast<std::streamsize>(prefix.size()));
}

Testing::AssetFileWriter Sample(std::mt19937& random, int assets) {
    static const char* const kTypes[] = {"tga", "CSV", "Zeph3", "BEF", "Entity"};
    Testing::AssetFileWriter writer;
    for (int i = 0; i < assets; ++i) {
        if (i % 3 == 0) {
            writer.Group(kTypes[random() % 5], 16);
        }
        std::vector<std::uint8_t> data(random() % 200, static_cast<std::uint8_t>(random()));
        Testing::AssetDesc spec{"dir\\asset" + std::to_string(i % 4) + ".bin", kTypes[random() % 5], data, {}, {}, {}};
        if (i % 2 == 1) {
            spec.extraData.assign(8, 7);
        }
        writer.Asset(spec);
    }
    return writer;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: %s <depacker corpus folder> <walk corpus folder>\n", argv[0]);
        return 1;
    }
    std::mt19937 random(1);
    const std::uint16_t types[] = {0x10FB, 0x11FB, 0x15FB, 0x16FB};
    for (int i = 0; i < 16; ++i) {
        Testing::AssetFileWriter writer = Sample(random, 1 + i);
        const std::vector<std::uint8_t> file = writer.Build();
        Write(std::string(argv[2]) + "/seed" + std::to_string(i), {static_cast<std::uint8_t>(i)}, file);
        const std::vector<std::uint8_t> packed = Testing::LzPack(file, {types[i % 4], 16});
        Write(std::string(argv[1]) + "/seed" + std::to_string(i),
              {static_cast<std::uint8_t>(i * 37), static_cast<std::uint8_t>(i * 11), static_cast<std::uint8_t>(i)}, packed);
    }
    return 0;
}
