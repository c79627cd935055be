/*
 * Serialises babble data into one big-endian block: header, optional bank name, two patch tables,
 * elements, their events and a search tree over element ids. Elements refer to children and events
 * that may be written later, so a first pass assigns the offsets and a second writes the bytes in
 * the same order. The header's offsets are patched last. The offsets of the bank name and of each
 * element are also kept in members, where they can be read after writing.
 */
#include "testing/babble_data_writer.h"

#include "testing/byte_writer.h"

namespace Testing {

namespace {

// Must equal what the element loop in Write puts out. Two alternatives, one child and three words
// without events give 16 + 12 + 4 + 12 = 44. A word list that is present but empty still costs its
// 4-byte count, whereas an empty event list costs nothing.
std::uint32_t ElementSize(const BabbleElement& e) {
    std::uint32_t size = 16 + 4 * static_cast<std::uint32_t>(e.alternatives.size() + e.children.size());
    if (e.words) size += 4 + 4 * static_cast<std::uint32_t>(e.words->size());
    if (!e.events.empty()) size += 4 + 4 * static_cast<std::uint32_t>(e.events.size());
    return size;
}

}  // namespace

std::vector<std::uint8_t> BabbleDataWriter::Write() const {
    ByteWriter out;
    out.BE32(magic).U8(version).Zeros(3);
    out.Zeros(24);  // offsets, patched below
    // All bits set stands for "none" in the offsets of this format.
    std::uint32_t bankOffset = 0xFFFFFFFFu;
    if (bankName) {
        bankOffset = static_cast<std::uint32_t>(out.Size());
        out.CString(*bankName);
        // Spare bytes follow the name's terminating zero, and the alignment comes after them.
        for (std::size_t i = 0; i < spareRoom; ++i) out.U8(spareFill);
        out.Align(4);
    }
    bankNameOffset = bankOffset;
    const auto babbleOffset = static_cast<std::uint32_t>(out.Size());
    // Eight bytes per entry, the last three of them zero.
    for (const BabblePatch& p : patches) out.BE16(p.resetTime).U8(p.weighting).U8(p.priority).U8(p.expireTime).Zeros(3);
    const auto vorskOffset = static_cast<std::uint32_t>(out.Size());
    for (const BabbleVorskPatch& p : vorskPatches) {
        // Nine values and three zeros make 12 bytes per entry, which keeps the elements after them
        // aligned to 4.
        out.U8(p.minDistance).U8(p.maxDistance).U8(p.minVolume).U8(p.maxVolume).U8(p.duckVolume);
        out.U8(static_cast<std::uint8_t>(p.minPitch)).U8(static_cast<std::uint8_t>(p.maxPitch)).U8(p.minReverb).U8(p.maxReverb).Zeros(3);
    }
    // Elements first, then the events of every element, then the index.
    elementOffsets.clear();
    // Offsets are fixed before any element is written, because a child may come later in the list
    // than its parent.
    std::uint32_t at = static_cast<std::uint32_t>(out.Size());
    for (const BabbleElement& e : elements) {
        elementOffsets.push_back(at);
        at += ElementSize(e);
    }
    std::vector<std::vector<std::uint32_t>> eventOffsets;
    for (const BabbleElement& e : elements) {
        eventOffsets.emplace_back();
        for (const BabbleEvent& event : e.events) {
            eventOffsets.back().push_back(at);
            // A 12-byte head and the data rounded up to 4: 5 bytes of data take 12 + 8 = 20. This
            // matches the Align after the data only because events start on a multiple of 4.
            at += 12 + static_cast<std::uint32_t>((event.data.size() + 3) & ~std::size_t{3});
        }
    }
    for (std::size_t i = 0; i < elements.size(); ++i) {
        const BabbleElement& e = elements[i];
        std::uint16_t flags = e.typesAndFlags;
        // These two bits announce the optional lists and are added to whatever flags the caller
        // set.
        if (e.words) flags |= 0x0800;
        if (!e.events.empty()) flags |= 0x1000;
        out.BE32(e.id).BE32(0).BE16(flags).U8(e.speaker).U8(e.listener).U8(e.babblePatch).U8(e.vorskPatch);
        // Both counts are single bytes, so an element can have up to 255 of each.
        out.U8(static_cast<std::uint32_t>(e.alternatives.size())).U8(static_cast<std::uint32_t>(e.children.size()));
        for (const std::uint32_t alt : e.alternatives) out.BE32(alt);
        // A negative index writes "none"; one past the last element makes at() throw.
        for (const int child : e.children) out.BE32(child < 0 ? 0xFFFFFFFFu : elementOffsets.at(static_cast<std::size_t>(child)));
        if (e.words) {
            out.BE32(static_cast<std::uint32_t>(e.words->size()));
            for (const std::uint32_t w : *e.words) out.BE32(w);
        }
        if (!e.events.empty()) {
            out.BE32(static_cast<std::uint32_t>(e.events.size()));
            for (const std::uint32_t offset : eventOffsets[i]) out.BE32(offset);
        }
    }
    for (const BabbleElement& e : elements) {
        for (const BabbleEvent& event : e.events) {
            // The stored size is that of the data without its padding.
            out.BE32(event.fourcc).FloatBE(event.startMs).BE16(event.flags).BE16(static_cast<std::uint32_t>(event.data.size()));
            out.Bytes(event.data.data(), event.data.size()).Align(4);
        }
    }
    // The index: a plain binary search tree, smaller ids left, larger or equal right.
    std::uint32_t indexRoot = 0xFFFFFFFFu;
    if (writeIndex && !elements.empty()) {
        // The insertion order decides the shape of the tree, so a caller can pass an order to get
        // a particular one; by default it is the order of the elements.
        std::vector<int> order = indexOrder.value_or(std::vector<int>{});
        if (!indexOrder) {
            for (std::size_t i = 0; i < elements.size(); ++i) order.push_back(static_cast<int>(i));
        }
        struct Node {
            int element;
            int left = -1;
            int right = -1;
        };
        std::vector<Node> nodes;
        for (const int element : order) {
            nodes.push_back({element});
            const int added = static_cast<int>(nodes.size()) - 1;
            if (added == 0) continue;
            int n = 0;
            for (;;) {
                // Walks down from the root to the first free place. Ids inserted as 5, 3, 8, 5 put
                // 3 left of the root and 8 right of it, and the second 5 goes right and then
                // becomes the left child of 8.
                const bool left = elements[static_cast<std::size_t>(element)].id < elements[static_cast<std::size_t>(nodes[static_cast<std::size_t>(n)].element)].id;
                // This reference into the list stays valid because the new node was added before
                // the walk began.
                int& next = left ? nodes[static_cast<std::size_t>(n)].left : nodes[static_cast<std::size_t>(n)].right;
                if (next < 0) {
                    next = added;
                    break;
                }
                n = next;
            }
        }
        const auto base = static_cast<std::uint32_t>(out.Size());
        indexRoot = base;
        // Nodes are 12 bytes each and stored in insertion order, so the root comes first and a
        // node's number gives its offset.
        auto nodeOffset = [&](int n) { return n < 0 ? 0xFFFFFFFFu : base + 12u * static_cast<std::uint32_t>(n); };
        for (const Node& n : nodes) {
            out.BE32(elementOffsets.at(static_cast<std::size_t>(n.element))).BE32(nodeOffset(n.left)).BE32(nodeOffset(n.right));
        }
    }
    out.PatchBE32(8, bankOffset);
    // A root or index offset set by the caller is written as it is, in place of the computed one.
    // The default root is the first element.
    out.PatchBE32(12, rootOffset ? static_cast<std::uint32_t>(*rootOffset)
                                 : (elements.empty() ? 0xFFFFFFFFu : elementOffsets[0]));
    out.PatchBE32(16, babbleOffset);
    out.PatchBE32(20, vorskOffset);
    out.PatchBE32(24, indexOffset ? static_cast<std::uint32_t>(*indexOffset) : indexRoot);
    return out.Data();
}

}  // namespace Testing
