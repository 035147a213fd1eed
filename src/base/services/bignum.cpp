#include "base/services/bignum.h"

#include "base/os/win32/exe/errdump/errapi.h"
#include "base/rtl/bytes.h"
#include "base/rtl/exeheap.h"
#include "base/rtl/rtlmath.h"

#include <algorithm>
#include <bit>
#include <cstring>

// GetBytes hands out the word array itself as the little-endian byte form.
static_assert(std::endian::native == std::endian::little);

namespace {

using Val = CBigNum::Val;

// Room for the temporaries of a 2048-bit modulus (a double-length product plus a shift
// word); larger numbers move to the heap on their own.
constexpr unsigned TEMP_WORDS = 2 * 64 + 2;

// A temporary on the stack: the number runs on its own buffer until it outgrows it.
class CBigNumTemp : public CBigNum {
public:
    CBigNumTemp() : CBigNum(m_words, TEMP_WORDS) {}

private:
    Val m_words[TEMP_WORDS];
};

int CompareWords(const Val* x, const Val* y, unsigned count) {
    for (unsigned i = count; i-- > 0;) {
        if (x[i] != y[i])
            return x[i] > y[i] ? 1 : -1;
    }
    return 0;
}

// Adds value into the words from w upward; the caller knows the sum fits.
void AddUp(Val* w, uint64_t value) {
    while (value) {
        const uint64_t sum = uint64_t(*w) + uint32_t(value);
        *w++ = Val(sum);
        value = (value >> 32) + (sum >> 32);
    }
}

// r[0..count] -= q x d[0..count-1]; r[count] exists only when hasTop.
void SubMul(Val* r, const Val* d, unsigned count, Val q, bool hasTop) {
    uint64_t carry = 0;
    uint64_t borrow = 0;
    for (unsigned i = 0; i < count; ++i) {
        const uint64_t product = uint64_t(q) * d[i] + carry;
        carry = product >> 32;
        const uint64_t diff = uint64_t(r[i]) - uint32_t(product) - borrow;
        r[i] = Val(diff);
        borrow = diff >> 63;
    }
    if (hasTop) {
        const uint64_t diff = uint64_t(r[count]) - carry - borrow;
        r[count] = Val(diff);
        borrow = diff >> 63;
        carry = 0;
    }
    ASSERT(!carry);
    ASSERT(!borrow);
}

// Park-Miller multiplier with a folded-in high part, kept to 31 bits.
Val RandomStep(Val x) {
    return (x * 48271u + x / 44488u) & 0x7FFFFFFF;
}

} // namespace

CBigNum::CBigNum(Val value) {
    SetValue(value);
}

CBigNum::CBigNum(unsigned bytes, const void* data) {
    SetBytes(bytes, data);
}

CBigNum::CBigNum(Val* storage, unsigned words) : m_data(storage), m_alloc(words), m_external(true) {
    ASSERT(storage || !words);
}

CBigNum::~CBigNum() {
    if (!m_external)
        MemFree(m_data);
}

Val CBigNum::operator[](unsigned index) const {
    ASSERT(index < m_count);
    return m_data[index];
}

Val& CBigNum::operator[](unsigned index) {
    ASSERT(index < m_count);
    return m_data[index];
}

void CBigNum::Reserve(unsigned count) {
    if (count <= m_alloc)
        return;
    Val* data = static_cast<Val*>(MEMALLOC(size_t(count) * sizeof(Val), 0));
    if (m_count)
        std::memcpy(data, m_data, m_count * sizeof(Val));
    if (!m_external)
        MemFree(m_data);
    m_data = data;
    m_alloc = count;
    m_external = false;
}

void CBigNum::SetCount(unsigned count) {
    Reserve(count);
    m_count = count;
}

void CBigNum::SetValue(Val value) {
    if (!value) {
        m_count = 0;
        return;
    }
    SetCount(1);
    m_data[0] = value;
}

bool CBigNum::SetBytes(unsigned bytes, const void* data) {
    ASSERT(data || !bytes);
    if (bytes > BIGNUM_MAX_BYTES) {
        m_count = 0;
        return false;
    }
    const uint8_t* source = static_cast<const uint8_t*>(data);
    const unsigned whole = bytes / 4;
    const unsigned rest = bytes % 4;
    SetCount(whole + (rest != 0));
    for (unsigned i = 0; i < whole; ++i)
        m_data[i] = LoadU32(source + 4 * i);
    if (rest) {
        Val last = 0;
        for (unsigned k = rest; k-- > 0;)
            last = last << 8 | source[4 * whole + k];
        m_data[whole] = last;
    }
    Trim(m_count);
    return true;
}

const uint8_t* CBigNum::GetBytes(unsigned* bytes) const {
    ASSERT(bytes);
    *bytes = m_count * unsigned(sizeof(Val));
    return reinterpret_cast<const uint8_t*>(m_data);
}

void CBigNum::Copy(const CBigNum& a) {
    if (&a == this)
        return;
    SetCount(a.m_count);
    for (unsigned i = a.m_count; i-- > 0;)
        m_data[i] = a.m_data[i];
}

int CBigNum::Compare(const CBigNum& a) const {
    const unsigned thisCount = m_count;
    const unsigned compCount = a.m_count;
    ASSERT(!thisCount || (*this)[thisCount - 1]);
    ASSERT(!compCount || a[compCount - 1]);
    if (thisCount != compCount)
        return thisCount > compCount ? 1 : -1;
    return CompareWords(m_data, a.m_data, thisCount);
}

// Columns run from the top down and each column reads only words at or below its own
// index before writing it, so the product may overwrite either factor.
void CBigNum::Mul(const CBigNum& a, const CBigNum& b) {
    const unsigned countA = a.m_count;
    const unsigned countB = b.m_count;
    if (!countA || !countB) {
        m_count = 0;
        return;
    }
    const unsigned count = countA + countB;
    Reserve(count);
    Val* r = m_data;
    const Val* x = a.m_data;
    const Val* y = b.m_data;
    r[count - 1] = 0;
    for (unsigned column = count - 1; column-- > 0;) {
        const unsigned first = column >= countB ? column - countB + 1 : 0;
        const unsigned last = std::min(column, countA - 1);
        uint64_t low = 0;
        uint64_t high = 0;
        for (unsigned i = first; i <= last; ++i) {
            const uint64_t product = uint64_t(x[i]) * y[column - i];
            low += uint32_t(product);
            high += product >> 32;
        }
        r[column] = Val(low);
        AddUp(r + column + 1, high + (low >> 32));
    }
    m_count = count;
    Trim(count);
}

void CBigNum::Square(const CBigNum& a) {
    const unsigned countA = a.m_count;
    if (!countA) {
        m_count = 0;
        return;
    }
    const unsigned count = 2 * countA;
    Reserve(count);
    Val* r = m_data;
    const Val* x = a.m_data;
    r[count - 1] = 0;
    for (unsigned column = count - 1; column-- > 0;) {
        unsigned i = column >= countA ? column - countA + 1 : 0;
        uint64_t low = 0;
        uint64_t high = 0;
        for (; i < column - i; ++i) {
            const uint64_t product = uint64_t(x[i]) * x[column - i];
            low += 2 * uint64_t(uint32_t(product));
            high += 2 * (product >> 32);
        }
        if (i == column - i) {
            const uint64_t product = uint64_t(x[i]) * x[i];
            low += uint32_t(product);
            high += product >> 32;
        }
        r[column] = Val(low);
        AddUp(r + column + 1, high + (low >> 32));
    }
    m_count = count;
    Trim(count);
}

// numer becomes the remainder in place; b must have its top bit set.
void CBigNum::DivNormalized(CBigNum* numer, const CBigNum& b, CBigNum* quotient) {
    ASSERT(MathHighBitPos(b[b.Count() - 1]) == 8 * sizeof(Val) - 1);
    const unsigned numerCount = numer->m_count;
    const unsigned denomCount = b.m_count;
    if (numerCount < denomCount || numer->Compare(b) < 0) {
        if (quotient)
            quotient->m_count = 0;
        return;
    }
    const unsigned quotientCount = numerCount - denomCount + 1;
    if (quotient)
        quotient->SetCount(quotientCount);
    Val* r = numer->m_data;
    const Val* d = b.m_data;
    // Dividing by the top word plus one never overestimates a digit.
    const uint64_t t = uint64_t(d[denomCount - 1]) + 1;
    for (unsigned quotientIndex = quotientCount; quotientIndex-- > 0;) {
        const unsigned top = quotientIndex + denomCount;
        const bool hasTop = top < numerCount;
        const Val high = hasTop ? r[top] : 0;
        const Val low = r[top - 1];
        ASSERT(high < t);
        Val q = Val(((uint64_t(high) << 32) | low) / t);
        if (q)
            SubMul(r + quotientIndex, d, denomCount, q, hasTop);
        while ((hasTop && r[top]) || CompareWords(r + quotientIndex, d, denomCount) >= 0) {
            SubMul(r + quotientIndex, d, denomCount, 1, hasTop);
            ++q;
        }
        ASSERT((quotientIndex + denomCount == numerCount) || !(*numer)[quotientIndex + denomCount]);
        if (quotient)
            quotient->m_data[quotientIndex] = q;
    }
    numer->Trim(denomCount);
    if (quotient)
        quotient->Trim(quotientCount);
}

void CBigNum::Div(const CBigNum& numerator, const CBigNum& divisor, CBigNum* remainder,
                  CBigNum* quotient) {
    ASSERTMSG(!quotient || quotient != remainder, "instance != remainder");
    const CBigNum& b = divisor;
    ASSERT(b.Count() && b[b.Count() - 1]);
    const unsigned shift = 8 * sizeof(Val) - 1 - MathHighBitPos(b[b.Count() - 1]);

    // The divisor is copied before any output is written when it is one of them.
    CBigNumTemp denomCopy;
    const CBigNum* denom = &divisor;
    if (shift || &divisor == remainder || &divisor == quotient) {
        denomCopy.ShiftLeft(divisor, shift);
        denom = &denomCopy;
    }
    CBigNumTemp numerCopy;
    CBigNum* numer = remainder ? remainder : &numerCopy;
    numer->ShiftLeft(numerator, shift);
    DivNormalized(numer, *denom, quotient);
    if (shift)
        numer->ShiftRight(*numer, shift);
}

// Top word first, so the shift may run in place.
void CBigNum::ShiftLeft(const CBigNum& a, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    if (!b) {
        Copy(a);
        return;
    }
    const unsigned count = a.m_count;
    if (!count) {
        m_count = 0;
        return;
    }
    Reserve(count + 1);
    Val* r = m_data;
    const Val* x = a.m_data;
    r[count] = x[count - 1] >> (32 - b);
    for (unsigned i = count; i-- > 1;)
        r[i] = x[i] << b | x[i - 1] >> (32 - b);
    r[0] = x[0] << b;
    m_count = count + 1;
    Trim(count + 1);
}

// Bottom word first, so the shift may run in place.
void CBigNum::ShiftRight(const CBigNum& a, unsigned b) {
    ASSERT(b < 8 * sizeof(Val));
    if (!b) {
        Copy(a);
        return;
    }
    const unsigned count = a.m_count;
    if (!count) {
        m_count = 0;
        return;
    }
    Reserve(count);
    Val* r = m_data;
    const Val* x = a.m_data;
    for (unsigned i = 0; i + 1 < count; ++i)
        r[i] = x[i] >> b | x[i + 1] << (32 - b);
    r[count - 1] = x[count - 1] >> b;
    m_count = count;
    Trim(count);
}

void CBigNum::SetBits(unsigned a, unsigned n) {
    if (!n) {
        m_count = 0;
        return;
    }
    const uint64_t end = uint64_t(a) + n;
    ASSERT(end <= 0xFFFFFFFFull);
    const unsigned count = unsigned((end + 31) / 32);
    SetCount(count);
    for (unsigned w = 0; w < count; ++w) {
        const uint64_t from = std::max<uint64_t>(a, 32ull * w);
        const uint64_t to = std::min<uint64_t>(end, 32ull * w + 32);
        uint64_t mask = 0;
        if (from < to)
            mask = ((1ull << (to - from)) - 1) << (from - 32ull * w);
        m_data[w] = Val(mask);
    }
    Trim(count);
}

// R holds the running value x scaled by 2^shift, so every reduction divides by the
// normalised modulus directly and none needs a shifted copy.
void CBigNum::ModExp(const CBigNum& base, const CBigNum& exponent, const CBigNum& modulus) {
    const unsigned modCount = modulus.Count();
    ASSERT(modCount && modulus[modCount - 1]);
    if (modCount == 1 && modulus[0] == 1) {
        m_count = 0;
        return;
    }
    const unsigned shift = 8 * sizeof(Val) - 1 - MathHighBitPos(modulus[modCount - 1]);

    CBigNumTemp table[3];
    Div(base, modulus, &table[0], nullptr);
    table[1].Square(table[0]);
    Div(table[1], modulus, &table[1], nullptr);
    table[2].Mul(table[1], table[0]);
    Div(table[2], modulus, &table[2], nullptr);

    CBigNumTemp mod;
    mod.ShiftLeft(modulus, shift);
    CBigNumTemp running;
    running.SetBits(shift, 1);
    CBigNumTemp product;
    bool started = false;
    for (unsigned word = exponent.Count(); word-- > 0;) {
        const Val bits = exponent[word];
        for (int bit = 8 * sizeof(Val) - 2; bit >= 0; bit -= 2) {
            if (started) {
                for (int k = 0; k < 2; ++k) {
                    product.Square(running);
                    product.ShiftRight(product, shift);
                    DivNormalized(&product, mod, nullptr);
                    running.Copy(product);
                }
            }
            const unsigned group = (bits >> bit) & 3;
            if (!group)
                continue;
            product.Mul(running, table[group - 1]);
            DivNormalized(&product, mod, nullptr);
            running.Copy(product);
            started = true;
        }
    }
    ShiftRight(running, shift);
}

void CBigNum::Random(unsigned bits, CBigNum* seed) {
    ASSERT(seed);
    ASSERT(seed != this);
    if (!seed->m_count) {
        seed->SetCount(1);
        seed->m_data[0] = 0;
    }
    const unsigned count = bits / 32 + (bits % 32 != 0);
    SetCount(count);
    const unsigned seedCount = seed->m_count;
    unsigned next = 0;
    for (unsigned k = 0; k < count; ++k) {
        Val x = seed->m_data[next];
        if (next == k)
            x ^= 0x075BD924;
        x = RandomStep(x);
        Val word = x & 0xFFFF;
        x = RandomStep(x);
        word |= x << 16;
        seed->m_data[next] = x;
        m_data[k] = word;
        if (++next == seedCount)
            next = 0;
    }
    if (bits % 32)
        m_data[count - 1] &= (Val(1) << (bits % 32)) - 1;
    Trim(count);
    // The next call starts where this one stopped.
    if (next)
        std::rotate(seed->m_data, seed->m_data + next, seed->m_data + seedCount);
}

void CBigNum::Trim(unsigned count) {
    ASSERT(count <= Count());
    while (count && !m_data[count - 1])
        --count;
    m_count = count;
}
