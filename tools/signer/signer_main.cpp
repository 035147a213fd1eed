// signer <key file> <program file> <signed output>
// Writes the program file followed by its 256-byte signature. The key file holds the lines
// "n=", "e=" and "d=" in hex; keep the release key's file off the repository.
#include "hv/sign/signapi.h"

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

bool ReadFile(const char* path, std::string* out) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    out->assign(std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: signer <key file> <program file> <signed output>\n");
        return 2;
    }
    std::string keyText;
    std::string image;
    if (!ReadFile(argv[1], &keyText) || !ReadFile(argv[2], &image)) {
        std::fprintf(stderr, "signer: cannot read the key or the program file\n");
        return 1;
    }
    SignKey key;
    bool parsed = SignParseKey(keyText.c_str(), &key);
    keyText.assign(keyText.size(), '\0');
    if (!parsed || !key.hasPrivate) {
        std::fprintf(stderr, "signer: %s is no private key\n", argv[1]);
        return 1;
    }
    if (image.size() > 0xFFFFFFFFu - SIGN_BYTES) {
        std::fprintf(stderr, "signer: program file too large\n");
        return 1;
    }
    uint8_t signature[SIGN_BYTES];
    bool ok = SignProgram(key, image.data(), unsigned(image.size()), signature);
    SignWipeKey(&key);
    if (!ok)
        return 1;
    std::ofstream out(argv[3], std::ios::binary | std::ios::trunc);
    out.write(image.data(), std::streamsize(image.size()));
    out.write(reinterpret_cast<const char*>(signature), SIGN_BYTES);
    out.close();
    if (!out) {
        std::fprintf(stderr, "signer: cannot write %s\n", argv[3]);
        return 1;
    }
    return 0;
}
