// quorvane-testdisc <folder>: writes the test disc, the disc of our own the program boots by default.
#include <cstdio>
#include <cstring>
#include <string>

#include "testing/test_disc.h"

namespace {

constexpr const char* kUsage = "usage: quorvane-testdisc <folder>\n";

}  // namespace

int main(int argc, char** argv) {
    const char* folder = argc == 2 ? argv[1] : nullptr;
    if (folder != nullptr && (std::strcmp(folder, "--help") == 0 || std::strcmp(folder, "-h") == 0)) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    // An option is never taken for the folder to write: a mistyped one would leave a disc in a folder of its name.
    if (folder != nullptr && folder[0] == '-') {
        std::fprintf(stderr, "quorvane-testdisc: unknown option \"%s\" (write a folder of that name as \"./%s\")\n", folder,
                     folder);
        folder = nullptr;
    }
    if (folder == nullptr || folder[0] == '\0') {
        std::fputs(kUsage, stderr);
        return 2;
    }
    std::string error;
    if (!Testing::TestDisc::Write(folder, {}, &error)) {
        std::fprintf(stderr, "quorvane-testdisc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
