/*
 * Keeps the engine's textures in one fixed table, found by file name through hash chains or by a
 * handle that is the entry's console address. Registering takes an id and may show a placeholder
 * until On_Register_Texture_Load parses a shape or TGA file into the entry; Bind_Texture ties an
 * entry to a render region instead. References are counted: the last UnRegister_Texture unhashes
 * and queues the entry, and GarbageCollect later releases it and its id. Init comes first, and
 * Close follows the closing of the material manager. The state is static and nothing here locks
 * it, so calls must not overlap between threads.
 */
#include "NGC/Texture.h"

#include <cstring>
#include <new>

#include "Allocator/ITaggedAllocator.h"
#include "Common/Endian.h"
#include "Common/PlatformTrace.h"
#include "NGC/Material.h"
#include "NGC/RenderRegion.h"
#include "NGC/Scene.h"
#include "NGC/Shape.h"
#include "NGC/Targa.h"
#include "platform/console_memory.h"

EngineTexture* EngineTextureManager::TextureList = nullptr;
// One bit for each id, set while the id is taken: id 35 is bit 3 of word 1. A queued texture keeps
// its bit until GarbageCollect releases it.
u32 EngineTextureManager::TextureID_UsedMask[34];
// One above the highest id in use, or higher: releasing the top id lowers it by only one, even
// when the ids below are free too.
s32 EngineTextureManager::TextureList_HWM = 1;
s32 EngineTextureManager::NumTexturesRegistered = 0;
s32 EngineTextureManager::NumInvalidTexturesRegistered = 0;
// Heads of doubly linked chains through HashNext and HashPrev, indexed by NameHash. The newest
// entry is first.
EngineTexture* EngineTextureManager::HashTable[kHashBuckets];
// The queue of textures waiting to be released, linked by id rather than by pointer; 0xFFFF ends
// it.
u16 EngineTextureManager::TextureGarbageCollectNext[kMaxTextures];
u16 EngineTextureManager::TextureGarbageCollectHead = 0xFFFF;
// Gives the table, the built-in images and the TGA loader's pixels, and takes back mip chain
// blocks, so it must outlive all of them.
Zeph::Allocator::ITaggedAllocator* EngineTextureManager::Mem = nullptr;
Zeph::Allocator::ITaggedAllocator* EngineTextureManager::TexMem = nullptr;
bool EngineTextureManager::init = false;
// Copied into each entry when it is made, so a change affects later registrations and not entries
// that already exist.
eTextureFileType EngineTextureManager::mTextureFileType = SHAPEFILETYPE;
bool EngineTextureManager::mTextureMustBePower2Resolution = true;
s32 EngineTextureManager::NOTEXTURE_HANDLE = 0;
s32 EngineTextureManager::NULLTEXTURE_HANDLE = 0;
s32 EngineTextureManager::INVALIDTEXTURE_HANDLE = 0;
s32 EngineTextureManager::BADTEXTURE_HANDLE = 0;
s32 EngineTextureManager::NONETEXTURE_HANDLE = 0;
s32 EngineTextureManager::PSMCHANGE_TEXTURE_HANDLE = 0;
s32 EngineTextureManager::ENVMAP_TEXTURE_HANDLE = 0;
s32 EngineTextureManager::NRMMAP_TEXTURE_HANDLE = 0;
// These point at the 128-byte aligned images. The FreeData members below hold the addresses the
// heap returned, and only those may be passed to Free.
u8* EngineTextureManager::mNoTexture = nullptr;
u8* EngineTextureManager::mNullTexture = nullptr;
u8* EngineTextureManager::mInvalidTexture = nullptr;
u8* EngineTextureManager::mBadTexture = nullptr;
u8* EngineTextureManager::mNoneTexture = nullptr;
u8* EngineTextureManager::mEnvmapTexture = nullptr;
u8* EngineTextureManager::mNrmmapTexture = nullptr;
u8* EngineTextureManager::mNoTextureFreeData = nullptr;
u8* EngineTextureManager::mNullTextureFreeData = nullptr;
u8* EngineTextureManager::mInvalidTextureFreeData = nullptr;
u8* EngineTextureManager::mBadTextureFreeData = nullptr;
u8* EngineTextureManager::mNoneTextureFreeData = nullptr;
u8* EngineTextureManager::mEnvmapTextureFreeData = nullptr;
u8* EngineTextureManager::mNrmmapTextureFreeData = nullptr;
iTextureAssetLink* EngineTextureManager::msAssetLink = nullptr;

namespace {

using ETM = EngineTextureManager;

constexpr u32 kPlaceholderBytes = 2048;  // 32 x 32 texels of 16 bits

char Fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

// Folds case just as SameName does, so two names that SameName calls equal share a bucket. "Ab"
// gives 97 + 98 = 195.
u32 NameHash(const char* name) {
    s32 sum = 0;
    for (; *name != '\0'; ++name) {
        sum += static_cast<s8>(Fold(*name));
    }
    return static_cast<u32>(sum) & 0xFF;
}

bool SameName(const char* a, const char* b) {
    for (; *a != '\0' && Fold(*a) == Fold(*b); ++a, ++b) {
    }
    // The loop stops at the end of a or at the first difference, so this is true only if both
    // strings end together; "wall" and "wall2" compare '\0' with '2' and differ.
    return Fold(*a) == Fold(*b);
}

// The file name of a path: after the last '\' or '/', up to the first '.', at most 57 characters.
void TrimName(const char* path, char (&out)[EngineTexture::kNameSize]) {
    // "maps/Wall.v2.tga" becomes "Wall". Directory and extension are lost, so files of the same
    // name in two directories share one entry unless contexts keep them apart.
    const char* name = path;
    for (const char* p = path; *p != '\0'; ++p) {
        if (*p == '\\' || *p == '/') name = p + 1;
    }
    u32 n = 0;
    while (n < EngineTexture::kNameSize - 1 && name[n] != '\0' && name[n] != '.') {
        out[n] = name[n];
        ++n;
    }
    out[n] = '\0';
}

// Puts the entry at the head of its bucket. The registered count rises here, but falls in
// GarbageCollect and not in RemoveHash.
void InsertHash(EngineTexture* entry) {
    EngineTexture*& head = ETM::HashTable[NameHash(entry->name)];
    entry->HashPrev = nullptr;
    entry->HashNext = head;
    if (head != nullptr) head->HashPrev = entry;
    head = entry;
    ++ETM::NumTexturesRegistered;
}

void RemoveHash(EngineTexture* entry) {
    // The bucket is worked out again from the name, so the entry must be unhashed before Release
    // empties the name.
    EngineTexture*& head = ETM::HashTable[NameHash(entry->name)];
    if (head == entry) head = entry->HashNext;
    if (entry->HashPrev != nullptr) entry->HashPrev->HashNext = entry->HashNext;
    if (entry->HashNext != nullptr) entry->HashNext->HashPrev = entry->HashPrev;
    entry->HashPrev = entry->HashNext = nullptr;
}

// Every material whose pass 0 uses the entry takes the entry's new level count.
void Propagate(EngineTexture* entry) {
    // Follows the chain of material ids that starts in the entry; a negative id ends it, so an
    // entry no material uses costs nothing.
    for (s16 id = entry->FirstMatUsesTexture; id >= 0; id = EngineMaterialManager::MaterialList_NextUseOfTex[id]) {
        EngineMaterialManager::Materials[id].texture_list[0].set_NoMipMapLevels(entry->NoMipMapLevels);
    }
}

// Does not release what the entry holds. Callers pass a fresh entry or release its data first, as
// On_Register_Texture_UnLoad does.
void SetNullImage(EngineTexture* entry) {
    entry->Set(5, 32, 32, 32, ETM::mNullTexture, 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1, kPlaceholderBytes);
    Propagate(entry);
}

// Used for a load that failed, so unlike SetNullImage it first lets go of any image the entry
// still has.
void SetBadImage(EngineTexture* entry) {
    entry->ReleaseTextureData();
    entry->Set(5, 32, 32, 32, ETM::mBadTexture, 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1, kPlaceholderBytes);
    Propagate(entry);
}

// A fresh entry on a free id, hashed; null when no id is left.
EngineTexture* NewEntry(const char* name, bool useContext) {
    const s32 id = ETM::AllocateTextureID();
    if (id < 0) {
        return nullptr;
    }
    EngineTexture* entry = &ETM::TextureList[id];
    entry->Construct(id, name, useContext);
    InsertHash(entry);
    return entry;
}

bool IsPowerOfTwo(u32 value) { return value != 0 && (value & (value - 1)) == 0; }

// Rounds the block's address up to a multiple of 128, which can skip up to 127 bytes, so callers
// ask for at least 128 bytes more than they fill: 0x880 is 2048 + 128. freeData keeps the
// unrounded address for Free.
u8* AllocImage(u32 bytes, const char* name, u8*& freeData) {
    freeData = static_cast<u8*>(ETM::Mem->Alloc(bytes, name, Zeph::Allocator::kAllocationFlagMayFail));
    return freeData != nullptr ? reinterpret_cast<u8*>((reinterpret_cast<uintptr_t>(freeData) + 127) & ~uintptr_t{127}) : nullptr;
}

// Placeholder patterns: 8 x 8 checks of two RGB5A3 colours (opaque when the top bit is set).
void Checks(u8* image, u32 words, u16 a, u16 b) {
    for (u32 i = 0; i < words; ++i) {
        const u32 x = i % 32;
        const u32 y = i / 32;
        // The pattern is 32 texels wide: i = 40 is x 8, y 1, where 1 + 0 is odd and picks b.
        Zeph::Endian::big_put(image + i * 2, ((x / 8 + y / 8) & 1) != 0 ? b : a, 2);
    }
}

void FreeBuiltInImages() {
    u8** blocks[] = {&ETM::mNoTextureFreeData,  &ETM::mNullTextureFreeData,   &ETM::mInvalidTextureFreeData,
                     &ETM::mBadTextureFreeData, &ETM::mNoneTextureFreeData,    &ETM::mEnvmapTextureFreeData,
                     &ETM::mNrmmapTextureFreeData};
    for (u8** block : blocks) {
        // Goes back to the heap that Mem names at this moment, so it has to run before Mem is
        // changed. Nulling each pointer makes a second call harmless.
        if (*block != nullptr && ETM::Mem != nullptr) ETM::Mem->Free(*block, 0);
        *block = nullptr;
    }
    ETM::mNoTexture = ETM::mNullTexture = ETM::mInvalidTexture = ETM::mBadTexture = ETM::mNoneTexture = nullptr;
    ETM::mEnvmapTexture = ETM::mNrmmapTexture = nullptr;
}

}  // namespace

// [SECTION] Entries

void EngineTexture::Construct(int id, const char* textureName, bool useContext) {
    Init(0);
    HashPrev = HashNext = nullptr;
    refcount = 0;
    FirstMatUsesTexture = -1;
    SetName(textureName);
    texture_id = static_cast<u16>(id);
    // Default flags; Register_Texture by name and flags overwrites them, and
    // On_Register_Texture_Load starts from what is stored here.
    mUserData = 0x000C0000;
    mTextureFileType = ETM::mTextureFileType;
    // Entries made without a context carry all ones, which Hash_FindEntry compares with the
    // current context when asked to match it.
    mContext = useContext ? ETM::CurrentContext() : 0xFFFFFFFFu;
    mCollecting = false;
}

void EngineTexture::SetName(const char* textureName) { TrimName(textureName != nullptr ? textureName : "", name); }

void EngineTexture::Release() {
    EngineTextureMipMap::Release();
    // From here on the entry can't be found in its bucket by name, so it must already be out of
    // the hash chain, or the whole chain must be about to go.
    name[0] = '\0';
}

// [SECTION] Start and end

s32 EngineTextureManager::Init(Zeph::Allocator::ITaggedAllocator* management, Zeph::Allocator::ITaggedAllocator* texture) {
    if (init) {
        PlatformTrace("EngineTextureManager::Init() called when already initialised!\n");
        return 0;
    }
    // Emptied before anything else, so the Clean call further down walks no chains.
    for (EngineTexture*& head : HashTable) head = nullptr;
    for (u16& next : TextureGarbageCollectNext) next = 0xFFFF;
    TextureGarbageCollectHead = 0xFFFF;
    // Any block still held belongs to the heap Mem named until now, so this comes before the
    // assignment below.
    FreeBuiltInImages();
    if (management == nullptr) {
        PlatformTrace("EngineTextureManager::Init() management heap passed was NULL...\n");
        return 0;
    }
    if (texture == nullptr) {
        PlatformTrace("EngineTextureManager::Init() texture heap passed was NULL...\n");
        return 0;
    }
    Mem = management;
    TexMem = texture;
    // The table lives in console memory: handles are its entries' console addresses.
    void* table = Mem->Alloc(kMaxTextures * sizeof(EngineTexture), "ShaderCore::EngineTextureManager::TextureList",
                             Zeph::Allocator::kAllocationFlagMayFail, 32, 0);
    if (table == nullptr) {
        PlatformTrace("EngineTextureMem(): out of memory!\n");
        return 0;
    }
    TextureList = static_cast<EngineTexture*>(table);
    for (u32 i = 0; i < kMaxTextures; ++i) {
        // The heap gives raw memory, so each slot is constructed in place; Close runs the matching
        // destructors before freeing the table.
        new (&TextureList[i]) EngineTexture();
        TextureList[i].EngineTextureSentinel = 0;
    }
    // Set before Reset, because the registration calls that Reset makes return 0 while init is
    // false.
    init = true;
    Clean();
    Reset();
    return 1;
}

// Expects empty hash chains and no built-in images, as Clean leaves them: it zeroes the id mask
// and the counts and overwrites the FreeData pointers without freeing them.
void EngineTextureManager::Reset() {
    TextureList_HWM = 1;
    NumTexturesRegistered = NumInvalidTexturesRegistered = 0;
    for (u32& word : TextureID_UsedMask) word = 0;
    // The 34 mask words have 1088 bits. Ids 1086 and 1087, bits 30 and 31 of word 33, are marked
    // as taken, so AllocateTextureID gives out 0 to 1085.
    TextureID_UsedMask[1086 >> 5] |= (1u << (1086 & 31)) | (1u << (1087 & 31));

    mNoneTexture = AllocImage(0x880, "ShaderCore::EngineTextureManager::Reset::NoneTextureFreeData", mNoneTextureFreeData);
    mNullTexture = AllocImage(0x880, "ShaderCore::EngineTextureManager::Reset::NullTextureFreeData", mNullTextureFreeData);
    mBadTexture = AllocImage(0x880, "ShaderCore::EngineTextureManager::Reset::BadTextureFreeData", mBadTextureFreeData);
    mNoTexture = AllocImage(0x280, "ShaderCore::EngineTextureManager::Reset::NoTextureFreeData", mNoTextureFreeData);
    mInvalidTexture = AllocImage(0x880, "ShaderCore::EngineTextureManager::Reset::InvalidTextureFreeData", mInvalidTextureFreeData);
    mEnvmapTexture = AllocImage(0x100, "ShaderCore::EngineTextureManager::EnvmapTextureFreeData", mEnvmapTextureFreeData);
    mNrmmapTexture = AllocImage(0x100, "ShaderCore::EngineTextureManager::NrmmapTextureFreeData", mNrmmapTextureFreeData);
    // One missing image gives up all seven and registers none, leaving the handles as they were.
    // Init still returns 1 in that case.
    if (mNoneTexture == nullptr || mNullTexture == nullptr || mBadTexture == nullptr || mNoTexture == nullptr ||
        mInvalidTexture == nullptr || mEnvmapTexture == nullptr || mNrmmapTexture == nullptr) {
        PlatformTrace("EngineTextureMem(): out of memory!\n");
        FreeBuiltInImages();
        return;
    }
    // 256 words are 512 bytes, which with the alignment slack fit the 0x280 block. Both colours
    // are equal, so the 32-texel pattern width makes no difference to this 8 x 8 image.
    Checks(mNoTexture, 256, 0xFFFF, 0xFFFF);          // white
    Checks(mNullTexture, 1024, 0xBDEF, 0x9CE7);       // greys
    Checks(mInvalidTexture, 1024, 0xFC1F, 0x8000);    // magenta and black
    Checks(mBadTexture, 1024, 0xFC00, 0xFFFF);        // red and white
    Checks(mNoneTexture, 1024, 0xFFFF, 0xFFFF);       // white
    for (u32 i = 0; i < 16; ++i) Zeph::Endian::big_put(mEnvmapTexture + i * 2, 0xFF80, 2);
    for (u32 i = 0; i < 4; ++i) Zeph::Endian::big_put(mNrmmapTexture + i * 4, 0xFF8080FFu, 4);

    // Each built-in texture goes through the normal registration and holds one reference. They sit
    // in the hash under these names, so registering such a name elsewhere returns the built-in
    // entry.
    NOTEXTURE_HANDLE = _Register_Texture_Direct("InternalNoTexture", 8, 8, mNoTexture, nullptr, 5, 0, TEXFLAG_IN_PLACE, 1);
    NULLTEXTURE_HANDLE = _Register_Texture_Direct("InternalNullTexture", 32, 32, mNullTexture, nullptr, 5, 0, 0x000C0000, 1);
    INVALIDTEXTURE_HANDLE = _Register_Texture_Direct("InternalInvalidTexture", 32, 32, mInvalidTexture, nullptr, 5, 0, 0x000C0000, 1);
    BADTEXTURE_HANDLE = _Register_Texture_Direct("InternalBadTexture", 32, 32, mBadTexture, nullptr, 5, 0, 0x000C0000, 1);
    NONETEXTURE_HANDLE = _Register_Texture_Direct("InternalNoneTexture", 32, 32, mNoneTexture, nullptr, 5, 0, 0x000C0000, 1);
    PSMCHANGE_TEXTURE_HANDLE = Register_TextureUnBound("ChangePSMTexture", 1);
    ENVMAP_TEXTURE_HANDLE = _Register_Texture_Direct("EnvmapTexture", 2, 2, mEnvmapTexture, nullptr, 3, 0, 0x000C0000, 1);
    NRMMAP_TEXTURE_HANDLE = _Register_Texture_Direct("NrmmapTexture", 2, 2, mNrmmapTexture, nullptr, 6, 0, 0x000C0000, 1);
    Scene::SetEnvmapTexture(ENVMAP_TEXTURE_HANDLE);
    Scene::SetNrmmapTexture(NRMMAP_TEXTURE_HANDLE);
}

// Releases every hashed texture but leaves the id mask and the counts to Reset. Queued textures
// have already left the hash, so Close collects them first.
void EngineTextureManager::Clean() {
    FreeBuiltInImages();
    for (EngineTexture*& head : HashTable) {
        for (EngineTexture* entry = head; entry != nullptr;) {
            // Read before the entry is released and its slot may be changed.
            EngineTexture* next = entry->HashNext;
            if (entry->FirstMatUsesTexture != -1) {
                // Only a message: the texture is released anyway, and a material that still uses
                // it would be left with an empty entry.
                PlatformTrace("EngineTextureManager::Clean() - FATAL materials still exist! (call MaterialManager::Clean() First!)\n");
            }
            ReleaseMipMapChain(entry);
            if (msAssetLink != nullptr) msAssetLink->Detach(entry);
            entry->Release();
            entry = next;
        }
        head = nullptr;
    }
}

void EngineTextureManager::Close() {
    if (!init) {
        PlatformTrace("EngineTextureManager::Close() called before Init() !\n");
        return;
    }
    if (EngineMaterialManager::init) {
        PlatformTrace("EngineTextureManager::Close() - FATAL you must call EngineMaterialManager::Close() first! \n");
    }
    // Must come before Clean, which can't reach queued entries, and before the table is freed,
    // since the queue's ids index into it.
    GarbageCollect();
    Clean();
    for (u32 i = 0; i < kMaxTextures; ++i) TextureList[i].~EngineTexture();
    Mem->Free(TextureList, 0);
    TextureList = nullptr;
    init = false;
}

// Forgets the state without returning anything to a heap. Mem and the FreeData pointers are nulled
// before FreeBuiltInImages, so that call only clears the image pointers.
void EngineTextureManager::ResetForTests() {
    TextureList = nullptr;
    init = false;
    for (EngineTexture*& head : HashTable) head = nullptr;
    for (u16& next : TextureGarbageCollectNext) next = 0xFFFF;
    TextureGarbageCollectHead = 0xFFFF;
    for (u32& word : TextureID_UsedMask) word = 0;
    TextureList_HWM = 1;
    NumTexturesRegistered = NumInvalidTexturesRegistered = 0;
    Mem = TexMem = nullptr;
    mNoTextureFreeData = mNullTextureFreeData = mInvalidTextureFreeData = mBadTextureFreeData = nullptr;
    mNoneTextureFreeData = mEnvmapTextureFreeData = mNrmmapTextureFreeData = nullptr;
    FreeBuiltInImages();
    NOTEXTURE_HANDLE = NULLTEXTURE_HANDLE = INVALIDTEXTURE_HANDLE = BADTEXTURE_HANDLE = NONETEXTURE_HANDLE = 0;
    PSMCHANGE_TEXTURE_HANDLE = ENVMAP_TEXTURE_HANDLE = NRMMAP_TEXTURE_HANDLE = 0;
    mTextureFileType = SHAPEFILETYPE;
    mTextureMustBePower2Resolution = true;
}

// [SECTION] Lookup

EngineTexture* EngineTextureManager::Hash_FindEntry(const char* name, bool useContext) {
    if (name == nullptr || TextureList == nullptr) {
        return nullptr;
    }
    const u32 context = CurrentContext();
    char trimmed[EngineTexture::kNameSize];
    // Trimmed just as stored names are, so a full path finds the entry registered from it.
    TrimName(name, trimmed);
    for (EngineTexture* entry = HashTable[NameHash(trimmed)]; entry != nullptr; entry = entry->HashNext) {
        // With useContext one name can have an entry for each context. Without it the context is
        // ignored and the newest entry of that name is returned.
        if (useContext && entry->mContext != context) continue;
        if (SameName(entry->name, trimmed)) return entry;
    }
    return nullptr;
}

EngineTexture* EngineTextureManager::TextureGetFromName(const char* name, bool useContext) { return Hash_FindEntry(name, useContext); }

EngineTexture* EngineTextureManager::TextureGetFromId(s32 handle) {
    if (TextureList == nullptr || handle == 0 || handle == -1) {
        return nullptr;
    }
    // Unsigned, so a handle below the table wraps round to a huge offset and fails the range test.
    // The remainder test refuses addresses inside an entry. An unused slot still passes, which is
    // why callers that need a live texture also check the sentinel.
    const u32 offset = static_cast<u32>(handle) - Platform::ToConsoleAddress(TextureList);
    if (offset >= kMaxTextures * sizeof(EngineTexture) || offset % sizeof(EngineTexture) != 0) {
        return nullptr;
    }
    return &TextureList[offset / sizeof(EngineTexture)];
}

s32 EngineTextureManager::HandleOf(const EngineTexture* texture) {
    return texture != nullptr ? static_cast<s32>(Platform::ToConsoleAddress(texture)) : 0;
}

s32 EngineTextureManager::TextureId(s32 handle) {
    const EngineTexture* entry = TextureGetFromId(handle);
    return entry != nullptr ? entry->texture_id : -1;
}

// Gives the lowest free id, so a released slot is soon used again and an old copy of its handle
// then names the new texture.
s32 EngineTextureManager::AllocateTextureID() {
    for (u32 word = 0; word < 34; ++word) {
        if (TextureID_UsedMask[word] == 0xFFFFFFFFu) continue;
        for (u32 bit = 0; bit < 32; ++bit) {
            if ((TextureID_UsedMask[word] & (1u << bit)) == 0) {
                TextureID_UsedMask[word] |= 1u << bit;
                const s32 id = static_cast<s32>(word * 32 + bit);
                if (id + 1 > TextureList_HWM) TextureList_HWM = id + 1;
                return id;
            }
        }
    }
    // Every id is taken. The callers return handle 0, and the failure is counted in
    // NumInvalidTexturesRegistered.
    PlatformTrace("EngineTextureManager::AllocateTextureID - MAXIMUM number of textures exceeded!\n");
    ++NumInvalidTexturesRegistered;
    return -1;
}

// [SECTION] Registration

s32 EngineTextureManager::Register_Texture(const char* name, u32 flags) {
    if (!init || name == nullptr) {
        return 0;
    }
    const bool useContext = (flags & TEXFLAG_CONTEXT) != 0;
    // A known name only gains a reference; the new flags are not applied to the entry.
    if (EngineTexture* found = Hash_FindEntry(name, useContext)) {
        ++found->refcount;
        return HandleOf(found);
    }
    EngineTexture* entry = NewEntry(name, useContext);
    if (entry == nullptr) {
        return 0;
    }
    entry->mTextureFileType = mTextureFileType;
    // Kept for On_Register_Texture_Load, which may run later and takes its flags from here.
    entry->mUserData = flags;
    // Returns an entry with no image, no asset link and no reference.
    if ((flags & TEXFLAG_ENTRY_ONLY) != 0) {
        return HandleOf(entry);
    }
    // Gives the entry a drawable image before the asset link is told about it, so the texture can
    // be used while its file has not been loaded.
    if (entry->refcount == 0) {
        SetNullImage(entry);
    }
    if (msAssetLink != nullptr) {
        msAssetLink->Attach(entry, entry->name, "TGA");
    }
    ++entry->refcount;
    return HandleOf(entry);
}

s32 EngineTextureManager::Register_Texture(const char* name, u16 width, u16 height, u8* image, u8* palette, u32 psm,
                                           u32 palettePsm, u32 flags, u32 mipLevels, u64 imageBytes) {
    if (!init || name == nullptr) {
        return 0;
    }
    EngineTexture* entry = Hash_FindEntry(name, false);
    if (entry == nullptr) {
        entry = NewEntry(name, false);
        if (entry == nullptr) {
            return 0;
        }
        if ((flags & TEXFLAG_ENTRY_ONLY) != 0) {
            return HandleOf(entry);
        }
    }
    // No references means the entry is new, was made earlier with TEXFLAG_ENTRY_ONLY, or was kept
    // after its last reference went, so it takes this image. An entry in use keeps its own, and
    // the arguments are ignored.
    if (entry->refcount == 0) {
        // A palette of 16 x 16 = 256 entries for format 9, and 8 x 2 = 16 entries for the others.
        const u16 paletteSide = psm == 9 ? 16 : 8;
        entry->Set(psm, width, height, width, image, static_cast<u16>(palettePsm), paletteSide, psm == 9 ? 16 : 2, palette,
                   flags, 0, mipLevels, imageBytes);
        Propagate(entry);
    }
    ++entry->refcount;
    return HandleOf(entry);
}

s32 EngineTextureManager::_Register_Texture_Direct(const char* name, u16 width, u16 height, u8* image, u8* palette, u32 psm,
                                                   u32 palettePsm, u32 flags, u32 mipLevels) {
    return Register_Texture(name, width, height, image, palette, psm, palettePsm, flags, mipLevels);
}

s32 EngineTextureManager::Register_TextureUnBound(const char* name, u32 create) {
    if (!init || name == nullptr) {
        return 0;
    }
    if (EngineTexture* found = Hash_FindEntry(name, false)) {
        ++found->refcount;
        return HandleOf(found);
    }
    // With create 0 this is a lookup that also takes a reference, and an unknown name gives 0.
    if (create == 0) {
        return 0;
    }
    EngineTexture* entry = NewEntry(name, false);
    if (entry == nullptr) {
        return 0;
    }
    entry->MipMapLevel = 0;
    entry->MipMapChain = nullptr;
    // State 0 makes the first Bind_Texture take size and format from its region.
    entry->bind_state = 0;
    ++entry->refcount;
    return HandleOf(entry);
}

s32 EngineTextureManager::UnRegister_Texture(s32& handle) {
    EngineTexture* entry = TextureGetFromId(handle);
    // mCollecting stops a second copy of the handle from queueing the entry twice, which would
    // make the queue loop back on itself.
    if (entry == nullptr || entry->mCollecting || entry->EngineTextureSentinel != EngineTextureMipMap::kSentinel) {
        return 0;
    }
    // A count of 2 drops to 1 and stops here with the handle unchanged. A count of 1 drops to 0
    // and goes on, as does an entry that never had a reference.
    if (entry->refcount > 0 && --entry->refcount > 0) {
        return 0;
    }
    // Such an entry stays hashed with no references, so a later registration of the name finds it
    // again.
    if ((entry->flags & 0x80) != 0) {
        return 0;
    }
    // Unhashed at once, so registering the name again before the next GarbageCollect makes a new
    // entry instead of returning this one. The slot and its id stay taken until then.
    RemoveHash(entry);
    entry->mCollecting = true;
    TextureGarbageCollectNext[entry->texture_id] = TextureGarbageCollectHead;
    TextureGarbageCollectHead = entry->texture_id;
    // The caller's handle is cleared only when the texture was really queued; TextureGetFromId
    // answers -1 with null.
    handle = -1;
    return 1;
}

// [SECTION] Collection

void EngineTextureManager::GarbageCollect() {
    s32 collected = 0;
    for (u16 id = TextureGarbageCollectHead; id != 0xFFFF && TextureList != nullptr;) {
        // Saved first, because this id's link is reset before the loop moves on.
        const u16 next = TextureGarbageCollectNext[id];
        EngineTexture* entry = &TextureList[id];
        // This only reports; the release below goes ahead. Collect when the GPU has finished with
        // the queued textures.
        if (IsBusy(HandleOf(entry)) != 0) {
            PlatformTrace("EngineTextureManager::WARNING UnRegister_Texture(%s) called on releasing a texture that is in use!", entry->name);
            PlatformTrace("\n");
        }
        // Detached while the entry still has its name and data.
        if (msAssetLink != nullptr) msAssetLink->Detach(entry);
        Release(entry);
        TextureGarbageCollectNext[id] = 0xFFFF;
        ++collected;
        id = next;
    }
    TextureGarbageCollectHead = 0xFFFF;
    // Matches the increments made by InsertHash, one for each queued entry.
    NumTexturesRegistered -= collected;
}

void EngineTextureManager::Release(EngineTexture* entry) {
    const u32 id = entry->texture_id;
    if ((TextureID_UsedMask[id >> 5] & (1u << (id & 31))) == 0) {
        PlatformTrace("EngineTextureManager::FreeTextureID - WARNING - ID wasn't allocated - %d?!\n", static_cast<s32>(id));
    }
    TextureID_UsedMask[id >> 5] &= ~(1u << (id & 31));
    // With ids 0 to 5 in use the mark is 6; releasing 5 makes it 5, while releasing 3 leaves it
    // alone.
    if (static_cast<s32>(id) == TextureList_HWM - 1) --TextureList_HWM;
    ReleaseMipMapChain(entry);
    entry->Release();
    entry->mCollecting = false;
}

// The chain's levels share one block that begins with the first level, so each level releases its
// own data and the block is freed once at the end.
void EngineTextureManager::ReleaseMipMapChain(EngineTexture* entry) {
    if (entry->MipMapChain == nullptr) {
        return;
    }
    EngineTextureMipMap* block = entry->MipMapChain;
    for (EngineTextureMipMap* level = block; level != nullptr;) {
        // Read before Release, which may clear the level's link.
        EngineTextureMipMap* next = level->MipMapChain;
        level->Release();
        level = next;
    }
    if (Mem != nullptr) Mem->Free(block, 0);
    entry->MipMapChain = nullptr;
}

void EngineTextureManager::GenerateMipMapChain(void*, EngineTexture*, u32) {}

s32 EngineTextureManager::IsBusy(s32 handle) {
    // Once the frame's rendering is done no texture counts as busy, so the lookup of the single
    // handle is skipped.
    if (Scene::IsRenderDone()) {
        return 0;
    }
    return Scene::IsTextureInUse(handle) ? 1 : 0;
}

s32 EngineTextureManager::Reset_Cluts(s32 handle, bool value) {
    if (EngineTexture* entry = TextureGetFromId(handle)) entry->no_palettes = value ? 1 : 0;
    // Returns 1 for an unknown handle too.
    return 1;
}

// [SECTION] Loading

s32 EngineTextureManager::On_Register_Texture_Load(s32 handle, void* fileData, s32 fileSize) {
    EngineTexture* entry = TextureGetFromId(handle);
    if (entry == nullptr || entry->EngineTextureSentinel != EngineTextureMipMap::kSentinel) {
        return 0;
    }
    u32 flags = entry->mUserData | TEXFLAG_IN_PLACE;
    // A negative size counts by its magnitude, so -4096 is 4096. The unsigned subtraction also
    // holds for the lowest s32, which has no positive counterpart.
    const u32 size = fileSize < 0 ? 0u - static_cast<u32>(fileSize) : static_cast<u32>(fileSize);
    if (size == 0) {
        PlatformTrace("EngineTextureManager::On_Register_Texture_Load : Texture Was Not Found? %s\n", entry->name);
        return 0;
    }
    if (fileData == nullptr) {
        PlatformTrace("EngineTextureManager::On_Register_Texture_Load : %s Resource.GetpBuffer returned NULL\n", entry->name);
        return 0;
    }
    auto* data = static_cast<u8*>(fileData);
    bool ok = false;
    if (entry->mTextureFileType == SHAPEFILETYPE) {
        if (size <= 16) {
            PlatformTrace("EngineTextureManager::On_Register_Texture_Load : Texture Seems to be Corrupt (filesize too small!) %s\n", entry->name);
            return 0;
        }
        // Static, so its 160 image records, about 35 KB with 8-byte pointers, stay off the stack.
        // All calls share it, so two loads must not run at once.
        static cSHAPE_FILE shape;
        if (shape.Load(data, size) != 0) {
            cSHAPE_IMAGE& image = shape.pImages[0];
            sSHAPE_DESCRIPTOR* info = image.ShapeInfo;
            const u16 w = info != nullptr ? static_cast<u16>(info->Width) : 0;
            const u16 h = info != nullptr ? static_cast<u16>(info->Height) : 0;
            if (info == nullptr) {
                PlatformTrace("EngineTextureManager::On_Register_Texture_Load : %s has no first image\n", entry->name);
            } else if (mTextureMustBePower2Resolution && (!IsPowerOfTwo(w) || !IsPowerOfTwo(h))) {
                PlatformTrace("EngineTextureManager:: On_Register_Texture_Load WARNING - %s has bad size(%d x %d) - replaced with NULL\n",
                              entry->name, w, h);
            } else {
                // A file with several shapes is taken to hold one level in each. A single shape
                // states its own count less one: a field of 3 means 4 levels.
                const u32 levels = shape.ShapeCount > 1 ? shape.ShapeCount : info->MipMaps() + 1;
                entry->ReleaseTextureData();
                // The file decides between tiled and linear, whatever the registration flags asked
                // for; exactly one of the two stays set.
                if (info->Twiddled()) {
                    flags = (flags & ~TEXFLAG_LINEAR) | TEXFLAG_TILED;
                } else {
                    flags = (flags & ~TEXFLAG_TILED) | TEXFLAG_LINEAR;
                }
                // The last argument is the number of image bytes. For block-layout pixels it runs
                // from level 0 to the end of the file: pixels at 64 in a 4096-byte file give 4032.
                // Otherwise it is level 0 alone.
                ok = entry->Set(info->Tag.GetPSM(), w, h, w, image.pTexture[0], static_cast<u16>(image.ClutInfo.Tag.GetPSM()),
                                image.ClutInfo.Width, image.ClutInfo.Height, image.pClut, flags, 0, levels,
                                info->Twiddled() ? size - static_cast<u32>(image.pTexture[0] - data) : image.LevelSize[0]);
                // A buffer tiled in place is marked, so a relocation of it is not tiled twice.
                if (ok && (entry->flags & kMipFlagTiled) != 0 && entry->GetMemoryAddress() == image.pTexture[0]) {
                    // The entry's address is inside the file buffer here, so that buffer must stay
                    // allocated for as long as the entry uses this image.
                    info->SetTwiddled();
                    entry->mUserData &= ~TEXFLAG_LINEAR;
                }
                if (ok) GenerateMipMapChain(data, entry, flags);
            }
        }
    } else if (entry->mTextureFileType == TARGAFILETYPE) {
        if (size <= cTARGA_FILE::kHeaderSize) {
            PlatformTrace("EngineTextureManager::On_Register_Texture_Load : Texture Seems to be Corrupt (filesize too small!) %s\n", entry->name);
            return 0;
        }
        cTARGA_FILE targa;
        if (targa.Load(data, size) != 0) {
            const sTARGA_DESCRIPTOR& info = targa.pImage.TargaInfo;
            if (mTextureMustBePower2Resolution && (!IsPowerOfTwo(info.Width) || !IsPowerOfTwo(info.Height))) {
                PlatformTrace("EngineTextureManager:: On_Register_Texture_Load WARNING - %s has bad size(%d x %d) - replaced with NULL\n",
                              entry->name, info.Width, info.Height);
            } else {
                entry->ReleaseTextureData();
                // The loader's pixels are freed just below, so the entry must not be set to use
                // them in place. They are in row order, hence linear.
                flags = (flags & ~(TEXFLAG_TILED | TEXFLAG_IN_PLACE)) | TEXFLAG_LINEAR;
                ok = entry->Set(info.PSM, info.Width, info.Height, info.Width, targa.pImage.pTexture, 0, 0, 0, nullptr, flags, 0, 1,
                                u64{info.Width} * info.Height * 4);
            }
            // Load hands over its buffer on success, so it is freed whether or not the size was
            // accepted; on failure there is nothing to free.
            Mem->Free(targa.pImage.pTexture, 0);
        }
    }
    if (!ok) {
        SetBadImage(entry);
        return 0;
    }
    Propagate(entry);
    return 1;
}

// Takes the image away but keeps the entry, its name, its references and its handle, so materials
// go on drawing with the null image until the file is loaded again. It returns 1 whatever it
// finds.
s32 EngineTextureManager::On_Register_Texture_UnLoad(s32 handle) {
    EngineTexture* entry = TextureGetFromId(handle);
    if (entry == nullptr || entry->refcount == 0) {
        return 1;
    }
    if (entry->EngineTextureSentinel != EngineTextureMipMap::kSentinel) {
        PlatformTrace("EngineTextureManager::On_Register_Texture_UnLoad - texture is corrupt!\n");
        return 1;
    }
    // The mip chain and the data go first, since SetNullImage overwrites the image without
    // releasing it.
    ReleaseMipMapChain(entry);
    entry->ReleaseTextureData();
    SetNullImage(entry);
    return 1;
}

// [SECTION] Render targets

s32 EngineTextureManager::Bind_Texture(s32 handle, s32 region, u32 bindFlags) {
    EngineTexture* entry = TextureGetFromId(handle);
    if (entry == nullptr || region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return 0;
    }
    RenderRegion& r = RenderRegionManager::RenderRegionList[region];
    entry->permanently_locked_invram = true;
    entry->bind_flags = static_cast<u16>(bindFlags & 0x7FF);
    if (entry->bind_state == 0) {
        u32 w = static_cast<u32>(r.Width);
        u32 h = static_cast<u32>(r.Height);
        // Without either flag a region wider than 640 or taller than 512 is halved in both
        // directions: 1280 x 1024 gives 640 x 512, and 800 x 400 gives 400 x 200.
        if ((r.m_dFlags & 0xC00) == 0 && (w > 640 || h > 512)) {
            w /= 2;
            h /= 2;
        }
        // Bit 0 of the bind flags asks for depth, which uses format 0x16 in place of the region's
        // own.
        const bool depth = (bindFlags & 1) != 0;
        entry->Set(depth ? 0x16 : r.PSM, static_cast<u16>(w), static_cast<u16>(h), static_cast<u16>(w), nullptr, 0, 0, 0,
                   nullptr, 0, 0, 1);
        if (!depth && (r.m_dFlags & 0x1001) != 0 && r.parent_region != nullptr) {
            // The region lies within a wider parent, so rows are stepped by the parent's width
            // rather than its own.
            entry->pitch = static_cast<u16>(r.parent_region->Width);
        }
        entry->bind_state = 1;
    }
    entry->region_rect = S_RECT{static_cast<s16>(r.x), static_cast<s16>(r.y), static_cast<s16>(r.Width), static_cast<s16>(r.Height)};
    entry->region_togeneratefrom = &r;
    return 1;
}

// Binds the entry and each level of its mip chain to the region with a size and format given by
// the caller, applied on every call.
s32 EngineTextureManager::Bind_Texture(s32 handle, s32 region, u16 width, u16 height, u32 psm, const S_RECT* rect, u32 bindFlags) {
    EngineTexture* entry = TextureGetFromId(handle);
    if (entry == nullptr || region < 0 || region >= static_cast<s32>(RenderRegionManager::kMaxRegions)) {
        return 0;
    }
    RenderRegion& r = RenderRegionManager::RenderRegionList[region];
    for (EngineTextureMipMap* level = entry; level != nullptr; level = level->MipMapChain) {
        level->generated_from_region = true;
        level->pre_alloc_page_align = true;
        level->bind_state = 1;
        level->bind_flags = static_cast<u16>(bindFlags & 0x7FF);
        // Fetched before Set and passed back to it, so each level keeps the memory it already has.
        u8* memory = level->GetMemoryAddress();
        // A depth copy keeps the format it was given: the copy takes its depth format from it (3 to 5 a
        // 16-bit depth, 6 and 7 a 24-bit one) and is read back in it.
        level->Set(psm, width, height, width, memory, 0, 0, 0, nullptr, TEXFLAG_IN_PLACE, 0, 1);
        level->region_rect = rect != nullptr ? *rect
                                             : S_RECT{static_cast<s16>(r.x), static_cast<s16>(r.y), static_cast<s16>(r.Width),
                                                      static_cast<s16>(r.Height)};
        level->region_togeneratefrom = &r;
        level->is_palettized = false;
        // Each level is half the one before: 64 x 64 is followed by 32 x 32 and then 16 x 16.
        width = static_cast<u16>(width / 2);
        height = static_cast<u16>(height / 2);
    }
    return 1;
}

s32 EngineTextureManager::UnBind_Texture(s32 handle) {
    EngineTexture* entry = TextureGetFromId(handle);
    if (entry == nullptr) {
        return 0;
    }
    if (IsBusy(handle) != 0) {
        PlatformTrace("EngineTextureManager::WARNING UnBind_Texture() called on releasing a texture that is in use!\n");
    }
    entry->ReleaseTextureData();
    Propagate(entry);
    // The next Bind_Texture by region then takes size and format afresh, and BoundRegion answers
    // -1.
    entry->bind_state = 0;
    entry->region_togeneratefrom = nullptr;
    return 1;
}

s32 EngineTextureManager::BoundRegion(s32 handle) {
    const EngineTexture* entry = TextureGetFromId(handle);
    if (entry == nullptr || entry->bind_state == 0 || entry->region_togeneratefrom == nullptr) {
        return -1;
    }
    // The stored pointer points into RenderRegionList, so the difference is the region's index.
    return static_cast<s32>(entry->region_togeneratefrom - RenderRegionManager::RenderRegionList);
}
