#pragma once
// The audio services' shared loading buffer: the memory of one stream-buffer slot of the streaming
// system, lent to the sound runtime's asynchronous bank loads. Locking writes the slot into the stream
// system's locked-buffer word, which keeps the streaming system off that buffer; main thread only (the
// file thread reads the word).
#include "DDLayer/SharedBuffer.h"
#include "SAS/SASTypes.h"
#include "platform/types.h"

namespace audio {

class SharedBuffer final : public ISharedBuffer {
public:
    // Takes the slot's memory and size from the stream system and remembers the slot.
    void Set(const SAS::StreamBufferId& slot);

    bool Lock() const override;
    void UnLock() const override;
    bool IsLocked() const override;
    void* GetBuffer() const override { return mpBuffer; }
    u32 GetSize() const override { return mSize; }

    void* mpBuffer = nullptr;
    u32 mSize = 0;
    SAS::StreamBufferId mSlotId;
};

}  // namespace audio
