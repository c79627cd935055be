#pragma once
// The groper plugin (kind 1): one 32-bit value under a name in the render data channel, where the
// animated materials of models read it. The variable sits on the entity's node (the node of its render
// plugin's model) or, for a global groper, at the channel's root where every model reads it. It is
// never interpolated: the render side sees the last value written.
#include "Common/Endian.h"
#include "hybrid_system/Hybrid.h"
#include "hybrid_system/HybridKinds.h"
#include "platform/console_memory.h"

class cVodezWriter;

struct PluginSeedGroper : HybridPluginSeed {
    Ptr32<const char> mpVarName;  // "VarName": a text of the entity file, or null for no variable
    Zeph::Endian::BigU32 mValue;  // "Value": written first
    Zeph::Endian::BigU32 mGlobal;  // "Global": non-zero puts the variable at the channel's root
};
static_assert(sizeof(PluginSeedGroper) == 28 && offsetof(PluginSeedGroper, mGlobal) == 24);

class PluginGroper : public HybridPlugin {
public:
    static constexpr u32 kKind = ePLUGIN_GROPER;

    PluginGroper() = default;
    ~PluginGroper() override { PluginGroper::DeInit(); }

    void Init(HybridPluginSeed* seed) override;
    void DeInit() override;
    // For "VarName" the value is the text itself; for the others a 32-bit word.
    void Tweak(u32 attribute, const void* value) override;
    bool HasSimUpdate() const override { return false; }
    u32 GetTypeID() const override { return mBaseID; }

    // A null name drops the variable; otherwise (re)creates it on the entity's node, or at the root for a
    // global groper, and writes the current value.
    void SetVarName(const char* name, Hybrid* entity);
    // Kept and written only while there is a variable.
    void SetValue(u32 value);
    u32 GetValue() const { return mValue; }
    // Makes the destination, owned by `owner`, publish the same name and value on its own node.
    void Clone(PluginGroper* destination, Hybrid* owner) const;

    static void SeedDefaults(HybridPluginSeed* seed);

    u32 mValue = 0;
    cVodezWriter* mpWriter = nullptr;
    const char* mpVarName = nullptr;  // the entity file's text; not owned
    bool mbGlobal = false;

    static inline u32 mBaseID = kHybridNoTypeIndex;
};

extern constinit HybridPluginInfo gPluginGroperInfo;
