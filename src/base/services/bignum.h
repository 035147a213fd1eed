// Unsigned big integers for public-key arithmetic: byte conversion, comparison, products,
// long division, small shifts, modular exponentiation and a seeded random generator.
// A number is an array of 32-bit words, word 0 least significant, and after every
// operation it carries no zero word at the top (zero has no words at all). Words beyond
// the count are undefined. A number may run on a caller's buffer (usually on the stack);
// it never frees that buffer and moves to the heap only when it outgrows it.
#pragma once

#include <cstdint>

// Largest byte form SetBytes accepts (a 512 Kbit number); byte counts come from outside.
constexpr unsigned BIGNUM_MAX_BYTES = 0x10000;

class CBigNum {
public:
    using Val = uint32_t;

    CBigNum() = default;
    explicit CBigNum(Val value);               // one word, none for 0
    CBigNum(unsigned bytes, const void* data); // as SetBytes
    CBigNum(Val* storage, unsigned words);     // zero, running on the caller's buffer
    CBigNum(const CBigNum&) = delete;
    CBigNum& operator=(const CBigNum&) = delete;
    ~CBigNum(); // frees only storage the number owns

    unsigned Count() const { return m_count; } // words in use
    Val operator[](unsigned index) const;      // word index, index < Count()
    Val& operator[](unsigned index);           // word index; the caller keeps the top trimmed
    void SetCount(unsigned count);             // new words are undefined; Trim afterwards

    void SetValue(Val value);                        // one word, none for 0
    bool SetBytes(unsigned bytes, const void* data); // little-endian; false, 0, when too long
    const uint8_t* GetBytes(unsigned* bytes) const;  // little-endian byte form, 4 x Count() bytes
    void Copy(const CBigNum& a);                     // this = a
    int Compare(const CBigNum& a) const;             // 1, 0 or -1 for this >, == or < a
    void Mul(const CBigNum& a, const CBigNum& b);    // this = a x b; may be a or b
    void Square(const CBigNum& a);                   // this = a x a; may be a
    // Remainder and quotient, either of them null; they may be the inputs, not each other.
    static void Div(const CBigNum& numerator, const CBigNum& divisor, CBigNum* remainder,
                    CBigNum* quotient);
    void ShiftLeft(const CBigNum& a, unsigned b);  // this = a << b, b < 32; may be a
    void ShiftRight(const CBigNum& a, unsigned b); // this = a >> b, b < 32; may be a
    void SetBits(unsigned a, unsigned n);          // bits a to a + n - 1 set, the rest clear
    // this = base^exponent mod modulus; this may be the base or the exponent.
    void ModExp(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus);
    void Random(unsigned bits, CBigNum* seed); // below 2^bits, drawn from seed, which advances
    void Trim(unsigned count);                 // count = count less its zero top words

private:
    void Reserve(unsigned count); // keeps the words in use
    static void DivNormalized(CBigNum* numer, const CBigNum& denom, CBigNum* quotient);

    Val* m_data = nullptr;
    unsigned m_count = 0;
    unsigned m_alloc = 0;
    bool m_external = false; // m_data is the caller's buffer
};
