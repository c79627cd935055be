#pragma once
// Render-framework settings placed in a level: bloom, bloom ray, fog map, light and light modulator
// (plugin containers configured by their plugin records), and the colour grade, whose nine values
// stay in its seed: nothing reads them.
#include "hybrid_system/Hybrid.h"
#include "plugins/rfw/cPluginBloom.h"
#include "plugins/rfw/cPluginLight.h"

class cHybridBloom : public Hybrid {
public:
    cPluginBloom mBloom;
    static inline u32 mBaseID = 0;
};

class cHybridBloomRay : public Hybrid {
public:
    cPluginBloomRay mBloomRay;
    static inline u32 mBaseID = 0;
};

class cHybridFogMap : public Hybrid {
public:
    cPluginFogMap mFogMap;
    static inline u32 mBaseID = 0;
};

class cHybridLight : public Hybrid {
public:
    cPluginLight mLight;
    static inline u32 mBaseID = 0;
};

class cHybridLightModulator : public Hybrid {
public:
    cPluginLightModulator mLightModulator;
    static inline u32 mBaseID = 0;
};

struct cHybridGradeSeed : HybridSeed {
    Zeph::Endian::BigU32 m_TintRGBA;
    Zeph::Endian::BigU32 m_FogRGBA;
    Zeph::Endian::BigF32 m_FogNear;
    Zeph::Endian::BigF32 m_FogFar;
    Zeph::Endian::BigU32 m_BloomRGBA;
    Zeph::Endian::BigF32 m_BloomBalance;
    Zeph::Endian::BigU32 m_BloomSpread;
    Zeph::Endian::BigU32 m_BloomLuminanceSpread;
    Zeph::Endian::BigF32 m_BloomLuminance;
};
void cHybridGradeSeed_Init(HybridSeed* seed);

class cHybridGrade : public Hybrid {
public:
    void Init(HybridSeed*) override {}
    void DeInit() override {}
    void Tweak(u32, const void*) override {}

    void* mp_GradeInstance = nullptr;  // never set
    static inline u32 mBaseID = 0;
};

extern constinit HybridInfo gHybridBloomInfo;
extern constinit HybridInfo gHybridBloomRayInfo;
extern constinit HybridInfo gHybridFogMapInfo;
extern constinit HybridInfo gHybridLightInfo;
extern constinit HybridInfo gHybridLightModulatorInfo;
extern constinit HybridInfo gHybridGradeInfo;
