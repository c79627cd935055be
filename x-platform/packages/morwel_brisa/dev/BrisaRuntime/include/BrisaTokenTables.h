#pragma once
// The member-token tables of the effect records (one per record kind, 25 in all) and the enumeration
// tables of their members. BrisaPrepareTables (BrisaTokenTables.cpp's caller at start-up) must run
// before any token is looked up by name.
#include "BrisaTokens.h"

class cKeyStringTable;

extern sBrisaMemberToken gBrisaParticleParserDesTokens[];  // 23 members
extern cBrisaTokenTable gBrisaParticleParserDesTokenTable;
extern sBrisaMemberToken gBrisaParticleParserBehTokens[];  // 83 members
extern cBrisaTokenTable gBrisaParticleParserBehTokenTable;
extern sBrisaMemberToken gBrisaParticleParserMatTokens[];  // 43 members
extern cBrisaTokenTable gBrisaParticleParserMatTokenTable;
extern sBrisaMemberToken gBrisaParticleParserWaveTokens[];  // 13 members
extern cBrisaTokenTable gBrisaParticleParserWaveTokenTable;
extern sBrisaMemberToken gBrisaParticleParserForceTokens[];  // 1 members
extern cBrisaTokenTable gBrisaForceParserTokenTable;
extern sBrisaMemberToken gBrisaGeomParserEffectTokens[];  // 1 members
extern cBrisaTokenTable gBrisaGeomParserEffTokenTable;
extern sBrisaMemberToken gBrisaGeomParserDesTokens[];  // 176 members
extern cBrisaTokenTable gBrisaGeomParserDesTokenTable;
extern sBrisaMemberToken gBrisaGeomPluginCubeTokens[];  // 3 members
extern cBrisaTokenTable gBrisaGeomPluginCubeTokenTable;
extern sBrisaMemberToken gBrisaGeomPluginCylinderTokens[];  // 4 members
extern cBrisaTokenTable gBrisaGeomPluginCylinderTokenTable;
extern sBrisaMemberToken gBrisaGeomPluginQuadTokens[];  // 4 members
extern cBrisaTokenTable gBrisaGeomPluginQuadTokenTable;
extern sBrisaMemberToken gBrisaGeomPluginSplineTokens[];  // 3 members
extern cBrisaTokenTable gBrisaGeomPluginSplineTokenTable;
extern sBrisaMemberToken gBrisaGeomPluginSphereTokens[];  // 7 members
extern cBrisaTokenTable gBrisaGeomPluginSphereTokenTable;
extern sBrisaMemberToken gBrisaLightParserDesTokens[];  // 13 members
extern cBrisaTokenTable gBrisaLightParserDesTokenTable;
extern sBrisaMemberToken gBrisaLightBehaviourTokens[];  // 19 members
extern cBrisaTokenTable gBrisaLightBehaviourTokenTable;
extern sBrisaMemberToken gBrisaPostProParserEffectTokens[];  // 1 members
extern cBrisaTokenTable gBrisaPostProParserEffTokenTable;
extern sBrisaMemberToken gBrisaPostProParserDesTokens[];  // 12 members
extern cBrisaTokenTable gBrisaPostProParserDesTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginBloomTokens[];  // 21 members
extern cBrisaTokenTable gBrisaPostProPluginBloomTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginBulgeTokens[];  // 6 members
extern cBrisaTokenTable gBrisaPostProPluginBulgeTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginCameraShakeTokens[];  // 83 members
extern cBrisaTokenTable gBrisaPostProPluginCameraShakeTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginFastTintTokens[];  // 1 members
extern cBrisaTokenTable gBrisaPostProPluginFastTintTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginFlexibleTintTokens[];  // 2 members
extern cBrisaTokenTable gBrisaPostProPluginFlexibleTintTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginTextureTintTokens[];  // 7 members
extern cBrisaTokenTable gBrisaPostProPluginTextureTintTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginGloomTokens[];  // 21 members
extern cBrisaTokenTable gBrisaPostProPluginGloomTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginLensTokens[];  // 4 members
extern cBrisaTokenTable gBrisaPostProPluginLensTokenTable;
extern sBrisaMemberToken gBrisaPostProPluginMotionBlurTokens[];  // 1 members
extern cBrisaTokenTable gBrisaPostProPluginMotionBlurTokenTable;

extern cKeyStringTable gBrisaParticleShapeStrings;  // 11 keys
extern cKeyStringTable gBrisaParticleAlphaTestModeStrings;  // 8 keys
extern cKeyStringTable gBrisaParticleBlendModeStrings;  // 26 keys
extern cKeyStringTable gBrisaParticleZTestModeStrings;  // 6 keys
extern cKeyStringTable gBrisaParticleWaveTypeStrings;  // 8 keys
extern cKeyStringTable gBrisaParticleBehWaveStrings;  // 5 keys
extern cKeyStringTable gBrisaParticleRGBAVarianceModeStrings;  // 3 keys
extern cKeyStringTable gBrisaParticleUVOptionStrings;  // 3 keys
extern cKeyStringTable gBrisaGeomWaveTypeTokenTable;  // 8 keys
extern cKeyStringTable gBrisaLightBehaviourWaveTypeTokenTable;  // 8 keys
extern cKeyStringTable gBrisaLightTypeTokenTable;  // 5 keys
extern cKeyStringTable gBrisaPostProPluginCameraShakeWaveTypeStrings;  // 8 keys
extern cKeyStringTable gBrisaFlexibleTintBlendModeStrings;  // 26 keys
extern cKeyStringTable gBrisaTextureTintBlendModeStrings;  // 26 keys
extern cKeyStringTable gBrisaTextureTintTypeStrings;  // 3 keys
extern cKeyStringTable gBrisaChunkTypeTable;  // 33 keys
extern cKeyStringTable gBrisaTextParserChunkTable;  // 12 keys
extern cKeyStringTable gBrisaParticleParserTokenTable;  // 5 keys
extern cKeyStringTable gBrisaGeomParserTokenTable;  // 11 keys
extern cKeyStringTable gBrisaLightParserTokenTable;  // 11 keys
extern cKeyStringTable gBrisaPostProParserTokenTable;  // 11 keys
extern cKeyStringTable gBrisaConvertChunkTable;  // 6 keys
extern cKeyStringTable gBrisaConvertBehWaveTable;  // 5 keys
extern cKeyStringTable gBrisaConvertBehWaveFlagTable;  // 5 keys

// Points every table at its tokens and hashes the names; hashes the enumeration tables.
void BrisaPrepareEffectTables();
// The prepared tables in a fixed order, with their names and member counts (null past the last).
u32 BrisaTokenTableCount();
const cBrisaTokenTable* BrisaTokenTableAt(u32 index, const char** name, u32* count);

// Everything the effects runtime prepares once at start-up, before any block is loaded: the token and
// enumeration tables, the member kind tables, the wave table and the material files' tables when a
// preparer has been installed for them. Safe to call again.
void BrisaPrepareTables();
// The material files' token tables are prepared by their own package through this hook.
using BrisaTablePreparer = void (*)();
void BrisaSetMaterialTablePreparer(BrisaTablePreparer preparer);
