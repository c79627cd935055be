#include "NGC/RomFont.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "NGC/Scene.h"
#include "platform/os_report.h"

namespace {

constexpr size_t kMaxText = 260;      // formatted text, terminator included
constexpr size_t kMaxHistory = 4096;  // texts kept for inspection; older ones are dropped

struct RomFontState {
    std::mutex lock;
    bool stored = false;
    bool frameBuffer = false;
    std::vector<GCROMFONT::Line> lines;
    std::vector<std::string> history;
};

RomFontState& State() {
    static RomFontState state;
    return state;
}

}  // namespace

void GCROMFONT::Store() {
    Scene::WaitRender(true);
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.stored = true;
    state.frameBuffer = true;
    state.lines.clear();
}

void GCROMFONT::Restore() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.stored = false;
    state.lines.clear();
}

void GCROMFONT::RestoreFrameBuffer() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.frameBuffer = false;
}

void GCROMFONT::Printf(s16 x, s16 y, const char* format, ...) {
    char text[kMaxText];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof text, format, args);
    va_end(args);

    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    auto line = std::find_if(state.lines.begin(), state.lines.end(), [y](const Line& l) { return l.y == y; });
    const bool changed = line == state.lines.end() || line->text != text;
    if (line == state.lines.end()) {
        state.lines.push_back(Line{x, y, text});
        std::sort(state.lines.begin(), state.lines.end(), [](const Line& a, const Line& b) { return a.y < b.y; });
    } else {
        line->x = x;
        line->text = text;
    }
    if (changed) {
        if (state.history.size() == kMaxHistory) {
            state.history.erase(state.history.begin());
        }
        state.history.emplace_back(text);
        OSReport("%s\n", text);
    }
}

std::vector<GCROMFONT::Line> GCROMFONT::Lines() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.lines;
}

std::vector<std::string> GCROMFONT::History() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.history;
}

bool GCROMFONT::IsStored() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.stored;
}

bool GCROMFONT::HoldsFrameBuffer() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    return state.frameBuffer;
}

void GCROMFONT::ResetForTests() {
    RomFontState& state = State();
    std::lock_guard<std::mutex> guard(state.lock);
    state.stored = false;
    state.frameBuffer = false;
    state.lines.clear();
    state.history.clear();
}
