// Writes seed archives for archive_directory_fuzz into a folder: every header kind, with and without
// a trailer, small and with a header beyond the first 2 KB.
#include <cstdio>
#include <fstream>
#include <string>

#include "testing/archive_writer.h"

namespace {

// Builds 21 archives, seven header kinds in three variants each, and writes them as seed0 to
// seed20. The number is three times the kind's place in the table plus the variant, so seed4 is
// the second kind with a trailer.
void Write(const std::string& path, const std::string& bytes) {
    std::ofstream(path, std::ios::binary).write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s <corpus folder>\n", argv[0]);
        return 1;
    }
    using Testing::ArchiveWriter;
    const std::string folder = argv[1];
    const std::pair<ArchiveWriter::Kind, char> kinds[] = {
        {ArchiveWriter::Kind::C0FB, 0}, {ArchiveWriter::Kind::BIGF, 0}, {ArchiveWriter::Kind::Shp, 'Z'},
        {ArchiveWriter::Kind::BIG, '1'}, {ArchiveWriter::Kind::BIG, '3'}, {ArchiveWriter::Kind::BIG, '5'},
        {ArchiveWriter::Kind::BIG, '8'}};
    int n = 0;
    for (const auto& [kind, fourth] : kinds) {
        for (int variant = 0; variant < 3; ++variant) {
            ArchiveWriter writer(kind, fourth);
            // Ninety names come to 10 x 16 + 80 x 17 = 1520 characters, against 48 for three.
            const int members = variant == 2 ? 90 : 3;
            for (int i = 0; i < members; ++i) {
                // Sizes cycle through 1 to 7 bytes of one letter: member 8 is "ii".
                writer.Add("dir\\member_" + std::to_string(i) + ".bin", std::string(static_cast<std::size_t>(i % 7 + 1), 'a' + i % 26));
            }
            if (variant == 1) {
                writer.Trailer('L', 231, 0x12345678).MemberAlignment(32);
            }
            Write(folder + "/seed" + std::to_string(n++), writer.Build());
        }
    }
    return 0;
}
