// Seeds for texture_file_fuzz: shape files in both byte orders (mips, palettes, chains, twiddled
// images), TGA images of every type and depth, and a primitive; each prefixed with its reader's byte.
#include <cstdio>
#include <string>
#include <vector>

#include "testing/byte_writer.h"
#include "testing/texture_writers.h"

namespace {

// The reader byte goes first, ahead of the built bytes. When the path cannot be opened, for
// instance because the folder does not exist, the seed is skipped without a message and main still
// returns 0.
void Write(const std::string& folder, const std::string& name, unsigned char reader, const std::vector<unsigned char>& bytes) {
    const std::string path = folder + "/" + name;
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return;
    std::fputc(reader, file);
    std::fwrite(bytes.data(), 1, bytes.size(), file);
    std::fclose(file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: texture_make_corpus <folder>\n");
        return 2;
    }
    const std::string folder = argv[1];
    for (const char* magic : {"SHPG", "SHPS"}) {
        const std::string m = magic;
        Write(folder, m + "_mips", 0, Testing::ShapeWriter(m).Image(0x02, 16, 16, 2).Palette(0x31, 16, 16).Build());
        Write(folder, m + "_rgba", 0, Testing::ShapeWriter(m).Image(0x16, 8, 8).Element(0x70).Image(0x05, 4, 4, 1, true).Build());
        Write(folder, m + "_c4", 0, Testing::ShapeWriter(m).Image(0x18, 8, 8).Palette(0x32, 8, 2).Image(0x15, 6, 5).Build());
    }
    // Sixteen equal pixels fill the 4 by 4 images below, so a change to either dimension needs a
    // matching count here.
    const std::vector<std::uint32_t> pixels(16, 0x80112233u);
    for (unsigned type : {2u, 3u, 10u, 11u}) {
        for (unsigned depth : {15u, 16u, 24u, 32u}) {
            // Descriptor 0x28 declares 8 alpha bits and a top-left origin. 0x10 declares no alpha
            // bits and stores rows right to left from the bottom, so both orientations are seeded.
            Write(folder, "tga_" + std::to_string(type) + "_" + std::to_string(depth), 1,
                  Testing::TgaWriter(static_cast<std::uint8_t>(type), 4, 4, static_cast<std::uint8_t>(depth))
                      .Descriptor(depth == 32 ? 0x28 : 0x10)
                      .Pixels(pixels)
                      .Build());
        }
    }
    // The first chain of writes makes a 32-byte header. Its 96 equals the bytes after it: 9, then
    // 4 times 20 from the loop, then 7 zeros of padding.
    Testing::ByteWriter prim;
    prim.Bytes("PH", 2).BE16(4).BE16(2).BE16(0).BE32(0x0400001A).BE32(96).Zeros(16);
    prim.U8(0x08).Zeros(5).U8(0x80).BE16(4);
    for (int i = 0; i < 4; ++i) prim.FloatBE(1.0f).FloatBE(2.0f).FloatBE(3.0f).BE32(0xFFFFFFFFu).BE32(0x10001000u);
    prim.Zeros(7);
    Write(folder, "primitive", 2, prim.Data());
    return 0;
}
