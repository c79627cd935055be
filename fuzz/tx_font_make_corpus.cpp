// Writes seed inputs for tx_font_fuzz and font_fuzz into one folder: string tables, font files (both
// record sizes, with and without a palette, shadow and outline palettes, kerning pairs, the built-in
// console font) and line lists made by the fixture writers.
#include <fstream>
#include <string>
#include <vector>

#include "NGC/Font.h"
#include "testing/font_writer.h"
#include "testing/line_list_writer.h"
#include "testing/tx_writer.h"
#include "corpus_file.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    for (int n : {1, 3, 17}) {
        Testing::TxWriter writer;
        for (int i = 0; i < n; ++i) writer.Add("Text" + std::to_string(i), u"Value " + std::u16string(static_cast<std::size_t>(i % 5 + 1), u'x'));
        Fuzz::WriteSeed(folder + "/tx" + std::to_string(n), writer.Build());
    }
    for (bool large : {false, true}) {
        for (std::uint32_t palette : {0u, 16u}) {
            Testing::FontWriter writer;
            writer.LargeRecords(large).Character(' ').Character('A').Character('M').Character('O').Texture(0x01, 8, 8);
            if (palette != 0) writer.Palette(palette);
            Fuzz::WriteSeed(folder + "/font" + std::to_string(large) + std::to_string(palette), writer.Build());
        }
    }
    for (std::uint32_t flags : {2u, 4u}) {
        Testing::FontWriter writer;
        Testing::FontCharSpec o{'o', 4, 4, 4, 0, 6, 1, 2, 2, 0, 6};
        writer.LargeRecords(flags == 4).Flags(flags).Descent(3).Character(' ', 0, 0).Character('A', 4, 6).Character(o);
        writer.Kerning('A', -1, 'o').Kerning(0xE9, 2, 'o').Texture(0x01, 16, 16);
        Fuzz::WriteSeed(folder + "/kerned" + std::to_string(flags), writer.Build());
    }
    Fuzz::WriteSeed(folder + "/console", std::vector<std::uint8_t>(ConsoleFont.begin(), ConsoleFont.end()));
    Fuzz::WriteSeed(folder + "/sku", Testing::LineListWriter().Line("SKUKEY:ABC").Line("SKUCODE:X").Line("LANGUAGE:EN-GB").Build());
    Fuzz::WriteSeed(folder + "/gly", Testing::LineListWriter().Line("BUTTON_A:tex_a").Line("0:Body").Build(false));
    return 0;
}
