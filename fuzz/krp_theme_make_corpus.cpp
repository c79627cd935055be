// Writes seed inputs for krp_theme_fuzz: theme records made by the fixture writer, with and without
// exclude masks and lock groups, of both genders and with no parts.
#include <fstream>
#include <string>
#include <vector>

#include "testing/krp_theme_writer.h"
#include "corpus_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::KrpThemeWriter;
    const std::uint32_t male = KrpThemeWriter::kMale;
    Fuzz::WriteSeed(folder + "/pirate", KrpThemeWriter("Pirate", male | KrpThemeWriter::kDefault)
                                  .Part({0, male, 0x0A1B2C3D, 10, 0, 0})
                                  .Part({2, male | KrpThemeWriter::kHasLockGroup, 0x01020304, 30, 0, 12})
                                  .Part({7, male | KrpThemeWriter::kHasExcludeMask, 0x05060708, 50, 0x0300, 0})
                                  .Part({9, male | KrpThemeWriter::kHasExcludeMask | KrpThemeWriter::kHasLockGroup, 0x0A0B0C0D, 5,
                                         0x0001, 81})
                                  .Build());
    Fuzz::WriteSeed(folder + "/twin", KrpThemeWriter("Pirate", KrpThemeWriter::kHidden).Part({0, 0, 0x0A1B2C3D, 1, 0, 0}).Build());
    Fuzz::WriteSeed(folder + "/empty", KrpThemeWriter("E", male).Build());
    return 0;
}
