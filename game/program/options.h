#pragma once
// The program's command line, checked before start-up: every option the system reads is listed once
// here (kOptions in options.cpp), so a misspelt or unknown option, a stray word and a value given to an
// option that takes none stop the program by name instead of being ignored.
#include <string>
#include <vector>

namespace Quorvane::Program {

// True when the arguments ask for the usage text (--help, -help or -h anywhere).
bool WantsHelp(int argc, char** argv);
// The usage text: the settings (the platform's table) and the options, with what each does.
std::string HelpText();
// One line per argument the program cannot use, e.g. "-nofm: unknown option; did you mean -nofmv?".
std::vector<std::string> OptionProblems(int argc, char** argv);

}  // namespace Quorvane::Program
