/*
 * Process counts down a delayed opening, looks for the L2 and R2 chord that toggles the menu, and
 * while the menu is open hands the controller's input to the installed command walk. The walk
 * moves the global pCurrentCommand, and Render lists that command and its following siblings. The
 * open state is held both in m_bActive and in the console's flags: Activate and DeActivate set the
 * two together, and Process closes an enabled menu when the console's flag has dropped.
 */
#include "presentation/frontend2D/shared/CLIMenuObject.h"

#include <cstdio>
#include <cstring>

#include "input/InputManager.h"
#include "input/InputRecords.h"
#include "modules/CLI/CLIRegInfo.h"
#include "modules/CLI/Console.h"
#include "modules/Locale/Locale.h"
#include "NGC/Primitive.h"
#include "NGC/Scene.h"
#include "presentation/frontend2D/ui_component/UIComponents.h"
#include "presentation/frontend2D/Manager2D.h"

namespace FE {

CLIMenuObject gCLIMenuScreenImp;
CCLICommandRegInfo* pCurrentCommand = nullptr;

namespace {

constexpr u32 kGrey = 0x80808080;
constexpr u32 kCurrent = 0x80008000;
constexpr u32 kInputRuns = 4;

Morwel::Modules::CLI::cConsole* Console() { return Morwel::Modules::CLI::cConsole::GetSingletonPtr(); }

bool MenuInputEmpty(const sLocalMenuInput& input) { return input.mButtons[0] == 0 && input.mButtons[1] == 0; }

// The debug font takes colours as the shader core's vertex colour.
void DrawText(f32 x, f32 y, u32 colour, const char* text, f32 scale) {
    if (gDebugFont.loaded) {
        gDebugFont.drawcolouredtext(static_cast<s32>(x), static_cast<s32>(y), VertexColourFromABGR(colour), text, scale, scale,
                                    -1);
    }
}

}  // namespace

bool CLIMenuObject::SkuForbidsMenu() {
    using Morwel::Modules::Locale;
    const Locale* locale = Locale::GetInstance();
    const char* key = locale != nullptr ? Locale::SKU().GetSKUKey() : nullptr;
    // A substring match, so a longer key that contains it also counts; with no locale or no key
    // the menu is not forbidden.
    return key != nullptr && std::strstr(key, "KXSUB") != nullptr;
}

void CLIMenuObject::Initialise() { m_bIsEnabled = false; }

bool CLIMenuObject::Activate() {
    if (ms_pCommandWalk == nullptr) {
        return false;
    }
    m_bActive = true;
    m_bLeftYJoystickReleased = true;
    m_bLeftXJoystickReleased = true;
    if (Morwel::Modules::CLI::cConsole* console = Console()) {
        console->m_bMenuActive = true;
        console->SetActiveFlag(true);
    }
    ms_pCommandWalk->UpdateCommandLine();
    return true;
}

void CLIMenuObject::DeActivate() {
    m_bActive = false;
    if (Morwel::Modules::CLI::cConsole* console = Console()) {
        console->SetActiveFlag(false);
        console->m_bMenuActive = false;
    }
}

bool CLIMenuObject::Process(int) {
    // The counter opens the menu as it drops below zero: 0 opens in this call, 2 in the third
    // call, and -1 stays idle.
    if (m_DelayedActivate >= 0 && --m_DelayedActivate < 0) {
        Activate();
    }
    sLocalMenuInput* input = InputManager::GetActiveControllerMenuInput();
    if (m_bIsEnabled && input != nullptr) {
        // Both must be held and at least one must have changed in this step, so keeping the pair
        // down toggles once and not on every step.
        const bool toggle = input->DebugL2State() && input->DebugR2State() && (input->DebugL2Changed() || input->DebugR2Changed());
        if (toggle && !SkuForbidsMenu()) {
            if (!InputManager::IsActiveControllerAssigned()) {
                InputManager::SetActiveControllerIndex(0);
                // Fetched again because the active controller has just changed; a null result is
                // caught by the test before the walk.
                input = InputManager::GetActiveControllerMenuInput();
            }
            if (m_bActive) {
                DeActivate();
            } else {
                Activate();
            }
        }
        Morwel::Modules::CLI::cConsole* console = Console();
        // A console switched off elsewhere takes the menu with it; with no console at all, a menu
        // opened by the chord closes again in the same step.
        if (m_bActive && (console == nullptr || !console->GetActiveFlag())) {
            DeActivate();
        }
    }
    if (!m_bActive || input == nullptr) {
        return true;
    }
    for (u32 run = 0; run < kInputRuns; ++run) {
        if (ms_pCommandWalk != nullptr) {
            ms_pCommandWalk->ProcessInputs(*this, *input);
        }
        // Held buttons end the loop after one run and make the step answer false; with none held
        // the walk runs four times and the step answers true.
        if (!MenuInputEmpty(*input)) {
            return false;
        }
    }
    return true;
}

void CLIMenuObject::Render(int) {
    if (!m_bActive) {
        return;
    }
    f32 w, h;
    ActiveRegionSize(w, h);
    char build[96];
    // The date and time are those of this source file's compilation, not of the whole program's
    // build.
    std::snprintf(build, sizeof build, "Build: RELEASE on %s at %s", __DATE__, __TIME__);
    DrawText(20.0f, h - 15.0f, kGrey, build, 1.0f);
    PRIM_VERTEX strip[4] = {};
    // Zigzag order, as a triangle strip needs: top left, top right, bottom left, bottom right.
    const f32 xs[4] = {0.0f, w, 0.0f, w};
    const f32 ys[4] = {0.0f, 0.0f, h, h};
    for (u32 i = 0; i < 4; ++i) {
        strip[i].pos.xyz32[0] = xs[i];
        strip[i].pos.xyz32[1] = ys[i];
        strip[i].pos.xyz32[2] = -1.0f;
    }
    PRIMITIVE_BUILDER builder;
    builder.Begin(PRIM_FORMAT_POS32, 0, PBT_DYNAMIC);
    builder.AddStrip(4, strip);
    if (const u32* list = builder.End()) {
        Scene::AddFlat2DPrimitive(gDebugFontImage, list, 0x00000080u, 0x8020);
    }
    DrawText(35.0f, 44.0f, kGrey, "CLI Menu ", 1.9f);
    s32 line = 0;
    // Starting at the current command puts the marked row first and leaves earlier siblings
    // unlisted; unnamed commands take up no row.
    for (const CCLICommandRegInfo* command = pCurrentCommand; command != nullptr; command = command->m_pNextCommand) {
        if (command->m_pName == nullptr) {
            continue;
        }
        const f32 y = 115.0f + 25.0f * static_cast<f32>(line);
        // At a height of 480 the limit is 440: row 13 still fits (115 + 25 x 13 = 440), and row 14
        // at 465 ends the list.
        if (y > h - 40.0f) {
            break;
        }
        const bool current = command == pCurrentCommand;
        if (current) {
            DrawText(25.0f, y, kCurrent, ">", 1.4f);
        }
        DrawText(35.0f, y, current ? kCurrent : kGrey, command->m_pName, 1.4f);
        ++line;
    }
}

}  // namespace FE
