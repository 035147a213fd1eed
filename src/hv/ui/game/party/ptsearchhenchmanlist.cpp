// The party search window's henchmen page: the henchmen for hire, marked while in the own party.
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/party/cli/pycliapi.h"
#include "hv/ui/game/party/ptapi.h"
#include "hv/ui/game/party/ptint.h"

namespace {

// Supplies the henchmen for a shared member list: the base asks it which agents to list, which
// rows to mark, which proc draws them and which events call for a new comparison. The base does
// the list work itself, and nothing is kept here between calls.
class CSearchHenchmanList : public PtSearchMemberList {
protected:
    void Members(std::vector<uint32_t>* ids) const override {
        uint32_t at = 0;
        while (const uint32_t agent = CharCliHenchmanEnum(&at))
            ids->push_back(agent);
    }
    bool Marked(uint32_t id) const override { return PartyCliFindHenchman(0, id, nullptr); }
    FrameProc RowProc() const override { return PartySearchHenchmanEntryProc; }
    // Keep this set in step with Register: an event registered there but not accepted here leaves
    // the rows as they were.
    bool Follows(uint32_t msgId) const override {
        return msgId == UI_MSG_CHAR_HENCHMAN_ADD || msgId == UI_MSG_CHAR_HENCHMAN_REMOVE ||
               PtUtilIsPartyChangeEvent(msgId);
    }
    void Register() const override {
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_HENCHMAN_ADD);
        FrameRegisterMsg(m_frameId, UI_MSG_CHAR_HENCHMAN_REMOVE);
        PtUtilRegisterPartyEvents(m_frameId);
    }
};

} // namespace

uint32_t PtSearchHenchmanListProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<CSearchHenchmanList>(hdr, arg, out);
}
