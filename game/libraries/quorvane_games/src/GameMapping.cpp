/*
 * Answers lookups about a game from one constant table, which gives its instance, its options or
 * its name. Each lookup goes through the same linear search and turns a missing row into its own
 * fallback, so callers need not know which games are catalogued.
 */
#include "GameMapping.h"

#include "Games/Glimsy/Glimsy.h"
#include "Games/Quadrel/Quadrel.h"
#include "Games/Surjo/Surjo.h"
#include "Games/Torrel/Torrel.h"
#include "Games/Vimbo/Vimbo.h"
#include "QuorvaneGameOptions.h"

namespace GameMapping {

namespace {

const Mapping* Find(QuorvaneGame game) {
    // The header's declaration gives gMap its size, so this loop can stand above the table's
    // definition.
    for (const Mapping& row : gMap) {
        if (row.game == game) {
            return &row;
        }
    }
    return nullptr;
}

}  // namespace

// The speed variant of Dovetta shares the standard game's options.
const Mapping gMap[kRows] = {
    {eWRINDLE, nullptr, &gWrindleOptions, ""},
    {eLINTU, nullptr, &gLintuOptions, ""},
    {eQUADREL, &Quadrel::Instance, &gQuadrelOptions, "Quadrel"},
    {eLINTUSTACKERS, nullptr, &gLintuStackersOptions, ""},
    {eDOVETTA, nullptr, &gDovettaOptions, ""},
    {eDOVETTASPEED, nullptr, &gDovettaOptions, ""},
    {eDOVETTAFFA, nullptr, &gDovettaFFAOptions, ""},
    {ePELLMARK, nullptr, &gPellmarkOptions, ""},
    {ePELLMARKSLIDERS, nullptr, &gPellmarkSlidersOptions, ""},
    {eBROADSY, nullptr, &gBroadsyOptions, ""},
    {eTARVEL, nullptr, &gTarvelOptions, ""},
    {eTESSELT, nullptr, &gTesseltOptions, ""},
    {eTORREL, &Torrel::Instance, &gTorrelOptions, "Torrel"},
    {eGLIMSY, &Glimsy::Instance, &gGlimsyOptions, "Glimsy"},
    {eSURJO, &Surjo::Instance, &gSurjoOptions, "Surjo"},
    {eVIMBO, &Vimbo::Instance, &gVimboOptions, "Vimbo"},
};

QuorvaneGameBase* AllocateGame(QuorvaneGame game) {
    const Mapping* row = Find(game);
    // A row alone is not enough: eLINTU is found but has a null instance function, so the answer
    // is null, while eQUADREL goes on to Quadrel::Instance(true).
    return row != nullptr && row->instance != nullptr ? row->instance(true) : nullptr;
}

QuorvaneGameOptions* GetGameOptions(QuorvaneGame game) {
    const Mapping* row = Find(game);
    // Several games may share one record: eDOVETTA and eDOVETTASPEED both give gDovettaOptions, so
    // a change made through one shows in the other.
    return row != nullptr ? row->options : nullptr;
}

const char* GetGameName(QuorvaneGame game) {
    const Mapping* row = Find(game);
    return row != nullptr ? row->name : "INVALID";
}

}  // namespace GameMapping
