// What a character holds: the items of its nine composite slots, the main hand and off hand
// deciding its weapon class (the animations' variants) and its weapon sound class. The item
// client tells the item types through the item views' services.
#include "base/rtl/log.h"
#include "hv/agentview/avint.h"
#include "hv/agentview/avkinds.h"
#include "hv/agentview/avmanager.h"
#include "hv/agentview/avseq.h"
#include "hv/composite/cpsapi.h"

namespace IAgentView {

void CCharView::SetEquipment(uint32_t slot, uint32_t item) {
    // Slots and items come from the server.
    if (slot >= CHAR_EQUIPMENT_SLOTS) {
        AvLogOnce("SetEquipment", "slot past the composite's", m_agentId);
        return;
    }
    if (slot > 1) {
        if (m_composite)
            CompositeSetSlotItem(m_composite, slot, item, 0);
        return;
    }
    AvItemData data = {};
    if (item && !ItemGetData(item, &data)) {
        AvLogAgent(2, m_agentId, "(AgentId=%d) equipped unreported item #%d", int(m_agentId),
                   int(item));
        return; // the slot keeps what it showed
    }
    const uint32_t type = item ? data.kind : AV_ITEM_TYPE_NONE;
    (slot == 0 ? m_mainHandType : m_offHandType) = type;
    (slot == 0 ? m_mainHandItem : m_offHandItem) = item;
    const uint8_t before = m_weaponClass;
    CharWeaponClass(m_mainHandType, m_offHandType, false, &m_weaponClass, &m_soundClass);
    if (m_weaponClass != before && (m_animation == 2 || m_animation == 3))
        PlayAnimation(ChooseMoveOrIdle()); // the new weapon's variant
    // A transformation shows its own equipment; an emptied hand stays empty under it.
    if (m_dataVisible.m_status & CHAR_STATUS_TRANSFORMED) {
        ApplyTransformationEquipment();
        if (!item)
            SetHandSlot(slot, 0);
        return;
    }
    SetHandSlot(slot, item);
    if (slot == 0 && (m_dataVisible.m_status & CHAR_STATUS_STOWED))
        ApplyStowedWeapon(); // a stowed weapon hangs on the back instead
}

// The character client changed which of the agent's composite parts show.
void CCharView::ApplyPendingComposite() {
    if (m_composite && m_agentId)
        CompositeApplyPending(m_composite, m_agentId);
}

} // namespace IAgentView
