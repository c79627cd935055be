#pragma once
// Identifiers of the party game's games: the five hosted games, the game show, the hub, and the
// earlier-edition games that are catalogued but have no game class.
#include "platform/types.h"

enum QuorvaneGame : s32 {
    eINVALID = -1,
    eWRINDLE = 0,
    eDOVETTA = 1,
    eDOVETTASPEED = 2,
    eDOVETTAFFA = 3,
    eLINTU = 4,
    eQUADREL = 5,
    eLINTUSTACKERS = 6,
    ePELLMARK = 7,
    ePELLMARKSLIDERS = 8,
    eTESSELT = 9,
    eBROADSY = 10,
    eTARVEL = 11,
    eTORREL = 12,
    eGLIMSY = 13,
    eSURJO = 14,
    eVIMBO = 15,
    eGAMESHOW = 16,
    eDPR = 17,
    eNUM_QUORVANE_GAMES = 18,
};
