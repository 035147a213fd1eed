// The text form of version 1.1 vertex shaders, for tests and benchmarks: an assembler that
// writes tokens and a disassembler that reads them back into the same text.
#include <cctype>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/d3d9/d3d9vs.h"

namespace {

constexpr char s_components[] = "xyzw";

struct Line {
    const char* p;
    const char* end;

    void Skip() {
        while (p < end && (*p == ' ' || *p == '\t'))
            ++p;
    }
    bool Eat(char c) {
        Skip();
        if (p < end && *p == c) {
            ++p;
            return true;
        }
        return false;
    }
    bool Word(const char** start, size_t* length) {
        Skip();
        *start = p;
        while (p < end && (isalnum(static_cast<unsigned char>(*p)) || *p == '_'))
            ++p;
        *length = static_cast<size_t>(p - *start);
        return *length != 0;
    }
    bool Number(long* value) {
        Skip();
        char* stop = nullptr;
        long v = strtol(p, &stop, 10);
        if (stop == p || stop > end)
            return false;
        p = stop;
        *value = v;
        return true;
    }
};

uint32_t Encode(uint32_t file, uint32_t index) {
    return 0x80000000u | ((file & 7) << 28) | ((file & 0x18) << 8) | (index & 0x7FF);
}

// A register name: r0, v3, c12, a0, oPos, oFog, oD1, oT5. False when unknown.
bool RegisterName(const char* word, size_t length, uint32_t* file, uint32_t* index) {
    std::string w(word, length);
    if (w == "oPos" || w == "oFog") {
        *file = D3D9_VSREG_RASTOUT;
        *index = w == "oPos" ? 0 : 1;
        return true;
    }
    struct Prefix {
        const char* text;
        uint32_t file;
    } prefixes[] = {{"oD", D3D9_VSREG_ATTROUT}, {"oT", D3D9_VSREG_TEXCRDOUT},
                    {"r", D3D9_VSREG_TEMP},     {"v", D3D9_VSREG_INPUT},
                    {"c", D3D9_VSREG_CONST},    {"a", D3D9_VSREG_ADDR}};
    for (const Prefix& prefix : prefixes) {
        size_t n = strlen(prefix.text);
        if (w.size() <= n || w.compare(0, n, prefix.text) != 0)
            continue;
        const char* digits = w.c_str() + n;
        if (strspn(digits, "0123456789") != strlen(digits) || strlen(digits) > 4)
            return false;
        *file = prefix.file;
        *index = static_cast<uint32_t>(atoi(digits));
        return true;
    }
    return false;
}

bool Mask(Line& line, uint32_t* mask) {
    *mask = 0xF;
    if (!line.Eat('.'))
        return true;
    *mask = 0;
    int last = -1;
    while (line.p < line.end && strchr(s_components, *line.p) != nullptr && *line.p != 0) {
        int c = static_cast<int>(strchr(s_components, *line.p) - s_components);
        if (c <= last)
            return false;
        last = c;
        *mask |= 1u << c;
        ++line.p;
    }
    return *mask != 0;
}

bool Swizzle(Line& line, uint32_t* swizzle) {
    *swizzle = 0xE4; // x y z w
    if (!line.Eat('.'))
        return true;
    int picked[4], count = 0;
    while (count < 4 && line.p < line.end && *line.p != 0 && strchr(s_components, *line.p)) {
        picked[count++] = static_cast<int>(strchr(s_components, *line.p) - s_components);
        ++line.p;
    }
    if (count == 0)
        return false;
    *swizzle = 0;
    for (int i = 0; i < 4; ++i)
        *swizzle |= static_cast<uint32_t>(picked[i < count ? i : count - 1]) << (2 * i);
    return true;
}

bool Destination(Line& line, uint32_t* token) {
    const char* word;
    size_t length;
    uint32_t file, index, mask;
    if (!line.Word(&word, &length) || !RegisterName(word, length, &file, &index) ||
        !Mask(line, &mask))
        return false;
    *token = Encode(file, index) | (mask << 16);
    return true;
}

bool Source(Line& line, uint32_t* token) {
    bool negate = line.Eat('-');
    const char* word;
    size_t length;
    uint32_t file, index, swizzle;
    if (!line.Word(&word, &length))
        return false;
    bool relative = false;
    if (length == 1 && *word == 'c' && line.Eat('[')) {
        // c[a0.x] or c[a0.x + n]
        const char* a;
        size_t alen;
        if (!line.Word(&a, &alen) || std::string(a, alen) != "a0" || !line.Eat('.') ||
            !line.Eat('x'))
            return false;
        long offset = 0;
        if (line.Eat('+') && (!line.Number(&offset) || offset < 0 || offset > 0x7FF))
            return false;
        if (!line.Eat(']'))
            return false;
        file = D3D9_VSREG_CONST;
        index = static_cast<uint32_t>(offset);
        relative = true;
    } else if (!RegisterName(word, length, &file, &index)) {
        return false;
    }
    if (!Swizzle(line, &swizzle))
        return false;
    *token =
        Encode(file, index) | (swizzle << 16) | (negate ? 1u << 24 : 0) | (relative ? 0x2000u : 0);
    return true;
}

bool AssembleLine(Line line, std::vector<uint32_t>* tokens, std::string* why) {
    const char* word;
    size_t length;
    if (!line.Word(&word, &length)) {
        line.Skip();
        if (line.p == line.end)
            return true;
        *why = "no instruction";
        return false;
    }
    std::string name(word, length);
    if (name == "vs_1_1") {
        tokens->push_back(D3D9_VS_VERSION_1_1);
    } else if (name.compare(0, 4, "dcl_") == 0) {
        std::string usage = name.substr(4);
        size_t digits = usage.find_first_of("0123456789");
        uint32_t usageIndex = digits == std::string::npos ? 0 : atoi(usage.c_str() + digits);
        usage = usage.substr(0, digits);
        uint32_t code = 32, dst;
        for (uint32_t u = 0; u < 32; ++u)
            if (ID3d9VsUsageName(u) != nullptr && usage == ID3d9VsUsageName(u))
                code = u;
        if (code == 32 || usageIndex > 15) {
            *why = "unknown usage " + usage;
            return false;
        }
        if (!Destination(line, &dst)) {
            *why = "bad register";
            return false;
        }
        tokens->insert(tokens->end(),
                       {D3D9_VSOP_DCL, 0x80000000u | code | (usageIndex << 16), dst});
    } else if (name == "def") {
        uint32_t dst;
        if (!Destination(line, &dst)) {
            *why = "bad register";
            return false;
        }
        tokens->insert(tokens->end(), {D3D9_VSOP_DEF, dst});
        for (int i = 0; i < 4; ++i) {
            line.Skip();
            char* stop = nullptr;
            if (!line.Eat(',')) {
                *why = "def takes four numbers";
                return false;
            }
            line.Skip();
            float f = strtof(line.p, &stop);
            if (stop == line.p) {
                *why = "def takes four numbers";
                return false;
            }
            line.p = stop;
            uint32_t bits;
            memcpy(&bits, &f, 4);
            tokens->push_back(bits);
        }
    } else {
        const D3d9VsOpInfo* op = ID3d9VsOpNamed(word, length);
        if (op == nullptr) {
            *why = "unknown instruction " + name;
            return false;
        }
        tokens->push_back(op->opcode);
        if (op->opcode != 0) {
            uint32_t dst;
            if (!Destination(line, &dst)) {
                *why = "bad destination";
                return false;
            }
            tokens->push_back(dst);
        }
        for (uint32_t i = 0; i < op->sources; ++i) {
            uint32_t src;
            if (!line.Eat(',') || !Source(line, &src)) {
                *why = "bad source " + std::to_string(i + 1);
                return false;
            }
            tokens->push_back(src);
        }
    }
    line.Skip();
    if (line.p != line.end) {
        *why = "text after the instruction";
        return false;
    }
    return true;
}

void Append(std::string* text, const char* format, ...) __attribute__((format(printf, 2, 3)));
void Append(std::string* text, const char* format, ...) {
    char buffer[128];
    va_list args;
    va_start(args, format);
    vsnprintf(buffer, sizeof buffer, format, args);
    va_end(args);
    *text += buffer;
}

void RegisterText(std::string* text, const D3d9VsOperand& o) {
    switch (o.file) {
    case D3D9_VSREG_TEMP:
        Append(text, "r%u", o.index);
        break;
    case D3D9_VSREG_INPUT:
        Append(text, "v%u", o.index);
        break;
    case D3D9_VSREG_CONST:
        if (o.relative)
            Append(text, o.index ? "c[a0.x + %u]" : "c[a0.x]", o.index);
        else
            Append(text, "c%u", o.index);
        break;
    case D3D9_VSREG_ADDR:
        Append(text, "a%u", o.index);
        break;
    case D3D9_VSREG_RASTOUT:
        *text += o.index == 0 ? "oPos" : "oFog";
        break;
    case D3D9_VSREG_ATTROUT:
        Append(text, "oD%u", o.index);
        break;
    default:
        Append(text, "oT%u", o.index);
        break;
    }
}

void DstText(std::string* text, const D3d9VsOperand& d) {
    RegisterText(text, d);
    if (d.mask == 0xF)
        return;
    *text += '.';
    for (int i = 0; i < 4; ++i)
        if (d.mask & (1u << i))
            *text += s_components[i];
}

void SrcText(std::string* text, const D3d9VsOperand& s) {
    if (s.negate)
        *text += '-';
    RegisterText(text, s);
    const uint8_t* w = s.swizzle;
    if (w[0] == 0 && w[1] == 1 && w[2] == 2 && w[3] == 3)
        return;
    *text += '.';
    int count = 4;
    while (count > 1 && w[count - 1] == w[count - 2])
        --count;
    for (int i = 0; i < count; ++i)
        *text += s_components[w[i]];
}

} // namespace

bool D3d9Assemble(const char* text, std::vector<uint32_t>* tokens, std::string* error) {
    tokens->clear();
    int number = 0;
    for (const char* p = text; p != nullptr && *p != 0;) {
        const char* end = strchr(p, '\n');
        const char* next = end != nullptr ? end + 1 : nullptr;
        if (end == nullptr)
            end = p + strlen(p);
        ++number;
        const char* comment = p;
        while (comment < end && *comment != ';' && !(comment[0] == '/' && comment[1] == '/'))
            ++comment;
        std::string why;
        if (!AssembleLine(Line{p, comment}, tokens, &why)) {
            if (error != nullptr)
                *error = "line " + std::to_string(number) + ": " + why;
            return false;
        }
        p = next;
    }
    tokens->push_back(D3D9_VS_END);
    return true;
}

std::string D3d9Disassemble(const uint32_t* tokens, size_t count) {
    D3d9VertexShaderProgram program;
    std::string reason;
    if (!D3d9VsParse(tokens, count, 0x800, &program, &reason))
        return "";
    std::string text = "vs_1_1\n";
    for (const D3d9VsDeclaration& d : program.declarations) {
        Append(&text, "dcl_%s", ID3d9VsUsageName(d.usage));
        if (d.usageIndex != 0)
            Append(&text, "%u", d.usageIndex);
        Append(&text, " v%u\n", d.input);
    }
    for (const D3d9VsConstant& c : program.defined)
        Append(&text, "def c%u, %.9g, %.9g, %.9g, %.9g\n", c.index, static_cast<double>(c.value[0]),
               static_cast<double>(c.value[1]), static_cast<double>(c.value[2]),
               static_cast<double>(c.value[3]));
    for (const D3d9VsInstruction& ins : program.code) {
        const D3d9VsOpInfo* op = ID3d9VsOp(ins.opcode);
        text += op->name;
        if (ins.opcode != 0) {
            text += ' ';
            DstText(&text, ins.dst);
        }
        for (uint32_t i = 0; i < op->sources; ++i) {
            text += ", ";
            SrcText(&text, ins.src[i]);
        }
        text += '\n';
    }
    return text;
}
