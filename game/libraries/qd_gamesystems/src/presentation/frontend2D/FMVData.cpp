#include "presentation/frontend2D/FMVData.h"

namespace FE {

std::vector<Morwel::FMV::SFMVideoToArgsMap> PlayInfoMap;

namespace {

// The three "loadgame" rows and the two "ns07" rows are distinct entries.
constexpr const char* kMovies[] = {"Attract", "E3Sizzle", "loadgame", "ns15", "ns14", "loadgame", "ns08",
                                   "ns02",    "ns01",     "loadgame", "ns03", "ns04", "ns05",     "ns07",
                                   "ns07",    "ns10",     "ns11",     "ns12", "ns13", "ns16"};

}  // namespace

void FMVDataInit() {
    // Room for every row first: the controller keeps pointers into them.
    PlayInfoMap.reserve(PlayInfoMap.size() + std::size(kMovies));
    for (const char* movie : kMovies) {
        PlayInfoMap.push_back(Morwel::FMV::SFMVideoToArgsMap{movie, {nullptr, false, false}});
    }
}

void FMVDataDeInit() {
    PlayInfoMap.clear();
    PlayInfoMap.shrink_to_fit();
}

}  // namespace FE
