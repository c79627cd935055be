#include "plugins/physics/PluginCollisionMesh.h"

constinit HybridPluginInfo gPluginCollisionMeshInfo("PluginCollisionMesh", &PluginCollisionMesh::mBaseID,
                                                    PluginCollisionMesh::kKind, sizeof(PluginCollisionMesh),
                                                    PluginCollisionMesh::kSeedSize, nullptr, nullptr);
