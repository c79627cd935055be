#include "plugins/groper/PluginGroper.h"

#include <cstring>

#include "Common/PlatformTrace.h"
#include "Vodez/Vodez.h"
#include "plugins/shared/HybridNodeName.h"
#include "plugins/shared/VodezWriters.h"

namespace {

using Seed = PluginSeedGroper;

constexpr HybridAttributeEntry kPluginGroperMetaTags[] = {
    {4, 1, offsetof(Seed, mpVarName), 0, "VarName"},
    {4, 0, offsetof(Seed, mValue), 1, "Value"},
    {4, 0, offsetof(Seed, mGlobal), 2, "Global"},
    {},
};
constexpr HybridAttributeTable kPluginGroperAttributeTable(kPluginGroperMetaTags);

u32 Word(const void* value) {
    u32 word = 0;
    std::memcpy(&word, value, sizeof word);
    return word;
}

}  // namespace

constinit HybridPluginInfo gPluginGroperInfo("PluginGroper", &PluginGroper::mBaseID, PluginGroper::kKind,
                                             sizeof(PluginGroper), sizeof(PluginSeedGroper),
                                             &kPluginGroperAttributeTable, &PluginGroper::SeedDefaults);

void PluginGroper::SeedDefaults(HybridPluginSeed*) {}  // every field 0

void PluginGroper::Init(HybridPluginSeed* seed) {
    mpWriter = nullptr;
    if (seed == nullptr) {
        return;
    }
    const auto* own = static_cast<const Seed*>(seed);
    mValue = own->mValue;
    mbGlobal = own->mGlobal != 0u;
    mpVarName = own->mpVarName.Get();
    SetVarName(mpVarName, mpHybrid);
    char node[kHybridNodeNameSize];
    const char* entity = mpHybrid != nullptr && mpHybrid->mpEntityName != nullptr ? mpHybrid->mpEntityName : "";
    if (mpWriter == nullptr) {
        PlatformTrace("PluginGroper: Init \"%s\": no variable\n", entity);
    } else {
        PlatformTrace("PluginGroper: Init \"%s\": \"%s\" = %u on %s\n", entity, mpVarName, mValue,
                      mbGlobal ? "the root" : BuildHybridNodeName(node, sizeof node, mpHybrid));
    }
}

void PluginGroper::DeInit() {
    if (mpWriter != nullptr) {
        VODEZ::WriterDestroy(mpWriter, VodezWriterTime());
        mpWriter = nullptr;
    }
}

void PluginGroper::SetVarName(const char* name, Hybrid* entity) {
    DeInit();
    if (name == nullptr) {
        return;
    }
    char node[kHybridNodeNameSize];
    BuildHybridNodeName(node, sizeof node, entity);
    mpWriter = VODEZ::WriterCreate(nullptr, mbGlobal ? nullptr : node, name, "U32", VodezWriterTime(), 4, 0, 0);
    if (mpWriter != nullptr) {
        VODEZ::WriterUpdate(mpWriter, &mValue, VodezWriterTime());
    }
}

void PluginGroper::SetValue(u32 value) {
    if (mpWriter != nullptr) {
        mValue = value;
        VODEZ::WriterUpdate(mpWriter, &mValue, VodezWriterTime());
    }
}

void PluginGroper::Tweak(u32 attribute, const void* value) {
    switch (attribute) {
        case 0:
            mpVarName = static_cast<const char*>(value);
            SetVarName(mpVarName, mpHybrid);
            break;
        case 1:
            if (mpWriter != nullptr && value != nullptr) {
                const u32 word = Word(value);
                VODEZ::WriterUpdate(mpWriter, &word, VodezWriterTime());
            }
            break;
        case 2:
            if (value != nullptr) {
                mbGlobal = Word(value) != 0u;
                SetVarName(mpVarName, mpHybrid);
            }
            break;
        default: break;
    }
}

void PluginGroper::Clone(PluginGroper* destination, Hybrid* owner) const {
    if (destination == nullptr) {
        return;
    }
    alignas(16) u8 buffer[HybridSeedRound(sizeof(Seed))] = {};
    auto* seed = reinterpret_cast<Seed*>(buffer);
    SeedDefaults(seed);
    seed->mValue = mValue;
    seed->mGlobal = mbGlobal ? 1u : 0u;
    destination->mpHybrid = owner;
    destination->Init(seed);
    // The name goes over as a pointer: a tuned name need not lie in console memory, as seed texts do.
    destination->mpVarName = mpVarName;
    destination->SetVarName(mpVarName, owner);
}
