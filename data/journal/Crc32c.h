#pragma once
// CRC-32C (Castagnoli: polynomial 0x1EDC6F41, reflected 0x82F63B78, inverted before and after),
// the checksum of the journal's records from format version 3 on. x86-64 processors with SSE4.2
// compute it with one instruction per 8 bytes; elsewhere a table does it 8 bytes at a time. Both
// give the same value for every input: which one runs is chosen once, at the first call.
#include <QByteArrayView>
#include <cstddef>
#include <cstdint>

namespace sostavo::journal
{

// The checksum of bytes; crc: the checksum of what came before them (0 for none), so that a
// checksum can be computed in pieces.
std::uint32_t crc32c(QByteArrayView bytes, std::uint32_t crc = 0);

// The two ways of computing it, for the tests that prove them equal.
std::uint32_t crc32cPortable(const void* data, std::size_t size, std::uint32_t crc = 0);
// True when this processor has the instruction (and this build knows how to use it).
bool crc32cInstructionAvailable();
// Only where crc32cInstructionAvailable().
std::uint32_t crc32cInstruction(const void* data, std::size_t size, std::uint32_t crc = 0);

} // namespace sostavo::journal
