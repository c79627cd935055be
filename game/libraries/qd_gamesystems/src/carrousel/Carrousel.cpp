/*
 * Reads carrousel data from memory into fixed arrays of carrousels, slots and streams. A set
 * checks the flags and gives the data to its first unused carrousel, which reads its header and
 * lets each slot and stream read its own part through one shared bounded iterator. Names, paths
 * and id lists are not copied but point into the caller's buffer, so that buffer must stay in
 * place until Deinit. Data that ends too early is refused as a whole.
 */
#include "carrousel/Carrousel.h"

#include <cstdio>
#include <cstring>

#include "Common/PlatformTrace.h"
#include "audio/DataPath.h"
#include "AudioMain.h"
#include "modules/Locale/Locale.h"

namespace {

// Puts the most significant byte first, whatever the byte order of the machine: 00 00 01 02 gives
// 258. Reading byte by byte also needs no alignment.
u32 BE(const u8* at, u32 bytes) {
    u32 value = 0;
    for (u32 i = 0; i < bytes; ++i) value = (value << 8) | at[i];
    return value;
}

}  // namespace

// [SECTION] Reading

bool Babble2MemoryIteratorBounded::Skip(u32 bytes) {
    // Compares with the bytes left before moving, so a huge count cannot carry the pointer past
    // the end.
    if (static_cast<u32>(m_pEnd - m_pMem) < bytes) return false;
    m_pMem += bytes;
    return true;
}

bool Babble2MemoryIteratorBounded::U8(u8& out) {
    if (m_pEnd - m_pMem < 1) return false;
    out = *m_pMem++;
    return true;
}

bool Babble2MemoryIteratorBounded::U16(u16& out) {
    if (m_pEnd - m_pMem < 2) return false;
    out = static_cast<u16>(BE(m_pMem, 2));
    m_pMem += 2;
    return true;
}

bool Babble2MemoryIteratorBounded::U32(u32& out) {
    if (m_pEnd - m_pMem < 4) return false;
    out = BE(m_pMem, 4);
    m_pMem += 4;
    return true;
}

bool Babble2MemoryIteratorBounded::String(const char*& out) {
    u16 length = 0;
    if (!U16(length) || static_cast<u32>(m_pEnd - m_pMem) < length) return false;
    // The text is used in place as a C string, so a zero byte must lie within its length. "abc"
    // therefore needs a stored length of at least 4, and a length of 0 is refused.
    if (length == 0 || std::memchr(m_pMem, 0, length) == nullptr) return false;
    out = reinterpret_cast<const char*>(m_pMem);
    m_pMem += length;
    return true;
}

// [SECTION] Streams and slots

bool CarrouselStream::Init(Babble2MemoryIteratorBounded& it, CarrouselSlot* parent) {
    m_pParent = parent;
    if (!it.String(m_pName) || !it.String(m_pPath) || !it.U32(m_NIds)) return false;
    // Divides the bytes left instead of multiplying the count, which could wrap: 0x40000001 ids
    // times 4 would come out as 4 in 32 bits.
    if (m_NIds > static_cast<u32>(it.m_pEnd - it.m_pMem) / 4) return false;
    // The ids stay as raw bytes in the order of the file, and must be decoded when read.
    m_pIds = it.m_pMem;
    return it.Skip(4 * m_NIds);
}

void CarrouselStream::Deinit() {
    m_pName = nullptr;
    m_pPath = nullptr;
    m_NIds = 0;
    m_pIds = nullptr;
}

bool CarrouselStream::MatchName(const char* text) const {
    return text != nullptr && m_pName != nullptr && std::strcmp(text, m_pName) == 0;
}

// Adds the game language as the file name: path "a", name "b" and language "en" give "a/b/en.str".
// A result that does not fit or that IsSafeDataPath rejects gives false.
bool EmoteCarrouselStream::ConstructStreamFilename(char* out, u32 size) const {
    if (m_pName == nullptr || m_pPath == nullptr) return false;
    const int n = std::snprintf(out, size, "%s/%s/%s.str", m_pPath, m_pName, Morwel::Modules::Locale::GameLanguage());
    return n > 0 && static_cast<u32>(n) < size && audio::IsSafeDataPath(out);
}

// Effects do not depend on the language, so path "a" and name "b" give "a/b.str".
bool FXCarrouselStream::ConstructStreamFilename(char* out, u32 size) const {
    if (m_pName == nullptr || m_pPath == nullptr) return false;
    const int n = std::snprintf(out, size, "%s/%s.str", m_pPath, m_pName);
    return n > 0 && static_cast<u32>(n) < size && audio::IsSafeDataPath(out);
}

bool CarrouselSlot::Init(Babble2MemoryIteratorBounded& it, Carrousel* parent) {
    m_pParent = parent;
    u32 count = 0;
    if (!it.U32(count)) return false;
    const auto capacity = static_cast<u32>(GetMaxStreams());
    // Set before the streams are read. If one of them fails, Carrousel::Init clears the whole
    // carrousel, this count included.
    m_NStreams = count < capacity ? count : capacity;
    for (u32 i = 0; i < count; ++i) {
        // Streams past the capacity are read over and dropped.
        if (i < capacity) {
            if (!GetStream(static_cast<s32>(i))->Init(it, this)) return false;
        } else {
            // A throwaway stream moves the iterator on, so that the next slot starts at the right
            // byte.
            EmoteCarrouselStream extra;
            if (!extra.Init(it, this)) return false;
        }
    }
    return true;
}

// Clears up to the full capacity and not just m_NStreams, so no stream keeps a pointer into the
// old buffer.
void CarrouselSlot::Deinit() {
    for (s32 i = 0; i < GetMaxStreams(); ++i) GetStream(i)->Deinit();
    m_NStreams = 0;
}

// [SECTION] Carrousels

u8 Carrousel::GetFlags(const void* data, u32 size) {
    const auto* bytes = static_cast<const u8*>(data);
    // Six bytes are the least needed: four for the magic, one for the version and one for the
    // flags. As 0 means refused, data whose flags are 0 is not accepted either.
    if (bytes == nullptr || size < 6 || BE(bytes, 4) != kMagic || bytes[4] != kVersion) return 0;
    return bytes[5];
}

bool Carrousel::Init(const void* data, u32 size) {
    // Cleared first, so a refused file leaves the carrousel empty instead of still showing the
    // previous one.
    Deinit();
    m_pData = data;
    m_Type = GetFlags(data, size);
    if (m_Type == 0) {
        m_pData = nullptr;
        return false;
    }
    Babble2MemoryIteratorBounded it(static_cast<const u8*>(data), size);
    u32 slots = 0;
    // GetFlags is content with 6 bytes, so it is this skip that refuses data of 6 or 7.
    bool ok = it.Skip(8) && it.String(m_pName) && it.String(m_pParentStream) && it.U32(slots);
    if (ok) {
        m_ParentStreamId = Morwel::Framework::AudioMain::MakeHash(m_pParentStream);
        const auto capacity = static_cast<u32>(GetMaxSlots());
        m_NSlots = slots < capacity ? slots : capacity;
        for (u32 i = 0; ok && i < slots; ++i) {
            if (i < capacity) {
                ok = GetSlot(static_cast<s32>(i))->Init(it, this);
            } else {
                // Slots past the capacity are read and dropped, so a break in them still refuses
                // the file. With room for 4, a file of 6 keeps 4 and checks 2.
                EmoteCarrouselSlot extra;
                ok = extra.Init(it, this);
            }
        }
    }
    if (!ok) {
        PlatformTrace("Carrousel::Init - WARNING a carrousel of %u bytes runs past its end; it is refused\n", size);
        Deinit();
        return false;
    }
    return true;
}

void Carrousel::Deinit() {
    for (s32 i = 0; i < GetMaxSlots(); ++i) GetSlot(i)->Deinit();
    m_pData = nullptr;
    m_Type = 0;
    m_pName = nullptr;
    m_pParentStream = nullptr;
    m_ParentStreamId = 0;
    m_NSlots = 0;
}

// Sets the parent links of all slots and streams, used or not, so they hold before any data is
// loaded.
void Carrousel::Prepare() {
    for (s32 i = 0; i < GetMaxSlots(); ++i) {
        CarrouselSlot* slot = GetSlot(i);
        slot->m_pParent = this;
        for (s32 s = 0; s < slot->GetMaxStreams(); ++s) slot->GetStream(s)->m_pParent = slot;
    }
}

void Carrousel::Process() {
    for (u32 i = 0; i < m_NSlots; ++i) GetSlot(static_cast<s32>(i))->Process();
}

// [SECTION] Sets

void CarrouselSet::Prepare(CarrouselManager* manager) {
    m_pManager = manager;
    for (s32 i = 0; i < GetMaxCarrousels(); ++i) GetCarrousel(i)->Prepare();
}

bool CarrouselSet::Init(const void* data, u32 size) {
    if (!MatchFlags(Carrousel::GetFlags(data, size))) return false;
    for (s32 i = 0; i < GetMaxCarrousels(); ++i) {
        Carrousel* c = GetCarrousel(i);
        if (c->IsUsed()) continue;
        // A failed read ends the search, because another carrousel would be given the same bytes.
        if (!c->Init(data, size)) return false;
        OnCarrouselLoaded();
        return true;
    }
    return false;
}

// Finds the carrousel by the address of its data, so the caller must pass the same pointer it gave
// to Init.
bool CarrouselSet::Deinit(const void* data) {
    for (s32 i = 0; i < GetMaxCarrousels(); ++i) {
        Carrousel* c = GetCarrousel(i);
        if (c->IsUsed() && c->m_pData == data) {
            c->Deinit();
            return true;
        }
    }
    return false;
}

void CarrouselSet::Process() {
    for (s32 i = 0; i < GetMaxCarrousels(); ++i) {
        if (GetCarrousel(i)->IsUsed()) GetCarrousel(i)->Process();
    }
}

Carrousel* CarrouselSet::FindCarrousel(const char* name) {
    for (s32 i = 0; name != nullptr && i < GetMaxCarrousels(); ++i) {
        Carrousel* c = GetCarrousel(i);
        if (c->IsUsed() && c->m_pName != nullptr && std::strcmp(c->m_pName, name) == 0) return c;
    }
    return nullptr;
}

u32 CarrouselSet::LoadedCount() {
    u32 count = 0;
    for (s32 i = 0; i < GetMaxCarrousels(); ++i) count += GetCarrousel(i)->IsUsed() ? 1u : 0u;
    return count;
}

s32 FXCarrouselSet::FindCarrouselId(const char* name) {
    Carrousel* c = FindCarrousel(name);
    // The index is the distance from the start of m_Carrousels, and the cast makes the subtraction
    // count in whole FXCarrousel objects.
    return c != nullptr ? static_cast<s32>(static_cast<FXCarrousel*>(c) - m_Carrousels) : -1;
}

// Matches the hash that Init made from the parent stream's name. If two carrousels share a zone,
// the lower index wins.
s32 FXCarrouselSet::FindZoneCarrouselId(u32 zoneHash) {
    for (s32 i = 0; i < 7; ++i) {
        if (m_Carrousels[i].IsUsed() && m_Carrousels[i].m_ParentStreamId == zoneHash) return i;
    }
    return -1;
}

Carrousel* FXCarrouselSet::FindZoneCarrousel(u32 zoneHash) {
    const s32 id = FindZoneCarrouselId(zoneHash);
    return id >= 0 ? &m_Carrousels[id] : nullptr;
}
