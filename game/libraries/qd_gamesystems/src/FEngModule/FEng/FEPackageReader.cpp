/*
 * Turns the bytes of one package file into an FEPackage, or into null when a check fails. Load
 * validates the header, finds the top-level chunks by id and passes them to the section readers in
 * a fixed order: libraries and references come before the objects copied from them, and objects
 * before the target lists that look them up by GUID. Tagged packages store little-endian tags;
 * memory-ready ones keep responses and scripts as big-endian records linked by chunk offsets. The
 * readers share cursors such as mObject, mParent, mScript and mTrack, so tag order matters. A
 * refusal goes through Fail, whose false result unwinds the walks back to Load.
 */
#include "FEngModule/FEng/FEPackageReader.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "FEngModule/FEng/FEGameInterface.h"
#include "FEngModule/FEng/FEListBox.h"
#include "FEngModule/FEng/FEngine.h"

// A bounded view of file bytes; every read checks the bounds.
struct FEPackageReader::Bytes {
    // The view borrows the caller's buffer and frees nothing, so a view or pointer taken from it
    // is good only while the file bytes stay in memory.
    const unsigned char* p = nullptr;
    u32 size = 0;

    // Subtracts instead of adding so that huge values from a file cannot wrap. With size 10,
    // offset 8 and n 0xFFFFFFFF, the test is n <= 2 and fails, whereas offset + n would have
    // wrapped to 7.
    bool Has(u32 offset, u32 n) const { return offset <= size && n <= size - offset; }
    // Precondition for this and the other fixed-size reads: the caller has already proved the
    // range with Has. Assembling single bytes makes the result independent of host byte order and
    // of the alignment of the offset.
    u32 LE32(u32 offset) const {
        return static_cast<u32>(p[offset]) | (static_cast<u32>(p[offset + 1]) << 8) |
               (static_cast<u32>(p[offset + 2]) << 16) | (static_cast<u32>(p[offset + 3]) << 24);
    }
    // Used for chunk ids, which are compared as big-endian numbers, and for the fields of
    // memory-ready records. Chunk sizes stay little-endian in both kinds of package.
    u32 BE32(u32 offset) const {
        return (static_cast<u32>(p[offset]) << 24) | (static_cast<u32>(p[offset + 1]) << 16) |
               (static_cast<u32>(p[offset + 2]) << 8) | static_cast<u32>(p[offset + 3]);
    }
    u16 LE16(u32 offset) const { return static_cast<u16>(p[offset] | (p[offset + 1] << 8)); }
    float LEFloat(u32 offset) const {
        const u32 bits = LE32(offset);
        float f;
        // Copying the bits avoids reading a u32 through a float pointer, which the language's
        // aliasing rules forbid.
        std::memcpy(&f, &bits, 4);
        return f;
    }
    // Does no check of its own: the range must have passed Has first. Offsets in the new view
    // count from its own start.
    Bytes Sub(u32 offset, u32 n) const { return Bytes{p + offset, n}; }
    // A NUL-terminated text starting at offset and ending inside the view, or null.
    const char* Text(u32 offset) const {
        // The search for the NUL stops at the end of the view, so a caller may run strlen on the
        // result without leaving the chunk or tag. The offset test comes first to keep size -
        // offset from going below zero.
        if (offset >= size || std::memchr(p + offset, 0, size - offset) == nullptr) {
            return nullptr;
        }
        return reinterpret_cast<const char*>(p + offset);
    }
};

namespace {

// Packs the letters in the order BE32 reads them, so "TypS" becomes 0x54797053. The unsigned char
// casts matter for ids with a byte above 0x7F, such as "Res\xCC": a signed char would extend its
// sign over the other letters.
u32 Id4(const char (&id)[5]) {
    return (static_cast<u32>(static_cast<unsigned char>(id[0])) << 24) |
           (static_cast<u32>(static_cast<unsigned char>(id[1])) << 16) |
           (static_cast<u32>(static_cast<unsigned char>(id[2])) << 8) | static_cast<unsigned char>(id[3]);
}
// Being constexpr, the result can be a case label. Ids that differ in their last character are
// consecutive numbers, which the range tests on 'M1' to 'M3' and 'Ma' to 'Mc' rely on.
constexpr u16 Id2(char a, char b) { return static_cast<u16>((static_cast<unsigned char>(a) << 8) | static_cast<unsigned char>(b)); }

// Walks a sequence of chunks (4-byte id, 32-bit LE size) or tags (2-byte id, 16-bit LE size); false when
// an entry overruns its container.
template <typename Visit>
bool WalkChunks(const FEPackageReader::Bytes& block, Visit&& visit);
template <typename Visit>
bool WalkTags(const FEPackageReader::Bytes& block, Visit&& visit);

// Number of Load calls now running. It lives outside the reader because Load resets its own
// members, and because a library being loaded by another reader has to count against the same
// limit.
u32 sLoadDepth = 0;

// UTF-16LE text of a tag, ended at its first 0 or at the tag's end, in a new FEngMalloc block.
char16_t* WideText(const FEPackageReader::Bytes& tag) {
    // An odd last byte is dropped: a 7-byte tag gives 3 characters. The block has room for n + 1,
    // so the terminator fits even when the text fills its tag without a 0. The caller frees the
    // block with FEngFree.
    const u32 n = tag.size / 2;
    auto* text = static_cast<char16_t*>(FEngMalloc(sizeof(char16_t) * (static_cast<std::size_t>(n) + 1)));
    if (text == nullptr) {
        return nullptr;
    }
    u32 i = 0;
    for (; i < n && tag.LE16(i * 2) != 0; ++i) {
        text[i] = static_cast<char16_t>(tag.LE16(i * 2));
    }
    text[i] = 0;
    return text;
}

}  // namespace

namespace {

// The visitor gets the payload without its 8-byte header and stops the walk by returning false. A
// false result therefore means either an overrun or a refusal by the visitor. An empty block
// succeeds without a visit; 1 to 7 leftover bytes fail.
template <typename Visit>
bool WalkChunks(const FEPackageReader::Bytes& block, Visit&& visit) {
    u32 pos = 0;
    while (pos < block.size) {
        if (!block.Has(pos, 8)) {
            return false;
        }
        const u32 id = block.BE32(pos);
        const u32 size = block.LE32(pos + 4);
        if (!block.Has(pos + 8, size)) {
            return false;
        }
        if (!visit(id, block.Sub(pos + 8, size))) {
            return false;
        }
        // Cannot wrap, since the second Has proved that pos + 8 + size lies within the block. A
        // chunk with a 12-byte payload moves the position by 20; no padding is skipped.
        pos += 8 + size;
    }
    return true;
}

// Same contract as WalkChunks with a 4-byte header. The 16-bit size limits one tag to 65535 bytes
// of payload, and tags follow each other without alignment.
template <typename Visit>
bool WalkTags(const FEPackageReader::Bytes& block, Visit&& visit) {
    u32 pos = 0;
    while (pos < block.size) {
        if (!block.Has(pos, 4)) {
            return false;
        }
        // The id is read high byte first to match Id2, while the size beside it is little-endian.
        const u16 id = static_cast<u16>((block.p[pos] << 8) | block.p[pos + 1]);
        const u32 size = block.LE16(pos + 2);
        if (!block.Has(pos + 4, size)) {
            return false;
        }
        if (!visit(id, block.Sub(pos + 4, size))) {
            return false;
        }
        pos += 4 + size;
    }
    return true;
}

}  // namespace

// Returns false so that callers can write "return Fail(...)". Only the first reason is traced:
// after a visitor has failed, the general "overruns" message added behind a walk stays silent, and
// that message appears only when the walk itself found the overrun.
bool FEPackageReader::Fail(const char* reason) {
    if (mFailed) {
        return false;
    }
    mFailed = true;
    PlatformTrace("FEPackageReader::Load - WARNING package %s refused: %s",
                  mPackage != nullptr && mPackage->name != nullptr ? mPackage->name : "(unnamed)", reason);
    return false;
}

FEObject* FEPackageReader::CreateObject(u32 type) {
    if (type == FE_None) {
        return nullptr;
    }
    // The reader makes plain objects for cell images.
    FEObject* object = FECreateObjectOfType(type == FE_NitroCell ? 0xFFFFFFFFu : type);
    if (object != nullptr) {
        // Stored after creation because a cell image is created under another type number. Later
        // tag handling, data checks and type lookups go by the type in the file.
        object->Type = type;
    }
    return object;
}

u32 FEPackageReader::GetTypeSize(u32 type) const {
    // The pairs are 8 bytes each, type then size, and are searched in place in the file bytes. A
    // type that is not listed gives 0, as does a package without the table.
    const Bytes pairs{mTypeSizes, mNumTypeSizes * 8};
    for (u32 i = 0; i < mNumTypeSizes; ++i) {
        if (pairs.LE32(i * 8) == type) {
            return pairs.LE32(i * 8 + 4);
        }
    }
    return 0;
}

// [SECTION] Load

FEPackage* FEPackageReader::Load(const void* data, u32 size, FEGameInterface* iface, FEngine* engine,
                                 bool bLoadObjectNames, bool bLoadScriptNames, bool bIsLibrary) {
    *this = FEPackageReader{};
    // These follow the reset above, which clears the cursors and mFailed left by an earlier Load;
    // set before it, they would be lost.
    mInterface = iface;
    mEngine = engine;
    mLoadObjectNames = bLoadObjectNames;
    mLoadScriptNames = bLoadScriptNames;
    mIsLibrary = bIsLibrary;
    if (data == nullptr) {
        Fail("no data");
        return nullptr;
    }
    // Tested before the increment so that this early return leaves the counter balanced. From the
    // increment on, success and failure both run down to the single decrement.
    if (sLoadDepth >= kMaxLibraryDepth) {
        Fail("libraries nested too deep (or listing themselves)");
        return nullptr;
    }
    ++sLoadDepth;
    const Bytes file{static_cast<const unsigned char*>(data), size};
    bool ok = ReadHeader(file);
    if (ok) {
        // The 8 bytes skipped are the magic and the outer size. ReadHeader has already proved that
        // this range lies within the file.
        const Bytes outer = file.Sub(8, file.LE32(4));
        Bytes found[6];
        bool present[6] = {};
        static constexpr const char* kIds[6] = {"TypS", "LibL", "LibR", "Res\xCC", "Obj\xCC", "PkgR"};
        // Collects the chunks before reading them, so the order in the file does not dictate the
        // order of reading. The first chunk with a given id wins, later duplicates are passed
        // over, and unknown ids are ignored.
        ok = WalkChunks(outer, [&](u32 id, const Bytes& chunk) {
            for (int i = 0; i < 6; ++i) {
                // Id4 takes an array of five characters, which a pointer from the table no longer
                // is; the cast restores that type. It holds because each entry is four bytes plus
                // a NUL.
                const char(&name)[5] = *reinterpret_cast<const char(*)[5]>(kIds[i]);
                if (!present[i] && id == Id4(name)) {
                    present[i] = true;
                    found[i] = chunk;
                }
            }
            return true;
        });
        Bytes targets;
        bool hasTargets = false;
        if (ok) {
            // The result needs no test: the walk above has accepted the same chunk boundaries, and
            // this visitor does not refuse anything.
            WalkChunks(outer, [&](u32 id, const Bytes& chunk) {
                if (!hasTargets && id == Id4("Targ")) {
                    hasTargets = true;
                    targets = chunk;
                }
                return true;
            });
        } else {
            Fail("a chunk overruns the file");
        }
        // From here each step runs only while ok is still true, so a reader can count on the
        // results of those before it. Resources and objects are required; the other chunks may be
        // absent.
        ok = ok && (!present[0] || ReadTypeSizes(found[0]));
        ok = ok && (!present[1] || ReadLibraries(found[1]));
        if (ok && mPackage->LibrariesUsed.numElements > 0 && !present[2]) {
            ok = Fail("libraries listed without references");
        }
        ok = ok && (!present[2] || ReadLibraryRefs(found[2]));
        ok = ok && (present[3] ? ReadResources(found[3]) : Fail("no resources chunk"));
        ok = ok && (present[4] ? ReadObjects(found[4]) : Fail("no objects chunk"));
        ok = ok && (!present[5] || (mMemoryReady ? ReadRawResponses(found[5], mPackage->Responses)
                                                 : ReadResponses(found[5], mPackage->Responses, false)));
        // Target lists come last because they turn GUIDs into pointers to objects that must
        // already be in the package.
        ok = ok && (!hasTargets || ReadTargets(targets));
    }
    if (ok) {
        // FinishObject sets this flag too, but a package with an empty object chunk finishes no
        // object. It has to be right before Startup runs.
        mPackage->bIsLibrary = bIsLibrary;
        if (!mPackage->Startup(iface)) {
            ok = Fail("the interface could not load its resources");
        }
    }
    --sLoadDepth;
    if (!ok) {
        // mObject is non-null here only if it was not yet handed to the package: FinishObject
        // clears it after adding it to a list. The two deletes therefore do not meet on the same
        // object.
        delete mObject;
        delete mPackage;
        mObject = nullptr;
        mPackage = nullptr;
    }
    return mPackage;
}

// Checks the file from the outside in: magic and outer size, then "PkHd" as the first inner chunk,
// then its fields. They are the version at 0, the platform at 8, the length of the name at 20 and
// the name at 28, with the file name behind it.
bool FEPackageReader::ReadHeader(const Bytes& file) {
    if (!file.Has(0, 8)) {
        return Fail("shorter than its header");
    }
    const u32 magic = file.BE32(0);
    if (magic != FEPackageMagicTags && magic != FEPackageMagicMemoryReady) {
        return Fail("bad magic");
    }
    if (!file.Has(8, file.LE32(4))) {
        return Fail("outer chunk overruns the file");
    }
    const Bytes outer = file.Sub(8, file.LE32(4));
    if (!outer.Has(0, 8) || outer.BE32(0) != Id4("PkHd")) {
        return Fail("first chunk is not the header");
    }
    const u32 headerSize = outer.LE32(4);
    // The minimum of 28 covers the fixed fields read below and keeps header.size - 28 from
    // wrapping.
    if (!outer.Has(8, headerSize) || headerSize < 28) {
        return Fail("header chunk too short");
    }
    const Bytes header = outer.Sub(8, headerSize);
    if (header.LE32(0) < FEPackageMinVersion) {
        return Fail("version too old");
    }
    const u32 nameLength = header.LE32(20);
    const char* name = header.Text(28);
    // The length is compared with the room left before it is added, so 28 + nameLength cannot
    // wrap. A name "Title" has length 6 with its NUL, which puts the file name at 34.
    const char* fileName = nameLength <= header.size - 28 ? header.Text(28 + nameLength) : nullptr;
    // The name must end inside its own field. With a length of 6 at most 5 characters are allowed;
    // a longer one would run on into the file name.
    if (name == nullptr || fileName == nullptr || std::strlen(name) >= nameLength) {
        return Fail("header names overrun");
    }
    // Created only once the header has passed, so earlier refusals are traced as "(unnamed)" and
    // leave no package behind.
    mPackage = new FEPackage;
    if (mPackage == nullptr) {
        return Fail("out of memory");
    }
    mMemoryReady = magic == FEPackageMagicMemoryReady;
    mPackage->bMemoryReady = mMemoryReady;
    mPackage->pCurrentButton = nullptr;
    mPackage->mePlatform = header.LE32(8);
    mPackage->VersionNumber = header.LE32(0);
    mPackage->SetName(name);
    mPackage->pFilename = FEngStrDup(fileName);
    return true;
}

bool FEPackageReader::ReadTypeSizes(const Bytes& chunk) {
    // Keeps a pointer into the file instead of a copy. The division drops an incomplete last pair:
    // 20 bytes hold 2 pairs.
    mTypeSizes = chunk.p;
    mNumTypeSizes = chunk.size / 8;
    return true;
}

// Works in two passes: the first records the names in the package, the second finds or loads each
// library. The chunk holds a count, then that many offsets measured from the chunk start to the
// names.
bool FEPackageReader::ReadLibraries(const Bytes& chunk) {
    // Dividing the available bytes avoids overflow in count * 4. A 20-byte chunk has room for (20
    // - 4) / 4 = 4 offsets at most.
    if (!chunk.Has(0, 4) || chunk.LE32(0) > (chunk.size - 4) / 4) {
        return Fail("library list count overruns");
    }
    const u32 count = chunk.LE32(0);
    for (u32 i = 0; i < count; ++i) {
        const char* name = chunk.Text(chunk.LE32(4 + i * 4));
        if (name == nullptr) {
            return Fail("library name offset outside its chunk");
        }
        auto* node = new FENode;
        if (node == nullptr) {
            return Fail("out of memory");
        }
        node->SetName(name);
        mPackage->LibrariesUsed.AddTail(node);
    }
    for (FENode* node = mPackage->LibrariesUsed.GetFirst(); node != nullptr; node = FEList::Next(node)) {
        if (mEngine == nullptr) {
            return Fail("libraries need an engine");
        }
        if (FEPackage* library = mEngine->FindLibraryPackage(node->nameHash)) {
            // Priority serves as a use count for libraries: one that is already loaded gains a
            // user here, and a newly loaded one starts at 1 below.
            ++library->Priority;
            continue;
        }
        unsigned char* data = nullptr;
        bool deleteData = false;
        u32 dataSize = 0;
        if (mInterface == nullptr || mInterface->GetPackageData(node->name, &data, deleteData, dataSize) == nullptr) {
            return Fail("a library package is missing");
        }
        FEPackage* library = mEngine->LoadPackage(data, dataSize, true);
        // deleteData tells whether the bytes were handed over to us. They are freed before the
        // result is tested, so a failed load releases them as well.
        if (deleteData) {
            FEngFree(data);
        }
        if (library == nullptr) {
            return Fail("a library package did not load");
        }
        mInterface->PackageWasLoaded(library);
        library->Priority = 1;
        // Reached only after a successful load, so a library that failed cannot be found by later
        // packages.
        mEngine->AddToLibraryList(library);
    }
    return true;
}

// Each 12-byte record holds the object's GUID, the hash of the library's name and the GUID inside
// that library, in the field order of FELibraryRef. 36 bytes make 3 references; a remainder
// refuses the package.
bool FEPackageReader::ReadLibraryRefs(const Bytes& chunk) {
    if (chunk.size % 12 != 0) {
        return Fail("library references not a multiple of 12 bytes");
    }
    const u32 count = chunk.size / 12;
    if (!mPackage->SetNumLibraryRefs(count)) {
        return Fail("out of memory");
    }
    for (u32 i = 0; i < count; ++i) {
        mPackage->pLibRefs[i] = FELibraryRef{chunk.LE32(i * 12), chunk.LE32(i * 12 + 4), chunk.LE32(i * 12 + 8)};
    }
    return true;
}

// Expects exactly two parts back to back, the name table "RsNm" and then the requests "RsRq";
// their order is fixed, unlike that of the top-level chunks.
bool FEPackageReader::ReadResources(const Bytes& chunk) {
    if (!chunk.Has(0, 8) || chunk.BE32(0) != Id4("RsNm") || !chunk.Has(8, chunk.LE32(4))) {
        return Fail("resource names missing");
    }
    const Bytes names = chunk.Sub(8, chunk.LE32(4));
    // Offset of the second part's header. With a name table of 40 bytes it is 48, and the request
    // data starts at 56.
    const u32 second = 8 + names.size;
    if (!chunk.Has(second, 8) || chunk.BE32(second) != Id4("RsRq") || !chunk.Has(second + 8, chunk.LE32(second + 4))) {
        return Fail("resource requests missing");
    }
    const Bytes requests = chunk.Sub(second + 8, chunk.LE32(second + 4));
    if (!requests.Has(0, 4) || requests.LE32(0) > (requests.size - 4) / 24) {
        return Fail("resource request count overruns");
    }
    const u32 count = requests.LE32(0);
    // Without requests nothing is allocated and both pointers stay null, even if the file carries
    // a name table.
    if (count == 0) {
        return true;
    }
    mPackage->pResourceNames = static_cast<char*>(FEngMalloc(names.size + 1));
    mPackage->pRequests = static_cast<FEResourceRequest*>(FEngMalloc(sizeof(FEResourceRequest) * count));
    if (mPackage->pResourceNames == nullptr || mPackage->pRequests == nullptr) {
        return Fail("out of memory");
    }
    std::memcpy(mPackage->pResourceNames, names.p, names.size);
    mPackage->pResourceNames[names.size] = 0;  // a table without a final NUL stays inside its copy
    for (u32 i = 0; i < count; ++i) {
        const u32 at = 4 + i * 24;
        const u32 nameOffset = requests.LE32(at + 4);
        // An offset equal to the table size is accepted: it lands on the NUL added above and reads
        // as an empty name.
        if (nameOffset > names.size) {
            return Fail("resource name offset outside the name table");
        }
        FEResourceRequest& r = mPackage->pRequests[i];
        // The array comes from FEngMalloc without construction, so each entry gets its default
        // values before its fields are filled.
        r = FEResourceRequest{};
        r.ID = requests.LE32(at);
        r.pFilename = mPackage->pResourceNames + nameOffset;
        r.Type = requests.LE32(at + 8);
        r.Flags = requests.LE32(at + 12);
        r.Handle = requests.LE32(at + 16);
        r.UserParam = requests.LE32(at + 20);
        // Raised entry by entry so that, if a later record is refused, the count covers only
        // entries that have been filled.
        mPackage->NumRequests = i + 1;
    }
    return true;
}

// [SECTION] Objects

bool FEPackageReader::ReadObjects(const Bytes& chunk) {
    // Before the first "FOb\xEA" chunk the walk looks for the button count and skips other ids.
    // From that chunk on, each chunk is read as an object, whatever its id.
    bool inObjects = false;
    return WalkChunks(chunk, [&](u32 id, const Bytes& sub) {
        if (!inObjects && id != Id4("FOb\xEA")) {
            if (id == Id4("Butn")) {
                if (!sub.Has(0, 4) || sub.LE32(0) > 0xFFFFu) {
                    return Fail("bad button count");
                }
                // The count sizes the button map once, and mButtonIndex then hands out its slots
                // in the order the button objects appear in the file.
                mButtonCount = sub.LE32(0);
                mButtonIndex = 0;
                if (!mPackage->ButtonMap.SetCount(mButtonCount)) {
                    return Fail("out of memory");
                }
            }
            return true;
        }
        inObjects = true;
        return ReadObject(sub);
    }) || Fail("an object chunk overruns its container");
}

// Reads one object from its parts. The cursors are cleared so that nothing leaks over from the
// previous object, while mLastParent and mButtonIndex deliberately run on across objects. Parts
// before "ObjD" are skipped, as there is no object yet to receive them.
bool FEPackageReader::ReadObject(const Bytes& chunk) {
    mObject = nullptr;
    mParent = nullptr;
    mScript = nullptr;
    mTrack = nullptr;
    mReferenceMode = false;
    const bool walked = WalkChunks(chunk, [&](u32 id, const Bytes& sub) {
        if (id == Id4("ObjD")) {
            return ReadObjectTags(sub);
        }
        if (mObject == nullptr) {
            return true;
        }
        if (id == Id4("MsgR")) {
            return mMemoryReady ? ReadRawResponses(sub, mObject->Responses) : ReadResponses(sub, mObject->Responses, true);
        }
        if (id == Id4("Scrp")) {
            return ReadScript(sub);
        }
        if (id == Id4("ScrR")) {
            return ReadRawScripts(sub);
        }
        if (id == Id4("ScrS")) {
            if (!sub.Has(0, 8)) {
                return Fail("short shared-script chunk");
            }
            // The owner must stand earlier in the file, since an object can be found only after
            // FinishObject has added it. If it is not found, the object keeps its own script list.
            FEObject* owner = mPackage->FindObjectByHash(sub.LE32(4));
            if (owner != nullptr && owner != mObject) {
                mObject->Scripts.Refer(owner->Scripts);
            }
            return true;
        }
        return true;
    });
    if (!walked) {
        return Fail("an object part overruns its chunk");
    }
    // Also called when no object was created, for instance for FE_None; FinishObject then succeeds
    // without adding anything.
    return FinishObject();
}

// The first tag must give the type, because the object that receives the other tags is created
// from it. When creation yields null, the remaining tags are still walked for their bounds but
// have no effect.
bool FEPackageReader::ReadObjectTags(const Bytes& chunk) {
    bool first = true;
    return WalkTags(chunk, [&](u16 id, const Bytes& tag) {
        if (first) {
            first = false;
            if (id != Id2('O', 't') || !tag.Has(0, 4)) {
                return Fail("object data does not start with its type");
            }
            if (mObject != nullptr) {
                // A second data part would overwrite mObject and lose the first object.
                return Fail("two object data parts in one object");
            }
            mObject = CreateObject(tag.LE32(0));
            if (mObject != nullptr && mObject->Type == FE_CodeList) {
                static_cast<FECodeListBox*>(mObject)->mpobRenderer = mInterface;
            }
            return true;
        }
        return mObject == nullptr || ReadObjectTag(id, tag);
    }) || Fail("an object tag overruns");
}

// Handles the tags common to all types and passes the rest to ReadTypeTag. An 'OP' tag may replace
// mObject with a copy of a library object, so a pointer to the object must not be kept across this
// call.
bool FEPackageReader::ReadObjectTag(u16 id, const Bytes& tag) {
    switch (id) {
    case Id2('O', 'h'):
        if (tag.Has(0, 4)) {
            mObject->NameHash = tag.LE32(0);
        }
        return true;
    case Id2('O', 'P'): {
        if (!tag.Has(0, 16)) {
            return Fail("short object properties");
        }
        mObject->GUID = tag.LE32(0);
        mObject->NameHash = tag.LE32(4);
        mObject->Flags = tag.LE32(8);
        // Narrowing turns 0xFFFFFFFF into 0xFFFF, the value ApplyLibraryObject takes to mean that
        // the object has no resource of its own.
        mObject->ResourceIndex = static_cast<u16>(tag.LE32(12));
        if ((mObject->Flags & FEOBJ_LibraryObject) != 0 && !ApplyLibraryObject()) {
            return false;
        }
        // Comes after the library step for two reasons: the flags now include those of the library
        // object, and mObject is the final copy. Registered earlier, the button map would point to
        // the object that ApplyLibraryObject deletes.
        if ((mObject->Flags & FEOBJ_Button) != 0) {
            if (mButtonIndex >= mButtonCount) {
                return Fail("more buttons than the button count");
            }
            mPackage->ButtonMap.SetButton(mButtonIndex++, mObject);
        }
        return true;
    }
    case Id2('P', 'A'): {
        if (!tag.Has(0, 4)) {
            return Fail("short parent tag");
        }
        const u32 guid = tag.LE32(0);
        // Siblings that name the same group reuse the last parent instead of searching the package
        // again. The group must stand before its children in the file, and an object with this
        // GUID that is not a group counts as not found.
        if (mLastParent == nullptr || mLastParent->GUID != guid) {
            FEObject* parent = mPackage->FindObjectByGUID(guid);
            mLastParent = parent != nullptr && parent->Type == FE_Group ? static_cast<FEGroup*>(parent) : nullptr;
        }
        if (mLastParent == nullptr) {
            return Fail("parent group not found");
        }
        mParent = mLastParent;
        return true;
    }
    case Id2('S', 'A'):
    case Id2('S', 'R'): {
        const u32 dataSize = mObject->GetDataSize();
        // A tag may be shorter than the type's data, but not longer, and must consist of whole
        // 32-bit words.
        if (tag.size > dataSize || tag.size % 4 != 0) {
            return Fail("object data longer than its type's data");
        }
        // Allocates the full size of the type, not that of the tag, because tracks are checked
        // against GetDataSize and may address words that the tag did not fill.
        if (!mObject->AllocateData(dataSize)) {
            return Fail("out of memory");
        }
        auto* words = static_cast<u32*>(mObject->pData);
        const bool bigEndian = id == Id2('S', 'R');
        for (u32 i = 0; i < tag.size / 4; ++i) {
            words[i] = bigEndian ? tag.BE32(i * 4) : tag.LE32(i * 4);
        }
        if (bigEndian) {
            mObject->DataStatic = 0xFFFFFFFFu;  // file data: every track constant
        }
        return true;
    }
    default:
        return ReadTypeTag(id, tag);
    }
}

// Handles the tags whose meaning depends on the object's type: 'Cc' colours one cell of a list but
// the whole of a code list. Ids that a type does not know are ignored.
bool FEPackageReader::ReadTypeTag(u16 id, const Bytes& tag) {
    const u32 type = mObject->Type;
    const bool image = type == FE_Image || type == FE_ColoredImage || type == FE_AnimImage || type == FE_MultiImage;
    // Both helpers read the i-th 32-bit value and give zero when the tag is too short, so a
    // missing value acts as 0 instead of refusing the package.
    auto word = [&](u32 i) { return tag.Has(i * 4, 4) ? tag.LE32(i * 4) : 0u; };
    auto fl = [&](u32 i) { return tag.Has(i * 4, 4) ? tag.LEFloat(i * 4) : 0.0f; };
    if (image) {
        auto* img = static_cast<FEImage*>(mObject);
        if (id == Id2('I', 'f')) {
            img->ImageFlags = word(0);
        } else if (id == Id2('I', 'd')) {
            // Any non-zero value in the file selects the sprite mode.
            img->DisplayMode = word(0) == 0 ? 0u : static_cast<u32>(FEImageDisplay_Sprite);
        } else if (type == FE_MultiImage) {
            auto* multi = static_cast<FEMultiImage*>(mObject);
            // The difference of the ids is the slot: 'M1' gives 0 and 'M3' gives 2. 'Ma' to 'Mc'
            // select the flags of the same three slots.
            if (id >= Id2('M', '1') && id <= Id2('M', '3')) {
                multi->SetTexture(static_cast<u32>(id - Id2('M', '1')), word(0));
            } else if (id >= Id2('M', 'a') && id <= Id2('M', 'c')) {
                multi->TextureFlags[id - Id2('M', 'a')] = word(0);
            }
        }
        return true;
    }
    if (type == FE_String) {
        auto* str = static_cast<FEString*>(mObject);
        switch (id) {
        case Id2('S', 'b'):
            str->string.SetLength(word(0) > 0xFFFF ? 0xFFFF : word(0));
            break;
        case Id2('S', 't'): {
            char16_t* text = WideText(tag);
            if (text == nullptr) {
                return Fail("out of memory");
            }
            str->string = text;
            FEngFree(text);
            break;
        }
        case Id2('S', 'j'):
            str->Format = word(0);
            break;
        case Id2('S', 'l'):
            str->Leading = static_cast<s32>(word(0));
            break;
        case Id2('S', 'w'):
            str->MaxWidth = word(0);
            break;
        case Id2('S', 'L'):
            if (mLoadObjectNames) {
                const char* label = tag.Text(0);
                if (label == nullptr) {
                    return Fail("label text overruns its tag");
                }
                str->SetLabel(label);
            }
            break;
        case Id2('S', 'H'):
            str->LabelHash = word(0);
            // Hash and change bit are set before the callback so that it sees the string in its
            // new state.
            str->Flags |= FEOBJ_Changed;
            if (FEString::pLabelCallback != nullptr) {
                FEString::pLabelCallback(str);
            }
            break;
        default:
            break;
        }
        return true;
    }
    if (type == FE_List) {
        auto* list = static_cast<FEListBox*>(mObject);
        // Steps to the next cell. mListCell is -1 until the first 'Cc', which selects column 0,
        // row 0; later ones advance through IncrementCellByRow. The other cell tags act on the
        // current cell, so each cell's 'Cc' has to come before them.
        auto nextCell = [&]() -> FEListBoxCell* {
            if (mListCell < 0) {
                mListCell = 0;
                list->mulCurrentColumn = 0;
                list->mulCurrentRow = 0;
            } else {
                ++mListCell;
                list->IncrementCellByRow();
            }
            return list->GetCell(list->mulCurrentColumn, list->mulCurrentRow);
        };
        FEListBoxCell* cell = list->GetCell(list->mulCurrentColumn, list->mulCurrentRow);
        switch (id) {
        case Id2('L', 'd'):
            // The limits on each side come first and keep the product small enough for 32 bits.
            // 256 by 256 is exactly 65536 and passes; 512 by 256 is refused.
            if (word(0) > 1024 || word(1) > 1024 || word(0) * word(1) > 65536) {
                return Fail("list size too large");
            }
            list->Initialize(word(0), word(1));
            list->mulCurrentColumn = 0;
            list->mulCurrentRow = 0;
            // The cursors stand one before the start, so the first 'Lc', 'Lr' and 'Cc' address
            // entry 0.
            mListColumn = mListRow = mListCell = -1;
            break;
        case Id2('L', 'c'):
            // Tests the index about to be used: in a list of 3 columns the fourth 'Lc' compares 3
            // with 3 and is refused before anything is written.
            if (static_cast<u32>(mListColumn + 1) >= list->mulNumColumns) {
                return Fail("more columns than the list has");
            }
            ++mListColumn;
            list->mpstColumnData[mListColumn].fValue = fl(0);
            list->mpstColumnData[mListColumn].ulJustification = word(1);
            break;
        case Id2('L', 'r'):
            if (static_cast<u32>(mListRow + 1) >= list->mulNumRows) {
                return Fail("more rows than the list has");
            }
            ++mListRow;
            list->mpstRowData[mListRow].fValue = fl(0);
            list->mpstRowData[mListRow].ulJustification = word(1);
            break;
        case Id2('L', 's'):
            list->mstSelectionSpeed = FEPoint(fl(0), fl(1));
            break;
        case Id2('L', 'v'):
            list->mstViewDimensions = FEPoint(fl(0), fl(1));
            break;
        case Id2('L', 'w'):
            list->SetAutoWrap(word(0) != 0);
            break;
        case Id2('C', 'T'):
            list->SetCellType(word(0));
            break;
        case Id2('C', 'c'):
            if (FEListBoxCell* next = nextCell()) {
                next->ulColor = word(0);
            }
            break;
        case Id2('C', 's'):
            if (cell != nullptr) {
                cell->stScale = FEPoint(fl(0), fl(1));
            }
            break;
        case Id2('C', 'r'):
            if (cell != nullptr) {
                cell->stResource = ListBoxResource{0, 0, static_cast<s32>(word(0))};
            }
            break;
        case Id2('C', 'i'):
            // A string cell keeps its contents; the rectangle is stored only in cells of another
            // type.
            if (cell != nullptr && cell->ulType != FELISTCELL_String) {
                cell->u.rect = FERect{fl(0), fl(1), fl(2), fl(3)};
            }
            break;
        case Id2('C', 't'): {
            char16_t* text = WideText(tag);
            if (text == nullptr) {
                return Fail("out of memory");
            }
            list->SetCellString(text);
            FEngFree(text);
            break;
        }
        default:
            break;
        }
        return true;
    }
    if (type == FE_CodeList) {
        auto* list = static_cast<FECodeListBox*>(mObject);
        switch (id) {
        case Id2('L', 'D'):
            if (word(0) > 1024 || word(1) > 1024 || word(0) * word(1) > 65536) {
                return Fail("code list size too large");
            }
            list->Initialize(word(0), word(1));
            break;
        case Id2('L', 't'):
            // Keeps bit 0 as the list has it and takes the other bits from the file: flags 1 with
            // a tag value of 6 give 7, and flags 0 with a tag value of 7 give 6.
            list->mulFlags = (list->mulFlags & 1u) | (word(0) & ~1u);
            break;
        case Id2('L', 'v'):
            list->mstViewDimensions = FEPoint(fl(0), fl(1));
            break;
        case Id2('S', 'I'):
            // Widened to 64 bits so that neither the + 1 nor the product can wrap. 1024 by 1023
            // gives 1024 * 1024 = 0x100000, the largest product accepted.
            if (static_cast<u64>(word(0)) * (static_cast<u64>(word(1)) + 1) > 0x100000u) {
                return Fail("code list strings too large");
            }
            list->AllocateStrings(word(0), word(1));
            break;
        case Id2('C', 'c'):
            list->SetAllColor(word(0));
            break;
        case Id2('C', 's'):
            list->SetAllScale(FEPoint(fl(0), fl(1)));
            break;
        case Id2('L', 'j'):
            list->SetAllJustication(word(0));
            break;
        default:
            break;
        }
        return true;
    }
    if (type == FE_Instance && id == Id2('N', 'c')) {
        static_cast<FEInstance*>(mObject)->LocalCamera = word(0);
    }
    return true;
}

// Follows a reference in three steps: the object's GUID finds the reference, its name hash finds
// the loaded library, and its library GUID finds the object there. The outputs are written only
// when all three succeed.
bool FEPackageReader::FindReferencedObject(u32 guid, FEObject** object, FEPackage** library) const {
    const FELibraryRef* ref = mPackage->FindLibraryReference(guid);
    if (ref == nullptr || mEngine == nullptr) {
        return false;
    }
    FEPackage* lib = mEngine->FindLibraryPackage(ref->PackNameHash);
    FEObject* found = lib != nullptr ? lib->FindObjectByGUID(ref->LibGUID) : nullptr;
    if (found == nullptr) {
        return false;
    }
    *object = found;
    *library = lib;
    return true;
}

// Replaces the object just read by a copy of its library object, then puts the identity from the
// file back on the copy. If the source cannot be found, the object stays as read and the load goes
// on. mReferenceMode is set in both cases, so ReadResponses will overwrite existing responses by
// message id.
bool FEPackageReader::ApplyLibraryObject() {
    mReferenceMode = true;
    FEObject* source = nullptr;
    FEPackage* library = nullptr;
    if (!FindReferencedObject(mObject->GUID, &source, &library)) {
        return true;
    }
    FEObject* read = mObject;
    read->Flags |= source->Flags;
    // Without a resource index of its own, the object takes over the library object's handle and
    // user parameter. Otherwise its own values are kept and written over those of the copy below.
    if (read->ResourceIndex == 0xFFFF) {
        read->Handle = source->Handle;
        read->UserParam = source->UserParam;
    }
    FEObject* copy = source->Type == FE_Group ? new FEGroup(*static_cast<FEGroup*>(source), false, true) : source->Clone(true);
    if (copy == nullptr) {
        return Fail("out of memory");
    }
    copy->GUID = read->GUID;
    copy->NameHash = read->NameHash;
    copy->Flags = read->Flags;
    copy->ResourceIndex = read->ResourceIndex;
    copy->Handle = read->Handle;
    copy->UserParam = read->UserParam;
    for (FEScript* s = copy->Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
        // Turns chain pointers back into ids. FinishObject resolves them again within the copy's
        // own list, after the scripts of this file have been read, so a chain does not keep
        // pointing at the library's script.
        s->ChainToID = s->pChainTo != nullptr ? s->pChainTo->ID : 0;
        s->pChainTo = nullptr;
    }
    // Deleted only after its fields have been carried over; from here mObject is a different
    // address.
    delete read;
    mObject = copy;
    return true;
}

// [SECTION] Scripts

bool FEPackageReader::ReadScript(const Bytes& chunk) {
    // Reads one script tag by tag. Tags apply to the current script and, further down, to the
    // current track, so 'Sh' or 'SI' must precede track tags and 'FI' or 'Ti' must precede key
    // tags; out of place, the dependent tags are skipped.
    mScript = nullptr;
    mTrack = nullptr;
    mNextFI = 0;
    mFIOffset = 0;
    // Tells who owns mScript: true while it is a new script not yet in the object's list, false
    // when it is one the object already has. Only a new one may be deleted or appended here.
    bool created = false;
    auto ensure = [&]() {
        if (mScript == nullptr) {
            mScript = new FEScript;
            created = mScript != nullptr;
        }
        return mScript != nullptr;
    };
    const bool ok = WalkTags(chunk, [&](u16 id, const Bytes& tag) {
        auto word = [&](u32 i) { return tag.Has(i * 4, 4) ? tag.LE32(i * 4) : 0u; };
        switch (id) {
        case Id2('S', 'I'): {
            FEScript* existing = nullptr;
            // A script with this id may already be present, for example from a library copy. The
            // tags that follow then change that script instead of adding a second one with the
            // same id.
            for (FEScript* s = mObject->Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
                if (s->ID == word(0)) {
                    existing = s;
                    break;
                }
            }
            if (existing == nullptr) {
                if (!ensure()) {
                    return Fail("out of memory");
                }
            } else {
                // An earlier tag such as 'Sn' may have started a new script before the id was
                // known; it is dropped in favour of the existing one.
                if (created) {
                    delete mScript;
                    created = false;
                }
                mScript = existing;
            }
            mScript->ID = word(0);
            mTrack = nullptr;
            return true;
        }
        case Id2('S', 'n'):
            if (!ensure()) {
                return Fail("out of memory");
            }
            if (mLoadScriptNames) {
                const char* name = tag.Text(0);
                if (name == nullptr) {
                    return Fail("script name overruns its tag");
                }
                // An id already read takes precedence over the one in place after SetName; when it
                // was 0, the latter stays.
                const u32 id = mScript->ID;
                mScript->SetName(name);
                mScript->ID = id != 0 ? id : mScript->ID;
            }
            return true;
        case Id2('S', 'h'):
            if (!tag.Has(0, 16) || word(3) > 64) {
                return Fail("bad script header");
            }
            if (!ensure() || !mScript->SetTrackCount(word(3))) {
                return Fail("out of memory");
            }
            mScript->ID = word(0);
            mScript->Length = static_cast<s32>(word(1));
            mScript->Flags = word(2);
            mNextFI = 0;
            mFIOffset = 0;
            // mTrack points into the track array, whose size was just set, so the old pointer must
            // not be used again. The track counters restart for the same reason.
            mTrack = nullptr;
            return true;
        case Id2('S', 'f'):
            if (mScript != nullptr) {
                mScript->Flags = word(0);
            }
            return true;
        default:
            break;
        }
        if (mScript == nullptr) {
            return true;
        }
        switch (id) {
        case Id2('S', 'l'):
            mScript->Length = static_cast<s32>(word(0));
            return true;
        case Id2('S', 'c'):
            mScript->ChainToID = word(0);
            return true;
        case Id2('E', 'V'): {
            const u32 count = tag.size / 12;
            if (!mScript->Events.SetCount(count)) {
                return Fail("out of memory");
            }
            for (u32 i = 0; i < count; ++i) {
                mScript->Events.pEvents[i] = FEEvent{tag.LE32(i * 12), tag.LE32(i * 12 + 4), static_cast<s32>(tag.LE32(i * 12 + 8))};
            }
            return true;
        }
        case Id2('F', 'I'): {
            if (!tag.Has(0, 8)) {
                return Fail("short track header");
            }
            if (mNextFI >= mScript->TrackCount) {
                return Fail("more tracks than the script header counts");
            }
            const u8 type = tag.p[0];
            const u8 size = tag.p[1];
            // The type is checked against the table's length before it indexes the table. The size
            // is also what key tags use to step through their data, so it must match the type.
            if (type >= FEKeyType_Count || size != FEKeyTypeSize[type]) {
                return Fail("track value type and size disagree");
            }
            // 'FI' tracks carry no offset: each starts where the previous one ended, counted in
            // 32-bit words. Sizes of 16, 4 and 8 bytes give offsets 0, 4 and 5.
            if (mFIOffset * 4 + size > mObject->GetDataSize()) {
                return Fail("track outside the object's data");
            }
            mTrack = &mScript->pTracks[mNextFI++];
            mTrack->ParamType = type;
            mTrack->ParamSize = size;
            mTrack->InterpType = tag.p[2];
            mTrack->InterpAction = tag.p[3];
            // The length is a signed 24-bit number. Shifting it up and back extends its sign:
            // 0x00001E stays 30, while 0xFFFFFF becomes 0xFFFFFF00 and then -1.
            const u32 length = tag.LE32(4) & 0xFFFFFFu;
            mTrack->Length = static_cast<s32>(length << 8) >> 8;
            mTrack->LongOffset = static_cast<u8>(mFIOffset);
            mFIOffset += size / 4;
            return true;
        }
        case Id2('T', 'i'): {
            if (!tag.Has(0, 2) || tag.LE16(0) > 10) {
                return Fail("track index above 10");
            }
            const u32 index = tag.LE16(0);
            // Selects a track by its fixed index, and creates it when the script has none. The new
            // track's type and size then come from the engine's description of the object type,
            // matched by byte offset, so without an engine only existing tracks can be selected.
            mTrack = mScript->FindTrack(index);
            if (mTrack != nullptr) {
                return true;
            }
            const FETypeNode* typeNode = mEngine != nullptr ? mEngine->TypeLib.FindType(mObject->Type) : nullptr;
            const FEFieldNode* field = nullptr;
            for (FEFieldNode* f = typeNode != nullptr ? typeNode->Fields.GetFirst() : nullptr; f != nullptr;
                 f = FEGenericList<FEFieldNode>::Next(f)) {
                if (f->Offset == FETrackOffsets[index] * 4u) {
                    field = f;
                    break;
                }
            }
            if (field == nullptr || field->Offset + field->Size > mObject->GetDataSize()) {
                return Fail("track index names no field of the object's type");
            }
            u32 at = 0;
            // Keeps the tracks in ascending order of offset. With tracks at words 0, 4 and 10, a
            // field at byte 28 is word 7 and goes in at position 2.
            while (at < mScript->TrackCount && mScript->pTracks[at].LongOffset < field->Offset / 4) {
                ++at;
            }
            if (!mScript->InsertTrack(at)) {
                return Fail("out of memory");
            }
            // Taken after the insertion, which shifts the entries. The track starts out linear and
            // as long as the script is at this point; later 'Tt', 'Ta' and 'To' tags can change
            // the type, action and offset.
            mTrack = &mScript->pTracks[at];
            mTrack->ParamType = static_cast<u8>(field->Type);
            mTrack->ParamSize = static_cast<u8>(field->Size);
            mTrack->InterpType = FEInterp_Linear;
            mTrack->InterpAction = 0;
            mTrack->Length = mScript->Length;
            mTrack->LongOffset = static_cast<u8>(field->Offset / 4);
            return true;
        }
        default:
            break;
        }
        if (mTrack == nullptr) {
            return true;
        }
        switch (id) {
        case Id2('T', 't'):
            mTrack->InterpType = tag.size > 0 ? tag.p[0] : mTrack->InterpType;
            return true;
        case Id2('T', 'a'):
            mTrack->InterpAction = tag.size > 0 ? tag.p[0] : mTrack->InterpAction;
            return true;
        case Id2('T', 'o'):
            // Moving a track repeats the bounds check, since a track that reached past the
            // object's data would address memory outside it.
            if (tag.size == 0 || tag.p[0] * 4u + mTrack->ParamSize > mObject->GetDataSize()) {
                return Fail("track outside the object's data");
            }
            mTrack->LongOffset = tag.p[0];
            return true;
        case Id2('T', 'b'): {
            const u32 words = mTrack->ParamSize / 4;
            if (!tag.Has(0, 4 + words * 4)) {
                return Fail("short base key");
            }
            mTrack->BaseKey.tTime = static_cast<s32>(tag.LE32(0));
            for (u32 w = 0; w < words; ++w) {
                mTrack->BaseKey.Val.words[w] = tag.LE32(4 + w * 4);
            }
            return true;
        }
        case Id2('K', 'd'): {
            // A key is a 4-byte time followed by the value. For 16-byte values the stride is 20,
            // so a 60-byte tag holds 3 keys: the first becomes the base key, the other two go into
            // the delta list.
            const u32 stride = mTrack->ParamSize + 4u;
            const u32 words = mTrack->ParamSize / 4;
            // A list shared with another track is detached first, so the purge and the new keys
            // concern this track's own list.
            if (mTrack->DeltaKeys.IsReference()) {
                mTrack->DeltaKeys.ReferenceList(nullptr);
            }
            mTrack->DeltaKeys.Purge();
            FEKeyNode* last = nullptr;
            for (u32 k = 0; k < tag.size / stride; ++k) {
                FEKeyData key;
                key.tTime = static_cast<s32>(tag.LE32(k * stride));
                for (u32 w = 0; w < words; ++w) {
                    key.Val.words[w] = tag.LE32(k * stride + 4 + w * 4);
                }
                if (k == 0) {
                    mTrack->BaseKey = key;
                    continue;
                }
                auto* node = new FEKeyNode;
                if (node == nullptr) {
                    return Fail("out of memory");
                }
                node->Data = key;
                // Passing the last node appends the new one behind it, which keeps the keys in
                // file order.
                mTrack->DeltaKeys.AddNode(last, node);
                last = node;
            }
            return true;
        }
        default:
            return true;
        }
    });
    if (!ok) {
        // An existing script stays with its object even though the load fails; only one created
        // here is still ours to delete.
        if (created) {
            delete mScript;
        }
        mScript = nullptr;
        return Fail("a script tag overruns");
    }
    // A new script joins the object only after its last tag was read. A shared list is refused
    // because adding to it would also change the scripts of the object that owns it.
    if (mScript != nullptr && created) {
        if (mObject->Scripts.IsReference()) {
            delete mScript;
            mScript = nullptr;
            return Fail("script added to a shared script list");
        }
        mObject->Scripts.AddTail(mScript);
    }
    return true;
}

// [SECTION] Responses and target lists

bool FEPackageReader::ReadResponses(const Bytes& chunk, FEGenericRefList<FEMessageResponse>& list, bool objectList) {
    // Reads responses in the order 'Mi' (start a message), 'MC' (number of commands), then 'Ri'
    // for each command, followed by its text, number or target. objectList is true for an object's
    // own list, where a response copied from a library may be overwritten.
    if (list.IsReference()) {
        return Fail("responses added to a shared list");
    }
    FEMessageResponse* response = nullptr;
    s32 command = -1;
    return WalkTags(chunk, [&](u16 id, const Bytes& tag) {
        // Text may be shorter than four bytes, as in "A" with its NUL. Other tags need a full
        // 32-bit value, including those with unknown ids.
        if (!tag.Has(0, id == Id2('R', 's') ? 0 : 4)) {
            return Fail("short response tag");
        }
        if (id == Id2('M', 'i')) {
            command = -1;
            // In reference mode a message the object already answers is emptied and filled anew,
            // so the file's commands replace the library's. Otherwise a new response is added.
            response = objectList && mReferenceMode ? mObject->FindResponse(tag.LE32(0)) : nullptr;
            if (response != nullptr) {
                response->PurgeResponses();
                return true;
            }
            response = new FEMessageResponse;
            if (response == nullptr) {
                return Fail("out of memory");
            }
            response->MsgID = tag.LE32(0);
            // Added before its commands are read, so the list already holds it if a later tag is
            // refused.
            list.AddTail(response);
            return true;
        }
        if (response == nullptr) {
            return true;
        }
        if (id == Id2('M', 'C')) {
            // Every command needs at least its 8-byte "Ri" tag.
            if (tag.LE32(0) > chunk.size / 8 || !response->SetCount(tag.LE32(0))) {
                return Fail("response command count overruns");
            }
            command = -1;
            return true;
        }
        if (id == Id2('R', 'i')) {
            // command is -1 before the first 'Ri', so the test covers the slot about to be filled.
            // With a count of 2, the third 'Ri' compares 2 with 2 and is refused.
            if (static_cast<u32>(command + 1) >= response->Count) {
                return Fail("more commands than the response counts");
            }
            FEResponse& c = response->pResponseList[++command];
            // Released while the old ResponseID is still in place, because that id decides whether
            // the parameter is an owned name or a plain number.
            c.ReleaseParam();
            c.ResponseID = tag.LE32(0);
            return true;
        }
        if (command < 0) {
            return true;
        }
        FEResponse& c = response->pResponseList[command];
        if (id == Id2('R', 's')) {
            const char* text = tag.Text(0);
            if (text == nullptr) {
                return Fail("response text overruns its tag");
            }
            // Only package commands own a name; a number is never freed as one.
            if (FEResponseTakesName(c.ResponseID)) {
                c.SetParam(text);
            }
        } else if (id == Id2('R', 'u')) {
            if (!FEResponseTakesName(c.ResponseID)) {
                c.ResponseParam = tag.LE32(0);
            }
        } else if (id == Id2('R', 't')) {
            c.ResponseTarget = tag.LE32(0);
        }
        return true;
    }) || Fail("a response tag overruns");
}

bool FEPackageReader::ReadRawResponses(const Bytes& chunk, FEGenericRefList<FEMessageResponse>& list) {
    // Follows a chain of 20-byte big-endian records: offset of the next record at 0, message id at
    // 8, command count at 12 and offset of the commands at 16. Offsets count from the chunk start.
    // The first record is at 0, so 0 can mark the end of the chain.
    if (list.IsReference()) {
        return Fail("responses added to a shared list");
    }
    u32 at = 0;
    for (u32 records = 0; chunk.size > 0; ++records) {
        // The limit on records stops a chain that loops back on itself: a chunk cannot hold more
        // than size / 20 separate records.
        if (records > chunk.size / 20 || !chunk.Has(at, 20)) {
            return Fail("raw response record outside its chunk");
        }
        const u32 count = chunk.BE32(at + 12);
        const u32 commands = chunk.BE32(at + 16);
        // The count is limited first, so count * 12 cannot wrap in the range check.
        if (count > chunk.size / 12 || (count > 0 && !chunk.Has(commands, count * 12))) {
            return Fail("raw response commands outside their chunk");
        }
        auto* response = new FEMessageResponse;
        if (response == nullptr || !response->SetCount(count)) {
            // Not in the list yet, so it must be deleted here.
            delete response;
            return Fail("out of memory");
        }
        response->MsgID = chunk.BE32(at + 8);
        list.AddTail(response);
        for (u32 i = 0; i < count; ++i) {
            FEResponse& c = response->pResponseList[i];
            const u32 base = commands + i * 12;
            c.ResponseID = chunk.BE32(base);
            c.ResponseTarget = chunk.BE32(base + 8);
            if (FEResponseTakesName(c.ResponseID)) {
                const u32 offset = chunk.BE32(base + 4);
                // Offset 0 means that the command has no name, since the first record occupies
                // that place.
                const char* name = offset != 0 ? chunk.Text(offset) : nullptr;
                if (offset != 0 && name == nullptr) {
                    return Fail("raw package name outside its chunk");
                }
                c.SetParam(name);
            } else {
                c.ResponseParam = chunk.BE32(base + 4);
            }
        }
        at = chunk.BE32(at);
        if (at == 0) {
            break;
        }
    }
    return true;
}

bool FEPackageReader::ReadRawScripts(const Bytes& chunk) {
    // Follows a chain of 44-byte big-endian records in the same way as ReadRawResponses. Tracks,
    // events, names and delta keys lie elsewhere in the chunk and are reached by offsets. Chains
    // between scripts stay ids until FinishObject resolves them.
    if (mObject->Scripts.IsReference()) {
        return Fail("scripts added to a shared list");
    }
    u32 at = 0;
    for (u32 records = 0; chunk.size > 0; ++records) {
        if (records > chunk.size / 44 || !chunk.Has(at, 44)) {
            return Fail("raw script record outside its chunk");
        }
        auto* script = new FEScript;
        if (script == nullptr) {
            return Fail("out of memory");
        }
        // Added at once, so the object owns the script and the refusals below need no cleanup of
        // their own.
        mObject->Scripts.AddTail(script);
        script->Length = static_cast<s32>(chunk.BE32(at + 8));
        script->Flags = chunk.BE32(at + 12);
        script->ChainToID = chunk.BE32(at + 16);
        const u32 trackCount = chunk.BE32(at + 20);
        const u32 tracks = chunk.BE32(at + 24);
        const u32 eventCount = chunk.BE32(at + 28);
        const u32 events = chunk.BE32(at + 32);
        const u32 name = chunk.BE32(at + 36);
        if (trackCount > 64 || (trackCount > 0 && !chunk.Has(tracks, trackCount * 36)) || eventCount > chunk.size / 12 ||
            (eventCount > 0 && !chunk.Has(events, eventCount * 12))) {
            return Fail("raw script tracks or events outside their chunk");
        }
        if (name != 0) {
            const char* text = chunk.Text(name);
            if (text == nullptr) {
                return Fail("raw script name outside its chunk");
            }
            if (mLoadScriptNames) {
                script->SetName(text);
            }
        }
        // Set after the name so that the id from the file is the one that stays, whatever SetName
        // left there.
        script->ID = chunk.BE32(at + 40);
        if (!script->SetTrackCount(trackCount) || !script->Events.SetCount(eventCount)) {
            return Fail("out of memory");
        }
        for (u32 e = 0; e < eventCount; ++e) {
            const u32 base = events + e * 12;
            script->Events.pEvents[e] = FEEvent{chunk.BE32(base), chunk.BE32(base + 4), static_cast<s32>(chunk.BE32(base + 8))};
        }
        for (u32 t = 0; t < trackCount; ++t) {
            const u32 base = tracks + t * 36;
            FEKeyTrack& track = script->pTracks[t];
            track.ParamType = chunk.p[base];
            track.ParamSize = chunk.p[base + 1];
            track.InterpType = chunk.p[base + 2];
            track.InterpAction = chunk.p[base + 3];
            // Holds the signed length in the upper 24 bits and the word offset in the low 8.
            // 0x00001E04 means length 30 at word 4, and 0xFFFFFF02 means length -1 at word 2.
            const u32 packed = chunk.BE32(base + 4);
            track.Length = static_cast<s32>(packed) >> 8;
            track.LongOffset = static_cast<u8>(packed & 0xFF);
            if (track.ParamType >= FEKeyType_Count || track.ParamSize != FEKeyTypeSize[track.ParamType] ||
                track.LongOffset * 4u + track.ParamSize > mObject->GetDataSize()) {
                return Fail("raw track outside the object's data");
            }
            track.BaseKey.tTime = static_cast<s32>(chunk.BE32(base + 8));
            // Raw keys have room for four value words whatever the track's type, so all four are
            // copied and the record size stays fixed.
            for (u32 w = 0; w < 4; ++w) {
                track.BaseKey.Val.words[w] = chunk.BE32(base + 12 + w * 4);
            }
            FEKeyNode* last = nullptr;
            u32 key = chunk.BE32(base + 28);
            for (u32 keys = 0; key != 0; ++keys) {
                // Delta keys form their own chain of 28-byte records ended by offset 0. As with
                // the outer records, their number is limited so that a looping chain ends in a
                // refusal.
                if (keys > chunk.size / 28 || !chunk.Has(key, 28)) {
                    return Fail("raw key outside its chunk");
                }
                auto* node = new FEKeyNode;
                if (node == nullptr) {
                    return Fail("out of memory");
                }
                node->Data.tTime = static_cast<s32>(chunk.BE32(key + 8));
                for (u32 w = 0; w < 4; ++w) {
                    node->Data.Val.words[w] = chunk.BE32(key + 12 + w * 4);
                }
                track.DeltaKeys.AddNode(last, node);
                last = node;
                key = chunk.BE32(key);
            }
        }
        at = chunk.BE32(at);
        if (at == 0) {
            break;
        }
    }
    return true;
}

// The count tag 'Tc' must come first, since it allocates the lists that the 'Mt' tags then fill
// one after another. An 'Mt' before it finds a count of 0 and is refused.
bool FEPackageReader::ReadTargets(const Bytes& chunk) {
    u32 next = 0;
    return WalkTags(chunk, [&](u16 id, const Bytes& tag) {
        if (id == Id2('T', 'c')) {
            // An 'Mt' tag takes at least 8 bytes, 4 of header and 4 of message id, which limits a
            // plausible count. A second count is refused once lists exist, as it would replace the
            // array.
            if (!tag.Has(0, 4) || tag.LE32(0) > chunk.size / 8 || mPackage->pMsgTargets != nullptr) {
                return Fail("bad target list count");
            }
            const u32 count = tag.LE32(0);
            if (count == 0) {
                return true;
            }
            mPackage->pMsgTargets = static_cast<FEMsgTargetList*>(FEngMalloc(sizeof(FEMsgTargetList) * count));
            if (mPackage->pMsgTargets == nullptr) {
                return Fail("out of memory");
            }
            for (u32 i = 0; i < count; ++i) {
                ::new (&mPackage->pMsgTargets[i]) FEMsgTargetList;
            }
            // Set only after every list has been constructed, so the count does not cover raw
            // memory.
            mPackage->NumMsgTargets = count;
            return true;
        }
        if (id == Id2('M', 't')) {
            if (next >= mPackage->NumMsgTargets || !tag.Has(0, 4)) {
                return Fail("more target lists than counted");
            }
            FEMsgTargetList& list = mPackage->pMsgTargets[next++];
            list.MsgID = tag.LE32(0);
            // The first word is the message id and the rest are GUIDs: a 16-byte tag names 3
            // objects. Has(0, 4) above keeps the subtraction from wrapping.
            const u32 guids = tag.size / 4 - 1;
            if (!list.Allocate(guids)) {
                return Fail("out of memory");
            }
            for (u32 i = 0; i < guids; ++i) {
                list.AppendTarget(mPackage->FindObjectByGUID(tag.LE32(4 + i * 4)));
            }
        }
        return true;
    }) || Fail("a target tag overruns");
}

// [SECTION] End of an object

void FEPackageReader::ResolveChains(FEObject* object) {
    // Runs once all scripts of the object are in the list, so a script may chain to one that comes
    // after it. An id that is not found leaves whatever FindScript returned and keeps ChainToID.
    for (FEScript* s = object->Scripts.GetFirst(); s != nullptr; s = FEGenericList<FEScript>::Next(s)) {
        if (s->ChainToID != 0) {
            s->pChainTo = object->FindScript(s->ChainToID);
        }
    }
}

// Completes the object and hands it to its parent group or to the package. The order matters: the
// data must exist before a script can be evaluated into it, chains are resolved before the initial
// script is set, and the object becomes findable only at the end.
bool FEPackageReader::FinishObject() {
    if (mObject == nullptr) {
        return true;
    }
    // An object without a data tag still gets data of its type's size.
    if (mObject->pData == nullptr && !mObject->AllocateData(mObject->GetDataSize())) {
        return Fail("out of memory");
    }
    if (mObject->Type == FE_List) {
        static_cast<FEListBox*>(mObject)->RecalculateCummulative();
    } else if (mObject->Type == FE_CodeList) {
        static_cast<FECodeListBox*>(mObject)->FillAllCells();
    }
    // A shared list belongs to another object, whose scripts were resolved when that object was
    // finished.
    if (!mObject->Scripts.IsReference()) {
        ResolveChains(mObject);
    }
    // Must be set before the next call, because SetInitialScript does not evaluate the script in a
    // library.
    mPackage->bIsLibrary = mIsLibrary;
    mPackage->SetInitialScript(mObject);
    if (mParent != nullptr) {
        mParent->Children.AddTail(mObject);
    } else {
        mPackage->Objects.AddTail(mObject);
    }
    // The list owns the object now; clearing the pointer keeps Load from deleting it a second time
    // after a later failure.
    mObject = nullptr;
    return true;
}

// Gets the package name straight from the file bytes without building a package, or null when the
// bytes do not look like one. The result points into data and lives only as long as it does.
const char* ParsePackageName(const void* data, u32 size) {
    const auto* p = static_cast<const unsigned char*>(data);
    // The name starts at 44: 8 bytes of file header, 8 of chunk header and 28 of fixed fields,
    // with the version at 16. Requiring 45 bytes leaves at least one for the name, so the search
    // for its NUL has a byte to look at.
    if (p == nullptr || size < 45) {
        return nullptr;
    }
    const u32 magic = (static_cast<u32>(p[0]) << 24) | (p[1] << 16) | (p[2] << 8) | p[3];
    const u32 version = p[16] | (p[17] << 8) | (p[18] << 16) | (static_cast<u32>(p[19]) << 24);
    if ((magic != FEPackageMagicTags && magic != FEPackageMagicMemoryReady) || std::memcmp(p + 8, "PkHd", 4) != 0 ||
        version < FEPackageMinVersion || std::memchr(p + 44, 0, size - 44) == nullptr) {
        return nullptr;
    }
    return reinterpret_cast<const char*>(p + 44);
}
