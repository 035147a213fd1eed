// The agent view's side of the character client's calls: every change the character client
// reports goes to the view entry it names, through the table installed here.
#include "base/file/fileapi.h"
#include "hv/agentview/avapi.h"
#include "hv/agentview/avseq.h"
#include "hv/char/cli/charcliservices.h"

namespace {

// Takes the calls that need nothing beyond the agent. A call listed in another switch reaches the
// default and leaves without effect, which is what lets SendToView offer every call to all four
// functions.
void SendNoArgument(const CharCliViewCall& c) {
    switch (c.call) {
    case CharCliView::RefreshAppearance:
        return AvCharRefreshAppearance(c.agent);
    case CharCliView::Prop1:
        return AvCharOnProp1(c.agent);
    case CharCliView::Prop2:
        return AvCharOnProp2(c.agent);
    case CharCliView::Prop3:
        return AvCharOnProp3(c.agent);
    case CharCliView::Prop9:
        return AvCharOnProp9(c.agent);
    case CharCliView::Prop12:
        return AvCharOnProp12(c.agent);
    case CharCliView::Prop13:
        return AvCharOnProp13(c.agent);
    case CharCliView::Prop19:
        return AvCharOnProp19(c.agent);
    case CharCliView::Prop45:
        return AvCharOnProp45(c.agent);
    case CharCliView::Prop46:
        return AvCharOnProp46(c.agent);
    case CharCliView::Prop47:
        return AvCharOnProp47(c.agent);
    case CharCliView::Prop49:
        return AvCharOnProp49(c.agent);
    case CharCliView::Prop58:
        return AvCharOnProp58(c.agent);
    case CharCliView::Prop59:
        return AvCharOnProp59(c.agent);
    // Clearing carries no value, so it is handled here while its counterpart SetMonsterClass goes
    // through SendValue.
    case CharCliView::ClearMonsterClass:
        return AvCharClearMonsterClass(c.agent);
    default:
        break;
    }
}

// Takes the calls whose arguments are all integers. They fill the fields from a onwards, and a
// field the entry has no parameter for is simply not passed on.
void SendValue(const CharCliViewCall& c) {
    switch (c.call) {
    case CharCliView::Prop11:
        return AvCharOnProp11(c.agent, c.a);
    case CharCliView::Prop29:
        return AvCharOnProp29(c.agent, c.a);
    case CharCliView::Prop30:
        return AvCharOnProp30(c.agent, c.a);
    case CharCliView::Prop31:
        return AvCharOnProp31(c.agent, c.a);
    case CharCliView::Prop36:
        return AvCharOnProp36(c.agent, c.a);
    case CharCliView::Prop37:
        return AvCharOnProp37(c.agent, c.a);
    case CharCliView::Prop39:
        return AvCharOnProp39(c.agent, c.a);
    case CharCliView::Prop65:
        return AvCharOnProp65(c.agent, c.a);
    case CharCliView::Prop66:
        return AvCharOnProp66(c.agent, c.a);
    case CharCliView::Prop4:
        return AvCharOnProp4(c.agent, c.a, c.b);
    case CharCliView::Prop20:
        return AvCharOnProp20(c.agent, c.a, c.b);
    case CharCliView::Prop38:
        return AvCharOnProp38(c.agent, c.a, c.b);
    case CharCliView::Prop50:
        return AvCharOnProp50(c.agent, c.a, c.b);
    case CharCliView::Prop54:
        return AvCharOnProp54(c.agent, c.a, c.b);
    case CharCliView::Prop60:
        return AvCharOnProp60(c.agent, c.a, c.b);
    case CharCliView::Prop22:
        return AvCharOnProp22(c.agent, c.a, c.b, c.c);
    case CharCliView::Prop22B:
        return AvCharOnProp22B(c.agent, c.a, c.b);
    case CharCliView::Prop22C:
        return AvCharOnProp22C(c.agent, c.a, c.b);
    case CharCliView::Prop22D:
        return AvCharOnProp22D(c.agent, c.a, c.b);
    case CharCliView::SetEffect:
        return AvCharSetEffect(c.agent, c.a, c.b);
    // The maximum is an integer and so travels apart from the pool's other numbers in SendFloat.
    // For example, a = 1 and b = 480 set the health maximum to 480.
    case CharCliView::SetPoolMax:
        return AvCharSetPoolMax(c.agent, c.a, c.b);
    // On an agent with a view this status waits its turn in the queue: a death sent while a blow
    // is pending shows after the blow, though the kept data has it at once.
    case CharCliView::SetStatus:
        return AvCharSetStatus(c.agent, c.a);
    case CharCliView::SetStatusAlt:
        return AvCharSetStatusAlt(c.agent, c.a);
    // Here a is the slot, 0 for the main hand and 1 for the off hand, and b the item. A slot out
    // of range is logged and changes nothing.
    case CharCliView::SetEquipment:
        return AvCharSetEquipment(c.agent, c.a, c.b);
    case CharCliView::ClearEquipment:
        return AvCharClearEquipment(c.agent, c.a);
    case CharCliView::SetMonsterClass:
        return AvCharSetMonsterClass(c.agent, c.a);
    default:
        break;
    }
}

// Takes the calls with a float among their arguments. Each entry has its own order, so x stands
// between the integers in PropF16 but after two of them in PropF52; integers and floats convert
// implicitly, so a swap could compile unnoticed.
void SendFloat(const CharCliViewCall& c) {
    switch (c.call) {
    case CharCliView::Prop35:
        return AvCharOnProp35(c.agent, c.x);
    case CharCliView::PropF16:
        return AvCharOnPropF16(c.agent, c.a, c.x, c.b, c.c);
    case CharCliView::PropF52:
        return AvCharOnPropF52(c.agent, c.a, c.b, c.x, c.c, c.d);
    case CharCliView::PropF61:
        return AvCharOnPropF61(c.agent, c.x);
    case CharCliView::PropF62:
        return AvCharOnPropF62(c.agent, c.a, c.x);
    case CharCliView::SetPool:
        // Sets a value with its rate, while the two cases below each set one number of a second
        // pair. With a = 1, x = 0.5 and y = 0.1, health gets valueA 0.5 and rateA 0.1; a fraction
        // of 0.25 then goes to valueB.
        return AvCharSetPool(c.agent, c.a, c.x, c.y);
    case CharCliView::SetPoolFraction:
        return AvCharSetPoolFraction(c.agent, c.a, c.x);
    case CharCliView::SetPoolRate:
        return AvCharSetPoolRate(c.agent, c.a, c.x);
    default:
        break;
    }
}

void SendRelay(const CharCliViewCall& c) {
    // Built from x and y for the entries that want a pointer. It lives only until this function
    // returns, so an entry that needs the position later has to copy it.
    const float position[2] = {c.x, c.y};
    switch (c.call) {
    case CharCliView::PlayFile: {
        char16_t path[FILE_ID_PATH_CHARS];
        // The call carries a file id but the entry wants a path, so the text is built in a local
        // buffer that is gone once this case returns.
        FileIdToPath(c.a, path);
        return AvCharPlayFile(c.agent, path, c.b);
    }
    case CharCliView::Effect163:
        return AvCharOnEffect163(c.agent, position, c.a, c.z, c.b, c.c);
    case CharCliView::GadgetEffect163:
        return AvGadgetOnEffect163(c.agent, position, c.a, c.z, c.b, c.c);
    case CharCliView::Animate166:
        return AvCharOnAnimate166(c.agent, c.a, c.b);
    case CharCliView::GadgetAnimate166:
        return AvGadgetOnAnimate166(c.agent, c.a, c.b);
    case CharCliView::Msg53:
        return AvCharOnMsg53(c.agent, c.x, c.y);
    case CharCliView::Msg71:
        return AvCharOnMsg71(c.agent, c.a);
    case CharCliView::Msg91:
        return AvCharOnMsg91(c.agent, c.a);
    case CharCliView::Msg134:
        // One block of values goes out as three pointers, to elements 0, 5 and 10, so the first
        // two groups have five elements each. Nothing is copied here.
        return AvOnMsg134(c.agent, c.a, c.b, c.values, c.values + 5, c.values + 10);
    case CharCliView::Msg135:
        return AvOnMsg135(c.agent);
    case CharCliView::Msg136:
        return AvOnMsg136(c.agent, position, c.a, c.b, c.c);
    case CharCliView::Msg160:
        // The position comes first and the agent third, after a, unlike the other entries here.
        return AvOnMsg160(position, c.a, c.agent, c.b, c.c, c.d);
    case CharCliView::SetClassBytes:
        return AvCharSetClassBytes(c.agent, c.a, c.b);
    case CharCliView::NoteStat0Gain:
        return AvCharNoteStat0Gain(c.agent, c.a);
    case CharCliView::NoteStatGain:
        return AvCharNoteStatGain(c.agent, c.a, c.b);
    default:
        break;
    }
}

// Each call is of exactly one of the shapes; the others pass it by.
void SendToView(const CharCliViewCall& call) {
    // A new kind of call needs its case in just one of the four: in two it would reach the view
    // twice, in none it would be dropped without a sign. Their order does not matter.
    SendNoArgument(call);
    SendValue(call);
    SendFloat(call);
    SendRelay(call);
}

// Only the address is handed over on installing, so the table has static lifetime. Changes go
// through send, which returns nothing; a question such as getManualTarget needs a slot of its own
// to bring back its answer.
const CharCliViewServices VIEW_SERVICES = {
    .send = SendToView,
    .createMonsterView = AvCreateMonsterView,
    .createPlayerView = AvCreatePlayerView,
    .destroyView = AvDestroyView,
    .setAllegiance = AvSetAllegiance,
    .setFocusAgent = AvSetFocusAgent,
    .resetCharData = AvResetCharData,
    .testModeFlag = AvTestModeFlag,
    .setTarget = AvSetTarget,
    .getManualTarget = AvGetManualTarget,
    .observeMarker = AvObserveMarker,
    .queueCallback = AvQueueCallback,
};

} // namespace

// Has to run before the character client reports a change that should arrive here.
void AvCharServicesInstall() {
    CharCliViewServicesInstall(&VIEW_SERVICES);
    SeqBuildFallbackHash();
    SeqRegisterLetterFallbacks();
}
