/*
 * Turns script text into checked lines, and turns received records into answers and comparisons.
 * ScriptParse splits each line into words and walks them along the message's descriptor, so a
 * wrong id or field is reported with its line number before anything is played. What a reaction
 * can only know when a record arrives stays a zero slot plus an echo, which ScriptReactionSlots
 * fills from the fields ScriptRecordFields reads. ScriptCompare matches fields purely by position,
 * so FieldParser, FieldKinds and ScriptRecordFields must count them alike. ScriptBagsNote keeps
 * the bag state that guards and free-slot echoes read, so it has to see bag messages in the order
 * they are sent.
 */
#include "tools/gamepeer/gamepeerscript.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>

#include "base/rtl/bytes.h"

namespace {

// The item messages whose slots the peer keeps (ScriptBags): a bag made, an item placed in a
// bag's slot and an item taken from its bag.
constexpr uint32_t BAG_ADD = 318;
// These index a message's slots, where slot 0 is the id, so 4 is the fourth field of the message
// and 5 the fifth.
constexpr unsigned BAG_ADD_BAG = 4, BAG_ADD_SLOTS = 5;
constexpr uint32_t BAG_PLACE = 317;
constexpr unsigned BAG_PLACE_ITEM = 2, BAG_PLACE_BAG = 3, BAG_PLACE_SLOT = 4;
constexpr uint32_t BAG_REMOVE = 332;
constexpr unsigned BAG_REMOVE_ITEM = 2;
// A bag's slot count is a byte on the wire.
constexpr uint32_t BAG_SLOTS_MAX = 255;

// The first entry whose cmds[0], the message id, matches; null when the table has none, which
// ParseLine turns into an error.
const MsgSendEntry* FindDesc(const MsgSendEntry* entries, unsigned count, uint32_t id) {
    for (unsigned i = 0; i < count; ++i) {
        if (entries[i].cmds[0] == id)
            return &entries[i];
    }
    return nullptr;
}

// Words, with "..." kept whole (quotes and all).
std::vector<std::string> Split(const std::string& line) {
    std::vector<std::string> words;
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && std::isspace(static_cast<unsigned char>(line[i])))
            ++i;
        // A '#' opens a comment only where a word would start; inside a word or a quoted text it
        // is an ordinary character.
        if (i >= line.size() || line[i] == '#')
            break;
        size_t end = i;
        if (line[i] == '"') {
            end = line.find('"', i + 1);
            // An unclosed quote takes the rest of the line, and ParseText then refuses the word
            // for want of its closing quote.
            end = end == std::string::npos ? line.size() : end + 1;
        } else {
            // A reaction's text may join quoted pieces: "a b"+@2 is one word.
            while (end < line.size() && !std::isspace(static_cast<unsigned char>(line[end]))) {
                if (line[end] == '"') {
                    const size_t close = line.find('"', end + 1);
                    end = close == std::string::npos ? line.size() : close;
                }
                // After an unclosed quote this leaves end one past the line's size; substr clamps
                // the length and the outer loop then stops.
                ++end;
            }
        }
        words.push_back(line.substr(i, end - i));
        i = end;
    }
    return words;
}

// Succeeds only when the whole word is used up, but may write *out even when it fails, so callers
// must look at the result first.
bool ParseNumber(const std::string& word, uint32_t* out) {
    if (word.empty())
        return false;
    char* end = nullptr;
    // The '.' is required so that a hex number ending in f, such as 0x1f, stays 31. "1.5f" gives
    // the float's bits, 0x3FC00000, and strtof must stop exactly at the 'f'.
    if (word.back() == 'f' && word.find('.') != std::string::npos) {
        const float value = std::strtof(word.c_str(), &end);
        uint32_t bits = 0;
        std::memcpy(&bits, &value, sizeof(bits));
        *out = bits;
        return end == word.c_str() + word.size() - 1;
    }
    // Base 0 lets the prefix choose: 0x is hex and a leading 0 is octal, so 010 is 8. The 64-bit
    // result is cut to its low 32 bits, which makes -1 into 0xFFFFFFFF.
    const long long value = std::strtoll(word.c_str(), &end, 0);
    *out = uint32_t(value);
    return end == word.c_str() + word.size();
}

bool ParseBlob(const std::string& word, std::string* out) {
    // The prefix is two characters long, so an odd word length means an odd number of hex digits.
    // "x:" alone is an empty blob.
    if (word.rfind("x:", 0) != 0 || word.size() % 2)
        return false;
    out->clear();
    for (size_t i = 2; i < word.size(); i += 2) {
        const std::string pair = word.substr(i, 2);
        char* end = nullptr;
        const long value = std::strtol(pair.c_str(), &end, 16);
        if (end != pair.c_str() + 2)
            return false;
        out->push_back(char(value));
    }
    return true;
}

// "..." is ASCII text; w: then four hex digits per unit gives coded text word by word.
bool ParseText(const std::string& word, std::u16string* out) {
    if (word.rfind("w:", 0) == 0) {
        // "w:00410042" gives the two units of "AB". The form can carry units that quotes cannot,
        // such as a quote itself, and "w:" alone is an empty text.
        if ((word.size() - 2) % 4)
            return false;
        out->clear();
        for (size_t i = 2; i < word.size(); i += 4) {
            const std::string unit = word.substr(i, 4);
            char* end = nullptr;
            const long value = std::strtol(unit.c_str(), &end, 16);
            if (end != unit.c_str() + 4)
                return false;
            out->push_back(char16_t(value));
        }
        return true;
    }
    if (word.size() < 2 || word.front() != '"' || word.back() != '"')
        return false;
    // Script texts are ASCII; every byte is one UTF-16 unit.
    out->assign(word.begin() + 1, word.end() - 1);
    return true;
}

// Low byte first, as a record stores its texts, so that ScriptCompare can compare the bytes
// directly: "A" becomes 41 00.
std::string TextBytes(const std::u16string& text) {
    std::string bytes;
    for (char16_t c : text) {
        bytes.push_back(char(c & 0xFF));
        bytes.push_back(char(c >> 8));
    }
    return bytes;
}

// What each field of a record its descriptor lists is, in the order ScriptRecordFields gives
// them: 'n' a number, 't' a text, 'b' bytes; false for a descriptor with a repeat, whose field
// count depends on the record.
bool FieldKinds(const MsgSendEntry& desc, std::string* kinds) {
    for (unsigned i = 1; i < desc.count; ++i) {
        switch (MSG_FIELD_TYPE_GET(desc.cmds[i])) {
        // A field of two or three numbers counts as that many fields, so the fallthroughs add one
        // 'n' each. Field and ScriptRecordFields count the same way; if they drifted apart, "@n"
        // would name the wrong field.
        case MSG_FIELD_U32_3:
            kinds->push_back('n');
            [[fallthrough]];
        case MSG_FIELD_U32_2:
            kinds->push_back('n');
            [[fallthrough]];
        case MSG_FIELD_U32:
        case MSG_FIELD_U32_1:
        case MSG_FIELD_UINT:
        case MSG_FIELD_UINT_B:
        case MSG_FIELD_COUNT:
            kinds->push_back('n');
            break;
        case MSG_FIELD_STRING:
            kinds->push_back('t');
            break;
        // kinds may be partly filled by now, so it means something only when the result is true.
        case MSG_FIELD_LIST:
            return false;
        default:
            kinds->push_back('b');
            break;
        }
    }
    return true;
}

// "@n" or "@n:k": the answered record's n-th field, k characters on (0 when not given); 0 for
// a word that is no such reference.
uint32_t ParseFieldRef(const std::string& word, uint32_t* from) {
    if (word.size() < 2 || word[0] != '@')
        return 0;
    // Fields count from 1, which leaves 0 free to mean "no reference"; "@0" is therefore refused
    // too. "@3:5" gives field 3 with from set to 5.
    const size_t colon = word.find(':');
    uint32_t field = 0;
    *from = 0;
    if (!ParseNumber(word.substr(1, colon == std::string::npos ? std::string::npos : colon - 1),
                     &field))
        return 0;
    if (colon != std::string::npos && !ParseNumber(word.substr(colon + 1), from))
        return 0;
    return field;
}

// "@n" naming a number, an array or a blob of the message (0-based into field); false for a
// text or no such field.
bool ParseNumberRef(const std::string& word, const MsgSendEntry& desc, uint32_t* field) {
    std::string kinds;
    uint32_t from = 0;
    const uint32_t n = ParseFieldRef(word, &from);
    // A ':' offset makes sense only for a text, so it is refused here. Blobs and arrays pass, as
    // ScriptFieldFirst can take a number from their first bytes.
    if (!n || word.find(':') != std::string::npos || !FieldKinds(desc, &kinds) ||
        n > kinds.size() || kinds[n - 1] == 't')
        return false;
    *field = n - 1;
    return true;
}

// A count: a number, or "@n", the first element of the answered record's n-th field.
bool ParseCount(const std::string& word, const MsgSendEntry& answered, ScriptCount* count) {
    if (word[0] == '@') {
        // Only the reference is checked here, against the descriptor; ScriptCountOf reads the
        // value once a record has arrived.
        count->echo = true;
        return ParseNumberRef(word, answered, &count->field);
    }
    return ParseNumber(word, &count->number);
}

// The pieces of a word joined by '+' outside quotes.
std::vector<std::string> SplitPieces(const std::string& word) {
    // Starting with one piece means a word without '+' comes back whole. A stray '+' leaves an
    // empty piece, which ParseText later refuses.
    std::vector<std::string> pieces(1);
    bool quoted = false;
    for (char c : word) {
        if (c == '"')
            quoted = !quoted;
        if (c == '+' && !quoted)
            pieces.emplace_back();
        else
            pieces.back().push_back(c);
    }
    return pieces;
}

// Walks a descriptor's fields over the words of a line, producing slots (to send) and fields
// (to compare); '*' is allowed only when comparing.
class FieldParser {
public:
    // answered: for a reaction, the descriptor of the record it answers, whose number fields
    // "@n" may name.
    FieldParser(const std::vector<std::string>& words, size_t first, bool comparing,
                ScriptMessage* message, std::vector<ScriptField>* fields,
                const MsgSendEntry* answered = nullptr)
        : m_words(words), m_next(first), m_comparing(comparing), m_message(message),
          m_fields(fields), m_answered(answered) {}

    // Consumes the words from m_next on, one or more for each field, and fails if any are left
    // over. A message to send must give every field, while a comparison may end after any of them.
    bool Parse(const MsgSendEntry& desc, std::string* error) {
        m_desc = &desc;
        for (unsigned i = 1; i < desc.count; ++i) {
            // An expectation may stop early: the fields after it are not compared.
            if (m_comparing && m_next == m_words.size())
                return true;
            if (MSG_FIELD_TYPE_GET(desc.cmds[i]) != MSG_FIELD_LIST) {
                if (!Field(desc.cmds[i], error))
                    return false;
                continue;
            }
            // With '*' for the count, items stays 0: no item is read, and any word after it is
            // reported as one too many.
            uint32_t items = 0;
            if (!Number(&items, error))
                return false;
            if (items > MSG_FIELD_COUNT_GET(desc.cmds[i])) {
                *error = "a repeat of more items than it holds";
                return false;
            }
            for (uint32_t item = 0; item < items; ++item) {
                // Every entry after the repeat belongs to its items, so each item walks the
                // descriptor to its end again.
                for (unsigned j = i + 1; j < desc.count; ++j) {
                    if (m_comparing && m_next == m_words.size())
                        return true;
                    if (!Field(desc.cmds[j], error))
                        return false;
                }
            }
            // The items have used up the rest of the descriptor, so going on would read their
            // fields once more. With a count of 0 those fields take no words at all.
            break;
        }
        if (m_next != m_words.size()) {
            *error = "more fields than message " + std::to_string(desc.cmds[0]) + " has";
            return false;
        }
        return true;
    }

private:
    bool Take(std::string* word, std::string* error) {
        if (m_next >= m_words.size()) {
            *error = "fewer fields than the message has";
            return false;
        }
        *word = m_words[m_next++];
        return true;
    }
    // The '*' still adds a field, because ScriptCompare goes by position and the fields after it
    // would otherwise shift by one.
    bool Any(const std::string& word) {
        if (!m_comparing || word != "*")
            return false;
        ScriptField field;
        field.any = true;
        m_fields->push_back(field);
        return true;
    }
    bool Number(uint32_t* value, std::string* error) {
        std::string word;
        if (!Take(&word, error))
            return false;
        if (Any(word))
            return true;
        // Echo and Product return true when the word has their form, good or bad, and the error
        // text tells which. That keeps a bad "@9" from being reported as merely not a number.
        if (Echo(word, value, error))
            return error->empty();
        if (Product(word, error))
            return error->empty();
        if (!ParseNumber(word, value)) {
            *error = "'" + word + "' is not a number";
            return false;
        }
        // There is no message when comparing, where only the fields are kept.
        if (m_message)
            m_message->slots.push_back(*value);
        ScriptField field;
        field.number = *value;
        m_fields->push_back(field);
        return true;
    }
    // Compared, "k*@n": k times the first element of the record's own n-th field (a price
    // by the quantity). True when the word is one (error set when it is no such product).
    bool Product(const std::string& word, std::string* error) {
        // "250*@3" expects 250 times the record's third field: with 4 there, the field must be
        // 1000. The reference is checked against the descriptor being compared, not against an
        // answered one.
        const size_t star = word.find("*@");
        if (!m_comparing || star == std::string::npos || star == 0)
            return false;
        ScriptField field;
        if (!ParseNumber(word.substr(0, star), &field.number) ||
            !ParseNumberRef(word.substr(star + 1), *m_desc, &field.times)) {
            *error = "'" + word + "' is no multiple of a number of message " +
                     std::to_string(m_desc->cmds[0]);
            return true;
        }
        // ParseNumberRef counts from 0, but times counts from 1 because ScriptCompare takes 0 as
        // "no product".
        ++field.times;
        m_fields->push_back(field);
        error->clear();
        return true;
    }
    // "@n": the answered record's n-th field, a number (an array's first element); "$b": b
    // plus the units of the answered id answered before; "%bag": the bag's first free slot.
    // True when the word is one (error set when it names no such field).
    bool Echo(const std::string& word, uint32_t* value, std::string* error) {
        // Only a reaction has an answered record. In any other line these words fall through to
        // ParseNumber, which refuses them.
        if (!m_answered || word.size() < 2 || (word[0] != '@' && word[0] != '$' && word[0] != '%'))
            return false;
        // The echo remembers the index its slot is about to get, so the placeholder has to be
        // pushed in this same call, before any other slot.
        ScriptEcho echo = {m_message->slots.size(), 0};
        if (word[0] == '$' || word[0] == '%') {
            echo.kind = word[0] == '$' ? SCRIPT_ECHO_COUNTER : SCRIPT_ECHO_FREE_SLOT;
            // base serves both kinds: "$500" stores the number to count from, "%3" the bag to look
            // in.
            if (!ParseNumber(word.substr(1), &echo.base)) {
                *error = "'" + word + (word[0] == '$' ? "' is not a count" : "' names no bag");
                return true;
            }
        } else if (!ParseNumberRef(word, *m_answered, &echo.field)) {
            *error =
                "'" + word + "' names no number of message " + std::to_string(m_answered->cmds[0]);
            return true;
        }
        *value = 0;
        // The 0 pushed below is a placeholder that ScriptReactionSlots overwrites in its copy of
        // the slots for each answer.
        m_message->echoes.push_back(echo);
        m_message->slots.push_back(0);
        ScriptField echoed;
        m_fields->push_back(echoed);
        error->clear();
        return true;
    }
    bool Bytes(uint32_t size, bool pad, std::string* error) {
        std::string word, bytes;
        if (!Take(&word, error))
            return false;
        if (Any(word))
            return true;
        // A fixed blob may be given short and is filled up with zeros, so x:0a0b in an 8-byte
        // field gets six more. An array must match its count exactly.
        if (!ParseBlob(word, &bytes) || bytes.size() > size || (!pad && bytes.size() != size)) {
            *error = "'" + word + "' is not a blob of " + std::to_string(size) + " bytes";
            return false;
        }
        bytes.resize(size, '\0');
        if (m_message) {
            m_message->blobs.push_back(bytes);
            // The slot holds the address of the message's own stored copy, so that copy must stay
            // in place for as long as the slots are used.
            m_message->slots.push_back(uintptr_t(m_message->blobs.back().data()));
        }
        ScriptField field;
        field.isNumber = false;
        field.bytes = bytes;
        m_fields->push_back(field);
        return true;
    }
    bool Text(uint32_t chars, std::string* error) {
        std::string word;
        std::u16string text;
        if (!Take(&word, error))
            return false;
        if (Any(word))
            return true;
        // A reaction's joined or '@' text goes to Template, since part of it may be known only
        // once a record arrives. In a plain send all the pieces are known and are joined now.
        if (m_answered && IsTemplate(word))
            return Template(word, chars, error);
        if (!m_comparing && SplitPieces(word).size() > 1 && !Joined(word, &word, error))
            return false;
        // Compared, "abc*" is any text that starts "abc".
        const bool prefix = m_comparing && word.size() > 2 && word.front() == '"' &&
                            word[word.size() - 2] == '*' && word.back() == '"';
        // Dropping the star turns "ab*" into "ab" with the prefix flag set. A lone "*" in quotes
        // becomes the empty text, which any text starts with.
        if (prefix)
            word.erase(word.size() - 2, 1);
        // The field's size includes the terminator, so a field of 16 characters takes at most 15.
        if (!ParseText(word, &text) || text.size() >= chars) {
            *error = word + " is not a text of fewer than " + std::to_string(chars) + " characters";
            return false;
        }
        if (m_message) {
            m_message->texts.push_back(text);
            m_message->slots.push_back(uintptr_t(m_message->texts.back().c_str()));
        }
        ScriptField field;
        field.isNumber = false;
        field.prefix = prefix;
        field.bytes = TextBytes(text);
        m_fields->push_back(field);
        return true;
    }
    // Pieces joined into one w: word, for a text the script gives whole.
    static bool Joined(const std::string& word, std::string* joined, std::string* error) {
        // The caller passes the same string as word and joined, so the result is gathered here and
        // written only after the pieces have been read.
        std::u16string units;
        for (const std::string& piece : SplitPieces(word)) {
            std::u16string part;
            if (!ParseText(piece, &part)) {
                *error = "'" + piece + "' is not a text";
                return false;
            }
            units += part;
        }
        *joined = "w:";
        // Four hex digits a unit is the form ParseText reads back: w:000A+"A" becomes w:000A0041.
        // Quoting the result instead would fail for units outside ASCII.
        for (char16_t unit : units) {
            char hex[5];
            std::snprintf(hex, sizeof(hex), "%04X", unsigned(unit));
            *joined += hex;
        }
        return true;
    }
    // A single quoted text is no template even with '@' or '+' inside its quotes; a bare "@2" is
    // one, although it has a single piece.
    static bool IsTemplate(const std::string& word) {
        const std::vector<std::string> pieces = SplitPieces(word);
        return pieces.size() > 1 || word[0] == '@';
    }
    // A reaction's text of pieces: "text", w: units and "@n" or "@n:k", a received text.
    bool Template(const std::string& word, uint32_t chars, std::string* error) {
        ScriptTextEcho echo = {m_message->slots.size(), chars, {}};
        std::string kinds;
        // A record with a repeat has no fixed field numbers, so "@n" is refused for it. Pieces
        // written out in full are still accepted.
        const bool known = FieldKinds(*m_answered, &kinds);
        for (const std::string& piece : SplitPieces(word)) {
            ScriptTextPart part;
            if (piece[0] == '@') {
                part.echo = true;
                part.field = ParseFieldRef(piece, &part.from);
                if (!part.field || !known || part.field > kinds.size() ||
                    kinds[part.field - 1] != 't') {
                    *error = "'" + piece + "' names no text of message " +
                             std::to_string(m_answered->cmds[0]);
                    return false;
                }
                // ParseFieldRef counts from 1; the stored field indexes the received fields from
                // 0.
                --part.field;
            } else if (!ParseText(piece, &part.units)) {
                *error = "'" + piece + "' is not a text";
                return false;
            }
            echo.parts.push_back(part);
        }
        // The length is not checked here, because it depends on the received text. chars goes
        // along so that ScriptReactionSlots can cut to fit.
        m_message->textEchoes.push_back(echo);
        m_message->slots.push_back(0);
        ScriptField field;
        field.isNumber = false;
        m_fields->push_back(field);
        return true;
    }
    bool Field(uint32_t cmd, std::string* error) {
        uint32_t value = 0;
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_U32_3:
            if (!Number(&value, error))
                return false;
            [[fallthrough]];
        case MSG_FIELD_U32_2:
            if (!Number(&value, error))
                return false;
            [[fallthrough]];
        case MSG_FIELD_U32:
        case MSG_FIELD_U32_1:
        case MSG_FIELD_UINT:
        case MSG_FIELD_UINT_B:
            return Number(&value, error);
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_B:
            return Bytes(MSG_FIELD_COUNT_GET(cmd), true, error);
        case MSG_FIELD_STRING:
            return Text(MSG_FIELD_COUNT_GET(cmd), error);
        case MSG_FIELD_COUNT:
            // The count is kept because the array that follows needs it: its blob must be exactly
            // m_count << m_shift bytes, so a count of 3 with a shift of 2 asks for 12.
            if (!Number(&m_count, error))
                return false;
            if (m_count > MSG_FIELD_COUNT_GET(cmd)) {
                *error = "an array of more elements than it holds";
                return false;
            }
            m_shift = MSG_FIELD_INDEX_GET(cmd);
            return true;
        case MSG_FIELD_ARRAY:
        case MSG_FIELD_ARRAY_B:
            return Bytes(m_count << m_shift, false, error);
        default:
            *error = "a field the script cannot write";
            return false;
        }
    }

    // A reference, so the words must outlive the parser.
    const std::vector<std::string>& m_words;
    size_t m_next;
    bool m_comparing;
    // Null when comparing; the code that fills slots for echoes and templates relies on it being
    // set whenever m_answered is.
    ScriptMessage* m_message;
    std::vector<ScriptField>* m_fields;
    const MsgSendEntry* m_answered;
    const MsgSendEntry* m_desc = nullptr;
    uint32_t m_count = 0;
    uint32_t m_shift = 0;
};

// Words of hex digit pairs, one byte a pair, run together.
bool ParseRaw(const std::vector<std::string>& words, std::string* out, std::string* error) {
    if (words.size() < 2) {
        *error = "raw needs at least one byte";
        return false;
    }
    for (size_t w = 1; w < words.size(); ++w) {
        const std::string& word = words[w];
        const bool hex = std::all_of(word.begin(), word.end(), [](char c) {
            return std::isxdigit(static_cast<unsigned char>(c)) != 0;
        });
        // Checking the digits first means stoul below cannot throw. Pairs do not run across words,
        // so each word needs an even length: "raw 0a0b 0c" gives three bytes.
        if (!hex || word.size() % 2) {
            *error = "'" + word + "' is not hex bytes";
            return false;
        }
        for (size_t i = 0; i < word.size(); i += 2)
            out->push_back(char(std::stoul(word.substr(i, 2), nullptr, 16)));
    }
    return true;
}

const char ON_USAGE[] = "on takes '<id> [<field>...] [each <n>] [room|full <bag> <n>] "
                        "[after <ms>] send <id> <field>...'";

// ParseLine ends a reaction's fields to match at the first of these words. No field can be
// mistaken for one, since texts carry quotes and none of these is a number.
bool IsOnOption(const std::string& word) {
    return word == "each" || word == "room" || word == "full" || word == "after";
}

// A reaction's options, words first up to last: "each <n>", "room <bag> <n>", "full <bag> <n>"
// and "after <ms>", each at most once.
bool ParseOnOptions(const std::vector<std::string>& words, size_t first, size_t last,
                    const MsgSendEntry& answered, ScriptLine* line, std::string* error) {
    // Holds the first letter of each option seen, which differs for all four. It refuses repeats,
    // and room together with full, as the line has a single guard.
    std::string seen;
    for (size_t i = first; i < last;) {
        const std::string& option = words[i];
        // The number of words after the option. "room 1 @2" takes 2, so value is its last word
        // "@2", words[i + 1] is the bag, and the loop moves on by 3.
        const size_t takes = option == "each" || option == "after" ? 1 : 2;
        // The words of an option have to lie before last, which is the "send", so an option cut
        // short is refused instead of swallowing it.
        if (!IsOnOption(option) || seen.find(option[0]) != std::string::npos || i + takes >= last ||
            (option == "room" && seen.find('f') != std::string::npos) ||
            (option == "full" && seen.find('r') != std::string::npos)) {
            *error = ON_USAGE;
            return false;
        }
        seen += option[0];
        const std::string& value = words[i + takes];
        bool good = false;
        if (option == "after") {
            good = ParseNumber(value, &line->ms);
        } else if (option == "each") {
            good = ParseCount(value, answered, &line->each);
        } else {
            line->guard = option == "room" ? ScriptLine::GUARD_ROOM : ScriptLine::GUARD_FULL;
            good = ParseNumber(words[i + 1], &line->guardBag) &&
                   ParseCount(value, answered, &line->guardCount);
        }
        if (!good) {
            *error = option == "after"
                         ? ON_USAGE
                         : "'" + option + "' takes " + (takes == 2 ? "a bag and " : "") +
                               "a count: a number or '@n' naming a number of message " +
                               std::to_string(answered.cmds[0]);
            return false;
        }
        i += takes + 1;
    }
    return true;
}

// Needs at least one word. Fills a fresh line and checks its ids and fields against the tables; on
// failure the line may be half filled.
bool ParseLine(const std::vector<std::string>& words, const ScriptTables& tables, ScriptLine* line,
               std::string* error) {
    const std::string& op = words[0];
    uint32_t id = 0;
    size_t matchEnd = 2; // a reaction's fields to match are words 2 up to this
    size_t sendAt = 0;   // a reaction's "send"; its options lie between matchEnd and it
    if (op == "raw") {
        line->op = SCRIPT_RAW;
        return ParseRaw(words, &line->raw, error);
    }
    if (op == "wait") {
        line->op = SCRIPT_WAIT;
        if (words.size() != 2 || !ParseNumber(words[1], &line->ms)) {
            *error = "wait takes one number of milliseconds";
            return false;
        }
        return true;
    }
    if (op == "close") {
        line->op = SCRIPT_CLOSE;
        if (words.size() != 1) {
            *error = "close takes nothing";
            return false;
        }
        return true;
    }
    size_t first = 1;
    if (op == "every") {
        line->op = SCRIPT_EVERY;
        // "every off" returns before any message is read, so its send stays empty.
        if (words.size() == 2 && words[1] == "off")
            return true;
        // An interval of 0 is refused, as it would leave no time between two sends.
        if (words.size() < 4 || !ParseNumber(words[1], &line->ms) || line->ms == 0 ||
            words[2] != "send") {
            *error = "every takes '<ms> send <id> <field>...' or 'off'";
            return false;
        }
        first = 3;
    } else if (op == "loop") {
        line->op = SCRIPT_LOOP;
        if (words.size() < 4 || !ParseNumber(words[1], &line->ms) || line->ms == 0 ||
            words[2] != "send") {
            *error = "loop takes '<ms> send <id> <field>...'";
            return false;
        }
        first = 3;
    } else if (op == "on") {
        line->op = SCRIPT_ON;
        // The search starts after the id, and the min keeps the start within the words when "on"
        // stands alone. A quoted "send" keeps its quotes and so does not match.
        auto send = std::find(words.begin() + std::min<size_t>(2, words.size()), words.end(),
                              std::string("send"));
        if (words.size() < 4 || !ParseNumber(words[1], &line->id) || send == words.end() ||
            send + 1 == words.end()) {
            *error = ON_USAGE;
            return false;
        }
        sendAt = size_t(send - words.begin());
        first = sendAt + 1;
        // In "on 10 5 each 2 send 20 @1" matchEnd is 3, sendAt 5 and first 6: word 2 is matched,
        // words 3 and 4 are options and word 6 is the id sent. Without options the search ends at
        // the send, so matchEnd equals sendAt.
        matchEnd = size_t(std::find_if(words.begin() + 2, send, IsOnOption) - words.begin());
    } else if (op == "send") {
        line->op = SCRIPT_SEND;
    } else if (op == "expect") {
        line->op = SCRIPT_EXPECT;
    } else {
        *error = "unknown command '" + op + "'";
        return false;
    }
    if (words.size() <= first || !ParseNumber(words[first], &id)) {
        *error = op + " needs a message id";
        return false;
    }
    const bool expecting = line->op == SCRIPT_EXPECT;
    // The tables are named from the peer's side: an expectation names what the peer receives,
    // every other command here what it sends.
    const MsgSendEntry* desc = expecting ? FindDesc(tables.peerRecv, tables.peerRecvCount, id)
                                         : FindDesc(tables.peerSend, tables.peerSendCount, id);
    if (!desc) {
        *error = "message " + std::to_string(id) +
                 (expecting ? " is never sent by the client" : " is not one the client takes");
        return false;
    }
    // A reaction's line already holds the id it answers, which must not be replaced by the id it
    // sends.
    if (line->op != SCRIPT_ON)
        line->id = id;
    // FieldParser records fields in both modes and needs somewhere to put them. For a message to
    // send only the slots matter, so this list is dropped.
    std::vector<ScriptField> fields;
    if (expecting) {
        FieldParser parser(words, first + 1, true, nullptr, &line->expect);
        return parser.Parse(*desc, error);
    }
    // The id goes in before the fields are parsed, because echoes record slot indexes that count
    // it as slot 0.
    line->send.slots.push_back(id);
    const MsgSendEntry* answered =
        line->op == SCRIPT_ON ? FindDesc(tables.peerRecv, tables.peerRecvCount, line->id) : nullptr;
    if (line->op == SCRIPT_ON && !answered) {
        *error = "message " + std::to_string(line->id) + " is never sent by the client";
        return false;
    }
    if (line->op == SCRIPT_ON && !ParseOnOptions(words, matchEnd, sendAt, *answered, line, error))
        return false;
    // The fields a reaction's record must hold, as an expectation compares them.
    if (line->op == SCRIPT_ON && matchEnd > 2) {
        // A copy of just these words, so that the matcher sees its end where the options begin and
        // may stop early there as an expectation does.
        const std::vector<std::string> match(words.begin() + 2, words.begin() + matchEnd);
        FieldParser matcher(match, 0, true, nullptr, &line->expect);
        if (!matcher.Parse(*answered, error))
            return false;
    }
    // answered is null except for a reaction, which is what turns echoes and templates off for the
    // other commands.
    FieldParser parser(words, first + 1, false, &line->send, &fields, answered);
    return parser.Parse(*desc, error);
}

} // namespace

// Stops at the first bad line. lines then still holds the good ones before it and the partly
// parsed one, so it is of use only when the result is true.
bool ScriptParse(const std::string& text, const ScriptTables& tables, std::list<ScriptLine>* lines,
                 std::string* error) {
    std::istringstream in(text);
    std::string raw;
    unsigned number = 0;
    while (std::getline(in, raw)) {
        // Blank and comment lines count too, so the number in an error is the one an editor shows.
        ++number;
        const std::vector<std::string> words = Split(raw);
        if (words.empty())
            continue;
        // The line is added first and parsed in place, because its slots point into texts and
        // blobs it holds itself. A list never moves its elements; a copied line would carry slots
        // that still point into the original.
        lines->emplace_back();
        ScriptLine& line = lines->back();
        line.number = number;
        std::string why;
        if (!ParseLine(words, tables, &line, &why)) {
            *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
    }
    return true;
}

// Reads a record into fields in the order FieldParser writes them. No size is passed, so the
// record must be whole and of the descriptor's message.
std::vector<ScriptField> ScriptRecordFields(const MsgSendEntry& desc, const uint8_t* record) {
    std::vector<ScriptField> fields;
    // The first four bytes are the message id, which is not counted as a field.
    uint32_t offset = 4;
    uint32_t count = 0, shift = 0, reserved = 0;
    auto number = [&] {
        ScriptField field;
        field.number = LoadU32(record + offset);
        offset += 4;
        fields.push_back(field);
        return field.number;
    };
    // size is what the field really holds and advance the room it takes up in the record; they
    // differ for texts and arrays. unit is the element size of an array and 0 for the rest.
    auto bytes = [&](uint32_t size, uint32_t advance, uint32_t unit = 0) {
        ScriptField field;
        field.isNumber = false;
        field.unit = unit;
        field.bytes.assign(reinterpret_cast<const char*>(record + offset), size);
        offset += advance;
        fields.push_back(field);
    };
    auto one = [&](uint32_t cmd) {
        switch (MSG_FIELD_TYPE_GET(cmd)) {
        case MSG_FIELD_U32_3:
            number();
            [[fallthrough]];
        case MSG_FIELD_U32_2:
            number();
            [[fallthrough]];
        case MSG_FIELD_U32:
        case MSG_FIELD_U32_1:
        case MSG_FIELD_UINT:
        case MSG_FIELD_UINT_B:
            number();
            break;
        case MSG_FIELD_BYTES:
        case MSG_FIELD_BYTES_B:
            bytes(MSG_FIELD_COUNT_GET(cmd), MSG_FIELD_COUNT_GET(cmd));
            break;
        case MSG_FIELD_STRING: {
            const uint32_t chars = MSG_FIELD_COUNT_GET(cmd);
            uint32_t used = 0;
            // A text takes its full room in the record whatever its length: "Hi" in a 16-character
            // field gives 4 bytes and moves on by 32. Without a terminator the scan stops at the
            // field's end.
            while (used < chars && LoadU16(record + offset + 2 * used))
                ++used;
            bytes(2 * used, 2 * chars);
            break;
        }
        case MSG_FIELD_COUNT:
            count = number();
            shift = MSG_FIELD_INDEX_GET(cmd);
            // An array also keeps room for its largest count. With 3 of at most 8 four-byte
            // elements, 12 bytes are taken and the offset moves by 32.
            reserved = MSG_FIELD_COUNT_GET(cmd) << shift;
            break;
        case MSG_FIELD_ARRAY:
        case MSG_FIELD_ARRAY_B:
            bytes(count << shift, reserved, 1u << shift);
            break;
        default:
            break;
        }
    };
    for (unsigned i = 1; i < desc.count; ++i) {
        if (MSG_FIELD_TYPE_GET(desc.cmds[i]) != MSG_FIELD_LIST) {
            one(desc.cmds[i]);
            continue;
        }
        // The repeat's count is a field of its own, just as FieldParser records one. Its items
        // follow back to back and run to the end of the descriptor.
        const uint32_t items = number();
        for (uint32_t item = 0; item < items; ++item) {
            for (unsigned j = i + 1; j < desc.count; ++j)
                one(desc.cmds[j]);
        }
        break;
    }
    return fields;
}

namespace {

const std::vector<uint32_t>* FindBag(const ScriptBags& bags, uint32_t bag) {
    auto found = bags.slots.find(bag);
    return found == bags.slots.end() ? nullptr : &found->second;
}

// Slots count from 0, and an unknown or full bag gives 0 as well, so only a "room" guard tells a
// free first slot from no slot at all.
uint32_t FirstFreeSlot(const ScriptBags& bags, uint32_t bag) {
    const std::vector<uint32_t>* slots = FindBag(bags, bag);
    if (!slots)
        return 0;
    const auto free = std::find(slots->begin(), slots->end(), 0u);
    return free == slots->end() ? 0 : uint32_t(free - slots->begin());
}

} // namespace

uint32_t ScriptFieldFirst(const ScriptField& field) {
    if (field.isNumber)
        return field.number;
    // An array gives its first element, or the low four bytes of a wider one; a blob has unit 0
    // and gives its first four bytes. With unit 2, the bytes 34 12 FF FF give 0x1234.
    const uint32_t size = field.unit ? std::min<uint32_t>(field.unit, 4) : 4;
    // Too few bytes, as in an empty array, count as 0.
    if (field.bytes.size() < size)
        return 0;
    uint32_t value = 0;
    for (uint32_t i = 0; i < size; ++i)
        value |= uint32_t(uint8_t(field.bytes[i])) << (8 * i);
    return value;
}

uint32_t ScriptCountOf(const ScriptCount& count, const std::vector<ScriptField>& received) {
    if (!count.echo)
        return count.number;
    // A field the record does not have counts as 0.
    return count.field < received.size() ? ScriptFieldFirst(received[count.field]) : 0;
}

bool ScriptGuardHolds(const ScriptLine& line, const std::vector<ScriptField>& received,
                      const ScriptBags& bags) {
    if (line.guard == ScriptLine::GUARD_NONE)
        return true;
    // An unknown bag has no free slots, so for a count of 1 or more "full" holds and "room" does
    // not. With a count of 0 "room" always holds.
    const bool room =
        ScriptBagsFree(bags, line.guardBag) >= ScriptCountOf(line.guardCount, received);
    return line.guard == ScriptLine::GUARD_ROOM ? room : !room;
}

unsigned ScriptBagsFree(const ScriptBags& bags, uint32_t bag) {
    const std::vector<uint32_t>* slots = FindBag(bags, bag);
    return slots ? unsigned(std::count(slots->begin(), slots->end(), 0u)) : 0;
}

// Takes a message's slots as they are sent, id first. Each branch checks the length before it
// indexes, and messages with other ids change nothing.
void ScriptBagsNote(ScriptBags* bags, const std::vector<uintptr_t>& slots) {
    const uint32_t id = slots.empty() ? 0 : uint32_t(slots[0]);
    if (id == BAG_ADD && slots.size() > BAG_ADD_SLOTS) {
        // A bag announced again starts over with all its slots free. The cap keeps an oversized
        // count from allocating a huge bag.
        bags->slots[uint32_t(slots[BAG_ADD_BAG])].assign(
            std::min<uintptr_t>(slots[BAG_ADD_SLOTS], BAG_SLOTS_MAX), 0);
    } else if (id == BAG_PLACE && slots.size() > BAG_PLACE_SLOT) {
        auto found = bags->slots.find(uint32_t(slots[BAG_PLACE_BAG]));
        // An unknown bag or a slot past its end is ignored, so such a message leaves the state as
        // it was.
        if (found != bags->slots.end() && slots[BAG_PLACE_SLOT] < found->second.size())
            found->second[slots[BAG_PLACE_SLOT]] = uint32_t(slots[BAG_PLACE_ITEM]);
    } else if (id == BAG_REMOVE && slots.size() > BAG_REMOVE_ITEM && slots[BAG_REMOVE_ITEM]) {
        // Item 0 stands for a free slot, so it is never one taken.
        for (auto& [bag, items] : bags->slots)
            std::replace(items.begin(), items.end(), uint32_t(slots[BAG_REMOVE_ITEM]), 0u);
    }
}

std::vector<uintptr_t> ScriptReactionSlots(const ScriptMessage& send,
                                           const std::vector<ScriptField>& received,
                                           std::list<std::u16string>* texts, uint32_t earlier,
                                           const ScriptBags* bags) {
    // Works on a copy, so the script's line keeps its placeholders for the next answer.
    std::vector<uintptr_t> slots = send.slots;
    for (const ScriptEcho& echo : send.echoes) {
        if (echo.kind == SCRIPT_ECHO_COUNTER) {
            // With base 500 and three units answered before, the slot becomes 503.
            slots[echo.slot] = echo.base + earlier;
        } else if (echo.kind == SCRIPT_ECHO_FREE_SLOT) {
            slots[echo.slot] = bags ? FirstFreeSlot(*bags, echo.base) : 0;
        } else if (echo.field < received.size()) {
            slots[echo.slot] = ScriptFieldFirst(received[echo.field]);
        }
    }
    for (const ScriptTextEcho& echo : send.textEchoes) {
        // The field holds its terminator. A received text too long for the rest is cut, not
        // the script's own pieces: those close a coded text, which would not read without them.
        size_t room = echo.chars - 1;
        // room is what the received texts may share. In a 16-character field with script pieces of
        // 3 and 1 units it is 11, so a received text of 20 is cut to 11 and the whole comes to 15.
        for (const ScriptTextPart& part : echo.parts)
            room -= part.echo ? 0 : std::min(room, part.units.size());
        std::u16string text;
        for (const ScriptTextPart& part : echo.parts) {
            if (!part.echo) {
                text += part.units.substr(0, echo.chars - 1 - text.size());
                continue;
            }
            // A missing field or a number adds nothing, and the other pieces are still joined.
            if (part.field >= received.size() || received[part.field].isNumber)
                continue;
            const std::string& bytes = received[part.field].bytes;
            // from counts characters of two bytes each. One that lies past the text's end adds
            // nothing, and room carries over to the next received text.
            for (size_t i = 2 * size_t(part.from); i + 1 < bytes.size() && room; i += 2, --room)
                text.push_back(char16_t(uint8_t(bytes[i]) | uint8_t(bytes[i + 1]) << 8));
        }
        // The slot points into this list, so the caller must keep it until the message has been
        // sent. Adding further texts does not move the earlier ones.
        texts->push_back(text);
        slots[echo.slot] = uintptr_t(texts->back().c_str());
    }
    return slots;
}

// Returns "" for a match, or else the first difference, with fields counted from 1 as in the
// script. Fields of the record beyond the expected ones are ignored.
std::string ScriptCompare(const std::vector<ScriptField>& expected,
                          const std::vector<ScriptField>& actual) {
    for (size_t i = 0; i < expected.size(); ++i) {
        // This comes before the check for a missing field, so a '*' also passes where the record
        // has no such field.
        if (expected[i].any)
            continue;
        if (i >= actual.size())
            return "field " + std::to_string(i + 1) + " is missing";
        const ScriptField& want = expected[i];
        const ScriptField& got = actual[i];
        uint32_t number = want.number;
        // The factor comes from the record being compared. One that it lacks makes the expected
        // number 0, and the product is taken in 32 bits.
        if (want.times)
            number *= want.times <= actual.size() ? ScriptFieldFirst(actual[want.times - 1]) : 0;
        if (want.isNumber && got.isNumber && number != got.number)
            return "field " + std::to_string(i + 1) + " is " + std::to_string(got.number) +
                   ", not " + std::to_string(number);
        // A received text shorter than the prefix does not match, as compare then looks at fewer
        // bytes than want holds.
        const bool same = want.prefix ? got.bytes.compare(0, want.bytes.size(), want.bytes) == 0
                                      : want.bytes == got.bytes;
        if (!want.isNumber && !same)
            return "field " + std::to_string(i + 1) + " differs";
    }
    return "";
}
