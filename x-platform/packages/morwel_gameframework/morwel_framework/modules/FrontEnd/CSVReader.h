#pragma once
// Tables of values ("CSV" assets): the reader keeps every loaded table by file name and hands a
// table to whoever asks by name; the asker reads it line by line and splits the fields itself.
//  - Table text: 8-bit lines each ended by carriage return and line feed; text after the last line
//    end is not returned. Lines longer than 511 characters are cut to 511.
//  - Tables are used in place: a CSV copy must not be read after its asset is unloaded.
// Main thread only.
#include <list>

#include "Common/Singleton.h"
#include "platform/types.h"

namespace Morwel {

class CSVReader : public Singleton<CSVReader> {
public:
    static constexpr u32 kLineSize = 512;  // 511 characters and a terminator

    struct CSV {
        const u8* mpData;        // the table's bytes, not terminated
        u32 mSize;
        const char* mpFilename;  // a backslash-separated path
    };

    // Becomes the instance and registers the "CSV" handler.
    CSVReader();
    ~CSVReader() override;

    void AssetLoad(void* data, u32 size, const char* fileName);
    // Forgets the first table holding `data`; other data is ignored.
    void AssetUnLoad(void* data);

    // The first table, in load order, whose file name after its last backslash equals `name`
    // (letter case counts). False, leaving `out` alone, when there is none.
    bool GetCSV(const char* name, CSV& out) const;

    // Reads the line starting at byte `position` into `line`, without its line end, and moves
    // `position` to the next line. False, changing nothing, when no complete line remains.
    static bool ReadLine(const CSV& csv, u32& position, char (&line)[kLineSize]);

private:
    std::list<CSV> mData;
};

}  // namespace Morwel
