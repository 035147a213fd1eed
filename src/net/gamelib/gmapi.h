// Small shared services of the game library: the process-wide random pool, the credential
// digests of the login, the territory and language tables, and the rules for names,
// e-mail addresses and chat text. Validators never reject silently: they copy the text,
// put '#' over every offending character and report what failed.
#pragma once

#include <cstdint>

constexpr int TERRITORY_ANY = -2;
constexpr unsigned GM_DIGEST_BYTES = 20;
constexpr unsigned NAME_MODES = 5;

// Rule bits, also the failure flags of the name validators.
constexpr uint32_t NAME_RULE_FLAG_MAXIMUM_CHARS = 0x01;
constexpr uint32_t NAME_RULE_FLAG_MINIMUM_CHARS = 0x02;
constexpr uint32_t NAME_RULE_FLAG_NATIVE_CHARS = 0x04;
constexpr uint32_t NAME_RULE_FLAG_SPACE = 0x08;
constexpr uint32_t NAME_RULE_FLAG_NO_FOREIGN_CHARS = 0x10;
constexpr uint32_t NAME_RULE_FLAG_NO_DIGITS = 0x20;
constexpr uint32_t NAME_RULE_FLAG_NO_SPACES = 0x40;
constexpr uint32_t NAME_RULE_FLAGS_ENGLISH_FORCE = 0x33;
constexpr uint32_t NAME_RULE_FLAGS_CHS_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_CHT_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_JPN_FORCE = 0x73;
constexpr uint32_t NAME_RULE_FLAGS_KOR_FORCE = 0x13;

// Call flags of the name validators.
constexpr unsigned NAME_CALL_SINGLE_WORD = 1; // waives the two-word rule of mode 2
constexpr unsigned NAME_CALL_MID_WORD = 2;    // the start counts as following a letter
constexpr unsigned NAME_CALL_NARROW = 4;      // wide characters count once

// E-mail flags and results.
constexpr unsigned EMAIL_FLAG_NO_DOMAIN_DOT = 2; // "*@*" in place of "*@*.*"
constexpr unsigned EMAIL_FLAG_BACKSLASH = 4;     // '\' stands for '@'; ';' and '\' admitted
constexpr unsigned GM_RESULT_INCOMPLETE = 27;
constexpr unsigned GM_RESULT_BAD_CHAR = 28;
constexpr unsigned GM_RESULT_TOO_LONG = 30;
constexpr unsigned GM_RESULT_CHAT_FAILED = 138;

// Chat failure flags.
constexpr uint32_t CHAT_FAIL_TOO_LONG = 0x01;
constexpr uint32_t CHAT_FAIL_INVALID = 0x02;
constexpr uint32_t CHAT_FAIL_TERRITORY = 0x08;

// clang-format off

// Random pool: XORs pool output over the buffer after mixing the buffer's bytes in.
void     RandomPoolGetBytes(unsigned bytes, void* buffer);  // bytes >= 1; any thread
void     RandomPoolGetU32(void* buffer);                    // 4 bytes

// Credential digests, in the digest service's word order.
void     GmCredentialDigest(const char16_t* name, const char16_t* password, uint8_t digestOut[GM_DIGEST_BYTES]);
void     GmChallengeResponse(uint32_t clientValue, uint32_t serverValue,
                             const uint8_t digest[GM_DIGEST_BYTES], uint8_t responseOut[GM_DIGEST_BYTES]);
void     GmContentAdjust(uint32_t contentA[2], uint32_t contentB[2], uint32_t accountType); // low word first

// Territories and languages.
int      GmTerritoryIsCompatible(int territory, int other);  // 1 or 0; other may be TERRITORY_ANY
int      GmLanguageValidate(int territory, int language);    // language, or 0 when not offered
const int* GmLanguageGetList(int territory, unsigned* countOut);
int      GmPasswordIsValid(const char16_t* password);        // 1 with at least 7 characters

// Naming modes and their limits.
const unsigned* GmNameGetModes(unsigned territory, unsigned* countOut);
const unsigned* GmTagGetModes(unsigned territory, unsigned* countOut);
uint32_t GmNameGetRules(unsigned mode);
uint32_t GmTagGetRules(unsigned mode);                       // 0x73
void     GmNameGetLength(unsigned mode, unsigned* minOut, unsigned* maxOut);
void     GmGuildNameGetLength(unsigned mode, unsigned* minOut, unsigned* maxOut);
void     GmTagGetLength(unsigned mode, unsigned* minOut, unsigned* maxOut);

// Validators: dst gets the text with '#' over each fault; failedOut the flags (0 = valid).
void     GmNameValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                        uint32_t* failedOut, unsigned* vacantOut);
void     GmGuildNameValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                             uint32_t* failedOut, unsigned* vacantOut);
void     GmTagValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                       uint32_t* failedOut, unsigned* vacantOut);
// The mode's validator with explicit rules, limits and call flags.
void     GmNameValidateMode(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned mode,
                            uint32_t rules, unsigned minChars, unsigned maxChars, unsigned callFlags,
                            uint32_t* failedOut, unsigned* vacantOut);
unsigned GmNameNormalize(char16_t* name);                    // 0, or 27 below 2 characters
unsigned GmNameValidateEmail(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned flags);
int      GmEmailCharIsValid(char16_t ch, unsigned flags);
unsigned GmChatTextValidate(char16_t* dst, const char16_t* src, unsigned dstChars, unsigned territory,
                            int unrestricted, uint32_t* failureFlags); // 0, or 138 with flags
// clang-format on

// The interface's names for the naming services.
inline constexpr auto& GmNameGetTagModes = GmTagGetModes;
inline constexpr auto& GmNameGetRuleFlags = GmNameGetRules;
inline constexpr auto& GmNameGetTagRuleFlags = GmTagGetRules;
inline constexpr auto& GmNameGetCharLengths = GmNameGetLength;
inline constexpr auto& GmNameGetGuildLengths = GmGuildNameGetLength;
inline constexpr auto& GmNameGetTagLengths = GmTagGetLength;
inline constexpr auto& GmNameCheckCharacter = GmNameValidate;
inline constexpr auto& GmNameCheckGuild = GmGuildNameValidate;
inline constexpr auto& GmNameCheckTag = GmTagValidate;
