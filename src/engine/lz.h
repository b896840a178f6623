#pragma once
// The engine's LZ77 stream, whose matches name their source by a 12-bit hash of three bytes
// instead of a distance. Byte layout: doc/formats.md, "LZ stream".
#include <cstddef>
#include <cstdint>

namespace engine {

// Upper bound of the stream size for PlainLen plain bytes: PlainLen + PlainLen / 8 + 16.
uint32_t LZcompressDestLen(int32_t PlainLen);

// Writes the stream of src[0..size) to dst, which holds at least LZcompressDestLen(size)
// bytes, and returns the stream size. size must be 0..2^31-1.
int32_t LZcompress(const void* src, int32_t size, void* dst);

// The plain length that the stream's prefix announces; -1 when fewer than the prefix's
// bytes are there.
int32_t LZdecompressDestLen(const void* src, int32_t size);

// The largest plain length a stream of size bytes could produce (one 3-byte match token
// yields at most 273 bytes); an announced length above it cannot be honest.
int64_t LZdecompressMaxLen(int32_t size);

// Decodes the whole stream into dst, which must hold the announced length. Returns the
// number of bytes produced (the announced length), or -1 when the stream is malformed:
// truncated, naming an unset table entry, overrunning the announced length, ending short
// of it, or carrying bytes after its end. Never reads or writes outside the two buffers.
int32_t LZdecompress(const void* src, int32_t size, void* dst);

// Like LZdecompress, but stops once min(announced length, maxDst) bytes are out (a match
// crossing that bound is cut at it). Returns the bytes produced, or -1 on a malformed
// stream; 0 when maxDst <= 0.
int32_t LZdecompressPartial(const void* src, int32_t size, void* dst, int32_t maxDst);

}  // namespace engine
