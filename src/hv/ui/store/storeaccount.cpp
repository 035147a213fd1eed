// The password and its repetition must match exactly: a password the player did not type the
// same way twice never reaches a new account.
#include "hv/ui/store/storeaccount.h"

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <string>

#include "base/crypt/crypt.h"
#include "base/rtl/str.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlint.h"
#include "engine/text/textapi.h"
#include "hv/const/consttime.h"
#include "hv/ui/controls/uictlapi.h"
#include "hv/ui/controls/uictlinstance.h"
#include "hv/ui/store/storecheckout.h"
#include "hv/ui/store/storeint.h"
#include "hv/ui/store/storerequest.h"
#include "net/gamelib/gmapi.h"

namespace {

// Runs three pages that collect a store login or the data for a new account. Each frame procedure
// answers the base query and the page messages itself and hands everything else to its page object
// through UiCtlInstanceProc. On the two creation pages a child's change notification reruns the
// matching rule, Check stores the result as a bit in the page's mask, and Report updates the error
// lines and tells the parent whether the page is complete. The account choice page has no mask and
// judges only whether both its fields hold text. The write messages copy the fields into the
// caller's buffer without testing them again, so completeness has to be known before they are
// sent.
constexpr uint32_t LABEL_GREY = 0xFFA0A0A0, LABEL_PLAIN = 0xFFF0F0F0;
constexpr uint32_t CHOICE_STYLE = 0x40300, FIELD_FRAME_STYLE = 0x302;
constexpr uint32_t EDIT_PASSWORD = CTL_EDIT_STYLE_PASSWORD, EDIT_FIELD = 0x20000;
constexpr uint32_t EDIT_NAME = 0x802000, EDIT_SECRET = 0x1400000;
constexpr uint32_t NOTIFY_CHECKED = 7, NOTIFY_CHANGED = 6;
constexpr uint32_t TEXT_LINK = 34850, TEXT_EXISTING = 34852, TEXT_NEW = 34851;
constexpr uint32_t TEXT_LOGIN_NAME = 34877, TEXT_PASSWORD = 172;
const StoreArtPicture LINK_PICTURE = {200561, {256, 128}, {256, 128}};
constexpr uint32_t LOGIN_NAME_CHARS = 35, LOGIN_PASSWORD_CHARS = 15;
constexpr uint32_t TEXT_NUMBER = 4;
constexpr uint32_t FIRST_BIRTH_YEAR = 1900, MIN_AGE = 13;
constexpr unsigned PHONE_MIN_DIGITS = 9, EMAIL_CHARS = 64;

// Knows only the ASCII letters. An accented letter therefore cannot start a login name or
// password, yet later in a password it counts as the required non-letter.
bool IsLetter(char16_t c) {
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z');
}

// Each unmet condition's error line shows its mark, then the page tells whether all are met.
void Report(uint32_t frameId, uint32_t mask, uint32_t all, uint32_t firstError,
            const uint32_t* order, unsigned count) {
    // Line i belongs to order[i], so the child codes from firstError on must follow the order of
    // that array. A line that does not exist is skipped, and the completeness notification still
    // goes out.
    for (unsigned i = 0; i < count; ++i) {
        if (const uint32_t line = FrameGetChild(frameId, firstError + i))
            FrameSendMsg(line, STORE_ERROR_LINE_MSG_SET, Value(mask & order[i] ? 0 : 1), nullptr);
    }
    FrameNotify(frameId, STORE_ACCOUNT_NOTIFY_COMPLETE, mask == all ? 1 : 0, 0);
}

// Turns the given bits on or off and reports only when the mask really changes, so further typing
// in a field that already meets its condition sends nothing. With a mask of 3, meeting condition 4
// gives 7 and a report; meeting it again leaves 7 and stays quiet.
void Check(uint32_t frameId, uint32_t* mask, uint32_t bits, bool met, uint32_t all,
           uint32_t firstError, const uint32_t* order, unsigned count) {
    const uint32_t before = *mask;
    *mask = met ? (*mask | bits) : (*mask & ~bits);
    if (*mask != before)
        Report(frameId, *mask, all, firstError, order, count);
}

// The text id travels as the address of this function's own parameter, which is gone once the
// function returns, so the error line has to read it while it is being created.
uint32_t CreateErrorLine(uint32_t parent, uint32_t code, uint32_t textId) {
    return FrameCreate(parent, FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE, code,
                       StoreErrorLineProc, reinterpret_cast<uintptr_t>(&textId), nullptr);
}

// A box of 0, meaning no such child, is ignored, which lets callers pass the result of a creation
// or child lookup straight in.
void Label(uint32_t box, uint32_t colour) {
    if (box)
        FrameSendMsg(box, UI_LABELEDIT_MSG_LABEL_COLOR, &colour, nullptr);
}

// A frame of the panel art that takes no mouse input (child 0 of each page).
void PanelArt(uint32_t parent) {
    // Created under child code 0, which is where PlaceRows looks for it. The pages' other children
    // use codes from 1 up, so the art does not collide with them.
    const uint32_t art = FrameCreate(parent, 0, 0, UiCtlFrameArtProc, 0, nullptr);
    FrameSetMouseFlags(art, 0, 0xFFFFFFFF);
}

// A page's arrangement: the panel art behind all of it, the rows inside a margin from the top.
void PlaceRows(uint32_t page, const FrameLayoutMsg* msg,
               std::initializer_list<std::initializer_list<uint32_t>> rows) {
    FrameSetRect(FrameGetChild(page, 0), {0, 0}, {msg->clientWidth, msg->clientHeight});
    // Half the font height serves as the margin on all four sides, so the arrangement grows with
    // the font: a height of 20 insets the rows by 10.
    const float g = FrameGetFontHeight(page) / 2;
    StoreRowPlacer placer = {page, {g, g, msg->clientWidth - g, msg->clientHeight - g}, g};
    for (const auto& row : rows)
        placer.Row(row);
}

// Lets the player pick an existing account or a new one. The pick stays in m_choice, and the login
// fields are enabled only for an existing account.
class LinkPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        PanelArt(m_frameId);
        StoreFormText(m_frameId, STORE_LINK_TEXT, 0x300, TextEncode(TEXT_LINK));
        FrameCreate(m_frameId, CHOICE_STYLE, STORE_LINK_EXISTING, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_EXISTING)), nullptr);
        FrameCreate(m_frameId, CHOICE_STYLE, STORE_LINK_NEW, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(TEXT_NEW)), nullptr);
        Label(StoreFormEdit(m_frameId, STORE_LINK_NAME, 0, LOGIN_NAME_CHARS, TEXT_LOGIN_NAME,
                            FIELD_FRAME_STYLE),
              LABEL_GREY);
        Label(StoreFormEdit(m_frameId, STORE_LINK_PASSWORD, EDIT_PASSWORD, LOGIN_PASSWORD_CHARS,
                            TEXT_PASSWORD, FIELD_FRAME_STYLE),
              LABEL_GREY);
        // The picture is handed over by address; LINK_PICTURE is a namespace constant that
        // outlives the frame, so the pointer stays valid as long as the child may want it.
        FrameCreate(m_frameId, 0, STORE_LINK_PICTURE, StorePictureProc,
                    reinterpret_cast<uintptr_t>(&LINK_PICTURE), nullptr);
        FrameRegisterMsg(m_frameId, STORE_MSG_LINK_REFRESH);
    }
    void OnLayout(const FrameLayoutMsg* msg) override {
        PlaceRows(m_frameId, msg,
                  {{STORE_LINK_TEXT},
                   {STORE_LINK_EXISTING},
                   {STORE_LINK_NAME},
                   {STORE_LINK_PASSWORD},
                   {STORE_LINK_NEW},
                   {STORE_LINK_PICTURE}});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        // Besides the choice itself, completeness is reported at once, because the fields may
        // still hold text from before a switch to the new account and no change notification would
        // follow for it.
        if (msg->childCode == STORE_LINK_EXISTING && msg->notifyId == NOTIFY_CHECKED) {
            m_choice = STORE_LINK_EXISTING;
            FrameNotify(m_frameId, STORE_LINK_NOTIFY_CHOSEN, 1, 0);
            FrameSetFocus(StoreFormEditOf(Child(STORE_LINK_NAME)));
            EnableFields(true);
            ReportFields();
        } else if (msg->childCode == STORE_LINK_NEW && msg->notifyId == NOTIFY_CHECKED) {
            // Only the choice is announced here. The fields keep their text but no longer matter,
            // so no completeness is sent for them.
            m_choice = STORE_LINK_NEW;
            FrameNotify(m_frameId, STORE_LINK_NOTIFY_CHOSEN, 0, 0);
            EnableFields(false);
        } else if ((msg->childCode == STORE_LINK_NAME || msg->childCode == STORE_LINK_PASSWORD) &&
                   msg->notifyId == NOTIFY_CHANGED) {
            ReportFields();
        }
    }
    // Handles the messages StoreLinkProc passes on. A refresh applies the enabled state and label
    // colours of the current choice again and does nothing while no choice is made; both emptying
    // messages clear the password and leave the name.
    void OnStoreMsg(uint32_t msgId, const void* arg) {
        if (msgId == STORE_MSG_LINK_REFRESH) {
            if (m_choice == STORE_LINK_NEW)
                EnableFields(false);
            else if (m_choice == STORE_LINK_EXISTING)
                EnableFields(true);
        } else if (msgId == STORE_LINK_MSG_CLEAR_PASSWORD || msgId == STORE_ACCOUNT_MSG_WIPE) {
            StoreFormEmpty(Child(STORE_LINK_PASSWORD));
        } else if (msgId == STORE_LINK_MSG_WRITE_LOGIN && arg) {
            // The message argument is declared const but is really the output buffer. The name
            // takes up to 35 characters and a terminator from position 0, the password up to 15
            // and a terminator from STORE_LOGIN_PASSWORD_AT, so the caller must provide room for
            // both parts.
            auto* buffer = static_cast<char16_t*>(const_cast<void*>(arg));
            StoreFormRead(Child(STORE_LINK_NAME), buffer, LOGIN_NAME_CHARS + 1);
            StoreFormRead(Child(STORE_LINK_PASSWORD), buffer + STORE_LOGIN_PASSWORD_AT,
                          LOGIN_PASSWORD_CHARS + 1);
        }
    }

private:
    void EnableFields(bool on) {
        for (uint32_t code : {STORE_LINK_NAME, STORE_LINK_PASSWORD}) {
            FrameEnable(Child(code), on ? 1 : 0);
            Label(Child(code), on ? LABEL_PLAIN : LABEL_GREY);
        }
        // Focus is dropped so that the keyboard does not stay with a field that was just disabled.
        if (!on)
            FrameSetFocus(0);
    }
    // Tests only that neither field is empty; whether the login is right is not decided here.
    // Unlike Check it keeps no earlier state, so a notification goes out on every call.
    void ReportFields() {
        const bool filled =
            StoreFormLength(Child(STORE_LINK_NAME)) && StoreFormLength(Child(STORE_LINK_PASSWORD));
        FrameNotify(m_frameId, STORE_ACCOUNT_NOTIFY_COMPLETE, filled ? 1 : 0, 0);
    }

    // Holds 0 until a button is checked, then STORE_LINK_EXISTING or STORE_LINK_NEW.
    uint32_t m_choice = 0;
};

// Entry i of this array, entry i of NEW_ERROR_TEXTS and child STORE_NEW_FIRST_ERROR + i belong
// together. The phone condition at index 3 thus shows text 41045 in child 26; reordering one array
// alone would put the wrong message beside a condition.
const uint32_t NEW_ORDER[] = {STORE_NEW_NAMES, STORE_NEW_AGE, STORE_NEW_ADDRESS, STORE_NEW_PHONE_OK,
                              STORE_NEW_EMAIL_OK};
const uint32_t NEW_ERROR_TEXTS[] = {41043, 44248, 41046, 41045, 41044};

// Collects the personal data. Five conditions live in m_mask; the two boxes are stored for the
// record but take no part in completeness.
class NewPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t f = m_frameId;
        PanelArt(f);
        // Both region lists get their sort function before StoreCountryListsFill adds entries to
        // them.
        const uint32_t countries = StoreFormDropList(f, STORE_NEW_COUNTRY, 0x300);
        CtlDropListSetSortFunc(countries, StoreCountryOrder);
        const uint32_t months = StoreFormDropList(f, STORE_NEW_MONTH, 0x300);
        for (uint32_t m = 1; m <= 12; ++m)
            CtlDropListAddItem(months, ConstMonthName(m, false), m);
        const uint32_t days = StoreFormDropList(f, STORE_NEW_DAY, 0x300);
        for (uint32_t d = 1; d <= 31; ++d)
            CtlDropListAddItem(days, TextEncodeParams(TEXT_NUMBER, TEXT_PARAM_NUM1, d, 0u), d);
        const uint32_t years = StoreFormDropList(f, STORE_NEW_YEAR, 0x300);
        uint32_t year = 0, month = 0, day = 0;
        StoreGetDate(&year, &month, &day);
        // The list ends with the last birth year that can reach the minimum age this year: in 2020
        // that is 2007, since 2007 + 13 = 2020. Someone born late in that year may still be 12, so
        // AgeOk tests the full date as well. The sum on the left avoids an unsigned wrap should
        // the current year be below 13.
        for (uint32_t y = FIRST_BIRTH_YEAR; y + MIN_AGE <= year; ++y) {
            char16_t digits[8];
            StrPrintf(digits, 8, u"%u", y);
            CtlDropListAddItem(
                years, TextEncodeParams(STORE_TEXT_LITERAL, TEXT_PARAM_STR1, digits, 0u), y);
        }
        for (uint32_t list : {months, days, years})
            CtlDropListSetSelection(list, 0);
        const uint32_t states = StoreFormDropList(f, STORE_NEW_STATE, 0x1301);
        CtlDropListSetSortFunc(states, StoreCountryOrder);
        StoreCountryListsFill(countries, states, 0, STORE_NO_ITEM);
        FrameCreate(f, 0x40000, STORE_NEW_FIRST_BOX, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(420)), nullptr);
        FrameCreate(f, 0x40000, STORE_NEW_SECOND_BOX, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(421)), nullptr);
        StoreFormEdit(f, STORE_NEW_NAME1, EDIT_FIELD, 28, 34867);
        StoreFormEdit(f, STORE_NEW_NAME2, EDIT_FIELD, 28, 34868);
        StoreFormEdit(f, STORE_NEW_ADDRESS1, EDIT_FIELD, 32, 34872);
        StoreFormEdit(f, STORE_NEW_ADDRESS2, EDIT_FIELD, 32, 1);
        StoreFormEdit(f, STORE_NEW_CITY, EDIT_FIELD, 28, 36095);
        StoreFormEdit(f, STORE_NEW_POSTAL, 0, 12, 34887);
        StoreFormEdit(f, STORE_NEW_OTHER_STATE, EDIT_FIELD, 32, 40399, 0x301);
        StoreFormEdit(f, STORE_NEW_PHONE, 0, 18, 34874);
        StoreFormEdit(f, STORE_NEW_EMAIL, 0, 50, 34876);
        const uint32_t labels[6][2] = {{0x8000, 36097}, {0x8000, 34871}, {0, 40398},
                                       {0, 34873},      {0x8000, 34875}, {0x8001, 36096}};
        // The six labels take codes 17 to 22. The last one must land on STORE_NEW_STATE_LABEL,
        // which ApplyRegion shows and hides, and the error lines follow from 23.
        for (uint32_t i = 0; i < 6; ++i)
            StoreFormText(f, 17 + i, labels[i][0], TextEncode(labels[i][1]));
        for (uint32_t i = 0; i < 5; ++i)
            CreateErrorLine(f, STORE_NEW_FIRST_ERROR + i, NEW_ERROR_TEXTS[i]);
        FrameRegisterMsg(f, FRAME_MSG_POSTED);
        FrameRegisterMsg(f, FRAME_MSG_FONT_SET);
        // The region comes first because AddressOk looks at whether the other-state field is
        // shown. Names, phone and email start as unmet, their fields being empty.
        ApplyRegion();
        m_mask = (AgeOk() ? uint32_t(STORE_NEW_AGE) : 0u) |
                 (AddressOk() ? uint32_t(STORE_NEW_ADDRESS) : 0u);
        // Called directly because Check stays silent when nothing changes; without this the error
        // lines and the parent would not be sure to get the starting state.
        Report(f, m_mask, STORE_NEW_ALL, STORE_NEW_FIRST_ERROR, NEW_ORDER, 5);
    }
    // Labels 17-21: country, birth date, personal data, required, contact.
    void OnLayout(const FrameLayoutMsg* msg) override {
        PlaceRows(m_frameId, msg,
                  {{19, 20},
                   {STORE_NEW_NAME1, STORE_NEW_NAME2},
                   {18, STORE_NEW_MONTH, STORE_NEW_DAY, STORE_NEW_YEAR},
                   {STORE_NEW_ADDRESS1, STORE_NEW_ADDRESS2},
                   {STORE_NEW_CITY, STORE_NEW_POSTAL},
                   {17, STORE_NEW_COUNTRY},
                   {STORE_NEW_STATE_LABEL, STORE_NEW_STATE, STORE_NEW_OTHER_STATE},
                   {21},
                   {STORE_NEW_PHONE, STORE_NEW_EMAIL},
                   {STORE_NEW_FIRST_BOX, STORE_NEW_SECOND_BOX},
                   {STORE_NEW_FIRST_ERROR, STORE_NEW_FIRST_ERROR + 1, STORE_NEW_FIRST_ERROR + 2},
                   {STORE_NEW_FIRST_ERROR + 3, STORE_NEW_FIRST_ERROR + 4}});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if ((msg->childCode == STORE_NEW_FIRST_BOX || msg->childCode == STORE_NEW_SECOND_BOX) &&
            (msg->notifyId == 7 || msg->notifyId == 8)) {
            // The boxes are handled before the test for NOTIFY_CHANGED, since checking and
            // unchecking arrive as notifications 7 and 8 and would be dropped by it.
            Box(msg->childCode, msg->notifyId == 7 ? 1 : 0);
            return;
        }
        if (msg->notifyId != NOTIFY_CHANGED)
            return;
        switch (msg->childCode) {
        case STORE_NEW_NAME1:
        case STORE_NEW_NAME2:
            Set(STORE_NEW_NAMES,
                StoreFormLength(Child(STORE_NEW_NAME1)) && StoreFormLength(Child(STORE_NEW_NAME2)));
            break;
        case STORE_NEW_MONTH:
        case STORE_NEW_DAY:
        case STORE_NEW_YEAR:
            Set(STORE_NEW_AGE, AgeOk());
            Set(STORE_NEW_ADDRESS, AddressOk());
            break;
        case STORE_NEW_COUNTRY:
        case STORE_NEW_STATE:
            // A new country or state can show or hide a required field, so visibility is updated
            // first; ApplyRegion then judges the address itself.
            ApplyRegion();
            break;
        case STORE_NEW_ADDRESS1:
        case STORE_NEW_ADDRESS2:
        case STORE_NEW_CITY:
        case STORE_NEW_POSTAL:
        case STORE_NEW_OTHER_STATE:
            Set(STORE_NEW_ADDRESS, AddressOk());
            break;
        case STORE_NEW_PHONE:
            Set(STORE_NEW_PHONE_OK, PhoneOk());
            break;
        case STORE_NEW_EMAIL:
            Set(STORE_NEW_EMAIL_OK, EmailOk());
            break;
        default:
            break;
        }
    }
    void OnEnable(uint32_t enabled) override {
        if (enabled)
            ApplyRegion();
    }
    void OnLanguageChange(const void*) override {
        // The current selections are passed back in so that refilling the lists keeps the player's
        // choice. Both are read before the call starts, while the lists still have their old
        // entries.
        StoreCountryListsFill(Child(STORE_NEW_COUNTRY), Child(STORE_NEW_STATE),
                              StoreListSelectedValue(Child(STORE_NEW_COUNTRY)),
                              StoreListSelectedValue(Child(STORE_NEW_STATE)));
        ApplyRegion();
    }
    // Copies the fields as they stand, without consulting m_mask. The sizes given to StoreFormRead
    // must match the arrays in the record.
    void Write(StoreAccountRecord* record) const {
        record->birthYear = StoreListSelectedValue(Child(STORE_NEW_YEAR));
        record->birthMonth = StoreListSelectedValue(Child(STORE_NEW_MONTH));
        record->birthDay = StoreListSelectedValue(Child(STORE_NEW_DAY));
        record->firstBox = m_firstBox;
        record->secondBox = m_secondBox;
        StoreFormRead(Child(STORE_NEW_NAME1), record->name1, 28);
        StoreFormRead(Child(STORE_NEW_NAME2), record->name2, 28);
        StoreFormRead(Child(STORE_NEW_ADDRESS1), record->address1, 32);
        StoreFormRead(Child(STORE_NEW_ADDRESS2), record->address2, 32);
        StoreFormRead(Child(STORE_NEW_CITY), record->city, 28);
        const char* country = StoreCountryCodeOf(StoreListSelectedValue(Child(STORE_NEW_COUNTRY)));
        Copy2(record->countryCode, country);
        record->empty[0] = 0;
        const bool us = country && std::strcmp(country, "US") == 0;
        // Outside the US, or with no country code at all, the state code is always "Ot"; the state
        // list is hidden then and its selection must not reach the record.
        Copy2(record->stateCode,
              us ? StoreStateCodeOf(StoreListSelectedValue(Child(STORE_NEW_STATE))) : "Ot");
        // While the field is hidden, otherState in the record is left untouched, so the caller has
        // to start with a cleared record. Text left in the field from an earlier choice is not
        // sent.
        if (FrameIsShown(Child(STORE_NEW_OTHER_STATE)))
            StoreFormRead(Child(STORE_NEW_OTHER_STATE), record->otherState, 32);
        StoreFormRead(Child(STORE_NEW_POSTAL), record->postalCode, 12);
        StoreFormRead(Child(STORE_NEW_PHONE), record->phone, 20);
        StoreFormRead(Child(STORE_NEW_EMAIL), record->email, 64);
    }
    void Box(uint32_t code, uint32_t checked) {
        (code == STORE_NEW_FIRST_BOX ? m_firstBox : m_secondBox) = checked;
    }
    uint32_t Mask() const { return m_mask; }

private:
    // Widens a two-letter code and always terminates it. A null or empty code gives an empty
    // string, and testing code[0] first keeps the read of code[1] within the string.
    static void Copy2(char16_t out[3], const char* code) {
        out[0] = code && code[0] ? char16_t(code[0]) : 0;
        out[1] = code && code[0] ? char16_t(code[1]) : 0;
        out[2] = 0;
    }
    // Ties Check to this page's mask, error lines and order, so that a rule's result cannot be
    // stored without being shown.
    void Set(uint32_t bit, bool met) {
        Check(m_frameId, &m_mask, bit, met, STORE_NEW_ALL, STORE_NEW_FIRST_ERROR, NEW_ORDER, 5);
    }
    bool AgeOk() const {
        return StoreOldEnough(StoreListSelectedValue(Child(STORE_NEW_YEAR)),
                              StoreListSelectedValue(Child(STORE_NEW_MONTH)),
                              StoreListSelectedValue(Child(STORE_NEW_DAY)));
    }
    // The second address line is optional. The other-state text is required only while its field
    // is shown, so the answer depends on ApplyRegion having set the visibility for the current
    // country and state.
    bool AddressOk() const {
        if (!StoreFormLength(Child(STORE_NEW_ADDRESS1)) ||
            !StoreFormLength(Child(STORE_NEW_CITY)) || !StoreFormLength(Child(STORE_NEW_POSTAL)))
            return false;
        if (FrameIsShown(Child(STORE_NEW_OTHER_STATE)) &&
            !StoreFormLength(Child(STORE_NEW_OTHER_STATE)))
            return false;
        const uint32_t country = StoreListSelectedValue(Child(STORE_NEW_COUNTRY));
        // Both 0 and STORE_NO_ITEM count as no country chosen.
        return country != 0 && country != STORE_NO_ITEM;
    }
    // The field keeps only what a phone number holds; a cleaned text is written back once.
    bool PhoneOk() {
        // The text is cleaned in a local copy and written back only if something was removed.
        // Should the write raise another change notification, that pass finds nothing left to
        // remove and so ends. Digits are counted in the cleaned copy: "555-0100" has 7 and falls
        // short of the 9 needed.
        const uint32_t edit = StoreFormEditOf(Child(STORE_NEW_PHONE));
        char16_t phone[20] = {};
        if (edit)
            CtlEditGetText(edit, 20, phone);
        if (StorePhoneClean(phone) && edit)
            CtlEditSetText(edit, phone);
        return StorePhoneDigits(phone) >= PHONE_MIN_DIGITS;
    }
    bool EmailOk() const {
        char16_t email[EMAIL_CHARS] = {}, tested[EMAIL_CHARS] = {};
        StoreFormRead(Child(STORE_NEW_EMAIL), email, EMAIL_CHARS);
        // An empty field fails before the validator is asked. Only the validator's return value
        // matters here, with 0 meaning accepted; what it leaves in the other buffer is not used.
        return email[0] && GmNameValidateEmail(tested, email, EMAIL_CHARS, 0) == 0;
    }
    // Fits the state fields to the chosen country: the list and its label appear for the US, and
    // the free text field only when the US state chosen is "Ot". Picking that entry makes the
    // address incomplete until the text is filled in.
    void ApplyRegion() {
        const char* country = StoreCountryCodeOf(StoreListSelectedValue(Child(STORE_NEW_COUNTRY)));
        const char* state = StoreStateCodeOf(StoreListSelectedValue(Child(STORE_NEW_STATE)));
        const bool us = country && std::strcmp(country, "US") == 0;
        FrameShow(Child(STORE_NEW_STATE), us ? 1 : 0);
        FrameShow(Child(STORE_NEW_STATE_LABEL), us ? 1 : 0);
        FrameShow(Child(STORE_NEW_OTHER_STATE), us && state && std::strcmp(state, "Ot") == 0);
        FrameInvalidateLayout(m_frameId);
        // Has to follow the FrameShow calls, because AddressOk demands the other-state text
        // according to its visibility.
        Set(STORE_NEW_ADDRESS, AddressOk());
    }

    // The conditions met at present. After creation it changes only through Set, which keeps the
    // error lines in step with it.
    uint32_t m_mask = 0;
    uint32_t m_firstBox = 0;
    uint32_t m_secondBox = 0;
};

// Matches, index by index, the texts in LoginPage::OnCreate and the children from
// STORE_LOGIN_FIRST_ERROR on.
const uint32_t LOGIN_ORDER[] = {STORE_LOGIN_NAME_OK, STORE_LOGIN_PASSWORD_OK,
                                STORE_LOGIN_QUESTION_OK};

// Collects the login name, password, and secret question with its answer for a new account. Its
// three conditions start unmet, as all the fields are empty.
class LoginPage : public UiCtlInstance {
public:
    void OnCreate(const FrameCreateMsg*) override {
        const uint32_t f = m_frameId;
        PanelArt(f);
        FrameCreate(f, 0x8300, STORE_LOGIN_BOX, UiCtlBtnProc,
                    reinterpret_cast<uintptr_t>(TextEncode(40397)), nullptr);
        StoreFormEdit(f, STORE_LOGIN_NAME, EDIT_NAME, 12, 34877);
        StoreFormEdit(f, STORE_LOGIN_PASSWORD, EDIT_SECRET, 13, 34878);
        StoreFormEdit(f, STORE_LOGIN_REPEAT, EDIT_SECRET, 13, 36098);
        StoreFormEdit(f, STORE_LOGIN_QUESTION, EDIT_FIELD, 256, 34869);
        StoreFormEdit(f, STORE_LOGIN_ANSWER, EDIT_FIELD, 32, 34870);
        const uint32_t labels[4][2] = {{0x8000, 40396}, {0, 34873}, {0, 40395}, {0, 40394}};
        // These labels take codes 7 to 10, between the answer field at 6 and the first error line
        // at 11.
        for (uint32_t i = 0; i < 4; ++i)
            StoreFormText(f, 7 + i, labels[i][0], TextEncode(labels[i][1]));
        const uint32_t texts[3] = {36300, 36301, 36302};
        for (uint32_t i = 0; i < 3; ++i)
            CreateErrorLine(f, STORE_LOGIN_FIRST_ERROR + i, texts[i]);
        FrameRegisterMsg(f, FRAME_MSG_POSTED);
        Report(f, m_mask, STORE_LOGIN_ALL, STORE_LOGIN_FIRST_ERROR, LOGIN_ORDER, 3);
    }
    // Labels 7-10: the option box's, required, login data, the question's.
    void OnLayout(const FrameLayoutMsg* msg) override {
        PlaceRows(m_frameId, msg,
                  {{9},
                   {8},
                   {STORE_LOGIN_NAME},
                   {STORE_LOGIN_PASSWORD},
                   {STORE_LOGIN_REPEAT},
                   {10},
                   {STORE_LOGIN_QUESTION},
                   {STORE_LOGIN_ANSWER},
                   {STORE_LOGIN_BOX, 7},
                   {STORE_LOGIN_FIRST_ERROR},
                   {STORE_LOGIN_FIRST_ERROR + 1},
                   {STORE_LOGIN_FIRST_ERROR + 2}});
    }
    void OnChildNotify(const FrameNotifyMsg* msg) override {
        if (msg->childCode == STORE_LOGIN_BOX && (msg->notifyId == 7 || msg->notifyId == 8)) {
            m_box = msg->notifyId == 7 ? 1 : 0;
            return;
        }
        if (msg->notifyId != NOTIFY_CHANGED)
            return;
        switch (msg->childCode) {
        case STORE_LOGIN_NAME: {
            char16_t name[16] = {};
            StoreFormRead(Child(STORE_LOGIN_NAME), name, 16);
            Set(STORE_LOGIN_NAME_OK, StoreLoginNameValid(name));
            break;
        }
        // Editing either field tests the pair again, so changing the password after repeating it
        // withdraws the condition until the two agree.
        case STORE_LOGIN_PASSWORD:
        case STORE_LOGIN_REPEAT: {
            char16_t password[17] = {}, repeated[17] = {};
            StoreFormRead(Child(STORE_LOGIN_PASSWORD), password, 17);
            StoreFormRead(Child(STORE_LOGIN_REPEAT), repeated, 17);
            Set(STORE_LOGIN_PASSWORD_OK, StorePasswordValid(password, repeated));
            // The plain text copies on the stack are wiped right after the test, so they do not
            // linger in memory after each keystroke.
            CryptWipe(password, sizeof(password));
            CryptWipe(repeated, sizeof(repeated));
            break;
        }
        case STORE_LOGIN_QUESTION:
        case STORE_LOGIN_ANSWER:
            // The question needs at least 3 characters and the answer at least 1. Both fields feed
            // one condition, so a change in either tests both.
            Set(STORE_LOGIN_QUESTION_OK, StoreFormLength(Child(STORE_LOGIN_QUESTION)) >= 3 &&
                                             StoreFormLength(Child(STORE_LOGIN_ANSWER)) > 0);
            break;
        default:
            break;
        }
    }
    // The repetition is not copied; that it matches is known only from STORE_LOGIN_PASSWORD_OK.
    // The record then holds the password in plain text, and clearing it is up to the caller.
    void Write(StoreAccountRecord* record) const {
        StoreFormRead(Child(STORE_LOGIN_NAME), record->loginName, 36);
        StoreFormRead(Child(STORE_LOGIN_PASSWORD), record->password, 16);
        StoreFormRead(Child(STORE_LOGIN_QUESTION), record->question, 256);
        StoreFormRead(Child(STORE_LOGIN_ANSWER), record->answer, 32);
        // NewPage::Write stores into the same member, so when one record goes to both pages, the
        // page written last decides its value.
        record->secondBox = m_box;
    }
    // Empties the password, its repetition and the answer, while the login name and the question
    // stay in their fields.
    void Wipe() {
        for (uint32_t code : {STORE_LOGIN_PASSWORD, STORE_LOGIN_REPEAT, STORE_LOGIN_ANSWER})
            StoreFormEmpty(Child(code));
    }

private:
    void Set(uint32_t bits, bool met) {
        Check(m_frameId, &m_mask, bits, met, STORE_LOGIN_ALL, STORE_LOGIN_FIRST_ERROR, LOGIN_ORDER,
              3);
    }

    uint32_t m_mask = 0;
    uint32_t m_box = 0;
};

// Sets the dialog procedure as the base and adds the page's style bits to those already in the
// query, leaving the others as they are.
uint32_t PageQuery(const void* arg, uint32_t styles) {
    const auto* query = static_cast<const FrameBaseQueryMsg*>(arg);
    *query->baseProc = CtlDefDlgProc;
    *query->styles |= styles;
    return 0;
}

} // namespace

// Asks for at least 5 characters starting with an ASCII letter and does not look at the rest:
// "a1234" passes, while "abcd" is too short and "1abcd" starts with a digit. Null is refused.
bool StoreLoginNameValid(const char16_t* name) {
    return name && StrLen(name) >= 5 && IsLetter(name[0]);
}

// Needs two matching entries of at least 8 characters that start with a letter and have a
// non-letter after it. "abcdefg1" passes at its last character, "abcdefgh" runs through the loop
// and fails, and "1abcdefg" fails on its first character.
bool StorePasswordValid(const char16_t* password, const char16_t* repeated) {
    if (!password || !repeated || StrCmp(password, repeated, 16) != 0)
        return false;
    const uint32_t length = StrLen(password);
    if (length < 8 || !IsLetter(password[0]))
        return false;
    for (uint32_t i = 1; i < length && i < 16; ++i) {
        if (!IsLetter(password[i]))
            return true;
    }
    return false;
}

bool StoreOldEnough(uint32_t year, uint32_t month, uint32_t day) {
    uint32_t todayYear = 0, todayMonth = 0, todayDay = 0;
    StoreGetDate(&todayYear, &todayMonth, &todayDay);
    // These cases must leave before the subtraction: STORE_NO_ITEM is no date, and a year after
    // the current one would wrap to a huge unsigned age and pass.
    if (year == STORE_NO_ITEM || month == STORE_NO_ITEM || day == STORE_NO_ITEM || year > todayYear)
        return false;
    uint32_t age = todayYear - year;
    // A birthday still to come this year takes one year off. On 10 May 2020, a birth date of 10
    // May 2007 gives 13 and passes, while 11 May 2007 gives 12 and fails. For a birth in the
    // current year the age stays 0, since 0 - 1 would wrap and pass.
    if (todayMonth < month || (todayMonth == month && todayDay < day))
        age = age ? age - 1 : 0;
    return age >= MIN_AGE;
}

// Works in place: the write position never gets ahead of the read position, so no unread character
// is overwritten. "12#3" becomes "123" and returns true; a text with nothing to remove stays the
// same and returns false. The pointer must not be null.
bool StorePhoneClean(char16_t* phone) {
    static const char16_t KEPT[] = u" ()+-/X\\x";
    char16_t* out = phone;
    bool changed = false;
    for (const char16_t* in = phone; *in; ++in) {
        // The length passed to find leaves out the terminator of KEPT; the division by 2 is the
        // size of a char16_t.
        const bool kept = (*in >= u'0' && *in <= u'9') ||
                          std::char_traits<char16_t>::find(KEPT, sizeof(KEPT) / 2 - 1, *in);
        if (kept)
            *out++ = *in;
        else
            changed = true;
    }
    *out = 0;
    return changed;
}

// Counts the digits 0 to 9 only, so brackets, signs and blanks do not help reach the minimum. Null
// gives 0.
unsigned StorePhoneDigits(const char16_t* phone) {
    unsigned digits = 0;
    for (; phone && *phone; ++phone)
        digits += *phone >= u'0' && *phone <= u'9';
    return digits;
}

uint32_t StoreLinkProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return PageQuery(arg, 0);
    // The clear message shares the value 70 with STORE_ACCOUNT_MSG_WRITE, so a record write sent
    // to this page would empty its password field. Write messages must therefore go only to the
    // two creation pages.
    case STORE_LINK_MSG_CLEAR_PASSWORD:
    case STORE_LINK_MSG_WRITE_LOGIN:
    case STORE_ACCOUNT_MSG_WIPE:
    case STORE_MSG_LINK_REFRESH:
        // Without a page object behind the frame the message is dropped and still counts as
        // handled.
        if (LinkPage* page = StoreInstanceOf<LinkPage>(hdr))
            page->OnStoreMsg(hdr->msgId, arg);
        return 0;
    }
    return UiCtlInstanceProc<LinkPage>(hdr, arg, out);
}

uint32_t StoreCreateNewProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return PageQuery(arg, 0x1000);
    case STORE_ACCOUNT_MSG_WRITE:
        // The record comes in through the const message argument and is filled in place; a null
        // argument writes nothing.
        if (NewPage* page = StoreInstanceOf<NewPage>(hdr); page && arg)
            page->Write(static_cast<StoreAccountRecord*>(const_cast<void*>(arg)));
        return 0;
    // Accepted without effect, because this page holds neither passwords nor the answer. The
    // personal data stays in its fields.
    case STORE_ACCOUNT_MSG_WIPE:
        return 0;
    }
    return UiCtlInstanceProc<NewPage>(hdr, arg, out);
}

uint32_t StoreCreateLoginProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    switch (hdr->msgId) {
    case FRAME_MSG_BASE_QUERY:
        return PageQuery(arg, 0x1000);
    case STORE_ACCOUNT_MSG_WRITE:
        if (LoginPage* page = StoreInstanceOf<LoginPage>(hdr); page && arg)
            page->Write(static_cast<StoreAccountRecord*>(const_cast<void*>(arg)));
        return 0;
    case STORE_ACCOUNT_MSG_WIPE:
        // Calls LoginPage::Wipe directly, so the secrets are out of the fields when the message
        // returns.
        if (LoginPage* page = StoreInstanceOf<LoginPage>(hdr))
            page->Wipe();
        return 0;
    }
    return UiCtlInstanceProc<LoginPage>(hdr, arg, out);
}
