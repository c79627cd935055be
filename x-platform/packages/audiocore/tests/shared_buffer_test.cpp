// The shared loading buffer locks its stream-buffer slot through the stream system's locked-buffer word.
#include <gtest/gtest.h>

#include "Stream/Stream.h"
#include "services/SharedBuffer.h"

namespace {

TEST(SharedBuffer, LocksItsSlotThroughTheStreamSystem) {
    SAS::Stream& stream = SAS::Stream::msSingleton;
    const s32 saved = stream.mStreamLocked;
    audio::SharedBuffer fresh;
    EXPECT_EQ(fresh.GetBuffer(), nullptr);
    EXPECT_EQ(fresh.GetSize(), 0u);
    EXPECT_EQ(fresh.mSlotId.mStreamIndex, -1);

    audio::SharedBuffer buffer;
    buffer.Set(SAS::StreamBufferId(3));  // no stream system built: no memory behind the slot
    EXPECT_EQ(buffer.GetBuffer(), nullptr);
    EXPECT_EQ(buffer.GetSize(), 0u);
    stream.mStreamLocked = -1;
    EXPECT_FALSE(buffer.IsLocked());
    EXPECT_TRUE(buffer.Lock());
    EXPECT_EQ(stream.mStreamLocked, 3);
    EXPECT_TRUE(buffer.IsLocked());
    // Another slot's lock is not this buffer's.
    stream.mStreamLocked = 4;
    EXPECT_FALSE(buffer.IsLocked());
    buffer.UnLock();
    EXPECT_EQ(stream.mStreamLocked, -1);
    stream.mStreamLocked = saved;
}

}  // namespace
