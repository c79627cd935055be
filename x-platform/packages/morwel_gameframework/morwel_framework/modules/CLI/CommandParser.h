#pragma once
// The developer command parser: registers commands in the registry (CLIRegInfo.h) and runs lines of
// console text such as "mem.dump 0x1F" against it.
//  - Registry storage (an allocator and the nameless root record) exists only after InitRegistry.
//    Without it every registration answers null, lookups null or false, and RunString -1 for every
//    line without a report. The program creates the parser without storage.
//  - Commands registered without the "always" flag are developer commands: they are accepted only in
//    builds that enable them (QUORVANE_DEVELOPER_COMMANDS), so a release build cannot expose them.
//  - A line is cut at its first "#"; its path is resolved one level at a time, its arguments
//    converted by their parameters' kinds, and the command's callback answers the line's result.
// Main thread only.
#include "Allocator/IAllocator.h"
#include "Common/Singleton.h"
#include "modules/CLI/CLIRegInfo.h"
#include "platform/types.h"

// [SECTION] Callback interfaces

class ICLICommandParserCallback {
public:
    virtual s32 OnSuccess(const CCLICommandRegInfo* command, s32 remaining, const char* text) = 0;
    virtual s32 OnFailure(const CCLICommandRegInfo* command, s32 remaining, const char* text) = 0;
    virtual s32 GetCommandReturn() = 0;

protected:
    ~ICLICommandParserCallback() = default;
};

class ICLIParamParserCallback {
public:
    virtual s32 OnSuccess(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param, s32 remaining,
                          const char* text) = 0;
    virtual s32 OnFailure(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param, s32 remaining,
                          const char* text) = 0;
    virtual s32 GetCommandReturn() = 0;

protected:
    ~ICLIParamParserCallback() = default;
};

class ICommandErrorHandler {
public:
    virtual void HandleCommandError(const char* command, const CCLICommandRegInfo* info) = 0;
    virtual void HandleParamError(const char* command, const CCLIParamRegInfo* param) = 0;

protected:
    ~ICommandErrorHandler() = default;
};

// [SECTION] Callback objects: running a line

class CRunStringCallBack final : public ICLICommandParserCallback {
public:
    CRunStringCallBack(const char* line, ICommandErrorHandler* handler);
    s32 OnSuccess(const CCLICommandRegInfo* command, s32 remaining, const char* text) override;
    // A failure with nothing left to read runs nothing and reports nothing.
    s32 OnFailure(const CCLICommandRegInfo* command, s32 remaining, const char* text) override;
    s32 GetCommandReturn() override { return m_CommandReturn; }

    char m_OriginalCommand[256];
    ICommandErrorHandler* m_pErrorHandler;
    s32 m_CommandReturn = -1;
};

class CRunStringParamCallBack final : public ICLIParamParserCallback {
public:
    CRunStringParamCallBack(const CCLICommandRegInfo* command, const char* line, ICommandErrorHandler* handler)
        : m_pCommand(command), m_pOriginalCommand(line), m_pErrorHandler(handler) {}
    s32 OnSuccess(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param, s32 remaining,
                  const char* text) override;
    s32 OnFailure(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param, s32 remaining,
                  const char* text) override;
    s32 GetCommandReturn() override { return m_CommandReturn; }

    const CCLICommandRegInfo* m_pCommand;
    const char* m_pOriginalCommand;
    ICommandErrorHandler* m_pErrorHandler;
    s32 m_CommandReturn = -1;
};

// [SECTION] Callback objects: completion

// Completes the editable line `m_pString` (room for m_BufferSize characters, terminator included):
// a resolved path takes its registered spelling, an unresolved one the m_RepeatCount-th candidate.
class CAutoCompleteCallBack final : public ICLICommandParserCallback {
public:
    CAutoCompleteCallBack(char* line, s32 bufferSize, s32 repeatCount)
        : m_pString(line), m_BufferSize(bufferSize), m_RepeatCount(repeatCount) {}
    s32 OnSuccess(const CCLICommandRegInfo* command, s32 remaining, const char* text) override;
    s32 OnFailure(const CCLICommandRegInfo* command, s32 remaining, const char* text) override;
    s32 GetCommandReturn() override { return -1; }

    char* m_pString;
    s32 m_BufferSize;
    s32 m_RepeatCount;
};

class CAutoCompleteParamCallBack final : public ICLIParamParserCallback {
public:
    explicit CAutoCompleteParamCallBack(const CCLICommandRegInfo* command) : m_pCommand(command) {}
    s32 OnSuccess(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param, s32 remaining,
                  const char* text) override;
    s32 OnFailure(s32 count, const CCLICallBackArg* args, const CCLIParamRegInfo* param, s32 remaining,
                  const char* text) override;
    s32 GetCommandReturn() override { return -1; }

    const CCLICommandRegInfo* m_pCommand;
};

// [SECTION] Error handlers

// Reports on the console (when one exists).
class cCommandErrorHandlerConsole final : public ICommandErrorHandler {
public:
    void HandleCommandError(const char* command, const CCLICommandRegInfo* info) override;
    void HandleParamError(const char* command, const CCLIParamRegInfo* param) override;
};

class cCommandErrorHandlerAssert final : public ICommandErrorHandler {
public:
    void HandleCommandError(const char*, const CCLICommandRegInfo*) override {}
    void HandleParamError(const char*, const CCLIParamRegInfo*) override {}
};

// [SECTION] The parser

class iCommandParser {
public:
    virtual CCLICommandRegInfo* AddCommand(const char* name, u32 context, CLICallbackFunc callback, const char* help,
                                           bool always) = 0;
    virtual CCLICommandRegInfo* AddChildCommand(CCLICommandRegInfo* parent, const char* name, u32 context,
                                                CLICallbackFunc callback, const char* help, bool always) = 0;
    virtual CCLICommandRegInfo* AddChildCommand2(CCLICommandRegInfo* parent, const char* name, u32 context,
                                                 CLICallbackFunc2 callback, const char* help, bool always) = 0;
    virtual CCLIParamRegInfo* AddParam(CCLICommandRegInfo* command, const char* name, ECLIParamType type, bool optional,
                                       const char* help) = 0;
    virtual CCLICommandRegInfo* AddParamDefaultStaticValues(CCLICommandRegInfo* command, const char* paramName,
                                                            char* values, bool first, bool sorted) = 0;
    virtual void SetParamAutoComplete(CCLIParamRegInfo* param, u32 context, CLIAutoCompleteFunc callback) = 0;
    virtual CCLICommandRegInfo* RegisterParamEnum(CCLIParamRegInfo* param, const char* name, bool isExplicit,
                                                  s32 value) = 0;
    virtual CCLICommandRegInfo* AddShortcut(CCLICommandRegInfo* parent, const CCLICommandRegInfo* source) = 0;
    virtual bool RemoveCommand(const char* name) = 0;
    virtual s32 RunString(const char* text, ICommandErrorHandler* handler) = 0;
    virtual s32 RunFile(const char* name, ICommandErrorHandler* handler) = 0;
    virtual bool RunFileData(unsigned char* data, u32 length, ICommandErrorHandler* handler) = 0;

protected:
    ~iCommandParser() = default;
};

namespace Morwel::Modules::CLI {

class cCommandParser : public iCommandParser, public Singleton<cCommandParser> {
public:
    // The allocator argument is not used; the parser starts without registry storage.
    explicit cCommandParser(Zeph::Allocator::IAllocator* allocator);
    // Destroys the tree, the registry allocator and its heap block.
    ~cCommandParser() override;

    // Gives the registry its storage: records come from `allocator` (owned from now on: the destructor
    // deletes it) and `heapBlock`, when not null, is the global-heap block behind it. Creates the root.
    // False (nothing changed) when storage exists already.
    bool InitRegistry(Zeph::Allocator::IAllocator* allocator, void* heapBlock);

    CCLICommandRegInfo* AddCommand(const char* name, u32 context, CLICallbackFunc callback, const char* help,
                                   bool always) override;
    CCLICommandRegInfo* AddChildCommand(CCLICommandRegInfo* parent, const char* name, u32 context,
                                        CLICallbackFunc callback, const char* help, bool always) override;
    CCLICommandRegInfo* AddChildCommand2(CCLICommandRegInfo* parent, const char* name, u32 context,
                                         CLICallbackFunc2 callback, const char* help, bool always) override;
    CCLIParamRegInfo* AddParam(CCLICommandRegInfo* command, const char* name, ECLIParamType type, bool optional,
                               const char* help) override;
    // Cuts `values` in place at every "|" and adds each non-empty piece as a value command.
    CCLICommandRegInfo* AddParamDefaultStaticValues(CCLICommandRegInfo* command, const char* paramName, char* values,
                                                    bool first, bool sorted) override;
    void SetParamAutoComplete(CCLIParamRegInfo* param, u32 context, CLIAutoCompleteFunc callback) override;
    CCLICommandRegInfo* RegisterParamEnum(CCLIParamRegInfo* param, const char* name, bool isExplicit,
                                          s32 value) override;
    CCLICommandRegInfo* AddShortcut(CCLICommandRegInfo* parent, const CCLICommandRegInfo* source) override;
    bool RemoveCommand(const char* name) override;
    // The command's result, or -1 when nothing ran.
    s32 RunString(const char* text, ICommandErrorHandler* handler) override;
    s32 RunFile(const char* name, ICommandErrorHandler* handler) override;
    // Runs every non-empty line (ended by a terminator, a line feed or a carriage return) of a copy of
    // the data; true when length is not 0.
    bool RunFileData(unsigned char* data, u32 length, ICommandErrorHandler* handler) override;
    virtual CCLICommandRegInfo* FindCommand(const char* name, bool fullPath);

    s32 ParseCommand(s32 remaining, const char* text, ICLICommandParserCallback* callback) const;

    CCLICommandRegInfo* m_pRootCommand = nullptr;

    static Zeph::Allocator::IAllocator* s_pCommandParserAllocator;
    static void* s_pCommandParserAllocatorHeap;
    // Developer commands (registered without the "always" flag) are accepted; set from the build.
    static bool s_bDeveloperCommands;

private:
    bool MayRegister(bool always) const;
    // A value command (no callback, no help) under `command`.
    CCLICommandRegInfo* AddValueCommand(CCLICommandRegInfo* command, const char* name, bool sorted);
};

}  // namespace Morwel::Modules::CLI
