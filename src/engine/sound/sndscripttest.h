// A small assembler for sound scripts and the container writer the tests and the fuzz target
// build their scripts with.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "engine/sound/sndscript.h"

class SndScriptAsm {
public:
    SndScriptAsm& Op(SndScriptOp op) {
        code.push_back(uint8_t(op));
        return *this;
    }
    SndScriptAsm& Push(int32_t value) {
        Op(SndScriptOp::PushImmediate);
        for (int i = 0; i < 4; ++i)
            code.push_back(uint8_t(uint32_t(value) >> (8 * i)));
        return *this;
    }
    SndScriptAsm& Var(SndScriptOp op, uint8_t index) { return Op(op).Byte(index); }
    SndScriptAsm& Jump(SndScriptOp op, uint16_t target) {
        Op(op);
        code.push_back(uint8_t(target));
        code.push_back(uint8_t(target >> 8));
        return *this;
    }
    SndScriptAsm& Byte(uint8_t value) {
        code.push_back(value);
        return *this;
    }
    // Exports the top of the stack as global parameter key (SetGlobalParam pops the key, then
    // the value).
    SndScriptAsm& Export(uint32_t key) {
        return Push(int32_t(key)).Op(SndScriptOp::SetGlobalParam);
    }
    uint16_t Here() const { return uint16_t(code.size()); }

    std::vector<uint8_t> code;
};

// A script container with the strings chunk and the code chunk.
inline std::string SndScriptFile(const std::vector<std::u16string>& strings,
                                 const std::vector<uint8_t>& code, bool withCode = true) {
    std::string file = "ffto";
    file += char(SND_SCRIPT_CONTAINER_TYPE);
    auto chunk = [&file](uint32_t id, const std::string& data) {
        for (uint32_t v : {id, uint32_t(data.size())}) {
            for (int i = 0; i < 4; ++i)
                file += char(uint8_t(v >> (8 * i)));
        }
        file += data;
    };
    if (!strings.empty()) {
        std::string text;
        for (const std::u16string& s : strings) {
            for (char16_t c : s + u'\0') {
                text += char(uint8_t(c));
                text += char(uint8_t(c >> 8));
            }
        }
        chunk(SND_SCRIPT_CHUNK_STRINGS, text);
    }
    if (withCode && !code.empty())
        chunk(SND_SCRIPT_CHUNK_CODE, std::string(code.begin(), code.end()));
    return file;
}
