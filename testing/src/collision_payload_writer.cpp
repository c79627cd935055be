/*
 * Turns a clustered mesh or a prop model into collision payload bytes, in one of two forms. The
 * stream writer emits little-endian fields in sequence through Stream, and StreamPayload puts the
 * arena in front. The image writer emits a big-endian block whose inner offsets are worked out
 * before the first byte is written, and Image wraps it in a header and block table. Both read the
 * host-order clusters through ClusterView. The image writer's Mesh and Prop also record in mLayout
 * where the parts of the payload they just returned lie.
 */
#include "testing/collision_payload_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "testing/byte_writer.h"

namespace Testing {

namespace {

// A cluster as ClusteredMeshWriter lays it (host order): head fields and the data area.
struct ClusterView {
    // The head takes 16 bytes, of which the first 13 are read here without a size check, so the
    // vector must hold at least that many. The view keeps a reference, so the vector must also
    // outlive it.
    explicit ClusterView(const std::vector<std::uint8_t>& bytes) : bytes(bytes) {
        std::memcpy(&unitCount, &bytes[0], 2);
        std::memcpy(&unitDataSize, &bytes[2], 2);
        std::memcpy(&unitDataStart, &bytes[4], 2);
        std::memcpy(&normalStart, &bytes[6], 2);
        std::memcpy(&totalSize, &bytes[8], 2);
        vertexCount = bytes[10];
        normalCount = bytes[11];
        mode = bytes[12];
    }
    // A value of the data area; 0 past the cluster's bytes (a damaged head may ask for more).
    template <typename T>
    T At(std::size_t offset) const {
        T value{};
        if (16 + offset + sizeof(T) <= bytes.size()) {
            std::memcpy(&value, &bytes[16 + offset], sizeof(T));
        }
        return value;
    }
    const std::uint8_t* Units() const { return bytes.data() + UnitsStart(); }
    // The unit bytes there are: a damaged head may claim more.
    std::size_t UnitBytes() const { return std::min<std::size_t>(unitDataSize, bytes.size() - UnitsStart()); }
    // unitDataStart counts 16-byte steps from the end of the head: 5 gives 16 + 80 = 96. The cap
    // at the cluster's size keeps the subtraction in UnitBytes from wrapping below zero.
    std::size_t UnitsStart() const { return std::min<std::size_t>(16 + 16 * static_cast<std::size_t>(unitDataStart), bytes.size()); }

    const std::vector<std::uint8_t>& bytes;
    std::uint16_t unitCount, unitDataSize, unitDataStart, normalStart, totalSize;
    std::uint8_t vertexCount, normalCount, mode;
};

// Rounds up to a multiple of 16: 0 stays 0, 1 becomes 16 and 17 becomes 32.
std::uint32_t Align16(std::uint32_t value) { return (value + 15) / 16 * 16; }

// The little-endian stream with its object framing.
class Stream {
public:
    explicit Stream(std::uint32_t formatVersion) : mFormat(formatVersion) {
        // The format version is big-endian although everything after "LTLE" is little-endian.
        mOut.Bytes("BNRY").BE32(formatVersion).Bytes("LTLE");
    }
    Stream& U32(std::uint32_t v) {
        mOut.LE32(v);
        return *this;
    }
    Stream& U16(std::uint32_t v) {
        mOut.LE16(v);
        return *this;
    }
    Stream& U8(std::uint32_t v) {
        mOut.U8(v);
        return *this;
    }
    Stream& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    // Only format 1 has a word in these places. Other formats write nothing, so callers can call
    // this without checking the format.
    Stream& Pointer() { return mFormat == 1 ? U32(0xDEADBEEF) : *this; }
    // A word of 1 leads the three floats, 16 bytes together. Box adds one more such word in front
    // of its two vectors and comes to 36 bytes.
    Stream& Vector(const std::array<float, 3>& v) { return U32(1).F32(v[0]).F32(v[1]).F32(v[2]); }
    Stream& Box(const KDBox& box) {
        U32(1);
        Vector(box.min);
        return Vector(box.max);
    }
    Stream& Bytes(const void* data, std::size_t size) {
        mOut.Bytes(data, size);
        return *this;
    }
    std::vector<std::uint8_t>& Data() { return mOut.Data(); }

private:
    ByteWriter mOut;
    std::uint32_t mFormat;
};

std::vector<std::uint8_t> StreamPayload(std::uint32_t arena, Stream& stream) {
    ByteWriter payload;
    // The arena is its size in big-endian and then that many zero bytes; with size 0 the stream
    // follows the size word directly.
    payload.BE32(arena).Zeros(arena);
    payload.Bytes(stream.Data().data(), stream.Data().size());
    return payload.Data();
}

void BranchNodes(Stream& s, const std::vector<KDBranch>& branches) {
    // The leading 1 is written once for the whole list, even an empty one, and then 36 bytes
    // follow per branch. The list carries no count, so callers write the number of branches
    // earlier.
    s.U32(1);
    for (const KDBranch& b : branches) {
        s.U32(b.parent).U32(b.axis).U32(1).U32(b.content[0]).U32(b.index[0]).U32(b.content[1]).U32(b.index[1]);
        s.F32(b.extents[0]).F32(b.extents[1]);
    }
}

// One Vector3 element per 12 bytes of host floats.
void Vectors(Stream& s, const ClusterView& c, std::size_t offset, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        for (int k = 0; k < 3; ++k) {
            // At gives 0 past the cluster's end, so the stream still holds as many vectors as the
            // head claims and the fields behind them stay in step.
            s.F32(c.At<float>(offset + 12 * i + 4 * k));
        }
    }
}

}  // namespace

// Writes object descriptor, id, mesh fields, tree, cluster offsets and clusters in that order. The
// mesh version decides the shape: 3 and up has a sub-tree per cluster, below that there is a
// single tree, and version 1 also joins vertices and normals.
std::vector<std::uint8_t> CollisionStreamWriter::Mesh(const ClusteredMeshWriter::Mesh& mesh) const {
    const auto clusters = static_cast<std::uint32_t>(mesh.clusters.size());
    const auto branches = static_cast<std::uint32_t>(mesh.branches.size());
    Stream s(mFormatVersion);
    s.U32(kCollisionMesh).U32(1);
    // The object descriptor: version 2 knows sub-trees.
    s.U32(mMeshVersion >= 3 ? 2 : 1).U32(clusters).U32(mesh.ClusterDataSize()).U32(branches).U32(mesh.numUnits).Box(mesh.bbox);
    // This extra word goes with descriptor version 2 only.
    if (mMeshVersion >= 3) {
        s.U32(1);
    }
    s.U32(1);  // "id"
    s.U32(mMeshVersion).U32(1).U32(1);
    // Counts the binary digits of numUnits: 5 gives 3, 8 gives 4 and 0 gives 0.
    std::uint32_t tagBits = 0;
    for (std::uint32_t n = mesh.numUnits; n != 0; n >>= 1) {
        ++tagBits;
    }
    s.U32(tagBits).U32(mesh.numUnits).Box(mesh.bbox);
    s.U32(clusters).U32(clusters).U32(mesh.numUnits).U32(mesh.numUnits).F32(mesh.granularity).U32(0);
    s.U16(0x10).U16(0).U16(0).U8(128).U8(mesh.groupIdSize).U8(mesh.surfaceIdSize);
    s.Pointer();
    if (mMeshVersion >= 3) {
        s.U32(1).Pointer().U32(branches).U32(mesh.numUnits).Box(mesh.bbox);
        BranchNodes(s, mesh.branches);
        s.U32(clusters).Pointer().U32(1);
        for (const ClusteredMeshWriter::Cluster& cluster : mesh.clusters) {
            s.U32(0).U32(cluster.unitCount).Box(cluster.bbox).U32(0).U32(cluster.firstEntry);
        }
    } else {
        // A version 1 tree keeps its box after the nodes.
        const std::uint32_t treeVersion = mMeshVersion == 1 ? 1 : 2;
        s.U32(treeVersion).Pointer().U32(branches).U32(mesh.numUnits);
        if (treeVersion == 2) {
            s.Box(mesh.bbox);
        }
        BranchNodes(s, mesh.branches);
        if (treeVersion == 1) {
            s.Box(mesh.bbox);
        }
    }
    s.Pointer();
    // Offsets follow the image's arrangement, not positions in this stream. They start behind an
    // offset table padded to 16 bytes, so 5 clusters take 20 bytes and the first offset is 32, and
    // each cluster adds its host size. Meshes below version 3 shift them all by mOlderShift.
    std::uint32_t offset = Align16(4 * clusters) + (mMeshVersion < 3 ? mOlderShift : 0);
    for (const ClusteredMeshWriter::Cluster& cluster : mesh.clusters) {
        s.U32(offset);
        offset += static_cast<std::uint32_t>(cluster.bytes.size());
    }
    for (const ClusteredMeshWriter::Cluster& cluster : mesh.clusters) {
        const ClusterView c(cluster.bytes);
        s.U16(c.unitCount).U16(c.unitDataSize).U16(c.unitDataStart).U16(c.normalStart).U16(c.totalSize);
        // The stream has the mode before the two counts, whereas the cluster's own head has it
        // after them.
        s.U8(c.mode).U8(c.vertexCount).U8(c.normalCount);
        // In version 1 an uncompressed cluster holds vertices and normals in one array under a
        // single leading 1, so the separate normal array below is left out.
        const bool joined = c.mode == 0 && mMeshVersion == 1;
        // Mode 1 has three 32-bit words and then three 16-bit values per vertex, which therefore
        // start at byte 12. Mode 2 has three 32-bit words per vertex. Neither has the leading 1 of
        // the float vectors in the last case.
        if (c.mode == 1) {
            for (std::uint32_t i = 0; i < 3; ++i) {
                s.U32(c.At<std::uint32_t>(4 * i));
            }
            for (std::uint32_t i = 0; i < 3u * c.vertexCount; ++i) {
                s.U16(c.At<std::uint16_t>(12 + 2 * i));
            }
        } else if (c.mode == 2) {
            for (std::uint32_t i = 0; i < 3u * c.vertexCount; ++i) {
                s.U32(c.At<std::uint32_t>(4 * i));
            }
        } else {
            s.U32(1);
            Vectors(s, c, 0, c.vertexCount + (joined ? c.normalCount : 0));
        }
        if (!joined) {
            s.U32(1);
            // normalStart counts 16-byte steps within the data area, so 4 means offset 64.
            Vectors(s, c, 16u * c.normalStart, c.normalCount);
        }
        // Unit data is copied byte for byte, without any change of byte order.
        s.Bytes(c.Units(), c.UnitBytes());
    }
    return StreamPayload(mArena, s);
}

std::vector<std::uint8_t> CollisionStreamWriter::Prop(const PropModel& prop) const {
    const auto count = static_cast<std::uint32_t>(prop.volumes.size());
    Stream s(mFormatVersion);
    s.U32(kCollisionProp).U32(1).U32(1).U32(count).U32(1);
    // The same count of binary digits as for a mesh, here over the number of volumes.
    std::uint32_t tagBits = 0;
    for (std::uint32_t n = count; n != 0; n >>= 1) {
        ++tagBits;
    }
    s.U32(1).U32(1).U32(1).U32(tagBits).U32(count).Box(prop.box).Pointer().U32(1);
    for (const PropVolume& v : prop.volumes) {
        s.U32(v.groupId).U32(v.surfaceId).U32(v.flags).F32(v.radius).U32(1);
        for (int row = 0; row < 4; ++row) {
            // The transform goes out as four rows of three floats, each row with its own leading
            // 1.
            s.Vector({v.transform[3 * row], v.transform[3 * row + 1], v.transform[3 * row + 2]});
        }
        s.U32(v.type);
        // What follows the type depends on it: one float for 2, two for 5, three for 3 and 4, an
        // id for 6, and an id and a zero for 8 and 15. Other types end at the type word.
        switch (v.type) {
            case 2:
                s.F32(v.data[0]);
                break;
            case 5:
                s.F32(v.data[0]).F32(v.data[1]);
                break;
            case 3:
            case 4:
                s.F32(v.data[0]).F32(v.data[1]).F32(v.data[2]);
                break;
            case 6:
                s.U32(v.pointerId);
                break;
            case 8:
            case 15:
                s.U32(v.pointerId).U32(0);
                break;
            default:
                break;
        }
    }
    return StreamPayload(mArena, s);
}

std::vector<std::uint8_t> CollisionStreamWriter::Empty() const {
    Stream s(mFormatVersion);
    // An empty object has no descriptor or body; its kind is the last word.
    s.U32(kCollisionEmpty);
    return StreamPayload(mArena, s);
}

namespace {

// The image: header, the block table, block 0 with the kind, block 1 (when there is an object) from
// `object` on.
std::vector<std::uint8_t> Image(std::uint32_t kind, const std::vector<std::uint8_t>& object, std::uint32_t& block1) {
    ByteWriter image;
    // Header, table and block 0 take 16 bytes each, so block 1 starts at 48. The caller gets this
    // back to work out its layout.
    block1 = 48;
    image.BE32(0xB8EF44FE).BE32(1).BE32(block1 + static_cast<std::uint32_t>(object.size())).BE32(16);
    // Without an object the table counts one block, and the second offset is 0.
    image.BE32(object.empty() ? 1 : 2).BE32(32).BE32(object.empty() ? 0 : block1).Zeros(4);
    image.BE32(kind).Zeros(12);
    image.Bytes(object.data(), object.size());
    ByteWriter payload;
    // Eight zero bytes precede the image, which is why the layouts below add 8 to their positions.
    payload.Zeros(8).Bytes(image.Data().data(), image.Size());
    return payload.Data();
}

// Six bare floats, 24 bytes, without the leading words of Stream::Box; the fixed offsets below
// depend on that size.
void PutBox(ByteWriter& w, const KDBox& box) {
    for (float f : box.min) {
        w.FloatBE(f);
    }
    for (float f : box.max) {
        w.FloatBE(f);
    }
}

}  // namespace

std::vector<std::uint8_t> CollisionImageWriter::Mesh(const ClusteredMeshWriter::Mesh& mesh) const {
    const auto clusters = static_cast<std::uint32_t>(mesh.clusters.size());
    const auto branches = static_cast<std::uint32_t>(mesh.branches.size());
    // These offsets must match what is written below: an 84-byte head padded to 96, a 44-byte tree
    // head padded to 48, then 32 bytes per branch and 44 per cluster entry. With 1 branch and 2
    // clusters, branchAt is 144, subAt is 176 and table is Align16(264) = 272.
    const std::uint32_t tree = 96, branchAt = tree + 48, subAt = Align16(branchAt + 32 * branches);
    const std::uint32_t table = Align16(subAt + 44 * clusters);
    const std::uint32_t size = table + Align16(4 * clusters) + mesh.ClusterDataSize();
    std::uint32_t tagBits = 0;
    for (std::uint32_t n = mesh.numUnits; n != 0; n >>= 1) {
        ++tagBits;
    }
    ByteWriter w;
    PutBox(w, mesh.bbox);
    w.BE32(0).BE32(tagBits).BE32(mesh.numUnits).BE32(0);
    w.BE32(tree).BE32(table).FloatBE(mesh.granularity).BE16(0x10).U8(mesh.groupIdSize).U8(mesh.surfaceIdSize);
    w.BE32(clusters).BE32(clusters).BE32(mesh.numUnits).BE32(mesh.numUnits).BE32(size).BE16(0).BE16(0).U8(128).Zeros(3);
    w.Align(16);
    w.BE32(branchAt).BE32(branches).BE32(mesh.numUnits);
    PutBox(w, mesh.bbox);
    w.BE32(clusters).BE32(subAt).Align(16);
    for (const KDBranch& b : mesh.branches) {
        w.BE32(b.parent).BE32(b.axis).BE32(b.content[0]).BE32(b.index[0]).BE32(b.content[1]).BE32(b.index[1]);
        w.FloatBE(b.extents[0]).FloatBE(b.extents[1]);
    }
    w.Align(16);
    for (const ClusteredMeshWriter::Cluster& cluster : mesh.clusters) {
        w.BE32(0xFFFFFFFF).BE32(0).BE32(cluster.unitCount);
        PutBox(w, cluster.bbox);
        w.BE32(0).BE32(cluster.firstEntry);
    }
    w.Align(16);
    // Offsets count from the start of the table itself, so the first one equals the table's padded
    // size.
    std::uint32_t offset = Align16(4 * clusters);
    for (const ClusteredMeshWriter::Cluster& cluster : mesh.clusters) {
        w.BE32(offset);
        offset += static_cast<std::uint32_t>(cluster.bytes.size());
    }
    w.Align(16);
    for (const ClusteredMeshWriter::Cluster& cluster : mesh.clusters) {
        const ClusterView c(cluster.bytes);
        const std::size_t start = w.Size();
        w.BE16(c.unitCount).BE16(c.unitDataSize).BE16(c.unitDataStart).BE16(c.normalStart).BE16(c.totalSize);
        w.U8(c.vertexCount).U8(c.normalCount).U8(c.mode).Zeros(3);
        // Values are moved as whole 32-bit or 16-bit units because each must be turned to
        // big-endian at its own width. Floats pass through as their bit patterns.
        const std::uint32_t words = c.mode == 1 ? 3u : 3u * c.vertexCount;
        for (std::uint32_t i = 0; i < words; ++i) {
            w.BE32(c.At<std::uint32_t>(4 * i));
        }
        for (std::uint32_t i = 0; c.mode == 1 && i < 3u * c.vertexCount; ++i) {
            w.BE16(c.At<std::uint16_t>(12 + 2 * i));
        }
        // Fills with zeros up to the unit data. The std::min makes the count 0, instead of a huge
        // wrapped number, when the writer is already past that point.
        w.Zeros(start + c.UnitsStart() - std::min(w.Size(), start + c.UnitsStart()));
        w.Bytes(c.Units(), c.UnitBytes());
        // Each cluster is filled up to its host size, since the offset table advanced by that size
        // and the next cluster has to start there.
        w.Zeros(start + cluster.bytes.size() - std::min(w.Size(), start + cluster.bytes.size()));
    }
    std::uint32_t block1 = 0;
    std::vector<std::uint8_t> payload = Image(kCollisionMesh, w.Data(), block1);
    // Positions count from the start of the payload. With block1 at 48 the object starts at 56 and
    // the tree at 152. The last entry belongs to props and stays 0 here.
    mLayout = {8, 8 + block1, 8 + block1 + tree, 8 + block1 + branchAt, 8 + block1 + subAt, 8 + block1 + table, 0};
    return payload;
}

std::vector<std::uint8_t> CollisionImageWriter::Prop(const PropModel& prop) const {
    const auto count = static_cast<std::uint32_t>(prop.volumes.size());
    std::uint32_t tagBits = 0;
    for (std::uint32_t n = count; n != 0; n >>= 1) {
        ++tagBits;
    }
    ByteWriter w;
    PutBox(w, prop.box);
    // The fields end at byte 56 and are padded to 64, which is both the offset written here and
    // the one added in mLayout below.
    w.BE32(0).BE32(tagBits).BE32(count).BE32(0).BE32(64).Zeros(12).Align(16);
    for (const PropVolume& v : prop.volumes) {
        for (float f : v.transform) {
            w.FloatBE(f);
        }
        w.BE32(v.type);
        // Types with an id fill up with 8 zero bytes, so these 12 bytes are as long as the three
        // floats of the others and volume records keep one size.
        if (v.type == 6 || v.type == 8 || v.type == 15) {
            w.BE32(v.pointerId).Zeros(8);
        } else {
            w.FloatBE(v.data[0]).FloatBE(v.data[1]).FloatBE(v.data[2]);
        }
        // The radius stands before the ids and flags here, but after them in the stream.
        w.FloatBE(v.radius).BE32(v.groupId).BE32(v.surfaceId).BE32(v.flags);
    }
    std::uint32_t block1 = 0;
    std::vector<std::uint8_t> payload = Image(kCollisionProp, w.Data(), block1);
    mLayout = {8, 8 + block1, 0, 0, 0, 0, 8 + block1 + 64};
    return payload;
}

std::vector<std::uint8_t> CollisionImageWriter::Empty() const {
    std::uint32_t block1 = 0;
    // An empty object yields the image with one block. mLayout keeps whatever an earlier Mesh or
    // Prop set.
    return Image(kCollisionEmpty, {}, block1);
}

std::vector<std::uint8_t> CollisionAsset(std::uint32_t version, const std::vector<std::uint8_t>& payload, const char* tag) {
    ByteWriter asset;
    // Exactly four bytes of the tag are taken, so it must have at least that many.
    asset.Bytes(tag, 4).BE32(version).Bytes(payload.data(), payload.size());
    return asset.Data();
}

}  // namespace Testing
