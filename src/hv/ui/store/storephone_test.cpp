/*
 * Drives the phone payment page, its panels and its web links through the frame system and checks
 * what they show, send and open. The fixture swaps in its own store services and provider address,
 * opens the store and puts a phone entry in the cart, which brings up the checkout. Service
 * replies are built as raw quote records and either broadcast as net events or sent straight to a
 * panel. Results are read back from frame state, coded texts and the recorded requests, errors,
 * sounds and opened addresses, so the tests drain or clear those records before the step they
 * measure.
 */
#include "hv/ui/store/storephone.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "base/services/url.h"
#include "engine/controls/ctlapi.h"
#include "engine/frame/frint.h"
#include "engine/text/textapi.h"
#include "hv/ui/store/storectl.h"
#include "hv/ui/store/storewindowtest.h"
#include "platform/os/osshellurl.h"

namespace {

using storetest::Requests;
using storetest::ShownErrors;

// The two belong together: with entry 55 in the cart, the requests name product 30, and shop data
// posted for product 30 sets the price that the panel shows.
constexpr uint32_t PHONE_ENTRY = 55, PHONE_PRODUCT = 30;

// Puts braces around the text so that a test can tell that terms went through the service hook: "7
// EUR" comes back as "{7 EUR}".
std::u16string Bracketed(const char16_t* text) {
    return u"{" + std::u16string(text) + u"}";
}

// Takes only the error dialog from the fake services and adds Bracketed as the last hook. The
// record is static, so the pointer given to StoreSetServices stays valid between tests.
const StoreServices& PhoneServices() {
    static const StoreServices s_services = {
        storetest::FakeServices().showRecordError, nullptr, nullptr, nullptr, nullptr, Bracketed};
    return s_services;
}

// Builds the reply byte for byte as the service sends it. The record starts zeroed and the texts
// are copied without their terminator, so each must be shorter than its field: at most 3
// characters for the country, 19 for terms1 and 15 for terms0.
std::vector<uint8_t> Quote(uint32_t result, uint32_t currency, const char16_t* country,
                           const char16_t* terms1, const char16_t* terms0) {
    StorePhoneQuote quote = {};
    quote.result = result;
    quote.currency = currency;
    std::memcpy(quote.country, country, std::char_traits<char16_t>::length(country) * 2);
    std::memcpy(quote.terms1, terms1, std::char_traits<char16_t>::length(terms1) * 2);
    std::memcpy(quote.terms0, terms0, std::char_traits<char16_t>::length(terms0) * 2);
    std::vector<uint8_t> bytes(sizeof(quote));
    std::memcpy(bytes.data(), &quote, sizeof(quote));
    return bytes;
}

// Reads the coded text, not the words on screen, so it can be compared directly with what
// TextEncodeParams returns for the expected text number and parameters.
std::u16string Marked(uint32_t frame) {
    std::u16string text;
    CtlTextMlGetCodedText(frame, &text);
    return text;
}

class StorePhone : public storetest::StoreWindowTest {
protected:
    // The base runs first, so the services and address set here have the last word. Setting them
    // before each test also undoes a test that removed the services.
    void SetUp() override {
        StoreWindowTest::SetUp();
        StoreSetServices(&PhoneServices());
        UrlSetAddress(URL_ADDRESS_PAYMENT_SITE, "https://pay.test");
        OsShellClearRequests();
    }
    // The address and the recorded shell requests outlive a test, so both are put back before the
    // base tears the store down.
    void TearDown() override {
        UrlSetAddress(URL_ADDRESS_PAYMENT_SITE, "https://payments.halvorn.example");
        OsShellClearRequests();
        StoreWindowTest::TearDown();
    }
    // The store open on its start page, then the phone entry's checkout.
    uint32_t OpenPhone() {
        OpenToStart();
        // Setting the entry is what moves the open store from its start page to the phone
        // checkout, so the store has to be open by now.
        StoreShopCartSetPhoneEntry(PHONE_ENTRY);
        return Child(STORE_CHILD_PHONE);
    }
    // Looks the page up again on each call, for tests that did not keep the id OpenPhone returned.
    uint32_t Panel(uint32_t code) { return FrameGetChild(Child(STORE_CHILD_PHONE), code); }
    // A net event as the frame system delivers it: to every frame registered for it.
    static void Broadcast(uint32_t event, const std::vector<uint8_t>& data) {
        // The message only points at the caller's bytes. They need to live until the broadcast
        // returns, which a temporary passed as the argument does.
        const FramePostedMsg msg = {event, 0, uint32_t(data.size()), data.data()};
        IFrameBroadcast(FRAME_MSG_POSTED, &msg, nullptr);
    }
    static std::vector<std::string> Opened() {
        std::vector<std::string> urls;
        for (unsigned i = 0; i < OsShellRequestCount(); ++i) {
            char url[300];
            if (OsShellGetRequest(i, url, sizeof(url)))
                urls.push_back(url);
        }
        return urls;
    }
};

// The link picks the page name, while entry, option and country pick the number. Entry 55 with
// option 1 gives 2102 for country 0 and 2105 for country 1, and the country 1 rows also carry
// langID=2.
TEST(StorePhoneLinks, ProviderPagesPerGroupOptionAndCountry) {
    UrlSetAddress(URL_ADDRESS_PAYMENT_SITE, "https://pay.test");
    const struct {
        uint32_t entry, option, country, link;
        const char* url;
    } cases[] = {
        {37, 0, 0, 13, "https://pay.test/privacy.aspx?PaywinID=922"},
        {42, 1, 0, 14, "https://pay.test/support.aspx?PaywinID=912"},
        {40, 1, 1, 15, "https://pay.test/terms.aspx?PaywinID=942&langID=2"},
        {19, 0, 0, 15, "https://pay.test/terms.aspx?PaywinID=921"},
        {19, 1, 1, 13, "https://pay.test/privacy.aspx?PaywinID=941&langID=2"},
        {55, 1, 0, 13, "https://pay.test/privacy.aspx?PaywinID=2102"},
        {55, 1, 1, 13, "https://pay.test/privacy.aspx?PaywinID=2105&langID=2"},
        {53, 1, 0, 14, "https://pay.test/support.aspx?PaywinID=2130"},
        {49, 1, 1, 15, "https://pay.test/terms.aspx?PaywinID=2123&langID=2"},
        {55, 0, 0, 13, ""}, // option 0 is never offered in groups 2-7: no page
        {52, 0, 1, 13, ""},
        {20, 1, 0, 13, ""}, // outside the eight groups
        {37, 1, 0, 12, ""}, // not a web link
    };
    for (const auto& c : cases)
        EXPECT_EQ(StorePhoneWebAddress(c.entry, c.option, c.country, c.link), c.url) << c.entry;
    // No fixture here, so the test puts the shared address back itself.
    UrlSetAddress(URL_ADDRESS_PAYMENT_SITE, "https://payments.halvorn.example");
}

TEST_F(StorePhone, StartingAsksForOptionOnesTermsAtOnceWithTheTilesHidden) {
    const uint32_t page = OpenPhone();
    ASSERT_EQ(State(), STORE_STATE_PHONE_PAY);
    ASSERT_TRUE(page);
    // Comparing the whole list also proves that nothing else was requested.
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"phone quote 30 0"});
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_PHONE_TILE_0)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(page, STORE_PHONE_TILE_1)));
    // The panel already exists but stays disabled until a quote arrives; meanwhile the wait child
    // is there.
    EXPECT_FALSE(FrameIsEnabled(FrameGetChild(page, STORE_PHONE_PANEL_1)));
    EXPECT_TRUE(FrameGetChild(page, STORE_PHONE_WAIT));
}

// The terms look like markup on purpose: they must reach the text as one literal parameter. Option
// 1's panel has to take terms1, so "zero" from terms0 must not appear.
TEST_F(StorePhone, AQuoteSlidesPanelOneInWithTheTermsAsLiteralText) {
    const uint32_t page = OpenPhone();
    Broadcast(STORE_EVENT_PHONE_QUOTE, Quote(0, 1, u"DE", u"<c=@x>7 EUR", u"zero"));
    EXPECT_TRUE(FrameIsEnabled(FrameGetChild(page, STORE_PHONE_PANEL_1)));
    EXPECT_FALSE(FrameGetChild(page, STORE_PHONE_WAIT));
    const uint32_t panel = FrameGetChild(page, STORE_PHONE_PANEL_1);
    const std::u16string literal = u"{<c=@x>7 EUR}";
    EXPECT_EQ(Marked(FrameGetChild(panel, STORE_PANEL_TERMS)),
              std::u16string(TextEncodeParams(77599, TEXT_PARAM_STR1, literal.c_str(), 0u)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, STORE_PANEL_HELP_LINK)));
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, STORE_PANEL_BANNER)));
    // One short step catches the slide near its start; the 80 steps of 50 below give it 4000 to
    // come to rest.
    Step(16);
    FramePlacement placed = FrameLookup(panel)->rect.placement;
    EXPECT_GT(placed.b, 768); // starts above the screen
    for (int i = 0; i < 80; ++i)
        Step(50);
    // The placement is a copy, so it is read again after the slide. A 575 by 406 panel centred on
    // 1024 by 768 rests at 224.5 and 181.
    placed = FrameLookup(panel)->rect.placement;
    EXPECT_NEAR(placed.a, (1024 - 575) / 2.0f, 0.5f);
    EXPECT_NEAR(placed.b, (768 - 406) / 2.0f, 0.5f);
    EXPECT_LT(FrameLookup(FrameGetChild(page, STORE_PHONE_PANEL_0))->rect.placement.d, 0.5f);
    // The web links open the provider's German pages for the entry's group.
    FrameNotify(FrameGetChild(panel, STORE_PANEL_PRIVACY_LINK), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    // The quote's country decides the page: DE gives 2105, where country 0 would give 2102.
    FrameNotify(FrameGetChild(panel, STORE_PANEL_TERMS_LINK), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    EXPECT_EQ(Opened(),
              (std::vector<std::string>{"https://pay.test/privacy.aspx?PaywinID=2105&langID=2",
                                        "https://pay.test/terms.aspx?PaywinID=2105&langID=2"}));
}

TEST_F(StorePhone, AFailedQuoteGoesBackWithTheErrorDialog) {
    // A nonzero result fails even with a good currency, and currencies 4 and 77 fail even with
    // result 0.
    const struct { uint32_t result, currency; } cases[] = {{5, 1}, {0, 4}, {0, 77}};
    for (const auto& c : cases) {
        OpenPhone();
        ShownErrors().clear();
        Broadcast(STORE_EVENT_PHONE_QUOTE, Quote(c.result, c.currency, u"GB", u"a", u"b"));
        EXPECT_EQ(State(), STORE_STATE_START_PAGE) << c.result << " " << c.currency;
        ASSERT_EQ(ShownErrors().size(), 1u);
        EXPECT_EQ(ShownErrors()[0].code, STORE_CHILD_ERROR_PHONE);
        // The next case needs a fresh store, so the window is destroyed and its id cleared.
        FrameDestroy(m_store);
        m_store = 0;
    }
}

TEST_F(StorePhone, TheNumberEnablesPayAndGoesOutCutToSeventeen) {
    const uint32_t page = OpenPhone();
    Broadcast(STORE_EVENT_PHONE_QUOTE, Quote(0, 1, u"GB", u"a", u"b"));
    // Drops the quote request, leaving only the order for the comparison below.
    TakeRequests();
    const uint32_t panel = FrameGetChild(page, STORE_PHONE_PANEL_1);
    const uint32_t pay = FrameGetChild(panel, STORE_PANEL_PAY);
    const uint32_t edit = FrameGetChild(panel, STORE_PANEL_NUMBER);
    EXPECT_FALSE(FrameIsEnabled(pay));
    // Twenty digits are typed and the field itself keeps the first 17, STORE_PHONE_CHARS, so the
    // order carries what the player sees.
    storetest::TypeInto(edit, u"44123456789012345678");
    EXPECT_TRUE(FrameIsEnabled(pay));
    EXPECT_EQ(storetest::EditTextOf(edit), u"44123456789012345");
    FrameNotify(pay, STORE_NOTIFY_CLICK, 0, 0);
    EXPECT_EQ(TakeRequests(), std::vector<std::string>{"phone order 30 0 1 44123456789012345"});
    EXPECT_FALSE(FrameIsEnabled(pay));
    EXPECT_FALSE(FrameIsEnabled(edit));
    EXPECT_FALSE(FrameIsEnabled(m_store)); // waiting for the purchase
    // The end of the purchase empties the number and unlocks the field. Pay stays off because it
    // needs a number again.
    FrameBroadcastMsg(STORE_MSG_PURCHASE_DONE, nullptr, nullptr);
    EXPECT_EQ(storetest::EditTextOf(edit), u"");
    EXPECT_TRUE(FrameIsEnabled(edit));
    EXPECT_FALSE(FrameIsEnabled(pay));
}

// A phone price that is no number is said in words and cannot be paid.
TEST_F(StorePhone, APriceThatIsNoNumberCannotBePaid) {
    // NaN is the plain case; 3.4e38 is still a finite float, so a test for NaN or infinity alone
    // would let it through.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), 3.4e38f}) {
        OpenToStart();
        // The bad amount sits at index 1 to match the quote's currency 1, and it is posted before
        // the entry opens the checkout.
        Post(STORE_EVENT_DATA, storetest::ShopData(1, 0, {{PHONE_PRODUCT, {0, bad, 0, 0}}}));
        StoreShopCartSetPhoneEntry(PHONE_ENTRY);
        Broadcast(STORE_EVENT_PHONE_QUOTE, Quote(0, 1, u"GB", u"a", u"b"));
        TakeRequests();
        const uint32_t panel = Panel(STORE_PHONE_PANEL_1);
        const uint32_t pay = FrameGetChild(panel, STORE_PANEL_PAY);
        EXPECT_EQ(Marked(FrameGetChild(panel, STORE_PANEL_PRICE)),
                  std::u16string(TextEncodeParams(8, TEXT_PARAM_STR1,
                                                  u"The store's price could not be read.", 0u)));
        // With a number typed, the price is the only thing left that can keep pay off.
        storetest::TypeInto(FrameGetChild(panel, STORE_PANEL_NUMBER), u"4412345");
        EXPECT_FALSE(FrameIsEnabled(pay)) << bad;
        // The click is sent although the button is disabled, so the panel's own handler has to
        // refuse the order too.
        FrameNotify(pay, STORE_NOTIFY_CLICK, 0, 0);
        EXPECT_TRUE(TakeRequests().empty()) << "a phone order was sent for " << bad;
        FrameDestroy(m_store);
        m_store = 0;
    }
}

TEST_F(StorePhone, PanelZeroShowsItsHelpWhoseTermsAreLiteralToo) {
    // The panel is created without its page, with option 0 as its create parameter, so the test
    // sets the size that the page would otherwise give it.
    const uint32_t panel = FrameCreate(m_game, 0, 2, StorePhonePanelProc, 0, nullptr);
    FrameSetRect(panel, {0, 0}, {575, 406});
    const std::vector<uint8_t> gb = Quote(0, 0, u"GB", u"one", u"<b>zero");
    FrameSendMsg(panel, STORE_PANEL_MSG_TERMS, gb.data(), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, STORE_PANEL_HELP_LINK)));
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, STORE_PANEL_BANNER)));
    // FR is neither GB nor DE, so the panel keeps the GB it had and the banner remains; the DE
    // quote then hides it.
    const std::vector<uint8_t> fr = Quote(0, 0, u"FR", u"one", u"<b>zero");
    FrameSendMsg(panel, STORE_PANEL_MSG_TERMS, fr.data(), nullptr);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(panel, STORE_PANEL_BANNER))); // the country stays
    const std::vector<uint8_t> de = Quote(0, 0, u"DE", u"one", u"<b>zero");
    FrameSendMsg(panel, STORE_PANEL_MSG_TERMS, de.data(), nullptr);
    EXPECT_FALSE(FrameIsShown(FrameGetChild(panel, STORE_PANEL_BANNER)));
    storetest::Sounds().clear();
    FrameNotify(FrameGetChild(panel, STORE_PANEL_HELP_LINK), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    const uint32_t help = FrameGetChild(panel, STORE_PANEL_HELP);
    ASSERT_TRUE(help);
    const std::u16string literal = u"{<b>zero}";
    EXPECT_EQ(Marked(FrameGetChild(help, STORE_HELP_TERMS)),
              std::u16string(TextEncodeParams(63377, TEXT_PARAM_STR1, literal.c_str(), 0u)));
    FrameNotify(FrameGetChild(panel, STORE_PANEL_HELP_LINK), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    EXPECT_EQ(FrameGetChild(panel, STORE_PANEL_HELP), help); // one at a time
    // Closing takes time, so the help frame is checked only after 20 more steps. The three sounds
    // cover the three notifications sent since the list was cleared.
    FrameNotify(FrameGetChild(help, STORE_HELP_CLOSE), STORE_NOTIFY_CLICK, 0, 0);
    for (int i = 0; i < 20; ++i)
        Step(50);
    EXPECT_FALSE(FrameIsValid(help));
    EXPECT_EQ(storetest::Sounds().size(), 3u);
}

TEST_F(StorePhone, ALinkWithoutAProviderPageOpensNothing) {
    OpenPhone(); // entry 55: option 0 has no page in its group
    const uint32_t panel = Panel(STORE_PHONE_PANEL_0);
    for (uint32_t link :
         {STORE_PANEL_PRIVACY_LINK, STORE_PANEL_SUPPORT_LINK, STORE_PANEL_TERMS_LINK})
        FrameNotify(FrameGetChild(panel, link), CTL_TEXTML_NOTIFY_LINK, 1, 0);
    EXPECT_TRUE(Opened().empty());
    // Option 1 had a page for entry 55, so it is the entry that leaves this link without one.
    StoreShopCartSetPhoneEntry(20); // outside the eight groups
    FrameNotify(FrameGetChild(Panel(STORE_PHONE_PANEL_1), STORE_PANEL_TERMS_LINK),
                CTL_TEXTML_NOTIFY_LINK, 1, 0);
    EXPECT_TRUE(Opened().empty());
}

// Without the literal hook each angle bracket becomes a space, so "<a=1>x</a>" keeps its length of
// 10 and can no longer be read as a tag.
TEST_F(StorePhone, WithoutTheShellTermsLoseTheirTagMarks) {
    StoreSetServices(nullptr);
    const uint32_t panel = FrameCreate(m_game, 0, 3, StorePhonePanelProc, 1, nullptr);
    const std::vector<uint8_t> quote = Quote(0, 0, u"GB", u"<a=1>x</a>", u"");
    FrameSendMsg(panel, STORE_PANEL_MSG_TERMS, quote.data(), nullptr);
    const std::u16string plain = u" a=1 x /a ";
    EXPECT_EQ(Marked(FrameGetChild(panel, STORE_PANEL_TERMS)),
              std::u16string(TextEncodeParams(77599, TEXT_PARAM_STR1, plain.c_str(), 0u)));
}

} // namespace
