// Writes seeds for sign_verify_fuzz: files signed with the test key, whole and cut, under
// both key selectors.
#include <cstdint>
#include <string>
#include <vector>

#include "fuzz_util.h"
#include "hv/sign/signtestkey.h"

int main(int argc, char** argv) {
    std::vector<std::string> seeds;
    for (size_t bytes : {0u, 1u, 300u, 4096u}) {
        std::vector<uint8_t> image(bytes);
        for (size_t i = 0; i < bytes; ++i)
            image[i] = uint8_t(i * 31 + 7);
        const std::vector<uint8_t> file = signtest::SignWithTestKey(image);
        for (char selector : {'\0', '\1'}) {
            seeds.push_back(selector + std::string(file.begin(), file.end()));
            seeds.push_back(selector +
                            std::string(file.begin(), file.begin() + long(file.size() / 2)));
        }
    }
    return FuzzSeedMain(argc, argv, "sign_verify", "file", seeds);
}
