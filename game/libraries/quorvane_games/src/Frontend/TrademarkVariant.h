#pragma once
// Which form of the title screens the disc shows: with the trademark sign or without. The disc's game
// code decides ("QX7P" without, "QX7E" with); any other code, or no disc identity, follows the
// television system (PAL shows it, every other system not).
#include "platform/types.h"

bool ShowTrademarkVariant();
