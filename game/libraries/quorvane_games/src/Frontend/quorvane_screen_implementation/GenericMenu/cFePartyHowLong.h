#pragma once
// The game show's party-length menu: short, medium, long, and the instructions for a first player who
// plays on a profile and has watched the game show's tutorial. Main thread only.
#include "Frontend/quorvane_screen_implementation/GenericMenu/cFeGenericMenu.h"
#include "platform/types.h"

enum PartyHowLongChoice : s32 {
    PARTYHOWLONG_SHORT = 0,
    PARTYHOWLONG_MEDIUM = 1,
    PARTYHOWLONG_LONG = 2,
    PARTYHOWLONG_INSTRUCTIONS = 3,
    PARTYHOWLONG_BACK = 4,
    PARTYHOWLONG_COUNT = 5,
};

// Items 1 to 4 are short, medium, long and instructions; back is back; anything else is the count.
GenericChoice GetPartyHowLongChoice(GenericMenuChoice choice);

class cFePartyHowLong : public cFeGenericMenu {
public:
    explicit cFePartyHowLong(FEPackage* package);
    // The instructions item is offered.
    static bool OffersInstructions();
};
