#pragma once
// The presentation command table: a command line's first word selects one row, whose handler runs at
// once on the caller's thread with the rest of the line. A line that matches no row does nothing.
#include "Common/Singleton.h"
#include "platform/types.h"

namespace Presentation {

class EventHandler : public Singleton<EventHandler> {
public:
    struct CommandRow {
        const char* mName;
        bool (*mHandler)(const char* arguments);
    };

    EventHandler() = default;

    // The handler's result; false when no row matches (or the line is null).
    static bool RunCommandString(const char* command);
    // The table of named commands (rows are not copied). Empty until the presentation layer installs its own.
    static void SetCommandTable(const CommandRow* rows, u32 count);
    // Whether a name from data may go into a command line as one word: not empty, printable, no white space.
    static bool IsCommandWord(const char* text);

private:
    static const CommandRow* ms_pRows;
    static u32 ms_RowCount;
};

}  // namespace Presentation
