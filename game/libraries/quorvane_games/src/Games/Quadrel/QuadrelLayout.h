#pragma once
// Prepared racks: layout files of the asset type "QuadrelLayout", one per layout type, 30 layouts each.
// File (5044 bytes): the type name's hash (32 bits, little-endian), then 30 layouts of 168 signed bytes:
// chip types (0 checker, 1 blocker, -1 empty) and colours (0..3, -1 empty), each indexed
// [column 7][row 6][layer 2] as column x 12 + row x 2 + layer. The handler keeps up to five loaded files
// in place; the manager deals layout numbers without repeats and puts a layout onto the rack.
// Main thread only (the asset system calls the handler there too).
#include <deque>

#include "Games/Quadrel/QuadrelChip.h"
#include "Rill/RillAssetManager.h"
#include "platform/types.h"

struct QuadrelLayout {
    static constexpr u32 kEntries = 84;
    static constexpr u32 Index(u32 column, u32 row, u32 layer) { return column * 12 + row * 2 + layer; }

    s8 m_ChipType[kEntries];
    s8 m_ChipColour[kEntries];
};
static_assert(sizeof(QuadrelLayout) == 168);

struct QuadrelLayoutResource {
    static constexpr u32 kLayouts = 30;

    u32 m_HashId;  // machine order once the handler has taken the file
    QuadrelLayout m_Layouts[kLayouts];
};
static_assert(sizeof(QuadrelLayoutResource) == 5044 && offsetof(QuadrelLayoutResource, m_Layouts) == 4);

// FNV-1 of the name with A to Z taken in lower case.
constexpr u32 QuadrelLayoutHash(const char* name) {
    u32 hash = 2166136261u;
    for (; *name != '\0'; ++name) {
        char c = *name;
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
        hash = (hash * 16777619u) ^ static_cast<u32>(static_cast<u8>(c));
    }
    return hash;
}

enum EQuadrelLayoutType : u32 {
    eLayout_HiddenLintu = 0,
    eLayout_PartialBoard = 1,
    eLayout_ChainChallenge = 2,
    eLayout_BoardBlaster = 3,
    eLayout_BlockerHiddenLintu = 4,
    eLayout_NumTypes = 5,
};
extern const char* const kQuadrelLayoutTypeNames[eLayout_NumTypes];

class QuadrelLayoutAssetHandler final : public cRillAssetHandler {
public:
    static constexpr u32 kSlots = 5;
    static constexpr u32 kFileSize = sizeof(QuadrelLayoutResource);

    bool IsType(void*, u32, const cRillFileIdentifier*) override { return true; }
    // A block shorter than a layout file is refused with one diagnostic; a file whose hash is already
    // held, or one past the five slots, is left alone.
    bool Init(void* data, u32 size, const cRillFileIdentifier* id) override;
    bool DeInit(void* data, u32 size, const cRillFileIdentifier* id) override;

    QuadrelLayoutResource* FindResource(u32 hash) const;
    // Null for an unknown hash or a number of 30 or more.
    QuadrelLayout* GetLayout(u32 hash, u32 number) const;

    QuadrelLayoutResource* m_pLayoutResource[kSlots] = {};

    ~QuadrelLayoutAssetHandler() = default;
};

class QuadrelLayoutManager {
public:
    static constexpr u32 kBands = 3;

    struct LayoutShuffleList {
        std::deque<u32> m_RamainingLayouts;
    };
    struct LayoutShuffler {
        void InitShuffle(u32 band);
        u32 GetRandomLayout(u32 band);
        static s32 ShuffleRand(u32 n);

        LayoutShuffleList m_LayoutShuffleList[kBands];
    };

    void Init();
    void DeInit() {}
    u32 GetRandomLayout(u32 type, u32 band);
    QuadrelLayout* GetLayout(u32 type, u32 number) const;
    // Only on an empty rack; the layout's colours turn by the offset (the caller's colour).
    void SetRackToLayout(u32 type, u32 number, u8 colourOffset);
    void AddChipToLayout(u32 type, u32 number, const QuadrelChip* chip);
    void RemoveChipFromLayout(u32 type, u32 number, const QuadrelChip* chip);
    void ClearLayout(u32 type, u32 number);

    LayoutShuffler m_LayoutShuffler[eLayout_NumTypes];
    u32 m_HashId[eLayout_NumTypes] = {};
};
