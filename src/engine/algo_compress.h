#pragma once
// Compression algorithms keyed by a one-byte AlgoID, and the 9-byte frame (two CRC-32C
// values and the AlgoID, 0 = stored) around every compressed or stored payload. An empty
// plain text frames to an empty result. Byte layout: doc/formats.md, "Compression frame".
#include <cstdint>
#include <memory>
#include <string>

#include "engine/hash_types.h"

namespace engine {

class TAlgoCompress {
 public:
  virtual ~TAlgoCompress() = default;
  TAlgoCompress(const TAlgoCompress&) = delete;
  TAlgoCompress& operator=(const TAlgoCompress&) = delete;

  virtual const char* ClassName() const = 0;
  virtual uint8_t AlgoID() const = 0;
  // crc32c by default.
  virtual uint32_t AlgoHash(uint32_t Previous, const void* Data, int32_t DataLen) const;
  virtual uint32_t AlgoCompressDestLen(int32_t PlainLen) const = 0;
  virtual int32_t AlgoCompress(const void* Plain, int32_t PlainLen, void* Comp) const = 0;
  // The plain length the stream announces, or 0 when it cannot be honest (truncated, or
  // more than a stream of CompLen bytes could ever produce).
  virtual int32_t AlgoDecompressDestLen(const void* Comp, int32_t CompLen) const = 0;
  // Bytes produced, or a negative value for a malformed stream. Plain holds the announced
  // length.
  virtual int32_t AlgoDecompress(const void* Comp, int32_t CompLen, void* Plain) const = 0;
  virtual int32_t AlgoDecompressPartial(const void* Comp, int32_t CompLen, void* Partial,
                                        int32_t PartialLenMax) const = 0;

  // Registers a new instance of T in the process-wide registry, which owns it. Raises
  // EEngineException "%.Create: AlgoID=% already registered by %" on a duplicate id.
  template <class T>
  static T* Create() {
    std::unique_ptr<T> made(new T());
    T* raw = made.get();
    Register(std::unique_ptr<TAlgoCompress>(made.release()));
    return raw;
  }
  // The first registered instance with that id, or nullptr.
  static TAlgoCompress* Algo(uint8_t AlgoID);

  int32_t CompressDestLen(int32_t PlainLen) const { return int32_t(AlgoCompressDestLen(PlainLen) + 9); }

  // Frames PlainLen bytes: stored when PlainLen < CompressionSizeTrigger, when
  // CheckMagicForCompressed finds a known compressed format, or when the stream would be
  // longer than the plain; compressed otherwise.
  void Compress(const void* Plain, int32_t PlainLen, RawByteString& Result, int32_t CompressionSizeTrigger = 100,
                bool CheckMagicForCompressed = true) const;
  RawByteString Compress(const RawByteString& Plain, int32_t CompressionSizeTrigger = 100,
                         bool CheckMagicForCompressed = true) const;
  // The plain bytes, or an empty result for any bad frame.
  void Decompress(const void* Comp, int32_t CompLen, RawByteString& Result, bool SafeDecompression = false) const;
  RawByteString Decompress(const RawByteString& Comp, bool SafeDecompression = false) const;
  // The plain length the frame announces, or 0 when the frame is not acceptable.
  int32_t DecompressHeader(const void* Comp, int32_t CompLen) const;
  // Fills Plain (PlainLen bytes, as DecompressHeader answered) from the frame; false on
  // any failure.
  bool DecompressBody(const void* Comp, void* Plain, int32_t CompLen, int32_t PlainLen,
                      bool SafeDecompression = false) const;

 protected:
  TAlgoCompress() = default;

 private:
  static void Register(std::unique_ptr<TAlgoCompress> algo);
};

// AlgoID 1: the engine's LZ stream.
class TAlgoLz : public TAlgoCompress {
 public:
  const char* ClassName() const override { return "TAlgoLz"; }
  uint8_t AlgoID() const override { return 1; }
  uint32_t AlgoCompressDestLen(int32_t PlainLen) const override;
  int32_t AlgoCompress(const void* Plain, int32_t PlainLen, void* Comp) const override;
  int32_t AlgoDecompressDestLen(const void* Comp, int32_t CompLen) const override;
  int32_t AlgoDecompress(const void* Comp, int32_t CompLen, void* Plain) const override;
  int32_t AlgoDecompressPartial(const void* Comp, int32_t CompLen, void* Partial,
                                int32_t PartialLenMax) const override;

 protected:
  friend class TAlgoCompress;
  TAlgoLz() = default;
};

// The one TAlgoLz instance, registered on first use.
TAlgoLz* AlgoLZ();

RawByteString LZCompressStr(const RawByteString& Plain, int32_t CompressionSizeTrigger = 100,
                            bool CheckMagicForCompressed = true);
void LZDecompressStr(const void* Comp, int32_t CompLen, RawByteString& Result);
RawByteString LZDecompressStr(const RawByteString& Comp);

// True when the bytes start like an already compressed file format (ZIP and Office Open
// XML, gzip, PNG, JPEG, ...). Reads only the Len bytes given.
bool IsKnownCompressedFormat(const void* Content, int32_t Len);

}  // namespace engine
