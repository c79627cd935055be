#pragma once
// The hub pseudo-game. Its name is also the data root of the party game's streams.

class DPR {
public:
    static const char* GetGameName() { return "DPR"; }
};
