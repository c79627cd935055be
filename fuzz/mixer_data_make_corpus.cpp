// Writes seed inputs for mixer_data_fuzz: mixer data made by the fixture writer with a fader tree three
// deep, muted faders, two snapshots, a decision tree with a nested branch, and names.
#include <string>

#include "corpus_file.h"
#include "testing/mixer_data_writer.h"

int main(int argc, char** argv) {
    if (argc != 2) return 1;
    const std::string folder = argv[1];
    Testing::MixerDataWriter w;
    w.defaultFader = 1;
    w.tree.children = {{1, {{2, {{3, {}}}}, {4, {}}}}, {5, {{6, {}}}}};
    w.faders = {{1, 1.0f, false}, {2, 0.5f, false}, {3, 0.5f, false}, {4, 0.8f, true}, {6, 1.0f, false}};
    w.presets = {{7, {{2, 0.2f, false}, {4, 0.4f, false}}}, {8, {{2, 0.5f, true}}}};
    w.decisionTree = {{9, {{1, 2, {}}, {2, 0, {{10, {{7, 6, {}}}}}}}}};
    w.strings = {{2, "music"}, {4, "sfx"}};
    Fuzz::WriteSeed(folder + "/mixer", w.Write());
    w.strings.clear();
    w.decisionTree.clear();
    Fuzz::WriteSeed(folder + "/mixer-plain", w.Write());
    return 0;
}
