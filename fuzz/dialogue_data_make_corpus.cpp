// Writes seed inputs for dialogue_data_fuzz: dialogue data sets made by the fixture writer.
#include <string>

#include "corpus_file.h"
#include "testing/babble_data_writer.h"
#include "testing/carrousel_writer.h"

// Builds a dialogue set and a carrousel in memory and writes three seeds into the folder named by
// the single argument. One writer serves both dialogue seeds, so the second differs from the first
// only in what is changed on it between the two writes.
int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    using Testing::BabbleDataWriter;
    using Testing::BabbleElement;
    BabbleDataWriter w;
    BabbleElement root;
    root.id = 0x20424242u;  // the first word names the root, so the fuzzer asks for it
    root.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kSingleRandom | 0x00C0;
    root.children = {1, 2, 3};
    BabbleElement line;
    line.id = 2;
    line.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kSpeech;
    line.alternatives = {5, 6};
    // Starts as a copy of the speech element, so the alternatives 5 and 6 carry over; id and flags
    // are then replaced.
    BabbleElement emote = line;
    emote.id = 3;
    emote.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kEmote;
    emote.words = std::vector<std::uint32_t>{1, 2, 3};
    emote.events = {Testing::BabbleEvent{0x54524931u, 0.0f, 0, {1, 2}}};
    BabbleElement silence;
    silence.id = 20;
    silence.typesAndFlags = BabbleElement::kEnabled | BabbleElement::kSilence;
    w.elements = {root, line, emote, silence};
    w.patches = {{0, 1, 10, 0}, {50, 2, 150, 20}};
    Fuzz::WriteSeed(folder + "/set", w.Write());
    // Lists the four positions of the elements vector from last to first; the elements and patches
    // stay as they were.
    w.indexOrder = std::vector<int>{3, 2, 1, 0};
    Fuzz::WriteSeed(folder + "/reversed-index", w.Write());
    Testing::CarrouselWriter carrousel;
    carrousel.parentStream = "Hall";
    carrousel.Slot("wind", "audio/hall", {1, 2}).Slot("drips", "audio/hall").Slot("bells", "audio/hall");
    Fuzz::WriteSeed(folder + "/carrousel", carrousel.Write());
    return 0;
}
