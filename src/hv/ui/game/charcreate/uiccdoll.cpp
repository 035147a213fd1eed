// The creation doll: dresses the character of the pre-game scene in the appearance and the
// equipment the server put on it. An item whose files are not local yet is shown empty and
// listed in the download strip until its files arrive; the render tick looks again.
#include <unordered_map>
#include <vector>

#include "base/file/fileapi.h"
#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/array.h"
#include "base/rtl/handle.h"
#include "base/rtl/log.h"
#include "engine/gr/grapi.h"
#include "engine/model/mdlapi.h"
#include "hv/composite/cpsapi.h"
#include "hv/download/downloadapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/game/charcreate/uiccapi.h"
#include "hv/ui/game/charcreate/uiccctx.h"

namespace {

// The pre-game scene's messages to its creation model.
constexpr uint32_t PREGAME_MSG_APPEARANCE = 74; // arg: the appearance word
constexpr uint32_t PREGAME_MSG_POSE = 75;       // arg: {item, equip slot}
constexpr uint32_t PREGAME_MSG_REMEMBER = 76;   // arg: the shown flag
// Child id of the download strip: OnCreate creates the strip under it and Strip finds it again by
// it.
constexpr uint32_t DOWNLOAD = 0;
// The head in both numberings: equip slot 4 is creation slot 0. The scene, the strip and m_waiting
// count in equip slots, the context in creation slots.
constexpr uint32_t EQUIP_HEAD = 4;
constexpr uint32_t SLOT_HEAD = 0;
constexpr uint32_t CC_DOLL_FILE_OPEN_READ = 1;

// Appends the files to look for and returns false for an item without data. A composite item lists
// only its missing files, so an empty list with a true result means that everything is there; any
// other item lists its one file whether local or not.
bool SystemItemFiles(uint32_t item, std::vector<uint32_t>* files) {
    const ItemCliData* data = ItemCliGetData(item);
    if (!data)
        return false;
    if (data->flags & ITEM_FLAG_COMPOSITE) {
        TArray<uint32_t> missing;
        CompositeGetMissingFiles(1, &item, &missing);
        for (uint32_t i = 0; i < missing.Count(); ++i)
            files->push_back(missing[i]);
    } else {
        files->push_back(data->fileId);
    }
    return true;
}
void SystemRequest(uint32_t fileId) {
    DownloadRequestFiles(1, &fileId, DOWNLOAD_FLAG_HIGH_PRIORITY);
}
bool SystemLocal(uint32_t fileId) {
    unsigned error = 0;
    HFile file = FileOpenId(fileId, CC_DOLL_FILE_OPEN_READ, &error);
    if (!file)
        return false;
    // A file that opens but is empty does not count as local yet.
    const bool stored = FileGetSize(file) > 0;
    HandleClose(file);
    return stored;
}
const UiCharCreateDollFiles SYSTEM_FILES = {SystemItemFiles, SystemRequest, SystemLocal};
// Returns a reference to the pointer itself, so that the test setter can put another table in its
// place.
const UiCharCreateDollFiles*& Files() {
    static const UiCharCreateDollFiles* s_files = &SYSTEM_FILES;
    return s_files;
}

// File id -> local. A file enters when first asked for and is requested then; it is checked
// again until it is local. The handle is never kept open.
std::unordered_map<uint32_t, bool>& Cache() {
    static std::unordered_map<uint32_t, bool> s_cache;
    return s_cache;
}

// The first call requests the file and checks it straight away, so a file already on disk is
// reported local at once. A true result is final; a false one is checked again on every call,
// without a second request.
bool FileLocal(uint32_t fileId) {
    auto found = Cache().find(fileId);
    if (found == Cache().end()) {
        Files()->request(fileId);
        found = Cache().emplace(fileId, false).first;
    }
    if (!found->second)
        found->second = Files()->local(fileId);
    return found->second;
}

// Asks the other frames by broadcast; the answer stays 0 when none of them sets it.
bool PlayPending() {
    uint32_t pending = 0;
    FrameBroadcastMsg(UI_CC_MSG_PLAY_PENDING, nullptr, &pending);
    return pending != 0;
}

// Broadcasts reach Answer, which dresses slots through DressSlot. An item with missing files is
// posed empty and gets its bit in m_waiting; OnRender tries those bits again and finishes through
// DressEquip.
class Doll : public UiCtlInstance {
public:
    // The order matters: the strip must exist before DressAll, which may send it messages, and
    // m_showHelm must be set because DressEquip reads it. Remember runs here only to store the
    // current values, so that the first broadcast is compared with them.
    void OnCreate(const FrameCreateMsg* msg) override {
        m_context = reinterpret_cast<UiCharCreateContext*>(msg->createParam);
        ASSERTMSG(m_context, "msg.createParam");
        GrTextureSetAutoPurge(0);
        FrameCreate(m_frameId, 0, DOWNLOAD, UiCharCreateDownloadProc, 0, u"Download");
        // Chapter and profession broadcasts are not registered; Remember notices those changes
        // when a property or sex broadcast arrives.
        for (uint32_t msgId :
             {CHAR_CREATE_MSG_PROPERTY, CHAR_CREATE_MSG_SEX, CHAR_CREATE_MSG_SLOT_ITEM,
              CHAR_CREATE_MSG_FLAGS, CHAR_CREATE_MSG_STATE, FRAME_MSG_RENDER_ALL})
            FrameRegisterMsg(m_frameId, msgId);
        Remember();
        SendWord();
        m_showHelm = CharCreateCtxTestFlag(m_context, CHAR_CREATE_FLAG_SHOW_HELM);
        DressAll();
        FrameApplyForm(m_frameId, u"CharCreate-Doll");
    }
    void OnDestroy() override { GrTextureSetAutoPurge(1); }
    void OnShow(uint32_t shown) override {
        Scene(PREGAME_MSG_REMEMBER, reinterpret_cast<const void*>(uintptr_t(shown ? 1 : 0)));
    }
    void OnRender(const float* elapsed) override {
        // While a play request is pending nothing is dressed and the model's time stands still.
        if (PlayPending())
            return;
        for (uint32_t equip = 0; equip < EQUIPMENT_SLOTS; ++equip) {
            if (!(m_waiting & (1u << equip)))
                continue;
            const uint32_t item = EquippedItem(equip);
            // DressEquip clears the waiting bit only for a real item, so an emptied slot has to be
            // cleared here or it would be visited on every render.
            if (!item)
                StopWaiting(equip); // the item went away while its files were coming
            if (!item || ItemLocal(item))
                DressEquip(equip, item);
        }
        CompositeUpdatePending();
        ModelAdvanceTime(elapsed && *elapsed > 0 ? *elapsed : 0);
    }

    uint32_t Answer(uint32_t msgId, const void* arg) {
        switch (msgId) {
        case CHAR_CREATE_MSG_PROPERTY:
        case CHAR_CREATE_MSG_SEX:
            // A new sex, profession or chapter takes everything off before the new word is sent
            // and dresses afterwards, so no item of the former body is on when the word arrives.
            // Other property changes send the word and leave the equipment alone.
            if (Remember()) {
                for (uint32_t equip = 0; equip < EQUIPMENT_SLOTS; ++equip)
                    Pose(0, equip);
                SendWord();
                DressAll();
            } else {
                SendWord();
            }
            return 1;
        case CHAR_CREATE_MSG_SLOT_ITEM: {
            const uint32_t slot = uint32_t(reinterpret_cast<uintptr_t>(arg));
            if (slot < EQUIPMENT_SLOTS)
                DressSlot(slot);
            return 1;
        }
        case CHAR_CREATE_MSG_FLAGS: {
            const bool showHelm = CharCreateCtxTestFlag(m_context, CHAR_CREATE_FLAG_SHOW_HELM);
            // The same broadcast also reports the PvP flag, so the head is dressed again only when
            // the helm flag itself changed.
            if (showHelm != m_showHelm) {
                m_showHelm = showHelm;
                DressSlot(SLOT_HEAD);
            }
            return 1;
        }
        case CHAR_CREATE_MSG_STATE:
            // The state decides whether equip slots 0, 1 and the head are shown at all, see
            // DressEquip.
            DressAll();
            return 1;
        }
        return 0;
    }

private:
    uint32_t Scene(uint32_t msgId, const void* arg) const {
        return m_context->pregameFrame ? FrameSendMsg(m_context->pregameFrame, msgId, arg, nullptr)
                                       : 0;
    }
    void SendWord() {
        Scene(PREGAME_MSG_APPEARANCE,
              reinterpret_cast<const void*>(uintptr_t(CharCreateCtxGetCurrent(m_context))));
    }
    void Pose(uint32_t item, uint32_t equip) {
        // The pair lives on the stack, so the receiver has to copy whatever it wants to keep.
        const uint32_t pair[2] = {item, equip};
        Scene(PREGAME_MSG_POSE, pair);
    }
    void Strip(uint32_t msgId, uint32_t equip) {
        FrameSendMsg(FrameGetChild(m_frameId, DOWNLOAD), msgId,
                     reinterpret_cast<const void*>(uintptr_t(equip)), nullptr);
    }
    // True when the sex, profession or chapter changed since last time.
    bool Remember() {
        const bool changed = m_sex != m_context->sex || m_profession != m_context->profession ||
                             m_chapterIndex != m_context->chapterIndex;
        m_sex = m_context->sex;
        m_profession = m_context->profession;
        m_chapterIndex = m_context->chapterIndex;
        return changed;
    }
    // Turns an equip slot back into its creation slot, since the context is asked by creation
    // slot: 4 finds slot 0. Returns 0 when no slot matches.
    uint32_t EquippedItem(uint32_t equip) const {
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot) {
            if (CharCreateCtxSlotEquipSlot(slot) == equip)
                return CharCreateCtxSlotEquippedItem(m_context, slot);
        }
        return 0;
    }
    // An item the item client does not know counts as local: dressing it logs and shows it
    // empty.
    static bool ItemLocal(uint32_t item) {
        std::vector<uint32_t> files;
        if (PlayPending() || !Files()->itemFiles(item, &files))
            return true;
        bool local = true;
        // FileLocal stands first so that it runs for every file. The other way round, the first
        // missing file would end the checks and the rest would be requested one by one.
        for (uint32_t file : files)
            local = FileLocal(file) && local;
        return local;
    }

    void DressAll() {
        for (uint32_t slot = 0; slot < EQUIPMENT_SLOTS; ++slot)
            DressSlot(slot);
    }
    void DressSlot(uint32_t slot) {
        const uint32_t bit = 1u << slot;
        // A slot with a request in flight or waiting is not posed, since its item may be about to
        // change.
        if ((m_context->awaitingSlots | m_context->pendingSlots) & bit)
            return;
        const uint32_t equip = CharCreateCtxSlotEquipSlot(slot);
        if (equip >= EQUIPMENT_SLOTS)
            return;
        const uint32_t item = CharCreateCtxSlotEquippedItem(m_context, slot);
        // The files are asked for even when DressEquip would hide the item in the present state,
        // so they may be there by the time it is shown.
        if (item && !ItemLocal(item)) {
            Pose(0, equip);
            m_waiting |= 1u << equip;
            Strip(UI_CC_DOWNLOAD_MSG_WAIT, equip);
            return;
        }
        DressEquip(equip, item);
    }
    void StopWaiting(uint32_t equip) {
        m_waiting &= ~(1u << equip);
        Strip(UI_CC_DOWNLOAD_MSG_SHOWN, equip);
    }
    void DressEquip(uint32_t equip, uint32_t item) {
        // Comes before the item may be set to 0 below: a hidden item whose files have arrived must
        // still leave the strip.
        if (item)
            StopWaiting(equip);
        const bool body = m_context->state == UI_CC_STATE_BODY;
        if ((equip == 0 || equip == 1) && !body)
            item = 0;
        if (equip == EQUIP_HEAD && !(body && m_showHelm))
            item = 0;
        std::vector<uint32_t> files;
        // The list is not used; the call only tells whether the item is known.
        if (item && !Files()->itemFiles(item, &files)) {
            LogMsgA(2, "Invalid item id %u set on slot %u", item, equip);
            item = 0;
        }
        Pose(item, equip);
    }

    UiCharCreateContext* m_context = nullptr;
    // No real value is ~0, so the first Remember reports a change.
    uint32_t m_sex = ~0u;
    uint32_t m_profession = ~0u;
    uint32_t m_chapterIndex = ~0u;
    uint32_t m_waiting = 0; // equip slots whose items wait for files
    bool m_showHelm = false;
};

} // namespace

uint32_t UiCharCreateDollProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    if (hdr->msgId == FRAME_MSG_CLASS_SHUTDOWN) {
        Cache().clear();
        return 0;
    }
    // Without an instance word the message goes on to UiCtlInstanceProc. The range also covers
    // broadcasts Answer has no case for; those return 0.
    if (hdr->msgId >= CHAR_CREATE_MSG_PROPERTY && hdr->msgId <= CHAR_CREATE_MSG_STATE &&
        hdr->param && *hdr->param)
        return static_cast<Doll*>(UiCtlInstanceGet(hdr))->Answer(hdr->msgId, arg);
    return UiCtlInstanceProc<Doll>(hdr, arg, out);
}

void UiCharCreateDollSetFilesForTest(const UiCharCreateDollFiles* files) {
    Files() = files ? files : &SYSTEM_FILES;
    // Cached answers came from the previous table and must not outlive it.
    Cache().clear();
}
