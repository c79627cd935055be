/*
 * Keeps the tree of console commands, turns a line of text into a command with typed arguments,
 * and completes partly typed names. Commands and parameters are linked through raw pointers, and
 * the destructors free whatever hangs below or after a record, so a record must be unlinked before
 * it is deleted alone. ParseCommand follows a dotted name down the tree and gives the record and
 * the remaining text to a callback; ParseParams reads argument text by letting each parameter's
 * Parse advance one cursor. Completion uses the same name scan and rewrites the line with the full
 * path. The registry allocator must be set before records are created and stay the same until they
 * are deleted.
 */
#include "modules/CLI/CLIRegInfo.h"

#include <strings.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "Allocator/TagValuePair.h"
#include "modules/CLI/CommandParser.h"

using Morwel::Modules::CLI::cCommandParser;

namespace {

// The parser's character classes: bytes of 0x80 and above are never letters or digits.
bool IsLetter(char c) { return static_cast<unsigned char>(c) < 0x80 && std::isalpha(static_cast<unsigned char>(c)); }
bool IsDigit(char c) { return static_cast<unsigned char>(c) < 0x80 && std::isdigit(static_cast<unsigned char>(c)); }
// Carriage return is not in this set, so it counts as part of an argument rather than its end.
bool IsWhite(char c) { return c == ' ' || c == '\t' || c == '\n'; }
// An argument ends at the terminator or at white space.
bool EndsArgument(char c) { return c == '\0' || IsWhite(c); }

// One past the character that ended an argument; the terminator itself is never passed.
const char* StepPast(const char* end) { return *end == '\0' ? end : end + 1; }

// Carries a remaining length given for `base` over to a later position in the same text: 80 at
// `base` is 77 three characters on. The result stops at 0 if the given length was shorter than the
// text.
s32 RemainingAt(s32 remaining, const char* base, const char* position) {
    return std::max<s32>(0, remaining - static_cast<s32>(position - base));
}

// The text from start to end has no terminator of its own, so the lengths are compared first;
// otherwise "Mem" would match the start of "Memory". A null name matches nothing.
bool NameEquals(const char* name, const char* start, const char* end) {
    const size_t length = static_cast<size_t>(end - start);
    return name != nullptr && std::strlen(name) == length && strncasecmp(name, start, length) == 0;
}

// A length of 0 matches any name that is not null, which is how completion of an empty text offers
// all named children.
bool NameStartsWith(const char* name, const char* prefix, size_t length) {
    return name != nullptr && std::strlen(name) >= length && strncasecmp(name, prefix, length) == 0;
}

// Scans an argument whose every character `allowed` accepts (it gets the character's address). The
// end of the argument, or null when a character is not allowed or the argument is empty.
template <typename Allowed>
const char* ScanWord(const char* start, Allowed allowed) {
    const char* p = start;
    for (; !EndsArgument(*p); ++p) {
        if (!allowed(p)) {
            return nullptr;
        }
    }
    return p == start ? nullptr : p;
}

// A word of letters and "_" with digits allowed except first (identifiers and enum names).
const char* ScanIdentifier(const char* start) {
    return ScanWord(start, [start](const char* p) { return IsLetter(*p) || *p == '_' || (IsDigit(*p) && p != start); });
}

}  // namespace

// [SECTION] Storage

void* CCLIRecord::operator new(std::size_t size, const char* tag) noexcept {
    Zeph::Allocator::IAllocator* allocator = cCommandParser::s_pCommandParserAllocator;
    // Because this operator is noexcept, a null result makes the new expression yield null instead
    // of constructing on it. Code that creates records therefore has to test the pointer.
    if (allocator == nullptr) {
        return nullptr;
    }
    const Zeph::TagValuePair name(Zeph::kTagAllocationName, tag);
    return allocator->Alloc(static_cast<u32>(size), name);
}

// The block goes back to whichever allocator is current now, so that has to be the one that
// supplied it. Once the allocator pointer is cleared, destructors still run but the memory is not
// returned here.
void CCLIRecord::operator delete(void* block) {
    if (block != nullptr && cCommandParser::s_pCommandParserAllocator != nullptr) {
        cCommandParser::s_pCommandParserAllocator->Free(block, 0);
    }
}

void CCLIRecord::operator delete(void* block, const char*) { operator delete(block); }

// [SECTION] Parameters

CCLIParamRegInfo::CCLIParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                                   CCLIParamRegInfo* next, bool optional, const char* help)
    : CCLIParamRegInfo(command, name, previous, next, optional, help, eParamInteger) {}

CCLIParamRegInfo::CCLIParamRegInfo(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous,
                                   CCLIParamRegInfo* next, bool optional, const char* help, ECLIParamType type)
    : m_pCommand(command),
      m_pName(name),
      m_pNextParam(next),
      m_pAutoCompleteCallback(nullptr),
      m_Type(type),
      m_AutoCompleteConext(0),
      m_bOptional(optional),
      m_pHelpString(help) {
    // Appending happens here: the new record hooks itself behind `previous`. The old successor of
    // `previous` is overwritten, so an insertion in the middle must pass that successor as `next`
    // or the tail is lost.
    if (previous != nullptr) {
        previous->m_pNextParam = this;
    }
}

// Deleting one parameter frees all those after it, one nested call for each. To drop a single one,
// relink its neighbours and clear its m_pNextParam first.
CCLIParamRegInfo::~CCLIParamRegInfo() { delete m_pNextParam; }

bool CCLIParamRegInfo::Parse(const char**, CCLICallBackArg&) const { return false; }

// Checks the whole argument before converting it, so a refused argument leaves both the cursor and
// `out` as they were.
bool CCLIIntegerParamRegInfo::Parse(const char** cursor, CCLICallBackArg& out) const {
    const char* start = *cursor;
    const char* p = start;
    bool hex = false;
    for (; !EndsArgument(*p); ++p) {
        const char c = *p;
        if (IsDigit(c) || (hex && std::isxdigit(static_cast<unsigned char>(c)))) {
            continue;
        }
        // The test of `hex` is needed because `start` moves behind the "x": in "0x-5" the minus
        // again stands at `start` and would pass as a leading sign.
        if ((c == '+' || c == '-') && p == start && !hex) {
            continue;
        }
        // Only a lower-case "x" directly after a leading 0 switches to hexadecimal. "0x1F" is
        // accepted, while "0X1F" and "-0x1F" fail.
        if (c == 'x' && !hex && p == start + 1 && *start == '0') {
            hex = true;
            start = p + 1;  // the number restarts after the "x"
            continue;
        }
        return false;
    }
    // Catches an empty argument and also a bare "0x", where `start` has moved up to the end.
    if (p == start) {
        return false;
    }
    s32 value = 0;
    if (hex) {
        u32 bits = 0;
        // Shifts in four bits per digit: "0x1F" gives 1, then 1 * 16 + 15 = 31. The work is done
        // unsigned, so "0xFFFFFFFF" ends as -1, and of more than eight digits just the last eight
        // remain.
        for (const char* q = start; q != p; ++q) {
            const int digit = IsDigit(*q) ? *q - '0' : std::toupper(static_cast<unsigned char>(*q)) - 'A' + 10;
            bits = (bits << 4) | static_cast<u32>(digit);
        }
        value = static_cast<s32>(bits);
    } else {
        // The argument is not cut out of the line; atoi stops by itself at the white space or
        // terminator that ended the scan.
        value = static_cast<s32>(std::atoi(start));
    }
    out = CCLICallBackArg(value);
    *cursor = StepPast(p);
    return true;
}

bool CCLIFloatParamRegInfo::Parse(const char** cursor, CCLICallBackArg& out) const {
    const char* start = *cursor;
    bool point = false;
    // The scan allows a sign in first place and one decimal point, but no exponent: "-1.5" passes,
    // "1e3" and "1.2.3" do not. `point` is captured by reference so that it lasts from one
    // character to the next.
    const char* end = ScanWord(start, [start, &point](const char* p) {
        if (IsDigit(*p) || ((*p == '+' || *p == '-') && p == start)) {
            return true;
        }
        if (*p == '.' && !point) {
            point = true;
            return true;
        }
        return false;
    });
    if (end == nullptr) {
        return false;
    }
    out = CCLICallBackArg(static_cast<f32>(std::atof(start)));
    *cursor = StepPast(end);
    return true;
}

bool CCLIBoolParamRegInfo::Parse(const char** cursor, CCLICallBackArg& out) const {
    const char* start = *cursor;
    // There are two ways to fail. "10" or "2" is refused by this scan and leaves the cursor in
    // place; "yes" passes the scan and is refused below, when the cursor already stands behind it.
    const char* end =
        ScanWord(start, [start](const char* p) { return IsLetter(*p) || ((*p == '0' || *p == '1') && p == start); });
    if (end == nullptr) {
        return false;
    }
    *cursor = StepPast(end);  // the cursor moves on before the word is judged
    const size_t length = static_cast<size_t>(end - start);
    const auto is = [&](const char* word) { return std::strlen(word) == length && strncasecmp(word, start, length) == 0; };
    if (is("true") || is("1")) {
        out = CCLICallBackArg(true);
        return true;
    }
    if (is("false") || is("0")) {
        out = CCLICallBackArg(false);
        return true;
    }
    return false;
}

bool CCLIIdentifierParamRegInfo::Parse(const char** cursor, CCLICallBackArg& out) const {
    const char* end = ScanIdentifier(*cursor);
    if (end == nullptr) {
        return false;
    }
    // The copy puts a terminator right after the word, since the line itself may go on with
    // further arguments.
    const std::string word(*cursor, end);
    out = CCLICallBackArg(word.c_str());
    *cursor = StepPast(end);
    return true;
}

// Reads either a bare word or a quoted text that may hold white space. In both forms a backslash
// lets a quote or a backslash through, so "a \"b\"" in quotes yields a "b".
bool CCLIStringParamRegInfo::Parse(const char** cursor, CCLICallBackArg& out) const {
    char text[kMaxLength + 1];
    int length = 0;
    const char* p = *cursor;
    const bool quoted = *p == '"';
    if (quoted) {
        ++p;
    }
    for (;;) {
        char c = *p;
        if (c == '\0') {
            if (quoted) {
                return false;  // the line ends inside the quotes
            }
            break;
        }
        if (quoted && c == '"') {
            ++p;
            // The closing quote must also end the argument: "ab"c is refused rather than split in
            // two.
            if (!EndsArgument(*p)) {
                return false;
            }
            break;
        }
        if (!quoted && IsWhite(c)) {
            break;
        }
        // A bare word may contain a quote only behind a backslash.
        if (!quoted && c == '"') {
            return false;
        }
        ++p;
        if (c == '\\') {
            c = *p;
            if (c == '\0') {
                // The cursor stays on the terminator, so the next turn handles it as the end of
                // the line: a bare word is complete, a quoted one fails.
                continue;  // a backslash at the very end escapes nothing
            }
            ++p;
            if (c != '\\' && c != '"') {
                continue;  // any other escaped character is dropped
            }
        }
        // Counts stored characters, not typed ones, so an escaped pair counts once. The 255th
        // still fits and the 256th fails, which leaves the last byte of `text` for the terminator.
        if (length == kMaxLength) {
            return false;
        }
        text[length++] = c;
    }
    // An empty string has to be written as two quotes; without them, nothing to read is a failure.
    if (!quoted && p == *cursor) {
        return false;
    }
    text[length] = '\0';
    out = CCLICallBackArg(static_cast<const char*>(text));
    *cursor = StepPast(p);
    return true;
}

CCLIEnumParamRegInfo::~CCLIEnumParamRegInfo() {
    CCLIEnumValue* value = m_pValuesHead;
    while (value != nullptr) {
        // The link is read before the value that holds it is freed. The base destructor then goes
        // on to the parameters behind this one.
        CCLIEnumValue* next = value->m_pNext;
        delete value;
        value = next;
    }
}

bool CCLIEnumParamRegInfo::Parse(const char** cursor, CCLICallBackArg& out) const {
    const char* end = ScanIdentifier(*cursor);
    if (end == nullptr) {
        return false;
    }
    // The argument receives the number, not the name, and the first of two equal names wins. An
    // unknown name leaves the cursor at its start. Names must fit ScanIdentifier to be reachable:
    // one starting with a digit is refused before this search.
    for (const CCLIEnumValue* value = m_pValuesHead; value != nullptr; value = value->m_pNext) {
        if (NameEquals(value->m_pName, *cursor, end)) {
            out = CCLICallBackArg(value->m_Value);
            *cursor = StepPast(end);
            return true;
        }
    }
    return false;
}

// [SECTION] Commands

CCLICommandRegInfo::CCLICommandRegInfo(const char* name, u32 context, CLICallbackFunc callback,
                                       CCLICommandRegInfo* parent, const char* help)
    : m_pName(name),
      m_pParams(nullptr),
      m_pParentCommand(parent),
      m_pChildren(nullptr),
      m_pNextCommand(nullptr),
      m_pCallbackFunc(callback),
      m_pCallbackFunc2(nullptr),
      m_pHelpString(help),
      m_Context(context) {}

// Each constructor sets one callback field and clears the other, and CopyCommand relies on that. A
// literal nullptr would fit both overloads, so a command without a callback needs a typed null.
// `parent` is just stored; LinkCommand does the linking.
CCLICommandRegInfo::CCLICommandRegInfo(const char* name, u32 context, CLICallbackFunc2 callback,
                                       CCLICommandRegInfo* parent, const char* help)
    : m_pName(name),
      m_pParams(nullptr),
      m_pParentCommand(parent),
      m_pChildren(nullptr),
      m_pNextCommand(nullptr),
      m_pCallbackFunc(nullptr),
      m_pCallbackFunc2(callback),
      m_pHelpString(help),
      m_Context(context) {}

CCLICommandRegInfo::~CCLICommandRegInfo() {
    delete m_pParams;
    // Siblings are released iteratively so a long list cannot exhaust the stack.
    CCLICommandRegInfo* child = m_pChildren;
    // The link is cleared before each delete because the child's own destructor frees its
    // following siblings too; without that, `next` would already be gone. Nesting then grows with
    // the depth of the tree, not with the length of a list.
    while (child != nullptr) {
        CCLICommandRegInfo* next = child->m_pNextCommand;
        child->m_pNextCommand = nullptr;
        delete child;
        child = next;
    }
    // Deleting a record that is still linked takes every later sibling with it.
    // FindAndUnlinkCommand clears m_pNextCommand so that its result can be deleted alone.
    CCLICommandRegInfo* sibling = m_pNextCommand;
    m_pNextCommand = nullptr;
    while (sibling != nullptr) {
        CCLICommandRegInfo* next = sibling->m_pNextCommand;
        sibling->m_pNextCommand = nullptr;
        delete sibling;
        sibling = next;
    }
}

// Takes ownership of `child` in any case, so callers must go on with the returned pointer. The
// parent pointer is not set here: `child` must have been constructed with this record as its
// parent, or its path and its later unlinking go wrong.
CCLICommandRegInfo* CCLICommandRegInfo::LinkCommand(CCLICommandRegInfo* child, bool sorted) {
    if (child == nullptr) {
        return nullptr;
    }
    CCLICommandRegInfo* previous = nullptr;
    CCLICommandRegInfo* at = m_pChildren;
    const char* name = child->m_pName != nullptr ? child->m_pName : "";
    for (; at != nullptr; previous = at, at = at->m_pNextCommand) {
        // A missing name compares as an empty one, so a second nameless child counts as a
        // duplicate.
        const int order = strcasecmp(at->m_pName != nullptr ? at->m_pName : "", name);
        if (order == 0) {
            delete child;
            return at;
        }
        // Stops at the first greater name: "Mem" going between "Log" and "Net" stops at "Net" with
        // `previous` on "Log". This relies on the list being in order already, since a duplicate
        // behind the stopping point is not seen.
        if (sorted && order > 0) {
            break;
        }
    }
    // Whatever followed `child` before is overwritten, so it must arrive as a single record. `at`
    // is null when it goes to the end.
    child->m_pNextCommand = at;
    if (previous != nullptr) {
        previous->m_pNextCommand = child;
    } else {
        m_pChildren = child;
    }
    return child;
}

namespace {

CCLICommandRegInfo* CopyCommand(const CCLICommandRegInfo* source, CCLICommandRegInfo* parent) {
    // The callback field that is set picks the constructor. A record with neither, such as a value
    // command, takes the second branch and passes on a typed null.
    CCLICommandRegInfo* copy =
        source->m_pCallbackFunc2 != nullptr
            ? new ("CLI::CommandRegInfo") CCLICommandRegInfo(source->m_pName, source->m_Context, source->m_pCallbackFunc2,
                                                             parent, source->m_pHelpString)
            : new ("CLI::CommandRegInfo") CCLICommandRegInfo(source->m_pName, source->m_Context, source->m_pCallbackFunc,
                                                             parent, source->m_pHelpString);
    if (copy == nullptr) {
        return nullptr;
    }
    if (source->m_pParams != nullptr) {
        copy->CopyParams(source->m_pParams);
    }
    for (const CCLICommandRegInfo* child = source->m_pChildren; child != nullptr; child = child->m_pNextCommand) {
        // Each child is built with `copy` as its parent, so its full name follows the new place in
        // the tree. Appending unsorted keeps the source's order, and LinkCommand ignores a null
        // from a failed allocation.
        copy->LinkCommand(CopyCommand(child, copy), false);
    }
    return copy;
}

}  // namespace

CCLICommandRegInfo* CCLICommandRegInfo::AddShortcut(const CCLICommandRegInfo* source, bool sorted) {
    if (source == nullptr) {
        return nullptr;
    }
    // The copy is complete before it is linked, so even a record placed under itself does not copy
    // its own copy. If the name is taken, the copy is destroyed and the older record returned.
    return LinkCommand(CopyCommand(source, this), sorted);
}

namespace {

// Gives the constructors of all kinds one function signature, so that a table can hold them.
// Passing `previous` makes the new record link itself at the end of the list.
template <typename Param>
CCLIParamRegInfo* NewParam(CCLICommandRegInfo* command, const char* name, CCLIParamRegInfo* previous, bool optional,
                           const char* help) {
    return new ("CLI::ParamRegInfo") Param(command, name, previous, nullptr, optional, help);
}

using NewParamFunc = CCLIParamRegInfo* (*)(CCLICommandRegInfo*, const char*, CCLIParamRegInfo*, bool, const char*);

// Indexed by ECLIParamType.
constexpr NewParamFunc kNewParam[] = {
    &NewParam<CCLIIntegerParamRegInfo>,    &NewParam<CCLIFloatParamRegInfo>,  &NewParam<CCLIBoolParamRegInfo>,
    &NewParam<CCLIIdentifierParamRegInfo>, &NewParam<CCLIStringParamRegInfo>, &NewParam<CCLIEnumParamRegInfo>,
};
// Ties the table to the enumeration: a new or moved type without a matching entry would otherwise
// create the wrong class or be refused at run time.
static_assert(eParamInteger == 0 && eParamFloat == 1 && eParamBool == 2 && eParamIdentifier == 3 &&
              eParamString == 4 && eParamEnum == 5 && std::size(kNewParam) == 6);

}  // namespace

CCLIParamRegInfo* CCLICommandRegInfo::AddParam(const char* name, ECLIParamType type, bool optional, const char* help) {
    CCLIParamRegInfo* last = m_pParams;
    while (last != nullptr && last->m_pNextParam != nullptr) {
        last = last->m_pNextParam;
    }
    // A negative type turns into a very large index here, so the one comparison below rejects
    // values on both sides of the range.
    const auto index = static_cast<std::size_t>(type);
    if (index >= std::size(kNewParam)) {
        return nullptr;
    }
    CCLIParamRegInfo* param = kNewParam[index](this, name, last, optional, help);
    // Only the first parameter has to be entered as the head; later ones were linked by their
    // constructor through `last`.
    if (param != nullptr && last == nullptr) {
        m_pParams = param;
    }
    return param;
}

CCLIParamRegInfo* CCLICommandRegInfo::CopyParams(const CCLIParamRegInfo* first) {
    CCLIParamRegInfo* last = nullptr;
    for (const CCLIParamRegInfo* param = first; param != nullptr; param = param->m_pNextParam) {
        // Each copy is created for this command, not for the one that owns `first`. The result is
        // null when there was nothing to copy or the last allocation failed.
        last = AddParam(param->m_pName, param->m_Type, param->m_bOptional, param->m_pHelpString);
    }
    return last;
}

CCLICommandRegInfo* CCLICommandRegInfo::FindCommand(const char* name, bool fullPath) {
    if (name == nullptr) {
        return nullptr;
    }
    for (CCLICommandRegInfo* at = this; at != nullptr; at = at->m_pNextCommand) {
        // A nameless record adds no part to a path, so its children are searched with the name
        // unchanged. This lets a search start at a nameless root.
        if (at->m_pName == nullptr) {
            if (at->m_pChildren != nullptr) {
                if (CCLICommandRegInfo* found = at->m_pChildren->FindCommand(name, fullPath)) {
                    return found;
                }
            }
            continue;
        }
        if (!fullPath) {
            // Without a full path the name may sit at any depth: "Dump" finds Mem.Dump. A record
            // is tested before its children, and those before its next sibling.
            if (strcasecmp(at->m_pName, name) == 0) {
                return at;
            }
            if (at->m_pChildren != nullptr) {
                if (CCLICommandRegInfo* found = at->m_pChildren->FindCommand(name, false)) {
                    return found;
                }
            }
            continue;
        }
        // For "Mem.Dump" the record Mem matches 3 characters, name[3] is not the end, and its
        // children are searched for "Dump". A miss below moves on to the next sibling, which
        // matters for "Memory.Dump", where Mem fits as a prefix too.
        const size_t length = std::strlen(at->m_pName);
        if (strncasecmp(at->m_pName, name, length) != 0) {
            continue;
        }
        if (name[length] == '\0') {
            return at;
        }
        // The separator after the name is skipped without a test.
        if (at->m_pChildren != nullptr) {
            if (CCLICommandRegInfo* found = at->m_pChildren->FindCommand(name + length + 1, true)) {
                return found;
            }
        }
    }
    return nullptr;
}

// `previous` must be the sibling in front of this record, or null if this record heads its list,
// because the unlinking depends on it. `name` must not be null. The caller owns the returned
// record.
CCLICommandRegInfo* CCLICommandRegInfo::FindAndUnlinkCommand(const char* name, CCLICommandRegInfo* previous) {
    CCLICommandRegInfo* before = previous;
    for (CCLICommandRegInfo* at = this; at != nullptr; before = at, at = at->m_pNextCommand) {
        // Children come before the record itself, the reverse of FindCommand, so of two equal
        // names on one branch the deeper is taken first.
        if (at->m_pChildren != nullptr) {
            if (CCLICommandRegInfo* found = at->m_pChildren->FindAndUnlinkCommand(name, nullptr)) {
                return found;
            }
        }
        if (at->m_pName != nullptr && strcasecmp(at->m_pName, name) == 0) {
            // With no sibling in front, the record heads its list and the parent's head pointer
            // has to move on instead. A top record without a parent has nothing to repair.
            if (before != nullptr) {
                before->m_pNextCommand = at->m_pNextCommand;
            } else if (at->m_pParentCommand != nullptr && at->m_pParentCommand->m_pChildren == at) {
                at->m_pParentCommand->m_pChildren = at->m_pNextCommand;
            }
            at->m_pNextCommand = nullptr;
            return at;
        }
    }
    return nullptr;
}

bool CCLICommandRegInfo::RemoveCommand(const char* name) {
    if (name == nullptr) {
        return false;
    }
    // Null for `previous` means that this record must be the first of its list. The search
    // includes the record itself, so a matching name can destroy the object the call was made on.
    // The whole subtree of the match goes too.
    CCLICommandRegInfo* found = FindAndUnlinkCommand(name, nullptr);
    delete found;
    return found != nullptr;
}

s32 CCLICommandRegInfo::FormatFullName(char* buffer, s32 size) const {
    if (buffer == nullptr || size <= 0) {
        return 0;
    }
    // The parents write first and each level appends its own name, so the text grows from the root
    // down.
    s32 written = m_pParentCommand != nullptr ? m_pParentCommand->FormatFullName(buffer, size) : 0;
    // The topmost record starts the text, so a chain of nameless records still leaves a
    // terminated, empty string.
    if (m_pParentCommand == nullptr) {
        buffer[0] = '\0';
    }
    if (m_pName == nullptr) {
        return written;
    }
    const int added = std::snprintf(buffer + written, static_cast<size_t>(size - written), written != 0 ? ".%s" : "%s",
                                    m_pName);
    // snprintf returns the length it wanted, not the length it wrote. With size 6, "Mem.Dump"
    // wants 3 + 5 = 8 but holds "Mem.D", so the result is cut to 5 and the next level still has
    // room for a terminator.
    return std::min<s32>(size - 1, written + std::max(0, added));
}

s32 CCLICommandRegInfo::GetNumParams() const {
    s32 count = 0;
    for (const CCLIParamRegInfo* param = m_pParams; param != nullptr; param = param->m_pNextParam) {
        ++count;
    }
    return count;
}

// [SECTION] Parsing

void CCLICommandRegInfo::ConsumeWhiteSpace(const char** cursor) {
    while (IsWhite(**cursor)) {
        ++*cursor;
    }
}

bool CCLICommandRegInfo::ScanCommand(const char* start, const char** end) {
    const char* p = start;
    while (IsLetter(*p) || IsDigit(*p) || *p == '_') {
        ++p;
    }
    *end = p;
    // An empty name passes with `end` equal to `start`, which completion needs for an empty text.
    // `end` is set on failure as well.
    return *p == '\0' || IsWhite(*p) || *p == '.';
}

CCLICommandRegInfo* CCLICommandRegInfo::ResolveCommand(const char* start, const char* end) const {
    if (end - start > kCLIMaxNameLength) {
        return nullptr;
    }
    for (CCLICommandRegInfo* child = m_pChildren; child != nullptr; child = child->m_pNextCommand) {
        if (NameEquals(child->m_pName, start, end)) {
            return child;
        }
    }
    return nullptr;
}

s32 CCLICommandRegInfo::ParseCommand(s32 remaining, const char* text, ICLICommandParserCallback* callback) const {
    const char* p = text;
    ConsumeWhiteSpace(&p);
    const s32 remainingAtName = RemainingAt(remaining, text, p);
    const char* end = nullptr;
    if (!ScanCommand(p, &end)) {
        return callback->OnFailure(this, remainingAtName, p);
    }
    const s32 nameLength = static_cast<s32>(end - p);
    CCLICommandRegInfo* child = ResolveCommand(p, end);
    if (*end == '.') {
        if (child == nullptr) {
            return callback->OnFailure(this, remainingAtName, p);
        }
        // A result of 0 hands the line back up: for "Mem.Dmp" the callback first hears of Mem and
        // "Dmp", then of the record above and "Mem.Dmp". Any other result ends this and becomes 1.
        // With 10 characters left at "Mem.Dump 5", the child gets 10 - 3 - 1 = 6 for "Dump 5".
        if (child->ParseCommand(std::max<s32>(0, remainingAtName - nameLength - 1), end + 1, callback) != 0) {
            return 1;
        }
        return callback->OnFailure(this, remainingAtName, p);
    }
    if (child == nullptr) {
        return callback->OnFailure(this, remainingAtName, p);
    }
    // The 1 stands for the character that ended the name. At the end of the line there is none and
    // StepPast stays put, so the length would reach -1 without the lower bound.
    return callback->OnSuccess(child, std::max<s32>(0, remainingAtName - nameLength - 1), StepPast(end));
}

s32 CCLICommandRegInfo::ParseParams(s32 remaining, const char* text, ICLIParamParserCallback* callback) const {
    std::vector<CCLICallBackArg> args;
    args.reserve(static_cast<size_t>(GetNumParams()));
    const CCLIParamRegInfo* last = nullptr;
    // Until an argument has been read, success reports a null parameter together with the start of
    // the whole text.
    const char* lastText = text;
    s32 lastRemaining = remaining;
    const char* p = text;
    const CCLIParamRegInfo* param = m_pParams;
    for (; param != nullptr; param = param->m_pNextParam) {
        ConsumeWhiteSpace(&p);
        // Parse moves `p`, so `q` keeps the start of the argument for the success report.
        const char* q = p;
        const s32 remainingAtQ = RemainingAt(remaining, text, q);
        const s32 count = static_cast<s32>(args.size());
        if (*q == '\0') {
            // The first optional parameter without text ends the loop, and those behind it are not
            // looked at. Required parameters therefore have to come before optional ones.
            if (param->m_bOptional) {
                break;
            }
            return callback->OnFailure(count, args.data(), param, remainingAtQ, q);
        }
        CCLICallBackArg parsed(static_cast<s32>(0));
        if (!param->Parse(&p, parsed)) {
            return callback->OnFailure(count, args.data(), param, remainingAtQ, p);
        }
        args.push_back(parsed);
        last = param;
        lastText = q;
        lastRemaining = remainingAtQ;
    }
    ConsumeWhiteSpace(&p);
    // Text can be left over only when the loop ran through all parameters, so `param` is null
    // here; that is how the callback can tell surplus arguments from a refused one.
    if (*p != '\0') {
        return callback->OnFailure(static_cast<s32>(args.size()), args.data(), param, RemainingAt(remaining, text, p), p);
    }
    return callback->OnSuccess(static_cast<s32>(args.size()), args.data(), last, lastRemaining, lastText);
}

const CCLICommandRegInfo* CCLICommandRegInfo::FirstChildStartingWith(const char* name, size_t length) const {
    for (const CCLICommandRegInfo* child = m_pChildren; child != nullptr; child = child->m_pNextCommand) {
        if (NameStartsWith(child->m_pName, name, length)) {
            return child;
        }
    }
    return nullptr;
}

s32 CCLICommandRegInfo::GetAutoCompleteMatchCount(const char* text) const {
    const char* end = nullptr;
    if (!ScanCommand(text, &end)) {
        return 0;
    }
    const size_t length = static_cast<size_t>(end - text);
    const bool dotted = *end == '.';
    s32 count = 0;
    // Counts one unbroken run of matching siblings and stops at the first other name, so the list
    // has to be sorted for all matches to be found.
    for (const CCLICommandRegInfo* child = FirstChildStartingWith(text, length);
         child != nullptr && NameStartsWith(child->m_pName, text, length); child = child->m_pNextCommand) {
        if (dotted) {
            // Each part of a dotted text is a prefix of its own: for "M.D", Map with Draw and Mem
            // with Diff and Dump give 1 + 2 = 3.
            count += std::max<s32>(0, child->GetAutoCompleteMatchCount(end + 1));
        } else {
            ++count;
        }
    }
    return count;
}

s32 CCLICommandRegInfo::AutoComplete(const char* text, s32 repeatCount, char* buffer, s32 bufferSize) const {
    if (buffer == nullptr || bufferSize <= 0) {
        return 0;
    }
    const char* end = nullptr;
    if (!ScanCommand(text, &end)) {
        return 0;
    }
    const size_t length = static_cast<size_t>(end - text);
    // Keeps the copy below within `name`, which has room for 255 characters and a terminator.
    if (length > static_cast<size_t>(kCLIMaxNameLength)) {
        return 0;
    }
    // The text may lie in the output buffer: everything read from it is copied before writing.
    char name[kCLIMaxNameLength + 1];
    std::memcpy(name, text, length);
    name[length] = '\0';
    char rest[kCLIMaxNameLength + 1];
    std::snprintf(rest, sizeof rest, "%s", end);
    const bool dotted = rest[0] == '.';

    const CCLICommandRegInfo* first = FirstChildStartingWith(name, length);
    if (first == nullptr) {
        return 0;
    }
    // Has to be counted before the buffer is written, since `text` may lie in it. A total above 0
    // also guarantees that the loops below end.
    const s32 total = GetAutoCompleteMatchCount(text);
    if (total <= 0) {
        return 0;
    }
    s32 n = repeatCount;
    // Brings the count into the range 0 to total. With 3 candidates, -1 becomes 2 and 4 becomes 1;
    // 3 stays, as three steps lead round to the first again.
    while (n < 0) {
        n += total;
    }
    while (n > total) {
        n -= total;
    }
    const auto next = [&](const CCLICommandRegInfo* at) {
        const CCLICommandRegInfo* following = at->m_pNextCommand;
        // Past the last match of the run, the walk starts again at the first.
        return following != nullptr && NameStartsWith(following->m_pName, name, length) ? following : first;
    };
    const CCLICommandRegInfo* chosen = first;
    if (dotted) {
        s32 count = chosen->GetAutoCompleteMatchCount(rest + 1);
        // Steps over whole children, taking off the matches of each, and passes those with none.
        // `n` may end below 0, and the nested call adds its own total: with Map holding 1 match
        // and Mem 2, n = 1 moves to Mem, becomes -1, and there turns into 1, the second match.
        while (n > 0 || count == 0) {
            chosen = next(chosen);
            count = chosen->GetAutoCompleteMatchCount(rest + 1);
            n -= count;
        }
    } else {
        for (; n > 0; --n) {
            chosen = next(chosen);
        }
    }
    // The full path replaces the typed letters, and the saved rest of the line goes behind it: "me
    // 5" becomes "Mem 5".
    const s32 pathLength = chosen->FormatFullName(buffer, bufferSize);
    std::snprintf(buffer + pathLength, static_cast<size_t>(bufferSize - pathLength), "%s", rest);
    // The part after the dot now lies in the buffer and is completed from there by the chosen
    // child, which writes the path anew from the root. If the buffer has no room beyond the path,
    // the result stays as it is.
    if (dotted && pathLength + 1 < bufferSize) {
        return chosen->AutoComplete(buffer + pathLength + 1, n, buffer, bufferSize);
    }
    return 1;
}
