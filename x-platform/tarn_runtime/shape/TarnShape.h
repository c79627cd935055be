#pragma once
// Texture shapes: self-contained blocks holding a chain of elements, each a small header of native
// 32-bit words followed by its data; the first element is normally a texture with all its mip levels.
//
// Element header: word 0 = type << 24 | flags, then the byte offsets from the element to the next
// element (0: last) and to its data (0: none), then the data size; 32-byte headers carry four more
// words, the 'i' and 'o' elements have 16-byte headers. Flags of every element: bit 0 set, bit 1
// option C, bit 2 owned (the element is a block of its own), bit 3 owned data. Texture data start on
// 32-byte boundaries, the other elements' data on 16-byte ones. Memory given to CreateAt must be
// 32-byte aligned and GetCreateSize bytes long; nothing is written past that.
//
// All memory comes from the one allocator installed with GraphObject::SetAllocator.
#include "Allocator/IAllocator.h"
#include "platform/types.h"

namespace TarnShape {

using TexelType = int;

struct ARGB {
    u8 a;
    u8 r;
    u8 g;
    u8 b;
};

// Built empty; creation does not use them.
extern ARGB sCurrentARGBClut[256];
extern ARGB sShadeArgb;

// Bits per texel by texel type; 0 for types that are no texel format.
struct TexelBppTable {
    u8 bits[256];
    constexpr u8 operator[](TexelType type) const { return type >= 0 && type < 256 ? bits[type] : 0; }
};
extern const TexelBppTable gTexelTypeToBpp;

// Element mask bits of CreateStruct, and the kinds GetElement looks for.
constexpr int kElementKind129 = 0x1;
constexpr int kElementTexture = 0x2;
constexpr int kElementPalette = 0x4;
constexpr int kElementBar = 0x10;    // '|'
constexpr int kElementText = 0x20;   // 'o'
constexpr int kElementInfo = 0x80;   // 'i'
constexpr int kElementZ = 0x100;     // 'z'

constexpr int kTypeZ = 'z';
constexpr int kTypeBar = '|';
constexpr int kTypeInfo = 'i';
constexpr int kTypeText = 'o';

struct GstTypeInfo {
    int width;   // texels per block across
    int height;  // texels per block down
    int planes;
};

class GstTypeHelper {
public:
    // (1, 1, 0) for every type but 8 to 15.
    static void GetGstTypeInfo(TexelType type, GstTypeInfo* info);
    // width × height ÷ (info.width × info.height).
    static int GetGstBaseSize(TexelType type, int width, int height);
};

class MemObject {
public:
    static Zeph::Allocator::IAllocator* sAllocator;
    // Through sAllocator with the name, alignment, offset and flags as options (file and line travel
    // as options the heaps skip). Null without an allocator.
    static void* sAlloc(const char* name, u32 size, int alignment, int alignmentOffset, int flags, const char* file,
                        int line);
    static void sFree(void* block);
};

class GraphObject : public MemObject {
public:
    static void SetAllocator(Zeph::Allocator::IAllocator* allocator);
    static Zeph::Allocator::IAllocator* GetAllocator();
};

// The description of a shape to create; Init (called by the constructor) zeroes it.
struct CreateStruct {
    CreateStruct() { Init(); }
    void Init();

    s32 mUnused0;
    s32 mElementMask;     // kElement* bits
    s32 mOptionA;         // 1: every element is owned (flag bit 2)
    s32 mOptionB;         // 1: every element owns its data (flag bit 3)
    s32 mOptionC;         // 1: flag bit 1
    s32 mTexelType;
    s32 mWidth;
    s32 mHeight;
    s32 mWordX;           // copied into the texture header
    s32 mWordY;
    s32 mMipCount;        // levels after the first
    s32 mOptionE;         // 1: texture flag bit 14 (4, 8, 15, 16 and 32-bit texels only)
    s32 mOptionF;         // 1: texture flag bit 16
    s32 mOptionD[7];      // 1: texture flag bits 8 to 13 and 15
    s32 mExternalTexture; // non-zero: the texture's pixels live outside the shape
    s32 mPaletteTexelType;
    s32 mPaletteOption;   // 1: palette flag bit 14
    s32 mPaletteEntries;
    s32 mExternalPalette; // non-zero: no palette storage
    s32 mZWords[4];
    s32 mBarWords[4];     // the last two: count and entries, sizing count × entries × 4 bytes of data
    s32 mInfoSize;        // 'i' data bytes
    s32 mUnused1[2];
    s32 mTextLength;      // 'o' text length (its data has one byte more)
    u8 mUnused2[44];
};

class ShapeElement {
public:
    static constexpr u32 kFlagAlways = 0x1;
    static constexpr u32 kFlagOptionC = 0x2;
    static constexpr u32 kFlagOwned = 0x4;
    static constexpr u32 kFlagOwnedData = 0x8;

    int GetType() const { return static_cast<int>(mTypeFlags >> 24); }
    u32 GetFlags() const { return mTypeFlags & 0xFFFFFF; }
    u32 GetOwnedFlag() const { return mTypeFlags & kFlagOwned; }
    u32 GetOwnedDataFlag() const { return mTypeFlags & kFlagOwnedData; }
    ShapeElement* GetNext() const;
    void* GetData() const;
    u32 GetDataSize() const { return mDataSize; }
    u32 GetNextOffset() const { return mNextOffset; }
    s32 GetDataOffset() const { return mDataOffset; }
    // Points the element at data elsewhere (or at none); false when the distance does not fit the
    // 32-bit offset.
    bool SetData(void* data, u32 size);

    // Frees the chain from its last element back to this one: owned data first, then owned elements.
    static void Destroy(ShapeElement* element);

protected:
    u32 mTypeFlags;
    u32 mNextOffset;
    s32 mDataOffset;
    u32 mDataSize;

    friend class Shape;
};

class ElementInfo {
public:
    explicit ElementInfo(const ShapeElement* element) : mElement(element) {}
    u32 GetFlag(u32 mask) const { return mElement->GetFlags() & mask; }
    void* GetData() const { return mElement->GetData(); }
    ShapeElement* GetNext() const { return mElement->GetNext(); }

private:
    const ShapeElement* mElement;
};

class TextureElement : public ShapeElement {
public:
    static constexpr u32 kHeaderBytes = 32;

    // Bytes of the element, its 32-byte header included: 32 for external pixels, 0 for a width or
    // height below 1 (or a size beyond 2 GB).
    static int GetCreateSize(const CreateStruct& create);
    // Fills the header and returns the data size.
    u32 CreateAt(const CreateStruct& create);

    u32 GetWordX() const { return mWords[0]; }
    u32 GetWordY() const { return mWords[1]; }
    int GetWidth() const { return static_cast<int>(mWords[2] & 0xFFFF); }
    int GetHeight() const { return static_cast<int>(mWords[3] & 0xFFFF); }
    void SetSize(int width, int height);
    int GetMipCount() const { return static_cast<int>((mTypeFlags >> 20) & 0xF); }

    u32 mWords[4];
};

// The four words after a 32-byte header (palette, 'z' and '|' elements).
class WordElement : public ShapeElement {
public:
    u32 mWords[4];
};

class Shape : public ShapeElement {
public:
    // Bytes of the whole shape; 0 when nothing can be built.
    static int GetCreateSize(const CreateStruct& create);
    // Builds the elements in the order texture, palette, 'z', '|', 'i', 'o' in GetCreateSize bytes of
    // 32-byte aligned memory (a lone external texture needs only 4). Null when the description makes
    // no element or the memory cannot hold 32-bit words.
    static Shape* CreateAt(Shape* memory, const CreateStruct& create);
    // Allocates ("cr_shp", aligned 32 at offset 32, `flags`), builds, and marks the first element
    // owned. Null when nothing can be built or allocated.
    static Shape* Create(const CreateStruct& create, int flags);

    // The first element of the kind (kElement* values), or null.
    ShapeElement* GetElement(int kind);
    TextureElement* GetTexture() { return static_cast<TextureElement*>(GetElement(kElementTexture)); }
};

}  // namespace TarnShape
