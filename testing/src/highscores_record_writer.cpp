/*
 * Builds a highscore record in big-endian form from tables of named rows. Rows, counts and filler
 * bytes are set independently, and serialising walks the tables in order, writing the rows and
 * then the count. The default contents come from a pseudo-random sequence shared by all tables, so
 * they are generated together and identically on every call.
 */
#include "testing/highscores_record_writer.h"

#include <algorithm>

namespace Testing {

HighscoresRecordWriter& HighscoresRecordWriter::Row(std::uint32_t table, std::uint32_t row, std::u16string_view name,
                                                    std::int32_t value) {
    // Indices are used as given, so the caller must keep them in range. An earlier filler byte
    // survives, since just the name and value are replaced.
    RowData& data = mRows[table][row];
    data.name = std::u16string(name.substr(0, kNameUnits));
    data.value = value;
    return *this;
}

HighscoresRecordWriter& HighscoresRecordWriter::Count(std::uint32_t table, std::int32_t count) {
    mCounts[table] = count;
    return *this;
}

HighscoresRecordWriter& HighscoresRecordWriter::Filler(std::uint32_t table, std::uint32_t row, std::uint8_t fill) {
    mRows[table][row].filler = fill;
    return *this;
}

namespace {

// Per stored table: a, b and whether it ranks smaller values first; unused tables have b = 0 and a = 0.
struct Fill {
    // Values run from a towards a + b: {100, 300} gives 100 up to about 400, {61, -25} goes down
    // from 61 to about 36.
    double a;
    double b;
    bool smallerFirst;
};
constexpr Fill kFills[HighscoresRecordWriter::kTables] = {
    {40, 40, true},      {100, 300, false},   {400, 400, false}, {500, 500, false},    {100, 50, false},
    {150, 90, false},    {100, 50, false},    {150, 90, false},  {60, 180, true},      {0, 0, false},
    {180, 60, true},     {100, 100, false},   {61, -25, false},  {30350, -19200, false}, {0, 0, false},
    {0, 0, false},       {600, 300, true},    {500, 1390, false}, {0, 0, false},       {0, 0, false},
    {10000, 34110, false},
};

std::vector<std::vector<std::int32_t>> AllDefaultValues() {
    std::int64_t state = 0;
    const auto next = [&state] {
        for (;;) {
            // The state is stored XORed with the constant, so this undoes it: the first draw
            // starts from 0x075BD924, each later one from the previous s.
            const std::int64_t s = ((state ^ 0x075BD924) * 16807) % 2147483647;
            const float r = static_cast<float>(s) * 0x1p-31f;
            state = s ^ 0x075BD924;
            // An s close to 2^31 rounds up to 1.0 in single precision; such a draw is discarded
            // and the next one used.
            if (r != 1.0f) {
                return static_cast<double>(r);
            }
        }
    };
    std::vector<std::vector<std::int32_t>> tables(HighscoresRecordWriter::kTables);
    for (std::uint32_t t = 0; t < HighscoresRecordWriter::kTables; ++t) {
        const Fill& fill = kFills[t];
        // An unused table takes no draws; consuming some here would shift the values of the tables
        // after it.
        if (fill.a == 0 && fill.b == 0) {
            continue;
        }
        for (std::uint32_t i = 0; i < HighscoresRecordWriter::kRows; ++i) {
            // b * r is exact in double, so the one rounding is the conversion to single precision.
            tables[t].push_back(static_cast<std::int32_t>(static_cast<float>(fill.b * next() + fill.a)));
        }
        std::stable_sort(tables[t].begin(), tables[t].end(),
                         [&](std::int32_t x, std::int32_t y) { return fill.smallerFirst ? x < y : x > y; });
    }
    return tables;
}

}  // namespace

std::vector<std::int32_t> HighscoresRecordWriter::DefaultValues(std::uint32_t table) {
    // The whole set is generated even for one table, because its values depend on the draws made
    // before it.
    return table < kTables ? AllDefaultValues()[table] : std::vector<std::int32_t>{};
}

HighscoresRecordWriter HighscoresRecordWriter::Defaults() {
    HighscoresRecordWriter w;
    const std::vector<std::vector<std::int32_t>> tables = AllDefaultValues();
    for (std::uint32_t t = 0; t < kTables; ++t) {
        for (std::uint32_t e = 0; e < tables[t].size(); ++e) {
            w.Row(t, e, u"Random Name", tables[t][e]);
        }
        w.Count(t, static_cast<std::int32_t>(tables[t].size()));
    }
    return w;
}

std::vector<std::uint8_t> HighscoresRecordWriter::Bytes() const {
    ByteWriter w;
    for (std::uint32_t t = 0; t < kTables; ++t) {
        for (const RowData& row : mRows[t]) {
            for (std::uint32_t i = 0; i < kNameUnits; ++i) {
                // Names shorter than the field are padded with zero units, keeping rows equally
                // long.
                w.BE16(i < row.name.size() ? row.name[i] : 0);
            }
            for (std::uint32_t i = 0; i < 64; ++i) {
                w.U8(row.filler);
            }
            w.BE32(static_cast<std::uint32_t>(row.value));
        }
        w.BE32(static_cast<std::uint32_t>(mCounts[t]));
    }
    return w.Data();
}

std::vector<std::uint8_t> HighscoresRecordWriter::Bytes(std::size_t size) const {
    std::vector<std::uint8_t> bytes = Bytes();
    // A smaller size cuts the record short; a larger one pads it with zeros.
    bytes.resize(size, 0);
    return bytes;
}

}  // namespace Testing
