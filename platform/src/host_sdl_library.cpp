// SDL2 loaded by name when the window first opens.
#include <dlfcn.h>

#include "host_sdl.h"

namespace Platform::HostDetail {

namespace {

// The library's run-time name, the one its development files link against.
constexpr const char* kSdlLibrary = "libSDL2-2.0.so.0";

struct Loaded {
    SdlCalls calls;
    std::string problem;  // empty once every call is found
};

Loaded Load() {
    Loaded loaded;
    // Never closed: SDL's threads and its hooks in other libraries outlive any one window.
    void* library = dlopen(kSdlLibrary, RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr) {
        const char* why = dlerror();
        loaded.problem = std::string("SDL2 cannot be loaded (") + (why != nullptr ? why : kSdlLibrary) + ")";
        return loaded;
    }
#define QUORVANE_SDL_FIND(name)                                                                                   \
    loaded.calls.name = reinterpret_cast<decltype(loaded.calls.name)>(dlsym(library, "SDL_" #name));            \
    if (loaded.calls.name == nullptr && loaded.problem.empty()) {                                                 \
        loaded.problem = std::string("SDL2 cannot be loaded (") + kSdlLibrary + " has no SDL_" #name ")";       \
    }
    QUORVANE_SDL_CALLS(QUORVANE_SDL_FIND)
#undef QUORVANE_SDL_FIND
    return loaded;
}

const Loaded& TheLibrary() {
    static const Loaded loaded = Load();
    return loaded;
}

}  // namespace

bool LoadSdl(std::string& problem) {
    const Loaded& loaded = TheLibrary();
    problem = loaded.problem;
    return loaded.problem.empty();
}

const SdlCalls& Sdl() { return TheLibrary().calls; }

}  // namespace Platform::HostDetail
