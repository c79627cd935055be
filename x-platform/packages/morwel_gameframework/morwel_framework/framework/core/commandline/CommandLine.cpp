/*
 * Turns the program's arguments into options and items that can be looked up by name. The
 * two-argument Parse joins them into one text, saves a copy and hands over to the other Parse,
 * which cuts the text in place. FindOption then scans the resulting pointers, so they hold only
 * until the text is parsed again.
 */
#include "framework/core/commandline/CommandLine.h"

#include <cstring>
#include <strings.h>

namespace Morwel::Framework {

constinit CommandLine CommandLineInstance{};

namespace {

// The C library's white-space class for 0 to 127; bytes from 0x80 up never count.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }

}  // namespace

CommandLine& CommandLine::GetSingleton() { return CommandLineInstance; }

CommandLine* CommandLine::GetSingletonPtr() { return &CommandLineInstance; }

void CommandLine::Parse(int argc, char** argv) {
    int length = 0;
    m_CommandLineString[0] = '\0';
    for (int i = 1; argv != nullptr && i < argc; ++i) {
        if (argv[i] == nullptr) {
            continue;
        }
        const int argLength = static_cast<int>(std::strlen(argv[i]));
        // The extra 1 is the blank. A first argument of 510 characters gives length 511, which
        // leaves index 511 for the terminator; one of 511 characters ends the loop.
        if (length + argLength + 1 > kMaxText - 1) {
            break;
        }
        std::memcpy(m_CommandLineString + length, argv[i], static_cast<std::size_t>(argLength));
        m_CommandLineString[length + argLength] = ' ';
        length += argLength + 1;
    }
    m_CommandLineString[length] = '\0';
    // Copied before Parse writes terminators into the working text; the added 1 takes the
    // terminator along.
    std::memcpy(m_CommandLineStringOriginal, m_CommandLineString, static_cast<std::size_t>(length) + 1);
    Parse();
}

void CommandLine::Parse() {
    m_ItemCount = 0;
    m_OptionCount = 0;
    m_CommandLineString[kMaxText - 1] = '\0';
    char* cursor = m_CommandLineString;
    while (*cursor != '\0') {
        while (IsWhite(*cursor)) {
            ++cursor;
        }
        if (*cursor == '\0') {
            break;
        }
        if (*cursor == '-') {
            ++cursor;
            if (*cursor == '\0') {
                break;
            }
            char* name = cursor;
            while (*cursor != '\0' && *cursor != '=' && !IsWhite(*cursor)) {
                ++cursor;
            }
            char* value = nullptr;
            if (*cursor != '\0') {
                // Read before the next line overwrites the separator. In -a="b c" the '=' becomes
                // the end of the name, and the value is read from the quote on.
                const bool hasValue = *cursor == '=';
                *cursor++ = '\0';
                if (hasValue) {
                    value = GetNextSubString(cursor);
                }
            }
            // The value was consumed above even when the table is full, so it cannot turn up as an
            // item.
            if (m_OptionCount < kMaxOptions) {
                m_Options[m_OptionCount] = name;
                m_Values[m_OptionCount] = value;
                ++m_OptionCount;
            }
        } else {
            char* item = GetNextSubString(cursor);
            if (m_ItemCount < kMaxItems) {
                m_Items[m_ItemCount++] = item;
            }
        }
    }
}

char* CommandLine::GetNextSubString(char*& cursor) {
    char* start = cursor;
    if (*cursor == '"' || *cursor == '\'') {
        const char quote = *cursor;
        start = ++cursor;
        while (*cursor != '\0' && *cursor != quote) {
            ++cursor;
        }
    } else {
        while (*cursor != '\0' && !IsWhite(*cursor)) {
            ++cursor;
        }
    }
    // At the end of the text the cursor stays on the terminator, so the caller's loop stops; an
    // unclosed quote therefore runs to the end.
    if (*cursor != '\0') {
        *cursor++ = '\0';
    }
    return start;
}

// When the result is false, *value is left untouched and a caller's default survives.
bool CommandLine::FindOption(const char* name, const char** value) const {
    if (name == nullptr) {
        return false;
    }
    for (int i = 0; i < m_OptionCount; ++i) {
        if (strcasecmp(m_Options[i], name) == 0) {
            if (value != nullptr) {
                *value = m_Values[i];
            }
            return true;
        }
    }
    return false;
}

}  // namespace Morwel::Framework
