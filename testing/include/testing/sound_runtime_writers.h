#pragma once
// Writers of the sound-bank runtime's data: category data (type 0x0666, version 14, big-endian, offsets
// from the data's first byte), the "BATH" name table a bank carries in its first patch's user data, and
// the header table of a streamed bank.
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

struct CategorySample {
    std::uint32_t weight = 100;
    std::uint32_t flags = 0;
    std::uint32_t nameHash = 0;
};

struct CategorySound {
    std::uint16_t flags = 0;
    std::vector<CategorySample> samples;
    bool withData = true;  // a sound-data record: weight and ranges
    std::uint32_t weight = 100;
    std::uint16_t minTime = 0, maxTime = 0;
    std::uint8_t minVolume = 100, maxVolume = 100, minPan = 0, maxPan = 0;
    std::int8_t minPitch = 0, maxPitch = 0;
};

struct CategoryEvent {
    std::uint32_t id = 0;
    std::uint32_t priority = 50;
    std::uint16_t flags = 0;
    std::uint8_t instanceLimit = 0;
    std::uint32_t minRetriggerTime = 0, loopFadeinTime = 0, loopFadeoutTime = 0;
    std::uint8_t minDistance = 2, maxDistance = 100, maxDistanceGain = 0, offScreenDuckingVol = 100;
    std::uint8_t minReverb = 0, maxReverb = 0, volume = 100;
    std::vector<CategorySound> sounds;
};

class CategoryDataWriter {
public:
    CategoryDataWriter& Version(std::uint8_t version) { mVersion = version; return *this; }
    CategoryDataWriter& FileType(std::uint16_t type) { mFileType = type; return *this; }
    CategoryDataWriter& BankFlags(std::uint8_t flags) { mFlags = flags; return *this; }
    CategoryDataWriter& BankName(std::string name) { mBankName = std::move(name); mNoName = false; return *this; }
    CategoryDataWriter& NoBankName() { mNoName = true; return *this; }
    CategoryDataWriter& Class(std::uint32_t value) { mClass = value; return *this; }
    CategoryDataWriter& Volume(std::uint32_t value) { mVolume = value; return *this; }
    CategoryDataWriter& Event(const CategoryEvent& event) { mEvents.push_back(event); return *this; }

    // Header, category, the event table, then per event its sound table and per sound its sample table
    // and sound data, and the bank name last.
    std::vector<std::uint8_t> Build() const;

    // Where the last Build put things, for tests that damage them.
    struct Placed {
        std::size_t events = 0;
        std::vector<std::size_t> soundTables;  // per event
        std::vector<std::size_t> sampleTables; // per sound, in event order
        std::size_t name = 0;
    };
    mutable Placed placed;

private:
    std::uint16_t mFileType = 0x0666;
    std::uint8_t mVersion = 14;
    std::uint8_t mFlags = 0;
    std::string mBankName = "banks/sfx";
    bool mNoName = false;
    std::uint32_t mClass = 0;
    std::uint32_t mVolume = 100;
    std::vector<CategoryEvent> mEvents;
};

// "BATH", the count, then the hashes: hash i names the bank's runtime patch i + 2.
std::vector<std::uint8_t> BankNameTable(const std::vector<std::uint32_t>& hashes);

struct StreamingSampleHeader {
    std::int32_t offset = 0;    // the sample's position in the stream file
    std::int32_t lengthMs = 0;
    std::uint32_t nameHash = 0;
};

class StreamingBankHeaderWriter {
public:
    StreamingBankHeaderWriter& Sample(const StreamingSampleHeader& sample) { mSamples.push_back(sample); return *this; }
    // The count written in place of the number of samples (for damaged headers).
    StreamingBankHeaderWriter& Count(std::int32_t count) { mCount = count; mCountSet = true; return *this; }
    std::vector<std::uint8_t> Build() const;

private:
    std::vector<StreamingSampleHeader> mSamples;
    std::int32_t mCount = 0;
    bool mCountSet = false;
};

}  // namespace Testing
