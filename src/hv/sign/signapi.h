// Signed program files. A program file as the file server stores it ends in a 256-byte
// RSA-2048 signature (PKCS #1 v1.5 over SHA-256) of every byte before it, made with the
// project's release key by the signer under tools/. The client holds only the public half;
// a program file is started only after SignVerifyProgram accepted it.
//
// Keys travel as text: lines "n=<hex>", "e=<hex>" and, for a private key, "d=<hex>", most
// significant digit first. Nothing here keeps a private exponent beyond the caller's key.
#pragma once

#include <cstdint>

constexpr unsigned SIGN_BYTES = 256;       // signature and modulus size
constexpr unsigned SIGN_DIGEST_BYTES = 32; // SHA-256

struct SignKey {
    uint8_t modulus[SIGN_BYTES];  // big-endian
    uint8_t exponent[SIGN_BYTES]; // private exponent, big-endian; zero in a public key
    uint32_t publicExponent;
    bool hasPrivate;
};

// clang-format off
bool SignParseKey(const char* text, SignKey* key);       // false for a malformed or short key
void SignWipeKey(SignKey* key);
// signature = the digest's PKCS #1 v1.5 block raised to the private exponent; false without one
bool SignRsaSign(const SignKey& key, const uint8_t digest[SIGN_DIGEST_BYTES], uint8_t signature[SIGN_BYTES]);
bool SignRsaVerify(const SignKey& key, const uint8_t digest[SIGN_DIGEST_BYTES], const uint8_t signature[SIGN_BYTES]);

// A program file's image: true, with the bytes before the signature, when the file ends in
// a valid signature of the release key; false for a missing, short or wrong signature.
bool SignVerifyProgram(const void* data, unsigned bytes, unsigned* imageBytes);
bool SignProgram(const SignKey& key, const void* image, unsigned bytes, uint8_t signature[SIGN_BYTES]);
void SignSetReleaseKey(const char* keyText); // replaces the built-in public release key; null restores it
// clang-format on
