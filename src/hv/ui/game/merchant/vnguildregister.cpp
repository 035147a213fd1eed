// The guild register page: a character without a guild founds one by typing a checked name and
// tag and paying the price the trader asks. A character in a guild sees its name and the way
// out; the page rebuilds itself when the player leaves, and the window closes on joining.
#include <algorithm>
#include <string>

#include "base/os/win32/exe/errdump/errapi.h"
#include "engine/controls/ctlapi.h"
#include "hv/char/cli/charclirequest.h"
#include "hv/guild/cli/gucliapi.h"
#include "hv/item/cli/itemcliapi.h"
#include "hv/ui/char/uinamecreator.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlkit.h"
#include "hv/ui/game/merchant/vnint.h"
#include "hv/ui/uierror.h"

namespace {

// Child codes of the page. The exit button exists in both modes, GR_IN_GUILD only while the player
// is in a guild, and the form, price and register button only while registering, so code that
// looks up a child must accept 0.
enum : uint32_t {
    GR_BTN_REGISTER = 0,
    GR_BTN_EXIT = 1,
    GR_FORM = 2,
    GR_IN_GUILD = 3,
    GR_GOLD = 4,
    GR_DIALOG = 5,
};
enum : uint32_t {
    FORM_NAME = 0,
    FORM_TAG = 1,
    FORM_NAME_LABEL = 2,
    FORM_TAG_LABEL = 3,
};
enum : uint32_t {
    TEXT_REGISTER = 35,
    TEXT_EXIT = 967,
    TEXT_NAME = 1025,
    TEXT_TAG = 1026,
    TEXT_IN_GUILD = 1032, // {the guild's name}
};
enum : uint32_t {
    MODE_UNINITIALIZED = 0,
    MODE_IN_GUILD = 1,
    MODE_REGISTER = 2,
};
// The one result code whose error text takes the typed guild name as a parameter.
constexpr uint32_t ERROR_NAME_TAKEN = 14;
// Sizes handed to the form when its texts are read. The receiving buffers are one character larger
// and zeroed, so the text ends properly even if all 32 or 5 places are filled.
constexpr uint32_t NAME_CAPACITY = 32;
constexpr uint32_t TAG_CAPACITY = 5;
constexpr uint32_t LABEL_COLOR = 0xFFFFEAB8;
constexpr float GUILD_REGISTER_BUTTON_WIDTH = 100;

// Two checked entries with their labels. It keeps no state of its own: the page pulls the texts
// and their validity by message and hears of changes to either entry through one notification.
class CVnGuildRegisterForm : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    void OnMeasure(const FrameMeasureMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out);

private:
    // Measures and places with the same loop, so the size reported to the parent cannot drift from
    // the layout.
    FramePoint Column(FramePoint avail, float height, bool place) const;
};

void CVnGuildRegisterForm::OnCreate(const FrameCreateMsg*) {
    // The text control takes the address of a one-element array as its create parameter. The array
    // is on the stack, so that address is good only until the lambda returns.
    const auto label = [this](uint32_t code, uint32_t text) {
        const uintptr_t param[1] = {reinterpret_cast<uintptr_t>(TextEncode(text))};
        if (const uint32_t frame =
                FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, code,
                            CtlTextProc, reinterpret_cast<uintptr_t>(param), nullptr)) {
            FrameSetTextStyle(frame, 7);
            CtlTextSetColor(frame, &LABEL_COLOR);
        }
    };
    label(FORM_NAME_LABEL, TEXT_NAME);
    // The name entry takes the focus, so the player can start typing at once; the tag entry does
    // not ask for it.
    if (const uint32_t name =
            FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, FORM_NAME,
                        UiNameCreatorProc, NAME_CREATOR_GUILD, nullptr))
        FrameSetFocus(name);
    label(FORM_TAG_LABEL, TEXT_TAG);
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, FORM_TAG,
                UiNameCreatorProc, NAME_CREATOR_TAG, nullptr);
}

// Answers the page's queries. True means the message was handled, even if an entry is absent and
// the answer is empty or 0.
bool CVnGuildRegisterForm::OnMessage(uint32_t msgId, const void* arg, void* out) {
    switch (msgId) {
    case VN_GUILD_REGISTER_FORM_MSG_GET_NAME:
    case VN_GUILD_REGISTER_FORM_MSG_GET_TAG: {
        ASSERTMSG(out, "dest");
        auto* dest = static_cast<char16_t*>(out);
        // arg carries the capacity itself, not an address: the page wraps 32 or 5 with Value() and
        // it is read back here as a number.
        const auto capacity = uint32_t(reinterpret_cast<uintptr_t>(arg));
        // Ending the string first means a missing entry yields an empty text. With capacity 0 not
        // even the terminator may be written.
        if (capacity)
            dest[0] = 0;
        const uint32_t entry = FrameGetChild(
            m_frameId, msgId == VN_GUILD_REGISTER_FORM_MSG_GET_NAME ? FORM_NAME : FORM_TAG);
        if (entry && capacity)
            UiNameCreatorGetText(entry, capacity, dest);
        return true;
    }
    case VN_GUILD_REGISTER_FORM_MSG_IS_VALID: {
        ASSERTMSG(out, "nameAndTagAreValid");
        // The result is written in any case: 1 if both entries exist and pass their own check,
        // otherwise 0.
        const uint32_t name = FrameGetChild(m_frameId, FORM_NAME);
        const uint32_t tag = FrameGetChild(m_frameId, FORM_TAG);
        *static_cast<uint32_t*>(out) =
            name && tag && UiNameCreatorIsValid(name) && UiNameCreatorIsValid(tag);
        return true;
    }
    default:
        return false;
    }
}

// Folds the changes of both entries into one notification. The page then asks for validity again,
// so no details are passed along.
void CVnGuildRegisterForm::OnChildNotify(const FrameNotifyMsg* msg) {
    if ((msg->childCode == FORM_NAME || msg->childCode == FORM_TAG) &&
        msg->notifyId == NAME_CREATOR_NOTIFY_CHANGED)
        FrameNotify(m_frameId, VN_GUILD_REGISTER_FORM_NOTIFY_CHANGED, 0, 0);
}

// One column from the top: label, half a line, name, two lines, label, half a line, tag.
FramePoint CVnGuildRegisterForm::Column(FramePoint avail, float height, bool place) const {
    // Example: with a font height of 16 and four children 20 high, the gaps are 8, 32 and 8, so
    // the column is 4 * 20 + 48 = 128 high. In a height of 200 the children get the y values 180,
    // 152, 100 and 72.
    const float font = FrameGetFontHeight(m_frameId);
    const struct {
        uint32_t code;
        float gapAfter;
    } items[] = {{FORM_NAME_LABEL, font / 2},
                 {FORM_NAME, 2 * font},
                 {FORM_TAG_LABEL, font / 2},
                 {FORM_TAG, 0}};
    float y = 0;
    float width = 0;
    for (const auto& item : items) {
        const uint32_t child = FrameGetChild(m_frameId, item.code);
        // A child that could not be created takes neither its height nor its gap.
        if (!child)
            continue;
        const FramePoint size = FrameMeasure(child, avail);
        // The loop counts y down from the top, but a rectangle's y counts up from the bottom edge,
        // hence the subtraction of both the offset and the child's height.
        if (place)
            FrameSetRect(child, {0, height - y - size.y}, size);
        y += size.y + item.gapAfter;
        width = std::max(width, size.x);
    }
    return {width, y};
}

void CVnGuildRegisterForm::OnLayout(const FrameLayoutMsg* msg) {
    Column({msg->clientWidth, msg->clientHeight}, msg->clientHeight, true);
}

// The height of 0 is never used here, because without placing only the sizes are summed.
void CVnGuildRegisterForm::OnMeasure(const FrameMeasureMsg* msg) {
    *msg->desired = Column({msg->availWidth, msg->availHeight}, 0, false);
}

// The page behind the trader's tab. m_mode tells which set of children exists, and the two Build
// methods start from MODE_UNINITIALIZED; going from one set to the other means destroying the
// children and resetting the mode first.
class CVnGuildRegisterPage : public CVnPage {
public:
    void OnCreate(const FrameCreateMsg* msg) override;
    void OnChildNotify(const FrameNotifyMsg* msg) override;
    void OnLayout(const FrameLayoutMsg* msg) override;
    bool OnMessage(uint32_t msgId, const void* arg, void* out) override;

    // Taken from the tab description; shown to the player, compared with the gold and sent along
    // with the request.
    uint32_t m_price = 0;
    uint32_t m_mode = MODE_UNINITIALIZED;

protected:
    void UpdateButton() override;

private:
    void BuildInGuild();
    void BuildRegister();
    void Register();
    std::u16string TypedName() const;
};

// The fields are filled before the children are built, because BuildRegister shows m_price and
// ends by comparing it with the player's gold.
void CVnGuildRegisterPage::OnCreate(const FrameCreateMsg* msg) {
    const auto* service = reinterpret_cast<const VnTabDesc*>(msg->createParam);
    ASSERTMSG(service, "msg.createParam");
    ASSERTMSG(service->kind == CHAR_TRANSACTION_GUILD_REGISTER,
              "tabDesc->service == CHAR_TRANSACTION_GUILD_REGISTER");
    m_service = CHAR_TRANSACTION_GUILD_REGISTER;
    m_dialogCode = GR_DIALOG;
    m_button = GR_BTN_REGISTER;
    m_price = service->value;
    // A guild id of 0 stands for no guild.
    if (GuildCliGetOwnGuildId())
        BuildInGuild();
    else
        BuildRegister();
}

void CVnGuildRegisterPage::BuildInGuild() {
    ASSERTMSG(m_mode == MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
    m_mode = MODE_IN_GUILD;
    const char16_t* name = GuildCliGetGuildName(GuildCliGetOwnGuildId());
    // The encoded text is kept in a local because param points into its buffer, which must live
    // until FrameCreate returns. A guild without a known name gives an empty string instead of a
    // null parameter.
    const std::u16string text =
        TextEncodeParams(TEXT_IN_GUILD, TEXT_PARAM_STR1, name ? name : u"", 0u);
    const uintptr_t param[1] = {reinterpret_cast<uintptr_t>(text.c_str())};
    FrameCreate(m_frameId, FRAME_STYLE_PARENT_LAYOUT, GR_IN_GUILD, CtlTextProc,
                reinterpret_cast<uintptr_t>(param), nullptr);
    FrameCreate(m_frameId, 0x20100, GR_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_EXIT)), nullptr);
    // Leaving the guild is the one event this mode reacts to; the gold and the trader's answers
    // matter only when registering.
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_LEFT);
}

void CVnGuildRegisterPage::BuildRegister() {
    ASSERTMSG(m_mode == MODE_UNINITIALIZED, "m_mode == MODE_UNINITIALIZED");
    m_mode = MODE_REGISTER;
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_JOINED);
    FrameRegisterMsg(m_frameId, UI_MSG_GUILD_LEFT);
    RegisterAnswers();
    FrameRegisterMsg(m_frameId, ITEM_EVENT_GOLD);
    // The form sits inside a view control. The page sends the form's messages to the view's frame
    // and receives the form's notifications under the code GR_FORM.
    const CtlViewPageDesc form = {0, VnGuildRegisterFormProc, 0};
    FrameCreate(m_frameId, 0x20100, GR_FORM, UiCtlViewProc, reinterpret_cast<uintptr_t>(&form),
                nullptr);
    // The gold display comes from the game's table of procedures and may be absent; the page then
    // works without showing the price.
    if (VnGetGameProcs().gold)
        if (const uint32_t gold =
                FrameCreate(m_frameId, 0x20100, GR_GOLD, VnGetGameProcs().gold, 0, nullptr))
            FrameSendMsg(gold, FRAME_MSG_EX, Value(m_price), nullptr);
    FrameCreate(m_frameId, 0x20100, GR_BTN_REGISTER, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_REGISTER)), nullptr);
    FrameCreate(m_frameId, 0x20100, GR_BTN_EXIT, UiCtlBtnProc,
                reinterpret_cast<uintptr_t>(TextEncode(TEXT_EXIT)), nullptr);
    // Comes last, since it asks the form for validity and sets the register button, so both must
    // exist.
    UpdateButton();
}

// The button needs three things at once: no guild, enough gold and two valid entries. Gold equal
// to the price is enough: at a price of 100, 100 enables and 99 does not.
void CVnGuildRegisterPage::UpdateButton() {
    if (m_mode != MODE_REGISTER)
        return;
    // Stays 0, and so keeps the button off, if there is no form to answer.
    uint32_t valid = 0;
    if (const uint32_t form = Child(GR_FORM))
        FrameSendMsg(form, VN_GUILD_REGISTER_FORM_MSG_IS_VALID, nullptr, &valid);
    Enable(GR_BTN_REGISTER, !GuildCliGetOwnGuildId() && ItemCliGetGold() >= m_price && valid);
}

std::u16string CVnGuildRegisterPage::TypedName() const {
    char16_t name[NAME_CAPACITY + 1] = {};
    if (const uint32_t form = Child(GR_FORM))
        FrameSendMsg(form, VN_GUILD_REGISTER_FORM_MSG_GET_NAME, Value(NAME_CAPACITY), name);
    return name;
}

// Reads both texts at the moment of sending and passes them with the price. The flag set at the
// end is what lets OnMessage accept the trader's answer.
void CVnGuildRegisterPage::Register() {
    Enable(GR_BTN_REGISTER, false);
    const std::u16string name = TypedName();
    char16_t tag[TAG_CAPACITY + 1] = {};
    if (const uint32_t form = Child(GR_FORM))
        FrameSendMsg(form, VN_GUILD_REGISTER_FORM_MSG_GET_TAG, Value(TAG_CAPACITY), tag);
    CharCliSendGuildRegister(m_price, name.c_str(), tag);
    m_flags |= VN_PAGE_FLAG_TRANSACTION_ISSUED;
}

// For the trader's answers arg points to words: the service first, then, for a result, the error
// code.
bool CVnGuildRegisterPage::OnMessage(uint32_t msgId, const void* arg, void*) {
    const auto* words = static_cast<const uint32_t*>(arg);
    switch (msgId) {
    case UI_MSG_GUILD_LEFT:
        if (m_mode == MODE_IN_GUILD) {
            // The old children go first, as the new set uses the code GR_BTN_EXIT again. The
            // message is unregistered because BuildRegister registers it anew, and the mode is
            // reset because BuildRegister asserts on it.
            FrameDestroyChildren(m_frameId);
            FrameUnregisterMsg(m_frameId, UI_MSG_GUILD_LEFT);
            m_mode = MODE_UNINITIALIZED;
            BuildRegister();
            // The new children have no rectangles until the layout runs again.
            FrameInvalidateLayout(m_frameId);
        }
        return true;
    case UI_MSG_GUILD_JOINED:
        if (m_mode == MODE_REGISTER)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return true;
    case ITEM_EVENT_GOLD:
        UpdateButton();
        return true;
    case UI_MSG_CHAR_VENDOR_RESULT: {
        // Answers to another service, or ones that arrive with no request pending, are consumed
        // without effect.
        if (!words || words[0] != m_service || !Issued())
            return true;
        m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
        UpdateButton();
        const uint32_t textId = VnTransactionErrorText(m_service, words[1]);
        // The answer holds no name, so it is read back from the form, which still shows what was
        // typed.
        const std::u16string name = TypedName();
        const std::u16string text =
            words[1] == ERROR_NAME_TAKEN
                ? TextEncodeParams(textId, TEXT_PARAM_STR1, name.c_str(), 0u)
                : TextEncode(textId);
        // A second failure replaces the first dialog, so two children never share the code
        // GR_DIALOG.
        if (const uint32_t old = Child(GR_DIALOG))
            FrameDestroy(old);
        UiErrorShowText(m_frameId, GR_DIALOG, text.c_str(), false, false);
        return true;
    }
    case UI_MSG_CHAR_VENDOR_CLOSE:
        // The close message is the answer to a request that went through, so the page asks its
        // parent to close instead of showing a text.
        if (!words || words[0] != m_service || !Issued())
            return true;
        m_flags &= ~VN_PAGE_FLAG_TRANSACTION_ISSUED;
        FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return true;
    default:
        return false;
    }
}

void CVnGuildRegisterPage::OnChildNotify(const FrameNotifyMsg* msg) {
    switch (msg->childCode) {
    case GR_BTN_REGISTER:
        // A click reported by a disabled button is dropped here; Register makes no checks of its
        // own.
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK && FrameIsEnabled(msg->frameId))
            Register();
        return;
    case GR_BTN_EXIT:
        if (msg->notifyId == CTL_BTN_NOTIFY_CLICK)
            FrameNotify(m_frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
        return;
    case GR_FORM:
        if (msg->notifyId == VN_GUILD_REGISTER_FORM_NOTIFY_CHANGED)
            UpdateButton();
        return;
    default:
        return;
    }
}

// Serves both modes by skipping children that do not exist. The y axis starts at the bottom edge.
void CVnGuildRegisterPage::OnLayout(const FrameLayoutMsg* msg) {
    const float width = msg->clientWidth;
    const float height = msg->clientHeight;
    if (width <= 0 || height <= 0)
        return;
    if (const uint32_t text = Child(GR_IN_GUILD)) {
        const FramePoint size = FrameMeasure(text, {width, height});
        FrameSetRect(text, {0, height - size.y}, size);
    }
    float right = width;
    float bottom = 0;
    // Placed from the right edge inwards, exit first. Example: in a width of 400, an exit button
    // measuring 80 is widened to 100 and sits at x 300; a register button measuring 120 keeps its
    // width and sits at x 180.
    for (uint32_t code : {GR_BTN_EXIT, GR_BTN_REGISTER}) {
        const uint32_t button = Child(code);
        if (!button)
            continue;
        const FramePoint size = FrameMeasure(button, {width, height});
        const float w = std::max(GUILD_REGISTER_BUTTON_WIDTH, size.x);
        right -= w;
        FrameSetRect(button, {right, 0}, {w, size.y});
        bottom = std::max(bottom, size.y);
    }
    // Right-aligned just above the button row; bottom is the height of the taller button, or 0
    // without buttons.
    if (const uint32_t gold = Child(GR_GOLD)) {
        const FramePoint size = FrameMeasure(gold, {width, height - bottom});
        FrameSetRect(gold, {width - size.x, bottom}, size);
    }
    // The form gets the full width above the buttons. The clamp keeps its height from going
    // negative when the page is lower than the button row.
    if (const uint32_t form = Child(GR_FORM))
        FrameSetRect(form, {0, bottom}, {width, std::max(0.0f, height - bottom)});
}

} // namespace

uint32_t VnGuildRegisterFormProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildRegisterForm>(hdr, arg, out);
}

// The create parameter must point to a VnTabDesc of the guild register kind; OnCreate asserts on
// both.
uint32_t VnGuildRegisterProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return VnPageProc<CVnGuildRegisterPage>(hdr, arg, out);
}
