/*
 * Routes an algorithm value to SHA-1, SHA-256 or RC4 and hands RC4 keys out as handles. An
 * algorithm that a call does not support is fatal, while key input of no bytes is refused through
 * the return value. Raw key bytes can go through CryptKeyMaterial, then CryptKeyCreate, then
 * CryptKeyProcess. The key object holds the keystream position, so each CryptKeyProcess call
 * continues where the last one stopped.
 */
#include "base/crypt/crypt.h"

#include <cstring>

#include "base/crypt/cryptint.h"
#include "base/rtl/bytes.h"
#include "base/rtl/rtlassert.h"

namespace {

constexpr const char* BAD_ALGORITHM = "No valid case for switch variable 'algorithm'";

// A key object behind an HCryptKey handle.
class CCryptKey : public CHandleObject {
public:
    virtual void Process(TArray<uint8_t>* output, unsigned bytes, const void* input) = 0;
};

class CRc4Key : public CCryptKey {
public:
    CRc4Key(const uint8_t* key, unsigned bytes) { Rc4Init(&m_state, key, bytes); }
    ~CRc4Key() override { CryptWipe(&m_state, sizeof(m_state)); }

    // Input may be output's own storage, but then bytes must equal its present count: SetCount
    // runs first, and a resize could move or change what input points to.
    void Process(TArray<uint8_t>* output, unsigned bytes, const void* input) override {
        output->SetCount(bytes);
        Rc4Process(&m_state, output->Ptr(), static_cast<const uint8_t*>(input), bytes);
    }

private:
    Rc4State m_state;
};

} // namespace

void CryptWipe(void* p, size_t bytes) {
    std::memset(p, 0, bytes);
    // The compiler must take the zeroes as read, so the stores stay, at memset's speed.
    asm volatile("" : : "r"(p) : "memory");
}

void CryptDigest(unsigned algorithm, uint8_t* digest, unsigned bytes, const void* data) {
    CryptDigestBuffers(algorithm, digest, 1, &bytes, &data);
}

void CryptDigestBuffers(unsigned algorithm, uint8_t* digest, unsigned count, const unsigned bytes[],
                        const void* const data[]) {
    ASSERT(digest);
    ASSERT((bytes && data) || !count);
    switch (algorithm) {
    case CRYPT_ALG_SHA1: {
        ShaInfo shsInfo;
        // SHA-1 is given digest from the first step on, not just at the end, so digest must not
        // overlap the input buffers.
        ShaInit(&shsInfo, digest);
        for (unsigned i = 0; i < count; ++i)
            ShaUpdate(&shsInfo, digest, data[i], bytes[i]);
        ShaFinal(&shsInfo, digest);
        break;
    }
    case CRYPT_ALG_SHA256: {
        Sha256Info info;
        Sha256Init(&info);
        for (unsigned i = 0; i < count; ++i)
            Sha256Update(&info, data[i], bytes[i]);
        Sha256Final(&info, digest);
        break;
    }
    default:
        FATAL(BAD_ALGORITHM);
    }
}

bool CryptKeyMaterial(unsigned algorithm, unsigned unused, unsigned bytes, const void* data,
                      TArray<uint8_t>* output) {
    (void)unused;
    ASSERT(output);
    if (algorithm != CRYPT_ALG_RC4)
        FATAL(BAD_ALGORITHM);
    ASSERT(data || !bytes);
    // Outside key lengths end here: no bytes gives no material rather than a division by 0.
    if (!bytes) {
        output->SetCount(0);
        return false;
    }
    const uint8_t* input = static_cast<const uint8_t*>(data);
    uint8_t folded[CRYPT_KEY_MATERIAL_BYTES];
    // Short input repeats: with 8 bytes, folded[19] is input[3]. Longer input wraps in the next
    // loop: with 23 bytes, bytes 20 to 22 are XORed onto 0 to 2.
    for (unsigned k = 0; k < CRYPT_KEY_MATERIAL_BYTES; ++k)
        folded[k] = input[k % bytes];
    for (unsigned p = CRYPT_KEY_MATERIAL_BYTES; p < bytes; ++p)
        folded[p % CRYPT_KEY_MATERIAL_BYTES] ^= input[p];

    uint32_t words[5];
    for (int i = 0; i < 5; ++i)
        words[i] = LoadU32(folded + 4 * i);
    ShaKeyMix(words);
    // The input has been fully read by now, so resizing output cannot disturb it even if both
    // share storage.
    output->SetCount(CRYPT_KEY_MATERIAL_BYTES);
    for (int i = 0; i < 5; ++i)
        StoreU32(output->Ptr() + 4 * i, words[i]);
    // Both stack copies derive from the key; the result in output is left for the caller to wipe.
    CryptWipe(folded, sizeof(folded));
    CryptWipe(words, sizeof(words));
    return true;
}

HCryptKey CryptKeyCreate(unsigned algorithm, unsigned bytes, const void* data) {
    if (algorithm != CRYPT_ALG_RC4)
        FATAL(BAD_ALGORITHM);
    ASSERT(data || !bytes);
    // A key of no bytes may come from outside: refused, not asserted.
    if (!bytes)
        return nullptr;
    // The object keeps just the RC4 state, not the key bytes, so the caller may wipe or free data
    // once this returns.
    CRc4Key* key = new CRc4Key(static_cast<const uint8_t*>(data), bytes);
    return HandleCreate(key, "HCryptKey", CRYPT_KEY_ACCESS);
}

void CryptKeyProcess(HCryptKey key, TArray<uint8_t>* output, unsigned bytes, const void* input) {
    ASSERT(key);
    ASSERT(output);
    ASSERT(input || !bytes);
    CCryptKey* object = HandleLookupAs<CCryptKey>(key, CRYPT_KEY_ACCESS);
    object->Process(output, bytes, input);
}
