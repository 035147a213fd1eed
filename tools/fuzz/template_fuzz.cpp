// libFuzzer target for the template windows: a template store in a temporary user data folder
// holds files the input writes (any bytes, or a valid code with characters changed), and a run
// of operations drives the list (reloads, selections, folders entered), the summary shown for
// a stored template, the code dialog's code box, equipment descriptions arriving for a hero and
// the load dialog's button. Whatever the files, codes and descriptions hold, no assertion is
// reached and no memory is touched that is not owned.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "engine/controls/ctlapi.h"
#include "frame_fuzz.h"
#include "hv/account/cli/acctcliapi.h"
#include "hv/account/cli/acctclitemplate.h"
#include "hv/item/cli/itemcliint.h"
#include "hv/ui/game/templates/templatesapi.h"

namespace {

constexpr uint32_t HERO = 11;
constexpr uint32_t HERO_INVENTORY = 51;
constexpr char16_t CODE_CHARS[] =
    u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/ [;]";

uint32_t InventoryOf(uint32_t agent) {
    return agent == HERO ? HERO_INVENTORY : 0;
}

// The user data folder of this process, made once.
const std::filesystem::path& Root() {
    static const std::filesystem::path s_root = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tplfuzz.XXXXXX").string();
        const char* made = mkdtemp(pattern.data());
        if (!made)
            FuzzFail("template_fuzz", "no temporary folder");
        setenv("XDG_DATA_HOME", made, 1);
        return std::filesystem::path(made);
    }();
    return s_root;
}

std::filesystem::path Folder(uint32_t type) {
    return Root() / "Halvorn" / "Templates" / (type ? "Equipment" : "Skills");
}

// A code the readers accept, then some of its characters replaced.
std::string NearCode(FuzzReader& in, uint32_t type) {
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS] = {};
    if (type == ACCOUNT_TEMPLATE_TYPE_SKILL) {
        AccountTemplateDataSkill data = {};
        data.profPrimary = 1 + in.Byte() % 10;
        data.skill[in.Byte() % 8] = in.Byte();
        AccountCliTemplateSkillToCode(data, code);
    } else {
        AccountTemplateDataEquip data = {};
        data.itemCount = 1;
        data.item[0] = {uint32_t(in.Byte() % 8), uint32_t(in.Byte()), 1, {uint32_t(in.Byte())}, 0};
        AccountCliTemplateEquipToCode(data, code);
    }
    std::string text;
    for (const char16_t* c = code; *c; ++c)
        text.push_back(char(*c));
    for (uint32_t changes = in.Byte() % 4; changes-- > 0 && !text.empty();)
        text[in.Byte() % text.size()] = char(CODE_CHARS[in.Byte() % (std::size(CODE_CHARS) - 1)]);
    return text;
}

void WriteTemplate(FuzzReader& in) {
    const uint32_t type = in.Byte() & 1;
    std::string name = "t" + std::to_string(in.Byte() % 8);
    if (in.Byte() & 1)
        name = "F" + std::to_string(in.Byte() % 2) + "/" + name;
    const std::filesystem::path path = Folder(type) / (name + ".txt");
    std::error_code error;
    std::filesystem::create_directories(path.parent_path(), error);
    std::ofstream file(path, std::ios::binary);
    if (in.Byte() & 1) {
        file << NearCode(in, type);
    } else {
        const uint32_t bytes = in.Byte() % 64;
        for (uint32_t i = 0; i < bytes; ++i)
            file.put(char(in.Byte()));
    }
}

// Any stored template of the type, 0 when there is none.
uint32_t AnyTemplate(FuzzReader& in, uint32_t type) {
    std::vector<uint32_t> ids;
    for (const char16_t* filter : {u"", u"F0\\", u"F1\\"}) {
        for (uint32_t id = 0; AccountCliTemplateEnum(type, filter, &id);)
            ids.push_back(id);
    }
    return ids.empty() ? 0 : ids[in.Byte() % ids.size()];
}

void TypeCode(FuzzReader& in, uint32_t dialog) {
    const uint32_t box =
        FrameGetChild(dialog, in.Byte() & 1 ? TEMPLATES_CODE_BOX : TEMPLATES_CODE_NAME);
    if (!box)
        return;
    std::u16string text;
    for (uint32_t n = in.Byte() % 40; n-- > 0;)
        text.push_back(CODE_CHARS[in.Byte() % (std::size(CODE_CHARS) - 1)]);
    CtlEditSetText(box, text.c_str());
    FrameNotify(box, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
}

void Describe(FuzzReader& in) {
    ItemCliInventory* inventory = ItemCliFindInventory(HERO_INVENTORY);
    if (!inventory || !inventory->spec)
        return;
    ItemCliEquipSpec spec = {};
    spec.count = in.Byte() % 9 > 7 ? in.Word() : in.Byte() % 8;
    for (auto& entry : spec.entries) {
        for (uint32_t& word : entry)
            word = in.Byte() < 200 ? in.Byte() % 16 : in.Word();
    }
    *inventory->spec = spec;
    inventory->specReady = true;
    const uint32_t event[1] = {HERO_INVENTORY};
    FrameBroadcastMsg(ITEM_EVENT_EQUIP_SPEC, event, nullptr);
}

struct Windows {
    uint32_t list, summary, code, equipCode, load;
};

void Operate(FuzzReader& in, const Windows& w) {
    switch (in.Byte() % 10) {
    case 0:
    case 1:
        WriteTemplate(in);
        break;
    case 2:
        FrameSendMsg(w.list, TEMPLATES_LIST_MSG_RELOAD, nullptr, nullptr);
        FrameSendMsg(FrameGetChild(w.load, TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_RELOAD, nullptr,
                     nullptr);
        break;
    case 3: {
        const TemplatesListSelection selection = {in.Byte() % 8u, in.Byte() & 1u};
        FrameSendMsg(w.list, TEMPLATES_LIST_MSG_SELECT, &selection, nullptr);
        FrameSendMsg(FrameGetChild(w.load, TEMPLATES_LOAD_LIST), TEMPLATES_LIST_MSG_SELECT,
                     &selection, nullptr);
        if (in.Byte() & 1)
            FrameSendMsg(w.list, TEMPLATES_LIST_MSG_ENTER, nullptr, nullptr);
        break;
    }
    case 4:
        FrameSendMsg(w.summary, TEMPLATES_SUMMARY_MSG_STORED,
                     reinterpret_cast<const void*>(uintptr_t(AnyTemplate(in, in.Byte() & 1))),
                     nullptr);
        break;
    case 5:
        TypeCode(in, w.code);
        break;
    case 6:
        Describe(in);
        break;
    case 7:
        if (const uint32_t load = FrameGetChild(w.load, TEMPLATES_LOAD_LOAD))
            if (FrameIsValid(load) && FrameIsEnabled(load))
                CtlBtnClick(load);
        break;
    case 8:
        FuzzFrameScene::Tick(in.Byte());
        break;
    default:
        FuzzFrameScene::Render(w.list, float(in.Byte()) / 64);
        break;
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::error_code error;
    std::filesystem::remove_all(Root() / "Halvorn", error);
    FuzzFrameScene scene;
    AccountCliResetForTest();
    static const TemplatesServices s_services = {InventoryOf, nullptr};
    TemplatesServicesInstall(&s_services);
    ItemCliReset();
    ItemCliCreateInventory(HERO_INVENTORY, true);
    CharCliProfessionSet(HERO, 2, 3, 0);

    FuzzReader in = {data, size};
    for (uint32_t files = in.Byte() % 6; files-- > 0;)
        WriteTemplate(in);
    const uint32_t parent = scene.Parent();
    Windows w = {};
    w.list = FrameCreate(parent, 0, 1, TemplatesListProc, 0, nullptr);
    FrameSetRect(w.list, {0, 0}, {300, 300});
    FrameSendMsg(w.list, TEMPLATES_LIST_MSG_TARGET, reinterpret_cast<const void*>(uintptr_t(HERO)),
                 nullptr);
    FrameSendMsg(w.list, TEMPLATES_LIST_MSG_TYPE,
                 reinterpret_cast<const void*>(uintptr_t(in.Byte() & 1)), nullptr);
    w.summary = FrameCreate(parent, TEMPLATES_SUMMARY_STYLE_CODE_BUTTON, 2, TemplatesSummaryProc, 0,
                            nullptr);
    const TemplatesCodeRequest code = {0, in.Byte() & 1u, u"", u"fuzz"};
    w.code =
        FrameCreate(parent, 0x20, 3, TempltCodeEquip, reinterpret_cast<uintptr_t>(&code), nullptr);
    const TemplatesCodeRequest equipment = {HERO, ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", u""};
    w.equipCode = FrameCreate(parent, 0x20, 4, TempltCodeEquip,
                              reinterpret_cast<uintptr_t>(&equipment), nullptr);
    const TemplatesLoadRequest load = {in.Byte() & 1u, HERO};
    w.load =
        FrameCreate(parent, 0x20, 5, TempltLoadEquip, reinterpret_cast<uintptr_t>(&load), nullptr);
    FuzzFrameScene::Tick(16);

    FuzzFrameScene::Play(in, [&] {
        if (FrameIsValid(w.load) && FrameIsValid(w.code))
            Operate(in, w);
        else
            in.at = in.size;
    });
    for (uint32_t frame : {w.list, w.summary, w.code, w.equipCode, w.load}) {
        if (FrameIsValid(frame))
            FrameDestroy(frame);
    }
    TemplatesServicesInstall(nullptr);
    ItemCliReset();
    AccountCliResetForTest();
    return 0;
}
