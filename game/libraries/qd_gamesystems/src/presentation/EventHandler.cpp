#include "presentation/EventHandler.h"

#include <cstring>

namespace Presentation {

const EventHandler::CommandRow* EventHandler::ms_pRows = nullptr;
u32 EventHandler::ms_RowCount = 0;

void EventHandler::SetCommandTable(const CommandRow* rows, u32 count) {
    ms_pRows = rows;
    ms_RowCount = rows != nullptr ? count : 0;
}

bool EventHandler::IsCommandWord(const char* text) {
    if (text == nullptr || text[0] == '\0') {
        return false;
    }
    for (const char* p = text; *p != '\0'; ++p) {
        const auto c = static_cast<unsigned char>(*p);
        if (c <= ' ' || c == 0x7F) {
            return false;
        }
    }
    return true;
}

bool EventHandler::RunCommandString(const char* command) {
    if (command == nullptr) {
        return false;
    }
    std::size_t length = 0;
    while (command[length] != '\0' && command[length] != ' ') {
        ++length;
    }
    const char* arguments = command + length;
    while (*arguments == ' ') {
        ++arguments;
    }
    for (u32 i = 0; i < ms_RowCount; ++i) {
        const CommandRow& row = ms_pRows[i];
        if (row.mName != nullptr && std::strlen(row.mName) == length && std::strncmp(row.mName, command, length) == 0) {
            return row.mHandler != nullptr && row.mHandler(arguments);
        }
    }
    return false;
}

}  // namespace Presentation
