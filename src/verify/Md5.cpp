/*
 * Computes MD5 over data that arrives in pieces of any size. Update() collects bytes until a
 * 64-byte block is full and hands whole blocks to Transform(), which folds them into the four
 * state words. Final() sends the padding and the message length through the same Update(), then
 * writes the state out as bytes. The fill level of the buffer is not stored but derived from the
 * running bit count, so the two cannot disagree.
 */
#include "Md5.h"

#include <algorithm>
#include <bit>
#include <cstring>

namespace {

// The four auxiliary functions of RFC 1321, in forms that need fewer
// operations but give the same values:
//   F = (x & y) | (~x & z)   ==  z ^ (x & (y ^ z))
//   G = (x & z) | (y & ~z)   ==  (x & z) + (y & ~z)   (the two terms share no bit)
//   H = x ^ y ^ z
//   I = y ^ (x | ~z)
// Each step is a = b + ((a + f(b, c, d) + X[k] + T[i]) <<< s).
inline void StepF(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk,
                  std::uint32_t t, int s)
{
    a += xk + t;
    // Picks bit by bit: c where b is 1, d where b is 0. The additions wrap modulo 2^32, as the
    // algorithm requires.
    a += d ^ (b & (c ^ d));
    a = std::rotl(a, s) + b;
}

inline void StepG(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk,
                  std::uint32_t t, int s)
{
    a += xk + t;
    // Here d picks: b where it is 1, c where it is 0. As no bit is set in both terms, adding them
    // one after the other equals adding their OR.
    a += (c & ~d);
    a += (b & d);
    a = std::rotl(a, s) + b;
}

inline void StepH(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk,
                  std::uint32_t t, int s)
{
    a += xk + t;
    a += b ^ c ^ d;
    a = std::rotl(a, s) + b;
}

inline void StepI(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d, std::uint32_t xk,
                  std::uint32_t t, int s)
{
    a += xk + t;
    a += c ^ (b | ~d);
    a = std::rotl(a, s) + b;
}

// The 16 words of a block, least significant byte first.
inline void LoadWords(const std::uint8_t* block, std::uint32_t x[16])
{
    if constexpr (std::endian::native == std::endian::little) {
        // A copy rather than a cast, because Update() passes pointers into the caller's data that
        // may not be aligned for 32-bit access.
        std::memcpy(x, block, 64);
    } else {
        for (int i = 0; i < 16; ++i) {
            // Bytes 01 02 03 04 give 0x04030201. Each byte is widened before the shift, since a
            // byte of 0x80 or more shifted by 24 would not fit a signed int.
            x[i] = std::uint32_t(block[i * 4]) | (std::uint32_t(block[i * 4 + 1]) << 8) |
                   (std::uint32_t(block[i * 4 + 2]) << 16) | (std::uint32_t(block[i * 4 + 3]) << 24);
        }
    }
}

}  // namespace

CMd5::CMd5() : m_state{0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476}, m_buffer{} {}

// The four rounds of RFC 1321 section 3.4, written out step by step, over
// 'count' consecutive 64-byte blocks. T[i] = floor(2^32 * |sin(i + 1)|).
void CMd5::Transform(const std::uint8_t* blocks, std::size_t count)
{
    std::uint32_t a = m_state[0], b = m_state[1], c = m_state[2], d = m_state[3];
    for (; count; --count, blocks += 64) {
        std::uint32_t x[16];
        LoadWords(blocks, x);
        // The state before this block, added back after the 64 steps.
        const std::uint32_t aa = a, bb = b, cc = c, dd = d;

        // Each step changes only its first argument, and the registers trade places from line to
        // line, so four lines update a, d, c and b once each. The order matters, as every step
        // uses the result of the one before.
        StepF(a, b, c, d, x[0], 0xd76aa478, 7);
        StepF(d, a, b, c, x[1], 0xe8c7b756, 12);
        StepF(c, d, a, b, x[2], 0x242070db, 17);
        StepF(b, c, d, a, x[3], 0xc1bdceee, 22);
        StepF(a, b, c, d, x[4], 0xf57c0faf, 7);
        StepF(d, a, b, c, x[5], 0x4787c62a, 12);
        StepF(c, d, a, b, x[6], 0xa8304613, 17);
        StepF(b, c, d, a, x[7], 0xfd469501, 22);
        StepF(a, b, c, d, x[8], 0x698098d8, 7);
        StepF(d, a, b, c, x[9], 0x8b44f7af, 12);
        StepF(c, d, a, b, x[10], 0xffff5bb1, 17);
        StepF(b, c, d, a, x[11], 0x895cd7be, 22);
        StepF(a, b, c, d, x[12], 0x6b901122, 7);
        StepF(d, a, b, c, x[13], 0xfd987193, 12);
        StepF(c, d, a, b, x[14], 0xa679438e, 17);
        StepF(b, c, d, a, x[15], 0x49b40821, 22);

        // Word order in this round is (5i + 1) mod 16: 1, 6, 11, 0 and so on.
        StepG(a, b, c, d, x[1], 0xf61e2562, 5);
        StepG(d, a, b, c, x[6], 0xc040b340, 9);
        StepG(c, d, a, b, x[11], 0x265e5a51, 14);
        StepG(b, c, d, a, x[0], 0xe9b6c7aa, 20);
        StepG(a, b, c, d, x[5], 0xd62f105d, 5);
        StepG(d, a, b, c, x[10], 0x02441453, 9);
        StepG(c, d, a, b, x[15], 0xd8a1e681, 14);
        StepG(b, c, d, a, x[4], 0xe7d3fbc8, 20);
        StepG(a, b, c, d, x[9], 0x21e1cde6, 5);
        StepG(d, a, b, c, x[14], 0xc33707d6, 9);
        StepG(c, d, a, b, x[3], 0xf4d50d87, 14);
        StepG(b, c, d, a, x[8], 0x455a14ed, 20);
        StepG(a, b, c, d, x[13], 0xa9e3e905, 5);
        StepG(d, a, b, c, x[2], 0xfcefa3f8, 9);
        StepG(c, d, a, b, x[7], 0x676f02d9, 14);
        StepG(b, c, d, a, x[12], 0x8d2a4c8a, 20);

        // Word order (3i + 5) mod 16: 5, 8, 11, 14, 1.
        StepH(a, b, c, d, x[5], 0xfffa3942, 4);
        StepH(d, a, b, c, x[8], 0x8771f681, 11);
        StepH(c, d, a, b, x[11], 0x6d9d6122, 16);
        StepH(b, c, d, a, x[14], 0xfde5380c, 23);
        StepH(a, b, c, d, x[1], 0xa4beea44, 4);
        StepH(d, a, b, c, x[4], 0x4bdecfa9, 11);
        StepH(c, d, a, b, x[7], 0xf6bb4b60, 16);
        StepH(b, c, d, a, x[10], 0xbebfbc70, 23);
        StepH(a, b, c, d, x[13], 0x289b7ec6, 4);
        StepH(d, a, b, c, x[0], 0xeaa127fa, 11);
        StepH(c, d, a, b, x[3], 0xd4ef3085, 16);
        StepH(b, c, d, a, x[6], 0x04881d05, 23);
        StepH(a, b, c, d, x[9], 0xd9d4d039, 4);
        StepH(d, a, b, c, x[12], 0xe6db99e5, 11);
        StepH(c, d, a, b, x[15], 0x1fa27cf8, 16);
        StepH(b, c, d, a, x[2], 0xc4ac5665, 23);

        // Word order 7i mod 16: 0, 7, 14, 5.
        StepI(a, b, c, d, x[0], 0xf4292244, 6);
        StepI(d, a, b, c, x[7], 0x432aff97, 10);
        StepI(c, d, a, b, x[14], 0xab9423a7, 15);
        StepI(b, c, d, a, x[5], 0xfc93a039, 21);
        StepI(a, b, c, d, x[12], 0x655b59c3, 6);
        StepI(d, a, b, c, x[3], 0x8f0ccc92, 10);
        StepI(c, d, a, b, x[10], 0xffeff47d, 15);
        StepI(b, c, d, a, x[1], 0x85845dd1, 21);
        StepI(a, b, c, d, x[8], 0x6fa87e4f, 6);
        StepI(d, a, b, c, x[15], 0xfe2ce6e0, 10);
        StepI(c, d, a, b, x[6], 0xa3014314, 15);
        StepI(b, c, d, a, x[13], 0x4e0811a1, 21);
        StepI(a, b, c, d, x[4], 0xf7537e82, 6);
        StepI(d, a, b, c, x[11], 0xbd3af235, 10);
        StepI(c, d, a, b, x[2], 0x2ad7d2bb, 15);
        StepI(b, c, d, a, x[9], 0xeb86d391, 21);

        a += aa;
        b += bb;
        c += cc;
        d += dd;
    }
    m_state[0] = a;
    m_state[1] = b;
    m_state[2] = c;
    m_state[3] = d;
}

void CMd5::Update(const void* data, std::size_t length)
{
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Bytes waiting in the buffer, taken before the count grows: after 100 bytes the count is 800
    // bits, and 100 mod 64 leaves 36.
    std::size_t used = std::size_t((m_bitCount / 8) % 64);
    m_bitCount += std::uint64_t(length) * 8;
    if (used) {
        // With 36 bytes waiting and 50 arriving, 28 complete the block and the other 22 go on to
        // the code below.
        const std::size_t take = std::min(length, 64 - used);
        std::memcpy(m_buffer + used, bytes, take);
        used += take;
        bytes += take;
        length -= take;
        if (used < 64) return;
        Transform(m_buffer, 1);
    }
    const std::size_t whole = length / 64;
    // Whole blocks are hashed straight from the caller's memory, without passing through the
    // buffer.
    if (whole) Transform(bytes, whole);
    bytes += whole * 64;
    length -= whole * 64;
    // The buffer holds nothing unhashed here, so the tail of at most 63 bytes starts at its front.
    if (length) std::memcpy(m_buffer, bytes, length);
}

// The padding changes the state and the count, so the object cannot take more data or give the
// same digest again afterwards.
CMd5::Digest CMd5::Final()
{
    // Saved first, because the padding passes through Update() and is counted too.
    const std::uint64_t bitCount = m_bitCount;
    std::uint8_t padding[72] = {0x80};
    const std::size_t used = std::size_t((bitCount / 8) % 64);
    // Pads to 56 bytes modulo 64, which leaves room for the 8 length bytes. With 36 used it adds
    // 20; with 56 used the length no longer fits, so it adds 64 and runs into another block. At
    // least the 0x80 byte is added.
    const std::size_t padLength = used < 56 ? 56 - used : 120 - used;
    Update(padding, padLength);
    std::uint8_t lengthBytes[8];
    for (int i = 0; i < 8; ++i) lengthBytes[i] = std::uint8_t(bitCount >> (8 * i));
    Update(lengthBytes, 8);

    Digest digest;
    for (int i = 0; i < 4; ++i) {
        // Low byte of each word first, matching LoadWords().
        for (int j = 0; j < 4; ++j) digest[std::size_t(i * 4 + j)] = std::uint8_t(m_state[i] >> (8 * j));
    }
    return digest;
}
