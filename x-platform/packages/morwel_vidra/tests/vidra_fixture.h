#pragma once
// The movie library's host for tests: AllocMemFunc and FreeMemFunc over one console heap (so blocks
// have console addresses, as the program's do), the graph allocator for the shared video shape over
// the same heap, and a recording abort handler that returns.
#include <string>

#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace VidraTest {

void* ConsoleAlloc(u32 size);
void ConsoleFree(void* block);
// Live blocks taken through AllocMemFunc.
int LiveHostBlocks();

// Installs the host (and the graph allocator) for one test and takes them down again.
class Host {
public:
    Host();
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;
};

// The last abort message, "" when none came since the last Take.
std::string TakeAbortMessage();

}  // namespace VidraTest
