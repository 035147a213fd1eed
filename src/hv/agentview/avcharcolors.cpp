// A character's guild, team colour and stance, and the colours they give its composite: a
// player's cape shows the guild's emblem or the team colour, other characters glow in theirs
// on maps that play by team colours.
#include "hv/agentview/avapi.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avmarkup.h"
#include "hv/composite/cpsapi.h"
#include "hv/const/constcolor.h"
#include "hv/guild/cli/gucliapi.h"

namespace IAgentView {

// Works from the visible data as it stands, not from what changed, so repeated calls give the same
// colours. The label is refreshed at the end whichever branch ran.
void CCharView::RefreshCompositeColors() {
    // Nothing is coloured before the first draw; the first draw colours it.
    if (!(m_flags & AV_FLAG_ANIMATED))
        return;
    const bool teamMap = AvGetMissionFlags() & CHAR_MISSION_TEAM_COLORS;
    const uint32_t team = m_dataVisible.m_teamColor;
    // A non-zero team on a team map overrides CHAR_FLAG_TEAM_HIDDEN; in every other case that flag
    // hides both the guild cape and the team colour.
    const bool show = (teamMap && team) || !(m_stateFlags & CHAR_FLAG_TEAM_HIDDEN);
    const uint32_t colour = show ? team : 0;
    if (m_playerId) {
        if (m_composite) {
            // Cleared first because neither branch below may run: without this, a character that
            // left its guild would keep the old emblem.
            CompositeClearEmblem(m_composite);
            const uint32_t cloth = teamMap ? colour : 0;
            const uint32_t* cape = show && m_dataVisible.m_guildId
                                       ? GuildCliGetGuildCape(m_dataVisible.m_guildId)
                                       : nullptr;
            // The cape goes before the plain team colour, which is the fallback when the guild id
            // is 0 or the lookup gives null. Off team maps cloth is 0, so the emblem is set
            // without a team colour.
            if (cape)
                CompositeSetEmblem(m_composite, cape, cloth);
            else if (show && cloth)
                CompositeSetTeamColor(m_composite, cloth);
        }
    } else if (colour && teamMap && m_model) {
        // The flag remembers that the effect is on, so a later refresh only changes its colour and
        // does not add it twice.
        if (!(m_stateFlags & CHAR_FLAG_TEAM_GLOW)) {
            ModelAddEffect(m_model, CHAR_MODEL_EFFECT_GLOW);
            m_stateFlags |= CHAR_FLAG_TEAM_GLOW;
        }
        const uint32_t argb = ConstColorGetTeamColor(colour);
        // Moves alpha from first to last and scales each byte to 0..1: 0xFF8000FF gives about
        // {0.5, 0, 1, 1}.
        const float rgba[4] = {float((argb >> 16) & 0xFF) / 255, float((argb >> 8) & 0xFF) / 255,
                               float(argb & 0xFF) / 255, float(argb >> 24) / 255};
        ModelSetParam(m_model, 0, rgba);
    } else if ((m_stateFlags & CHAR_FLAG_TEAM_GLOW) && !(m_stateFlags & CHAR_FLAG_GLOW_KEPT)) {
        // Also reached when the model is gone. The flag still drops, so a later refresh with a
        // model adds the effect again.
        if (m_model)
            ModelRemoveEffect(m_model, CHAR_MODEL_EFFECT_GLOW);
        m_stateFlags &= ~CHAR_FLAG_TEAM_GLOW;
    }
    RefreshLabel(m_flags, m_flags, true);
}

} // namespace IAgentView

using IAgentView::CCharData;
using IAgentView::CCharView;

void AvCharSetGuildId(uint32_t agent, uint32_t guild, bool onlyChanged) {
    CCharData* kept = AvCharGetData(agent);
    if (!kept || (onlyChanged && kept->m_guildId == guild))
        return;
    // The id is cut to 16 bits here, and the view copies the stored value so that both agree.
    kept->m_guildId = uint16_t(guild);
    if (CCharView* view = ManagerFindChar(agent)) {
        view->m_dataVisible.m_guildId = kept->m_guildId;
        view->RefreshCompositeColors();
    }
}

void AvCharSetTeamColor(uint32_t agent, uint32_t color) {
    CCharData* kept = AvCharGetData(agent);
    if (!kept)
        return;
    kept->m_teamColor = uint8_t(color);
    if (CCharView* view = ManagerFindChar(agent)) {
        view->m_dataVisible.m_teamColor = kept->m_teamColor;
        // Team colour counts as a find input, as the allegiance does in CCharView::PlayEffect.
        ManagerNoteFindInputs();
        view->RefreshCompositeColors();
    }
}

// Needs no colour refresh, since RefreshCompositeColors does not read the stance.
void AvCharSetStance(uint32_t agent, uint32_t stance) {
    CCharData* kept = AvCharGetData(agent);
    if (!kept)
        return;
    kept->m_stance = uint8_t(stance);
    if (CCharView* view = ManagerFindChar(agent))
        view->m_dataVisible.m_stance = kept->m_stance;
}

void AvCharSetTeamColorsHidden(uint32_t agent, bool hidden) {
    CCharView* view = ManagerFindChar(agent);
    if (!view || bool(view->m_stateFlags & CHAR_FLAG_TEAM_HIDDEN) == hidden)
        return;
    // The early return has shown that the flag differs from the request, so toggling it sets the
    // wanted value.
    view->m_stateFlags ^= CHAR_FLAG_TEAM_HIDDEN;
    view->RefreshCompositeColors();
}

// Prefers the view's visible value, then the kept data; 0 means no team or an unknown agent.
uint32_t AvCharGetTeamColor(uint32_t agent) {
    if (const CCharView* view = ManagerFindChar(agent))
        return view->m_dataVisible.m_teamColor;
    const CCharData* kept = AvCharFindData(agent);
    return kept ? kept->m_teamColor : 0;
}

namespace {
std::u16string (*s_markupLiteral)(const char16_t*) = nullptr;
} // namespace

void AvSetMarkupLiteral(std::u16string (*literal)(const char16_t* text)) {
    s_markupLiteral = literal;
}

std::u16string AvMarkupLiteral(const char16_t* text) {
    return s_markupLiteral && text ? s_markupLiteral(text) : std::u16string();
}
