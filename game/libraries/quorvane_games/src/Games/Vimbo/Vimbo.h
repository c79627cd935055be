#pragma once
// The reaction-toy game.
#include "Games/HostedGame.h"
#include "Games/Vimbo/VimboPlayerOrder.h"

class cFeVimboHud_Base;

class Vimbo : public HostedGameOf<Vimbo, eVIMBO> {
public:
    using VimboPlayerOrder = ::VimboPlayerOrder;

    const char* GetGameName() const override { return "Vimbo"; }

    // The one live HUD; null while none exists, and every caller tests it.
    static inline cFeVimboHud_Base* m_HudScreen = nullptr;
};
