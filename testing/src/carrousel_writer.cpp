/*
 * Turns carrousel slots held in memory into a big-endian byte image, where the lists of slots,
 * streams and ids nest and each follows its own 32-bit count.
 */
#include "testing/carrousel_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

namespace {

// The 16-bit length counts the terminator too, so "abc" is preceded by 4.
void Text(ByteWriter& out, const std::string& text) {
    out.BE16(static_cast<std::uint32_t>(text.size() + 1)).CString(text);
}

}  // namespace

CarrouselWriter& CarrouselWriter::Slot(const std::string& stream, const std::string& path, std::vector<std::uint32_t> ids) {
    slots.push_back({{{stream, path, std::move(ids)}}});
    return *this;
}

std::vector<std::uint8_t> CarrouselWriter::Write() const {
    ByteWriter out;
    out.Bytes("RRAC").U8(version).U8(flags).Zeros(2);
    Text(out, name);
    Text(out, parentStream);
    // A preset slotCount replaces the real number, so the count can disagree with the slots that
    // follow.
    out.BE32(slotCount.value_or(static_cast<std::uint32_t>(slots.size())));
    for (const CarrouselSlotEntry& slot : slots) {
        out.BE32(static_cast<std::uint32_t>(slot.streams.size()));
        for (const CarrouselStreamEntry& stream : slot.streams) {
            Text(out, stream.name);
            Text(out, stream.path);
            out.BE32(static_cast<std::uint32_t>(stream.ids.size()));
            for (const std::uint32_t id : stream.ids) out.BE32(id);
        }
    }
    out.BE32(0);
    return out.Data();
}

}  // namespace Testing
