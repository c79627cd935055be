// The window's event scripts: what each line asks for, and the lines refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/window_events.h"

namespace {

using Platform::WindowEvent;
using Kind = WindowEvent::Kind;

TEST(WindowEvents, EachLineIsAnEventAtItsPass) {
    // Eight lines give six events: the comment and the blank line are skipped. The rest also
    // covers a CRLF ending, repeated and leading spaces, and two events sharing pass 120, which
    // keep their order.
    const char* script =
        "# pass event\n"
        "\n"
        "100 mouse 320 224\r\n"
        "120   click right\n"
        "120 press left\n"
        "125 release left\n"
        "  130 key Down\n"
        "140 leave\n";
    std::vector<WindowEvent> events;
    std::string problem;
    ASSERT_TRUE(Platform::ParseWindowEvents(script, events, problem)) << problem;
    ASSERT_EQ(events.size(), 6u);
    EXPECT_EQ(events[0].pass, 100u);
    EXPECT_EQ(events[0].kind, Kind::Mouse);
    EXPECT_EQ(events[0].x, 320);
    EXPECT_EQ(events[0].y, 224);
    EXPECT_EQ(events[1].kind, Kind::Click);
    // The button is held as a flag: true for right, false for left.
    EXPECT_TRUE(events[1].right);
    EXPECT_EQ(events[2].kind, Kind::Press);
    EXPECT_FALSE(events[2].right);
    EXPECT_EQ(events[3].kind, Kind::Release);
    EXPECT_EQ(events[3].pass, 125u);
    EXPECT_EQ(events[4].kind, Kind::Key);
    EXPECT_EQ(events[4].key, "Down");
    EXPECT_EQ(events[5].kind, Kind::Leave);
    EXPECT_EQ(events[5].pass, 140u);
}

TEST(WindowEvents, ALineThatIsNoEventRefusesTheScript) {
    const struct {
        const char* line;
        const char* why;
    } cases[] = {
        {"10 mouse 5", "a mouse move needs x and y"},
        {"10 mouse -1 5", "window pixels are not negative"},
        {"10 click middle", "only the left and right buttons"},
        {"10 key", "a key needs its name"},
        {"10 leave now", "nothing after the event"},
        {"ten click left", "the pass is a number"},
        {"-5 click left", "no negative pass"},
        {"10 wave", "no such event"},
        {"10", "a pass without an event"},
    };
    for (const auto& c : cases) {
        std::vector<WindowEvent> events;
        std::string problem;
        // The good first line does two jobs: it makes the bad line number 2 in the message, and it
        // gives the parser an event that must be dropped, since a refused script leaves the list
        // empty.
        EXPECT_FALSE(Platform::ParseWindowEvents(std::string("1 click left\n") + c.line + "\n", events, problem)) << c.why;
        // Every kind of mistake gets the same message, quoting the line as written; the reasons in
        // the table only label a failing case.
        EXPECT_EQ(problem, std::string("line 2 is not an event after a pass that does not go back: \"") + c.line + "\"") << c.why;
        EXPECT_TRUE(events.empty()) << c.why;
    }
    std::vector<WindowEvent> events;
    std::string problem;
    // Both lines are well formed on their own, so only the order can refuse them: 19 after 20 goes
    // back, while an equal pass is accepted, as with the two events at 120 above.
    EXPECT_FALSE(Platform::ParseWindowEvents("20 click left\n19 click left\n", events, problem)) << "passes never go back";
    EXPECT_EQ(problem, "line 2 is not an event after a pass that does not go back: \"19 click left\"");
}

}  // namespace
