#pragma once
// Turns a UI package file into an FEPackage. Two forms: the tag form (magic "FEn" 0xE7) whose chunks
// and tags are little-endian, and the memory-ready form ("Fng" 0xD2) whose response lists, script
// lists and object data are raw big-endian records with offset pointers. Both are decoded into owned
// records: the block is never written and may be freed once loading ends. Every count, size, offset
// and end is checked against its block; a bad file gives one diagnostic line and null.
#include "FEngModule/FEng/FEPackage.h"

class FEngine;
class FEGameInterface;

constexpr u32 FEPackageMagicTags = 0x46456EE7;
constexpr u32 FEPackageMagicMemoryReady = 0x466E67D2;
constexpr u32 FEPackageMinVersion = 0x20000;

class FEPackageReader {
public:
    // data holds size bytes. Null when the file is refused.
    FEPackage* Load(const void* data, u32 size, FEGameInterface* iface, FEngine* engine, bool bLoadObjectNames,
                    bool bLoadScriptNames, bool bIsLibrary);
    static FEObject* CreateObject(u32 type);
    bool FindReferencedObject(u32 guid, FEObject** object, FEPackage** library) const;
    u32 GetTypeSize(u32 type) const;

    // The deepest chain of libraries loading libraries.
    static constexpr u32 kMaxLibraryDepth = 8;

    struct Bytes;

private:
    bool Fail(const char* reason);
    bool ReadHeader(const Bytes& file);
    bool ReadTypeSizes(const Bytes& chunk);
    bool ReadLibraries(const Bytes& chunk);
    bool ReadLibraryRefs(const Bytes& chunk);
    bool ReadResources(const Bytes& chunk);
    bool ReadObjects(const Bytes& chunk);
    bool ReadObject(const Bytes& chunk);
    bool ReadObjectTags(const Bytes& chunk);
    bool ReadObjectTag(u16 id, const Bytes& tag);
    bool ReadTypeTag(u16 id, const Bytes& tag);
    bool ReadScript(const Bytes& chunk);
    bool ReadResponses(const Bytes& chunk, FEGenericRefList<FEMessageResponse>& list, bool objectList);
    bool ReadRawResponses(const Bytes& chunk, FEGenericRefList<FEMessageResponse>& list);
    bool ReadRawScripts(const Bytes& chunk);
    bool ReadTargets(const Bytes& chunk);
    bool ApplyLibraryObject();
    void ResolveChains(FEObject* object);
    bool FinishObject();

    FEPackage* mPackage = nullptr;
    FEObject* mObject = nullptr;
    FEGroup* mParent = nullptr;
    FEGroup* mLastParent = nullptr;
    FEScript* mScript = nullptr;
    FEKeyTrack* mTrack = nullptr;
    FEGameInterface* mInterface = nullptr;
    FEngine* mEngine = nullptr;
    const unsigned char* mTypeSizes = nullptr;
    u32 mNumTypeSizes = 0;
    u32 mButtonCount = 0;
    u32 mButtonIndex = 0;
    u32 mNextFI = 0;
    u32 mFIOffset = 0;
    s32 mListColumn = -1;
    s32 mListRow = -1;
    s32 mListCell = -1;
    bool mReferenceMode = false;
    bool mFailed = false;
    bool mMemoryReady = false;
    bool mLoadObjectNames = true;
    bool mLoadScriptNames = true;
    bool mIsLibrary = false;
};

// The package name inside package data of size bytes, or null when the data is no package.
const char* ParsePackageName(const void* data, u32 size);
