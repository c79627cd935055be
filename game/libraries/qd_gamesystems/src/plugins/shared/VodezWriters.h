#pragma once
// Writers of one render-data variable each, with the type and flags fixed per class, every call
// stamped with the game clock of the timeline being updated. A writer that was never created (or whose
// creation failed) makes no channel call. Owners hold them by value; destruction releases the channel
// writer.
//
//   class                           type                size           interpolated   cache-aligned
//   VodezWriterU32NonInterpolate    "U32"               4              no             no
//   VodezWriterMatrix               "cMatrix"           the type's     yes            no
//   VodezWriterSkinBones            "cSkinBones"        the caller's   the caller's   yes
//   VodezWriterSkinBlendShapes      "cSkinBlendShapes"  the caller's   the caller's   no
#include "Maths/cMatrix.h"
#include "Maths/cTime.h"
#include "Types/RenderFrameWorkTypes.h"
#include "platform/types.h"

class cVodezWriter;

// The game clock of the active timeline: the stamp of every render-data write of the plugins.
const cTime& VodezWriterTime();

class VodezWriterBase {
public:
    VodezWriterBase() = default;
    ~VodezWriterBase() { Destroy(); }
    VodezWriterBase(const VodezWriterBase&) = delete;
    VodezWriterBase& operator=(const VodezWriterBase&) = delete;

    void Destroy();
    bool IsValid() const { return m_pWriter != nullptr; }

    cVodezWriter* m_pWriter = nullptr;

protected:
    void Create(const char* node, const char* variable, const char* typeName, u32 size, u32 interpolate, u32 cacheAlign);
    void Update(const void* value);
    void UpdateForTeleport(const void* value);
};

class VodezWriterU32NonInterpolate : public VodezWriterBase {
public:
    void Create(const char* node, const char* variable) { VodezWriterBase::Create(node, variable, "U32", 4, 0, 0); }
    void Update(u32 value) { VodezWriterBase::Update(&value); }
};

class VodezWriterMatrix : public VodezWriterBase {
public:
    void Create(const char* node, const char* variable) { VodezWriterBase::Create(node, variable, "cMatrix", 0, 1, 0); }
    void Update(const cMatrix& value) { VodezWriterBase::Update(&value); }
    void UpdateForTeleport(const cMatrix& value) { VodezWriterBase::UpdateForTeleport(&value); }
};

class VodezWriterSkinBones : public VodezWriterBase {
public:
    void Create(const char* node, const char* variable, u32 size, u32 interpolate) {
        VodezWriterBase::Create(node, variable, "cSkinBones", size, interpolate, 1);
    }
    // Stamps a new value: current is the buffer to build it in, previous the last stamped one (null
    // when not interpolated). Both null without a writer.
    void UpdateGetPtrs(void*& current, void*& previous);
    // The two buffers, without a new stamp.
    void GetPreviousPtrs(void*& current, void*& previous);
    void DefineArray(const char* arrayName, u32 count, const char* const* elementNames);
};

class VodezWriterSkinBlendShapes : public VodezWriterBase {
public:
    void Create(const char* node, const char* variable, u32 size, u32 interpolate) {
        VodezWriterBase::Create(node, variable, "cSkinBlendShapes", size, interpolate, 0);
    }
    void Update(const cSkinBlendShapes& value) { VodezWriterBase::Update(&value); }
    void UpdateForTeleport(const cSkinBlendShapes& value) { VodezWriterBase::UpdateForTeleport(&value); }
    void DefineArray(const char* arrayName, u32 count, const char* const* elementNames);
};
