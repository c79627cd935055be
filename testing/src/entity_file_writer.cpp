/*
 * Assembles a big-endian entity file in memory from a chain of calls. The setters just store
 * values, hashes and symbolic pointers, and Build lays everything out front to back. A pointer
 * stays an index into the texts, word arrays or reference slots until those have been placed, and
 * then its word in the field value is patched. Build also records in mLayout where the parts ended
 * up.
 */
#include "testing/entity_file_writer.h"

#include <algorithm>
#include <bit>
#include <cstring>

#include "Common/ELFHASH.h"
#include "testing/byte_writer.h"

namespace Testing {

namespace {

// Most significant byte first: 0x12345678 becomes 12 34 56 78. Field values are kept as finished
// bytes, so Build copies them out without knowing their type.
std::vector<std::uint8_t> Word(std::uint32_t value) {
    return {static_cast<std::uint8_t>(value >> 24), static_cast<std::uint8_t>(value >> 16),
            static_cast<std::uint8_t>(value >> 8), static_cast<std::uint8_t>(value)};
}

}  // namespace

std::uint32_t EntityFileWriter::Hash(const std::string& name) { return ELFHASH::BuildHash(name.c_str()); }

EntityFileWriter::EntityFileWriter(const std::string& typeName) : mTypeHash(Hash(typeName)) {}

EntityFileWriter& EntityFileWriter::Name(const std::string& name) {
    mNamed = true;
    mName = name;
    return *this;
}

// Clears just the flag. Build then writes no name string, leaves the header word at offset 24 zero
// and lists no fixup for it.
EntityFileWriter& EntityFileWriter::Unnamed() {
    mNamed = false;
    return *this;
}

// Replaces the hash that the constructor derived from the type name.
EntityFileWriter& EntityFileWriter::TypeHash(std::uint32_t hash) {
    mTypeHash = hash;
    return *this;
}

// Touches elements 12 to 14 and keeps the rest, so it has to follow any Matrix call, which
// overwrites all sixteen.
EntityFileWriter& EntityFileWriter::Translation(float x, float y, float z) {
    mMatrix[12] = x;
    mMatrix[13] = y;
    mMatrix[14] = z;
    return *this;
}

// The parameter is a reference to an array of exactly sixteen floats, so a shorter array does not
// compile and the copy cannot read past its end.
EntityFileWriter& EntityFileWriter::Matrix(const float (&rows)[16]) {
    std::memcpy(mMatrix, rows, sizeof mMatrix);
    return *this;
}

// The slot's index is its place in the order of these calls. References uses that index as its
// first argument.
EntityFileWriter& EntityFileWriter::Reference(const std::string& entityName) {
    mSlots.push_back(Hash(entityName));
    return *this;
}

EntityFileWriter& EntityFileWriter::U32(const std::string& field, std::uint32_t value) {
    Records().push_back({Hash(field), Word(value), {}});
    return *this;
}

// Stores the bit pattern, not a converted integer: 1.0f goes out as 3F 80 00 00.
EntityFileWriter& EntityFileWriter::Float(const std::string& field, float value) {
    return U32(field, std::bit_cast<std::uint32_t>(value));
}

EntityFileWriter& EntityFileWriter::Floats(const std::string& field, const std::vector<float>& values) {
    std::vector<std::uint32_t> words;
    for (float value : values) {
        words.push_back(std::bit_cast<std::uint32_t>(value));
    }
    return Words(field, words);
}

// Puts the words inline in the field value, with no count and no pointer, unlike WordArray. Three
// values give a 12-byte value, and an empty list gives a field of length zero.
EntityFileWriter& EntityFileWriter::Words(const std::string& field, const std::vector<std::uint32_t>& values) {
    Record record{Hash(field), {}, {}};
    for (std::uint32_t value : values) {
        const std::vector<std::uint8_t> word = Word(value);
        record.value.insert(record.value.end(), word.begin(), word.end());
    }
    Records().push_back(record);
    return *this;
}

EntityFileWriter& EntityFileWriter::Text(const std::string& field, const std::string& text) {
    mTexts.push_back(text);
    // The value is a zero placeholder at offset 0 that Build overwrites with the string's file
    // offset. The index is taken after the push, so it names the text just added.
    Records().push_back({Hash(field), Word(0), {{0, false, static_cast<std::uint32_t>(mTexts.size() - 1), false}}});
    return *this;
}

EntityFileWriter& EntityFileWriter::References(const std::string& field, std::uint32_t first, std::uint32_t count) {
    // The value is eight bytes: the count, then at offset 4 a pointer to slot number first.
    Record record{Hash(field), Word(count), {{4, true, first, false}}};
    const std::vector<std::uint8_t> pointer = Word(0);
    record.value.insert(record.value.end(), pointer.begin(), pointer.end());
    Records().push_back(record);
    return *this;
}

EntityFileWriter& EntityFileWriter::WordArray(const std::string& field, const std::vector<std::uint32_t>& words) {
    mWordArrays.push_back(words);
    Record record{Hash(field), Word(static_cast<std::uint32_t>(words.size())), {}};
    record.pointers.push_back({4, false, static_cast<std::uint32_t>(mWordArrays.size() - 1), true});
    const std::vector<std::uint8_t> pointer = Word(0);
    record.value.insert(record.value.end(), pointer.begin(), pointer.end());
    Records().push_back(record);
    return *this;
}

EntityFileWriter& EntityFileWriter::FloatArray(const std::string& field, const std::vector<float>& values) {
    std::vector<std::uint32_t> words;
    for (float value : values) {
        words.push_back(std::bit_cast<std::uint32_t>(value));
    }
    return WordArray(field, words);
}

// Reuses the float array layout but counts groups of four. Eight floats are first stored with
// count 8, which is then overwritten with 2 while all eight words stay in the array.
EntityFileWriter& EntityFileWriter::Vectors(const std::string& field, const std::vector<float>& xyzw) {
    FloatArray(field, xyzw);
    Record& record = Records().back();
    const std::vector<std::uint8_t> count = Word(static_cast<std::uint32_t>(xyzw.size() / 4));
    std::copy(count.begin(), count.end(), record.value.begin());
    return *this;
}

// Takes the hash and bytes as given and registers no pointer, so nothing in the value is patched
// or listed as a fixup.
EntityFileWriter& EntityFileWriter::Raw(std::uint32_t fieldHash, const std::vector<std::uint8_t>& value) {
    Records().push_back({fieldHash, value, {}});
    return *this;
}

EntityFileWriter& EntityFileWriter::Plugin(const std::string& pluginName, std::uint32_t ordinal) {
    mBlocks.push_back({ordinal, Hash(pluginName), {}});
    return *this;
}

std::vector<std::uint8_t> EntityFileWriter::Build() {
    // Starts from an empty layout, so a second Build does not append to the offsets of the first.
    mLayout = Layout{};
    ByteWriter out;
    // The zeros at offsets 4, 8, 16 and 24 are placeholders for the fixup count, fixup offset,
    // reference offset and name offset, which are known only later.
    out.BE32(kMagic).BE32(0).BE32(0).BE32(static_cast<std::uint32_t>(mSlots.size())).BE32(0).BE32(0);
    out.BE32(0).BE32(mTypeHash);
    for (float value : mMatrix) {
        out.FloatBE(value);
    }
    // Pointer words to patch once the texts and slots have their places: (word offset, pointer).
    std::vector<std::pair<std::size_t, Pointer>> pending;
    // Serves both the top-level and the plugin records, so recordOffsets is one list in file
    // order. Each pointer's offset within its value becomes an absolute file offset here.
    const auto writeRecords = [&](const std::vector<Record>& records) {
        for (const Record& record : records) {
            mLayout.recordOffsets.push_back(out.Size());
            out.BE32(record.hash).BE32(static_cast<std::uint32_t>(record.value.size()));
            const std::size_t value = out.Size();
            out.Bytes(record.value.data(), record.value.size());
            for (const Pointer& pointer : record.pointers) {
                pending.emplace_back(value + pointer.valueOffset, pointer);
            }
        }
    };
    out.BE32(static_cast<std::uint32_t>(mRecords.size()));
    writeRecords(mRecords);
    mLayout.pluginCountOffset = out.Size();
    out.BE32(static_cast<std::uint32_t>(mBlocks.size()));
    for (const Block& block : mBlocks) {
        out.BE32(block.ordinal).BE32(block.hash).BE32(static_cast<std::uint32_t>(block.records.size()));
        writeRecords(block.records);
    }

    std::vector<std::size_t> textOffsets;
    if (mNamed) {
        mLayout.nameOffset = out.Size();
        out.CString(mName);
        out.PatchBE32(24, static_cast<std::uint32_t>(mLayout.nameOffset));
        mLayout.pointerWords.push_back(24);
    }
    for (const std::string& text : mTexts) {
        textOffsets.push_back(out.Size());
        out.CString(text);
    }
    // Strings end at arbitrary offsets, so padding is needed before the word data.
    out.Align(4);
    for (const std::vector<std::uint32_t>& words : mWordArrays) {
        mLayout.wordArrayOffsets.push_back(out.Size());
        for (std::uint32_t word : words) {
            out.BE32(word);
        }
    }
    mLayout.referenceOffset = out.Size();
    // Each slot takes 20 bytes, the hash and 16 zero bytes. The pointer arithmetic below relies on
    // that size: index 2 lies 40 bytes after referenceOffset.
    for (std::uint32_t hash : mSlots) {
        out.BE32(hash).Zeros(16);
    }
    for (const auto& [word, pointer] : pending) {
        const std::size_t target = pointer.toWords       ? mLayout.wordArrayOffsets[pointer.index]
                                   : pointer.toReference ? mLayout.referenceOffset + pointer.index * 20u
                                                         : textOffsets[pointer.index];
        out.PatchBE32(word, static_cast<std::uint32_t>(target));
        mLayout.pointerWords.push_back(word);
    }
    // Has to follow the patch loop, which adds the last entries to pointerWords. The table lists
    // the file offset of each patched pointer word, not its target.
    mLayout.fixupOffset = out.Size();
    for (std::size_t word : mLayout.pointerWords) {
        out.BE32(static_cast<std::uint32_t>(word));
    }
    out.PatchBE32(4, static_cast<std::uint32_t>(mLayout.pointerWords.size()));
    out.PatchBE32(8, static_cast<std::uint32_t>(mLayout.fixupOffset));
    out.PatchBE32(16, static_cast<std::uint32_t>(mLayout.referenceOffset));
    return out.Data();
}

}  // namespace Testing
