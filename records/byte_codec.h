// Bounded little-endian reader and writer for the stored forms of records and file sections.
//
// ByteReader reads from a span it does not own (the caller keeps the bytes alive while reading).
// Every read checks what is left first; a read past the end sets the failure flag, returns zero
// (or leaves the output untouched) and every later read fails too, so a decoder may read a whole
// record and test Ok() once at the end. Sizes and positions are 64-bit.
//
// ByteWriter writes into either a growing buffer it owns (no capacity) or a fixed buffer it does
// not own (capacity); a write beyond the capacity sets the failure flag and writes nothing.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace VYK90 {

class ByteReader {
public:
  ByteReader() = default;
  ByteReader(const void* data, uint64_t size)
      : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0)
  {
  }
  explicit ByteReader(const std::vector<uint8_t>& bytes) : ByteReader(bytes.data(), bytes.size()) {}

  uint64_t Size() const { return size_; }
  uint64_t Position() const { return pos_; }
  uint64_t Remaining() const { return failed_ ? 0 : size_ - pos_; }
  bool Ok() const { return !failed_; }
  bool Failed() const { return failed_; }
  // True when n more bytes can be read; never sets the failure flag.
  bool Has(uint64_t n) const { return !failed_ && n <= size_ - pos_; }
  // Pointer to the next unread byte (valid while the bytes live).
  const uint8_t* Current() const { return data_ + pos_; }

  uint8_t ReadU8() { return static_cast<uint8_t>(ReadLE(1)); }
  uint16_t ReadU16() { return static_cast<uint16_t>(ReadLE(2)); }
  uint32_t ReadU32() { return static_cast<uint32_t>(ReadLE(4)); }
  uint64_t ReadU64() { return ReadLE(8); }
  int8_t ReadI8() { return static_cast<int8_t>(ReadU8()); }
  int16_t ReadI16() { return static_cast<int16_t>(ReadU16()); }
  int32_t ReadI32() { return static_cast<int32_t>(ReadU32()); }
  int64_t ReadI64() { return static_cast<int64_t>(ReadU64()); }
  float ReadF32()
  {
    uint32_t bits = ReadU32();
    float v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  double ReadF64()
  {
    uint64_t bits = ReadU64();
    double v;
    std::memcpy(&v, &bits, sizeof v);
    return v;
  }
  // Copies n bytes into out; on failure out is left untouched.
  bool ReadBytes(void* out, uint64_t n)
  {
    if (!Take(n))
      return false;
    if (n)
      std::memcpy(out, data_ + pos_ - n, static_cast<size_t>(n));
    return true;
  }
  // Appends n bytes to out (checked against what is left before anything is allocated).
  bool ReadBytes(std::vector<uint8_t>& out, uint64_t n)
  {
    if (!Take(n))
      return false;
    out.insert(out.end(), data_ + pos_ - n, data_ + pos_);
    return true;
  }
  // A fixed-width narrow text field: n bytes, cut at the first NUL.
  std::string ReadFixedString(uint64_t n)
  {
    if (!Take(n))
      return std::string();
    const char* p = reinterpret_cast<const char*>(data_ + pos_ - n);
    return std::string(p, strnlen(p, static_cast<size_t>(n)));
  }
  bool Skip(uint64_t n) { return Take(n); }
  // Marks the reader failed (a decoder found an inconsistent value).
  void Fail() { failed_ = true; }

private:
  bool Take(uint64_t n)
  {
    if (failed_ || n > size_ - pos_) {
      failed_ = true;
      return false;
    }
    pos_ += n;
    return true;
  }
  uint64_t ReadLE(unsigned n)
  {
    if (!Take(n))
      return 0;
    uint64_t v = 0;
    const uint8_t* p = data_ + pos_ - n;
    for (unsigned i = 0; i < n; ++i)
      v |= static_cast<uint64_t>(p[i]) << (8 * i);
    return v;
  }

  const uint8_t* data_ = nullptr;
  uint64_t size_ = 0;
  uint64_t pos_ = 0;
  bool failed_ = false;
};

class ByteWriter {
public:
  // Growing writer: appends to its own buffer without a limit.
  ByteWriter() = default;
  // Fixed writer over a caller's buffer of `capacity` bytes (not owned).
  ByteWriter(void* out, uint64_t capacity)
      : fixed_(static_cast<uint8_t*>(out)), capacity_(out ? capacity : 0), bounded_(true)
  {
  }

  bool Ok() const { return !failed_; }
  bool Failed() const { return failed_; }
  uint64_t Size() const { return size_; }
  uint64_t Remaining() const { return bounded_ ? capacity_ - size_ : UINT64_MAX - size_; }
  // The bytes of a growing writer.
  const std::vector<uint8_t>& Bytes() const { return buf_; }
  std::vector<uint8_t> Take() { return std::move(buf_); }

  void WriteU8(uint8_t v) { WriteLE(v, 1); }
  void WriteU16(uint16_t v) { WriteLE(v, 2); }
  void WriteU32(uint32_t v) { WriteLE(v, 4); }
  void WriteU64(uint64_t v) { WriteLE(v, 8); }
  void WriteI8(int8_t v) { WriteU8(static_cast<uint8_t>(v)); }
  void WriteI16(int16_t v) { WriteU16(static_cast<uint16_t>(v)); }
  void WriteI32(int32_t v) { WriteU32(static_cast<uint32_t>(v)); }
  void WriteI64(int64_t v) { WriteU64(static_cast<uint64_t>(v)); }
  void WriteF32(float v)
  {
    uint32_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU32(bits);
  }
  void WriteF64(double v)
  {
    uint64_t bits;
    std::memcpy(&bits, &v, sizeof bits);
    WriteU64(bits);
  }
  bool WriteBytes(const void* p, uint64_t n)
  {
    uint8_t* dst = Reserve(n);
    if (!dst)
      return false;
    if (n)
      std::memcpy(dst, p, static_cast<size_t>(n));
    return true;
  }
  // n zero bytes.
  bool WriteZeros(uint64_t n)
  {
    uint8_t* dst = Reserve(n);
    if (!dst)
      return false;
    if (n)
      std::memset(dst, 0, static_cast<size_t>(n));
    return true;
  }
  // A fixed-width narrow text field of n bytes: the text cut to n bytes, padded with NULs.
  bool WriteFixedString(const std::string& s, uint64_t n)
  {
    uint8_t* dst = Reserve(n);
    if (!dst)
      return false;
    size_t k = s.size() < n ? s.size() : static_cast<size_t>(n);
    if (k)
      std::memcpy(dst, s.data(), k);
    if (n > k)
      std::memset(dst + k, 0, static_cast<size_t>(n - k));
    return true;
  }
  void Fail() { failed_ = true; }

private:
  uint8_t* Reserve(uint64_t n)
  {
    if (failed_)
      return nullptr;
    if (bounded_) {
      if (n > capacity_ - size_) {
        failed_ = true;
        return nullptr;
      }
      uint8_t* p = fixed_ + size_;
      size_ += n;
      return p;
    }
    if (n > buf_.max_size() - buf_.size()) {
      failed_ = true;
      return nullptr;
    }
    buf_.resize(buf_.size() + static_cast<size_t>(n));
    size_ += n;
    return buf_.data() + buf_.size() - n;
  }
  void WriteLE(uint64_t v, unsigned n)
  {
    uint8_t* dst = Reserve(n);
    if (!dst)
      return;
    for (unsigned i = 0; i < n; ++i)
      dst[i] = static_cast<uint8_t>(v >> (8 * i));
  }

  std::vector<uint8_t> buf_;
  uint8_t* fixed_ = nullptr;
  uint64_t capacity_ = 0;
  uint64_t size_ = 0;
  bool bounded_ = false;
  bool failed_ = false;
};

}  // namespace VYK90
