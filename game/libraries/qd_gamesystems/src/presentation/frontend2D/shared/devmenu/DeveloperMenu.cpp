/*
 * Supplies the command walk that the menu calls through two function pointers. ProcessInputs turns
 * held and pressed buttons into moves of pCurrentCommand through the tree, rewrites the console's
 * command line to match, and on select submits that line. BuildCommandLine derives the text from
 * the current command's parents, so the pointer is the only record of the position.
 * InstallDeveloperMenu has to run before the menu can open.
 */
#include "presentation/frontend2D/shared/devmenu/DeveloperMenu.h"

#include <cstring>

#include "input/InputRecords.h"
#include "modules/CLI/CLIRegInfo.h"
#include "modules/CLI/CommandParser.h"
#include "modules/CLI/Console.h"
#include "platform/types.h"
#include "presentation/frontend2D/shared/CLIMenuObject.h"

namespace FE {

namespace {

constexpr u32 kLineSize = 256;
constexpr u32 kRepeatStep = 10;  // the hold's step from which a held button repeats every step
constexpr u32 kAllOnes = 0xFFFFFFFFu;

// Steps each direction has been held (0: released).
u32 gUpHeld = 0;
u32 gDownHeld = 0;

// Fires on the first held step, stays quiet for steps 2 to 9, then fires on every step from 10 on;
// a release starts the count again.
bool Repeats(bool held, u32& count) {
    if (!held) {
        count = 0;
        return false;
    }
    ++count;
    return count == 1 || count >= kRepeatStep;
}

CCLICommandRegInfo* LastSibling(CCLICommandRegInfo* first) {
    while (first != nullptr && first->m_pNextCommand != nullptr) {
        first = first->m_pNextCommand;
    }
    return first;
}

void MoveUp() {
    CCLICommandRegInfo* current = pCurrentCommand;
    if (current == nullptr || current->m_pParentCommand == nullptr) {
        return;
    }
    CCLICommandRegInfo* first = current->m_pParentCommand->m_pChildren;
    if (first == current) {
        // Up from the first sibling wraps to the last; an only child stays where it is.
        pCurrentCommand = LastSibling(first);
        return;
    }
    // Siblings are linked forwards only, so the one before is found by walking from the first; if
    // the current command is not in the list, nothing moves.
    for (CCLICommandRegInfo* node = first; node != nullptr; node = node->m_pNextCommand) {
        if (node->m_pNextCommand == current) {
            pCurrentCommand = node;
            return;
        }
    }
}

void MoveDown() {
    CCLICommandRegInfo* current = pCurrentCommand;
    if (current == nullptr || current->m_pParentCommand == nullptr) {
        return;
    }
    pCurrentCommand = current->m_pNextCommand != nullptr ? current->m_pNextCommand : current->m_pParentCommand->m_pChildren;
}

// Needs a length below the size on entry and keeps it so; text that does not fit is cut, and a
// null text adds nothing.
void Append(char* buffer, u32 size, u32& length, const char* text) {
    while (text != nullptr && *text != '\0' && length + 1 < size) {
        buffer[length++] = *text++;
    }
    buffer[length] = '\0';
}

// Whether the command hangs under the console's registered tree.
bool Registered(const CCLICommandRegInfo* command) {
    const Morwel::Modules::CLI::cCommandParser* parser = Morwel::Modules::CLI::cCommandParser::GetSingletonPtr();
    if (parser == nullptr || parser->m_pRootCommand == nullptr || command == nullptr) {
        return false;
    }
    u32 depth = 0;
    // The depth limit ends the climb even if the parent links form a loop. The root itself counts
    // as registered.
    for (const CCLICommandRegInfo* node = command; node != nullptr && depth < 64; node = node->m_pParentCommand, ++depth) {
        if (node == parser->m_pRootCommand) {
            return true;
        }
    }
    return false;
}

void UpdateCommandLine() {
    char line[kLineSize];
    BuildCommandLine(line, kLineSize);
    if (Morwel::Modules::CLI::cConsole* console = Morwel::Modules::CLI::cConsole::GetSingletonPtr()) {
        // Cleared first because the next call appends to whatever the line already holds.
        console->ClearCommandLine();
        console->AppendStringToCommandLine(line);
    }
}

void ProcessInputs(CLIMenuObject&, const sLocalMenuInput& input) {
    // Both counts are updated before the null test, so a release is noticed even while there is no
    // current command.
    const bool up = Repeats(input.UpState(), gUpHeld);
    const bool down = Repeats(input.DownState(), gDownHeld);
    if (pCurrentCommand == nullptr) {
        return;
    }
    CCLICommandRegInfo* before = pCurrentCommand;
    if (up) {
        MoveUp();
    }
    if (down) {
        MoveDown();
    }
    // The parent must have a name, which keeps the walk from climbing onto the unnamed top of the
    // tree.
    if (input.LeftPressed() && pCurrentCommand->m_pParentCommand != nullptr && pCurrentCommand->m_pParentCommand->m_pName != nullptr) {
        pCurrentCommand = pCurrentCommand->m_pParentCommand;
    }
    if (input.RightPressed() && pCurrentCommand->m_pChildren != nullptr) {
        pCurrentCommand = pCurrentCommand->m_pChildren;
    }
    if (up || down || pCurrentCommand != before) {
        UpdateCommandLine();
    }
    if (input.SelectPressed() && Registered(pCurrentCommand)) {
        if (Morwel::Modules::CLI::cConsole* console = Morwel::Modules::CLI::cConsole::GetSingletonPtr()) {
            // Rebuilt just before entering, so the line submitted is the current command's path
            // whatever the console held before.
            UpdateCommandLine();
            console->OnKeyEnter();
        }
    }
}

// Static storage matters here: the menu keeps only the pointer to this record.
const CLIMenuObject::CommandWalk kWalk = {&ProcessInputs, &UpdateCommandLine};

}  // namespace

void BuildCommandLine(char* buffer, unsigned size) {
    if (buffer == nullptr || size == 0) {
        return;
    }
    buffer[0] = '\0';
    // The path from the current command up; the unnamed top of the tree is not part of it.
    const CCLICommandRegInfo* path[64];
    u32 count = 0;
    for (const CCLICommandRegInfo* node = pCurrentCommand; node != nullptr && count < 64; node = node->m_pParentCommand) {
        if (node->m_pParentCommand == nullptr && node->m_pName == nullptr) {
            break;
        }
        path[count++] = node;
    }
    u32 length = 0;
    // The path was gathered from the command upwards, so it is written backwards. The separator
    // depends on the node that follows it: a, then b with another context, then c with the
    // all-ones context, give "a.b c".
    for (u32 i = count; i-- > 0;) {
        if (i + 1 != count) {
            Append(buffer, size, length, path[i]->m_Context == kAllOnes ? " " : ".");
        }
        Append(buffer, size, length, path[i]->m_pName);
    }
}

void InstallDeveloperMenu() {
    gUpHeld = 0;
    gDownHeld = 0;
    CLIMenuObject::InstallCommandWalk(&kWalk);
}

// The menu tests the pointer before using it, so after removal Activate answers false and a menu
// still open ignores its input.
void RemoveDeveloperMenu() { CLIMenuObject::InstallCommandWalk(nullptr); }

}  // namespace FE
