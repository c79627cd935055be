// Token tables of the animated-material records for the effects property editor: each token gives the
// member's kind, its offset in the file record and, through offsetof, in the native record.
#include <cstddef>
#include <initializer_list>

#include "BrisaTokens.h"
#include "Common/ELFHASH.h"
#include "Common/KeyTables.h"
#include "Gropers/Gropers.h"

namespace {

// The arguments come native offset first, while the entry stores mask, value table, file offset
// and then native offset, so swapping the two offsets in a row still compiles. The last field is
// the name's hash; it starts at 0 and stays so until GroperPrepareTables fills it in.
#define GROPER_TOKEN(kind, nativeOffset, fileOffset, name, mask, value) \
    sBrisaMemberToken{BRISA_MEMBER_##kind, mask, value, fileOffset, static_cast<u32>(nativeOffset), name, 0}
// Ends a token array. GroperPrepareTables recognises the end by the kind NONE, so each array needs
// this entry last, and a token placed after it would never get its hash.
#define GROPER_END sBrisaMemberToken{BRISA_MEMBER_NONE, 0, nullptr, 0, 0, nullptr, 0}
#define PASS(member) offsetof(cGroperPass, member)
// The settings are a struct nested in the pass, so the two offsets are added and the result counts
// from the start of cGroperPass, like PASS. File offsets in the pass tokens are likewise counted
// from the pass record: the settings begin at 164 there, so mBlendMode, 28 bytes into them, is
// given as 192. With 8-byte pointers its native distance is 40 instead, which is why the two
// offsets are kept apart.
#define SETTING(member) (offsetof(cGroperPass, mMaterialSettings) + offsetof(cGroperMaterialSettings, member))

// The numbers are those of eGroperUVType. The entry for 0 is spelt in lower case, so it is a
// different string from the "NONE" of the grope and wave tables.
constinit sKeyString gUVTypeData[] = {
    {0, "none", 0},
    {1, "ROTATE", 0},
    {2, "SCALE", 0},
    {3, "SCROLL", 0},
    {4, "STRETCH", 0},
    {5, "TRANSFORM", 0},
    {6, "PROJECTED", 0},
};
// Shares most names with gZTestModeData but not the numbers: LESS is 2 here and 5 there, GEQUAL is
// 5 here and 2 there. The two tables cannot stand in for each other.
constinit sKeyString gAlphaTestModeData[] = {
    {0, "NEVER", 0},
    {1, "ALWAYS", 0},
    {2, "LESS", 0},
    {3, "LEQUAL", 0},
    {4, "EQUAL", 0},
    {5, "GEQUAL", 0},
    {6, "GREATER", 0},
    {7, "NOTEQUAL", 0},
};
// COPYALPHA must stay 3, the value of kGroperBlendCopyAlpha. The numbers are what the 16-bit
// mBlendMode holds, so renumbering a row changes the meaning of existing files.
constinit sKeyString gBlendModeData[] = {
    {0, "COPYRGB", 0},
    {1, "SRCALPHA", 0},
    {2, "SRCALPHA_KEEP", 0},
    {3, "COPYALPHA", 0},
    {4, "DESTALPHA", 0},
    {5, "DESTALPHA_KEEP", 0},
    {6, "SRCALPHA_ADD", 0},
    {7, "DESTALPHA_ADD", 0},
    {8, "SRCALPHA_SUB", 0},
    {9, "DESTALPHA_SUB", 0},
    {10, "SRCDEST_5050", 0},
    {11, "SRCALPHA_ADD_KEEP", 0},
    {12, "DESTALPHA_ADD_KEEP", 0},
    {13, "COPYRGB_KEEP", 0},
    {14, "SRCINVALPHA", 0},
    {15, "SRCINVALPHA_KEEP", 0},
    {16, "DESTINVALPHA", 0},
    {17, "DESTINVALPHA_KEEP", 0},
    {18, "SRCALPHA_LIGHTMAP", 0},
    {19, "SRCALPHA_LIGHTMAP_KEEP", 0},
    {20, "ADD_SRCALPHA", 0},
    {21, "ADD_SRCALPHA_KEEP", 0},
    {22, "ZWRITE_ONLY", 0},
    {23, "SRCMINUSDEST", 0},
    {24, "DESTMINUSSRC", 0},
    {25, "SRCADDDEST", 0},
};
constinit sKeyString gCullTypeData[] = {
    {0, "DEFAULT", 0},
    {1, "DOUBLESIDED", 0},
    {2, "BACKFACED", 0},
    {3, "FRONTFACED", 0},
};
// Numbers of eGroperGrope. One table serves four pass members: the alpha, alpha test, mipmap bias
// and RGB gropes.
constinit sKeyString gGropeTypeData[] = {
    {0, "NONE", 0},
    {1, "CONST", 0},
    {2, "WAVE", 0},
};
constinit sKeyString gShaderTypeData[] = {
    {0, "DEFAULT", 0},
    {1, "VLIT", 0},
    {2, "MASK_VLIT", 0},
};
// These are slot numbers as in eGroperWaveSlot, not the value of a pass member. Their order
// differs from that of the grope bytes in the pass, which run RGB, alpha, mipmap bias, alpha test,
// so a slot number cannot be used to index those bytes.
constinit sKeyString gPassWaveData[] = {
    {0, "ALPHA", 0},
    {1, "ALPHATEST", 0},
    {2, "MIPMAPBIAS", 0},
    {3, "RGB", 0},
};
constinit sKeyString gSurfaceData[] = {
    {0, "TEXTURE", 0},
    {1, "ENVMAP", 0},
};
constinit sKeyString gTextureModeData[] = {
    {0, "POINTSAMPLE", 0},
    {1, "BILINEAR", 0},
    {2, "POINTSAMPLE_MIPMAPPED", 0},
    {3, "POINTSAMPLE_LINEARMIPMAPPED", 0},
    {4, "BILINEAR_MIPMAPPED", 0},
    {5, "TRILINEAR_MIPMAPPED", 0},
    {6, "ANISOTROPIC2_MIPMAPPED", 0},
    {7, "ANISOTROPIC4_MIPMAPPED", 0},
};
// The rows are not in numeric order: SQUARE, number 3, stands after SAW_INV, number 5. A row's
// position is therefore not its number; taking 3 as an index would give SAW, whose number is 4.
constinit sKeyString gWaveTypeData[] = {
    {0, "NONE", 0},
    {1, "NOISE", 0},
    {2, "NOISE_SMOOTH", 0},
    {4, "SAW", 0},
    {5, "SAW_INV", 0},
    {3, "SQUARE", 0},
    {6, "SIN", 0},
    {7, "TRIANGLE", 0},
};
// Has no EQUAL or NOTEQUAL, and numbers its names differently from gAlphaTestModeData.
constinit sKeyString gZTestModeData[] = {
    {0, "NEVER", 0},
    {1, "ALWAYS", 0},
    {2, "GEQUAL", 0},
    {3, "GREATER", 0},
    {4, "LEQUAL", 0},
    {5, "LESS", 0},
};

}  // namespace

// The count in each of these tables is written by hand and has to equal the number of rows in its
// array. A row added above without raising the count lies outside the table; a count set too high
// reaches past the array.
constinit cKeyStringTable gGroperUVTypeStrings{7, gUVTypeData};
constinit cKeyStringTable gGroperAlphaTestModeStrings{8, gAlphaTestModeData};
// The 26 rows are numbered 0 to 25, so the count is one more than the highest number.
constinit cKeyStringTable gGroperBlendModeStrings{26, gBlendModeData};
constinit cKeyStringTable gGroperCullTypeStrings{4, gCullTypeData};
constinit cKeyStringTable gGroperGropeTypeStrings{3, gGropeTypeData};
constinit cKeyStringTable gGroperShaderTypeStrings{3, gShaderTypeData};
constinit cKeyStringTable gGroperPassWaveStrings{4, gPassWaveData};
constinit cKeyStringTable gGroperSurfaceStrings{2, gSurfaceData};
constinit cKeyStringTable gGroperTextureModeStrings{8, gTextureModeData};
constinit cKeyStringTable gGroperWaveTypeStrings{8, gWaveTypeData};
constinit cKeyStringTable gGroperZTestModeStrings{6, gZTestModeData};

// Only the name can be reached through tokens. The pass count and array have none, as they change
// together through PassAdd and PassRemove.
constinit sBrisaMemberToken gGroperTokens[] = {
    GROPER_TOKEN(STRING, offsetof(cGroper, mpName), 4, "NAME", 0, nullptr),
    GROPER_END,
};
// The three flags share one 32-bit word at file offset 20 and are told apart by their masks, which
// match eGroperBindGroupFlag: a word of 0x5 means GLOBAL and BASEMATERIAL. The hashes of the two
// names have no tokens, so after a name is changed cGroperBindGroup::Build has to bring them up to
// date.
constinit sBrisaMemberToken gGroperBindGroupTokens[] = {
    GROPER_TOKEN(FLAG, offsetof(cGroperBindGroup, mFlags), 20, "FLAG_GLOBAL", 0x1, nullptr),
    GROPER_TOKEN(FLAG, offsetof(cGroperBindGroup, mFlags), 20, "FLAG_INSTANCING", 0x2, nullptr),
    GROPER_TOKEN(FLAG, offsetof(cGroperBindGroup, mFlags), 20, "FLAG_BASEMATERIAL", 0x4, nullptr),
    GROPER_TOKEN(STRING, offsetof(cGroperBindGroup, mpBaseTextureName), 4, "BASE_TEXTURE", 0, nullptr),
    GROPER_TOKEN(STRING, offsetof(cGroperBindGroup, mpVodezNodeName), 8, "VODEZ_NODE", 0, nullptr),
    GROPER_END,
};
// The mask is kGroperBindingCrossFade. The hash of the variable name and the state array have no
// tokens here.
constinit sBrisaMemberToken gGroperBindingTokens[] = {
    GROPER_TOKEN(FLAG, offsetof(cGroperBinding, mFlags), 0, "FLAG_CROSSFADE", 0x1, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperBinding, mCrossFadeTime), 4, "CROSSFADETIME", 0, nullptr),
    GROPER_TOKEN(STRING, offsetof(cGroperBinding, mpVodezVarName), 8, "VODEZ_VAR", 0, nullptr),
    GROPER_END,
};
// Describes the name alone. The resolved mpGroper and the stored mGroperHash are separate members
// without tokens, so a new name does not by itself alter them.
constinit sBrisaMemberToken gGroperStateTokens[] = {
    GROPER_TOKEN(STRING, offsetof(cGroperState, mpGroperName), 0, "GROPER", 0, nullptr),
    GROPER_END,
};
// Tokens need not follow the record's order: TYPE comes first here but lies last, at 104. The
// matrix fills 64 bytes from 16, which puts BASEU at 80. The step's wave form is a separate
// allocation, handled by WaveFormAdd and WaveFormRemove and described by gGroperWaveTokens.
constinit sBrisaMemberToken gGroperUVTokens[] = {
    GROPER_TOKEN(U32, offsetof(cGroperUV, mType), 104, "TYPE", 0, &gGroperUVTypeStrings),
    GROPER_TOKEN(MATRIX, offsetof(cGroperUV, mMatrix), 16, "MATRIX", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperUV, mBaseU), 80, "BASEU", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperUV, mBaseV), 84, "BASEV", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperUV, mSpeedU), 88, "SPEEDU", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperUV, mSpeedV), 92, "SPEEDV", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperUV, mQuantiseU), 96, "QUANTISEU", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cGroperUV, mQuantiseV), 100, "QUANTISEV", 0, nullptr),
    GROPER_END,
};
// In the file each variance lies 24 bytes after the value it belongs to: BASE is at 8 and its
// variance at 32, CLAMP_MAX at 28 and its variance at 52. The variance names are not uniform, with
// CLAMP_MIN beside CLAMPMIN_VARIANCE.
constinit sBrisaMemberToken gGroperWaveTokens[] = {
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mAmp), 20, "AMP", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mBase), 8, "BASE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mClampMin), 24, "CLAMP_MIN", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mClampMax), 28, "CLAMP_MAX", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mFreq), 16, "FREQ", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mPhase), 12, "PHASE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mAmpVariance), 44, "AMP_VARIANCE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mBaseVariance), 32, "BASE_VARIANCE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mClampMinVariance), 48, "CLAMPMIN_VARIANCE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mClampMaxVariance), 52, "CLAMPMAX_VARIANCE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mFreqVariance), 40, "FREQ_VARIANCE", 0, nullptr),
    GROPER_TOKEN(FP32, offsetof(cParticleWaveForm, mPhaseVariance), 36, "PHASE_VARIANCE", 0, nullptr),
    GROPER_TOKEN(U32, offsetof(cParticleWaveForm, mType), 4, "TYPE", 0, &gGroperWaveTypeStrings),
    GROPER_END,
};
// The kind has to match the member's width in the native record, for example U8 for mZTestMode and
// U16 for mBlendMode. Flag tokens cover three separate words: the settings' flags at 164, the
// base-texture bits at 100, where bit n stands for texture n, and the pass flags at 96. Texture
// names step by 4 bytes in the file but by the size of a pointer in memory: TEXTURE3 is at 32 + 3
// * 4 = 44 in the file, and three pointers into mpTextureNames natively. The eight entries agree
// with kGroperMaxTextureCount.
constinit sBrisaMemberToken gGroperPassTokens[] = {
    GROPER_TOKEN(U8, SETTING(mAlphaTestMode), 201, "ALPHATESTMODE", 0, &gGroperAlphaTestModeStrings),
    GROPER_TOKEN(U16, SETTING(mBlendMode), 192, "BLENDMODE", 0, &gGroperBlendModeStrings),
    GROPER_TOKEN(U32, SETTING(mSurface), 176, "SURFACE", 0, &gGroperSurfaceStrings),
    GROPER_TOKEN(U8, SETTING(mTextureMode), 200, "TEXTUREMODE", 0, &gGroperTextureModeStrings),
    GROPER_TOKEN(U8, SETTING(mZTestMode), 203, "ZTESTMODE", 0, &gGroperZTestModeStrings),
    GROPER_TOKEN(U8, PASS(mCullType), 156, "CULLTYPE", 0, &gGroperCullTypeStrings),
    GROPER_TOKEN(U8, PASS(mShaderType), 157, "SHADERTYPE", 0, &gGroperShaderTypeStrings),
    GROPER_TOKEN(U8, PASS(mAlphaGrope), 161, "ALPHAGROPE", 0, &gGroperGropeTypeStrings),
    GROPER_TOKEN(U8, PASS(mAlphaTestGrope), 163, "ALPHATESTGROPE", 0, &gGroperGropeTypeStrings),
    GROPER_TOKEN(U8, PASS(mMipMapBiasGrope), 162, "MIPMAPBIASGROPE", 0, &gGroperGropeTypeStrings),
    GROPER_TOKEN(U8, PASS(mRGBGrope), 160, "RGBGROPE", 0, &gGroperGropeTypeStrings),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_ALPHATESTENABLE", 0x1, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_ALPHAWRITEDISABLE", 0x2, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_BIND", 0x4, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_LAYERGROUP", 0x8, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_RGBWRITEDISABLE", 0x10, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_VERTEXMOD", 0x20, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_WRAPU", 0x40, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_WRAPV", 0x80, nullptr),
    GROPER_TOKEN(FLAG, SETTING(mFlags), 164, "FLAG_ZWRITE", 0x100, nullptr),
    GROPER_TOKEN(U8, SETTING(mAlphaTestValue), 202, "ALPHATESTVALUE", 0, nullptr),
    GROPER_TOKEN(U16, SETTING(mBindWidth), 196, "BINDWIDTH", 0, nullptr),
    GROPER_TOKEN(U16, SETTING(mBindHeight), 198, "BINDHEIGHT", 0, nullptr),
    GROPER_TOKEN(S32, SETTING(mLayer), 168, "LAYER", 0, nullptr),
    GROPER_TOKEN(FP32, SETTING(mMipMapBias), 172, "MIPMAPBIAS", 0, nullptr),
    GROPER_TOKEN(STRING, SETTING(mpLayerGroupName), 188, "LAYERGROUPNAME", 0, nullptr),
    GROPER_TOKEN(STRING, SETTING(mpRenderRegionName), 184, "RENDERREGIONNAME", 0, nullptr),
    GROPER_TOKEN(S32, SETTING(mZBias), 180, "ZBIAS", 0, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE0_BASE", 0x1, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE1_BASE", 0x2, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE2_BASE", 0x4, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE3_BASE", 0x8, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE4_BASE", 0x10, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE5_BASE", 0x20, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE6_BASE", 0x40, nullptr),
    GROPER_TOKEN(FLAG, PASS(mBaseTextureFlags), 100, "FLAG_TEXTURE7_BASE", 0x80, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_DISABLED", 0x1, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_ANIM_PINGPONG", 0x2, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_INFINITE", 0x4, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_INTERFRAMEBLEND", 0x8, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_LOOPING", 0x10, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_FOG", 0x20, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_INTERFRAMECROSS", 0x40, nullptr),
    GROPER_TOKEN(FLAG, PASS(mFlags), 96, "FLAG_HOLD", 0x80, nullptr),
    GROPER_TOKEN(FP32, PASS(mAnimSpeed), 124, "ANIMSPEED", 0, nullptr),
    GROPER_TOKEN(FP32, PASS(mDuration), 104, "DURATION", 0, nullptr),
    GROPER_TOKEN(FP32, PASS(mFadeInTime), 108, "FADEINTIME", 0, nullptr),
    GROPER_TOKEN(FP32, PASS(mFadeOutTime), 112, "FADEOUTTIME", 0, nullptr),
    GROPER_TOKEN(FP32, PASS(mLoopTime), 116, "LOOPTIME", 0, nullptr),
    GROPER_TOKEN(FP32, PASS(mPauseTime), 120, "PAUSETIME", 0, nullptr),
    GROPER_TOKEN(RGBA, PASS(mRGBA0), 148, "RGBA0", 0, nullptr),
    GROPER_TOKEN(RGBA, PASS(mRGBA1), 152, "RGBA1", 0, nullptr),
    GROPER_TOKEN(U8, PASS(mTextureCount), 158, "TEXTURECOUNT", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 0 * sizeof(const char*), 32, "TEXTURE0", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 1 * sizeof(const char*), 36, "TEXTURE1", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 2 * sizeof(const char*), 40, "TEXTURE2", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 3 * sizeof(const char*), 44, "TEXTURE3", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 4 * sizeof(const char*), 48, "TEXTURE4", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 5 * sizeof(const char*), 52, "TEXTURE5", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 6 * sizeof(const char*), 56, "TEXTURE6", 0, nullptr),
    GROPER_TOKEN(STRING, PASS(mpTextureNames) + 7 * sizeof(const char*), 60, "TEXTURE7", 0, nullptr),
    GROPER_END,
};
// Being constinit, these tables exist before any dynamic initialisation runs, so their addresses
// can be taken at any time. The name hashes are not ready until GroperPrepareTables has run.
constinit cBrisaTokenTable gGroperTokenTable{gGroperTokens};
constinit cBrisaTokenTable gGroperBindGroupTokenTable{gGroperBindGroupTokens};
constinit cBrisaTokenTable gGroperBindingTokenTable{gGroperBindingTokens};
constinit cBrisaTokenTable gGroperStateTokenTable{gGroperStateTokens};
constinit cBrisaTokenTable gGroperUVTokenTable{gGroperUVTokens};
constinit cBrisaTokenTable gGroperWaveTokenTable{gGroperWaveTokens};
constinit cBrisaTokenTable gGroperPassTokenTable{gGroperPassTokens};

// Has to run before anything looks up a token by hash, since the arrays start with hashes of 0. It
// writes to shared global arrays without a lock, so it must not overlap with readers.
void GroperPrepareTables() {
    // Tables are listed by hand, so a new string table must be added here too or its BuildHashes
    // is never called.
    for (cKeyStringTable* table : {&gGroperUVTypeStrings, &gGroperAlphaTestModeStrings, &gGroperBlendModeStrings,
                                   &gGroperCullTypeStrings, &gGroperGropeTypeStrings, &gGroperShaderTypeStrings,
                                   &gGroperPassWaveStrings, &gGroperSurfaceStrings, &gGroperTextureModeStrings,
                                   &gGroperWaveTypeStrings, &gGroperZTestModeStrings}) {
        table->BuildHashes();
    }
    // Inside the list the arrays decay to plain pointers and lose their lengths, which lets arrays
    // of different sizes share one loop but leaves GROPER_END as the only mark of where each
    // stops.
    for (sBrisaMemberToken* tokens : {gGroperTokens, gGroperBindGroupTokens, gGroperBindingTokens, gGroperStateTokens,
                                      gGroperUVTokens, gGroperWaveTokens, gGroperPassTokens}) {
        // The kind is tested before the body runs, so the end entry's null name never reaches
        // BuildHash. For gGroperTokens the body runs once, for NAME, and stops at the second
        // entry.
        for (sBrisaMemberToken* token = tokens; token->mType != BRISA_MEMBER_NONE; ++token) {
            // Every name is hashed with 0 as the second argument; a hash meant to match one of
            // these has to be built the same way.
            token->mHash = ELFHASH::BuildHash(token->mpString, 0);
        }
    }
}

// Like the getters below, this hands out the address of a static table: the caller must not free
// it, and the call does not prepare the hashes.
const cBrisaTokenTable* GROPERS::GetpGroperTokenTable() { return &gGroperTokenTable; }
const cBrisaTokenTable* GROPERS::GetpGroperBindGroupTokenTable() { return &gGroperBindGroupTokenTable; }
const cBrisaTokenTable* GROPERS::GetpGroperBindingTokenTable() { return &gGroperBindingTokenTable; }
// Offsets in this table count from a cGroperPass, even for the material settings, so it must be
// applied to the whole pass and not to its mMaterialSettings.
const cBrisaTokenTable* GROPERS::GetpGroperPassTokenTable() { return &gGroperPassTokenTable; }
const cBrisaTokenTable* GROPERS::GetpGroperStateTokenTable() { return &gGroperStateTokenTable; }
// Applies to a single step, that is, one element of a pass's mpUVs array.
const cBrisaTokenTable* GROPERS::GetpGroperUVTokenTable() { return &gGroperUVTokenTable; }
