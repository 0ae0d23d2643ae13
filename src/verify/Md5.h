#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

// MD5 message digest as published in RFC 1321: Init, Update with the data
// in as many pieces as wanted, Final for the 16 digest bytes.
class CMd5 {
public:
    using Digest = std::array<std::uint8_t, 16>;

    CMd5();
    void Update(const void* data, std::size_t length);
    Digest Final();

private:
    // Runs the compression function over 'count' consecutive 64-byte blocks.
    void Transform(const std::uint8_t* blocks, std::size_t count);

    std::uint32_t m_state[4];
    std::uint64_t m_bitCount = 0;
    std::uint8_t m_buffer[64];
};
