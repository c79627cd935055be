#pragma once
// The render-data node of an entity: "<entity type name>//<address>", the address being the entity's
// console address (plus an instance number for owners with several models) as eight lower-case hex
// digits. Entities live in console memory, so the address is exact and no two live entities share a
// node. Every writer and reader of an entity's values builds the name here.
#include "platform/types.h"

class Hybrid;

constexpr u32 kHybridNodeNameSize = 128;

// Writes the node name into out (at most size - 1 characters and a terminator); returns out.
char* BuildHybridNodeName(char* out, u32 size, const Hybrid* entity, u32 addressOffset = 0);
