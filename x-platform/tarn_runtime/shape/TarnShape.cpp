/*
 * Lays out, links, searches and frees graphic shapes: chains of elements (texture, palette, Z,
 * bar, info, text) packed into one block, each naming its data and its successor by byte offset
 * from itself. A CreateStruct describes the shape, and the size pass and the build pass both walk
 * it in the same element order with the same rounding, so the two must change together. Create
 * sizes the shape, takes a block from the shared allocator and has CreateAt fill it; Destroy later
 * walks the chain and gives back what the flags mark as owned. An allocator must be set before the
 * first Create. The texel type table drives pixel sizes and also decides which elements count as
 * textures.
 */
#include "shape/TarnShape.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <new>

#include "Allocator/TagValuePair.h"
#include "system/print.h"

namespace TarnShape {

namespace {

// Bounds the walks in Destroy and GetElement, so that a chain looping back on itself cannot hold
// them forever.
constexpr int kMaxChain = 4096;  // elements walked before a chain counts as broken
constexpr u32 kWordHeaderBytes = 32;
constexpr u32 kShortHeaderBytes = 16;
// Sizes are returned as int, so this is the largest one that can be reported.
constexpr s64 kMaxShapeBytes = 0x7FFFFFFF;

struct Bpp {
    int first;
    int last;
    u8 bits;
};

// Ranges include both ends. A type in none of them keeps 0 bits, which KindOfType takes to mean
// that it is no texture.
constexpr Bpp kBppRanges[] = {
    {1, 1, 4},     {2, 2, 8},     {3, 3, 16},    {4, 4, 24},    {5, 5, 32},    {6, 6, 16},    {8, 11, 1},
    {12, 15, 2},   {16, 16, 4},   {17, 17, 8},   {18, 18, 8},   {19, 21, 16},  {22, 22, 32},  {24, 24, 4},
    {25, 25, 8},   {26, 26, 16},  {28, 28, 12},  {30, 30, 4},   {32, 32, 16},  {33, 33, 32},  {34, 34, 24},
    {41, 41, 16},  {42, 42, 32},  {44, 44, 32},  {45, 45, 16},  {46, 46, 32},  {47, 47, 24},  {48, 50, 16},
    {51, 51, 32},  {56, 56, 32},  {57, 57, 16},  {64, 64, 32},  {65, 65, 8},   {66, 66, 16},  {67, 67, 24},
    {88, 88, 4},   {89, 89, 8},   {90, 92, 16},  {93, 93, 24},  {94, 94, 32},  {96, 96, 4},   {97, 98, 8},
    {100, 100, 8}, {101, 101, 16}, {102, 102, 24}, {103, 104, 16}, {106, 106, 32}, {108, 108, 12}, {109, 109, 16},
    {120, 120, 16}, {121, 122, 4}, {123, 123, 8}, {125, 125, 32}, {126, 126, 16}, {127, 127, 24}, {128, 136, 1},
};

constexpr TexelBppTable MakeBppTable() {
    TexelBppTable table{};
    for (const Bpp& range : kBppRanges) {
        for (int type = range.first; type <= range.last; ++type) {
            table.bits[type] = range.bits;
        }
    }
    return table;
}

// The local copy for this code; gTexelTypeToBpp below holds the same values for the rest of the
// program.
constexpr TexelBppTable kBpp = MakeBppTable();

int BitsOf(TexelType type) {
    return kBpp[type];
}

bool IsGstType(TexelType type) {
    return type >= 8 && type <= 15;
}

bool IsPaletteType(TexelType type) {
    return type >= 48 && type <= 51;
}

// Rounds up by division, so the alignment need not be a power of two, but the value must not be
// negative: 33 to 32 gives 64, and 64 stays 64.
s64 AlignUp(s64 value, s64 alignment) {
    return (value + alignment - 1) / alignment * alignment;
}

// An option counts only when it is exactly 1; other nonzero values leave its flag clear.
u32 CommonFlags(const CreateStruct& c) {
    u32 flags = ShapeElement::kFlagAlways;
    flags |= c.mOptionC == 1 ? ShapeElement::kFlagOptionC : 0;
    flags |= c.mOptionA == 1 ? ShapeElement::kFlagOwned : 0;
    flags |= c.mOptionB == 1 ? ShapeElement::kFlagOwnedData : 0;
    return flags;
}

// The type takes the top byte and the flags the low 24 bits: type 5 with flags 0x10 gives
// 0x05000010.
u32 TypeFlags(int type, u32 flags) {
    return (static_cast<u32>(type & 0xFF) << 24) | (flags & 0xFFFFFF);
}

// Pixel bytes of a texture (all levels, no header); -1 when it cannot be built.
s64 TexturePixelBytes(const CreateStruct& c) {
    if (c.mWidth < 1 || c.mHeight < 1) {
        return -1;
    }
    const TexelType type = c.mTexelType;
    const s64 bits = BitsOf(type) == 15 ? 16 : BitsOf(type);
    s64 width = c.mWidth;
    s64 height = c.mHeight;
    s64 total = 0;
    // Level 0 is the full image, so a mip count of 1 sums two levels. For type 5 (32 bits) at 4 by
    // 4, level 0 takes 64 bytes and the 2 by 2 level 16, 80 in all.
    for (int level = 0; level <= std::max(c.mMipCount, 0); ++level) {
        s64 paddedWidth = width;
        s64 paddedHeight = height;
        // Padding applies to each level separately, so even a 1 by 1 level of type 30 takes a
        // whole 8 by 8 square, 32 bytes at 4 bits.
        if (type == 30) {
            paddedWidth = AlignUp(width, 8);
            paddedHeight = AlignUp(height, 8);
        } else if (IsGstType(type)) {
            paddedWidth = AlignUp(width, 32);
            paddedHeight = AlignUp(height, 16);
        }
        // Levels after the first start on a 32-byte boundary, counted from the start of the
        // pixels; the last one gets no tail padding.
        if (total != 0) {
            total = AlignUp(total, 32);
        }
        // Rows are rounded up to whole bytes before multiplying: 3 texels of 4 bits take 2 bytes a
        // row.
        total += (paddedWidth * bits + 7) / 8 * paddedHeight;
        // GST types carry one more byte per block besides the texel bits. Type 8 at 32 by 16 has
        // 64 bytes of bits plus 512 / (1 * 2) = 256 block bytes, 320 in all.
        if (IsGstType(type)) {
            GstTypeInfo info{};
            GstTypeHelper::GetGstTypeInfo(type, &info);
            total += paddedWidth * paddedHeight / (info.width * info.height);
        }
        if (total > kMaxShapeBytes) {
            return -1;
        }
        // Halving stops at 1 by 1, so a mip count larger than the image allows adds no further
        // levels.
        if (width == 1 && height == 1) {
            break;
        }
        width = std::max<s64>(width / 2, 1);
        height = std::max<s64>(height / 2, 1);
    }
    return total;
}

// A count given by the caller wins, and a negative one means none. With 0, the indexed types pick
// their full range: 256 entries for 8-bit type 25, 16 for 4-bit type 24.
s64 PaletteEntries(const CreateStruct& c) {
    if (c.mPaletteEntries != 0) {
        return std::max(c.mPaletteEntries, 0);
    }
    if (c.mTexelType == 25) {
        return 256;
    }
    return c.mTexelType == 24 ? 16 : 0;
}

// An external palette takes no data bytes here, though its element still gets a header and records
// the entry count.
s64 PaletteBytes(const CreateStruct& c) {
    return c.mExternalPalette != 0 ? 0 : PaletteEntries(c) * BitsOf(c.mPaletteTexelType) / 8;
}

// Product of two of the bar words at 4 bytes each: 16 and 8 give 512. A negative word counts as 0,
// so the bar is then a header alone.
s64 BarBytes(const CreateStruct& c) {
    return static_cast<s64>(std::max(c.mBarWords[2], 0)) * std::max(c.mBarWords[3], 0) * 4;
}

// The order of the tests matters: 129 and the palette types 48 to 51 also have bits in the table,
// and would pass for textures if that test came first.
int KindOfType(int type) {
    switch (type) {
        case kTypeInfo: return kElementInfo;
        case kTypeText: return kElementText;
        case kTypeBar: return kElementBar;
        case 129: return kElementKind129;
        default: break;
    }
    if (IsPaletteType(type)) {
        return kElementPalette;
    }
    return BitsOf(type) != 0 ? kElementTexture : 0;
}

// The element `index` steps along the chain from `first`.
ShapeElement* Nth(ShapeElement* first, int index) {
    ShapeElement* element = first;
    for (int i = 0; i < index && element != nullptr; ++i) {
        element = element->GetNext();
    }
    return element;
}

}  // namespace

constinit ARGB sCurrentARGBClut[256] = {};
constinit ARGB sShadeArgb = {};
constinit const TexelBppTable gTexelTypeToBpp = MakeBppTable();

// [SECTION] Allocation

constinit Zeph::Allocator::IAllocator* MemObject::sAllocator = nullptr;

// Returns null, after a warning, when no allocator is set, so callers must check the result.
void* MemObject::sAlloc(const char* name, u32 size, int alignment, int alignmentOffset, int flags, const char* file,
                        int line) {
    if (sAllocator == nullptr) {
        PRINT_string(PRINT_CH_ALERT, "TarnShape::MemObject::sAlloc - WARNING no allocator for %s\n",
                     name != nullptr ? name : "");
        return nullptr;
    }
    // The tags form a list linked by pointer and are built from the last to the first, since each
    // needs the address of its successor. They live on this stack frame, so they are good only
    // during the Alloc call.
    const Zeph::TagValuePair lineTag(Zeph::kTagSourceLine, static_cast<s32>(line));
    Zeph::TagValuePair fileTag(Zeph::kTagSourceFile, static_cast<const void*>(file));
    fileTag.mNext = &lineTag;
    Zeph::TagValuePair flagsTag(Zeph::kTagAllocationFlags, static_cast<s32>(flags));
    flagsTag.mNext = &fileTag;
    Zeph::TagValuePair offsetTag(Zeph::kTagAlignmentOffset, static_cast<s32>(alignmentOffset));
    offsetTag.mNext = &flagsTag;
    Zeph::TagValuePair alignTag(Zeph::kTagAlignment, static_cast<s32>(alignment));
    alignTag.mNext = &offsetTag;
    Zeph::TagValuePair nameTag(Zeph::kTagAllocationName, static_cast<const void*>(name));
    nameTag.mNext = &alignTag;
    return sAllocator->Alloc(size, nameTag);
}

// Frees through the allocator set at this moment, so the allocator must not be swapped while
// blocks from the previous one are alive.
void MemObject::sFree(void* block) {
    if (block != nullptr && sAllocator != nullptr) {
        sAllocator->Free(block, 0);
    }
}

void GraphObject::SetAllocator(Zeph::Allocator::IAllocator* allocator) {
    sAllocator = allocator;
}

Zeph::Allocator::IAllocator* GraphObject::GetAllocator() {
    return sAllocator;
}

// [SECTION] Texel types

void GstTypeHelper::GetGstTypeInfo(TexelType type, GstTypeInfo* info) {
    if (info == nullptr) {
        return;
    }
    if (!IsGstType(type)) {
        *info = GstTypeInfo{1, 1, 0};
        return;
    }
    // Types 8 to 11 and 12 to 15 each run through block widths 1, 2, 4 and 8: type 14 gives (14 -
    // 8) % 4 = 2, a width of 4. The last value equals the type's bits per texel in the table.
    const int blockWidth = 1 << ((type - 8) % 4);
    *info = GstTypeInfo{blockWidth, 2, type < 12 ? 1 : 2};
}

// Counts whole blocks without padding the sides first, unlike TexturePixelBytes: type 10 at 64 by
// 32 gives 2048 / (4 * 2) = 256. The product is taken in 64 bits because it may pass the int
// range.
int GstTypeHelper::GetGstBaseSize(TexelType type, int width, int height) {
    GstTypeInfo info{};
    GetGstTypeInfo(type, &info);
    return static_cast<int>(static_cast<s64>(width) * height / (info.width * info.height));
}

// Clears every field, the element mask included, so a description fresh from here makes no shape
// until the caller picks elements.
void CreateStruct::Init() {
    std::memset(static_cast<void*>(this), 0, sizeof(*this));
}

// [SECTION] Elements

ShapeElement* ShapeElement::GetNext() const {
    if (mNextOffset == 0) {
        return nullptr;
    }
    return reinterpret_cast<ShapeElement*>(const_cast<u8*>(reinterpret_cast<const u8*>(this)) + mNextOffset);
}

void* ShapeElement::GetData() const {
    if (mDataOffset == 0) {
        return nullptr;
    }
    return const_cast<u8*>(reinterpret_cast<const u8*>(this)) + mDataOffset;
}

// Stores the distance from this element to the data, which may be negative: data 256 bytes before
// it gives -256. A distance of 0 is refused because it means no data, as is one outside 32 bits;
// the element is then left unchanged. Neither the previous data nor the ownership flags are
// touched.
bool ShapeElement::SetData(void* data, u32 size) {
    if (data == nullptr) {
        mDataOffset = 0;
        mDataSize = 0;
        return true;
    }
    const s64 offset = reinterpret_cast<std::intptr_t>(data) - reinterpret_cast<std::intptr_t>(this);
    if (offset == 0 || offset < INT32_MIN || offset > INT32_MAX) {
        return false;
    }
    mDataOffset = static_cast<s32>(offset);
    mDataSize = size;
    return true;
}

void ShapeElement::Destroy(ShapeElement* element) {
    if (element == nullptr) {
        return;
    }
    int count = 1;
    for (ShapeElement* at = element->GetNext(); at != nullptr && count < kMaxChain; at = at->GetNext()) {
        ++count;
    }
    // Goes from the last element to the first, because reaching an element means reading the links
    // of those before it, which must not be freed yet.
    for (int i = count - 1; i >= 0; --i) {
        ShapeElement* at = Nth(element, i);
        // Data goes before its element, since GetData reads the offset stored in the element.
        if (at->GetOwnedDataFlag() != 0) {
            MemObject::sFree(at->GetData());
        }
        if (at->GetOwnedFlag() != 0) {
            MemObject::sFree(at);
        }
    }
}

// Header plus pixels, or the header alone when the texture lies elsewhere; 0 means that the
// texture cannot be built.
int TextureElement::GetCreateSize(const CreateStruct& create) {
    if (create.mExternalTexture != 0) {
        return static_cast<int>(kHeaderBytes);
    }
    const s64 pixels = TexturePixelBytes(create);
    // The header counts too: a size past the limit would wrap negative.
    return pixels < 0 || pixels > kMaxShapeBytes - kHeaderBytes ? 0 : static_cast<int>(pixels + kHeaderBytes);
}

// Fills in the header only and returns the pixel byte count without the header, which
// Shape::CreateAt adds itself to find the end of the element. The pixels are left as they are.
u32 TextureElement::CreateAt(const CreateStruct& c) {
    const int bits = BitsOf(c.mTexelType);
    u32 flags = CommonFlags(c);
    // The first six options take bits 8 to 13. The seventh goes to bit 15, because bit 14 belongs
    // to option E.
    for (int i = 0; i < 6; ++i) {
        flags |= c.mOptionD[i] == 1 ? (0x100u << i) : 0;
    }
    flags |= c.mOptionD[6] == 1 ? 0x8000u : 0;
    // Option E is dropped without notice for texels of 1, 2, 12 or 24 bits.
    if (c.mOptionE == 1 && (bits == 4 || bits == 8 || bits == 15 || bits == 16 || bits == 32)) {
        flags |= 0x4000;
    }
    flags |= c.mOptionF == 1 ? 0x10000u : 0;
    flags |= static_cast<u32>(c.mMipCount & 0xF) << 20;
    mTypeFlags = TypeFlags(c.mTexelType, flags);
    mNextOffset = 0;
    const s64 pixels = c.mExternalTexture != 0 ? 0 : std::max<s64>(TexturePixelBytes(c), 0);
    mDataOffset = pixels != 0 ? static_cast<s32>(kHeaderBytes) : 0;
    mDataSize = static_cast<u32>(pixels);
    mWords[0] = static_cast<u32>(c.mWordX);
    mWords[1] = static_cast<u32>(c.mWordY);
    mWords[2] = static_cast<u32>(c.mWidth) & 0xFFFF;
    mWords[3] = static_cast<u32>(c.mHeight) & 0xFFFF;
    return mDataSize;
}

// Changes the recorded size only; the data and its byte count stay as they were.
void TextureElement::SetSize(int width, int height) {
    mWords[2] = static_cast<u32>(width) & 0xFFFF;
    mWords[3] = static_cast<u32>(height) & 0xFFFF;
}

// [SECTION] Shapes

int Shape::GetCreateSize(const CreateStruct& c) {
    const int mask = c.mElementMask;
    s64 total = 0;
    bool texture = false;
    if ((mask & kElementTexture) != 0) {
        total = TextureElement::GetCreateSize(c);
        texture = total != 0;
    }
    if ((mask & kElementPalette) != 0) {
        // Only a palette with its own data behind a texture is moved to a 32-byte boundary;
        // CreateAt makes the same choice.
        if (texture && c.mExternalPalette == 0) {
            total = AlignUp(total, 32);
        }
        total += PaletteBytes(c) + kWordHeaderBytes;
    }
    if ((mask & kElementZ) != 0) {
        total = AlignUp(total, 16) + kWordHeaderBytes;
    }
    if ((mask & kElementBar) != 0) {
        total = AlignUp(total, 16) + BarBytes(c) + kWordHeaderBytes;
    }
    if ((mask & kElementInfo) != 0) {
        total = AlignUp(total, 16) + std::max(c.mInfoSize, 0) + kShortHeaderBytes;
    }
    if ((mask & kElementText) != 0) {
        total = AlignUp(total, 16) + std::max(c.mTextLength, 0) + 1 + kShortHeaderBytes;
    }
    return total > kMaxShapeBytes ? 0 : static_cast<int>(total);
}

// The memory must hold at least GetCreateSize bytes. Offsets are rounded relative to its start, so
// elements and data get their 16 or 32-byte alignment only if the block itself has it; Create asks
// for 32.
Shape* Shape::CreateAt(Shape* memory, const CreateStruct& c) {
    const int size = GetCreateSize(c);
    // Header words are 32-bit: memory that cannot hold them is refused.
    if (memory == nullptr || size == 0 || reinterpret_cast<std::uintptr_t>(memory) % alignof(u32) != 0) {
        return nullptr;
    }
    auto* base = reinterpret_cast<u8*>(memory);
    // Clearing the block leaves pixels, palette, bar and text data at zero for the caller to fill
    // in.
    std::memset(base, 0, static_cast<std::size_t>(size));
    const int mask = c.mElementMask;
    const u32 common = CommonFlags(c);
    s64 at = 0;
    ShapeElement* previous = nullptr;
    ShapeElement* first = nullptr;
    // Puts the next element at the offset and links the previous one to it. The link is written
    // only now, after the previous header is complete, because TextureElement::CreateAt resets its
    // own link to 0.
    auto place = [&](s64 offset) {
        auto* element = reinterpret_cast<ShapeElement*>(base + offset);
        if (previous != nullptr) {
            previous->mNextOffset = static_cast<u32>(reinterpret_cast<u8*>(element) - reinterpret_cast<u8*>(previous));
        } else {
            first = element;
        }
        previous = element;
        return offset;
    };

    // A texture that cannot be built is left out, and the other elements in the mask are still
    // made.
    if ((mask & kElementTexture) != 0 && TextureElement::GetCreateSize(c) != 0) {
        auto* texture = new (base + place(0)) TextureElement();
        at = TextureElement::kHeaderBytes + texture->CreateAt(c);
    }
    if ((mask & kElementPalette) != 0) {
        const bool internal = c.mExternalPalette == 0;
        const s64 offset = place(internal && first != nullptr ? AlignUp(at, 32) : at);
        auto* palette = new (base + offset) WordElement();
        const s64 bytes = PaletteBytes(c);
        palette->mTypeFlags = TypeFlags(c.mPaletteTexelType, common | (c.mPaletteOption == 1 ? 0x4000u : 0));
        palette->mDataOffset = bytes != 0 ? static_cast<s32>(kWordHeaderBytes) : 0;
        palette->mDataSize = static_cast<u32>(bytes);
        // The entry count is kept even for an external palette, whose data size is 0.
        palette->mWords[2] = static_cast<u32>(PaletteEntries(c)) & 0xFFFF;
        palette->mWords[3] = 1;
        at = offset + kWordHeaderBytes + bytes;
    }
    if ((mask & kElementZ) != 0) {
        const s64 offset = place(AlignUp(at, 16));
        auto* z = new (base + offset) WordElement();
        z->mTypeFlags = TypeFlags(kTypeZ, common);
        std::copy(c.mZWords, c.mZWords + 4, z->mWords);
        at = offset + kWordHeaderBytes;
    }
    if ((mask & kElementBar) != 0) {
        const s64 offset = place(AlignUp(at, 16));
        auto* bar = new (base + offset) WordElement();
        const s64 bytes = BarBytes(c);
        bar->mTypeFlags = TypeFlags(kTypeBar, common);
        bar->mDataOffset = bytes != 0 ? static_cast<s32>(kWordHeaderBytes) : 0;
        bar->mDataSize = static_cast<u32>(bytes);
        std::copy(c.mBarWords, c.mBarWords + 4, bar->mWords);
        at = offset + kWordHeaderBytes + bytes;
    }
    if ((mask & kElementInfo) != 0) {
        const s64 offset = place(AlignUp(at, 16));
        auto* info = new (base + offset) ShapeElement();
        const s64 bytes = std::max(c.mInfoSize, 0);
        info->mTypeFlags = TypeFlags(kTypeInfo, common);
        info->mDataOffset = bytes != 0 ? static_cast<s32>(kShortHeaderBytes) : 0;
        info->mDataSize = static_cast<u32>(bytes);
        char text[24];
        const int length = std::snprintf(text, sizeof text, "VREX%d", c.mInfoSize);
        // Copies as much of the tag as fits, without a terminator of its own: a size of 100 stores
        // the 7 characters VREX100 followed by zeros, while a size of 4 stores just VREX.
        std::memcpy(base + offset + kShortHeaderBytes, text, static_cast<std::size_t>(std::min<s64>(length, bytes)));
        at = offset + kShortHeaderBytes + bytes;
    }
    if ((mask & kElementText) != 0) {
        const s64 offset = place(AlignUp(at, 16));
        auto* text = new (base + offset) ShapeElement();
        text->mTypeFlags = TypeFlags(kTypeText, common);
        text->mDataOffset = static_cast<s32>(kShortHeaderBytes);
        // One byte more than the text length leaves room for the closing zero, so a length of 0
        // still has 1 byte of data.
        text->mDataSize = static_cast<u32>(std::max(c.mTextLength, 0) + 1);
        at = offset + kShortHeaderBytes + text->mDataSize;
    }
    return static_cast<Shape*>(first);
}

// Returns null when the description makes no shape, when allocation fails or when CreateAt refuses
// the block, which is then given back. The caller releases the result with Destroy.
Shape* Shape::Create(const CreateStruct& create, int flags) {
    const int size = GetCreateSize(create);
    if (size == 0) {
        PRINT_string(PRINT_CH_ALERT, "TarnShape::Shape::Create - WARNING the description makes no shape\n");
        return nullptr;
    }
    void* memory = MemObject::sAlloc("cr_shp", static_cast<u32>(size), 32, 32, flags, "shpcreate", 785);
    if (memory == nullptr) {
        return nullptr;
    }
    Shape* shape = CreateAt(static_cast<Shape*>(memory), create);
    if (shape == nullptr) {
        MemObject::sFree(memory);
        return nullptr;
    }
    // The first element sits at the start of the block, so marking it as owned lets Destroy free
    // the whole block through it.
    shape->mTypeFlags |= kFlagOwned;
    return shape;
}

// Returns the first match, starting with this element itself. The kind is compared whole, so pass
// a single element kind rather than a mask of several.
ShapeElement* Shape::GetElement(int kind) {
    int steps = 0;
    for (ShapeElement* at = this; at != nullptr && steps < kMaxChain; at = at->GetNext(), ++steps) {
        if (KindOfType(at->GetType()) == kind) {
            return at;
        }
    }
    return nullptr;
}

}  // namespace TarnShape
