#pragma once
// The console's high-score record as it lies in the profile data, big-endian: 21 tables in stored
// order (block tower, picture search, four-board connect, reaction toy and tweezers, four each, then the
// high-score mode's one), each 16 rows of a 128-byte name block (32 UTF-16 units in the first 64 bytes,
// 64 bytes of filler) and a signed 32-bit value, then the signed 32-bit row count. Table t starts at
// 2,116 * t, its row e at + 132 * e (the value at + 128), its count at + 2,112; 44,436 bytes in all.
// Any field can be given a value no game would store (a count outside 0 to 16, a name without a
// terminator, non-zero filler).
#include <cstdint>
#include <string_view>
#include <vector>

#include "testing/byte_writer.h"

namespace Testing {

class HighscoresRecordWriter {
public:
    static constexpr std::uint32_t kTables = 21;
    static constexpr std::uint32_t kRows = 16;
    static constexpr std::uint32_t kNameUnits = 32;
    static constexpr std::uint32_t kRowBytes = 132;
    static constexpr std::uint32_t kTableBytes = 2116;
    static constexpr std::uint32_t kRecordBytes = 44436;

    static constexpr std::size_t RowOffset(std::uint32_t table, std::uint32_t row) {
        return static_cast<std::size_t>(table) * kTableBytes + static_cast<std::size_t>(row) * kRowBytes;
    }
    static constexpr std::size_t ValueOffset(std::uint32_t table, std::uint32_t row) { return RowOffset(table, row) + 128; }
    static constexpr std::size_t CountOffset(std::uint32_t table) { return static_cast<std::size_t>(table) * kTableBytes + 2112; }

    // The row's name (up to 32 units, the rest zero) and value.
    HighscoresRecordWriter& Row(std::uint32_t table, std::uint32_t row, std::u16string_view name, std::int32_t value);
    HighscoresRecordWriter& Count(std::uint32_t table, std::int32_t count);
    // The 64 filler bytes after the row's name units.
    HighscoresRecordWriter& Filler(std::uint32_t table, std::uint32_t row, std::uint8_t fill);

    // A fresh console's record, from the rules alone: in stored order, every used table gets 16 rows
    // named "Random Name" valued a + b * r (rounded once to single precision, truncated), r drawn from
    // one ran0 stream seeded with 0 (64-bit arithmetic here), ranked smaller first in the four time
    // tables that rank so and larger first elsewhere, equal values in drawing order.
    static HighscoresRecordWriter Defaults();
    // The values Defaults gives table t, in stored row order (empty for an unused table).
    static std::vector<std::int32_t> DefaultValues(std::uint32_t table);

    // The whole record; `size` cuts it short (or pads it with zeros).
    std::vector<std::uint8_t> Bytes() const;
    std::vector<std::uint8_t> Bytes(std::size_t size) const;

private:
    struct RowData {
        std::u16string name;
        std::int32_t value = 0;
        std::uint8_t filler = 0;
    };
    RowData mRows[kTables][kRows];
    std::int32_t mCounts[kTables] = {};
};

}  // namespace Testing
