#pragma once
// The movie library's host settings: the host fills them in before the first player is made. Every
// buffer of the library (and of the shape-aligned allocator, which shares the movie's memory) is
// taken through AllocMemFunc and returned through FreeMemFunc; both start null.
#include "platform/types.h"

namespace Vidra {

// (tag text, size, 0, 0 or 4, memory direction) -> block, or null when there is no room.
using AllocMemFn = void* (*)(const char* tag, int size, int, int, int direction);
using FreeMemFn = void (*)(void* block);

struct VIDRA_SYSTEM {
    AllocMemFn AllocMemFunc;
    FreeMemFn FreeMemFunc;
    s32 m_DefaultMemDir;       // memory direction of every allocation and of the video shape
    bool m_VideoMemoryLock;    // when set, the shared video shape outlives a playback
};

extern VIDRA_SYSTEM vidra_sys;

}  // namespace Vidra
