#pragma once
// The developer menu's command walk. This library is built only with the developer-menu build option
// (off in the release preset) and is never linked into the program; its tests install it.
//  - Up and down move among siblings, wrapping; each acts on the step its button goes down and, while
//    held, again from the tenth step of the hold on, every step. Left goes to a named parent, right to
//    the first child; every move rewrites the console's command line.
//  - Accept runs the line only when it names a command of the registered console tree; the line is
//    built in 256 characters and cut to fit.
namespace FE {

class CLIMenuObject;

// Installs the walk into the menu object.
void InstallDeveloperMenu();
void RemoveDeveloperMenu();
// The command line of the current command, as the walk writes it (null-terminated, cut to `size`).
void BuildCommandLine(char* buffer, unsigned size);

}  // namespace FE
