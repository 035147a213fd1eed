// The store offer panel of the character select screen: a picture of the offered product, a
// title, a subtitle and one button. The server's offer flags choose it; without them the
// panel picks an offer from its table and the account's content rights. A click anywhere
// raises notification 6 and the screen opens the store's web page.
#include <cstdint>

#include "base/file/fileapi.h"
#include "engine/controls/ctlapi.h"
#include "engine/controls/ctlinstance.h"
#include "engine/text/textapi.h"
#include "hv/const/conststore.h"
#include "hv/net/cli/netcli.h"
#include "hv/ui/char/uichapi.h"
#include "hv/ui/controls/uictlapi.h"

namespace {

// Child codes of the panel. Layout and text changes look the children up by these, so the order of
// creation does not matter.
enum OfferChild : uint32_t {
    C_BUTTON = 0,
    C_TITLE = 1,
    C_SUBTITLE = 2,
};

// Stands for no flags received yet, which differs from flags of 0. While it is set the panel
// neither measures nor paints; with 0 it shows the offer picked from the account.
constexpr uint32_t FLAGS_NONE = 0xFFFFFFFF;
constexpr uint32_t CLICKED = 6;
constexpr uint32_t TEXT_EMPTY = 1;
constexpr uint32_t TEXT_STORE_ITEM = 81805;
constexpr uint32_t TEXT_ANY_OFFER = 33141;
constexpr uint32_t TEXT_STYLE_TITLE = 9;
constexpr uint32_t TEXT_STYLE_SUBTITLE = 7;
constexpr uint32_t TEXT_FLAGS = 8;
constexpr uint32_t WHITE = 0xFFFFFFFF;
constexpr uint32_t TEXT_CHILD_STYLE =
    FRAME_STYLE_PARENT_LAYOUT | FRAME_STYLE_PARENT_SIZE | CTLTEXT_STYLE_CENTER;
constexpr uint32_t BUTTON_STYLE = 0x220100;
constexpr uint32_t BUTTON_TEXT = 60;
constexpr uint32_t BUTTON_CLASS_WIDE = 2;
constexpr uint32_t PLACE_CENTRED = 259;
constexpr uint32_t PLACE_STACKED = 274;
// Operation 18 belongs to passes and programs, which a one-layer art material does not have:
// the art takes the texture operation the other panels' art uses.
constexpr uint32_t PICTURE_OP = 7;
constexpr uint32_t PICTURE_LAYER_FLAGS = 1;
constexpr uint32_t PICTURE_LAYER = 7;
// The bit lies within the low 32 bits, which are all that the flag functions receive of the second
// set.
constexpr uint64_t SECOND_SET_STORE = 0x20000; // of the second content set's low word

// The offer table: the first row that applies gives the offer.
struct Exclusion {
    // Rules a row out when the account has at least this many of the product: {91, 2} still lets
    // through an account with one. Product 0 marks an unused entry.
    uint32_t product;
    uint32_t minimum;
};
// Conditions that must all hold for the offer. m1 and m2 each need at least one of their bits
// present in contentA and contentB, m3 and m4 at least one of theirs missing from them. A zero
// mask or product sets no condition.
struct OfferRow {
    uint32_t offer;
    uint64_t m1, m2, m3, m4;
    uint32_t product;
    Exclusion exclusions[4];
};
// Row order is priority, and rows with the same offer are alternatives. With contentA 0x1 and
// contentB 0, the row for 31 fails because bit 0x1 is present, and 14 is picked because 0x4 is
// missing. With contentA 0x7 the rows for 31, 14 and 7 all fail, and 17 is picked because 0x20000
// is missing from contentB.
constexpr OfferRow OFFERS[] = {
    {31, 0, 0, 0x1, 0x3F80, 0, {}},
    {14, 0, 0, 0x4, 0, 0, {}},
    {7, 0, 0, 0x2, 0, 0, {}},
    {17, 0x1, 0, 0, 0x20000, 0, {}},
    {17, 0x2, 0, 0, 0x20000, 0, {}},
    {17, 0x4, 0, 0, 0x20000, 0, {}},
    {87, 0x1, 0, 0, 0, 0, {{91, 2}}},
    {87, 0x2, 0, 0, 0, 0, {{91, 2}}},
    {87, 0x4, 0, 0, 0, 0, {{91, 2}}},
    {61, 0x1, 0, 0, 0, 0, {{90, 2}}},
    {61, 0x2, 0, 0, 0, 0, {{90, 2}}},
    {61, 0x4, 0, 0, 0, 0, {{90, 2}}},
    {58, 0x1, 0, 0, 0, 0, {{91, 2}}},
    {58, 0x2, 0, 0, 0, 0, {{91, 2}}},
    {58, 0x4, 0, 0, 0, 0, {{91, 2}}},
    {62, 0x1, 0, 0, 0, 0, {{93, 1}}},
    {62, 0x2, 0, 0, 0, 0, {{93, 1}}},
    {62, 0x4, 0, 0, 0, 0, {{93, 1}}},
    {19, 0x1, 0, 0, 0, 0, {{1, 5}}},
    {19, 0x2, 0, 0, 0, 0, {{1, 5}}},
    {19, 0x4, 0, 0, 0, 0, {{1, 5}}},
    {56, 0x1, 0, 0, 0x200000000, 0, {}},
    {56, 0x2, 0, 0, 0x200000000, 0, {}},
    {56, 0x4, 0, 0, 0x200000000, 0, {}},
    {49, 0x1, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {49, 0x2, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {49, 0x4, 0, 0, 0, 0, {{28, 1}, {15, 1}, {17, 1}, {18, 1}}},
    {50, 0x1, 0, 0, 0, 0, {{29, 1}, {15, 1}}},
    {50, 0, 0, 0, 0, 27, {{29, 1}, {15, 1}}},
    {51, 0x2, 0, 0, 0, 0, {{30, 1}, {17, 1}}},
    {51, 0, 0, 0, 0, 27, {{30, 1}, {17, 1}}},
    {52, 0x4, 0, 0, 0, 0, {{31, 1}, {18, 1}}},
    {52, 0, 0, 0, 0, 27, {{31, 1}, {18, 1}}},
    {53, 0, 0x20000, 0, 0, 0, {{32, 1}}},
    {53, 0, 0, 0, 0, 27, {{32, 1}}},
};

bool Applies(const OfferRow& row, const UiCharOfferAccount& account) {
    if (row.m1 && !(row.m1 & account.contentA))
        return false;
    if (row.m2 && !(row.m2 & account.contentB))
        return false;
    // The complement turns the test round: the row passes if any bit of the mask is missing. A
    // mask of 0x3F80 fails only when the account has all seven of its bits.
    if (row.m3 && !(row.m3 & ~account.contentA))
        return false;
    if (row.m4 && !(row.m4 & ~account.contentB))
        return false;
    if (row.product && !account.productCount(row.product))
        return false;
    for (const Exclusion& exclusion : row.exclusions) {
        if (exclusion.product && account.productCount(exclusion.product) >= exclusion.minimum)
            return false;
    }
    return true;
}

// Title and subtitle of an offer index; 0: none.
struct OfferTexts {
    // An inclusive range of offer indexes that share these texts.
    uint32_t first, last;
    uint32_t title, subtitle;
};
constexpr OfferTexts TEXTS[] = {
    {17, 17, 82399, 0},     {19, 19, 82394, 82397}, {31, 31, 82398, 0},     {49, 53, 82393, 82396},
    {56, 56, 82392, 82395}, {58, 58, 87710, 82396}, {61, 61, 87712, 82396}, {62, 62, 87711, 82396},
    {64, 66, 88927, 88925}, {68, 69, 89043, 0},     {71, 72, 90032, 0},     {87, 87, 82397, 94065},
    {90, 91, 96311, 0},     {93, 94, 97696, 0},
};

// The picture of an offer index: the art file and the margin cut off either side.
struct OfferPicture {
    uint32_t first, last;
    uint32_t file;
    float margin;
};
// Offers in no range here, UI_CHAROFFER_NONE among them, get PICTURE_ANY.
constexpr OfferPicture PICTURES[] = {
    {7, 7, 344374, 48},   {14, 14, 344376, 48}, {17, 17, 344378, 48}, {19, 19, 344382, 48},
    {31, 31, 344372, 48}, {49, 53, 344380, 48}, {56, 56, 344370, 48}, {58, 58, 350614, 48},
    {61, 61, 350610, 48}, {62, 62, 350612, 48}, {64, 66, 353692, 48}, {68, 69, 354845, 6},
    {71, 72, 357496, 6},  {74, 75, 361131, 6},  {83, 83, 365006, 6},  {87, 87, 369091, 6},
    {90, 91, 371690, 6},
};
// The range is unused here, as this row is reached only as the fallback and not by a search.
constexpr OfferPicture PICTURE_ANY = {0, 0, 344384, 20};

// The server's offer flags, classified by the first of them in the order the panel tests.
enum FlagRule : uint32_t {
    RULE_NONE,
    RULE_4,
    RULE_20,
    RULE_8,
    RULE_40,
    RULE_40000,
    RULE_100_ALONE, // 0x100 while the second set lacks the store bit
    RULE_80,
    RULE_80000,
    RULE_100,
    RULE_200,
    RULE_800,
    RULE_1000,
    RULE_2000,
    RULE_4000,
    RULE_8000,
    RULE_10000,
    RULE_20000,
};
// What one server flag shows. A row has either a picture of its own or an offer index through
// which the picture is found: flag 0x800 names offer 87 and so gets file 369091.
struct FlagRow {
    FlagRule rule;
    uint32_t flag;
    uint32_t title, subtitle; // for children 1 and 2
    uint32_t picture;         // 0: by the offer index below
    uint32_t offer;
};
// The first row whose flag is set wins, so the order matters. Flag 0x100 stands twice: flags 0x180
// give RULE_100_ALONE while the store bit is missing, but RULE_80 once it is present.
constexpr FlagRow FLAG_ROWS[] = {
    {RULE_4, 0x4, 78771, 78769, 347724, 0},
    {RULE_20, 0x20, 90032, TEXT_EMPTY, 357496, 0},
    {RULE_8, 0x8, 88095, TEXT_EMPTY, 350610, 0},
    {RULE_40, 0x40, 92292, TEXT_EMPTY, 361131, 0},
    {RULE_40000, 0x40000, 97696, TEXT_EMPTY, 373559, 0},
    {RULE_100_ALONE, 0x100, 92305, TEXT_EMPTY, 353692, 0},
    {RULE_80, 0x80, 92301, TEXT_EMPTY, 368342, 0},
    {RULE_80000, 0x80000, 97847, TEXT_EMPTY, 375814, 0},
    {RULE_100, 0x100, 92305, TEXT_EMPTY, 353692, 0},
    {RULE_200, 0x200, 93070, TEXT_EMPTY, 365006, 0},
    {RULE_800, 0x800, 94065, 88094, 0, 87},
    {RULE_1000, 0x1000, TEXT_EMPTY, 88094, 0, 68},
    {RULE_2000, 0x2000, 88093, 88094, 0, 61},
    {RULE_4000, 0x4000, 94707, 94706, 369579, 0},
    {RULE_8000, 0x8000, 94707, 94706, 369577, 0},
    {RULE_10000, 0x10000, 94707, 94706, 369573, 0},
    {RULE_20000, 0x20000, 96311, TEXT_EMPTY, 371690, 0},
};

const FlagRow* RowOf(uint32_t flags, uint32_t secondSetLow) {
    // FLAGS_NONE has every bit set and would match the first row, so it is sorted out before the
    // search.
    if (flags == FLAGS_NONE)
        return nullptr;
    for (const FlagRow& row : FLAG_ROWS) {
        if (!(flags & row.flag))
            continue;
        if (row.rule == RULE_100_ALONE && (secondSetLow & SECOND_SET_STORE))
            continue;
        return &row;
    }
    // Flags with no bit from the table, 0 included, leave the choice to the offer picked from the
    // account.
    return nullptr;
}

// Finds the first row whose inclusive range holds the offer, as 51 falls into 49 to 53, or null if
// there is none.
template <class Row, size_t N> const Row* ByOffer(const Row (&rows)[N], uint32_t offer) {
    for (const Row& row : rows) {
        if (offer >= row.first && offer <= row.last)
            return &row;
    }
    return nullptr;
}

// The account as the network client knows it. The product count is passed as a function, so it is
// asked only for the products that the rows name.
UiCharOfferAccount NetAccount() {
    return {NetCliGetAccountContent(false), NetCliGetAccountContentEx(false),
            NetCliGetProductCount};
}

// Returns a reference to the stored function pointer, so the same function serves to read and to
// set it. Null means the network client is used.
UiCharOfferAccount (*&Source())() {
    static UiCharOfferAccount (*s_source)() = nullptr;
    return s_source;
}

UiCharOfferAccount Account() {
    return Source() ? Source()() : NetAccount();
}

// The text is handed over through the address of a one-element local array, which is valid only
// during the FrameCreate call.
uint32_t MakeText(uint32_t parent, uint32_t code, const char16_t* coded) {
    const char16_t* text[1] = {coded};
    return FrameCreate(parent, TEXT_CHILD_STYLE, code, CtlTextProc,
                       reinterpret_cast<uintptr_t>(text), nullptr);
}

// Sets the text style, and for white texts also the control flags and colour. Other texts keep the
// control's own colour.
void Dress(uint32_t text, uint32_t textStyle, bool white) {
    FrameSetTextStyle(text, textStyle);
    if (!white)
        return;
    // The message argument carries the flags themselves in the pointer value, not the address of a
    // variable.
    FrameSendMsg(text, CTLTEXT_MSG_SET_FLAGS, reinterpret_cast<const void*>(uintptr_t(TEXT_FLAGS)),
                 nullptr);
    CtlTextSetColor(text, &WHITE);
}

// The panel control. It picks an offer from the account when created and shows it only after a
// flags message arrives, which may replace the texts, the picture and the offer. Measuring, layout
// and painting all work from m_offer, m_flags and the account's second set, so they agree with
// each other.
class UiCharOffer : public CtlInstance {
public:
    void OnCreate(uintptr_t) {
        m_offer = UiCharOfferPick(Account());
        // Offer 87 has its emphasis reversed: the first text gets the smaller style, and the
        // second gets the title style without white.
        const bool swapped = m_offer == 87;
        const UiCharOfferTexts texts = UiCharOfferTextsOf(m_offer);
        Dress(MakeText(m_frameId, C_TITLE, texts.title),
              swapped ? TEXT_STYLE_SUBTITLE : TEXT_STYLE_TITLE, true);
        Dress(MakeText(m_frameId, C_SUBTITLE, texts.subtitle),
              swapped ? TEXT_STYLE_TITLE : TEXT_STYLE_SUBTITLE, !swapped);
        const uint32_t button =
            FrameCreate(m_frameId, BUTTON_STYLE, C_BUTTON, UiCtlBtnProc,
                        reinterpret_cast<uintptr_t>(TextEncode(BUTTON_TEXT)), nullptr);
        FrameAddClass(button, UiCtlBtnProc, BUTTON_CLASS_WIDE);
    }
    bool OnMessage(const FrameMsgHdr* hdr, const void* arg, void*, uint32_t*) {
        switch (hdr->msgId) {
        case FRAME_MSG_PAINT:
            Paint(static_cast<const FramePaintMsg*>(arg));
            break;
        case FRAME_MSG_MOUSE_DOWN:
            // A press on the panel and a click on the button raise the same notification, so the
            // parent has one case to handle.
            if (static_cast<const FrameMouseMsg*>(arg)->button == 0)
                FrameNotify(m_frameId, CLICKED, 0, 0);
            break;
        case FRAME_MSG_CHILD_NOTIFY: {
            const FrameNotifyMsg* msg = static_cast<const FrameNotifyMsg*>(arg);
            if (msg->childCode == C_BUTTON && msg->notifyId == CLICKED)
                FrameNotify(m_frameId, CLICKED, 0, 0);
            break;
        }
        case UI_CHAROFFER_MSG_FLAGS:
            // The flags travel in the pointer value itself, so arg must not be dereferenced for
            // this message.
            SetFlags(uint32_t(reinterpret_cast<uintptr_t>(arg)));
            break;
        }
        return false;
    }
    bool OnLayout(const FrameLayoutMsg* msg);
    bool OnMeasure(const FrameMeasureMsg* msg) {
        // Before the flags arrive the desired size is left as the caller set it.
        if (m_flags == FLAGS_NONE)
            return true;
        *msg->desired = UiCharOfferSize(m_offer, m_flags, SecondSetLow());
        return true;
    }

private:
    // Reads the account anew on each call, so a change in its rights can change which flag row
    // applies.
    static uint32_t SecondSetLow() { return uint32_t(Account().contentB); }
    // Stores the flags and takes over what their row says. Without a matching row the offer and
    // the texts from creation remain.
    void SetFlags(uint32_t flags) {
        m_flags = flags;
        const FlagRow* row = RowOf(flags, SecondSetLow());
        if (row && row->offer)
            m_offer = row->offer;
        if (row) {
            CtlTextSetText(FrameGetChild(m_frameId, C_TITLE), TextEncode(row->title));
            CtlTextSetText(FrameGetChild(m_frameId, C_SUBTITLE), TextEncode(row->subtitle));
        }
        FrameInvalidate(m_frameId);
        // The flags affect size and placement as well as the picture, so repainting alone would
        // not be enough.
        FrameInvalidateLayout(m_frameId);
    }
    void Paint(const FramePaintMsg* paint) const {
        // The picture belongs to the lowest paint layer only; the other layers and the time before
        // the flags add nothing.
        if (!(paint->layers & 1) || m_flags == FLAGS_NONE)
            return;
        const UiCharOfferPicture picture = UiCharOfferPictureOf(m_offer, m_flags, SecondSetLow());
        char16_t path[FILE_ID_PATH_CHARS];
        FileIdToPath(picture.file, path);
        FrameAddArt(m_frameId, &paint->frame, path, picture.artSize, picture.origin, picture.size,
                    PICTURE_OP, PICTURE_LAYER_FLAGS, PICTURE_LAYER, nullptr);
    }

    uint32_t m_offer = UI_CHAROFFER_NONE;
    uint32_t m_flags = FLAGS_NONE;
};

bool UiCharOffer::OnLayout(const FrameLayoutMsg* msg) {
    FrameRectF margins = {0, 15, msg->clientWidth, msg->clientHeight - 15};
    const UiCharOfferPlacement placement = UiCharOfferPlacementOf(m_offer, m_flags, SecondSetLow());
    margins.x1 += placement.left;
    margins.x2 -= placement.right;
    margins.y2 -= placement.top;
    // The button is placed before half a line is taken off y2 for the texts. Placed later, it
    // would get the reduced margins too.
    if (const uint32_t button = FrameGetChild(m_frameId, C_BUTTON))
        FramePlaceInMargins(button, PLACE_CENTRED, &margins, nullptr);
    margins.y2 -= FrameGetFontHeight(m_frameId) / 2;
    // The text named first is placed first within the shared margins, so titleFirst decides the
    // order of the two.
    const uint32_t order[2] = {placement.titleFirst ? C_TITLE : C_SUBTITLE,
                               placement.titleFirst ? C_SUBTITLE : C_TITLE};
    for (uint32_t code : order) {
        if (const uint32_t text = FrameGetChild(m_frameId, code))
            FramePlaceInMargins(text, placement.place, &margins, nullptr);
    }
    return true;
}

} // namespace

// Returns the offer of the first row that applies, or UI_CHAROFFER_NONE. The account must carry a
// productCount function, as Applies calls it without a check.
uint32_t UiCharOfferPick(const UiCharOfferAccount& account) {
    for (const OfferRow& row : OFFERS) {
        if (Applies(row, account))
            return row.offer;
    }
    return UI_CHAROFFER_NONE;
}

UiCharOfferTexts UiCharOfferTextsOf(uint32_t offer) {
    // These two offers take their title from the store table: the fourth text id of the row is
    // inserted into TEXT_STORE_ITEM. A store row must exist for both.
    if (offer == 7 || offer == 14) {
        const ConstStoreRow* item = ConstStoreGet(offer);
        return {
            TextEncodeParams(TEXT_STORE_ITEM, TEXT_PARAM_CODED1, TextEncode(item->words[3]), 0u),
            TextEncode(TEXT_EMPTY)};
    }
    const OfferTexts* row = ByOffer(TEXTS, offer);
    if (!row)
        return {TextEncode(TEXT_ANY_OFFER), TextEncode(TEXT_EMPTY)};
    // A subtitle of 0 becomes the empty text, so the second child still gets a string. Offer 17
    // yields title 82399 and an empty subtitle.
    return {TextEncode(row->title), TextEncode(row->subtitle ? row->subtitle : TEXT_EMPTY)};
}

// Looks for the picture in order: the flag row's own file, the offer named by the flag row, the
// offer passed in, then PICTURE_ANY. The result also says which part of the art is shown.
UiCharOfferPicture UiCharOfferPictureOf(uint32_t offer, uint32_t flags, uint32_t secondSetLow) {
    const FlagRow* row = RowOf(flags, secondSetLow);
    // This art is 512 wide and the panel shows its right edge: 249 + 263 = 512. UiCharOfferSize
    // has to return the same 263 by 392.
    if (row && row->rule == RULE_4)
        return {row->picture, {512, 512}, {249, 0}, {263, 392}};
    if (row && row->picture)
        return {row->picture, {256, 256}, {6, 0}, {244, 256}};
    if (row && row->offer)
        offer = row->offer;
    const OfferPicture* picture = ByOffer(PICTURES, offer);
    if (!picture)
        picture = &PICTURE_ANY;
    // The margin comes off both sides: 48 leaves 256 - 96 = 160 units, 6 leaves 244 and 20 leaves
    // 216.
    return {picture->file, {256, 256}, {picture->margin, 0}, {256 - 2 * picture->margin, 256}};
}

// Chooses the insets, the placement mode and the order of the texts. Two kinds of flag row have
// their own layout, and the remaining ones use the last return.
UiCharOfferPlacement UiCharOfferPlacementOf(uint32_t offer, uint32_t flags, uint32_t secondSetLow) {
    const FlagRow* row = RowOf(flags, secondSetLow);
    if (row && row->rule == RULE_4)
        return {20, 15, 110, PLACE_STACKED, true};
    if (row && (row->rule == RULE_100 || row->rule == RULE_100_ALONE))
        return {15, 0, 15, PLACE_CENTRED, false};
    if (row && row->offer)
        offer = row->offer;
    // The layouts by offer count only when no flag row applies. Offers 49 to 53 put the title
    // first, the group above them the subtitle.
    if (!row) {
        switch (offer) {
        case 7:
        case 14:
        case 17:
        case 19:
        case 31:
        case 56:
            return {0, 0, 0, PLACE_STACKED, false};
        case 49:
        case 50:
        case 51:
        case 52:
        case 53:
            return {0, 0, 0, PLACE_STACKED, true};
        }
    }
    return {15, 0, 0, PLACE_CENTRED, false};
}

// The panel takes the size of the visible part of its picture, so these numbers go with the
// margins in PICTURES and must change together with them.
FramePoint UiCharOfferSize(uint32_t offer, uint32_t flags, uint32_t secondSetLow) {
    const FlagRow* row = RowOf(flags, secondSetLow);
    if (row && row->rule == RULE_4)
        return {263, 392};
    if (row && row->picture)
        return {244, 256};
    if (row && row->offer)
        offer = row->offer;
    switch (offer) {
    case 68:
    case 69:
    case 71:
    case 72:
    case 87:
    case 90:
    case 91:
        return {244, 256};
    // 216 is what the margin of 20 in PICTURE_ANY leaves of 256.
    case UI_CHAROFFER_NONE:
        return {216, 256};
    }
    // 160 is the width that a margin of 48 leaves.
    return {160, 256};
}

// Replaces the network client as the source of account data; null restores it. A panel that
// already exists keeps the offer it picked, but its later reads of the second set use the new
// source.
void UiCharOfferSetSource(UiCharOfferAccount (*source)()) {
    Source() = source;
}

uint32_t UiCharOfferProc(const FrameMsgHdr* hdr, const void* arg, void* out) {
    return CtlInstanceProc<UiCharOffer>(hdr, arg, out);
}
