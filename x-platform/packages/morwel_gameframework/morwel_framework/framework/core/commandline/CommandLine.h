#pragma once
// The start-up switches. Program entry parses the loader's arguments once, before anything else
// starts; afterwards the object never changes and anyone may ask it for an option by name.
//  - Everything lives in the instance's fixed buffers: the joined text is cut in place and every
//    stored item, option name and value points into it. Nothing is allocated.
//  - Words that begin with "-" are options, "-name" or "-name=value"; other words are items.
//    A value or item in single or double quotes keeps its blanks.
//  - At most 32 items and 32 options are kept; later ones are consumed and dropped.
//  - Option names are matched case-insensitively and in full; the first match wins.
// Parsed on the main thread before other threads exist; read-only (and lock-free) afterwards.

namespace Morwel::Framework {

class CommandLine {
public:
    static constexpr int kMaxText = 512;  // joined text, terminator included
    static constexpr int kMaxItems = 32;
    static constexpr int kMaxOptions = 32;

    static CommandLine& GetSingleton();
    static CommandLine* GetSingletonPtr();

    // Joins argv[1] .. argv[argc - 1] with one blank after each (the program name is skipped) and
    // splits the result. Arguments from the first that would not fit in 511 characters are dropped.
    void Parse(int argc, char** argv);
    // Splits the current text of m_CommandLineString.
    void Parse();
    // Reads one word, or a quoted text, at `cursor`, terminates it in place and moves the cursor
    // past it; returns the start of the word.
    static char* GetNextSubString(char*& cursor);

    // True when the option was given. When `value` is not null it receives the option's value,
    // null for an option without "=" (a caller's default is overwritten then too).
    bool FindOption(const char* name, const char** value = nullptr) const;

    int GetOptionCount() const { return m_OptionCount; }
    int GetItemCount() const { return m_ItemCount; }
    // The untouched joined text.
    const char* GetOriginalText() const { return m_CommandLineStringOriginal; }

    char m_CommandLineString[kMaxText];
    char m_CommandLineStringOriginal[kMaxText];
    char* m_Items[kMaxItems];
    char* m_Options[kMaxOptions];
    char* m_Values[kMaxOptions];
    int m_ItemCount;
    int m_OptionCount;
};

// Zero-initialised static storage: before parsing it reports no options.
extern constinit CommandLine CommandLineInstance;

}  // namespace Morwel::Framework
