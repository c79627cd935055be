#pragma once
// Geometry and post-processing plugins: one static object per kind of geometry shape or full-screen
// effect, found by case-insensitive name. Each owns one kind of behaviour record, its member-token table
// and the record's file layout (for decoding effect files). Registration and lookup live here; drawing
// and the post-processing mixer are the geometry and post-processing systems'.
// The classes have no virtual destructor (static objects). Main thread only.
#include "BrisaRecords.h"
#include "platform/types.h"

namespace Zeph::Allocator {
class ITaggedAllocator;
}
class cBrisaTokenTable;
struct sBrisaGeomDesTransform;

// Where a writer of effect files gathers behaviour records: each serialised record is copied into the
// data area and the pair (original, copy) noted for remapping pointers, while room remains.
struct sBrisaSerialiserRemapEntry {
    void* mpOld = nullptr;
    void* mpNew = nullptr;
};
class cBrisaSerialiser {
public:
    static constexpr u32 kMaxRemapEntries = 2048;

    u8* mpStringBase = nullptr;
    u8* mpDataBase = nullptr;
    u32 mStringOffset = 0;
    u32 mDataOffset = 0;
    u32 mStringSize = 0;
    u32 mDataSize = 0;
    u32 mRemapIndex = 0;
    sBrisaSerialiserRemapEntry mRemapEntries[kMaxRemapEntries] = {};
};

// [SECTION] Geometry plugins

class cBrisaGeomPlugin {
public:
    virtual void AppInit(Zeph::Allocator::ITaggedAllocator* allocator) { mpAllocator = allocator; }
    virtual void AppDeInit() {}
    virtual const cBrisaTokenTable* GetpTokenTable() const = 0;
    virtual const char* GetpName() const = 0;
    virtual u32 GetBehaviourSize() const = 0;
    virtual void BehaviourInit(cBrisaGeomBehaviour* behaviour) = 0;
    virtual void BehaviourDeInit(cBrisaGeomBehaviour*) {}
    // Converts the members of a file record to the other byte order when swap is non-zero.
    virtual void Delocate(cBrisaGeomBehaviour* behaviour, u32 swap);
    virtual void Relocate(cBrisaGeomBehaviour*) {}
    virtual void GetSerialiseSize(cBrisaGeomBehaviour*, cBrisaSerialiser&) const {}
    virtual void* Serialise(cBrisaGeomBehaviour*, cBrisaSerialiser&) const { return nullptr; }
    virtual void Remap(cBrisaGeomBehaviour*, cBrisaSerialiser&) {}
    virtual void Lerp(cBrisaGeomBehaviour* out, const cBrisaGeomBehaviour& a, const cBrisaGeomBehaviour& b, float t);
    virtual u32 GetBehaviourSize(cBrisaGeomBehaviour*) const { return GetBehaviourSize(); }
    virtual void Render(cBrisaGeomBehaviour*, const cBrisaGeomDescriptor*, sBrisaGeomDesTransform*, cBrisaBindings*) {}

    // A record of GetBehaviourSize bytes from the plugin manager's allocator with its defaults; null for
    // size 0 or when the allocation fails.
    cBrisaGeomBehaviour* BehaviourCreate();
    void BehaviourDestroy(cBrisaGeomBehaviour* behaviour);

    // The record as effect files store it.
    const sBrisaRecordLayout& GetFileLayout() const { return *mpFileLayout; }

    cBrisaGeomPlugin* mpNext = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

protected:
    explicit cBrisaGeomPlugin(const sBrisaRecordLayout* layout) : mpFileLayout(layout) {}
    ~cBrisaGeomPlugin() = default;

private:
    const sBrisaRecordLayout* mpFileLayout;
};

class cBrisaGeomPluginManager {
public:
    // Registers Cube, Cylinder, Quad and Sphere in that order, each pushed at the head of the list
    // (so lookups search Sphere first). Spline is never registered.
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    void AppDeInit();
    // The first plugin of the list whose name equals name ignoring case; null for a null name.
    cBrisaGeomPlugin* GetpPlugin(const char* name) const;

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    u32 mPluginCount = 0;
    cBrisaGeomPlugin* mpPlugins = nullptr;

    static cBrisaGeomPluginManager mSingleton;
};

// [SECTION] Post-processing plugins

class cBrisaPostProPlugin {
public:
    virtual void AppInit(Zeph::Allocator::ITaggedAllocator* allocator) { mpAllocator = allocator; }
    virtual void AppDeInit() {}
    virtual const cBrisaTokenTable* GetpTokenTable() const = 0;
    virtual const char* GetpName() const = 0;
    virtual u32 GetBehaviourSize() const = 0;
    virtual u32 IsMixable() const { return 1; }
    virtual void BehaviourInit(cBrisaPostProBehaviour*) {}
    virtual void BehaviourDeInit(cBrisaPostProBehaviour*) {}
    virtual void BehaviourSetDefaults(cBrisaPostProBehaviour*) {}
    // Converts the members of a file record to the other byte order when swap is non-zero.
    virtual void Delocate(cBrisaPostProBehaviour* behaviour, u32 swap);
    virtual void Relocate(cBrisaPostProBehaviour*) {}
    // Adds the record's block (its size rounded up to 16 bytes) to the serialiser's data size; nothing
    // for a null record.
    virtual void GetSerialiseSize(cBrisaPostProBehaviour* behaviour, cBrisaSerialiser& serialiser) const;
    // Copies the record into the data area at the data offset and moves the offset on by its block;
    // the copy's address, or null without a record or a data area.
    virtual void* Serialise(cBrisaPostProBehaviour* behaviour, cBrisaSerialiser& serialiser) const;
    virtual void Remap(cBrisaPostProBehaviour*, cBrisaSerialiser&) {}
    // The bytes a record takes in a serialised data area.
    u32 GetSerialisedBlockSize() const { return (GetBehaviourSize() + 15u) & ~15u; }
    virtual void FadeOut(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc, float fade);
    virtual void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0,
                      const cBrisaPostProBehaviour& aSrc1, float aWeight);
    virtual u32 GetSize(cBrisaPostProBehaviour*) { return 0; }
    // Drawing and its resources belong to the platform's render methods, reached through the hooks
    // start-up installs (BrisaSetPostProRenderHooks); without them nothing is drawn.
    virtual void RenderInit(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor);
    virtual void RenderDeInit(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor);
    virtual void Render(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor, cBrisaBindings* bindings, float time);

    // A record of GetBehaviourSize bytes from the plugin manager's allocator, initialised and given the
    // defaults; null for size 0 or when the allocation fails.
    cBrisaPostProBehaviour* BehaviourCreate();
    void BehaviourDestroy(cBrisaPostProBehaviour* behaviour);

    const sBrisaRecordLayout& GetFileLayout() const { return *mpFileLayout; }

    cBrisaPostProBehaviour* mpBehZero = nullptr;
    cBrisaPostProBehaviour* mpBehTemp0 = nullptr;
    cBrisaPostProBehaviour* mpBehTemp1 = nullptr;
    cBrisaPostProBehaviour* mpBehTemp2 = nullptr;
    u32 mID = 0;
    cBrisaPostProPlugin* mpNext = nullptr;
    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;

protected:
    explicit cBrisaPostProPlugin(const sBrisaRecordLayout* layout) : mpFileLayout(layout) {}
    ~cBrisaPostProPlugin() = default;

private:
    const sBrisaRecordLayout* mpFileLayout;
};

// Camera shake draws nothing: it offsets the camera through the particle renderer by six waves (position
// x, y, z, then rotation x, y, z) scaled by the base vectors and, with FLAG_DECAY, damped from full at the
// inner decay radius round the bindings' locator to none at the outer one. The waves' accumulated phases
// and frequencies and the time of the last evaluation are shared by every camera-shake behaviour and
// view; AppInit and every BehaviourInit reset them.
class cBrisaPostProPluginCameraShake final : public cBrisaPostProPlugin {
public:
    static constexpr u32 kFlagDecay = 0x1;
    static constexpr float kRampTime = 0.05f;  // seconds a changed frequency takes to reach its new value

    cBrisaPostProPluginCameraShake();
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator) override;
    const cBrisaTokenTable* GetpTokenTable() const override;
    const char* GetpName() const override { return "CAMERASHAKE"; }
    u32 GetBehaviourSize() const override { return sizeof(cBrisaPostProBehaviourCameraShake); }
    // The waves' shapes and the decay switch are not blended: they come from the second source.
    void Lerp(cBrisaPostProBehaviour* apDst, const cBrisaPostProBehaviour& aSrc0, const cBrisaPostProBehaviour& aSrc1,
              float aWeight) override;
    void BehaviourInit(cBrisaPostProBehaviour* behaviour) override;
    void BehaviourSetDefaults(cBrisaPostProBehaviour* behaviour) override;
    // time: seconds into the descriptor's timeline.
    void Render(cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor, cBrisaBindings* bindings, float time) override;

    static void StaticsReset();

    static float msPrevTime;
    static float msPrevFreq[6];
    static float msPrevPhase[6];
};

// The platform's post-processing render methods, one table for every plugin.
struct sBrisaPostProRenderHooks {
    void (*RenderInit)(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor);
    void (*RenderDeInit)(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor);
    void (*Render)(cBrisaPostProPlugin* plugin, cBrisaPostProBehaviour* behaviour, cBrisaPostProDescriptor* descriptor,
                   cBrisaBindings* bindings, float time);
    // Tests: what the methods hold for the behaviours (their material sets) forgotten with the runtime.
    void (*ForgetForTests)();
};
// Null takes them away again.
void BrisaSetPostProRenderHooks(const sBrisaPostProRenderHooks* hooks);
// Tests: the installed methods' ForgetForTests, when there is one.
void BrisaPostProRenderForgetForTests();

class cBrisaPostProPluginManager {
public:
    // Registers the nine plugins in their order (Bloom first), numbering them from the list's head. Each
    // gets its neutral behaviour and three scratch behaviours for mixing.
    void AppInit(Zeph::Allocator::ITaggedAllocator* allocator);
    void AppDeInit();
    void PluginRegister(cBrisaPostProPlugin* plugin);
    void PluginUnRegister(cBrisaPostProPlugin* plugin);
    void IDsAssign();
    cBrisaPostProPlugin* GetpPlugin(const char* name) const;

    Zeph::Allocator::ITaggedAllocator* mpAllocator = nullptr;
    u32 mPluginCount = 0;
    cBrisaPostProPlugin* mpPlugins = nullptr;

    static cBrisaPostProPluginManager mSingleton;
};

// The plugin objects, by the names effect files use.
cBrisaGeomPlugin* BrisaGeomPluginByIndex(u32 index);        // Cube, Cylinder, Quad, Spline, Sphere; null past them
cBrisaPostProPlugin* BrisaPostProPluginByIndex(u32 index);  // the nine in registration order; null past them
