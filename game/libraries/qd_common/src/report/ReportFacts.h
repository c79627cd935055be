#pragma once
// The run's facts as the report prints them and as QUORVANE_REPORT_FILE keys them. A line is built from
// words and facts in one call chain: each fact's value is printed where it stands in the line and written
// under "<group>.<key>", so the prose and the file cannot tell of different facts, and the prose's wording
// can change without any reader of the keys noticing. Keys are documented in docs/running.md.
#include <cstdint>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <vector>

namespace Quorvane {

class ReportFacts {
public:
    // One printed line, "quorvane: " and its parts; handed to the report when it goes out of scope.
    class Line {
    public:
        Line(ReportFacts& report, std::string group);
        Line(const Line&) = delete;
        Line& operator=(const Line&) = delete;
        ~Line();

        // Wording only: changes nothing a reader of the keys sees.
        Line& Say(std::string_view words);
        // A fact printed as it is.
        Line& Fact(std::string_view key, std::string value);
        Line& Fact(std::string_view key, const char* value) { return Fact(key, std::string(value != nullptr ? value : "")); }
        template <typename T>
            requires std::is_integral_v<T>
        Line& Fact(std::string_view key, T value) {
            if constexpr (std::is_signed_v<T>) return Fact(key, std::to_string(static_cast<long long>(value)));
            else return Fact(key, std::to_string(static_cast<unsigned long long>(value)));
        }
        // A number with a fixed count of decimals ("%.4f"); a value that prints as zero has no sign, NaN is "nan".
        Line& Fact(std::string_view key, double value, int decimals);
        // A number in lower-case hex, zero-filled to `digits`.
        Line& Hex(std::string_view key, uint64_t value, int digits);
        // A fact the line's words carry ("a save still pending"): keyed as 1, nothing more printed.
        Line& Mark(std::string_view key);

    private:
        ReportFacts& mReport;
        std::string mGroup;
        std::string mText;
    };

    // A line of the group (the key prefix, such as "hub"; a key may add its own parts: "Hybrid.created"
    // in the group "entities" is "entities.Hybrid.created"); an empty group keys its facts without one.
    Line Start(std::string group) { return Line(*this, std::move(group)); }

    // Lines printed as they are, with no facts keyed: for lines whose facts are not keyed one by one yet.
    void Print(std::string lines) { mText += lines; }

    // The printed report, each line ending in a line break.
    const std::string& Text() const { return mText; }
    // Every fact as "key=value" lines, in the order they were given; line breaks in a value become spaces.
    std::string KeyValues() const;
    // A fact's value, empty when it was not given; whether it was.
    std::string Value(std::string_view key) const;
    bool Has(std::string_view key) const;
    // The keys given, in order (for the check that each is documented).
    std::vector<std::string> Keys() const;

private:
    friend class Line;
    std::string mText;
    std::vector<std::pair<std::string, std::string>> mFacts;
};

// A key written as the file writes it: no '=' (it parts key from value) and no line break.
std::string ReportKey(std::string key);

}  // namespace Quorvane
