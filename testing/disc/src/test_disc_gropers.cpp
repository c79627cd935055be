#include "testing/groper_file_writer.h"
#include "testing/test_disc.h"

namespace Testing {

// The boot-up stream's animated materials: a bind group on the texture "boot_panel_glow" whose channel
// variable "Glow" (node "Bootup/Panel") picks an idle state or a lit one, each a groper of one pass.
std::vector<TestDiscAsset> TestDisc::BootGropers() {
    GroperDesc idle;
    idle.name = kBootGroperIdle;
    GroperPassDesc still;
    still.textures = {"boot_idle"};
    still.flags = 0x4;  // infinite
    idle.passes.push_back(still);
    GroperDesc lit;
    lit.name = kBootGroperLit;
    GroperPassDesc scrolling;
    scrolling.textures = {"boot_lit"};
    scrolling.flags = 0x4;
    GroperUVDesc scroll;
    scroll.type = 3;
    scroll.speedU = 0.5f;
    scroll.speedV = 0.0f;
    scrolling.uvs.push_back(scroll);
    lit.passes.push_back(scrolling);
    BindGroupDesc group;
    group.baseTexture = kBootGroperTexture;
    group.node = "Bootup/Panel";
    group.bindings.push_back({0, 0.0f, "Glow", 0, {{kBootGroperIdle, std::nullopt}, {kBootGroperLit, std::nullopt}}});
    return {{"PanelIdle.gpr", "GPR", GroperFileWriter::Build(idle)},
            {"PanelLit.gpr", "GPR", GroperFileWriter::Build(lit)},
            {"PanelGlow.gbs", "GBS", BindGroupFileWriter::Build(group)}};
}

}  // namespace Testing
