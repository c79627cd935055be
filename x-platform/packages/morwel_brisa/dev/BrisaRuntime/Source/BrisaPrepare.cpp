/*
 * Fills the shared lookup tables that give a member type's size in bytes and its name by number,
 * and runs the other table set-ups in the same pass. BrisaPrepareTables does all of this; a
 * material preparer has to be handed in before that call, or it is not run by it.
 */
#include <strings.h>

#include "BrisaTokenTables.h"
#include "Common/KeyTables.h"
#include "ParticleWaveForm.h"

namespace {

// Sizes are in bytes. Entry 14 is a pointer, so 8 on a 64-bit build and 4 on a 32-bit one.
constinit sKeyValue gMemberTypeSizes[BRISA_MEMBER_TYPE_COUNT] = {
    {0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}, {5, 4}, {6, 4}, {7, 4},
    {8, 4}, {9, 4}, {10, 4}, {11, 4}, {12, 64}, {13, 16}, {14, sizeof(char*)}, {15, 16},
};
constinit sKeyString gMemberTypeNames[BRISA_MEMBER_TYPE_COUNT] = {
    {0, "none", 0},     {1, "U8", 0},    {2, "S8", 0},     {3, "U16", 0},    {4, "S16", 0},      {5, "U32", 0},
    {6, "S32", 0},      {7, "FP32", 0},  {8, "CALLBACK", 0}, {9, "FLAG", 0}, {10, "HASH", 0},    {11, "RGBA", 0},
    {12, "MATRIX", 0},  {13, "QUAT", 0}, {14, "STRING", 0}, {15, "VECTOR", 0},
};

BrisaTablePreparer gMaterialTablePreparer = nullptr;

}  // namespace

cKeyValueTable gBrisaMemberTypeSizeTable;
cKeyStringTable gBrisaMemberTypeNameTable;

void BrisaSetMaterialTablePreparer(BrisaTablePreparer preparer) { gMaterialTablePreparer = preparer; }

void BrisaPrepareTables() {
    BrisaPrepareEffectTables();
    gBrisaMemberTypeSizeTable.mCount = BRISA_MEMBER_TYPE_COUNT;
    gBrisaMemberTypeSizeTable.mpData = gMemberTypeSizes;
    gBrisaMemberTypeNameTable.mCount = BRISA_MEMBER_TYPE_COUNT;
    gBrisaMemberTypeNameTable.mpData = gMemberTypeNames;
    // Comes after mCount and mpData are set, since the hashes are built from them.
    gBrisaMemberTypeNameTable.BuildHashes();
    cParticleWaveFormTable::mSingleton.Init();
    if (gMaterialTablePreparer != nullptr) {
        gMaterialTablePreparer();
    }
}
