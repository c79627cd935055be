/*
 * Binds to one slot of the stream system and marks it locked through a single index in its
 * singleton, so Set comes first and a later lock replaces an earlier one.
 */
#include "services/SharedBuffer.h"

#include "Stream/Stream.h"

namespace audio {

void SharedBuffer::Set(const SAS::StreamBufferId& slot) {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    mpBuffer = stream.GetpBuffer(slot);
    mSize = stream.GetBufferSize(slot);
    mSlotId = slot;
}

bool SharedBuffer::Lock() const {
    SAS::Stream::msSingleton.mStreamLocked = mSlotId.mStreamIndex;
    return true;
}

void SharedBuffer::UnLock() const { SAS::Stream::msSingleton.mStreamLocked = -1; }

bool SharedBuffer::IsLocked() const { return SAS::Stream::msSingleton.mStreamLocked == mSlotId.mStreamIndex; }

}  // namespace audio
