#pragma once
// Writes "CSV" table text: lines of 8-bit characters, each ended by carriage return and line feed.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class CsvWriter {
public:
    CsvWriter& Line(const std::string& text);
    // With `finalLineEnd` false the last line has no line end.
    std::vector<std::uint8_t> Build(bool finalLineEnd = true) const;

private:
    std::vector<std::string> mLines;
};

}  // namespace Testing
