/*
 * Turns a text of timed rules into a list of frames for each remote, and plays such lists into the
 * remote library. Parsing has two stages: each line becomes a Rule, then the rules are laid over
 * frames in file order and connection and kind are carried forward. ScriptedRemoteSource appends
 * parsed or hand-built frames to its channels, and each Step takes one frame from every channel
 * that has any left. Step connects the remote before pushing samples, because the library drops
 * samples for a remote that is not connected.
 */
#include "platform/input_script.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <strings.h>
#include <vector>

namespace Platform {

namespace {

bool ValidChannel(s32 chan) { return chan >= 0 && chan < WPAD_MAX_CONTROLLERS; }

// Copies only what a sample can carry. The frame's connection, kind, battery level and sample
// count are left to Step, which passes them on through separate calls or uses them itself.
RemoteSample SampleOf(const RemoteFrame& frame) {
    RemoteSample sample;
    sample.buttons = frame.buttons;
    std::copy(std::begin(frame.acc), std::end(frame.acc), sample.acc);
    std::copy(std::begin(frame.nunchukAcc), std::end(frame.nunchukAcc), sample.fsAcc);
    sample.fsStick[0] = frame.stick[0];
    sample.fsStick[1] = frame.stick[1];
    sample.pointerValid = frame.pointerValid;
    sample.pointerX = frame.pointerX;
    sample.pointerY = frame.pointerY;
    sample.horizonX = frame.horizonX;
    sample.horizonY = frame.horizonY;
    sample.distance = frame.distance;
    sample.error = frame.error;
    return sample;
}

// --- the script text ---

// The largest frame number a rule may name: a script of an hour of passes.
constexpr long kMaxFrame = 60L * 60 * 60;

// One parsed line. Each set flag tells an item that was given from one left out, so that a later
// rule replaces only what it names: buttons=none has setButtons true with no bits, while a line
// without buttons leaves earlier ones alone.
struct Rule {
    long first = 0;
    long last = 0;
    s32 remote = 0;
    // True unless the line says disconnect, so a line that only names buttons also connects the
    // remote.
    bool connect = true;
    bool setKind = false;
    s32 kind = WPAD_DEV_CORE;
    bool setButtons = false;
    u16 buttons = 0;
    bool setPointer = false;
    bool pointerValid = false;
    f32 pointer[2] = {0.0f, 0.0f};
    bool setStick = false;
    s8 stick[2] = {0, 0};
    bool setAcc = false;
    s16 acc[3] = {0, 0, 0};
    bool setNunchukAcc = false;
    s16 nunchukAcc[3] = {0, 0, 0};
    bool setDistance = false;
    f32 distance = 1.0f;
};

// The whole text must be a number in range: "12" passes, "12x" fails because parsing stops at the
// x. The output is written only on success.
bool WholeNumber(const std::string& text, long low, long high, long& out) {
    if (text.empty()) return false;
    // strtol sets errno on overflow but does not clear it on success, so an old error would
    // otherwise refuse a good number.
    errno = 0;
    char* end = nullptr;
    const long value = std::strtol(text.c_str(), &end, 10);
    if (errno != 0 || *end != '\0' || value < low || value > high) return false;
    out = value;
    return true;
}

// Comma-separated values, exactly `count` of them.
template <typename T>
bool WholeNumbers(const std::string& text, int count, long low, long high, T* out) {
    std::stringstream parts(text);
    std::string part;
    int i = 0;
    while (std::getline(parts, part, ',')) {
        long value = 0;
        // Testing the count before storing keeps a value too many from being written past the end
        // of the caller's array.
        if (i == count || !WholeNumber(part, low, high, value)) return false;
        out[i++] = static_cast<T>(value);
    }
    // getline gives no empty last part after a closing comma, so "1,2," looks like two good values
    // in the loop and has to be refused here.
    return i == count && (text.empty() || text.back() != ',');
}

// The remote's distance from the sensor bar in metres: the bar is seen from 0.1 m to 10 m.
bool Distance(const std::string& text, f32& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const double value = std::strtod(text.c_str(), &end);
    // Written as a negated range test so that "nan", which strtod accepts, is refused too: every
    // comparison with it is false.
    if (*end != '\0' || !(value >= 0.1 && value <= 10.0)) return false;
    out = static_cast<f32>(value);
    return true;
}

// Splits at the first comma only. In "0,0,0" the second part is "0,0", where strtod stops at the
// comma, so a third value is refused. Both numbers must lie from -1 to 1.
bool Pointer(const std::string& text, f32* out) {
    const std::size_t comma = text.find(',');
    if (comma == std::string::npos) return false;
    const std::string parts[2] = {text.substr(0, comma), text.substr(comma + 1)};
    for (int i = 0; i < 2; ++i) {
        if (parts[i].empty()) return false;
        char* end = nullptr;
        const double value = std::strtod(parts[i].c_str(), &end);
        if (*end != '\0' || !(value >= -1.0 && value <= 1.0)) return false;
        out[i] = static_cast<f32>(value);
    }
    return true;
}

struct ButtonName {
    const char* name;
    u16 bit;
};
constexpr ButtonName kButtons[] = {
    {"A", WPAD_BUTTON_A},       {"B", WPAD_BUTTON_B},         {"1", WPAD_BUTTON_1},        {"2", WPAD_BUTTON_2},
    {"UP", WPAD_BUTTON_UP},     {"DOWN", WPAD_BUTTON_DOWN},   {"LEFT", WPAD_BUTTON_LEFT},  {"RIGHT", WPAD_BUTTON_RIGHT},
    {"PLUS", WPAD_BUTTON_PLUS}, {"MINUS", WPAD_BUTTON_MINUS}, {"HOME", WPAD_BUTTON_HOME},  {"Z", WPAD_BUTTON_Z},
    {"C", WPAD_BUTTON_C},
};

// Names are matched without regard to case and their bits are joined, so "a+B" gives the A and B
// bits. The word none must be in lower case and stands alone. An empty part, as in "A++B", matches
// no name and is reported as an unknown button.
bool Buttons(const std::string& text, u16& out, std::string& error) {
    out = 0;
    if (text == "none") return true;
    std::stringstream parts(text);
    std::string part;
    while (std::getline(parts, part, '+')) {
        const auto* found = std::find_if(std::begin(kButtons), std::end(kButtons),
                                         [&](const ButtonName& b) { return !strcasecmp(b.name, part.c_str()); });
        if (found == std::end(kButtons)) {
            error = "unknown button \"" + part + "\"";
            return false;
        }
        out = static_cast<u16>(out | found->bit);
    }
    // getline yields nothing for an empty text or after a final plus, so the loop above accepts
    // both.
    if (text.empty() || text.back() == '+') {
        error = "a button list like A+B, or none";
        return false;
    }
    return true;
}

bool Kind(const std::string& text, s32& out) {
    static constexpr const char* kNames[] = {"core", "nunchuk", "classic"};
    // Paired with kNames by position, so the two arrays must keep the same order and length.
    static constexpr s32 kKinds[] = {WPAD_DEV_CORE, WPAD_DEV_FREESTYLE, WPAD_DEV_CLASSIC};
    for (int i = 0; i < 3; ++i) {
        if (!strcasecmp(text.c_str(), kNames[i])) {
            out = kKinds[i];
            return true;
        }
    }
    return false;
}

// One rule line; false with the reason in `error`.
bool ParseRule(const std::string& line, Rule& rule, std::string& error) {
    std::stringstream words(line);
    std::string frames;
    std::string remote;
    words >> frames >> remote;
    const std::size_t dash = frames.find('-');
    const std::string first = frames.substr(0, dash);
    // A single frame is a range of one: "7" gives first and last 7, "0-59" covers sixty frames. A
    // leading dash, as in "-5", leaves the first part empty and is refused.
    const std::string last = dash == std::string::npos ? first : frames.substr(dash + 1);
    if (!WholeNumber(first, 0, kMaxFrame, rule.first) || !WholeNumber(last, 0, kMaxFrame, rule.last) ||
        rule.last < rule.first) {
        error = "expected a frame or a frame range like 0-59, not \"" + frames + "\"";
        return false;
    }
    long chan = 0;
    if (!WholeNumber(remote, 0, WPAD_MAX_CONTROLLERS - 1, chan)) {
        error = "expected a remote from 0 to 3, not \"" + remote + "\"";
        return false;
    }
    rule.remote = static_cast<s32>(chan);
    std::string item;
    std::vector<std::string> keys;
    std::string kindName;
    while (words >> item) {
        const std::size_t equals = item.find('=');
        const std::string key = item.substr(0, equals);
        const std::string value = equals == std::string::npos ? "" : item.substr(equals + 1);
        // Keeps "connect" apart from "connect=": the first is a plain connection, the second has
        // an empty kind and is a bad value.
        const bool hasValue = equals != std::string::npos;
        // Which of two values the line meant cannot be known.
        if (std::find(keys.begin(), keys.end(), key) != keys.end()) {
            error = "\"" + key + "\" given twice";
            return false;
        }
        keys.push_back(key);
        if (key == "connect") kindName = value;
        bool ok = true;
        if (key == "connect") {
            // A bare connect leaves setKind false, so the kind is carried over from the frame
            // before.
            rule.setKind = hasValue;
            ok = !hasValue || Kind(value, rule.kind);
        } else if (key == "disconnect" && !hasValue) {
            rule.connect = false;
        } else if (key == "buttons" && hasValue) {
            std::string reason;
            rule.setButtons = true;
            if (!Buttons(value, rule.buttons, reason)) {
                error = reason;
                return false;
            }
        } else if (key == "pointer" && hasValue) {
            rule.setPointer = true;
            // "off" is a setting in its own right: it overrides a pointer position from an earlier
            // rule.
            rule.pointerValid = value != "off";
            ok = !rule.pointerValid || Pointer(value, rule.pointer);
        } else if (key == "distance" && hasValue) {
            rule.setDistance = true;
            ok = Distance(value, rule.distance);
        } else if (key == "stick" && hasValue) {
            rule.setStick = true;
            ok = WholeNumbers(value, 2, -128, 127, rule.stick);
        } else if (key == "acc" && hasValue) {
            rule.setAcc = true;
            ok = WholeNumbers(value, 3, -32768, 32767, rule.acc);
        } else if (key == "nunchukacc" && hasValue) {
            rule.setNunchukAcc = true;
            ok = WholeNumbers(value, 3, -32768, 32767, rule.nunchukAcc);
        } else {
            error = "unknown item \"" + item + "\"";
            return false;
        }
        if (!ok) {
            error = "bad value in \"" + item + "\"";
            return false;
        }
    }
    if (keys.empty()) {
        error = "expected <frames> <remote> <item>...";
        return false;
    }
    // This also catches connect and disconnect on one line, since they count as two different
    // keys.
    if (!rule.connect && keys.size() > 1) {
        error = "a disconnected remote takes no other item";
        return false;
    }
    constexpr u16 kNunchukButtons = WPAD_BUTTON_Z | WPAD_BUTTON_C;
    // Only a line that names a kind can be checked here. Without connect=, the kind depends on
    // earlier frames, which are not known while one line is parsed. So "connect=core buttons=Z" is
    // refused, while "buttons=Z" alone passes.
    if (rule.setKind && rule.kind != WPAD_DEV_FREESTYLE &&
        (rule.setStick || rule.setNunchukAcc || (rule.setButtons && (rule.buttons & kNunchukButtons) != 0))) {
        error = "the stick, nunchukacc and the Z and C buttons need connect=nunchuk, not connect=" + kindName;
        return false;
    }
    return true;
}

// The connection is written by every rule, the other items only when the line gave them. Called in
// file order, this lets a later rule change the buttons and keep an earlier rule's stick.
void Apply(const Rule& rule, RemoteFrame& frame) {
    frame.connected = rule.connect;
    if (rule.setKind) frame.kind = rule.kind;
    if (rule.setButtons) frame.buttons = rule.buttons;
    if (rule.setPointer) {
        frame.pointerValid = rule.pointerValid ? 2 : 0;
        frame.pointerX = rule.pointerValid ? rule.pointer[0] : 0.0f;
        frame.pointerY = rule.pointerValid ? rule.pointer[1] : 0.0f;
    }
    if (rule.setDistance) frame.distance = rule.distance;
    if (rule.setStick) std::copy(std::begin(rule.stick), std::end(rule.stick), frame.stick);
    if (rule.setAcc) std::copy(std::begin(rule.acc), std::end(rule.acc), frame.acc);
    if (rule.setNunchukAcc) std::copy(std::begin(rule.nunchukAcc), std::end(rule.nunchukAcc), frame.nunchukAcc);
}

}  // namespace

// The script is not touched until all lines have parsed, so a bad line leaves the caller's frames
// as they were. On success every channel is replaced, and one without rules ends up empty.
bool ParseRemoteScript(std::string_view text, RemoteScript& script, std::string& error) {
    std::vector<Rule> rules;
    std::size_t lineNumber = 0;
    for (std::size_t start = 0; start < text.size();) {
        std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) end = text.size();
        // Blank and comment lines are counted too, so the number in an error is the one an editor
        // shows.
        ++lineNumber;
        std::string line(text.substr(start, end - start));
        start = end + 1;
        line = line.substr(0, line.find('#'));
        if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
        Rule rule;
        std::string reason;
        if (!ParseRule(line, rule, reason)) {
            error = "line " + std::to_string(lineNumber) + ": " + reason;
            return false;
        }
        rules.push_back(rule);
    }
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        RemoteFrames& frames = script[static_cast<std::size_t>(chan)];
        frames.clear();
        long last = -1;
        for (const Rule& rule : rules) {
            if (rule.remote == chan) last = std::max(last, rule.last);
        }
        if (last < 0) continue;
        // One frame past the last rule lets go of whatever the script held. Each rule is applied over
        // its own frames in the file's order (a later rule overrides item by item); a long script of
        // short rules would cost frames times rules to build frame by frame.
        const std::size_t count = static_cast<std::size_t>(last) + 2;
        frames.assign(count, RemoteFrame());
        // Kept apart because a rule can cover a frame without naming a kind; such a frame takes
        // its connection from the rule but its kind from the frame before.
        std::vector<unsigned char> covered(count, 0), kindSet(count, 0);
        for (const Rule& rule : rules) {
            if (rule.remote != chan) continue;
            for (long f = rule.first; f <= rule.last; ++f) {
                const std::size_t at = static_cast<std::size_t>(f);
                Apply(rule, frames[at]);
                covered[at] = 1;
                kindSet[at] = kindSet[at] | (rule.setKind ? 1 : 0);
            }
        }
        // Whether the remote is connected, and what is plugged into it, last from one frame to the next
        // until a rule changes them; before the first rule the remote is not connected.
        RemoteFrame previous;
        previous.connected = false;
        // Must run forwards, as each frame inherits from the finished one before it. With
        // connect=nunchuk at 10 and buttons at 20, frames 0 to 9 are disconnected and 11 to 19
        // stay connected as a nunchuk with default input. A kind also survives a disconnect, so a
        // later plain connect brings it back.
        for (std::size_t f = 0; f < count; ++f) {
            if (covered[f] == 0) frames[f].connected = previous.connected;
            if (kindSet[f] == 0) frames[f].kind = previous.kind;
            previous = frames[f];
        }
    }
    return true;
}

bool LoadRemoteScript(const std::string& path, RemoteScript& script, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) {
        error = "cannot read \"" + path + "\"";
        return false;
    }
    std::stringstream text;
    text << file.rdbuf();
    return ParseRemoteScript(text.str(), script, error);
}

ScriptedRemoteSource::~ScriptedRemoteSource() { Uninstall(); }

// Clears the library's pointer only if it still leads here, so a source installed later is left in
// place. The destructor relies on this to leave no pointer to a dead object.
void ScriptedRemoteSource::Uninstall() {
    if (GetRemoteInputSource() == this) {
        SetRemoteInputSource(nullptr);
    }
}

// Appends to the channel's list, so successive calls play one after another. An invalid channel is
// ignored, and the chain of calls goes on.
ScriptedRemoteSource& ScriptedRemoteSource::Add(s32 chan, const RemoteFrame& frame, u32 repeat) {
    if (ValidChannel(chan)) {
        auto& frames = mScripts[static_cast<std::size_t>(chan)].frames;
        frames.insert(frames.end(), repeat, frame);
    }
    return *this;
}

ScriptedRemoteSource& ScriptedRemoteSource::Add(const RemoteScript& script) {
    for (std::size_t chan = 0; chan < script.size(); ++chan) {
        mScripts[chan].frames.insert(mScripts[chan].frames.end(), script[chan].begin(), script[chan].end());
    }
    return *this;
}

ScriptedRemoteSource& ScriptedRemoteSource::Hold(s32 chan, u16 buttons, u32 count) {
    if (!ValidChannel(chan)) {
        return *this;
    }
    const auto& frames = mScripts[static_cast<std::size_t>(chan)].frames;
    // Starts from the last queued frame, so only the buttons change and the pointer, stick and
    // kind stay. It is a copy, because Add may move the list's storage while inserting.
    RemoteFrame frame = frames.empty() ? RemoteFrame{} : frames.back();
    frame.buttons = buttons;
    return Add(chan, frame, count);
}

// Plays one frame on each channel and returns whether at least one channel still had a frame to
// play.
bool ScriptedRemoteSource::Step() {
    bool any = false;
    for (s32 chan = 0; chan < WPAD_MAX_CONTROLLERS; ++chan) {
        Script& script = mScripts[static_cast<std::size_t>(chan)];
        // An ended script leaves the remote alone: the library keeps reporting its last sample.
        if (script.next >= script.frames.size()) {
            continue;
        }
        any = true;
        const RemoteFrame& frame = script.frames[script.next++];

        if (!frame.connected) {
            // The frame is used up here without a battery level or sample. Repeating this for a
            // run of disconnected frames is harmless, as the library ignores a remote that is
            // already gone.
            RemoteDisconnect(chan);
            continue;
        }
        if (!RemoteIsConnected(chan)) {
            RemoteConnect(chan, frame.kind);
        } else if (RemoteKind(chan) != frame.kind) {
            // RemoteSetExtension does not compare kinds itself, so the test above keeps the
            // extension callback to real changes.
            RemoteSetExtension(chan, frame.kind);
        }
        RemoteSetBattery(chan, frame.battery);
        const RemoteSample sample = SampleOf(frame);
        // Zero still gives one sample and 40 gives 16. All of them are identical copies of this
        // frame.
        const u32 samples = std::clamp<u32>(frame.samples, 1, 16);
        for (u32 i = 0; i < samples; ++i) {
            RemotePushSample(chan, sample);
        }
    }
    return any;
}

// Stays true after the script has run out, since it looks at the list and not at the position in
// it; FramesLeft tells how much remains.
bool ScriptedRemoteSource::Drives(s32 chan) const {
    return ValidChannel(chan) && !mScripts[static_cast<std::size_t>(chan)].frames.empty();
}

u32 ScriptedRemoteSource::FramesLeft(s32 chan) const {
    if (!ValidChannel(chan)) {
        return 0;
    }
    const Script& script = mScripts[static_cast<std::size_t>(chan)];
    return static_cast<u32>(script.frames.size() - std::min(script.next, script.frames.size()));
}

}  // namespace Platform
