/*
 * Turns a PointLamp's values into a light entity, returned unbuilt so that the caller can add to
 * it or store it in a stream.
 */
#include "point_lamp.h"

namespace Testing {

EntityFileWriter PointLampEntity(const std::string& name, float x, float y, float z, const PointLamp& lamp) {
    EntityFileWriter entity("HybridLight");
    entity.Name(name).Translation(x, y, z);
    EntityFileWriter& plugin = entity.Plugin("cPluginLight", 0).U32("Type", 3);
    // Without a level both shadow fields are left out, not written as 0.
    if (lamp.shadowLevel) plugin.U32("ShadowCast", 1).Float("ShadowLevel", *lamp.shadowLevel);
    plugin.U32("Colour", lamp.colour)
        .Float("Intensity", lamp.intensity)
        .Float("Radius", lamp.radius)
        .Float("FallOffStart", lamp.fallOffStart)
        .U32("LightSetToLight", lamp.lightSet)
        .U32("Local", 0);
    return entity;
}

}  // namespace Testing
