#pragma once
// The trophy room's button bar, over the hub while the player moves over the cabinet. Its prompts and
// their texts are not built: the overlay only plays its package's outro when the visit ends. Main
// thread only.
#include "Frontend/cFeBase.h"

class cFeTrophyRoomButtonOverlay : public cFeBase {
public:
    explicit cFeTrophyRoomButtonOverlay(FEPackage* package) : cFeBase(package) {}
    void PlayOutro() {
        ++m_Outros;
        if (GetPackage() != nullptr) {
            SendMessageTo(FEMSG_Outro, FETargetCode(FETARGET_Package));
        }
    }

    u32 m_Outros = 0;
};
