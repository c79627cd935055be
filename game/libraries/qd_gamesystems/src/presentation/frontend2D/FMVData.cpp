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

const char* GetChapterThumbnail(ChapterId::EChapterId chapter) {
    const s32 id = static_cast<s32>(chapter);
    return (id >= 0 && id <= 5) || id == 7 ? "fe_chapter_thumbnail" : nullptr;
}

}  // namespace FE

namespace Presentation {

// The rows after the first name legacy story movies; their location and zone names are not part of
// this game, so they are empty.
const SFMVNarrative gFMVNarrativeData[kFMVNarrativeRows] = {
    {"AttractMode", "Attract", "", "", "", "fmv_test"}, {"ns03", "ns03", "", "", "", "fmv_test"},
    {"ns04", "ns04", "", "", "", "fmv_test"},           {"ns05", "ns05", "", "", "", "fmv_test"},
    {"ns07_a", "ns07", "", "", "", "fmv_test"},         {"ns07_b", "ns07", "", "", "", "fmv_test"},
    {"ns07_c", "ns07", "", "", "", "fmv_test"},         {"ns07_d", "ns07", "", "", "", "fmv_test"},
    {"ns10", "ns10", "", "", "", "fmv_test"},           {"ns11", "ns11", "", "", "", "fmv_test"},
    {"ns12", "ns12", "", "", "", "fmv_test"},           {"ns13", "ns13", "", "", "", "fmv_test"},
    {"ns16", "ns16", "", "", "", "fmv_test"},
};

}  // namespace Presentation
