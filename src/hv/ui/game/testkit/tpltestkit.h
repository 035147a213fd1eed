// Test kit of the template windows: the game view's test host with a template store in a
// temporary user data folder, the controlled character ME (agent ME_AGENT, inventory
// ME_INVENTORY) and one hero (HERO_AGENT, HERO_INVENTORY) in an outpost, the inventories known
// to the templates through their services, and skill rows picked from the constant tables.
//
//   TemplatesTest          fixture
//   SetAltAccess(on)       the controlled character's second chapter-access flag
//   SetBuild(agent, ...)   professions, secondary bits, attribute ranks and the skill bar
//   SaveSkill(name, data)  a template stored under a name ("A\name" in folder A); its id
//   WriteFile(type, rel, text) a raw template file, the store not told
//   SkillOf(profession, n) the nth player skill of a profession that has no PvP version
//   Notes()                the notifications m_parent received, emptied
#pragma once

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "base/os/win32/install/insttest.h"
#include "base/rtl/bytes.h"
#include "engine/controls/ctlapi.h"
#include "hv/account/accttemplatetest.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/char/cli/charcliint.h"
#include "hv/gameproto/gameproto.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "hv/ui/game/testkit/gmtestkit.h"
#include "net/msg/msgtest.h"

namespace templatestest {

constexpr uint32_t ME = 3;
constexpr uint32_t ME_AGENT = 10;
constexpr uint32_t HERO_AGENT = 11;
constexpr uint32_t ME_INVENTORY = 50;
constexpr uint32_t HERO_INVENTORY = 51;
constexpr uint32_t ALT_ACCESS_FLAG = 0x800; // the player block's flags word
constexpr uint32_t BLOCK_WORD_FLAGS = 4;

// A template request as it was broadcast, copied while it was delivered.
struct Request {
    uint32_t id;
    uint32_t type, agent;
    std::u16string code, name;
    bool hasRecord;
    AccountTemplateDataSkill skill; // a save request's record, read as either kind
    AccountTemplateDataEquip equip;
};

inline std::vector<Request>& Requests() {
    static std::vector<Request> s_requests;
    return s_requests;
}

// The texts handed to the chat input line.
inline std::vector<std::u16string>& ChatInputs() {
    static std::vector<std::u16string> s_inputs;
    return s_inputs;
}

// The template dialogs a test calls open: the query request answers from them.
inline std::vector<uint32_t>& OpenDialogs() {
    static std::vector<uint32_t> s_open;
    return s_open;
}

inline void RecordRequest(uint32_t msgId, const void* arg, void* out) {
    gmtestkit::RecordBroadcast(msgId, arg, out);
    if (msgId == TEMPLATES_EVENT_CHAT_INPUT && arg) {
        ChatInputs().push_back(static_cast<const char16_t*>(arg));
        return;
    }
    if (msgId == TEMPLATES_REQUEST_QUERY && out) {
        const uint32_t dialog = uint32_t(reinterpret_cast<uintptr_t>(arg));
        *static_cast<uint32_t*>(out) =
            std::find(OpenDialogs().begin(), OpenDialogs().end(), dialog) != OpenDialogs().end();
        return;
    }
    if (msgId < TEMPLATES_REQUEST_CLOSE || msgId > TEMPLATES_REQUEST_CODE || !arg)
        return;
    if (msgId == TEMPLATES_REQUEST_CLOSE) {
        Requests().push_back(
            {msgId, uint32_t(reinterpret_cast<uintptr_t>(arg)), 0, u"", u"", false, {}, {}});
        return;
    }
    const auto* w = static_cast<const uint32_t*>(arg);
    Request r = {msgId, w[0], 0, u"", u"", false, {}, {}};
    if (msgId == TEMPLATES_REQUEST_CODE) {
        const auto* code = static_cast<const TemplatesCodeRequest*>(arg);
        r = {msgId,
             code->type,
             code->agent,
             code->code ? code->code : u"",
             code->name ? code->name : u"",
             false,
             {},
             {}};
    } else if (msgId == TEMPLATES_REQUEST_LOAD || msgId == TEMPLATES_REQUEST_SAVE) {
        r.agent = w[1];
    }
    if (msgId == TEMPLATES_REQUEST_SAVE) {
        const auto* save = static_cast<const TemplatesSaveRequest*>(arg);
        r.hasRecord = true;
        r.skill = save->record.skill;
        r.equip = save->record.equip;
    }
    Requests().push_back(r);
}

struct Note {
    uint32_t child;
    uint32_t id;
    uintptr_t param1;
};

inline uint32_t InventoryOf(uint32_t agent) {
    return agent == ME_AGENT ? ME_INVENTORY : agent == HERO_AGENT ? HERO_INVENTORY : 0;
}

// The nth player skill of a profession (0: none) that is no PvP version and has none.
inline uint32_t SkillOf(uint32_t profession, unsigned nth = 0) {
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const ConstSkillRow& row = *ConstSkillGet(skill);
        if (ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == 1 &&
            ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == profession &&
            !(row.words[CONST_SKILL_WORD_FLAGS] & CONST_SKILL_FLAG_LINKED) &&
            row.words[CONST_SKILL_WORD_COUNTERPART] >= SKILLS && skill != 411 && nth-- == 0)
            return skill;
    }
    return 0;
}

// An attribute of the profession: its primary one or another.
inline uint32_t AttribOf(uint32_t profession, bool primaryOnly) {
    for (uint32_t id = 0; id < CONST_ATTRIBS; ++id) {
        if (ConstAttribGetProfession(id) == profession &&
            (ConstAttribGetKind(id) == 1) == primaryOnly)
            return id;
    }
    return CONST_ATTRIBS;
}

class TemplatesTest : public gmtestkit::GmViewTest {
protected:
    void SetUp() override {
        GmViewTest::SetUp();
        // The whole game protocol on the connection, the item client's requests too, in place
        // of the character channel alone.
        m_charLink.reset();
        NetCliGameRegister();
        unsigned registrars = 0;
        const NetCliRegistrar* registrar = GameProtoRegistrars(&registrars);
        for (unsigned i = 0; i < registrars; ++i)
            registrar[i]();
        unsigned sendCount = 0, recvCount = 0;
        const MsgSendEntry* send = GameProtoSendDescs(&sendCount);
        const MsgSendEntry* recv = GameProtoRecvDescs(&recvCount);
        m_gameLink =
            std::make_unique<TestMsgLink>(NETCLI_GAME_CHANNEL, send, sendCount, recv, recvCount);
        NetCliSetGameConnectionForTest(m_gameLink->Client());
        m_root = insttest::MakeTempDir("templates");
        ASSERT_FALSE(m_root.empty());
        m_data = std::make_unique<insttest::EnvScope>("XDG_DATA_HOME", m_root);
        AccountCliResetForTest();
        static const TemplatesServices s_services = {InventoryOf, nullptr};
        TemplatesServicesInstall(&s_services);
        ItemCliReset();
        ItemCliCreateInventory(ME_INVENTORY, false);
        ItemCliCreateInventory(HERO_INVENTORY, true);
        MissionCliContext& mission = *MissionCliGetContext();
        mission.map = MISSION_MAP_OUTPOST;
        mission.playerId = ME;
        CharCliPlayerAdd(ME, ME_AGENT, CharCliAppearance{}, u"Me");
        CharCliCtx().controlledPlayerId = ME;
        CharCliAgentSetName(HERO_AGENT, TemplatesLiteral(u"Hero").c_str());
        Requests().clear();
        OpenDialogs().clear();
        ChatInputs().clear();
        FrameSetBroadcastHook(RecordRequest);
        m_parent = MakeAt(0, 0, 0, 1024, 768);
        frtest::T().hooks[m_parent] = [this](const FrameMsgHdr* hdr, const void* arg,
                                             void*) -> uint32_t {
            if (hdr->msgId != FRAME_MSG_CHILD_NOTIFY)
                return ~0u;
            const auto* msg = static_cast<const FrameNotifyMsg*>(arg);
            if (msg->notifyId >= FRAME_NOTIFY_EX)
                m_notes.push_back({msg->childCode, msg->notifyId, msg->param1});
            return 0;
        };
    }
    void TearDown() override {
        frtest::T().hooks.clear();
        if (m_parent && FrameIsValid(m_parent))
            FrameDestroy(m_parent);
        TemplatesServicesInstall(nullptr);
        ItemCliReset();
        AccountCliResetForTest();
        CharCliCtx().controlledPlayerId = 0;
        m_data.reset();
        std::filesystem::remove_all(m_root);
        NetCliSetGameConnectionForTest(nullptr);
        m_gameLink.reset();
        MsgChannelUnregister(NETCLI_GAME_CHANNEL, 0);
        GmViewTest::TearDown();
    }

    static void SetAltAccess(bool on) {
        CharCliAppearance look = {};
        if (on)
            look.words[BLOCK_WORD_FLAGS] = ALT_ACCESS_FLAG;
        CharCliPlayerAdd(ME, ME_AGENT, look, u"Me");
    }
    // Professions, the secondary professions it may take, attributes {id, rank} and the bar.
    static void SetBuild(uint32_t agent, uint32_t primary, uint32_t secondary, uint32_t bits,
                         const std::vector<std::pair<uint32_t, uint32_t>>& attribs,
                         std::vector<uint32_t> skills) {
        CharCliProfessionSet(agent, primary, secondary, 0);
        CharCliProfessionSetSecondaryBits(agent, bits);
        CharCliAttribStateAdd(agent, 0, 0);
        for (const auto& [id, rank] : attribs)
            CharCliAttribSet(agent, id, rank, rank);
        skills.resize(8);
        const std::vector<uint32_t> copies(8, 0);
        CharCliHotKeySetAllFromServer(agent, 8, skills.data(), copies.data(), 1);
    }
    static uint32_t SaveSkill(const char16_t* name, const AccountTemplateDataSkill& data) {
        uint32_t error = 0;
        EXPECT_EQ(AccountCliTemplateSkillSave(ACCOUNT_TEMPLATE_STORE_LOCAL, name, data, &error), 1);
        return IdOf(ACCOUNT_TEMPLATE_TYPE_SKILL, name);
    }
    static uint32_t SaveEquip(const char16_t* name, const AccountTemplateDataEquip& data) {
        uint32_t error = 0;
        EXPECT_EQ(AccountCliTemplateEquipSave(ACCOUNT_TEMPLATE_STORE_LOCAL, name, data, &error), 1);
        return IdOf(ACCOUNT_TEMPLATE_TYPE_EQUIP, name);
    }
    // The id of a stored template by its name with folders ("A\x"); 0: none.
    static uint32_t IdOf(uint32_t type, const std::u16string& full) {
        const size_t slash = full.rfind(u'\\');
        const std::u16string folder =
            slash == std::u16string::npos ? u"" : full.substr(0, slash + 1);
        const std::u16string name = full.substr(folder.size());
        uint32_t id = 0;
        while (AccountCliTemplateEnum(type, folder.c_str(), &id)) {
            if (name == AccountCliTemplateGetName(id))
                return id;
        }
        return 0;
    }
    void WriteFile(uint32_t type, const std::string& relative, const std::string& text) {
        const std::filesystem::path path =
            std::filesystem::path(m_root) / "Halvorn" / "Templates" /
            (type == ACCOUNT_TEMPLATE_TYPE_SKILL ? "Skills" : "Equipment") / relative;
        std::filesystem::create_directories(path.parent_path());
        std::ofstream(path) << text;
    }
    // Every record sent on the game connection since the last call: {id, the words after it}.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Outgoing() {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> out;
        for (const std::vector<uint8_t>& record : m_gameLink->Captured()) {
            std::vector<uint32_t> words;
            for (size_t at = 4; at + 4 <= record.size(); at += 4)
                words.push_back(LoadU32(record.data() + at));
            out.push_back({LoadU32(record.data()), words});
        }
        return out;
    }
    // The ids of those records in order.
    std::vector<uint32_t> OutgoingIds() {
        std::vector<uint32_t> ids;
        for (const auto& record : Outgoing())
            ids.push_back(record.first);
        return ids;
    }
    std::vector<Note> Notes() {
        std::vector<Note> notes;
        notes.swap(m_notes);
        return notes;
    }
    // A skill template of primary 2 and secondary 3: one attribute of each, a skill of each.
    static AccountTemplateDataSkill TwoProfessions() {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 2;
        data.profSecondary = 3;
        data.attribCount = 2;
        data.attrib[0] = AttribOf(2, true);
        data.attribValue[0] = 12;
        data.attrib[1] = AttribOf(3, false);
        data.attribValue[1] = 8;
        data.skill[0] = SkillOf(2);
        data.skill[1] = SkillOf(3);
        return data;
    }

    std::unique_ptr<TestMsgLink> m_gameLink;
    std::string m_root;
    std::unique_ptr<insttest::EnvScope> m_data;
    uint32_t m_parent = 0;
    std::vector<Note> m_notes;
};

} // namespace templatestest
