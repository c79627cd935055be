/*
 * Holds loaded string tables in a fixed set of slots and finds a text by the hash of its name.
 * OnLoad checks a table's header and OnUnload frees its slot; a lookup goes through the slots and
 * walks each table's binary tree inside the asset's own memory. One mutex covers the slots and the
 * table bytes, because even a lookup may rewrite text in place.
 */
#include "modules/FrontEnd/TxData.h"

#include <cstdint>
#include <cstring>

#include "Common/PlatformTrace.h"

namespace Morwel {

// Constant initialisation makes the object usable before any constructor of another global runs.
constinit TxData g_TxData;

namespace {

// Set in a node's length word once its text has been turned to host order.
constexpr u32 kConvertedBit = 0x80000000u;

const char* AfterLastBackslash(const char* fileName) {
    if (fileName == nullptr) {
        return nullptr;
    }
    const char* slash = std::strrchr(fileName, '\\');
    return slash != nullptr ? slash + 1 : fileName;
}

}  // namespace

TxData& TxData::GetSingleton() { return g_TxData; }

// This is 32-bit FNV-1 with A to Z folded to lower case: "A" and "a" both give 0x050C5D7E. Bytes
// are taken as signed, so 0xE9 enters as 0xFFFFFFE9 and changes the upper bits too; the table's
// ids depend on that.
u32 TxData::GetLocalizedStringHash(const char* text) {
    if (text == nullptr) {
        return 0;
    }
    u32 h = 0x811C9DC5u;
    for (; *text != '\0'; ++text) {
        s32 c = static_cast<std::int8_t>(*text);
        if (c >= 'A' && c <= 'Z') {
            c += 32;
        }
        h = (h * 16777619u) ^ static_cast<u32>(c);
    }
    return h;
}

void TxData::TxResource::Init(const char* fileName, void* data, u32 size) {
    m_pDebugFilename = AfterLastBackslash(fileName);
    m_FilenameHash = GetLocalizedStringHash(m_pDebugFilename);
    m_pData = static_cast<u8*>(data);
    m_Size = size;
    m_pRootNode = nullptr;
    FileHeader header;
    // On a bad header the slot keeps its data pointer, so OnUnload can still match it, but the
    // null root makes FindString return nothing.
    if (!Zeph::Endian::Read(data, size, 0, header) || header.mMagic != kMagic || header.mVersion != kVersion) {
        PlatformTrace("TxData::OnLoad - WARNING %s is not a string table\n",
                      m_pDebugFilename != nullptr ? m_pDebugFilename : "(unnamed)");
        return;
    }
    m_pRootNode = m_pData + sizeof(FileHeader);
}

// The name hash stays behind, which is harmless because Ready tests m_pData first.
void TxData::TxResource::Deinit() {
    m_pData = nullptr;
    m_pRootNode = nullptr;
    m_Size = 0;
}

// The tree is walked in place: each step checks the node against the table and against the id
// range its ancestors allow, so a corrupt or cyclic tree ends the search instead of looping.
const char16_t* TxData::TxResource::FindString(u32 hash) const {
    if (m_pData == nullptr || m_pRootNode == nullptr) {
        return nullptr;
    }
    u32 offset = static_cast<u32>(m_pRootNode - m_pData);
    // The bounds are 64-bit so that ids 0 and 0xFFFFFFFF both fit strictly between them.
    s64 low = -1;                  // ids allowed at this node lie strictly between low and high
    s64 high = s64{1} << 32;
    for (;;) {
        NodeHeader header;
        if (!Zeph::Endian::Read(m_pData, m_Size, offset, header)) {
            break;
        }
        const u32 id = header.m_Id;
        const u32 lengthWord = header.m_Length;
        const u32 length = lengthWord & ~kConvertedBit;
        // Subtracting from the table size avoids overflow: with 52 bytes left, a length of
        // 0x7FFFFFFF is refused, where adding it to the offset could wrap. The space for the child
        // links after the text is checked here as well.
        if (length > m_Size - offset - sizeof(NodeHeader) ||
            m_Size - offset - sizeof(NodeHeader) - length < sizeof(NodeChildren) || id <= low || id >= high) {
            break;
        }
        u8* text = m_pData + offset + sizeof(NodeHeader);
        if (id == hash) {
            u32 units = length / 2;
            u32 end = 0;
            // A zero unit looks the same in either byte order, so this scan works before and after
            // conversion.
            while (end < units && (text[2 * end] != 0 || text[2 * end + 1] != 0)) {
                ++end;
            }
            // Text without a terminator inside its length, or at an odd address, counts as
            // corrupt.
            if (end == units || reinterpret_cast<std::uintptr_t>(text) % alignof(char16_t) != 0) {
                break;
            }
            if ((lengthWord & kConvertedBit) == 0) {
                // The table keeps big-endian text; it is turned to host order once, in place.
                for (u32 i = 0; i < end; ++i) {
                    const char16_t unit = static_cast<char16_t>(Zeph::Endian::big_get(text + 2 * i, 2));
                    std::memcpy(text + 2 * i, &unit, sizeof unit);
                }
                // Length 12 is stored back as 0x8000000C. Without the mark, a second lookup would
                // swap the text again on a little-endian machine.
                Zeph::Endian::big_put(m_pData + offset + 4, lengthWord | kConvertedBit, 4);
            }
            return reinterpret_cast<const char16_t*>(text);
        }
        NodeChildren children;
        Zeph::Endian::Read(m_pData, m_Size, offset + sizeof(NodeHeader) + length, children);
        // Going left from id 100 lowers the upper bound to 100, so a link back to that node fails
        // the range check. Child links are offsets from the start of the table.
        const u32 child = hash < id ? u32{children.mLeft} : u32{children.mRight};
        if (child == kNoChild) {
            return nullptr;
        }
        (hash < id ? high : low) = id;
        offset = child;
    }
    PlatformTrace("TxData::GetLocalizedString - WARNING corrupt string table %s\n",
                  m_pDebugFilename != nullptr ? m_pDebugFilename : "(unnamed)");
    return nullptr;
}

bool TxData::Ready(u32 hash) const {
    const std::lock_guard<std::mutex> hold(mLock);
    for (const TxResource& resource : m_Resources) {
        if (resource.m_pData != nullptr && resource.m_FilenameHash == hash) {
            return true;
        }
    }
    return false;
}

// The lock is released on return, but the pointer leads into the table, so it holds only while
// that table stays loaded.
const char16_t* TxData::GetLocalizedString(u32 hash) const {
    const std::lock_guard<std::mutex> hold(mLock);
    return FindLocked(hash);
}

bool TxData::CopyLocalizedString(u32 hash, char16_t* out, u32 capacity) const {
    if (out == nullptr || capacity == 0) {
        return false;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    const char16_t* text = FindLocked(hash);
    u32 n = 0;
    // Copies under the lock, leaving room for the terminator: capacity 4 turns "HELLO" into "HEL"
    // and still returns true. A missing text gives an empty string and false.
    for (; text != nullptr && n + 1 < capacity && text[n] != 0; ++n) {
        out[n] = text[n];
    }
    out[n] = 0;
    return text != nullptr;
}

// The caller must already hold mLock, which cannot be locked twice by one thread. Higher slots win
// when tables share an id; this follows slot order, not load time, since OnLoad reuses the lowest
// free slot.
const char16_t* TxData::FindLocked(u32 hash) const {
    for (int i = kNumResources - 1; i >= 0; --i) {
        if (m_Resources[i].m_pData == nullptr) {
            continue;
        }
        if (const char16_t* text = m_Resources[i].FindString(hash)) {
            return text;
        }
    }
    return nullptr;
}

// When no slot is free the table is left out without a message.
void TxData::OnLoad(void* data, u32 size, const char* fileName) {
    if (data == nullptr) {
        return;
    }
    const std::lock_guard<std::mutex> hold(mLock);
    for (TxResource& resource : m_Resources) {
        if (resource.m_pData == nullptr) {
            resource.Init(fileName, data, size);
            return;
        }
    }
}

void TxData::OnUnload(void* data) {
    // Once this returns no other thread is inside the table, and its memory may go.
    const std::lock_guard<std::mutex> hold(mLock);
    for (TxResource& resource : m_Resources) {
        if (resource.m_pData != nullptr && resource.m_pData == data) {
            resource.Deinit();
            return;
        }
    }
}

void TxData::Reset() {
    const std::lock_guard<std::mutex> hold(mLock);
    for (TxResource& resource : m_Resources) {
        resource = TxResource{};
    }
}

}  // namespace Morwel
