// quorvane-testdisc <folder>: writes the test disc, the disc of our own the program boots by default.
#include <cstdio>
#include <string>

#include "testing/test_disc.h"

int main(int argc, char** argv) {
    if (argc != 2 || argv[1][0] == '\0') {
        std::fprintf(stderr, "usage: quorvane-testdisc <folder>\n");
        return 2;
    }
    std::string error;
    if (!Testing::TestDisc::Write(argv[1], {}, &error)) {
        std::fprintf(stderr, "quorvane-testdisc: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
