// Field visitors shared by the packed-record codecs: steps, step lists, step sections, channel
// information, unit and middle-machine records, device information.
//
// A block layout is written once as a template `Visit(io, record)` that names the fields in
// packed order; FieldWriter appends them to a ByteWriter, FieldReader fills them from a
// ByteReader. Both inherit the bounds checks of the underlying reader / writer: a read past
// the end fails the reader (and leaves zeros), a write past the capacity fails the writer.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "records/byte_codec.h"

namespace VYK90::step_detail {

class FieldWriter {
public:
  explicit FieldWriter(ByteWriter& w) : w_(w) {}
  static constexpr bool kReading = false;

  void U8(uint8_t v) { w_.WriteU8(v); }
  void U16(uint16_t v) { w_.WriteU16(v); }
  void U32(uint32_t v) { w_.WriteU32(v); }
  void U64(uint64_t v) { w_.WriteU64(v); }
  void F64(double v) { w_.WriteF64(v); }
  void F32(double v) { w_.WriteF32(static_cast<float>(v)); }
  // n zero bytes (reserved room).
  void Pad(uint64_t n) { w_.WriteZeros(n); }
  template <class A>
  void U8s(const A& a)
  {
    w_.WriteBytes(a.data(), a.size());
  }
  template <class A>
  void U32s(const A& a)
  {
    for (uint32_t v : a)
      w_.WriteU32(v);
  }
  // A fixed byte field (uint8_t[N] or char[N]).
  template <class T, size_t N>
  void Bytes(const T (&a)[N])
  {
    static_assert(sizeof(T) == 1);
    w_.WriteBytes(a, N);
  }
  // A fixed binary image of a packed struct, as it lies in memory (little-endian host).
  template <class T>
  void Raw(const T& v)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    w_.WriteBytes(&v, sizeof v);
  }
  template <class A>
  void U64s(const A& a)
  {
    for (uint64_t v : a)
      w_.WriteU64(v);
  }
  bool Ok() const { return w_.Ok(); }

private:
  ByteWriter& w_;
};

class FieldReader {
public:
  explicit FieldReader(ByteReader& r) : r_(r) {}
  static constexpr bool kReading = true;

  void U8(uint8_t& v) { v = r_.ReadU8(); }
  void U16(uint16_t& v) { v = r_.ReadU16(); }
  void U32(uint32_t& v) { v = r_.ReadU32(); }
  void U64(uint64_t& v) { v = r_.ReadU64(); }
  void F64(double& v) { v = r_.ReadF64(); }
  void F32(double& v) { v = static_cast<double>(r_.ReadF32()); }
  void Pad(uint64_t n) { r_.Skip(n); }
  template <class A>
  void U8s(A& a)
  {
    r_.ReadBytes(a.data(), a.size());
  }
  template <class A>
  void U32s(A& a)
  {
    for (auto& v : a)
      v = r_.ReadU32();
  }
  template <class T, size_t N>
  void Bytes(T (&a)[N])
  {
    static_assert(sizeof(T) == 1);
    r_.ReadBytes(a, N);
  }
  template <class T>
  void Raw(T& v)
  {
    static_assert(std::is_trivially_copyable_v<T>);
    r_.ReadBytes(&v, sizeof v);
  }
  template <class A>
  void U64s(A& a)
  {
    for (auto& v : a)
      v = r_.ReadU64();
  }
  bool Ok() const { return r_.Ok(); }

private:
  ByteReader& r_;
};

}  // namespace VYK90::step_detail
