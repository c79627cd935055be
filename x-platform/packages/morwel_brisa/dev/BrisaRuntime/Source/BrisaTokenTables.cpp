// Every member-token list of the effect records and every enumeration table their members use. Each
// token gives the member's offset in the effect file's record and, through offsetof, in the native one.
#include "BrisaTokenTables.h"

#include <cstddef>

#include "BrisaRecords.h"
#include "Common/ELFHASH.h"
#include "Common/KeyTables.h"

namespace {

// A token of a member: kind, file offset, native offset, name; the mask or value as the kind needs.
#define BRISA_TOKEN(kind, Record, member, fileOffset, name, mask, value) \
    sBrisaMemberToken{BRISA_MEMBER_##kind, mask, value, fileOffset, static_cast<u32>(offsetof(Record, member)), name, 0}
// Closes a token list. BrisaPrepareEffectTables walks a list until it meets this kind, so a list
// without it would be read past its end. The closing token has no name and is left out of the
// counts in gTables: the particle descriptor's array has 24 elements and a count of 23.
#define BRISA_END sBrisaMemberToken{BRISA_MEMBER_NONE, 0, nullptr, 0, 0, nullptr, 0}

// Each row pairs a number with its spelling. Here the numbers follow the row positions, so MESH is
// 8 and stands in row 8. TILT2 is 10 and not next to TILT at 3; putting a new shape in the middle
// and renumbering would change what the number in an existing record means, so new shapes belong
// at the end.
constinit sKeyString gBrisaParticleShapeStringsData[] = {
    {0, "SPRITE", 0},
    {1, "QUAD", 0},
    {2, "BOX", 0},
    {3, "TILT", 0},
    {4, "AXIS", 0},
    {5, "RIBBON_QUAD", 0},
    {6, "RIBBON_TILT", 0},
    {7, "RIBBON_AXIS", 0},
    {8, "MESH", 0},
    {9, "MESH_SPRITES", 0},
    {10, "TILT2", 0},
};
// The numbers are not those of the Z test table: LESS is 2 here and 5 there, LEQUAL is 3 here and
// 4 there, GEQUAL is 5 here and 2 there. NEVER and ALWAYS agree at 0 and 1. A mode taken from one
// table must therefore not be used as a mode of the other without going through the spelling.
constinit sKeyString gBrisaParticleAlphaTestModeStringsData[] = {
    {0, "NEVER", 0},
    {1, "ALWAYS", 0},
    {2, "LESS", 0},
    {3, "LEQUAL", 0},
    {4, "EQUAL", 0},
    {5, "GEQUAL", 0},
    {6, "GREATER", 0},
    {7, "NOTEQUAL", 0},
};
// Twenty-six modes, numbered 0 to 25 without a gap. The flexible tint and texture tint tables
// further down hold the same numbers and spellings, so a mode changed here has to be changed in
// all three to keep them in step. A KEEP mode has no fixed distance from its plain mode: SRCALPHA
// is 1 and SRCALPHA_KEEP is 2, but SRCALPHA_ADD is 6 and SRCALPHA_ADD_KEEP is 11.
constinit sKeyString gBrisaParticleBlendModeStringsData[] = {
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
// Six modes against the eight of the alpha test: EQUAL and NOTEQUAL have no row, so those
// spellings have no number here. The two greater modes come first, at 2 and 3, and the two less
// modes follow at 4 and 5.
constinit sKeyString gBrisaParticleZTestModeStringsData[] = {
    {0, "NEVER", 0},
    {1, "ALWAYS", 0},
    {2, "GEQUAL", 0},
    {3, "GREATER", 0},
    {4, "LEQUAL", 0},
    {5, "LESS", 0},
};
// Value 0 is spelled null in lower case, where the geometry, light and camera shake wave tables
// spell it NONE. The numbers 0 to 7 line up across the four tables, but the spellings do not: 4 is
// SAW here and SAWTOOTH in the geometry table.
constinit sKeyString gBrisaParticleWaveTypeStringsData[] = {
    {0, "null", 0},
    {1, "NOISE", 0},
    {2, "NOISE_SMOOTH", 0},
    {3, "SQUARE", 0},
    {4, "SAW", 0},
    {5, "SAW_INV", 0},
    {6, "SIN", 0},
    {7, "TRIANGLE", 0},
};
// The order follows the wave bits of the particle behaviour's flag word: key n goes with 0x2000
// shifted left by n. WAVEFORM_ALPHA at 0 goes with DO_WAVEALPHA at 0x2000, and WAVEFORM_Y at 3
// goes with DO_WAVEY at 0x10000. Reordering the rows would break that match.
constinit sKeyString gBrisaParticleBehWaveStringsData[] = {
    {0, "WAVEFORM_ALPHA", 0},
    {1, "WAVEFORM_RGB", 0},
    {2, "WAVEFORM_X", 0},
    {3, "WAVEFORM_Y", 0},
    {4, "WAVEFORM_Z", 0},
};
// Spellings for the behaviour's RGBA_VARIANCE_MODE. The mode is a number in a word of its own, not
// a set of bits, so INDEPENDENT and LINEAR exclude each other, and a zeroed word reads as NONE.
constinit sKeyString gBrisaParticleRGBAVarianceModeStringsData[] = {
    {0, "NONE", 0},
    {1, "INDEPENDENT", 0},
    {2, "LINEAR", 0},
};
// One set of rows serves both U_COORD_OPTION and V_COORD_OPTION, so an option added here is
// accepted for both. The two members are single bytes, which limits the numbers to 255.
constinit sKeyString gBrisaParticleUVOptionStringsData[] = {
    {0, "NORMAL", 0},
    {1, "FLIPPED", 0},
    {2, "RANDOM", 0},
};
// Shared by the wave types of the position, rotation and scale parts of a geometry descriptor.
// SAWTOOTH and SAWTOOTH_INV hold 4 and 5, the numbers that the other wave tables give to SAW and
// SAW_INV. The numbers can be compared between the tables, the spellings cannot.
constinit sKeyString gBrisaGeomWaveTypeTokenTableData[] = {
    {0, "NONE", 0},
    {1, "NOISE", 0},
    {2, "NOISE_SMOOTH", 0},
    {3, "SQUARE", 0},
    {4, "SAWTOOTH", 0},
    {5, "SAWTOOTH_INV", 0},
    {6, "SIN", 0},
    {7, "TRIANGLE", 0},
};
// The rows are out of number order: SAW at 4 and SAW_INV at 5 stand before SQUARE at 3. The row
// position is therefore not the value, and indexing the array by a wave type would go wrong: row 3
// holds SAW, whose number is 4, and SQUARE is in row 5.
constinit sKeyString gBrisaLightBehaviourWaveTypeTokenTableData[] = {
    {0, "NONE", 0},
    {1, "NOISE", 0},
    {2, "NOISE_SMOOTH", 0},
    {4, "SAW", 0},
    {5, "SAW_INV", 0},
    {3, "SQUARE", 0},
    {6, "SIN", 0},
    {7, "TRIANGLE", 0},
};
// Spellings for TYPE in the light descriptor. The light behaviour has a member called TYPE as
// well, but that one is a wave type with the table above, so the two must not be swapped: 4 is
// SPOTLIGHT here and SAW there.
constinit sKeyString gBrisaLightTypeTokenTableData[] = {
    {0, "NONE", 0},
    {1, "AMBIENT", 0},
    {2, "DIRECTIONAL", 0},
    {3, "POINT", 0},
    {4, "SPOTLIGHT", 0},
};
// Holds the same rows in the same order as the light behaviour's wave table, again with SQUARE
// after SAW_INV, so here too a number is not a row index. The six waves of one camera shake record
// use it, three for the position and three for the rotation.
constinit sKeyString gBrisaPostProPluginCameraShakeWaveTypeStringsData[] = {
    {0, "NONE", 0},
    {1, "NOISE", 0},
    {2, "NOISE_SMOOTH", 0},
    {4, "SAW", 0},
    {5, "SAW_INV", 0},
    {3, "SQUARE", 0},
    {6, "SIN", 0},
    {7, "TRIANGLE", 0},
};
// Row for row the particle blend modes, in an array of its own for the flexible tint. The tint
// keeps its mode in a 32-bit word, while the particle material keeps it in one byte, so the
// numbers agree but the members cannot be copied over each other as they are.
constinit sKeyString gBrisaFlexibleTintBlendModeStringsData[] = {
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
// The third array with the 26 blend rows, for the BLENDMODE of the texture tint. The three arrays
// do not share storage, so an edit to one does not reach the others.
constinit sKeyString gBrisaTextureTintBlendModeStringsData[] = {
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
// Three kinds for the texture tint's TINTTYPE, the word right after its BLENDMODE. The two words
// have different tables, and 0 is a real choice in both: a record with the two at 0 reads as
// COPYRGB and FULL, not as unset.
constinit sKeyString gBrisaTextureTintTypeStringsData[] = {
    {0, "FULL", 0},
    {1, "QUADRANT", 0},
    {2, "PROCEDRUAL", 0},
};
// Numbers the chunks of all effect kinds in one range, 0 to 32, with 0 for unknown. The wave
// chunks 11 to 15 follow the order of gBrisaParticleBehWaveStrings, so 11 taken off gives the key
// there: WAVEFORM_X is 13 here and 2 there. The text parser's chunk table has other numbers for
// many of the same names: BEHAVIOUR is 9 here and 8 there, BRISA_PARTICLES is 4 here and 5 there.
constinit sKeyString gBrisaChunkTypeTableData[] = {
    {0, "unknown", 0},
    {1, "BRISA_EFFECT", 0},
    {2, "BRISA_GEOM", 0},
    {3, "BRISA_FORCES", 0},
    {4, "BRISA_PARTICLES", 0},
    {5, "BRISA_POSTPRO", 0},
    {6, "BRISA_LIGHTS", 0},
    {7, "BRISA_TRAILS", 0},
    {8, "DESCRIPTOR", 0},
    {9, "BEHAVIOUR", 0},
    {10, "MATERIAL", 0},
    {11, "WAVEFORM_ALPHA", 0},
    {12, "WAVEFORM_RGB", 0},
    {13, "WAVEFORM_X", 0},
    {14, "WAVEFORM_Y", 0},
    {15, "WAVEFORM_Z", 0},
    {16, "POSTPRO_BEHAVIOUR", 0},
    {17, "POSTPRO_DESCRIPTOR", 0},
    {18, "LIGHT_BEHAVIOUR", 0},
    {19, "LIGHT_DESCRIPTOR", 0},
    {20, "GROPER", 0},
    {21, "GROPER_PASS", 0},
    {22, "GROPER_UV", 0},
    {23, "GROPER_BINDGROUP", 0},
    {24, "GROPER_BINDING", 0},
    {25, "GROPER_STATE", 0},
    {26, "GROPER_WAVEFORM_ALPHA", 0},
    {27, "GROPER_WAVEFORM_ALPHATEST", 0},
    {28, "GROPER_WAVEFORM_MIPMAPBIAS", 0},
    {29, "GROPER_WAVEFORM_RGB", 0},
    {30, "GROPER_WAVEFORM_UV", 0},
    {31, "GEOM_DESCRIPTOR", 0},
    {32, "GEOM_BEHAVIOUR", 0},
};
// Shares names with the chunk type table above but numbers them its own way: DESCRIPTOR is 9 here
// and 8 there, BRISA_FORCES is 2 here and 3 there, though MATERIAL is 10 in both. It has one
// WAVEFORM row where the other table tells five wave chunks apart, so this key alone does not say
// which value the wave drives.
constinit sKeyString gBrisaTextParserChunkTableData[] = {
    {0, "NULL", 0},
    {1, "BRISA_EFFECT", 0},
    {2, "BRISA_FORCES", 0},
    {3, "BRISA_GEOM_EFFECT", 0},
    {4, "BRISA_LIGHT_EFFECT", 0},
    {5, "BRISA_PARTICLES", 0},
    {6, "BRISA_POSTPRO_EFFECT", 0},
    {7, "BRISA_EDITOR_METADATA", 0},
    {8, "BEHAVIOUR", 0},
    {9, "DESCRIPTOR", 0},
    {10, "MATERIAL", 0},
    {11, "WAVEFORM", 0},
};
// DESCRIPTOR is 1 and BEHAVIOUR is 2, the reverse of the convert chunk table, while MATERIAL and
// WAVEFORM are 3 and 4 in both. Unlike the geometry, light and postpro parser tables it has no
// rows for punctuation, so 1 to 4 are words here and marks there.
constinit sKeyString gBrisaParticleParserTokenTableData[] = {
    {0, "null", 0},
    {1, "DESCRIPTOR", 0},
    {2, "BEHAVIOUR", 0},
    {3, "MATERIAL", 0},
    {4, "WAVEFORM", 0},
};
// Keys 1 to 5 are punctuation marks and 6 to 10 are words, laid out as in the light and postpro
// tables below. The numbers for a mark can thus be the same for the three kinds: 3 is an opening
// brace in each of them. Adding a row among the marks would shift the words after it.
constinit sKeyString gBrisaGeomParserTokenTableData[] = {
    {0, "null", 0},
    {1, "<", 0},
    {2, ">", 0},
    {3, "{", 0},
    {4, "}", 0},
    {5, "=", 0},
    {6, "BRISA_GEOM_ANIM", 0},
    {7, "BRISA_GEOM_BEHAVIOUR", 0},
    {8, "BRISA_GEOM_CHANNEL", 0},
    {9, "BRISA_GEOM_EFFECT", 0},
    {10, "BRISA_GEOM_DESCRIPTOR", 0},
};
// The words stand at the same keys as in the geometry table, with LIGHT in place of GEOM: the
// behaviour is 7, the effect 9 and the descriptor 10. The spellings carry the full prefix, so a
// bare BEHAVIOUR, as the particle table has it, is not found here.
constinit sKeyString gBrisaLightParserTokenTableData[] = {
    {0, "null", 0},
    {1, "<", 0},
    {2, ">", 0},
    {3, "{", 0},
    {4, "}", 0},
    {5, "=", 0},
    {6, "BRISA_LIGHT_ANIM", 0},
    {7, "BRISA_LIGHT_BEHAVIOUR", 0},
    {8, "BRISA_LIGHT_CHANNEL", 0},
    {9, "BRISA_LIGHT_EFFECT", 0},
    {10, "BRISA_LIGHT_DESCRIPTOR", 0},
};
// The third table with this arrangement. A row put into the middle of just one of the three would
// move its later keys away from the other two, so an addition that concerns one kind belongs after
// key 10.
constinit sKeyString gBrisaPostProParserTokenTableData[] = {
    {0, "null", 0},
    {1, "<", 0},
    {2, ">", 0},
    {3, "{", 0},
    {4, "}", 0},
    {5, "=", 0},
    {6, "BRISA_POSTPRO_ANIM", 0},
    {7, "BRISA_POSTPRO_BEHAVIOUR", 0},
    {8, "BRISA_POSTPRO_CHANNEL", 0},
    {9, "BRISA_POSTPRO_EFFECT", 0},
    {10, "BRISA_POSTPRO_DESCRIPTOR", 0},
};
// BEHAVIOUR is 1 and DESCRIPTOR is 2, the other way round from the particle parser's table, and
// EFFECT is added at 5. A key from one of these tables must not be looked up in the other: 1 would
// turn a behaviour into a descriptor.
constinit sKeyString gBrisaConvertChunkTableData[] = {
    {0, "null", 0},
    {1, "BEHAVIOUR", 0},
    {2, "DESCRIPTOR", 0},
    {3, "MATERIAL", 0},
    {4, "WAVEFORM", 0},
    {5, "EFFECT", 0},
};
// Holds the same five rows as gBrisaParticleBehWaveStringsData. Its keys also run parallel to the
// flag lines below, so one key gives both the name of a wave and the line that goes with it. A
// wave added here needs a row there under the same key.
constinit sKeyString gBrisaConvertBehWaveTableData[] = {
    {0, "WAVEFORM_ALPHA", 0},
    {1, "WAVEFORM_RGB", 0},
    {2, "WAVEFORM_X", 0},
    {3, "WAVEFORM_Y", 0},
    {4, "WAVEFORM_Z", 0},
};
// These texts are whole lines with their value and line end, not bare names: key 2 gives DO_X=1
// followed by a newline. The newline is part of the string, so a comparison with a name cut from a
// text would not match, and writing a line out needs no further line end.
constinit sKeyString gBrisaConvertBehWaveFlagTableData[] = {
    {0, "DO_WAVEALPHA=1\n", 0},
    {1, "DO_RGB=1\n", 0},
    {2, "DO_X=1\n", 0},
    {3, "DO_Y=1\n", 0},
    {4, "DO_Z=1\n", 0},
};

}  // namespace

// The first field is the number of rows and is written by hand here, so it has to follow the
// array: keys 0 to 10 make 11. A count that is too small would hide the last rows, and one that is
// too large would reach past the array. The SHAPE token of the particle descriptor points to this
// table.
constinit cKeyStringTable gBrisaParticleShapeStrings{11, gBrisaParticleShapeStringsData};
// ALPHA_TEST_MODE, one byte of the particle material, points here. Its neighbour ALPHA_TEST_VALUE
// is a plain number and has no table.
constinit cKeyStringTable gBrisaParticleAlphaTestModeStrings{8, gBrisaParticleAlphaTestModeStringsData};
// The particle material's BLEND_MODE points here. Its member is one byte, which leaves ample room
// for the numbers 0 to 25.
constinit cKeyStringTable gBrisaParticleBlendModeStrings{26, gBrisaParticleBlendModeStringsData};
// Used by Z_TEST_MODE in the particle material. The mode is separate from the Z_TEST_ENABLE bit in
// the flag word, so a record can hold a mode while the bit is clear.
constinit cKeyStringTable gBrisaParticleZTestModeStrings{6, gBrisaParticleZTestModeStringsData};
// Used by the TYPE token in gBrisaParticleParserWaveTokens. The waves inside geometry, light and
// camera shake records have tables of their own.
constinit cKeyStringTable gBrisaParticleWaveTypeStrings{8, gBrisaParticleWaveTypeStringsData};
// No member token points here: the strings name the kinds of wave, not the value of a member.
constinit cKeyStringTable gBrisaParticleBehWaveStrings{5, gBrisaParticleBehWaveStringsData};
// Used by one token, RGBA_VARIANCE_MODE of the particle behaviour, which is the only member of
// that list with an enumeration.
constinit cKeyStringTable gBrisaParticleRGBAVarianceModeStrings{3, gBrisaParticleRGBAVarianceModeStringsData};
// The two coordinate tokens of the particle material share this one object, so it needs a single
// row in gEnumTables.
constinit cKeyStringTable gBrisaParticleUVOptionStrings{3, gBrisaParticleUVOptionStringsData};
// Nine tokens of the geometry descriptor point here, one for each axis of the position, the
// rotation and the scale.
constinit cKeyStringTable gBrisaGeomWaveTypeTokenTable{8, gBrisaGeomWaveTypeTokenTableData};
// A separate object from the camera shake table although the rows agree, so a wave added for
// lights does not become valid for the camera shake.
constinit cKeyStringTable gBrisaLightBehaviourWaveTypeTokenTable{8, gBrisaLightBehaviourWaveTypeTokenTableData};
// Used by TYPE in gBrisaLightParserDesTokens, a 32-bit member. A light record with 0 there reads
// as NONE rather than as a light of some default type.
constinit cKeyStringTable gBrisaLightTypeTokenTable{5, gBrisaLightTypeTokenTableData};
// Six tokens point here, one TYPE for each element of mWaveForms.
constinit cKeyStringTable gBrisaPostProPluginCameraShakeWaveTypeStrings{8, gBrisaPostProPluginCameraShakeWaveTypeStringsData};
// The flexible tint's BLENDMODE points here, not to the particle table, so the two could take
// different modes later.
constinit cKeyStringTable gBrisaFlexibleTintBlendModeStrings{26, gBrisaFlexibleTintBlendModeStringsData};
// Stands next to gBrisaTextureTintTypeStrings in the same token list: BLENDMODE uses this one and
// TINTTYPE the other.
constinit cKeyStringTable gBrisaTextureTintBlendModeStrings{26, gBrisaTextureTintBlendModeStringsData};
// Three rows, 0 to 2, so a TINTTYPE of 3 or more in a record has no spelling.
constinit cKeyStringTable gBrisaTextureTintTypeStrings{3, gBrisaTextureTintTypeStringsData};
// Thirty-three rows, because the numbering starts at 0 and ends at 32. No member token points here
// or to the tables that follow: they name chunks and parser words, not member values.
constinit cKeyStringTable gBrisaChunkTypeTable{33, gBrisaChunkTypeTableData};
// Twelve rows for keys 0 to 11, a shorter list than the chunk type table, which has the wave and
// GROPER chunks spelled out.
constinit cKeyStringTable gBrisaTextParserChunkTable{12, gBrisaTextParserChunkTableData};
// Five rows, since particle texts get words only from it; the count differs from the 11 of the
// next three tables for that reason.
constinit cKeyStringTable gBrisaParticleParserTokenTable{5, gBrisaParticleParserTokenTableData};
constinit cKeyStringTable gBrisaGeomParserTokenTable{11, gBrisaGeomParserTokenTableData};
constinit cKeyStringTable gBrisaLightParserTokenTable{11, gBrisaLightParserTokenTableData};
constinit cKeyStringTable gBrisaPostProParserTokenTable{11, gBrisaPostProParserTokenTableData};
// Six rows, one more than the particle parser's table, because of EFFECT.
constinit cKeyStringTable gBrisaConvertChunkTable{6, gBrisaConvertChunkTableData};
constinit cKeyStringTable gBrisaConvertBehWaveTable{5, gBrisaConvertBehWaveTableData};
// Its count must stay equal to that of gBrisaConvertBehWaveTable, as the two are matched by key.
constinit cKeyStringTable gBrisaConvertBehWaveFlagTable{5, gBrisaConvertBehWaveFlagTableData};

// Members of the particle descriptor. Twelve names share the flag word at file offset 32 and are
// told apart by their masks: DO_LIGHTING and DO_REPEAT together give 0x5. Some bits, such as 0x2
// and 0x200, have no name here, which does not show that they are free. EMITTER_LIFE_INFINITE is
// not one of the flags but a whole word at 28. SHAPE is a word as well, and its text is turned
// into a number through gBrisaParticleShapeStrings.
constinit sBrisaMemberToken gBrisaParticleParserDesTokens[] = {
    BRISA_TOKEN(FP32, cParticleDescriptor, mPauseTime, 4, "PAUSE_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleDescriptor, mPauseTimeVariance, 8, "PAUSE_TIME_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleDescriptor, mRepeatTime, 12, "REPEAT_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleDescriptor, mRepeatTimeVariance, 16, "REPEAT_TIME_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleDescriptor, mEmitterLifeBase, 20, "EMITTER_LIFE_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleDescriptor, mEmitterLifeVariance, 24, "EMITTER_LIFE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cParticleDescriptor, mEmitterLifeInfiniteFlag, 28, "EMITTER_LIFE_INFINITE", 0, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_LIGHTING", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_REPEAT", 0x4, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "CELL_RENDER_FLAG", 0x8, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DYNAMIC_PLACEMENT_FLAG", 0x10, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_USE_MATRICES", 0x20, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "ORIENT_TO_CAMERA_FLAG", 0x40, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_WORLD_ACC", 0x80, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_IGNORE_ROT", 0x100, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_PREFORM", 0x2000, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DISABLED_FLAG", 0x4000, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "COLLIDE_WITH_WORLD_FLAG", 0x20000, nullptr),
    BRISA_TOKEN(FLAG, cParticleDescriptor, mFlags, 32, "DO_SIMULATE_ALWAYS", 0x40000, nullptr),
    BRISA_TOKEN(U32, cParticleDescriptor, mLodGroup, 36, "LODGROUP", 0, nullptr),
    BRISA_TOKEN(U32, cParticleDescriptor, mRenderGroup, 40, "RENDERGROUP", 0, nullptr),
    BRISA_TOKEN(U32, cParticleDescriptor, mShape, 44, "SHAPE", 0, &gBrisaParticleShapeStrings),
    BRISA_TOKEN(STRING, cParticleDescriptor, mpName, 72, "NAME", 0, nullptr),
    BRISA_END,
};
// The link to the list above is not made here. BrisaPrepareEffectTables sets mpTokens from the
// matching row of gTables, so that call has to come before the first use of the table.
cBrisaTokenTable gBrisaParticleParserDesTokenTable;

// The first 27 members are vectors of 16 bytes each, so counting from 0 vector n is at 16n:
// VEL_BASE is number 25, at 400. Colour step n has its colour at 544 + 4n, its time at 560 + 4n
// and its flag at 0x40000 shifted left by n; step 2 gives 552, 568 and 0x100000. The flags share
// the word at 708. The file offsets from 712 to 1123 have no names, so the members after them
// cannot be placed by adding up the ones before.
constinit sBrisaMemberToken gBrisaParticleParserBehTokens[] = {
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mAccBase, 0, "ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mAccVariance, 16, "ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mAxisBase, 32, "AXIS_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mOffsetRotXYZBase, 48, "OFFSETROTXYZ_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mOffsetRotXYZVariance, 64, "OFFSETROTXYZ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mOffsetRotXYZVelBase, 80, "OFFSETROTXYZ_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mOffsetRotXYZVelVariance, 96, "OFFSETROTXYZ_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mOffsetRotXYZAccBase, 112, "OFFSETROTXYZ_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mOffsetRotXYZAccVariance, 128, "OFFSETROTXYZ_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRotXYZBase, 144, "ROTXYZ_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRotXYZVariance, 160, "ROTXYZ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRotXYZVelBase, 176, "ROTXYZ_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRotXYZVelVariance, 192, "ROTXYZ_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRotXYZAccBase, 208, "ROTXYZ_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRotXYZAccVariance, 224, "ROTXYZ_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mPivotPoint, 240, "PIVOT_POINT", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mPosBase, 256, "POS_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mPosVariance, 272, "POS_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mRingRadius, 288, "RING_RADIUS", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mSizeXYZBase, 304, "SIZEXYZ_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mSizeXYZVariance, 320, "SIZEXYZ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mSizeXYZVelBase, 336, "SIZEXYZ_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mSizeXYZVelVariance, 352, "SIZEXYZ_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mSizeXYZAccBase, 368, "SIZEXYZ_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mSizeXYZAccVariance, 384, "SIZEXYZ_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mVelBase, 400, "VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cParticleBehaviour, mVelVariance, 416, "VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(RGBA, cParticleBehaviour, mRGBA0, 528, "RGBA0", 0, nullptr),
    BRISA_TOKEN(RGBA, cParticleBehaviour, mRGBA1, 532, "RGBA1", 0, nullptr),
    BRISA_TOKEN(RGBA, cParticleBehaviour, mColour[0], 544, "COLOUR0", 0, nullptr),
    BRISA_TOKEN(RGBA, cParticleBehaviour, mColour[1], 548, "COLOUR1", 0, nullptr),
    BRISA_TOKEN(RGBA, cParticleBehaviour, mColour[2], 552, "COLOUR2", 0, nullptr),
    BRISA_TOKEN(RGBA, cParticleBehaviour, mColour[3], 556, "COLOUR3", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mColourTime[0], 560, "COLOUR_TIME0", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mColourTime[1], 564, "COLOUR_TIME1", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mColourTime[2], 568, "COLOUR_TIME2", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mColourTime[3], 572, "COLOUR_TIME3", 0, nullptr),
    BRISA_TOKEN(U32, cParticleBehaviour, mRGBAVarianceMode, 612, "RGBA_VARIANCE_MODE", 0, &gBrisaParticleRGBAVarianceModeStrings),
    BRISA_TOKEN(FP32, cParticleBehaviour, mAlphaFadeIn, 632, "ALPHA_FADEIN", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mAlphaFadeOut, 636, "ALPHA_FADEOUT", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mCellSize, 640, "CELL_SIZE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mCloneScaleInTime, 644, "CLONE_SCALEIN_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mDragFactor, 648, "DRAG_FACTOR", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mMass, 652, "MASS", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEmissionRateBase, 680, "EMISSION_RATE_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEmissionRateVariance, 684, "EMISSION_RATE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mLifeBase, 688, "LIFE_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mLifeVariance, 692, "LIFE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mRadius, 696, "RADIUS", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mScale, 700, "SCALE", 0, nullptr),
    BRISA_TOKEN(U32, cParticleBehaviour, mEmissionCountClamp, 704, "EMISSION_COUNT_CLAMP", 0, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_ROTATE", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_REVERSE", 0x8, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_RADIAL", 0x10, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_OFFSETROT", 0x20, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_ROTXYZ", 0x40, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_SIZEXYZ", 0x80, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_DRAG", 0x100, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_BURST", 0x200, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_INHERITVEL", 0x800, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_CLONE", 0x1000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_WAVEALPHA", 0x2000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_WAVERGB", 0x4000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_WAVEX", 0x8000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_WAVEY", 0x10000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_WAVEZ", 0x20000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_COLOURSTEP0", 0x40000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_COLOURSTEP1", 0x80000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_COLOURSTEP2", 0x100000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_COLOURSTEP3", 0x200000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_ENDON_SPRITE", 0x400000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_ENDON_ACTIVE", 0x800000, nullptr),
    BRISA_TOKEN(FLAG, cParticleBehaviour, mFlags, 708, "DO_PROPORTIONAL", 0x1000000, nullptr),
    BRISA_TOKEN(U32, cParticleBehaviour, mEmissionCountClampVariance, 1124, "EMISSION_CLAMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEndOnAlphaFade, 1128, "END_ON_ALPHA_FADE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEndOnScale, 1132, "END_ON_SCALE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEndOnStartAngle, 1136, "END_ON_START_ANGLE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEndOnEndAngle, 1140, "END_ON_END_ANGLE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mTimeScale, 1144, "TIME_SCALE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mTimeScaleVariance, 1148, "TIME_SCALE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mEmitterVelWeight, 1152, "EMITTER_VEL_WEIGHT", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleBehaviour, mParticleTintAmount, 1156, "PARTICLE_TINT_AMOUNT", 0, nullptr),
    BRISA_TOKEN(U32, cParticleBehaviour, mRibbonParticleCount, 1160, "RIBBON_PARTICLE_COUNT", 0, nullptr),
    BRISA_END,
};
// The behaviour's DO_WAVEALPHA to DO_WAVEZ are found through this table, but the members of the
// waves themselves are not: they have the list gBrisaParticleParserWaveTokens and offsets that
// start again inside the wave record.
cBrisaTokenTable gBrisaParticleParserBehTokenTable;

// The string slots are 4 bytes apart in the file, with TEXTURE at 16, MESH at 20 and
// LAYERGROUPNAME at 24, while a native pointer takes 8 bytes on a 64-bit build. That is why a
// token carries two offsets and neither can be derived from the other. Mesh n has its name at 96 +
// 4n, its percentage at 116 + 4n and its flag at 0x800 shifted left by n: mesh 3 gives 108, 128
// and 0x4000. A sixth mesh would need room in all three places, and the bit after 0x8000 is taken.
constinit sBrisaMemberToken gBrisaParticleParserMatTokens[] = {
    BRISA_TOKEN(STRING, cParticleMaterial, mpTextureName, 16, "TEXTURE", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpMeshName, 20, "MESH", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpLayerGroupName, 24, "LAYERGROUPNAME", 0, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_MULTIFRAME", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_INTERFRAMEBLEND", 0x2, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "ALPHA_TEST_ENABLE", 0x4, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "Z_TEST_ENABLE", 0x10, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "Z_WRITE_ENABLE", 0x20, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_LAYERGROUP", 0x80, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_WRAP_U", 0x100, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_WRAP_V", 0x200, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_DISTORTION", 0x400, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "DO_MESH0", 0x800, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "DO_MESH1", 0x1000, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "DO_MESH2", 0x2000, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "DO_MESH3", 0x4000, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "DO_MESH4", 0x8000, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_UVANIMNORMALISE", 0x10000, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_PLAYONCE", 0x20000, nullptr),
    BRISA_TOKEN(FLAG, cParticleMaterial, mFlags, 28, "FLAG_FOG", 0x40000, nullptr),
    BRISA_TOKEN(S32, cParticleMaterial, mFrameBase, 36, "FRAME_BASE", 0, nullptr),
    BRISA_TOKEN(S32, cParticleMaterial, mFrameVariance, 40, "FRAME_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U8, cParticleMaterial, mXFrames, 48, "XFRAMES", 0, nullptr),
    BRISA_TOKEN(U8, cParticleMaterial, mYFrames, 49, "YFRAMES", 0, nullptr),
    BRISA_TOKEN(U8, cParticleMaterial, mFPS, 50, "FPS", 0, nullptr),
    BRISA_TOKEN(U8, cParticleMaterial, mBlendMode, 51, "BLEND_MODE", 0, &gBrisaParticleBlendModeStrings),
    BRISA_TOKEN(U8, cParticleMaterial, mAlphaTestMode, 52, "ALPHA_TEST_MODE", 0, &gBrisaParticleAlphaTestModeStrings),
    BRISA_TOKEN(U8, cParticleMaterial, mAlphaTestValue, 53, "ALPHA_TEST_VALUE", 0, nullptr),
    BRISA_TOKEN(U8, cParticleMaterial, mZTestMode, 54, "Z_TEST_MODE", 0, &gBrisaParticleZTestModeStrings),
    BRISA_TOKEN(U8, cParticleMaterial, mUCoordOption, 56, "U_COORD_OPTION", 0, &gBrisaParticleUVOptionStrings),
    BRISA_TOKEN(U8, cParticleMaterial, mVCoordOption, 57, "V_COORD_OPTION", 0, &gBrisaParticleUVOptionStrings),
    BRISA_TOKEN(FP32, cParticleMaterial, mRibbonStretch, 64, "RIBBON_TEX_STRETCH", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleMaterial, mDistortionFactor, 68, "DISTORTION_FACTOR", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpMeshNames[0], 96, "MESH0", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpMeshNames[1], 100, "MESH1", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpMeshNames[2], 104, "MESH2", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpMeshNames[3], 108, "MESH3", 0, nullptr),
    BRISA_TOKEN(STRING, cParticleMaterial, mpMeshNames[4], 112, "MESH4", 0, nullptr),
    BRISA_TOKEN(U32, cParticleMaterial, mMeshPercentages[0], 116, "MESH_PERCENT0", 0, nullptr),
    BRISA_TOKEN(U32, cParticleMaterial, mMeshPercentages[1], 120, "MESH_PERCENT1", 0, nullptr),
    BRISA_TOKEN(U32, cParticleMaterial, mMeshPercentages[2], 124, "MESH_PERCENT2", 0, nullptr),
    BRISA_TOKEN(U32, cParticleMaterial, mMeshPercentages[3], 128, "MESH_PERCENT3", 0, nullptr),
    BRISA_TOKEN(U32, cParticleMaterial, mMeshPercentages[4], 132, "MESH_PERCENT4", 0, nullptr),
    BRISA_END,
};
// The modes and frame numbers of this record are packed as single bytes from 48 to 57, so the kind
// of a token matters as much as its offset. A 32-bit token at BLEND_MODE's offset of 51 would also
// cover the alpha test mode, the alpha test value and the Z test mode at 52 to 54.
cBrisaTokenTable gBrisaParticleParserMatTokenTable;

// The first 4 bytes of a wave record have no name. The six values from BASE at 8 to CLAMP_MAX at
// 28 have their variances in the same order 24 bytes further on: FREQ is at 16 and FREQ_VARIANCE
// at 40. The waves inside the geometry, light and camera shake records use the same inner offsets,
// so a member moved here has to be moved in those lists as well.
constinit sBrisaMemberToken gBrisaParticleParserWaveTokens[] = {
    BRISA_TOKEN(U32, cParticleWaveForm, mType, 4, "TYPE", 0, &gBrisaParticleWaveTypeStrings),
    BRISA_TOKEN(FP32, cParticleWaveForm, mBase, 8, "BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mPhase, 12, "PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mFreq, 16, "FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mAmp, 20, "AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mClampMin, 24, "CLAMP_MIN", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mClampMax, 28, "CLAMP_MAX", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mBaseVariance, 32, "BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mPhaseVariance, 36, "PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mFreqVariance, 40, "FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mAmpVariance, 44, "AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mClampMinVariance, 48, "CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cParticleWaveForm, mClampMaxVariance, 52, "CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_END,
};
// The names in this table have no prefix because the list describes one wave by itself. Geometry
// holds nine waves in one record and needs names such as POS_WAVEX_AMP for what is plain AMP here.
cBrisaTokenTable gBrisaParticleParserWaveTokenTable;

// A force has a single named member, a vector at the start of the record. The list and its table
// differ in name: the tokens say ParticleParserForce and the table says ForceParser. Their row in
// gTables is what joins them.
constinit sBrisaMemberToken gBrisaParticleParserForceTokens[] = {
    BRISA_TOKEN(VECTOR, cParticleForce, mVector, 0, "VECTOR", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaForceParserTokenTable;

// One name, at file offset 12; the bytes before it cannot be reached by name. The spelling is
// RENDER_GROUP with an underscore, while the particle descriptor has RENDERGROUP, so a line copied
// from a particle text does not match here.
constinit sBrisaMemberToken gBrisaGeomParserEffectTokens[] = {
    BRISA_TOKEN(U32, cBrisaGeomEffect, mRenderGroup, 12, "RENDER_GROUP", 0, nullptr),
    BRISA_END,
};
// Holds what belongs to the geometry effect as a whole. The descriptor's list below has no render
// group, so a RENDER_GROUP line has to be looked up in this table.
cBrisaTokenTable gBrisaGeomParserEffTokenTable;

// Three parts of 272 bytes hold the position at 0, the scale at 272 and the rotation at 544, each
// with six vectors and then waves at 96, 152 and 208. A wave member adds its inner offset:
// ROT_WAVEY_FREQ is 544 + 152 + 16 = 712. The members from 852 on stand first in the list. The
// rotation's vector rows appear twice and the scale's three times with equal contents. The repeats
// belong to the 176 in gTables, so taking one out means lowering that count.
constinit sBrisaMemberToken gBrisaGeomParserDesTokens[] = {
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mDotProdAdd, 856, "DOTPROD_ADD", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mDotProdBase, 852, "DOTPROD_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mDotProdMax, 860, "DOTPROD_MAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mDotProdMin, 864, "DOTPROD_MIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mDotProdMul, 868, "DOTPROD_MUL", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mDuration, 872, "DURATION", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mFadeInTime, 880, "FADE_IN_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mFadeOutTime, 884, "FADE_OUT_TIME", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mFrameLerpMode, 888, "FRAME_LERP_MODE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mLoopTime, 896, "LOOP_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPauseTime, 900, "PAUSE_TIME", 0, nullptr),
    BRISA_TOKEN(S32, cBrisaGeomDescriptor, mPriority, 908, "PRIORITY", 0, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_AXIS", 0x40, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_CAMFACE", 0x100, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_DISABLED", 0x200, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_DOTPROD", 0x80, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_INFINITE", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_LIT", 0x400, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_PIVOT", 0x20, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_REPEAT", 0x2, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_TRAJ_POS", 0x4, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_TRAJ_ROT", 0x10, nullptr),
    BRISA_TOKEN(FLAG, cBrisaGeomDescriptor, mFlags, 892, "FLAG_TRAJ_SCALE", 0x8, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mPos.mPosBase, 0, "POS_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mPos.mPosVariance, 16, "POS_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mPos.mVelBase, 32, "POS_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mPos.mVelVariance, 48, "POS_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mPos.mAccBase, 64, "POS_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mPos.mAccVariance, 80, "POS_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mAmp, 116, "POS_WAVEX_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mBase, 104, "POS_WAVEX_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mClampMin, 120, "POS_WAVEX_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mClampMax, 124, "POS_WAVEX_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mFreq, 112, "POS_WAVEX_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mPhase, 108, "POS_WAVEX_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mAmpVariance, 140, "POS_WAVEX_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mBaseVariance, 128, "POS_WAVEX_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mClampMinVariance, 144, "POS_WAVEX_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mClampMaxVariance, 148, "POS_WAVEX_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mFreqVariance, 136, "POS_WAVEX_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormX.mPhaseVariance, 132, "POS_WAVEX_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mPos.mWaveFormX.mType, 100, "POS_WAVEX_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mAmp, 172, "POS_WAVEY_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mBase, 160, "POS_WAVEY_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mClampMin, 176, "POS_WAVEY_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mClampMax, 180, "POS_WAVEY_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mFreq, 168, "POS_WAVEY_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mPhase, 164, "POS_WAVEY_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mAmpVariance, 196, "POS_WAVEY_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mBaseVariance, 184, "POS_WAVEY_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mClampMinVariance, 200, "POS_WAVEY_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mClampMaxVariance, 204, "POS_WAVEY_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mFreqVariance, 192, "POS_WAVEY_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormY.mPhaseVariance, 188, "POS_WAVEY_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mPos.mWaveFormY.mType, 156, "POS_WAVEY_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mAmp, 228, "POS_WAVEZ_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mBase, 216, "POS_WAVEZ_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mClampMin, 232, "POS_WAVEZ_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mClampMax, 236, "POS_WAVEZ_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mFreq, 224, "POS_WAVEZ_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mPhase, 220, "POS_WAVEZ_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mAmpVariance, 252, "POS_WAVEZ_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mBaseVariance, 240, "POS_WAVEZ_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mClampMinVariance, 256, "POS_WAVEZ_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mClampMaxVariance, 260, "POS_WAVEZ_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mFreqVariance, 248, "POS_WAVEZ_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mPhaseVariance, 244, "POS_WAVEZ_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mPos.mWaveFormZ.mType, 212, "POS_WAVEZ_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mPosBase, 544, "ROT_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mPosVariance, 560, "ROT_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mVelBase, 576, "ROT_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mVelVariance, 592, "ROT_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mAccBase, 608, "ROT_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mAccVariance, 624, "ROT_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mPosBase, 544, "ROT_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mPosVariance, 560, "ROT_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mVelBase, 576, "ROT_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mVelVariance, 592, "ROT_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mAccBase, 608, "ROT_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mRot.mAccVariance, 624, "ROT_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mAmp, 660, "ROT_WAVEX_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mBase, 648, "ROT_WAVEX_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mClampMin, 664, "ROT_WAVEX_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mClampMax, 668, "ROT_WAVEX_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mFreq, 656, "ROT_WAVEX_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mPhase, 652, "ROT_WAVEX_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mAmpVariance, 684, "ROT_WAVEX_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mBaseVariance, 672, "ROT_WAVEX_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mClampMinVariance, 688, "ROT_WAVEX_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mClampMaxVariance, 692, "ROT_WAVEX_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mFreqVariance, 680, "ROT_WAVEX_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormX.mPhaseVariance, 676, "ROT_WAVEX_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mRot.mWaveFormX.mType, 644, "ROT_WAVEX_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mAmp, 716, "ROT_WAVEY_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mBase, 704, "ROT_WAVEY_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mClampMin, 720, "ROT_WAVEY_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mClampMax, 724, "ROT_WAVEY_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mFreq, 712, "ROT_WAVEY_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mPhase, 708, "ROT_WAVEY_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mAmpVariance, 740, "ROT_WAVEY_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mBaseVariance, 728, "ROT_WAVEY_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mClampMinVariance, 744, "ROT_WAVEY_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mClampMaxVariance, 748, "ROT_WAVEY_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mFreqVariance, 736, "ROT_WAVEY_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormY.mPhaseVariance, 732, "ROT_WAVEY_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mRot.mWaveFormY.mType, 700, "ROT_WAVEY_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mAmp, 772, "ROT_WAVEZ_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mBase, 760, "ROT_WAVEZ_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mClampMin, 776, "ROT_WAVEZ_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mClampMax, 780, "ROT_WAVEZ_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mFreq, 768, "ROT_WAVEZ_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mPhase, 764, "ROT_WAVEZ_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mAmpVariance, 796, "ROT_WAVEZ_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mBaseVariance, 784, "ROT_WAVEZ_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mClampMinVariance, 800, "ROT_WAVEZ_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mClampMaxVariance, 804, "ROT_WAVEZ_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mFreqVariance, 792, "ROT_WAVEZ_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mPhaseVariance, 788, "ROT_WAVEZ_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mRot.mWaveFormZ.mType, 756, "ROT_WAVEZ_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mPosBase, 272, "SCALE_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mPosVariance, 288, "SCALE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mVelBase, 304, "SCALE_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mVelVariance, 320, "SCALE_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mAccBase, 336, "SCALE_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mAccVariance, 352, "SCALE_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mPosBase, 272, "SCALE_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mPosVariance, 288, "SCALE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mVelBase, 304, "SCALE_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mVelVariance, 320, "SCALE_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mAccBase, 336, "SCALE_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mAccVariance, 352, "SCALE_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mPosBase, 272, "SCALE_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mPosVariance, 288, "SCALE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mVelBase, 304, "SCALE_VEL_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mVelVariance, 320, "SCALE_VEL_VARIANCE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mAccBase, 336, "SCALE_ACC_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaGeomDescriptor, mScale.mAccVariance, 352, "SCALE_ACC_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mAmp, 388, "SCALE_WAVEX_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mBase, 376, "SCALE_WAVEX_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mClampMin, 392, "SCALE_WAVEX_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mClampMax, 396, "SCALE_WAVEX_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mFreq, 384, "SCALE_WAVEX_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mPhase, 380, "SCALE_WAVEX_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mAmpVariance, 412, "SCALE_WAVEX_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mBaseVariance, 400, "SCALE_WAVEX_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mClampMinVariance, 416, "SCALE_WAVEX_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mClampMaxVariance, 420, "SCALE_WAVEX_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mFreqVariance, 408, "SCALE_WAVEX_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormX.mPhaseVariance, 404, "SCALE_WAVEX_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mScale.mWaveFormX.mType, 372, "SCALE_WAVEX_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mAmp, 444, "SCALE_WAVEY_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mBase, 432, "SCALE_WAVEY_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mClampMin, 448, "SCALE_WAVEY_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mClampMax, 452, "SCALE_WAVEY_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mFreq, 440, "SCALE_WAVEY_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mPhase, 436, "SCALE_WAVEY_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mAmpVariance, 468, "SCALE_WAVEY_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mBaseVariance, 456, "SCALE_WAVEY_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mClampMinVariance, 472, "SCALE_WAVEY_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mClampMaxVariance, 476, "SCALE_WAVEY_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mFreqVariance, 464, "SCALE_WAVEY_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormY.mPhaseVariance, 460, "SCALE_WAVEY_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mScale.mWaveFormY.mType, 428, "SCALE_WAVEY_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mAmp, 500, "SCALE_WAVEZ_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mBase, 488, "SCALE_WAVEZ_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mClampMin, 504, "SCALE_WAVEZ_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mClampMax, 508, "SCALE_WAVEZ_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mFreq, 496, "SCALE_WAVEZ_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mPhase, 492, "SCALE_WAVEZ_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mAmpVariance, 524, "SCALE_WAVEZ_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mBaseVariance, 512, "SCALE_WAVEZ_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mClampMinVariance, 528, "SCALE_WAVEZ_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mClampMaxVariance, 532, "SCALE_WAVEZ_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mFreqVariance, 520, "SCALE_WAVEZ_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mPhaseVariance, 516, "SCALE_WAVEZ_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomDescriptor, mScale.mWaveFormZ.mType, 484, "SCALE_WAVEZ_TYPE", 0, &gBrisaGeomWaveTypeTokenTable),
    BRISA_END,
};
// The flag names of this record use the masks 0x1 to 0x400 without a gap, so 0x800 is the first
// mask without a name. The bits do not agree with those of other effect kinds: disabled is 0x200
// here, 0x4000 in the particle descriptor and 0x1 in the postpro descriptor.
cBrisaTokenTable gBrisaGeomParserDesTokenTable;

// The rows are not in offset order: WIDTH is at 4, HEIGHT at 8 and DEPTH at 12. A row's place in
// the list has no meaning for the record, so rows can be moved, but an offset has to stay with its
// name. The first 4 bytes of the record have no token, and the same is true of the other four
// shapes below.
constinit sBrisaMemberToken gBrisaGeomPluginCubeTokens[] = {
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourCube, mHeight, 8, "HEIGHT", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourCube, mWidth, 4, "WIDTH", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourCube, mDepth, 12, "DEPTH", 0, nullptr),
    BRISA_END,
};
// The shapes reuse each other's names at different places: HEIGHT is at 8 in the cube, quad and
// sphere records but at 12 in the cylinder's. A behaviour must therefore be read with the table of
// its own shape.
cBrisaTokenTable gBrisaGeomPluginCubeTokenTable;

// In the file BOT_WIDTH comes first at 4, then TOP_WIDTH at 8 and HEIGHT at 12. SUBDIVISIONS is a
// whole number among floats, so its kind must not be changed to match its neighbours: the integer
// 1, taken as the bits of a float, is almost 0.
constinit sBrisaMemberToken gBrisaGeomPluginCylinderTokens[] = {
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourCylinder, mHeight, 12, "HEIGHT", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourCylinder, mTopWidth, 8, "TOP_WIDTH", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourCylinder, mBotWidth, 4, "BOT_WIDTH", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomBehaviourCylinder, mSubdivisions, 16, "SUBDIVISIONS", 0, nullptr),
    BRISA_END,
};
// The cylinder gives its two widths names of their own, so a plain WIDTH, which the cube, quad and
// spline accept, has no row in this table.
cBrisaTokenTable gBrisaGeomPluginCylinderTokenTable;

// DOTPROD_BASE is also the name of a member of the geometry descriptor, at 852 there and at 12
// here. The two do not clash because each record is looked up in its own table. DOTPROD_SCALE
// appears only in this list; the descriptor has DOTPROD_MUL and DOTPROD_ADD instead.
constinit sBrisaMemberToken gBrisaGeomPluginQuadTokens[] = {
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourQuad, mDotProdBase, 12, "DOTPROD_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourQuad, mDotProdScale, 16, "DOTPROD_SCALE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourQuad, mHeight, 8, "HEIGHT", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourQuad, mWidth, 4, "WIDTH", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaGeomPluginQuadTokenTable;

// CONTROL_POINT_COUNT gives the number of control points, but no token names the points
// themselves, so they cannot be set through this list. In the file the count comes first at 4,
// then WIDTH at 8 and WOBBLE at 12.
constinit sBrisaMemberToken gBrisaGeomPluginSplineTokens[] = {
    BRISA_TOKEN(U32, cBrisaGeomBehaviourSpline, mControlPointCount, 4, "CONTROL_POINT_COUNT", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSpline, mWobble, 12, "WOBBLE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSpline, mWidth, 8, "WIDTH", 0, nullptr),
    BRISA_END,
};
// A spline has neither HEIGHT nor SUBDIVISIONS, so text for another shape is only partly
// understood when it is matched against this table.
cBrisaTokenTable gBrisaGeomPluginSplineTokenTable;

// Seven members fill the offsets 4 to 31 without a gap. RADIUS is at 4 and HEIGHT at 8, although
// the list gives them the other way round. SUBDIVISIONS is the last, at 28, where the cylinder has
// it at 16, so the two records cannot share code that reads it at a fixed place.
constinit sBrisaMemberToken gBrisaGeomPluginSphereTokens[] = {
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSphere, mHeight, 8, "HEIGHT", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSphere, mRadius, 4, "RADIUS", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSphere, mU0, 12, "U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSphere, mU1, 16, "U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSphere, mV0, 20, "V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaGeomBehaviourSphere, mV1, 24, "V1", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaGeomBehaviourSphere, mSubdivisions, 28, "SUBDIVISIONS", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaGeomPluginSphereTokenTable;

// The record has two flag words side by side, mFlags at 12 and mSet at 16. Their masks overlap,
// since DO_INFINITE and FLAG_LS_GLOBAL are both 0x1, so it is the offset that tells them apart,
// and a wrong offset would set a valid but different flag. The LS names can be combined:
// FLAG_LS_GLOBAL with FLAG_LS_PROP gives 0x9. TYPE is a number from gBrisaLightTypeTokenTable, of
// which a light has one.
constinit sBrisaMemberToken gBrisaLightParserDesTokens[] = {
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mFlags, 12, "DO_INFINITE", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mFlags, 12, "DO_REPEAT", 0x2, nullptr),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mFlags, 12, "DO_CAST_SHADOWS", 0x4, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightDescriptor, mDuration, 0, "DURATION", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightDescriptor, mFadeInTime, 4, "FADE_IN_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightDescriptor, mFadeOutTime, 8, "FADE_OUT_TIME", 0, nullptr),
    BRISA_TOKEN(S32, cBrisaLightDescriptor, mPriority, 24, "PRIORITY", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaLightDescriptor, mType, 20, "TYPE", 0, &gBrisaLightTypeTokenTable),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mSet, 16, "FLAG_LS_GLOBAL", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mSet, 16, "FLAG_LS_PEOPLE", 0x2, nullptr),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mSet, 16, "FLAG_LS_CREATURE", 0x4, nullptr),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mSet, 16, "FLAG_LS_PROP", 0x8, nullptr),
    BRISA_TOKEN(FLAG, cBrisaLightDescriptor, mSet, 16, "FLAG_LS_TARGET", 0x10, nullptr),
    BRISA_END,
};
// The fade times have the same names for lights, geometry and postpro effects but other places:
// FADE_IN_TIME is at 4 here, at 880 in geometry and at 8 in postpro.
cBrisaTokenTable gBrisaLightParserDesTokenTable;

// One wave is embedded at file offset 32, and its names have no prefix: BASE at 40 is 32 + 8 and
// AMP at 52 is 32 + 20. The wave takes 56 bytes, so SIZE follows right after it at 88. A wave
// record that grew would push SIZE, CONEANGLE and both colours to new offsets. TYPE here is the
// type of the wave, while the type of the light is in the descriptor.
constinit sBrisaMemberToken gBrisaLightBehaviourTokens[] = {
    BRISA_TOKEN(VECTOR, cBrisaLightBehaviour, mDir, 0, "DIR", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaLightBehaviour, mPos, 16, "POS", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaLightBehaviour, mRGBA0, 96, "RGBA0", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaLightBehaviour, mRGBA1, 100, "RGBA1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mSize, 88, "SIZE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mConeAngle, 92, "CONEANGLE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mAmp, 52, "AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mBase, 40, "BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mClampMin, 56, "CLAMP_MIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mClampMax, 60, "CLAMP_MAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mFreq, 48, "FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mPhase, 44, "PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mAmpVariance, 76, "AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mBaseVariance, 64, "BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mClampMinVariance, 80, "CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mClampMaxVariance, 84, "CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mFreqVariance, 72, "FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaLightBehaviour, mRGBAWave.mPhaseVariance, 68, "PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaLightBehaviour, mRGBAWave.mType, 36, "TYPE", 0, &gBrisaLightBehaviourWaveTypeTokenTable),
    BRISA_END,
};
// Nineteen names, 13 of them for the wave. With a second wave in the record the bare names such as
// BASE and FREQ would no longer be unique and would need prefixes, as the geometry list has them.
cBrisaTokenTable gBrisaLightBehaviourTokenTable;

// Like the geometry effect's list it has the render group alone, at 12. It is a list of its own
// because the native offset is taken from cBrisaPostProEffect. The descriptor below has a
// RENDER_GROUP too, at 32, so the table that is asked decides which of the two members a line
// sets.
constinit sBrisaMemberToken gBrisaPostProParserEffectTokens[] = {
    BRISA_TOKEN(U32, cBrisaPostProEffect, mRenderGroup, 12, "RENDER_GROUP", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProParserEffTokenTable;

// DO_INFINITE is 0x2 here but 0x1 in the light descriptor, so masks cannot be carried over between
// effect kinds. LOOP_TIME is at 20 and PAUSE_TIME at 24 in the file, though they are listed the
// other way round. The 4 bytes between DURATION at 0 and FADE_IN_TIME at 8 have no name. The two
// strings at the end again take 4 bytes each in the file, at 36 and 40, whatever the size of a
// native pointer.
constinit sBrisaMemberToken gBrisaPostProParserDesTokens[] = {
    BRISA_TOKEN(FLAG, cBrisaPostProDescriptor, mFlags, 16, "DO_DISABLED", 0x1, nullptr),
    BRISA_TOKEN(FLAG, cBrisaPostProDescriptor, mFlags, 16, "DO_INFINITE", 0x2, nullptr),
    BRISA_TOKEN(FLAG, cBrisaPostProDescriptor, mFlags, 16, "DO_LOOPING", 0x4, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProDescriptor, mDuration, 0, "DURATION", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProDescriptor, mFadeInTime, 8, "FADE_IN_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProDescriptor, mFadeOutTime, 12, "FADE_OUT_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProDescriptor, mPauseTime, 24, "PAUSE_TIME", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProDescriptor, mLoopTime, 20, "LOOP_TIME", 0, nullptr),
    BRISA_TOKEN(S32, cBrisaPostProDescriptor, mPriority, 28, "PRIORITY", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProDescriptor, mRenderGroup, 32, "RENDER_GROUP", 0, nullptr),
    BRISA_TOKEN(STRING, cBrisaPostProDescriptor, mpTextureName, 36, "TEXTURENAME", 0, nullptr),
    BRISA_TOKEN(STRING, cBrisaPostProDescriptor, mpLayerGroupName, 40, "LAYERGROUPNAME", 0, nullptr),
    BRISA_END,
};
// This table covers the descriptor alone. The plugin lists below describe behaviour records, whose
// offsets start again from the beginning of their own record, so an offset from one has no meaning
// in the other.
cBrisaTokenTable gBrisaPostProParserDesTokenTable;

// Four groups of 20 bytes, each with four floats and a colour. Group n starts at 4 + 20n, and the
// digit in front of a name is its index in mMips: 2_V0 is 4 + 40 + 8 = 52 and 3_RGBA is 4 + 60 +
// 16 = 80. LUMINANCE stands right after the fourth group at 84, so a fifth group could not be
// added in place without moving it.
constinit sBrisaMemberToken gBrisaPostProPluginBloomTokens[] = {
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[0].mU0, 4, "0_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[0].mU1, 8, "0_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[0].mV0, 12, "0_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[0].mV1, 16, "0_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourBloom, mMips[0].mRGBA, 20, "0_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[1].mU0, 24, "1_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[1].mU1, 28, "1_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[1].mV0, 32, "1_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[1].mV1, 36, "1_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourBloom, mMips[1].mRGBA, 40, "1_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[2].mU0, 44, "2_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[2].mU1, 48, "2_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[2].mV0, 52, "2_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[2].mV1, 56, "2_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourBloom, mMips[2].mRGBA, 60, "2_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[3].mU0, 64, "3_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[3].mU1, 68, "3_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[3].mV0, 72, "3_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mMips[3].mV1, 76, "3_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourBloom, mMips[3].mRGBA, 80, "3_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBloom, mLuminance, 84, "LUMINANCE", 0, nullptr),
    BRISA_END,
};
// The gloom table further down has the same names at the same file offsets, so text or data handed
// to the wrong one of the two would still be accepted. The caller has to pick the table by the
// kind of effect.
cBrisaTokenTable gBrisaPostProPluginBloomTokenTable;

// BASE, FREQ and AMP look like wave members but are plain floats of this record, at 4, 8 and 12.
// There is no wave type, phase or variance with them, and the inner offsets of a wave record do
// not apply. The 8 bytes from 20 to 27, between SIZE and RADSTEPS, have no name. The two step
// counts are signed.
constinit sBrisaMemberToken gBrisaPostProPluginBulgeTokens[] = {
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBulge, mBase, 4, "BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBulge, mFreq, 8, "FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBulge, mAmp, 12, "AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourBulge, mSize, 16, "SIZE", 0, nullptr),
    BRISA_TOKEN(S32, cBrisaPostProBehaviourBulge, mRadSteps, 28, "RADSTEPS", 0, nullptr),
    BRISA_TOKEN(S32, cBrisaPostProBehaviourBulge, mArcSteps, 32, "ARCSTEPS", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProPluginBulgeTokenTable;

// Six waves of 56 bytes start at 60: the first three are for the position on X, Y and Z and the
// last three for the rotation in the same order. The member at inner offset k of wave n is at 60 +
// 56n + k, so ROT_WAVEY_AMP is 60 + 224 + 20 = 304. The names are spelled as in the geometry list,
// though the waves are an array here and separate members there. Reordering the array would
// silently give the names other axes.
constinit sBrisaMemberToken gBrisaPostProPluginCameraShakeTokens[] = {
    BRISA_TOKEN(VECTOR, cBrisaPostProBehaviourCameraShake, mPosBase, 16, "POS_BASE", 0, nullptr),
    BRISA_TOKEN(VECTOR, cBrisaPostProBehaviourCameraShake, mRotBase, 32, "ROT_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mDecayRadiusMin, 48, "DECAY_RADIUS_MIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mDecayRadiusMax, 52, "DECAY_RADIUS_MAX", 0, nullptr),
    BRISA_TOKEN(FLAG, cBrisaPostProBehaviourCameraShake, mFlags, 56, "FLAG_DECAY", 0x1, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mType, 64, "POS_WAVEX_TYPE", 0, &gBrisaPostProPluginCameraShakeWaveTypeStrings),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mBase, 68, "POS_WAVEX_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mPhase, 72, "POS_WAVEX_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mFreq, 76, "POS_WAVEX_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mAmp, 80, "POS_WAVEX_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mClampMin, 84, "POS_WAVEX_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mClampMax, 88, "POS_WAVEX_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mBaseVariance, 92, "POS_WAVEX_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mPhaseVariance, 96, "POS_WAVEX_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mFreqVariance, 100, "POS_WAVEX_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mAmpVariance, 104, "POS_WAVEX_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mClampMinVariance, 108, "POS_WAVEX_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[0].mClampMaxVariance, 112, "POS_WAVEX_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mType, 120, "POS_WAVEY_TYPE", 0, &gBrisaPostProPluginCameraShakeWaveTypeStrings),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mBase, 124, "POS_WAVEY_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mPhase, 128, "POS_WAVEY_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mFreq, 132, "POS_WAVEY_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mAmp, 136, "POS_WAVEY_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mClampMin, 140, "POS_WAVEY_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mClampMax, 144, "POS_WAVEY_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mBaseVariance, 148, "POS_WAVEY_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mPhaseVariance, 152, "POS_WAVEY_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mFreqVariance, 156, "POS_WAVEY_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mAmpVariance, 160, "POS_WAVEY_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mClampMinVariance, 164, "POS_WAVEY_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[1].mClampMaxVariance, 168, "POS_WAVEY_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mType, 176, "POS_WAVEZ_TYPE", 0, &gBrisaPostProPluginCameraShakeWaveTypeStrings),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mBase, 180, "POS_WAVEZ_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mPhase, 184, "POS_WAVEZ_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mFreq, 188, "POS_WAVEZ_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mAmp, 192, "POS_WAVEZ_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mClampMin, 196, "POS_WAVEZ_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mClampMax, 200, "POS_WAVEZ_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mBaseVariance, 204, "POS_WAVEZ_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mPhaseVariance, 208, "POS_WAVEZ_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mFreqVariance, 212, "POS_WAVEZ_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mAmpVariance, 216, "POS_WAVEZ_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mClampMinVariance, 220, "POS_WAVEZ_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[2].mClampMaxVariance, 224, "POS_WAVEZ_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mType, 232, "ROT_WAVEX_TYPE", 0, &gBrisaPostProPluginCameraShakeWaveTypeStrings),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mBase, 236, "ROT_WAVEX_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mPhase, 240, "ROT_WAVEX_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mFreq, 244, "ROT_WAVEX_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mAmp, 248, "ROT_WAVEX_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mClampMin, 252, "ROT_WAVEX_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mClampMax, 256, "ROT_WAVEX_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mBaseVariance, 260, "ROT_WAVEX_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mPhaseVariance, 264, "ROT_WAVEX_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mFreqVariance, 268, "ROT_WAVEX_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mAmpVariance, 272, "ROT_WAVEX_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mClampMinVariance, 276, "ROT_WAVEX_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[3].mClampMaxVariance, 280, "ROT_WAVEX_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mType, 288, "ROT_WAVEY_TYPE", 0, &gBrisaPostProPluginCameraShakeWaveTypeStrings),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mBase, 292, "ROT_WAVEY_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mPhase, 296, "ROT_WAVEY_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mFreq, 300, "ROT_WAVEY_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mAmp, 304, "ROT_WAVEY_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mClampMin, 308, "ROT_WAVEY_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mClampMax, 312, "ROT_WAVEY_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mBaseVariance, 316, "ROT_WAVEY_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mPhaseVariance, 320, "ROT_WAVEY_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mFreqVariance, 324, "ROT_WAVEY_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mAmpVariance, 328, "ROT_WAVEY_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mClampMinVariance, 332, "ROT_WAVEY_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[4].mClampMaxVariance, 336, "ROT_WAVEY_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mType, 344, "ROT_WAVEZ_TYPE", 0, &gBrisaPostProPluginCameraShakeWaveTypeStrings),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mBase, 348, "ROT_WAVEZ_BASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mPhase, 352, "ROT_WAVEZ_PHASE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mFreq, 356, "ROT_WAVEZ_FREQ", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mAmp, 360, "ROT_WAVEZ_AMP", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mClampMin, 364, "ROT_WAVEZ_CLAMPMIN", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mClampMax, 368, "ROT_WAVEZ_CLAMPMAX", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mBaseVariance, 372, "ROT_WAVEZ_BASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mPhaseVariance, 376, "ROT_WAVEZ_PHASE_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mFreqVariance, 380, "ROT_WAVEZ_FREQ_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mAmpVariance, 384, "ROT_WAVEZ_AMP_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mClampMinVariance, 388, "ROT_WAVEZ_CLAMPMIN_VARIANCE", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourCameraShake, mWaveForms[5].mClampMaxVariance, 392, "ROT_WAVEZ_CLAMPMAX_VARIANCE", 0, nullptr),
    BRISA_END,
};
// FLAG_DECAY is a bit of its own at 56, apart from the two decay radii at 48 and 52, so a record
// can hold radii while the bit is clear. The count of 83 in gTables is these three, the two base
// vectors and six times 13 wave members.
cBrisaTokenTable gBrisaPostProPluginCameraShakeTokenTable;

// One colour, at file offset 4. The flexible and texture tints have their RGBA at the same place,
// but those records go on after it and this list stops.
constinit sBrisaMemberToken gBrisaPostProPluginFastTintTokens[] = {
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourFastTint, mRGBA, 4, "RGBA", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProPluginFastTintTokenTable;

// BLENDMODE follows the colour as a 32-bit number and takes its spellings from the flexible tint's
// own table. The texture tint has a member of the same name at the same offset that points to
// another table, so a mode added for one tint is not known to the other.
constinit sBrisaMemberToken gBrisaPostProPluginFlexibleTintTokens[] = {
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourFlexibleTint, mRGBA, 4, "RGBA", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourFlexibleTint, mBlendMode, 8, "BLENDMODE", 0, &gBrisaFlexibleTintBlendModeStrings),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProPluginFlexibleTintTokenTable;

// Seven members of 4 bytes each lie one after another from 4 to 31. The first two are at the same
// offsets as in the flexible tint. Two members have enumerations: BLENDMODE takes 0 to 25 and
// TINTTYPE 0 to 2. DIVISIONS and TEXREPEAT are plain whole numbers, and the two radii between them
// are floats.
constinit sBrisaMemberToken gBrisaPostProPluginTextureTintTokens[] = {
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourTextureTint, mRGBA, 4, "RGBA", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourTextureTint, mBlendMode, 8, "BLENDMODE", 0, &gBrisaTextureTintBlendModeStrings),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourTextureTint, mTintType, 12, "TINTTYPE", 0, &gBrisaTextureTintTypeStrings),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourTextureTint, mDivisions, 16, "DIVISIONS", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourTextureTint, mInnerRadius, 20, "INNERRADIUS", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourTextureTint, mOuterRadius, 24, "OUTERRADIUS", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourTextureTint, mTexRepeat, 28, "TEXREPEAT", 0, nullptr),
    BRISA_END,
};
// No name here gives the texture itself. TEXTURENAME is a member of the postpro descriptor, so
// setting up a texture tint from text takes both tables.
cBrisaTokenTable gBrisaPostProPluginTextureTintTokenTable;

// The names, kinds and file offsets are those of the bloom list, row for row. The list is still
// needed by itself, because the native offsets are taken from cBrisaPostProBehaviourGloom and
// would go wrong for one of the two as soon as the native records differed. A change in the file
// layout that concerns both has to be made in both lists.
constinit sBrisaMemberToken gBrisaPostProPluginGloomTokens[] = {
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[0].mU0, 4, "0_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[0].mU1, 8, "0_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[0].mV0, 12, "0_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[0].mV1, 16, "0_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourGloom, mMips[0].mRGBA, 20, "0_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[1].mU0, 24, "1_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[1].mU1, 28, "1_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[1].mV0, 32, "1_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[1].mV1, 36, "1_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourGloom, mMips[1].mRGBA, 40, "1_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[2].mU0, 44, "2_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[2].mU1, 48, "2_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[2].mV0, 52, "2_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[2].mV1, 56, "2_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourGloom, mMips[2].mRGBA, 60, "2_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[3].mU0, 64, "3_U0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[3].mU1, 68, "3_U1", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[3].mV0, 72, "3_V0", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mMips[3].mV1, 76, "3_V1", 0, nullptr),
    BRISA_TOKEN(RGBA, cBrisaPostProBehaviourGloom, mMips[3].mRGBA, 80, "3_RGBA", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourGloom, mLuminance, 84, "LUMINANCE", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProPluginGloomTokenTable;

// STEPSX and STEPSY are unsigned here, while the bulge has signed step counts. The kind in a token
// has to follow the type of the native member, so rows copied from one plugin to another need both
// checked.
constinit sBrisaMemberToken gBrisaPostProPluginLensTokens[] = {
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourLens, mStretch, 4, "STRETCH", 0, nullptr),
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourLens, mZoom, 8, "ZOOM", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourLens, mStepsX, 12, "STEPSX", 0, nullptr),
    BRISA_TOKEN(U32, cBrisaPostProBehaviourLens, mStepsY, 16, "STEPSY", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProPluginLensTokenTable;

// Even a list with one name needs its closing token, as the walk in BrisaPrepareEffectTables looks
// for the end mark and does not use the count.
constinit sBrisaMemberToken gBrisaPostProPluginMotionBlurTokens[] = {
    BRISA_TOKEN(FP32, cBrisaPostProBehaviourMotionBlur, mBlurriness, 4, "BLURRINESS", 0, nullptr),
    BRISA_END,
};
cBrisaTokenTable gBrisaPostProPluginMotionBlurTokenTable;

#undef BRISA_TOKEN
#undef BRISA_END

namespace {

// Ties a table object to the token list that belongs to it. BrisaPrepareEffectTables uses the two
// pointers, while the count and the name are handed out by BrisaTokenTableAt.
struct sTableEntry {
    // The object whose mpTokens gets filled in. Two rows with the same object would leave it with
    // the list of the later row.
    cBrisaTokenTable* mpTable;
    // Not const, because the hash of each token is written into the array itself.
    sBrisaMemberToken* mpTokens;
    // The number of names without the closing token. It is kept by hand, and the hashing does not
    // depend on it, so a wrong count shows up only for callers of BrisaTokenTableAt.
    u32 mCount;
    // The name of the table object, not of the token array: the forces' row says
    // gBrisaForceParserTokenTable, although its tokens are called gBrisaParticleParserForceTokens.
    const char* mpName;
};

// The register of all 25 token tables above. A new table needs a row here, or its mpTokens is not
// set and its token hashes stay 0. The place of a row is the index that BrisaTokenTableAt takes,
// so a row put in the middle shifts the indexes after it. Adding or removing a token also means
// changing the count in its row.
constinit sTableEntry gTables[] = {
    {&gBrisaParticleParserDesTokenTable, gBrisaParticleParserDesTokens, 23, "gBrisaParticleParserDesTokenTable"},
    {&gBrisaParticleParserBehTokenTable, gBrisaParticleParserBehTokens, 83, "gBrisaParticleParserBehTokenTable"},
    {&gBrisaParticleParserMatTokenTable, gBrisaParticleParserMatTokens, 43, "gBrisaParticleParserMatTokenTable"},
    {&gBrisaParticleParserWaveTokenTable, gBrisaParticleParserWaveTokens, 13, "gBrisaParticleParserWaveTokenTable"},
    {&gBrisaForceParserTokenTable, gBrisaParticleParserForceTokens, 1, "gBrisaForceParserTokenTable"},
    {&gBrisaGeomParserEffTokenTable, gBrisaGeomParserEffectTokens, 1, "gBrisaGeomParserEffTokenTable"},
    {&gBrisaGeomParserDesTokenTable, gBrisaGeomParserDesTokens, 176, "gBrisaGeomParserDesTokenTable"},
    {&gBrisaGeomPluginCubeTokenTable, gBrisaGeomPluginCubeTokens, 3, "gBrisaGeomPluginCubeTokenTable"},
    {&gBrisaGeomPluginCylinderTokenTable, gBrisaGeomPluginCylinderTokens, 4, "gBrisaGeomPluginCylinderTokenTable"},
    {&gBrisaGeomPluginQuadTokenTable, gBrisaGeomPluginQuadTokens, 4, "gBrisaGeomPluginQuadTokenTable"},
    {&gBrisaGeomPluginSplineTokenTable, gBrisaGeomPluginSplineTokens, 3, "gBrisaGeomPluginSplineTokenTable"},
    {&gBrisaGeomPluginSphereTokenTable, gBrisaGeomPluginSphereTokens, 7, "gBrisaGeomPluginSphereTokenTable"},
    {&gBrisaLightParserDesTokenTable, gBrisaLightParserDesTokens, 13, "gBrisaLightParserDesTokenTable"},
    {&gBrisaLightBehaviourTokenTable, gBrisaLightBehaviourTokens, 19, "gBrisaLightBehaviourTokenTable"},
    {&gBrisaPostProParserEffTokenTable, gBrisaPostProParserEffectTokens, 1, "gBrisaPostProParserEffTokenTable"},
    {&gBrisaPostProParserDesTokenTable, gBrisaPostProParserDesTokens, 12, "gBrisaPostProParserDesTokenTable"},
    {&gBrisaPostProPluginBloomTokenTable, gBrisaPostProPluginBloomTokens, 21, "gBrisaPostProPluginBloomTokenTable"},
    {&gBrisaPostProPluginBulgeTokenTable, gBrisaPostProPluginBulgeTokens, 6, "gBrisaPostProPluginBulgeTokenTable"},
    {&gBrisaPostProPluginCameraShakeTokenTable, gBrisaPostProPluginCameraShakeTokens, 83, "gBrisaPostProPluginCameraShakeTokenTable"},
    {&gBrisaPostProPluginFastTintTokenTable, gBrisaPostProPluginFastTintTokens, 1, "gBrisaPostProPluginFastTintTokenTable"},
    {&gBrisaPostProPluginFlexibleTintTokenTable, gBrisaPostProPluginFlexibleTintTokens, 2, "gBrisaPostProPluginFlexibleTintTokenTable"},
    {&gBrisaPostProPluginTextureTintTokenTable, gBrisaPostProPluginTextureTintTokens, 7, "gBrisaPostProPluginTextureTintTokenTable"},
    {&gBrisaPostProPluginGloomTokenTable, gBrisaPostProPluginGloomTokens, 21, "gBrisaPostProPluginGloomTokenTable"},
    {&gBrisaPostProPluginLensTokenTable, gBrisaPostProPluginLensTokens, 4, "gBrisaPostProPluginLensTokenTable"},
    {&gBrisaPostProPluginMotionBlurTokenTable, gBrisaPostProPluginMotionBlurTokens, 1, "gBrisaPostProPluginMotionBlurTokenTable"},
};

// The 24 enumeration tables, including the chunk and parser word tables that no member token
// points to. They are registered apart from gTables because they hold another type and build their
// hashes through a method of their own. A table missing here would not have BuildHashes called on
// it by BrisaPrepareEffectTables.
constinit cKeyStringTable* gEnumTables[] = {
    &gBrisaParticleShapeStrings,
    &gBrisaParticleAlphaTestModeStrings,
    &gBrisaParticleBlendModeStrings,
    &gBrisaParticleZTestModeStrings,
    &gBrisaParticleWaveTypeStrings,
    &gBrisaParticleBehWaveStrings,
    &gBrisaParticleRGBAVarianceModeStrings,
    &gBrisaParticleUVOptionStrings,
    &gBrisaGeomWaveTypeTokenTable,
    &gBrisaLightBehaviourWaveTypeTokenTable,
    &gBrisaLightTypeTokenTable,
    &gBrisaPostProPluginCameraShakeWaveTypeStrings,
    &gBrisaFlexibleTintBlendModeStrings,
    &gBrisaTextureTintBlendModeStrings,
    &gBrisaTextureTintTypeStrings,
    &gBrisaChunkTypeTable,
    &gBrisaTextParserChunkTable,
    &gBrisaParticleParserTokenTable,
    &gBrisaGeomParserTokenTable,
    &gBrisaLightParserTokenTable,
    &gBrisaPostProParserTokenTable,
    &gBrisaConvertChunkTable,
    &gBrisaConvertBehWaveTable,
    &gBrisaConvertBehWaveFlagTable,
};

}  // namespace

// The count follows the array, so a new row in gTables needs no change here. With 25 rows the
// valid indexes are 0 to 24.
u32 BrisaTokenTableCount() { return static_cast<u32>(sizeof gTables / sizeof gTables[0]); }

// Gives access to a registered table by number, so a caller can go through them from 0 until it
// gets null. Either output pointer may be null when the caller does not want that value. The name
// is a string literal and must not be freed.
const cBrisaTokenTable* BrisaTokenTableAt(u32 index, const char** name, u32* count) {
    // An index past the end gives null and leaves name and count as they were, so a caller should
    // test the result before it uses them.
    if (index >= BrisaTokenTableCount()) {
        return nullptr;
    }
    if (name != nullptr) {
        *name = gTables[index].mpName;
    }
    if (count != nullptr) {
        *count = gTables[index].mCount;
    }
    // The table comes back const, since filling it in is left to BrisaPrepareEffectTables. Until
    // that has run, the count and name are already right but the token list has not been attached.
    return gTables[index].mpTable;
}

// Makes the tables ready for use: it attaches the token lists, hashes the member names and then
// has the enumeration tables build their hashes. It has to run before a table is used, since the
// hashes in the tokens start at 0. The token part works out the same values from the same strings
// each time, so running it again changes nothing there. It writes to shared arrays, so it should
// finish before other threads read them.
void BrisaPrepareEffectTables() {
    for (sTableEntry& entry : gTables) {
        // Joins the table to its list. The pointer refers to the static array and copies nothing,
        // so the hashes written below are seen through the table as well.
        entry.mpTable->mpTokens = entry.mpTokens;
        // The end is found by the kind and not by a null name, so a token whose name is null does
        // not cut the list short.
        for (sBrisaMemberToken* token = entry.mpTokens; token->mType != BRISA_MEMBER_NONE; ++token) {
            // A token without a name gets 0. The hash goes by the exact spelling and starts from
            // 0, so code that compares a name against mHash has to hash it the same way. Repeated
            // rows, as in the geometry descriptor, get equal hashes.
            token->mHash = token->mpString != nullptr ? ELFHASH::BuildHash(token->mpString, 0) : 0;
        }
    }
    // Independent of the loop above: tokens hold pointers to these tables, not copies of their
    // hashes, so the two loops could run in either order.
    for (cKeyStringTable* table : gEnumTables) {
        table->BuildHashes();
    }
}
