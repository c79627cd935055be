#pragma once
// The party game's save user header as it lies in front of the profile data: 56 big-endian bytes.
// Version, the nine clock values (year, month, day of week, day, hour, minute, second, milliseconds,
// microseconds), the damaged flag and three zero bytes, location id, chapter id, completion.
#include <array>
#include <cstdint>
#include <vector>

namespace Testing {

class ProfileHeaderWriter {
public:
    static constexpr std::size_t kSize = 56;

    ProfileHeaderWriter& Version(std::int32_t value) { mVersion = value; return *this; }
    // Year, month, day of week, day, hour, minute, second, milliseconds, microseconds.
    ProfileHeaderWriter& Clock(std::array<std::int32_t, 9> values) { mClock = values; return *this; }
    ProfileHeaderWriter& Damaged(bool value) { mDamaged = value; return *this; }
    ProfileHeaderWriter& Location(std::int32_t value) { mLocation = value; return *this; }
    ProfileHeaderWriter& Chapter(std::int32_t value) { mChapter = value; return *this; }
    ProfileHeaderWriter& Completion(std::int32_t value) { mCompletion = value; return *this; }

    std::vector<std::uint8_t> Bytes() const;

private:
    std::int32_t mVersion = 2;
    std::array<std::int32_t, 9> mClock = {};
    bool mDamaged = false;
    std::int32_t mLocation = 0;
    std::int32_t mChapter = 0;
    std::int32_t mCompletion = 0;
};

}  // namespace Testing
