#pragma once
// The object-type library: for each object type, the named fields of its data block (key type, size,
// offset, default). Filled once by Startup; the reader uses it to add tracks a script lacks, and it
// can build a fresh object of a type with default data and scripts.
#include "FEngModule/FEng/FEObject.h"

struct FEFieldNode : FENode {
    ~FEFieldNode() override { FEngFree(pDefault); }
    void SetDefault(const void* value);
    bool GetDefault(void* out) const;

    u32 Type = FEKeyType_None;
    u32 Size = 0;
    u32 Offset = 0;
    void* pDefault = nullptr;
};

struct FETypeNode : FENode {
    // Appends a field with its key type's size; returns the new total size.
    u32 AddField(const char* name, u32 type);
    FEFieldNode* AddField(const char* name, u32 type, const void* value);
    u32 UpdateOffsets();
    u32 GetTypeSize() const;
    // Name matched without regard to case.
    FEFieldNode* GetField(const char* name) const;

    FEGenericList<FEFieldNode> Fields;
    u32 TypeID = 0;
};

class FETypeLib {
public:
    FETypeLib() = default;
    FETypeLib(const FETypeLib&) = delete;
    FETypeLib& operator=(const FETypeLib&) = delete;

    void Startup();
    void Clear() { List.Purge(); }
    FETypeNode* FindType(u32 typeId) const;
    FETypeNode* CreateBaseObjectType(const char* name, u32 typeId);
    FETypeNode* CreateImageObjectType(const char* name, u32 typeId);
    FETypeNode* CreateMultiImageObjectType(const char* name, u32 typeId);
    FEObject* CreateFEObject(u32 typeId, bool withScripts) const;
    FEObject* CreateFEObject(const FETypeNode* node, bool withScripts) const;
    FEScript* CreateObjectScript(u32 typeId) const;
    FEScript* CreateObjectScript(const FETypeNode* node) const;

    FEList List;
    bool bAutoCreateHideScripts = false;
};
