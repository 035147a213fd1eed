// The templates against the loopback game server playing tools/gamepeer/templates.gps: the own
// character and a hero described by the server, the code dialog asking for the hero's
// equipment and showing its code once described, a linked skill code applied to the own
// character (secondary profession, ranks, skill bar) and an equipment template applied to the
// hero (one PvP item creation per entry).
#include <gtest/gtest.h>

#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charcliapi.h"
#include "hv/const/constchar.h"
#include "hv/const/constitem.h"
#include "hv/const/constskill.h"
#include "hv/gameproto/gameproto.h"
#include "hv/mission/cli/mscliint.h"
#include "hv/mission/cli/msclinetscene.h"
#include "hv/ui/controls/uictltest.h"
#include "hv/ui/game/templates/templatesapi.h"
#include "tools/gamepeer/gamepeerscripts.h"

namespace {

constexpr uint32_t OWN = 141;
constexpr uint32_t HERO = 60;
constexpr uint32_t HERO_INVENTORY = 7;

uint32_t InventoryOf(uint32_t agent) {
    return agent == HERO ? HERO_INVENTORY : 0;
}

// A player skill of the profession, none of the PvP kind.
uint32_t SkillOf(uint32_t profession) {
    for (uint32_t skill = 1; skill < SKILLS; ++skill) {
        const ConstSkillRow& row = *ConstSkillGet(skill);
        if (ConstSkillByte(row, CONST_SKILL_BYTE_PLAYER) == 1 &&
            ConstSkillByte(row, CONST_SKILL_BYTE_PROFESSION) == profession)
            return skill;
    }
    return 0;
}

class TemplatesScenario : public uictltest::UiControlTest {
protected:
    void SetUp() override {
        UiControlTest::SetUp();
        m_net.Up();
        static const TemplatesServices s_services = {InventoryOf, nullptr};
        TemplatesServicesInstall(&s_services);
    }
    void TearDown() override {
        TemplatesServicesInstall(nullptr);
        m_net.Down();
        UiControlTest::TearDown();
    }
    bool Connect(const char* script) {
        unsigned count = 0;
        const NetCliRegistrar* registrars = GameProtoRegistrars(&count);
        return m_net.Connect(script, registrars, count);
    }
    static std::u16string Box(uint32_t dialog) {
        char16_t text[ACCOUNT_TEMPLATE_CODE_CHARS] = {};
        CtlEditGetText(FrameGetChild(dialog, TEMPLATES_CODE_BOX), ACCOUNT_TEMPLATE_CODE_CHARS,
                       text);
        return text;
    }

    msclitest::NetScene m_net;
};

TEST_F(TemplatesScenario, BuildsFromTheServerAndTemplatesAppliedToIt) {
    ASSERT_TRUE(Connect(GAMEPEER_TEMPLATES_SCRIPT));
    ASSERT_TRUE(m_net.Run([] {
        return CharCliAgentGetControlled() == OWN && CharCliProfessionGetPrimary(OWN) == 2 &&
               CharCliProfessionGetPrimary(HERO) == 1 && CharCliAttribHasState(OWN) &&
               CharCliAttribHasState(HERO);
    })) << "the own character and the hero described";
    const uint32_t parent = MakeParent();

    // The hero's equipment: asked for, then shown as code once the server describes it.
    const TemplatesCodeRequest heroRequest = {HERO, ACCOUNT_TEMPLATE_TYPE_EQUIP, u"", u""};
    const uint32_t heroCode = FrameCreate(parent, 0x20, 1, TempltCodeEquip,
                                          reinterpret_cast<uintptr_t>(&heroRequest), nullptr);
    ASSERT_TRUE(m_net.Run([&] { return !Box(heroCode).empty(); })) << "the description arrived";
    AccountTemplateDataEquip described = {};
    ASSERT_TRUE(AccountCliTemplateCodeToEquip(Box(heroCode).c_str(), &described, nullptr));
    ASSERT_EQ(described.itemCount, 1u);
    EXPECT_EQ(described.item[0].slot, 3u);
    EXPECT_EQ(described.item[0].pvpItem, 5u);
    EXPECT_EQ(described.item[0].unlock[0], 7u);

    // A linked skill code that uses the secondary profession, applied to the own character.
    MissionCliContext& mission = *MissionCliGetContext();
    mission.contentMasks[0] = mission.contentMasks[1] = 0x7FFFFFFF;
    AccountTemplateDataSkill skills = {};
    skills.profPrimary = 2;
    skills.profSecondary = 3;
    skills.skill[0] = SkillOf(2);
    skills.skill[1] = SkillOf(3);
    char16_t code[ACCOUNT_TEMPLATE_CODE_CHARS];
    AccountCliTemplateSkillToCode(skills, code);
    const TemplatesCodeRequest linked = {0, ACCOUNT_TEMPLATE_TYPE_SKILL, code, u"Linked"};
    const uint32_t skillCode = FrameCreate(parent, 0x20, 2, TempltCodeEquip,
                                           reinterpret_cast<uintptr_t>(&linked), nullptr);
    const uint32_t apply = FrameGetChild(skillCode, TEMPLATES_CODE_APPLY);
    ASSERT_TRUE(FrameIsEnabled(apply)) << "the own character can take it in the outpost";
    CtlBtnClick(apply);

    // An equipment template of two weapon entries applied to the hero.
    AccountTemplateDataEquip equipment = {};
    equipment.itemCount = 2;
    equipment.item[0] = {0, 5, 1, {7, 0, 0}, 0};
    equipment.item[1] = {1, 6, 0, {}, 0};
    EXPECT_TRUE(TemplatesEquipmentApply(HERO, equipment));

    std::string error;
    EXPECT_TRUE(m_net.ScriptPassed(&error)) << error;
    EXPECT_EQ(m_net.Received(132), 2u);
}

} // namespace
