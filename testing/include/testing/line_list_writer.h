#pragma once
// Writes line-list text assets ("SKU", "GLY", "FMP"): each line followed by a 0 byte, closed by the
// line "EOF".
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class LineListWriter {
public:
    LineListWriter& Line(const std::string& text);
    // With `endLine` false the closing "EOF" line is left out (a damaged asset).
    std::vector<std::uint8_t> Build(bool endLine = true) const;

private:
    std::vector<std::string> mLines;
};

}  // namespace Testing
