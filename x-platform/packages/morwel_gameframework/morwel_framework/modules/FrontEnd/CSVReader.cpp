/*
 * Lists loaded CSV tables and hands them out by file name, to be read line by line. While a
 * CSVReader exists, its handler passes "CSV" assets on to the singleton, which keeps pointers to
 * the data and name, so a table can be read only until its asset is unloaded. Callers start
 * ReadLine at position 0 and pass the same variable back until it returns false.
 */
#include "modules/FrontEnd/CSVReader.h"

#include <cstring>

#include "Rill/RillAssetManager.h"

namespace Morwel {

namespace {

class cCSVAssetHandler : public cRillAssetHandler {
public:
    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override {
        if (CSVReader* reader = CSVReader::GetSingletonPtr()) {
            reader->AssetLoad(data, size, id != nullptr ? id->mpFileName : nullptr);
        }
        return true;
    }
    bool DeInit(void* data, u32, const cRillFileIdentifier*) override {
        if (CSVReader* reader = CSVReader::GetSingletonPtr()) {
            reader->AssetUnLoad(data);
        }
        return true;
    }
};

cCSVAssetHandler gCSVAssetHandler;

}  // namespace

CSVReader::CSVReader() { gRillAssetManager.AssetHandlerAdd(&gCSVAssetHandler, "CSV"); }

CSVReader::~CSVReader() { gRillAssetManager.AssetHandlerRemove(&gCSVAssetHandler); }

void CSVReader::AssetLoad(void* data, u32 size, const char* fileName) {
    // Null data is listed with size 0, so ReadLine returns false for it at once.
    mData.push_back(CSV{static_cast<const u8*>(data), data != nullptr ? size : 0, fileName});
}

void CSVReader::AssetUnLoad(void* data) {
    for (auto it = mData.begin(); it != mData.end(); ++it) {
        if (it->mpData == data) {
            mData.erase(it);
            return;
        }
    }
}

bool CSVReader::GetCSV(const char* name, CSV& out) const {
    if (name == nullptr) {
        return false;
    }
    for (const CSV& csv : mData) {
        // Only names with a backslash can match: `data\items.csv` is found as `items.csv`,
        // case-sensitively, and the earliest loaded wins.
        const char* slash = csv.mpFilename != nullptr ? std::strrchr(csv.mpFilename, '\\') : nullptr;
        if (slash != nullptr && std::strcmp(slash + 1, name) == 0) {
            out = csv;
            return true;
        }
    }
    return false;
}

bool CSVReader::ReadLine(const CSV& csv, u32& position, char (&line)[kLineSize]) {
    if (csv.mpData == nullptr || position >= csv.mSize) {
        return false;
    }
    const u8* start = csv.mpData + position;
    const u8* end = csv.mpData + csv.mSize;
    const u8* p = start;
    // Stops on a carriage return, or one byte before a line feed, as the console's reader did.
    while (p < end && *p != 0x0D && !(p + 1 < end && p[1] == 0x0A)) {
        ++p;
    }
    // Text after the last line ending is not returned: with "ab\r\ncd" the first call gives "ab"
    // and position 4, the second gives false.
    if (p == end) {
        return false;
    }
    std::size_t length = static_cast<std::size_t>(p - start);
    if (const void* zero = std::memchr(start, 0, length)) {
        length = static_cast<std::size_t>(static_cast<const u8*>(zero) - start);
    }
    if (length > kLineSize - 1) {
        length = kLineSize - 1;
    }
    std::memcpy(line, start, length);
    line[length] = '\0';
    // A lone carriage return at the very end would step past the table.
    position = static_cast<u32>(p + 2 - csv.mpData);
    if (position > csv.mSize) {
        position = csv.mSize;
    }
    return true;
}

}  // namespace Morwel
