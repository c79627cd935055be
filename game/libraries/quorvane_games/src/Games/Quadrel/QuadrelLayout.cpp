/*
 * Keeps loaded layout files in a fixed set of slots and turns them into chips on the rack. The
 * handler takes each file's block in place, keyed by its first word, so pointers from GetLayout
 * lead straight into asset memory and edits change the loaded file itself. The manager's Init must
 * run first: it fills the shuffled lists and hashes the type names, and those hashes find the
 * files. A caller then draws a layout number and passes it to SetRackToLayout, which pulls
 * matching chips from the silos.
 */
#include "Games/Quadrel/QuadrelLayout.h"

#include <cstring>
#include <utility>

#include "Common/PlatformTrace.h"
#include "Games/Quadrel/Quadrel.h"
#include "random_number_manager/RandomNumberManager.h"

// Indexed by EQuadrelLayoutType, so the order must follow the enum. Each name's hash must equal
// the first word of its file; letter case does not matter, but any other change of spelling makes
// the file unfindable.
const char* const kQuadrelLayoutTypeNames[eLayout_NumTypes] = {
    "QuadrelLayoutHiddenLintu", "QuadrelLayoutPartialBoard", "QuadrelLayoutChainChallenge",
    "QuadrelLayoutBoardBlaster", "QuadrelLayoutBlockerHiddenLintu",
};

namespace {

// Reads the word as the machine stores it. Copying the bytes puts no alignment demand on the
// block, which DeInit does not check.
u32 ReadWord(const void* data) {
    u32 word = 0;
    std::memcpy(&word, data, sizeof word);
    return word;
}

// Builds the value byte by byte, so the result is the same on either byte order: 01 02 00 00 gives
// 0x0201.
u32 ReadLittleEndian(const void* data) {
    const auto* bytes = static_cast<const u8*>(data);
    return static_cast<u32>(bytes[0]) | static_cast<u32>(bytes[1]) << 8 | static_cast<u32>(bytes[2]) << 16 |
           static_cast<u32>(bytes[3]) << 24;
}

}  // namespace

// [SECTION] Handler

bool QuadrelLayoutAssetHandler::Init(void* data, u32 size, const cRillFileIdentifier*) {
    // The block is used in place as a QuadrelLayoutResource, so it must be large enough and
    // aligned for that type. A longer block is accepted and its tail ignored.
    if (data == nullptr || size < kFileSize || reinterpret_cast<std::uintptr_t>(data) % alignof(QuadrelLayoutResource) != 0) {
        PlatformTrace("QuadrelLayout: a layout file of %u bytes (%u expected, word-aligned) is refused\n", size, kFileSize);
        return false;
    }
    auto* resource = static_cast<QuadrelLayoutResource*>(data);
    // The same block offered again must be caught before its hash is read: its first word is
    // already in machine order, and decoding it once more would scramble it on a big-endian
    // machine.
    for (QuadrelLayoutResource* held : m_pLayoutResource) {
        if (held == resource) {
            return true;
        }
    }
    const u32 hash = ReadLittleEndian(data);
    for (QuadrelLayoutResource* held : m_pLayoutResource) {
        if (held != nullptr && held->m_HashId == hash) {
            return true;
        }
    }
    for (QuadrelLayoutResource*& slot : m_pLayoutResource) {
        if (slot == nullptr) {
            slot = resource;
            resource->m_HashId = hash;  // the file's little-endian word, now in the machine's order
            return true;
        }
    }
    PlatformTrace("QuadrelLayout: five layout files are held already, one more is ignored\n");
    return true;
}

bool QuadrelLayoutAssetHandler::DeInit(void* data, u32, const cRillFileIdentifier*) {
    if (data == nullptr) {
        return true;
    }
    // Machine order is right here because Init rewrote the word of each file it took.
    const u32 hash = ReadWord(data);
    for (QuadrelLayoutResource*& slot : m_pLayoutResource) {
        if (slot != nullptr && (slot == data || slot->m_HashId == hash)) {
            slot = nullptr;
        }
    }
    return true;
}

QuadrelLayoutResource* QuadrelLayoutAssetHandler::FindResource(u32 hash) const {
    for (QuadrelLayoutResource* held : m_pLayoutResource) {
        if (held != nullptr && held->m_HashId == hash) {
            return held;
        }
    }
    return nullptr;
}

QuadrelLayout* QuadrelLayoutAssetHandler::GetLayout(u32 hash, u32 number) const {
    QuadrelLayoutResource* resource = FindResource(hash);
    return resource != nullptr && number < QuadrelLayoutResource::kLayouts ? &resource->m_Layouts[number] : nullptr;
}

// [SECTION] Manager

s32 QuadrelLayoutManager::LayoutShuffler::ShuffleRand(u32 n) {
    // The result indexes a list of n entries, so it has to stay below n. Without a random manager
    // it is 0.
    RandomNumberManager* random = RandomNumberManager::GetInstance();
    return random != nullptr ? random->Rand(0, static_cast<s32>(n)) : 0;
}

// Refills one band with its ten numbers, band 1 with 10 to 19, and shuffles them. A band of 3 or
// more is treated as band 0.
void QuadrelLayoutManager::LayoutShuffler::InitShuffle(u32 band) {
    const u32 base = band < kBands ? band * 10u : 0u;
    std::deque<u32>& list = m_LayoutShuffleList[band < kBands ? band : 0u].m_RamainingLayouts;
    list.clear();
    for (u32 i = 0; i < 10; ++i) {
        list.push_back(base + i);
    }
    // Each entry swaps with one at or before its own place. If each draw gives 0, band 0 ends as
    // 9, 0, 1, up to 8.
    for (u32 i = 1; i < 10; ++i) {
        const u32 j = static_cast<u32>(ShuffleRand(i + 1));
        std::swap(list[i], list[j]);
    }
}

// Deals from the front and refills only when the band has run out, so ten draws from a fresh list
// give ten different numbers. The first number of a new shuffle can still equal the last of the
// old one.
u32 QuadrelLayoutManager::LayoutShuffler::GetRandomLayout(u32 band) {
    std::deque<u32>& list = m_LayoutShuffleList[band < kBands ? band : 0u].m_RamainingLayouts;
    if (list.empty()) {
        InitShuffle(band);
    }
    const u32 number = list.front();
    list.pop_front();
    return number;
}

void QuadrelLayoutManager::Init() {
    for (LayoutShuffler& shuffler : m_LayoutShuffler) {
        for (u32 band = 0; band < kBands; ++band) {
            shuffler.InitShuffle(band);
        }
    }
    for (u32 type = 0; type < eLayout_NumTypes; ++type) {
        m_HashId[type] = QuadrelLayoutHash(kQuadrelLayoutTypeNames[type]);
    }
}

u32 QuadrelLayoutManager::GetRandomLayout(u32 type, u32 band) {
    return type < eLayout_NumTypes ? m_LayoutShuffler[type].GetRandomLayout(band) : 0u;
}

// Null when no handler exists, the type is out of range, or no file with that type's hash is held,
// so callers have to check.
QuadrelLayout* QuadrelLayoutManager::GetLayout(u32 type, u32 number) const {
    const QuadrelLayoutAssetHandler* handler = Quadrel::m_pLayoutAssetHandler;
    return handler != nullptr && type < eLayout_NumTypes ? handler->GetLayout(m_HashId[type], number) : nullptr;
}

void QuadrelLayoutManager::SetRackToLayout(u32 type, u32 number, u8 colourOffset) {
    Quadrel* game = Quadrel::Get();
    if (game == nullptr || !game->m_Rack.IsRackEmpty()) {
        return;
    }
    const QuadrelLayout* layout = GetLayout(type, number);
    if (layout == nullptr) {
        return;
    }
    PlatformTrace("QuadrelLayout: the rack takes layout %u of type %u\n", number, type);
    QuadrelRack& rack = game->m_Rack;
    for (u32 column = 0; column < QuadrelRack::kColumns; ++column) {
        for (u32 row = 0; row < QuadrelRack::kRows; ++row) {
            for (u32 layer = 0; layer < QuadrelRack::kLayers; ++layer) {
                // Column 3, row 2, layer 1 is entry 3 x 12 + 2 x 2 + 1 = 41.
                const u32 index = QuadrelLayout::Index(column, row, layer);
                const s8 colour = layout->m_ChipColour[index];
                const s8 kind = layout->m_ChipType[index];
                // Only checkers and blockers of the four colours; a blocker is recorded in the front slot.
                if (colour < 0 || colour > 3 || (kind != eChipType_Checker && kind != eChipType_Blocker) ||
                    (kind == eChipType_Blocker && layer == 1)) {
                    continue;
                }
                // A slot the layout fills twice keeps its first chip; no chip is taken for the second.
                if (rack.GetChip(column, row, layer) != nullptr ||
                    (kind == eChipType_Blocker && rack.GetChip(column, row, 1) != nullptr)) {
                    continue;
                }
                // Negative colours were skipped above, so the cast keeps the value. Colour 3 with
                // an offset of 2 becomes 5 modulo 4, which is 1.
                const u32 turned = (static_cast<u32>(colour) + colourOffset) % kQuadrelColours;
                QuadrelChip* chip = kind == eChipType_Blocker ? game->m_ChipManager.PopBlockerFromSilo(turned)
                                                              : game->m_ChipManager.PopCheckerFromSilo(turned);
                if (chip == nullptr) {
                    return;  // out of chips: the rest of the layout stays off the rack
                }
                chip->Hide(false);
                rack.InsertChipDirect(chip, column, row, layer);
            }
        }
    }
}

// Writes the chip's colour and type at the cell its locator names, replacing what the layout had
// there. The rack is not touched.
void QuadrelLayoutManager::AddChipToLayout(u32 type, u32 number, const QuadrelChip* chip) {
    QuadrelLayout* layout = GetLayout(type, number);
    if (layout == nullptr || chip == nullptr || chip->m_Locator.m_Column >= QuadrelRack::kColumns ||
        chip->m_Locator.m_Row >= QuadrelRack::kRows || chip->m_Locator.m_Layer >= QuadrelRack::kLayers) {
        return;
    }
    const u32 index = QuadrelLayout::Index(chip->m_Locator.m_Column, chip->m_Locator.m_Row, chip->m_Locator.m_Layer);
    layout->m_ChipColour[index] = static_cast<s8>(chip->m_Colour);
    layout->m_ChipType[index] = static_cast<s8>(chip->m_Type);
}

// Empties the cell the chip's locator names, without comparing the chip with what is stored.
// Either -1 is enough for SetRackToLayout to skip the entry.
void QuadrelLayoutManager::RemoveChipFromLayout(u32 type, u32 number, const QuadrelChip* chip) {
    QuadrelLayout* layout = GetLayout(type, number);
    if (layout == nullptr || chip == nullptr || chip->m_Locator.m_Column >= QuadrelRack::kColumns ||
        chip->m_Locator.m_Row >= QuadrelRack::kRows || chip->m_Locator.m_Layer >= QuadrelRack::kLayers) {
        return;
    }
    const u32 index = QuadrelLayout::Index(chip->m_Locator.m_Column, chip->m_Locator.m_Row, chip->m_Locator.m_Layer);
    layout->m_ChipColour[index] = -1;
    layout->m_ChipType[index] = -1;
}

void QuadrelLayoutManager::ClearLayout(u32 type, u32 number) {
    QuadrelLayout* layout = GetLayout(type, number);
    if (layout == nullptr) {
        return;
    }
    if (Quadrel* game = Quadrel::Get()) {
        game->m_Rack.EmptyRackQuick();
    }
    // A byte of 0xFF reads as -1 in a signed 8-bit field, so this marks all types and colours
    // empty at once.
    std::memset(layout, 0xFF, sizeof *layout);
}
