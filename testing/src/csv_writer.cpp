/*
 * Collects lines and joins them with CR LF as bytes, adding no quoting; the caller of Build
 * decides whether the last line is ended too.
 */
#include "testing/csv_writer.h"

namespace Testing {

CsvWriter& CsvWriter::Line(const std::string& text) {
    mLines.push_back(text);
    return *this;
}

std::vector<std::uint8_t> CsvWriter::Build(bool finalLineEnd) const {
    std::string text;
    for (std::size_t i = 0; i < mLines.size(); ++i) {
        text += mLines[i];
        if (i + 1 < mLines.size() || finalLineEnd) text += "\r\n";
    }
    return std::vector<std::uint8_t>(text.begin(), text.end());
}

}  // namespace Testing
