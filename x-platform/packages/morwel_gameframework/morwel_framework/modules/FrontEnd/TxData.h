#pragma once
// String tables ("TX" assets) and the lookup of localised texts by name.
//  - A text is named by a short ASCII name hashed with FNV-1 (A-Z folded to lower case, bytes read
//    as signed); the hash is searched in a binary tree stored in the table, used in place.
//  - Up to four tables are loaded at once; lookups search slots 3, 2, 1, 0, so when two tables hold
//    the same name the one in the higher slot answers.
//  - Answers point into the loaded table: valid until the asset system unloads it. A missing text
//    is null; callers supply their own fallback.
//  - Every offset and length read from a table is checked against the table's size; a corrupt
//    node ends that table's search with one diagnostic line.
// Tables come and go on the main thread. The memory-card library's thread reads texts too, through
// CopyLocalizedString only: a lock keeps a table from going (and its text from being turned in place)
// while another thread is inside it.
#include <cstddef>
#include <mutex>

#include "Common/Endian.h"
#include "platform/types.h"

namespace Morwel {

class TxData {
public:
    static constexpr u32 kMagic = 0x20205854u;  // the bytes "  XT"
    static constexpr u32 kVersion = 1;
    static constexpr int kNumResources = 4;
    static constexpr u32 kNoChild = 0xFFFFFFFFu;

    // File layout, offsets from the first byte of the table.
    struct FileHeader {
        Zeph::Endian::BigU32 mMagic;
        Zeph::Endian::BigU32 mVersion;
    };
    // A node: this header, m_Length bytes of big-endian 16-bit text ending with a 0 character,
    // then the left and right child offsets (kNoChild for none), at any byte offset.
    struct NodeHeader {
        Zeph::Endian::BigU32 m_Id;
        Zeph::Endian::BigU32 m_Length;
    };
    struct NodeChildren {
        Zeph::Endian::BigU32 mLeft;
        Zeph::Endian::BigU32 mRight;
    };

    struct TxResource {
        // Sets the slot up for a loaded table; the root stays null when the header is wrong.
        void Init(const char* fileName, void* data, u32 size);
        void Deinit();
        // The text of a name hash in this table, or null.
        const char16_t* FindString(u32 hash) const;

        const char* m_pDebugFilename;  // the file name after its last backslash
        u32 m_FilenameHash;
        u8* m_pData;                   // null: the slot is free
        u8* m_pRootNode;               // null: the table failed the header check
        u32 m_Size;                    // bytes of m_pData
    };

    constexpr TxData() : m_Resources{} {}

    static TxData& GetSingleton();

    // FNV-1 of the text with A-Z folded to lower case; 0 for null.
    static u32 GetLocalizedStringHash(const char* text);
    static u32 GetFilenameHash(const char* text) { return GetLocalizedStringHash(text); }

    // True when a slot holds a table whose file name hashes to `hash`.
    bool Ready(u32 hash) const;
    const char16_t* GetLocalizedString(u32 hash) const;
    // The text of a name hash copied into `out` (cut to capacity - 1 characters, always terminated) while
    // no table can go: the answer outlives the table. False, with `out` empty, when no table holds it.
    bool CopyLocalizedString(u32 hash, char16_t* out, u32 capacity) const;

    // Called by the string-table manager as tables arrive and leave. A fifth table while four are
    // loaded is dropped; unloading data that no slot holds does nothing.
    void OnLoad(void* data, u32 size, const char* fileName);
    void OnUnload(void* data);

    // Tests: every slot free.
    void Reset();

    TxResource m_Resources[kNumResources];

private:
    const char16_t* FindLocked(u32 hash) const;

    mutable std::mutex mLock;
};

static_assert(sizeof(TxData::FileHeader) == 8);
static_assert(sizeof(TxData::NodeHeader) == 8 && offsetof(TxData::NodeHeader, m_Length) == 4);
static_assert(sizeof(TxData::NodeChildren) == 8);

// The one table holder; exists from program start with four free slots.
extern constinit TxData g_TxData;

}  // namespace Morwel
