/*
 * Serialises sound bank test data into big-endian byte blocks. The category builder writes its
 * records in order with zero offsets and patches each offset once the table it points at has a
 * position, noting the positions in placed. The other two builders emit a count followed by flat
 * records.
 */
#include "testing/sound_runtime_writers.h"

#include "testing/byte_writer.h"

namespace Testing {

std::vector<std::uint8_t> CategoryDataWriter::Build() const {
    // Every build starts the position record afresh, so a second call does not add to the tables
    // of the first.
    placed = Placed{};
    ByteWriter w;
    w.BE16(mFileType).U8(mVersion).U8(mFlags).BE32(0);              // name offset patched below
    w.BE32(static_cast<std::uint32_t>(mEvents.size())).BE32(0).BE32(mClass).BE32(mVolume);
    placed.events = w.Size();
    // Zero marks an absent table, here and in the offset word that then stays unpatched.
    if (mEvents.empty()) placed.events = 0;
    for (const CategoryEvent& e : mEvents) {
        w.BE32(e.id).BE32(static_cast<std::uint32_t>(e.sounds.size())).BE32(e.priority).BE32(0);
        w.BE16(e.flags).U8(0).U8(e.instanceLimit).BE32(0).BE32(0);
        w.BE32(e.minRetriggerTime).BE32(e.loopFadeinTime).BE32(e.loopFadeoutTime);
        w.U8(e.minDistance).U8(e.maxDistance).U8(e.maxDistanceGain).U8(e.offScreenDuckingVol);
        w.U8(e.minReverb).U8(e.maxReverb).U8(e.volume).U8(0);
    }
    if (!mEvents.empty()) w.PatchBE32(12, static_cast<std::uint32_t>(placed.events));
    for (std::size_t ei = 0; ei < mEvents.size(); ++ei) {
        const CategoryEvent& e = mEvents[ei];
        const std::size_t table = w.Size();
        placed.soundTables.push_back(e.sounds.empty() ? 0 : table);
        // An event record is 48 bytes with its sound table offset at byte 12, and the events start
        // at byte 24, so the second event's offset lies at 24 + 48 + 12 = 84.
        if (!e.sounds.empty()) w.PatchBE32(placed.events + 48 * ei + 12, static_cast<std::uint32_t>(table));
        // All 12-byte sound records of an event come before any samples, so the loop below can
        // patch entry si by its index.
        for (const CategorySound& s : e.sounds) {
            w.BE32(0).BE16(s.flags).BE16(static_cast<std::uint32_t>(s.samples.size())).BE32(0);
        }
        for (std::size_t si = 0; si < e.sounds.size(); ++si) {
            const CategorySound& s = e.sounds[si];
            const std::size_t samples = w.Size();
            // One entry per sound across all events in order, not restarted for each event.
            placed.sampleTables.push_back(s.samples.empty() ? 0 : samples);
            if (!s.samples.empty()) w.PatchBE32(table + 12 * si, static_cast<std::uint32_t>(samples));
            for (const CategorySample& n : s.samples) w.BE32(n.weight).BE32(n.flags).BE16(0).BE16(0).BE32(n.nameHash);
            if (s.withData) {
                w.PatchBE32(table + 12 * si + 8, static_cast<std::uint32_t>(w.Size()));
                w.BE32(s.weight).BE16(s.minTime).BE16(s.maxTime).U8(s.minVolume).U8(s.maxVolume);
                w.U8(s.minPan).U8(s.maxPan).U8(static_cast<std::uint8_t>(s.minPitch)).U8(static_cast<std::uint8_t>(s.maxPitch));
                w.BE16(0);
            }
        }
    }
    if (!mNoName) {
        placed.name = w.Size();
        w.PatchBE32(4, static_cast<std::uint32_t>(placed.name));
        w.CString(mBankName);
    }
    w.Align(4);
    return w.Data();
}

std::vector<std::uint8_t> BankNameTable(const std::vector<std::uint32_t>& hashes) {
    ByteWriter w;
    w.Bytes("BATH").BE32(static_cast<std::uint32_t>(hashes.size()));
    for (std::uint32_t h : hashes) w.BE32(h);
    return w.Data();
}

std::vector<std::uint8_t> StreamingBankHeaderWriter::Build() const {
    ByteWriter w;
    // A set count replaces the real number of samples, so the header can disagree with the records
    // that follow.
    w.BE32(static_cast<std::uint32_t>(mCountSet ? mCount : static_cast<std::int32_t>(mSamples.size())));
    for (const StreamingSampleHeader& s : mSamples) {
        w.BE32(static_cast<std::uint32_t>(s.offset)).BE32(static_cast<std::uint32_t>(s.lengthMs)).BE32(s.nameHash);
    }
    return w.Data();
}

}  // namespace Testing
