// The crash report's mail: plain SMTP from a thread of its own, to the server the settings
// name. Mail is off until a host, a sender and the recipients are set; nothing here has a
// built-in server or address. The exchange uses plain sockets (platform/os/ostcp.h), never
// the program's socket layer, and none of its memory comes from the program heap.
#pragma once

#include <cstdint>

struct OsTcpAbort;

constexpr unsigned ERR_MAIL_HOST_BYTES = 128;
constexpr unsigned ERR_MAIL_REPLY_BYTES = 128;
constexpr unsigned ERR_MAIL_SUBJECT_BYTES = 512;
constexpr unsigned ERR_MAIL_NOTES_BYTES = 1554;
constexpr unsigned ERR_MAIL_ADDRESS_BYTES = 256;    // sender and greeting domain
constexpr unsigned ERR_MAIL_RECIPIENT_BYTES = 1024; // the list, addresses split by ';'
// The report text ends this far before the end of its buffer, where the mail's parameter
// block once lay: a full report loses its last bytes in the mail.
constexpr unsigned ERR_MAIL_BLOCK_RESERVE = 2332;
constexpr unsigned ERR_MAIL_RECV_BYTES = 1460;
constexpr unsigned ERR_MAIL_DEFAULT_PORT = 6112;
constexpr unsigned ERR_MAIL_PLAIN_PORT = 25; // the one port that gets no leading 0x08 byte
constexpr uint32_t ERR_MAIL_TIMEOUT_MS = 60000;

// What one mail carries; the settings are copied in when it is prepared.
struct ErrMailParams {
    const char* report;
    unsigned reportBytes; // the report text, cut before the old block's place
    uint32_t port;
    char host[ERR_MAIL_HOST_BYTES];
    char reply[ERR_MAIL_REPLY_BYTES];
    char subject[ERR_MAIL_SUBJECT_BYTES];
    char notes[ERR_MAIL_NOTES_BYTES]; // "User notes:\r\n...\r\n" or empty
    char sender[ERR_MAIL_ADDRESS_BYTES];
    char domain[ERR_MAIL_ADDRESS_BYTES];
    char recipients[ERR_MAIL_RECIPIENT_BYTES];
    uint32_t timeoutMs; // for the whole exchange
    OsTcpAbort* abort;  // null: the exchange cannot be stopped from outside
};

struct ErrMail; // a mail on its thread

// clang-format off

// Starts the mail on its own thread (null when synchronous, or when it cannot start: the
// server text is unusable, mail is off, or no thread). notes are UTF-8.
ErrMail* ErrMailReport(const char* programFile, const char* server, const char* kind,
                       const char* sourcePath, int line, const char* notes, unsigned capacity,
                       const char* report, bool synchronous, bool includeReply);
unsigned ErrMailThread(ErrMailParams* params); // 0 when the server took the message, else 1
bool     ErrMailWait(ErrMail* mail, uint32_t ms);          // true once the thread has ended
bool     ErrMailExitCode(ErrMail* mail, unsigned* code);   // false while it still runs
void     ErrMailEnd(ErrMail* mail);  // stops a running exchange at once, joins, frees; null ignored

// The server text "host:port" of the settings; false (and "") while mail is off.
bool     ErrMailGetServer(char* dst, unsigned bytes);
void     ErrMailResetSettings();     // mail off, reply address cleared (tests)
// clang-format on
