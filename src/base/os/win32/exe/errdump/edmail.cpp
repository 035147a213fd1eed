// The report mail and its settings. The exchange answers each reply the server finishes
// (a multi-line reply counts once, at its last line), stops at the first reply of the
// wrong class, and counts as sent only when the server took the message itself.
#include "base/os/win32/exe/errdump/edmail.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/os/win32/osreg.h"
#include "base/rtl/product.h"
#include "base/rtl/str.h"
#include "platform/os/osclock.h"
#include "platform/os/oscrash.h"
#include "platform/os/ostcp.h"
#include "platform/os/osthread.h"

#include <cstring>
#include <mutex>

struct ErrMail {
    ErrMailParams params;
    OsThread* thread;
};

namespace {

constexpr unsigned MAX_ADDRESSES = 16;
constexpr unsigned SETTING_CHARS = 1024;
constexpr char16_t SETTINGS_KEY[] = u"Software\\Tolvanor\\";
constexpr char16_t SETTINGS_SUBKEY[] = u"\\CrashMail";

struct MailSettings {
    std::mutex lock;
    bool on = false;
    char host[ERR_MAIL_HOST_BYTES] = {};
    unsigned port = ERR_MAIL_DEFAULT_PORT;
    char sender[ERR_MAIL_ADDRESS_BYTES] = {};
    char domain[ERR_MAIL_ADDRESS_BYTES] = {};
    char recipients[ERR_MAIL_RECIPIENT_BYTES] = {};
    char reply[ERR_MAIL_REPLY_BYTES] = {}; // empty: the sender stands in
};

MailSettings& Settings() {
    static MailSettings s_settings;
    return s_settings;
}

bool IsHostChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '.' ||
           c == '-' || c == '_';
}

bool IsHostName(const char* text, unsigned bytes) {
    unsigned len = 0;
    for (; text[len]; ++len) {
        if (!IsHostChar(text[len]))
            return false;
    }
    return len && len < bytes;
}

// No blanks, controls or angle brackets: the address sits between '<' and '>' in commands.
bool IsMailbox(const char* text, unsigned bytes) {
    unsigned len = 0;
    for (; text[len]; ++len) {
        const unsigned char c = (unsigned char)text[len];
        if (c <= ' ' || c == 0x7F || c == '<' || c == '>')
            return false;
    }
    return len && len < bytes;
}

bool IsRecipientList(const char* text) {
    bool any = false;
    unsigned len = 0;
    for (; text[len]; ++len) {
        const unsigned char c = (unsigned char)text[len];
        if (c < ' ' || c == 0x7F || c == '<' || c == '>')
            return false;
        any = any || (c != ' ' && c != ';');
    }
    return any && len < ERR_MAIL_RECIPIENT_BYTES;
}

// Cuts text at a line break or other control character, so nothing a user or a setting
// wrote can end a header line or a command.
void DropControls(char* text) {
    char* out = text;
    for (const char* in = text; *in; ++in) {
        if ((unsigned char)*in >= ' ' && *in != 0x7F)
            *out++ = *in;
    }
    *out = 0;
}

const char* FileNamePart(const char* path) {
    const char* name = path;
    for (const char* at = path; *at; ++at) {
        if (*at == '\\' || *at == '/')
            name = at + 1;
    }
    return name;
}

// Where the report text stops: the byte before the old parameter block's place.
unsigned ReportBytes(const char* report, unsigned capacity) {
    if (capacity <= ERR_MAIL_BLOCK_RESERVE + 8)
        return 0;
    const uintptr_t start = uintptr_t(report);
    const uintptr_t block = (start + capacity - ERR_MAIL_BLOCK_RESERVE) & ~uintptr_t(7);
    const unsigned limit = unsigned(block - start - 1);
    const void* end = memchr(report, 0, limit);
    return end ? unsigned(static_cast<const char*>(end) - report) : limit;
}

// The address at the cursor, blanks around it and empty entries skipped; the cursor moves
// past its ';'. False when no address is left.
bool NextRecipient(const char** cursor, const char** entry, unsigned* len) {
    const char* at = *cursor;
    for (;;) {
        while (*at == ' ')
            ++at;
        if (!*at)
            break;
        const char* end = strchr(at, ';');
        const char* next = end ? end + 1 : at + strlen(at);
        if (!end)
            end = next;
        while (end > at && end[-1] == ' ')
            --end;
        if (end > at) {
            *entry = at;
            *len = unsigned(end - at);
            *cursor = next;
            return true;
        }
        at = next;
    }
    *cursor = at;
    return false;
}

// One exchange with the server.
class CMailSession {
public:
    explicit CMailSession(const ErrMailParams& params) : m_params(params) {}
    unsigned Run();

private:
    enum LineResult { LINE_SKIPPED, LINE_ANSWERED, LINE_STOP };

    uint32_t Left() const;
    bool Connect();
    LineResult HandleLine(const char* line, unsigned len);
    bool Answer();
    bool Command(const char* a, const char* b = "", const char* c = "");
    bool SendMessage();
    void Put(const char* text, unsigned len);
    void PutText(const char* text) { Put(text, unsigned(strlen(text))); }
    void PutRaw(char c);
    bool Flush();

    const ErrMailParams& m_params;
    uint32_t m_start = 0;
    int m_socket = OS_TCP_NONE;
    unsigned m_state = 0;
    const char* m_recipient = nullptr;
    bool m_accepted = false;
    char m_in[ERR_MAIL_RECV_BYTES];
    unsigned m_inBytes = 0;
    char m_out[ERR_MAIL_RECV_BYTES];
    unsigned m_outBytes = 0;
    bool m_outFailed = false;
    bool m_lineStart = true;
    bool m_pendingCr = false;
};

uint32_t CMailSession::Left() const {
    const uint32_t spent = OsClockTickMs() - m_start;
    return spent >= m_params.timeoutMs ? 0 : m_params.timeoutMs - spent;
}

unsigned CMailSession::Run() {
    m_start = OsClockTickMs();
    if (!Connect())
        return 1;
    // The maker's report server tells mail from its other traffic on a shared port by this
    // first byte.
    bool going = m_params.port == ERR_MAIL_PLAIN_PORT || Command("\x08");
    while (going) {
        // Answer every finished line; an unfinished last one waits for more data.
        unsigned used = 0;
        while (going) {
            const char* line = m_in + used;
            const void* end = memchr(line, '\n', m_inBytes - used);
            if (!end)
                break;
            const unsigned len = unsigned(static_cast<const char*>(end) - line) + 1;
            used += len;
            going = HandleLine(line, len) != LINE_STOP;
        }
        memmove(m_in, m_in + used, m_inBytes - used);
        m_inBytes -= used;
        // Reply lines are far shorter than the buffer; a server that fills it without a
        // line end is not speaking SMTP.
        if (!going || m_inBytes == sizeof(m_in))
            break;
        const int got =
            OsTcpRecv(m_socket, m_in + m_inBytes, sizeof(m_in) - m_inBytes, Left(), m_params.abort);
        if (got <= 0)
            break;
        m_inBytes += unsigned(got);
    }
    OsTcpClose(m_socket);
    return m_accepted ? 0 : 1;
}

bool CMailSession::Connect() {
    uint32_t addresses[MAX_ADDRESSES];
    const unsigned count = OsTcpResolve(m_params.host, addresses, MAX_ADDRESSES);
    for (unsigned i = 0; i < count && m_socket == OS_TCP_NONE; ++i) {
        if (m_params.abort && OsTcpAbortIsRaised(m_params.abort))
            return false;
        m_socket = OsTcpConnect(addresses[i], m_params.port, Left(), m_params.abort);
    }
    return m_socket != OS_TCP_NONE;
}

CMailSession::LineResult CMailSession::HandleLine(const char* line, unsigned len) {
    auto digit = [](char c) { return c >= '0' && c <= '9'; };
    if (len < 4 || !digit(line[0]) || !digit(line[1]) || !digit(line[2]))
        return LINE_SKIPPED;
    // "250-..." continues a reply; "250 ..." (or a bare "250") ends it.
    const char separator = line[3];
    if (separator != ' ' && separator != '\r' && separator != '\n')
        return LINE_SKIPPED;
    const bool expected = m_state == 4 ? memcmp(line, "354", 3) == 0 : line[0] == '2';
    if (!expected) {
        // Refused: leave politely instead of waiting for a reply that will not come.
        Command("quit\r\n");
        return LINE_STOP;
    }
    return Answer() ? LINE_ANSWERED : LINE_STOP;
}

bool CMailSession::Answer() {
    switch (m_state) {
    case 0:
        m_state = 1;
        return Command("helo ", m_params.domain, "\r\n");
    case 1:
        m_state = 2;
        m_recipient = m_params.recipients;
        return Command("mail from:<", m_params.sender, ">\r\n");
    case 2: {
        const char* entry;
        unsigned len;
        if (!NextRecipient(&m_recipient, &entry, &len)) {
            // Only a list ending in ';' gets here: its last address has had its command.
            m_state = 4;
            return Command("data\r\n");
        }
        char address[ERR_MAIL_RECIPIENT_BYTES];
        memcpy(address, entry, len);
        address[len] = 0;
        const char* rest = m_recipient;
        if (!NextRecipient(&rest, &entry, &len))
            m_state = 3;
        return Command("rcpt to:<", address, ">\r\n");
    }
    case 3:
        m_state = 4;
        return Command("data\r\n");
    case 4:
        m_state = 5;
        return SendMessage();
    default:
        m_accepted = true;
        return Command("quit\r\n");
    }
}

bool CMailSession::Command(const char* a, const char* b, const char* c) {
    char line[ERR_MAIL_RECIPIENT_BYTES + 32];
    StrPrintfA(line, sizeof(line), "%s%s%s", a, b, c);
    return OsTcpSendAll(m_socket, line, unsigned(strlen(line)), Left(), m_params.abort);
}

bool CMailSession::SendMessage() {
    const ErrMailParams& p = m_params;
    PutText("From: ");
    PutText(p.sender);
    PutText(" <");
    PutText(p.sender);
    PutText(">\r\nTo: ");
    PutText(p.recipients);
    PutText("\r\nSubject: ");
    PutText(p.subject);
    PutText("\r\nContent-Type: text/plain; charset=\"utf-8\"\r\n\r\n");
    Put(p.report, p.reportBytes);
    PutText("\r\n*--> Email from <--*\r\n");
    PutText(p.reply);
    PutText("\r\n\r\n");
    PutText(p.notes);
    PutText("\r\n");
    if (m_pendingCr)
        Put("\n", 1);
    // The end mark goes out as it stands: it is the one line that must not be stuffed.
    PutRaw('.');
    PutRaw('\r');
    PutRaw('\n');
    return Flush();
}

// Message text: every line ends in CR LF whatever ended it in the text, and a line that
// begins with '.' gets one more, so no text can end the message early.
void CMailSession::Put(const char* text, unsigned len) {
    for (unsigned i = 0; i < len; ++i) {
        const char c = text[i];
        if (m_pendingCr) {
            m_pendingCr = false;
            PutRaw('\r');
            PutRaw('\n');
            m_lineStart = true;
            if (c == '\n')
                continue;
        }
        if (c == '\r') {
            m_pendingCr = true;
            continue;
        }
        if (c == '\n') {
            PutRaw('\r');
            PutRaw('\n');
            m_lineStart = true;
            continue;
        }
        if (m_lineStart && c == '.')
            PutRaw('.');
        PutRaw(c);
        m_lineStart = false;
    }
}

void CMailSession::PutRaw(char c) {
    if (m_outBytes == sizeof(m_out))
        Flush();
    m_out[m_outBytes++] = c;
}

bool CMailSession::Flush() {
    if (m_outBytes && !m_outFailed)
        m_outFailed = !OsTcpSendAll(m_socket, m_out, m_outBytes, Left(), m_params.abort);
    m_outBytes = 0;
    return !m_outFailed;
}

unsigned MailThreadProc(void* param) {
    return ErrMailThread(&static_cast<ErrMail*>(param)->params);
}

void FreeMail(ErrMail* mail) {
    OsTcpAbortClose(mail->params.abort);
    OsPageFree(mail, sizeof(ErrMail));
}

void ReadSetting(OsRegKey* key, const char16_t* name, char* dst, unsigned bytes) {
    char16_t value[SETTING_CHARS];
    OsRegReadString(key, name, SETTING_CHARS, value);
    StrToUtf8(dst, value, bytes);
}

} // namespace

bool ErrSetMailSettings(const char* host, unsigned port, const char* sender, const char* recipients,
                        const char* domain) {
    MailSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.on = false;
    if (!host || !sender || !recipients)
        return false;
    if (!IsHostName(host, ERR_MAIL_HOST_BYTES) || port == 0 || port > 0xFFFF ||
        !IsMailbox(sender, ERR_MAIL_ADDRESS_BYTES) || !IsRecipientList(recipients))
        return false;
    // Without a greeting domain of its own the mail greets with the sender's.
    if (!domain || !*domain) {
        const char* at = strrchr(sender, '@');
        domain = at ? at + 1 : "";
    }
    if (!IsHostName(domain, ERR_MAIL_ADDRESS_BYTES))
        return false;
    StrCopyA(s.host, host, sizeof(s.host));
    s.port = port;
    StrCopyA(s.sender, sender, sizeof(s.sender));
    StrCopyA(s.domain, domain, sizeof(s.domain));
    StrCopyA(s.recipients, recipients, sizeof(s.recipients));
    s.on = true;
    return true;
}

void ErrLoadMailSettings() {
    char16_t keyName[SETTING_CHARS];
    StrCopy(keyName, SETTINGS_KEY, SETTING_CHARS);
    StrCat(keyName, ProductGetName(), SETTING_CHARS);
    StrCat(keyName, SETTINGS_SUBKEY, SETTING_CHARS);
    OsRegKey* key = OsRegOpenKey(OS_REG_ROOT_MACHINE, keyName, OS_KEY_READ);
    if (!key)
        key = OsRegOpenKey(OS_REG_ROOT_USER, keyName, OS_KEY_READ);
    char host[ERR_MAIL_HOST_BYTES] = {};
    char sender[ERR_MAIL_ADDRESS_BYTES] = {};
    char recipients[ERR_MAIL_RECIPIENT_BYTES] = {};
    char domain[ERR_MAIL_ADDRESS_BYTES] = {};
    uint32_t port = ERR_MAIL_DEFAULT_PORT;
    if (key) {
        ReadSetting(key, u"Host", host, sizeof(host));
        ReadSetting(key, u"From", sender, sizeof(sender));
        ReadSetting(key, u"To", recipients, sizeof(recipients));
        ReadSetting(key, u"Domain", domain, sizeof(domain));
        if (!OsRegReadDword(key, u"Port", &port))
            port = ERR_MAIL_DEFAULT_PORT;
        OsRegCloseKey(key);
    }
    ErrSetMailSettings(host, port, sender, recipients, domain);
}

void ErrSetReplyAddress(const char16_t* text) {
    char reply[ERR_MAIL_REPLY_BYTES] = {};
    if (text)
        StrToUtf8(reply, text, sizeof(reply));
    DropControls(reply);
    MailSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.lock);
    StrCopyA(s.reply, reply, sizeof(s.reply));
}

bool ErrMailGetServer(char* dst, unsigned bytes) {
    if (!bytes)
        return false;
    dst[0] = 0;
    MailSettings& s = Settings();
    // A crash inside a settings change must not hang the crash report on the lock.
    std::unique_lock<std::mutex> guard(s.lock, std::try_to_lock);
    if (!guard.owns_lock() || !s.on)
        return false;
    StrPrintfA(dst, bytes, "%s:%u", s.host, s.port);
    return true;
}

void ErrMailResetSettings() {
    MailSettings& s = Settings();
    std::lock_guard<std::mutex> guard(s.lock);
    s.on = false;
    s.reply[0] = 0;
}

ErrMail* ErrMailReport(const char* programFile, const char* server, const char* kind,
                       const char* sourcePath, int line, const char* notes, unsigned capacity,
                       const char* report, bool synchronous, bool includeReply) {
    if (!programFile || !server || !kind || !sourcePath || !report)
        return nullptr;
    ErrMail* mail = static_cast<ErrMail*>(OsPageAlloc(sizeof(ErrMail)));
    if (!mail)
        return nullptr;
    ErrMailParams& p = mail->params;

    const char* colon = strchr(server, ':');
    const unsigned hostLen = colon ? unsigned(colon - server) : unsigned(strlen(server));
    unsigned port = ERR_MAIL_PLAIN_PORT;
    bool usable = hostLen && hostLen < sizeof(p.host);
    if (usable && colon) {
        const char* end = nullptr;
        port = StrToUnsignedA(colon + 1, &end, 0);
        usable = end != colon + 1 && !*end && port && port <= 0xFFFF;
    }
    {
        MailSettings& s = Settings();
        std::unique_lock<std::mutex> guard(s.lock, std::try_to_lock);
        usable = usable && guard.owns_lock() && s.on;
        if (usable) {
            StrCopyA(p.sender, s.sender, sizeof(p.sender));
            StrCopyA(p.domain, s.domain, sizeof(p.domain));
            StrCopyA(p.recipients, s.recipients, sizeof(p.recipients));
            StrCopyA(p.reply, includeReply && s.reply[0] ? s.reply : s.sender, sizeof(p.reply));
        }
    }
    if (!usable) {
        OsPageFree(mail, sizeof(ErrMail));
        return nullptr;
    }
    memcpy(p.host, server, hostLen);
    p.host[hostLen] = 0;
    p.port = port;
    const bool hasNotes = notes && *notes;
    StrPrintfA(p.subject, sizeof(p.subject), "Error:%s %s (%s:%u)%s", kind, programFile,
               FileNamePart(sourcePath), unsigned(line), hasNotes ? " (notes)" : "");
    DropControls(p.subject);
    if (hasNotes)
        StrPrintfA(p.notes, sizeof(p.notes), "User notes:\r\n%s\r\n", notes);
    p.report = report;
    p.reportBytes = ReportBytes(report, capacity);
    p.timeoutMs = ERR_MAIL_TIMEOUT_MS;

    if (synchronous) {
        ErrMailThread(&p);
        FreeMail(mail);
        return nullptr;
    }
    p.abort = OsTcpAbortCreate();
    mail->thread = p.abort ? OsThreadCreate(MailThreadProc, mail, "ErrMail", false) : nullptr;
    if (!mail->thread) {
        FreeMail(mail);
        return nullptr;
    }
    return mail;
}

unsigned ErrMailThread(ErrMailParams* params) {
    CMailSession session(*params);
    return session.Run();
}

bool ErrMailWait(ErrMail* mail, uint32_t ms) {
    return OsThreadWait(mail->thread, ms);
}

bool ErrMailExitCode(ErrMail* mail, unsigned* code) {
    return OsThreadExitCode(mail->thread, code);
}

void ErrMailEnd(ErrMail* mail) {
    if (!mail)
        return;
    OsTcpAbortRaise(mail->params.abort);
    OsThreadWait(mail->thread, OS_INFINITE);
    OsThreadClose(mail->thread);
    FreeMail(mail);
}
