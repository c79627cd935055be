#pragma once
// The console command registry's records: a tree of commands, each with an optional callback, a help
// text and an ordered list of typed parameters.
//  - Names and help texts are not copied: the registrant's texts must outlive the records.
//  - Child lists are linked sorted (case-insensitive) or appended; a second child of the same name
//    (case-insensitive) is discarded in favour of the first.
//  - A command owns its parameters, its children and every command after it in its sibling list; an
//    enum parameter owns its values. Records live in the parser's registry storage.
//  - Value commands (argument values shown and completed like commands) have no callback, no help and
//    the context 0xFFFFFFFF.
// Main thread only.
#include <cstddef>

#include "modules/CLI/CLICallBackArg.h"
#include "platform/types.h"

class CCLICommandRegInfo;
class CCLIParamRegInfo;
class ICLICommandParserCallback;
class ICLIParamParserCallback;

using CLICallbackFunc = s32 (*)(u32 context, s32 argCount, const CCLICallBackArg* args);
using CLICallbackFunc2 = s32 (*)(const CCLICommandRegInfo* command, u32 context, s32 argCount, const CCLICallBackArg* args);
// (context, the argument's text in the editable line, remaining length, argument index, arguments so far).
using CLIAutoCompleteFunc = s32 (*)(u32 context, char* text, s32 remaining, s32 argIndex, const CCLICallBackArg* args);

constexpr u32 kCLIValueCommandContext = 0xFFFFFFFFu;
// Longest command name the parser resolves, and the longest text kept by completion.
constexpr s32 kCLIMaxNameLength = 255;

// The registry's storage: every record comes from the parser's registry allocator under its tag.
class CCLIRecord {
public:
    // Null without registry storage (no constructor runs then).
    static void* operator new(std::size_t size, const char* tag) noexcept;
    static void operator delete(void* block);
    // Used only when a constructor throws.
    static void operator delete(void* block, const char* tag);
};

class CCLIParamRegInfo : public CCLIRecord {
public:
    CCLIParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous, CCLIParamRegInfo* next,
                     bool optional, const char* help);
    virtual ~CCLIParamRegInfo();
    // Reads one argument at *cursor into `out`; on success the cursor moves one past the character that
    // ended it. The base reads nothing.
    virtual bool Parse(const char** cursor, CCLICallBackArg& out) const;

    CCLICommandRegInfo* m_pCommand;
    const char* m_pName;
    CCLIParamRegInfo* m_pNextParam;
    CLIAutoCompleteFunc m_pAutoCompleteCallback;
    ECLIParamType m_Type;
    u32 m_AutoCompleteConext;
    bool m_bOptional;
    const char* m_pHelpString;

protected:
    // The kinds' constructor: the same, for a parameter of the type `type`.
    CCLIParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous, CCLIParamRegInfo* next,
                     bool optional, const char* help, ECLIParamType type);
};

class CCLIIntegerParamRegInfo : public CCLIParamRegInfo {
public:
    CCLIIntegerParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                            CCLIParamRegInfo* next, bool optional, const char* help)
        : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamInteger) {}
    bool Parse(const char** cursor, CCLICallBackArg& out) const override;
};

class CCLIFloatParamRegInfo : public CCLIParamRegInfo {
public:
    CCLIFloatParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                          CCLIParamRegInfo* next, bool optional, const char* help)
        : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamFloat) {}
    bool Parse(const char** cursor, CCLICallBackArg& out) const override;
};

class CCLIBoolParamRegInfo : public CCLIParamRegInfo {
public:
    CCLIBoolParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                         CCLIParamRegInfo* next, bool optional, const char* help)
        : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamBool) {}
    bool Parse(const char** cursor, CCLICallBackArg& out) const override;
};

class CCLIIdentifierParamRegInfo : public CCLIParamRegInfo {
public:
    CCLIIdentifierParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                               CCLIParamRegInfo* next, bool optional, const char* help)
        : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamIdentifier) {}
    bool Parse(const char** cursor, CCLICallBackArg& out) const override;
};

class CCLIStringParamRegInfo : public CCLIParamRegInfo {
public:
    static constexpr int kMaxLength = 255;
    CCLIStringParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                           CCLIParamRegInfo* next, bool optional, const char* help)
        : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamString) {}
    bool Parse(const char** cursor, CCLICallBackArg& out) const override;
};

class CCLIEnumParamRegInfo : public CCLIParamRegInfo {
public:
    class CCLIEnumValue : public CCLIRecord {
    public:
        const char* m_pName;
        s32 m_Value;
        CCLIEnumValue* m_pNext;
        CCLIEnumValue* m_pPrev;
    };

    CCLIEnumParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                         CCLIParamRegInfo* next, bool optional, const char* help)
        : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamEnum) {}
    ~CCLIEnumParamRegInfo() override;
    bool Parse(const char** cursor, CCLICallBackArg& out) const override;

    CCLIEnumValue* m_pValuesHead = nullptr;
    CCLIEnumValue* m_pValuesTail = nullptr;
};

class CCLICommandRegInfo : public CCLIRecord {
public:
    CCLICommandRegInfo(const char* name, u32 context, CLICallbackFunc callback, CCLICommandRegInfo* parent,
                       const char* help);
    CCLICommandRegInfo(const char* name, u32 context, CLICallbackFunc2 callback, CCLICommandRegInfo* parent,
                       const char* help);
    ~CCLICommandRegInfo();
    CCLICommandRegInfo(const CCLICommandRegInfo&) = delete;
    CCLICommandRegInfo& operator=(const CCLICommandRegInfo&) = delete;

    // [SECTION] Registration

    // Puts `child` into this record's child list; returns the record in the list afterwards (an older
    // record of the same name wins and `child` is destroyed).
    CCLICommandRegInfo* LinkCommand(CCLICommandRegInfo* child, bool sorted);
    // A deep copy of `source` (parameters and children) linked sorted under this record.
    CCLICommandRegInfo* AddShortcut(const CCLICommandRegInfo* source, bool sorted);
    // Appends a parameter of the kind `type`; null (and no change) for a type outside the enumeration.
    CCLIParamRegInfo* AddParam(const char* name, ECLIParamType type, bool optional, const char* help);
    // Appends a copy of every parameter from `first` on; the last one appended.
    CCLIParamRegInfo* CopyParams(const CCLIParamRegInfo* first);

    // Searches this record, its following siblings and their subtrees, depth first.
    CCLICommandRegInfo* FindCommand(const char* name, bool fullPath);
    CCLICommandRegInfo* FindAndUnlinkCommand(const char* name, CCLICommandRegInfo* previous);
    bool RemoveCommand(const char* name);
    // The dotted path ("Mem.Dump"); the length written. The text is cut to fit `size`.
    s32 FormatFullName(char* buffer, s32 size) const;

    const char* GetName() const { return m_pName; }
    CCLIParamRegInfo* GetParam() const { return m_pParams; }
    CCLICommandRegInfo* GetChildCommand() const { return m_pChildren; }
    CCLICommandRegInfo* GetNextCommand() const { return m_pNextCommand; }
    CCLICommandRegInfo* GetParentCommand() const { return m_pParentCommand; }
    const char* GetHelpString() const { return m_pHelpString; }
    s32 GetNumParams() const;

    // [SECTION] Parsing (the text of one line)

    static void ConsumeWhiteSpace(const char** cursor);
    // Advances over letters, digits and "_"; true when it stopped on the end, a blank, a tab, a line
    // feed or ".".
    static bool ScanCommand(const char* start, const char** end);
    // The first child whose name equals the text from start to end (case-insensitive), or null.
    CCLICommandRegInfo* ResolveCommand(const char* start, const char* end) const;
    s32 ParseCommand(s32 remaining, const char* text, ICLICommandParserCallback* callback) const;
    s32 ParseParams(s32 remaining, const char* text, ICLIParamParserCallback* callback) const;
    s32 GetAutoCompleteMatchCount(const char* text) const;
    // Writes the repeat-count-th candidate's path (and the rest of the text) into `buffer`.
    s32 AutoComplete(const char* text, s32 repeatCount, char* buffer, s32 bufferSize) const;

    const char* m_pName;
    CCLIParamRegInfo* m_pParams;
    CCLICommandRegInfo* m_pParentCommand;
    CCLICommandRegInfo* m_pChildren;
    CCLICommandRegInfo* m_pNextCommand;
    CLICallbackFunc m_pCallbackFunc;
    CLICallbackFunc2 m_pCallbackFunc2;
    const char* m_pHelpString;
    u32 m_Context;

private:
    // The first child whose name starts with the `length` characters of `name`, or null.
    const CCLICommandRegInfo* FirstChildStartingWith(const char* name, size_t length) const;
};
