/*
 * Keeps a tree of command records and runs lines of text against it. Registration calls hang
 * records under a root that exists only after InitRegistry; before that they return null and
 * nothing can run. RunString cuts and copies a line, then hands it to the tree together with a
 * callback object. When the path resolves, that object starts a second parse for the arguments,
 * whose own callback object calls the command's function and carries its result back. Completion
 * follows the same two stages with different callback objects. The allocator and its heap block
 * are static, so they are shared state rather than part of one parser.
 */
#include "modules/CLI/CommandParser.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "framework/core/MemoryHandler/GlobalAllocator.h"
#include "modules/CLI/Console.h"

using Morwel::Modules::CLI::cConsole;

namespace Morwel::Modules::CLI {

Zeph::Allocator::IAllocator* cCommandParser::s_pCommandParserAllocator = nullptr;
void* cCommandParser::s_pCommandParserAllocatorHeap = nullptr;
#if defined(QUORVANE_DEVELOPER_COMMANDS) && QUORVANE_DEVELOPER_COMMANDS
// The macro must be both defined and nonzero, so defining it as 0 still gives a build without
// developer commands.
bool cCommandParser::s_bDeveloperCommands = true;
#else
bool cCommandParser::s_bDeveloperCommands = false;
#endif

cCommandParser::cCommandParser(Zeph::Allocator::IAllocator*) {
    s_pCommandParserAllocator = nullptr;
    m_pRootCommand = nullptr;
}

// The order matters: the tree goes first because its records live in the registry allocator, then
// the allocator, and last the heap block behind it. Freeing the block earlier would pull the
// memory from under the records still being destroyed.
cCommandParser::~cCommandParser() {
    delete m_pRootCommand;
    m_pRootCommand = nullptr;
    delete s_pCommandParserAllocator;
    s_pCommandParserAllocator = nullptr;
    if (s_pCommandParserAllocatorHeap != nullptr) {
        Morwel::GlobalAllocator::GetSingleton()->Free(s_pCommandParserAllocatorHeap, 0);
        s_pCommandParserAllocatorHeap = nullptr;
    }
}

// Works once per storage: a second call, or a null allocator, returns false and leaves the present
// registry as it was. From a successful call on, the allocator belongs to the parser.
bool cCommandParser::InitRegistry(Zeph::Allocator::IAllocator* allocator, void* heapBlock) {
    if (allocator == nullptr || s_pCommandParserAllocator != nullptr) {
        return false;
    }
    // Set before the root is created, because the root is itself a record and takes its memory
    // from this storage.
    s_pCommandParserAllocator = allocator;
    s_pCommandParserAllocatorHeap = heapBlock;
    // The cast picks the callback type: a record can be built with a CLICallbackFunc or a
    // CLICallbackFunc2, and a bare nullptr would fit both.
    m_pRootCommand = new ("CLI::CommandRegInfo")
        CCLICommandRegInfo(nullptr, 0, static_cast<CLICallbackFunc>(nullptr), nullptr, nullptr);
    return m_pRootCommand != nullptr;
}

// Storage is needed even for "always" commands. Other commands also need both the run-time
// ExtendedDebug state and the build's developer flag, so either one being off refuses them.
bool cCommandParser::MayRegister(bool always) const {
    if (s_pCommandParserAllocator == nullptr || m_pRootCommand == nullptr) {
        return false;
    }
    return always || (Morwel::GlobalAllocator::ExtendedDebug() && s_bDeveloperCommands);
}

// Before InitRegistry the root is null, which AddChildCommand rejects, so no check is needed here.
CCLICommandRegInfo* cCommandParser::AddCommand(const char* name, u32 context, CLICallbackFunc callback,
                                               const char* help, bool always) {
    return AddChildCommand(m_pRootCommand, name, context, callback, help, always);
}

// A refused registration returns null, and a null parent is refused in turn. A caller can
// therefore register a whole branch without testing each step: if the parent command was not
// allowed, its children quietly drop out as well, even those flagged "always".
CCLICommandRegInfo* cCommandParser::AddChildCommand(CCLICommandRegInfo* parent, const char* name, u32 context,
                                                    CLICallbackFunc callback, const char* help, bool always) {
    if (parent == nullptr || name == nullptr || !MayRegister(always)) {
        return nullptr;
    }
    return parent->LinkCommand(new ("CLI::CommandRegInfo") CCLICommandRegInfo(name, context, callback, parent, help), true);
}

// Same rules as AddChildCommand, but the callback is of the second kind, which also receives the
// command record when it runs.
CCLICommandRegInfo* cCommandParser::AddChildCommand2(CCLICommandRegInfo* parent, const char* name, u32 context,
                                                     CLICallbackFunc2 callback, const char* help, bool always) {
    if (parent == nullptr || name == nullptr || !MayRegister(always)) {
        return nullptr;
    }
    return parent->LinkCommand(new ("CLI::CommandRegInfo") CCLICommandRegInfo(name, context, callback, parent, help), true);
}

// Does not ask MayRegister, since permission was settled when `command` itself was registered.
// `command` must not be null.
CCLICommandRegInfo* cCommandParser::AddValueCommand(CCLICommandRegInfo* command, const char* name, bool sorted) {
    if (s_pCommandParserAllocator == nullptr) {
        return nullptr;
    }
    return command->LinkCommand(new ("CLI::CommandRegInfo") CCLICommandRegInfo(
                                    name, kCLIValueCommandContext, static_cast<CLICallbackFunc>(nullptr), command, nullptr),
                                sorted);
}

CCLIParamRegInfo* cCommandParser::AddParam(CCLICommandRegInfo* command, const char* name, ECLIParamType type,
                                           bool optional, const char* help) {
    if (command == nullptr || s_pCommandParserAllocator == nullptr) {
        return nullptr;
    }
    // The two words become value commands beside the parameter, under the same command.
    if (type == eParamBool) {
        AddValueCommand(command, "true", true);
        AddValueCommand(command, "false", true);
    }
    return command->AddParam(name, type, optional, help);
}

// The buffer must be writable, because each bar is overwritten with a terminator; a string literal
// will not do. For "low|mid||high" the pieces low, mid and high are added, the empty one is
// skipped, and the record for high is returned. Text without any non-empty piece returns null. The
// parameter name and the first flag are not used.
CCLICommandRegInfo* cCommandParser::AddParamDefaultStaticValues(CCLICommandRegInfo* command, const char*, char* values,
                                                                bool, bool sorted) {
    if (command == nullptr || values == nullptr || s_pCommandParserAllocator == nullptr) {
        return nullptr;
    }
    CCLICommandRegInfo* last = nullptr;
    char* piece = values;
    for (;;) {
        char* bar = std::strchr(piece, '|');
        if (bar != nullptr) {
            *bar = '\0';
        }
        if (*piece != '\0') {
            last = AddValueCommand(command, piece, sorted);
        }
        if (bar == nullptr) {
            break;
        }
        piece = bar + 1;
    }
    return last;
}

// Accepts null, so the result of a refused AddParam can be passed straight in.
void cCommandParser::SetParamAutoComplete(CCLIParamRegInfo* param, u32 context, CLIAutoCompleteFunc callback) {
    if (param == nullptr) {
        return;
    }
    param->m_pAutoCompleteCallback = callback;
    param->m_AutoCompleteConext = context;
}

// Adds one name to the parameter's list of values and also as a value command under the
// parameter's command. The list keeps the order of registration, which the implicit numbering
// depends on.
CCLICommandRegInfo* cCommandParser::RegisterParamEnum(CCLIParamRegInfo* param, const char* name, bool isExplicit,
                                                      s32 value) {
    if (param == nullptr || name == nullptr || param->m_Type != eParamEnum || s_pCommandParserAllocator == nullptr) {
        return nullptr;
    }
    // Valid only because the type was checked above: the list fields exist in the enum kind of
    // parameter alone.
    auto* enumParam = static_cast<CCLIEnumParamRegInfo*>(param);
    auto* record = new ("CLI::EnumParamRegInfo") CCLIEnumParamRegInfo::CCLIEnumValue;
    if (record == nullptr) {
        return nullptr;
    }
    record->m_pName = name;
    if (isExplicit) {
        record->m_Value = value;
    } else {
        // Counts on from the last registered value, explicit or not. Registering A implicitly, B
        // explicitly as 5 and C implicitly gives 0, 5 and 6.
        record->m_Value = enumParam->m_pValuesTail != nullptr ? enumParam->m_pValuesTail->m_Value + 1 : 0;
    }
    record->m_pNext = nullptr;
    record->m_pPrev = enumParam->m_pValuesTail;
    if (enumParam->m_pValuesTail != nullptr) {
        enumParam->m_pValuesTail->m_pNext = record;
    } else {
        enumParam->m_pValuesHead = record;
    }
    enumParam->m_pValuesTail = record;
    return AddValueCommand(param->m_pCommand, name, false);
}

CCLICommandRegInfo* cCommandParser::AddShortcut(CCLICommandRegInfo* parent, const CCLICommandRegInfo* source) {
    if (parent == nullptr || s_pCommandParserAllocator == nullptr) {
        return nullptr;
    }
    return parent->AddShortcut(source, true);
}

bool cCommandParser::RemoveCommand(const char* name) {
    return m_pRootCommand != nullptr && m_pRootCommand->RemoveCommand(name);
}

CCLICommandRegInfo* cCommandParser::FindCommand(const char* name, bool fullPath) {
    return m_pRootCommand != nullptr ? m_pRootCommand->FindCommand(name, fullPath) : nullptr;
}

// Returns 0 when there is no tree to search, which RunString turns into -1 without a report.
s32 cCommandParser::ParseCommand(s32 remaining, const char* text, ICLICommandParserCallback* callback) const {
    if (m_pRootCommand == nullptr || text == nullptr || callback == nullptr) {
        return 0;
    }
    return m_pRootCommand->ParseCommand(remaining, text, callback);
}

// Works on a private copy, since the cut at "#" writes into the text. "mem.dump 0x1F # note" runs
// as "mem.dump 0x1F ", and a line that starts with "#" becomes empty and returns -1. A result of
// -1 is therefore ambiguous: a command's own callback may return it too.
s32 cCommandParser::RunString(const char* text, ICommandErrorHandler* handler) {
    if (text == nullptr) {
        return -1;
    }
    std::vector<char> line(text, text + std::strlen(text) + 1);
    line.push_back('\0');  // room for the parameters' second terminator
    if (char* comment = std::strchr(line.data(), '#')) {
        *comment = '\0';
    }
    if (line[0] == '\0') {
        return -1;
    }
    CRunStringCallBack callback(line.data(), handler);
    if (ParseCommand(static_cast<s32>(std::strlen(line.data())), line.data(), &callback) != 0) {
        return callback.m_CommandReturn;
    }
    return -1;
}

s32 cCommandParser::RunFile(const char*, ICommandErrorHandler*) { return 1; }

bool cCommandParser::RunFileData(unsigned char* data, u32 length, ICommandErrorHandler* handler) {
    if (data == nullptr) {
        return false;
    }
    // A copy with room for its own terminator: the caller's bytes stay untouched.
    std::vector<char> text(data, data + length);
    text.push_back('\0');
    u32 lineStart = 0;
    // Runs one step past the data, onto the added terminator, so a last line without a line break
    // is still run. With "\r\n" the line ends at the first character and the second one ends an
    // empty line, which is skipped.
    for (u32 i = 0; i <= length; ++i) {
        const char c = text[i];
        if (i == length || c == '\0' || c == '\n' || c == '\r') {
            text[i] = '\0';
            if (text[lineStart] != '\0') {
                RunString(&text[lineStart], handler);
            }
            lineStart = i + 1;
        }
    }
    return length != 0;
}

}  // namespace Morwel::Modules::CLI

// [SECTION] Callback objects

CRunStringCallBack::CRunStringCallBack(const char* line, ICommandErrorHandler* handler) : m_pErrorHandler(handler) {
    // Cut to 255 characters. This copy serves the error reports only; parsing uses the full line.
    std::snprintf(m_OriginalCommand, sizeof m_OriginalCommand, "%s", line);
}

// The path is resolved, so the arguments are parsed next. The answer is 1 even when they are bad:
// that error has already been reported by the parameter callback, and m_CommandReturn then stays
// at -1.
s32 CRunStringCallBack::OnSuccess(const CCLICommandRegInfo* command, s32 remaining, const char* text) {
    CRunStringParamCallBack params(command, m_OriginalCommand, m_pErrorHandler);
    command->ParseParams(remaining, text, &params);
    m_CommandReturn = params.m_CommandReturn;
    return 1;
}

s32 CRunStringCallBack::OnFailure(const CCLICommandRegInfo* command, s32, const char* text) {
    if (text == nullptr || *text == '\0') {
        return 1;
    }
    if (m_pErrorHandler != nullptr) {
        m_pErrorHandler->HandleCommandError(m_OriginalCommand, command);
    }
    return 0;
}

// A command has one callback of either kind, and the first kind wins if both are set. A record
// with neither, such as one that only groups others, gives -1.
s32 CRunStringParamCallBack::OnSuccess(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo*, s32,
                                       const char*) {
    s32 result = -1;
    if (m_pCommand->m_pCallbackFunc != nullptr) {
        result = m_pCommand->m_pCallbackFunc(m_pCommand->m_Context, count, args);
    } else if (m_pCommand->m_pCallbackFunc2 != nullptr) {
        result = m_pCommand->m_pCallbackFunc2(m_pCommand, m_pCommand->m_Context, count, args);
    }
    m_CommandReturn = result;
    return 1;
}

s32 CRunStringParamCallBack::OnFailure(s32, const CCLICallBackArg*, const CCLIParamRegInfo* param, s32, const char*) {
    if (m_pErrorHandler != nullptr) {
        m_pErrorHandler->HandleParamError(m_pOriginalCommand, param);
    }
    return 0;
}

// Rewrites only as many characters as the path has, so whatever follows it on the line is kept.
// The copy is held to m_BufferSize - 1 characters: with a size of 5 at most 4 are written, and
// with 0 none.
s32 CAutoCompleteCallBack::OnSuccess(const CCLICommandRegInfo* command, s32 remaining, const char* text) {
    char path[kCLIMaxNameLength + 1];
    const s32 length = command->FormatFullName(path, sizeof path);
    // Over the start of the line, without a terminator: the path takes its registered spelling.
    const s32 room = m_BufferSize - 1;
    std::memcpy(m_pString, path, static_cast<size_t>(length < room ? length : (room > 0 ? room : 0)));
    CAutoCompleteParamCallBack params(command);
    return command->ParseParams(remaining, text, &params);
}

s32 CAutoCompleteCallBack::OnFailure(const CCLICommandRegInfo* command, s32, const char* text) {
    return command->AutoComplete(text, m_RepeatCount, m_pString, m_BufferSize);
}

// The last argument is the one being completed, so the callback is told of the count - 1 arguments
// before it. The const is cast away because the callback takes an editable pointer; the text must
// lie in a writable line.
s32 CAutoCompleteParamCallBack::OnSuccess(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param,
                                          s32 remaining, const char* text) {
    if (count <= 0) {
        return 0;
    }
    if (param != nullptr && param->m_pAutoCompleteCallback != nullptr) {
        param->m_pAutoCompleteCallback(param->m_AutoCompleteConext, const_cast<char*>(text), remaining, count - 1, args);
    }
    return 1;
}

// Passes the count unchanged, unlike OnSuccess, which leaves out the last argument. Without a
// parameter there is nothing to complete and the answer is 0.
s32 CAutoCompleteParamCallBack::OnFailure(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param,
                                          s32 remaining, const char* text) {
    if (param == nullptr) {
        return 0;
    }
    if (param->m_pAutoCompleteCallback != nullptr) {
        param->m_pAutoCompleteCallback(param->m_AutoCompleteConext, const_cast<char*>(text), remaining, count, args);
    }
    return 1;
}

// [SECTION] Error handlers

void cCommandErrorHandlerConsole::HandleCommandError(const char* command, const CCLICommandRegInfo* info) {
    cConsole* console = cConsole::GetSingletonPtr();
    if (console == nullptr) {
        return;
    }
    // The typed line goes in as an argument, not as the format, so a percent sign in it is printed
    // as it stands.
    console->printf("Failed: Unrecognised Command: \"%s\".\n", command);
    if (info != nullptr && info->m_pHelpString != nullptr) {
        console->printf("Command Format:\n%s\n", info->m_pHelpString);
    }
    console->printf("Use the Help command for more information\n");
}

// The name is printed only together with a help string; a parameter without one gets just the
// command's format, if that has a help text. A null parameter means that no parameter could be
// named for the bad argument.
void cCommandErrorHandlerConsole::HandleParamError(const char* command, const CCLIParamRegInfo* param) {
    cConsole* console = cConsole::GetSingletonPtr();
    if (console == nullptr) {
        return;
    }
    console->printf("Failed: Bad Params: \"%s\" for parameter\n", command);
    if (param != nullptr) {
        if (param->m_pCommand != nullptr && param->m_pCommand->m_pHelpString != nullptr) {
            console->printf("Command Format:\n%s\n", param->m_pCommand->m_pHelpString);
        }
        if (param->m_pHelpString != nullptr) {
            console->printf("Parameter name:%s\n", param->m_pName != nullptr ? param->m_pName : "");
            console->printf("Parameter help:\n%s\n", param->m_pHelpString);
        }
    } else {
        console->printf("Parameter is invalid\n");
    }
    console->printf("Use the Help command for more information\n");
}
