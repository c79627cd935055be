// Writes seed inputs for save_header_fuzz: user headers made by the fixture writer (this version and
// another, damaged or not, a full clock), one cut short and one with bytes behind it.
#include <string>
#include <vector>

#include "testing/profile_header_writer.h"
#include "corpus_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::ProfileHeaderWriter;
    const std::vector<std::uint8_t> own =
        ProfileHeaderWriter().Version(2).Clock({2026, 12, 2, 15, 17, 45, 9, 678, 901}).Location(3).Chapter(8).Completion(40).Bytes();
    Fuzz::WriteSeed(folder + "/own_version", own);
    Fuzz::WriteSeed(folder + "/version_one", ProfileHeaderWriter().Version(1).Bytes());
    Fuzz::WriteSeed(folder + "/damaged", ProfileHeaderWriter().Version(2).Damaged(true).Chapter(-1).Bytes());
    Fuzz::WriteSeed(folder + "/short", std::vector<std::uint8_t>(own.begin(), own.end() - 1));
    std::vector<std::uint8_t> longer = own;
    longer.insert(longer.end(), 8, 0xFF);
    Fuzz::WriteSeed(folder + "/with_body", longer);
    return 0;
}
