/*
 * Collects text lines and writes them back to back as CString records in call order, with an
 * optional closing EOF record.
 */
#include "testing/line_list_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

LineListWriter& LineListWriter::Line(const std::string& text) {
    mLines.push_back(text);
    return *this;
}

std::vector<std::uint8_t> LineListWriter::Build(bool endLine) const {
    ByteWriter out;
    for (const std::string& line : mLines) out.CString(line);
    if (endLine) out.CString("EOF");
    return out.Data();
}

}  // namespace Testing
