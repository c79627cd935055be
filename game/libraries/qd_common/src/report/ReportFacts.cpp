/*
 * Collects a run's facts twice over: as printed prose and as key=value pairs. A Line gathers its
 * words in its own buffer and hands them to the report in its destructor, while each fact enters
 * the shared list at once. Fact order therefore follows the calls and text order follows the ends
 * of the lines. The report must outlive its lines, which hold a reference to it.
 */
#include "report/ReportFacts.h"

#include <cmath>
#include <cstdio>

namespace Quorvane {

std::string ReportKey(std::string key) {
    for (char& c : key) {
        if (c == '=' || c == '\n' || c == '\r' || c == ' ') c = '_';
    }
    return key;
}

ReportFacts::Line::Line(ReportFacts& report, std::string group) : mReport(report), mGroup(std::move(group)), mText("quorvane: ") {}

ReportFacts::Line::~Line() { mReport.mText += mText + "\n"; }

ReportFacts::Line& ReportFacts::Line::Say(std::string_view words) {
    mText += words;
    return *this;
}

ReportFacts::Line& ReportFacts::Line::Fact(std::string_view key, std::string value) {
    // Printed before the loop below, so the prose keeps line breaks that the keyed copy loses.
    mText += value;
    for (char& c : value) {
        if (c == '\n' || c == '\r') c = ' ';
    }
    mReport.mFacts.emplace_back(ReportKey(mGroup.empty() ? std::string(key) : mGroup + "." + std::string(key)), std::move(value));
    return *this;
}

ReportFacts::Line& ReportFacts::Line::Fact(std::string_view key, double value, int decimals) {
    // The largest double has 309 digits before the point, so with sign and terminator 88 decimals
    // still fit.
    char text[400];
    if (std::isnan(value)) return Fact(key, std::string("nan"));
    std::snprintf(text, sizeof text, "%.*f", decimals, value);
    // A zero has no sign: -0.0 and a small negative that rounds to zero print alike, as 0.
    std::string printed(text);
    // "-0.00" becomes "0.00", while "-0.01" and "-inf" hold another character and keep their sign.
    if (printed.size() > 1 && printed[0] == '-' && printed.find_first_not_of("0.", 1) == std::string::npos) printed.erase(0, 1);
    return Fact(key, std::move(printed));
}

ReportFacts::Line& ReportFacts::Line::Hex(std::string_view key, uint64_t value, int digits) {
    char text[32];
    // The digit count is a minimum: 0x1234 with 2 digits still prints "1234".
    std::snprintf(text, sizeof text, "%0*llx", digits, static_cast<unsigned long long>(value));
    return Fact(key, std::string(text));
}

ReportFacts::Line& ReportFacts::Line::Mark(std::string_view key) {
    mReport.mFacts.emplace_back(ReportKey(mGroup.empty() ? std::string(key) : mGroup + "." + std::string(key)), "1");
    return *this;
}

std::string ReportFacts::KeyValues() const {
    std::string text;
    for (const auto& [key, value] : mFacts) text += key + "=" + value + "\n";
    return text;
}

std::string ReportFacts::Value(std::string_view key) const {
    for (const auto& fact : mFacts) {
        // The first match wins when a key was given twice, though KeyValues lists both.
        if (fact.first == key) return fact.second;
    }
    return "";
}

bool ReportFacts::Has(std::string_view key) const {
    for (const auto& fact : mFacts) {
        if (fact.first == key) return true;
    }
    return false;
}

std::vector<std::string> ReportFacts::Keys() const {
    std::vector<std::string> keys;
    for (const auto& fact : mFacts) keys.push_back(fact.first);
    return keys;
}

}  // namespace Quorvane
