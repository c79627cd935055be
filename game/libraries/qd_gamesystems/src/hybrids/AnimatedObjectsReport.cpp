/*
 * Writes two report lines, one on curve players and one on verlet plugins and hanging cloths, by
 * walking the hybrid manager's entity lists. Each line begins with totals and goes on to single
 * entities, so a first walk gathers sums and later walks write the items. The walks only read, and
 * all of them follow the same list order, so the numbers in the keys match the order of the
 * entities.
 */
#include "hybrids/AnimatedObjectsReport.h"

#include <string>

#include "hybrid_system/HybridManager.h"
#include "hybrids/HybridHangingCloth.h"
#include "plugins/animate/PluginAnim.h"
#include "plugins/verlet/PluginVerlet.h"
#include "report/ReportFacts.h"

namespace {

// Entities may have no name; the question mark keeps a null pointer out of the report.
const char* NameOf(const Hybrid* entity) { return entity->mpEntityName != nullptr ? entity->mpEntityName : "?"; }

// Compares exactly, with no tolerance: in verlet integration the gap between the current and
// previous position is the velocity, so only a particle with no movement at all counts. An x of
// 1.0 against 1.0001 is still moving, and a NaN coordinate is never at rest. The w component is
// left out.
bool AtRest(const VerletParticleInstance& particle) {
    const cVector& a = particle.m_CurrentPositionWS;
    const cVector& b = particle.m_PreviousPositionWS;
    return a.x == b.x && a.y == b.y && a.z == b.z;
}

}  // namespace

void AnimatedObjectsReportLine(Quorvane::ReportFacts& report) {
    using Line = Quorvane::ReportFacts::Line;
    // Counts lead the lines, so the entities are walked once for them and once for the items.
    u32 playerCount = 0, withAnimation = 0, verlets = 0, sets = 0, particles = 0, resting = 0;
    // Each element of the manager's array is the head of a linked list, and an empty list is a
    // null head that the inner loop passes over.
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            // GetpPlugin gives null for an entity without the plugin. The cast is unchecked, so
            // the kind asked for and the class cast to must belong together.
            if (const auto* anim = static_cast<const PluginAnim*>(gHybridManager.GetpPlugin(entity, ePLUGIN_ANIM))) {
                ++playerCount;
                withAnimation += anim->mAssetClient != nullptr ? 1u : 0u;
            }
            if (const auto* verlet = static_cast<const PluginVerlet*>(gHybridManager.GetpPlugin(entity, ePLUGIN_VERLET))) {
                ++verlets;
                for (const PluginVerlet::VerletSet& set : verlet->m_VerletSet) {
                    // A set may lack its instance or its data; it is then left out of the set
                    // count and the particle counts alike, and its particles are not touched.
                    if (set.m_pVerlet == nullptr || set.m_pVerlet->m_pData == nullptr) {
                        continue;
                    }
                    ++sets;
                    for (u32 i = 0; i < set.m_pVerlet->m_pData->m_ParticleCount; ++i) {
                        ++particles;
                        resting += AtRest(set.m_pVerlet->m_pParticles[i]) ? 1u : 0u;
                    }
                }
            }
        }
    }
    {
        // The enclosing block ends this Line's life before the next one is started on the same
        // report.
        Line line = report.Start("curve_players");
        line.Say("curve players ").Fact("count", playerCount).Say(" (").Fact("with_animation", withAnimation);
        line.Say(" with an animation, ").Fact("steps_evaluated", PluginAnim::ms_StepsEvaluated).Say(" steps evaluated)");
        u32 n = 0;
        for (const Hybrid* list : gHybridManager.mpHybridList) {
            for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
                if (const auto* anim = static_cast<const PluginAnim*>(gHybridManager.GetpPlugin(entity, ePLUGIN_ANIM))) {
                    // The counter is raised before use, so the first player's keys are 1.entity,
                    // 1.x and so on. The number keeps the keys of several players apart within one
                    // line.
                    const std::string key = std::to_string(++n) + ".";
                    const cVector& at = entity->mPosition.wa;
                    line.Say("; ").Fact(key + "entity", NameOf(entity)).Say(" at (").Fact(key + "x", static_cast<double>(at.x), 4);
                    line.Say(", ").Fact(key + "y", static_cast<double>(at.y), 4).Say(", ").Fact(key + "z", static_cast<double>(at.z), 4);
                    line.Say(") after ").Fact(key + "ms", anim->mTimer.m_Time).Say(" ms");
                }
            }
        }
    }
    Line line = report.Start("verlet");
    line.Say("verlet plugins ").Fact("plugins", verlets).Say(", sets made ").Fact("sets", sets).Say(", particles ");
    line.Fact("particles", particles).Say(" (").Fact("at_rest", resting).Say(" at rest); cloths ");
    u32 cloths = 0;
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            // Cloths are recognised by type id and not by plugin, so this count is independent of
            // the number of verlet plugins.
            cloths += entity->mTypeID == cHybridHangingCloth::mBaseID ? 1u : 0u;
        }
    }
    line.Fact("cloths", cloths);
    u32 n = 0;
    for (const Hybrid* list : gHybridManager.mpHybridList) {
        for (const Hybrid* entity = list; entity != nullptr; entity = entity->mpNext) {
            if (entity->mTypeID != cHybridHangingCloth::mBaseID) {
                continue;
            }
            // Indexed directly by m_FurlState, so the names must stay in the order of that enum's
            // values, and a new state needs a name here.
            static constexpr const char* kStates[] = {"UNFURLED", "FURLING", "FURLED"};
            const auto* cloth = static_cast<const cHybridHangingCloth*>(entity);
            const std::string key = "cloth." + std::to_string(++n) + ".";
            line.Say("; ").Fact(key + "entity", NameOf(entity)).Say(" ").Fact(key + "furl", kStates[cloth->m_FurlState]);
            line.Say(", corners ").Fact(key + "corner_a", cloth->m_BoneIndexCornerA).Say(" and ").Fact(key + "corner_b", cloth->m_BoneIndexCornerB);
            // The state its animation plays, by id: none while its character has no still state.
            if (cloth->m_Animate.m_CurrentAnimation != -1) {
                // The cast to unsigned keeps the id's bits, so an id with its top bit set prints
                // as plain hex digits and not as a negative number.
                line.Say(", state ").Hex(key + "state", static_cast<u32>(cloth->m_Animate.m_CurrentAnimation), 8);
            } else {
                line.Say(", no state").Mark(key + "no_state");
            }
        }
    }
    // Both counters are static totals of the class, not sums over the cloths listed above.
    line.Say("; furl changes ").Fact("furl_changes", cHybridHangingCloth::ms_Counters.mFurlChanges);
    line.Say(", furl overrides set ").Fact("furl_overrides", cHybridHangingCloth::ms_Counters.mOverridesSet);
}
