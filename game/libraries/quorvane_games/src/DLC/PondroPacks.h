#pragma once
// Listener of the online layer's downloadable packs. This platform has no online service, so no pack
// event ever arrives; the interface exists for the objects that listen.

namespace Pondro {

class PondroPacksListener {
public:
    virtual ~PondroPacksListener() = default;
};

}  // namespace Pondro
