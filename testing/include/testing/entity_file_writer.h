#pragma once
// Writes entity files (the data of one "Entity" asset; add it to an AssetFileWriter to stream it).
// Every word is big-endian:
//   0 magic 0x66600001 | 4 fix-up count | 8 fix-up table offset | 12 reference count |
//   16 reference table offset | 20 0 | 24 name (pointer word) | 28 type hash | 32 matrix, 16 floats |
//   96 attribute count | 100 attribute records {name hash, size, value}, then the plugin block count and
//   the blocks {ordinal, plugin type hash, record count, records}.
// After the records come the texts, the reference table (20-byte slots, the entity-name hash in the
// first word) and the fix-up table, which lists every pointer word (holding an offset into the file).
// Attribute calls after Plugin() go to that plugin's block.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace Testing {

class EntityFileWriter {
public:
    static constexpr std::uint32_t kMagic = 0x66600001u;

    explicit EntityFileWriter(const std::string& typeName);

    EntityFileWriter& Name(const std::string& name);
    EntityFileWriter& Unnamed();
    EntityFileWriter& TypeHash(std::uint32_t hash);
    EntityFileWriter& Translation(float x, float y, float z);
    EntityFileWriter& Matrix(const float (&rows)[16]);
    // Adds a reference slot naming an entity; returns the writer (slots are numbered from 0).
    EntityFileWriter& Reference(const std::string& entityName);

    EntityFileWriter& U32(const std::string& field, std::uint32_t value);
    EntityFileWriter& Float(const std::string& field, float value);
    EntityFileWriter& Floats(const std::string& field, const std::vector<float>& values);
    // Big-endian words in one value (a resource identifier is four).
    EntityFileWriter& Words(const std::string& field, const std::vector<std::uint32_t>& values);
    // A pointer word to a text of the file.
    EntityFileWriter& Text(const std::string& field, const std::string& text);
    // A count and a pointer word to reference slot `first`.
    EntityFileWriter& References(const std::string& field, std::uint32_t first, std::uint32_t count);
    // A count and a pointer word to that many big-endian words placed after the texts (a word array).
    EntityFileWriter& WordArray(const std::string& field, const std::vector<std::uint32_t>& words);
    EntityFileWriter& FloatArray(const std::string& field, const std::vector<float>& values);
    // A count of vectors and a pointer word to their floats (x, y, z, w each), as a curve field holds them.
    EntityFileWriter& Vectors(const std::string& field, const std::vector<float>& xyzw);
    // Any value bytes under a field-name hash.
    EntityFileWriter& Raw(std::uint32_t fieldHash, const std::vector<std::uint8_t>& value);
    // Later attributes go to the block of that plugin type and ordinal.
    EntityFileWriter& Plugin(const std::string& pluginName, std::uint32_t ordinal);

    std::vector<std::uint8_t> Build();

    // Filled by Build.
    struct Layout {
        std::size_t fixupOffset = 0;
        std::size_t referenceOffset = 0;
        std::size_t pluginCountOffset = 0;
        std::size_t nameOffset = 0;                 // 0: unnamed
        std::vector<std::size_t> wordArrayOffsets;  // each word array, in call order
        std::vector<std::size_t> recordOffsets;     // every attribute record, in file order
        std::vector<std::size_t> pointerWords;      // every fix-up target
    };
    const Layout& GetLayout() const { return mLayout; }

    static std::uint32_t Hash(const std::string& name);

private:
    struct Pointer {
        std::size_t valueOffset;  // of the pointer word within the record's value
        bool toReference;
        std::uint32_t index;      // text index, reference slot or word array
        bool toWords = false;
    };
    struct Record {
        std::uint32_t hash;
        std::vector<std::uint8_t> value;
        std::vector<Pointer> pointers;
    };
    struct Block {
        std::uint32_t ordinal;
        std::uint32_t hash;
        std::vector<Record> records;
    };
    std::vector<Record>& Records() { return mBlocks.empty() ? mRecords : mBlocks.back().records; }

    std::uint32_t mTypeHash;
    bool mNamed = false;
    std::string mName;
    float mMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    std::vector<std::uint32_t> mSlots;
    std::vector<std::string> mTexts;
    std::vector<std::vector<std::uint32_t>> mWordArrays;
    std::vector<Record> mRecords;
    std::vector<Block> mBlocks;
    Layout mLayout;
};

}  // namespace Testing
