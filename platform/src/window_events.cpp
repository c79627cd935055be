/*
 * Turns a text script into a list of window events, one a line: a pass number, a kind and that
 * kind's arguments. ParseWindowEvents reads the pass and hands the same stream to ParseEvent,
 * which must use up the rest of the line. Passes may repeat but not fall, so the list comes out in
 * pass order. The first bad line empties the list and is quoted in the problem text.
 */
#include "platform/window_events.h"

#include <charconv>
#include <sstream>

namespace Platform {
namespace {

// The whole word has to be the number: "12px" fails because from_chars stops before the end, and
// so does a value below low.
bool ReadNumber(std::istringstream& in, s32 low, s32& out) {
    std::string word;
    if (!(in >> word)) return false;
    const char* end = word.data() + word.size();
    const auto [at, error] = std::from_chars(word.data(), end, out);
    return error == std::errc() && at == end && out >= low;
}

bool ReadButton(std::istringstream& in, bool& right) {
    std::string word;
    if (!(in >> word) || (word != "left" && word != "right")) return false;
    right = word == "right";
    return true;
}

// One line's event after its pass; false when the line is not one.
bool ParseEvent(std::istringstream& in, WindowEvent& event) {
    std::string kind;
    if (!(in >> kind)) return false;
    using Kind = WindowEvent::Kind;
    if (kind == "mouse") {
        event.kind = Kind::Mouse;
        if (!ReadNumber(in, 0, event.x) || !ReadNumber(in, 0, event.y)) return false;
    } else if (kind == "click" || kind == "press" || kind == "release") {
        event.kind = kind == "click" ? Kind::Click : kind == "press" ? Kind::Press : Kind::Release;
        if (!ReadButton(in, event.right)) return false;
    } else if (kind == "key") {
        event.kind = Kind::Key;
        if (!(in >> event.key)) return false;
    } else if (kind == "leave") {
        event.kind = Kind::Leave;
    } else {
        return false;
    }
    // A word left over spoils the line, so "3 leave now" is refused.
    std::string rest;
    return !(in >> rest);
}

}  // namespace

bool ParseWindowEvents(std::string_view text, std::vector<WindowEvent>& events, std::string& problem) {
    events.clear();
    std::istringstream lines{std::string(text)};
    u32 number = 0;
    for (std::string line; std::getline(lines, line);) {
        ++number;
        const std::size_t first = line.find_first_not_of(" \t\r");
        // Blank and # lines are skipped after being counted, so a reported line number matches the
        // text.
        if (first == std::string::npos || line[first] == '#') continue;
        std::istringstream in(line);
        WindowEvent event;
        s32 pass = 0;
        const bool ok = ReadNumber(in, 0, pass) && ParseEvent(in, event);
        event.pass = static_cast<u32>(pass);
        if (!ok || (!events.empty() && event.pass < events.back().pass)) {
            problem = "line " + std::to_string(number) + " is not an event after a pass that does not go back: \"" + line + "\"";
            events.clear();
            return false;
        }
        events.push_back(std::move(event));
    }
    return true;
}

}  // namespace Platform
