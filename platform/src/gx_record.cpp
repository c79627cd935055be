/*
 * Turns a recorded GPU frame into one block of bytes and back. The writer gathers header, states,
 * vertices, operations and memory blocks in memory and puts them to disk in one go; the reader
 * loads the whole file and hands it to the parser, which walks the same sections in the same
 * order. States and vertices travel as raw structs, so their sizes are stored and compared, while
 * counts and operations are little-endian words. A layout change has to be made in writer and
 * parser together.
 */
#include "platform/gx_record.h"

#include <cstdio>
#include <cstring>
#include <memory>

namespace Platform {

namespace {

constexpr char kMagic[8] = {'Q', 'V', 'G', 'X', 'F', 'R', 'M', '1'};
// Kind, primitive, clear, state, first, count and arg: 28 bytes an operation, in the order both
// writer and parser list them.
constexpr u32 kOpWords = 7;

// Low byte first whatever the host's order: 0x01020304 goes out as 04 03 02 01.
void PutWord(std::vector<u8, HostMemory<u8>>& out, u32 v) {
    for (u32 i = 0; i < 4; ++i) out.push_back(static_cast<u8>(v >> (8 * i)));
}

void PutBytes(std::vector<u8, HostMemory<u8>>& out, const void* data, size_t bytes) {
    const auto* p = static_cast<const u8*>(data);
    out.insert(out.end(), p, p + bytes);
}

// Reads from a block of bytes, never past its end.
class Cursor {
public:
    Cursor(const u8* data, size_t size) : mData(data), mSize(size) {}
    bool Word(u32& v) {
        // mAt never passes mSize, so the subtraction cannot wrap.
        if (mSize - mAt < 4) return false;
        v = u32{mData[mAt]} | u32{mData[mAt + 1]} << 8 | u32{mData[mAt + 2]} << 16 | u32{mData[mAt + 3]} << 24;
        mAt += 4;
        return true;
    }
    // `count` items of `each` bytes, or null when fewer remain.
    const u8* Take(u64 count, u64 each) {
        // Dividing the rest avoids an overflowing product: with 10 bytes left and items of 4, a
        // count of 3 exceeds 2 and is refused. The position then stays where it was.
        if (each != 0 && count > (mSize - mAt) / each) return nullptr;
        const u8* at = mData + mAt;
        mAt += static_cast<size_t>(count * each);
        return at;
    }
    bool AtEnd() const { return mAt == mSize; }

private:
    const u8* mData;
    size_t mSize;
    size_t mAt = 0;
};

bool Fail(std::string* error, const std::string& text) {
    if (error != nullptr) *error = text;
    return false;
}

}  // namespace

bool GxWriteRecordedFrame(const std::string& path, const GxRecordedFrame& frame, std::string* error) {
    std::vector<u8, HostMemory<u8>> out;
    PutBytes(out, kMagic, sizeof kMagic);
    // With the magic, these six words make a header of 32 bytes.
    PutWord(out, sizeof(GxState));
    PutWord(out, sizeof(GxVertex));
    PutWord(out, static_cast<u32>(frame.states.size()));
    PutWord(out, static_cast<u32>(frame.vertices.size()));
    PutWord(out, static_cast<u32>(frame.ops.size()));
    PutWord(out, static_cast<u32>(frame.memory.size()));
    PutBytes(out, frame.states.data(), frame.states.size() * sizeof(GxState));
    PutBytes(out, frame.vertices.data(), frame.vertices.size() * sizeof(GxVertex));
    for (const GxRecordedFrame::Op& op : frame.ops) {
        for (const u32 w : {static_cast<u32>(op.kind), op.primitive, op.clear, op.state, op.first, op.count, op.arg}) PutWord(out, w);
    }
    for (const GxRecordedFrame::Block& block : frame.memory) {
        PutWord(out, block.phys);
        PutWord(out, static_cast<u32>(block.bytes.size()));
        PutBytes(out, block.bytes.data(), block.bytes.size());
    }
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "wb"), &std::fclose);
    if (!file) return Fail(error, path + ": cannot be written");
    // Flushing here brings a late write error to light, since the result of fclose in the deleter
    // is dropped.
    if (std::fwrite(out.data(), 1, out.size(), file.get()) != out.size() || std::fflush(file.get()) != 0) {
        return Fail(error, path + ": not written whole");
    }
    return true;
}

bool GxParseRecordedFrame(const u8* data, size_t size, GxRecordedFrame& frame, std::string* error) {
    // The old contents go first, and a later failure can leave the frame partly filled, so it is
    // usable only after true.
    frame = GxRecordedFrame{};
    Cursor in(data, size);
    const u8* magic = in.Take(1, sizeof kMagic);
    if (magic == nullptr || std::memcmp(magic, kMagic, sizeof kMagic) != 0) return Fail(error, "not a recorded GPU frame");
    u32 stateSize = 0, vertexSize = 0, states = 0, vertices = 0, ops = 0, blocks = 0;
    if (!in.Word(stateSize) || !in.Word(vertexSize) || !in.Word(states) || !in.Word(vertices) || !in.Word(ops) || !in.Word(blocks)) {
        return Fail(error, "a recorded GPU frame cut short in its header");
    }
    if (stateSize != sizeof(GxState) || vertexSize != sizeof(GxVertex)) {
        return Fail(error, "a recorded GPU frame of another build (state or vertex of another size)");
    }
    // The three sections are claimed before any resize, so a huge count in a short file fails here
    // instead of allocating.
    const u8* stateBytes = in.Take(states, sizeof(GxState));
    const u8* vertexBytes = stateBytes != nullptr ? in.Take(vertices, sizeof(GxVertex)) : nullptr;
    const u8* opBytes = vertexBytes != nullptr ? in.Take(ops, 4 * kOpWords) : nullptr;
    if (opBytes == nullptr) return Fail(error, "a recorded GPU frame cut short in its states, vertices or operations");
    frame.states.resize(states);
    std::memcpy(frame.states.data(), stateBytes, size_t{states} * sizeof(GxState));
    frame.vertices.resize(vertices);
    std::memcpy(frame.vertices.data(), vertexBytes, size_t{vertices} * sizeof(GxVertex));
    // This cursor spans exactly the claimed operations, which is why the results of Word can be
    // ignored below.
    Cursor opWords(opBytes, size_t{ops} * 4 * kOpWords);
    frame.ops.resize(ops);
    for (GxRecordedFrame::Op& op : frame.ops) {
        u32 kind = 0;
        opWords.Word(kind), opWords.Word(op.primitive), opWords.Word(op.clear), opWords.Word(op.state);
        opWords.Word(op.first), opWords.Word(op.count), opWords.Word(op.arg);
        if (kind > static_cast<u32>(GxRecordedFrame::Kind::InvalidateTextures)) return Fail(error, "a recorded GPU frame with an unknown operation");
        op.kind = static_cast<GxRecordedFrame::Kind>(kind);
        const bool usesState = op.kind == GxRecordedFrame::Kind::Draw || op.kind == GxRecordedFrame::Kind::CopyTex ||
                               op.kind == GxRecordedFrame::Kind::CopyDisp;
        if (usesState && op.state >= states) return Fail(error, "a recorded GPU frame naming a state it does not hold");
        // Subtracting keeps first + count from wrapping: of 100 vertices, first 90 with count 20
        // fails because 20 > 10.
        if (op.kind == GxRecordedFrame::Kind::Draw && (op.first > vertices || op.count > vertices - op.first)) {
            return Fail(error, "a recorded GPU frame naming vertices it does not hold");
        }
    }
    frame.memory.resize(blocks);
    for (GxRecordedFrame::Block& block : frame.memory) {
        u32 bytes = 0;
        const u8* at = in.Word(block.phys) && in.Word(bytes) ? in.Take(bytes, 1) : nullptr;
        if (at == nullptr) return Fail(error, "a recorded GPU frame cut short in its memory");
        block.bytes.assign(at, at + bytes);
    }
    if (!in.AtEnd()) return Fail(error, "a recorded GPU frame with bytes after its end");
    return true;
}

bool GxReadRecordedFrame(const std::string& path, GxRecordedFrame& frame, std::string* error) {
    std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
    if (!file) return Fail(error, path + ": cannot be read");
    std::vector<u8, HostMemory<u8>> bytes;
    u8 chunk[1 << 16];
    // fread gives 0 both at the end and on an error; ferror tells them apart afterwards.
    for (size_t n; (n = std::fread(chunk, 1, sizeof chunk, file.get())) > 0;) bytes.insert(bytes.end(), chunk, chunk + n);
    if (std::ferror(file.get())) return Fail(error, path + ": cannot be read");
    // Kept locally so that the path can be put in front, even when the caller passes no error
    // string.
    std::string why;
    if (!GxParseRecordedFrame(bytes.data(), bytes.size(), frame, &why)) return Fail(error, path + ": " + why);
    return true;
}

}  // namespace Platform
