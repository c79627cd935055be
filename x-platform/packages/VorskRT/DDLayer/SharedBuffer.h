#pragma once
// A buffer the runtime borrows for one job at a time (the asynchronous bank load): locked while used.
#include "platform/types.h"

namespace audio {

class ISharedBuffer {
public:
    virtual ~ISharedBuffer() = default;
    virtual bool Lock() const = 0;
    virtual void UnLock() const = 0;
    virtual bool IsLocked() const = 0;
    virtual void* GetBuffer() const = 0;
    virtual u32 GetSize() const = 0;
};

}  // namespace audio
