// Writes seed inputs for save_file_fuzz: save files made by the fixture writer, good and corrupt.
#include <fstream>
#include <string>
#include <vector>

#include "testing/save_file_writer.h"
#include "corpus_file.h"

namespace {

// Byte i is seed + 3 * i cut to eight bits, so seed 1 gives 1, 4, 7 and reaches 0 at byte 85. As 3
// and 256 share no factor, the pattern repeats only after 256 bytes.
std::vector<std::uint8_t> Filled(std::size_t size, std::uint8_t seed) {
    std::vector<std::uint8_t> bytes(size);
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(seed + i * 3);
    return bytes;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::SaveFileWriter;
    const auto save = [](std::size_t body) { return SaveFileWriter().UserHeader(Filled(56, 1)).UserBody(Filled(body, 2)); };
    Fuzz::WriteSeed(folder + "/empty", SaveFileWriter().Bytes());
    Fuzz::WriteSeed(folder + "/small", save(100).Bytes());
    Fuzz::WriteSeed(folder + "/two_blocks", save(20000).Bytes());
    Fuzz::WriteSeed(folder + "/large", save(60000).Bytes());
    // The fuzz target offers a body buffer of 0x23000 bytes, so 0x30000 is more than it can hold,
    // though the body given here has only 100.
    Fuzz::WriteSeed(folder + "/body_too_big", save(100).BodySize(0x30000).Bytes());
    Fuzz::WriteSeed(folder + "/header_too_big", save(100).HeaderSize(0x100).Bytes());
    Fuzz::WriteSeed(folder + "/wrong_length", save(100).FileSize(0x8000).Bytes());
    Fuzz::WriteSeed(folder + "/bad_body", save(100).BodySignature(1).Bytes());
    return 0;
}
