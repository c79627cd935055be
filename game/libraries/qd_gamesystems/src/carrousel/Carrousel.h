#pragma once
// Carrousels ("RRAC" version 5, big-endian): small assets that list streamed sound files in slots, for
// emotes (eight carrousels of four slots) or effects (seven of three slots), one stream a slot. Strings
// are a 16-bit length and that many bytes, zero-terminated inside them; the loader keeps pointers into the
// file, which stays loaded while the carrousel is. Counts above the fixed capacities are cut to them (the
// extra entries are read past, not kept); a string or list running past the file, or a string without
// its terminator, refuses the file (type 0). Main thread only.
#include "platform/types.h"

class Carrousel;
class CarrouselSlot;
class CarrouselManager;

// Reads a carrousel file front to back; every read is checked against the end.
class Babble2MemoryIteratorBounded {
public:
    Babble2MemoryIteratorBounded(const u8* data, u32 size) : m_pMem(data), m_pEnd(data + size) {}
    bool U8(u8& out);
    bool U16(u16& out);
    bool U32(u32& out);
    // A length-prefixed, zero-terminated string: the pointer into the data.
    bool String(const char*& out);
    bool Skip(u32 bytes);
    const u8* m_pMem;
    const u8* m_pEnd;
};

class CarrouselStream {
public:
    virtual ~CarrouselStream() = default;
    bool Init(Babble2MemoryIteratorBounded& it, CarrouselSlot* parent);
    void Deinit();
    bool MatchName(const char* text) const;
    // The stream's file; false when the name would not fit or would lead out of the disc.
    virtual bool ConstructStreamFilename(char* out, u32 size) const = 0;

    const char* m_pName = nullptr;
    const char* m_pPath = nullptr;
    u32 m_NIds = 0;
    const u8* m_pIds = nullptr;  // m_NIds big-endian words
    CarrouselSlot* m_pParent = nullptr;
};

class EmoteCarrouselStream final : public CarrouselStream {
public:
    // "path/name/<audio language>.str"
    bool ConstructStreamFilename(char* out, u32 size) const override;
};

class FXCarrouselStream final : public CarrouselStream {
public:
    // "path/name.str"
    bool ConstructStreamFilename(char* out, u32 size) const override;
};

class CarrouselSlot {
public:
    virtual ~CarrouselSlot() = default;
    bool Init(Babble2MemoryIteratorBounded& it, Carrousel* parent);
    void Deinit();
    void Process() {}
    virtual CarrouselStream* GetStream(s32 index) = 0;
    virtual s32 GetMaxStreams() const { return 1; }

    u32 m_NStreams = 0;
    Carrousel* m_pParent = nullptr;
};

template <typename Stream>
class CarrouselSlotOf final : public CarrouselSlot {
public:
    CarrouselStream* GetStream(s32 index) override { return index == 0 ? &m_Stream : nullptr; }
    Stream m_Stream;
};
using EmoteCarrouselSlot = CarrouselSlotOf<EmoteCarrouselStream>;
using FXCarrouselSlot = CarrouselSlotOf<FXCarrouselStream>;

class Carrousel {
public:
    static constexpr u32 kMagic = 0x52524143u;  // "RRAC"
    static constexpr u8 kVersion = 5;

    virtual ~Carrousel() = default;
    // The flags byte, or 0 unless magic and version match.
    static u8 GetFlags(const void* data, u32 size);
    // False (and unused, type 0) for a wrong header or a damaged file.
    bool Init(const void* data, u32 size);
    void Deinit();
    void Prepare();
    void Process();
    bool IsUsed() const { return m_pData != nullptr; }
    virtual CarrouselSlot* GetSlot(s32 index) = 0;
    virtual s32 GetMaxSlots() const = 0;

    const void* m_pData = nullptr;
    u8 m_Type = 0;
    const char* m_pName = nullptr;
    const char* m_pParentStream = nullptr;
    u32 m_ParentStreamId = 0;
    u32 m_NSlots = 0;  // slots kept (at most GetMaxSlots)
};

template <typename Slot, s32 kSlots>
class CarrouselOf final : public Carrousel {
public:
    CarrouselSlot* GetSlot(s32 index) override { return index >= 0 && index < kSlots ? &m_Slots[index] : nullptr; }
    s32 GetMaxSlots() const override { return kSlots; }
    Slot m_Slots[kSlots];
};
using EmoteCarrousel = CarrouselOf<EmoteCarrouselSlot, 4>;
using FXCarrousel = CarrouselOf<FXCarrouselSlot, 3>;

class CarrouselSet {
public:
    virtual ~CarrouselSet() = default;
    void Prepare(CarrouselManager* manager);
    // False when the set does not take the file's flags, or every carrousel is in use.
    bool Init(const void* data, u32 size);
    bool Deinit(const void* data);
    void Process();
    virtual void OnCarrouselLoaded() {}
    virtual s32 GetMaxCarrousels() const = 0;
    virtual Carrousel* GetCarrousel(s32 index) = 0;
    virtual bool MatchFlags(u8 flags) const = 0;
    // The loaded carrousel with this name (case-sensitive), or null.
    Carrousel* FindCarrousel(const char* name);
    u32 LoadedCount();

    CarrouselManager* m_pManager = nullptr;
};

class EmoteCarrouselSet final : public CarrouselSet {
public:
    s32 GetMaxCarrousels() const override { return 8; }
    Carrousel* GetCarrousel(s32 index) override { return index >= 0 && index < 8 ? &m_Carrousels[index] : nullptr; }
    bool MatchFlags(u8 flags) const override { return (flags & 0x01) != 0; }
    EmoteCarrousel m_Carrousels[8];
};

class FXCarrouselSet final : public CarrouselSet {
public:
    s32 GetMaxCarrousels() const override { return 7; }
    Carrousel* GetCarrousel(s32 index) override { return index >= 0 && index < 7 ? &m_Carrousels[index] : nullptr; }
    bool MatchFlags(u8 flags) const override { return (flags & 0x02) != 0; }
    s32 FindCarrouselId(const char* name);
    s32 FindZoneCarrouselId(u32 zoneHash);
    Carrousel* FindZoneCarrousel(u32 zoneHash);
    FXCarrousel m_Carrousels[7];
};
