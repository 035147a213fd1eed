// A key pair made for tests only, and helpers that sign with it. The release key's private
// half is nowhere in the repository.
#pragma once

#include "hv/sign/signapi.h"

#include <string>
#include <vector>

namespace signtest {

// Holds a fixed key pair as hex text and appends signatures made with its private half. The two
// constants are joined into the line-based key text that SignParseKey reads, and SignWithTestKey
// goes from that text to a parsed key, a signature and a wiped key in one call. No key state
// remains between calls.
inline const std::string TEST_MODULUS =
    "ca309952a85bee939506bd74272f14116239fd51d96b5d14fd4ca195168e383a"
    "b55863932b57a919b263016e8f10a2265af58741862ce061855d09a7a45f2fdf"
    "ebd47f03a866d493331b29be81bf76eadf7af1aeced6814fe377e39b6717acfb"
    "f0a420ac285cee2094b9616ec9b9dc5c8ae46d61381a43486e7392b8ce756440"
    "9bbe25f6177e7f88f2572cb0522dbe21ab656a1e163af1f67a0eb423b46dac6c"
    "6114bbc5d1a81028c0bbb0c21d76ab0240624b7b7a57cc97ce1ec24a216b2051"
    "869b15c0ae2701eafbe2e229271476282b7d4505181947c30a965568aa0b698f"
    "a4e73a8ab0ccc09a5e6800db6303343d2920bbc285b665573b36e8c7a0532675";
// Must stay paired with TEST_MODULUS: replacing one without the other breaks the pair.
inline const std::string TEST_PRIVATE =
    "4325d2b59dce32347728aee09566d02e59c5d2784d5197af31d432517615335d"
    "63fe7fcb4f78a46331582a109298be9128622452418243de7f50ffb4da24f69c"
    "5210d741daba93dc72fb916880649ad4b3f57bb04766fbb9115d2e8cdcb7032f"
    "04a32d6a9f590588727c027cada7f9240ec87ffeea87e65276c4113528f3d99f"
    "f83a4bc840e43eb461c7569718a9ffa11d7482181461730b041158f687a8e42a"
    "8ef83e75b5c43588ba79d546725d0092f53dc4f884ce0fd9a8d659e247baf937"
    "ab13e232b6691be6da0014578fd0541dd8c4b673ab661531035f3c457be8b7a9"
    "dc671cd61bd4cc66a405e26aadbe9ef1c87233d0dd594e990045799722a66401";

inline std::string PublicText() {
    return "n=" + TEST_MODULUS + "\ne=10001\n";
}

// Extends the public text with the d line, so both texts share the same n and e.
inline std::string PrivateText() {
    return PublicText() + "d=" + TEST_PRIVATE + "\n";
}

// The image followed by its signature under the test key.
inline std::vector<uint8_t> SignWithTestKey(const std::vector<uint8_t>& image) {
    SignKey key;
    SignParseKey(PrivateText().c_str(), &key);
    std::vector<uint8_t> file = image;
    // Grown before data() is taken below, since resizing may move the buffer. An image of 1000
    // bytes gets its signature at offset 1000.
    file.resize(image.size() + SIGN_BYTES);
    SignProgram(key, image.data(), unsigned(image.size()), file.data() + image.size());
    // The parsed key is wiped as soon as the signature is written; TEST_PRIVATE itself stays in
    // memory.
    SignWipeKey(&key);
    return file;
}

} // namespace signtest
