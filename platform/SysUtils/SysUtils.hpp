// SysUtils: the run time's basic types, its exception classes, Format and file-name helpers.
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <type_traits>
#include <variant>
#include <vector>

namespace ZelPlatform::SysUtils {

// The host's fixed-size integer types.
using Integer = std::int32_t;
using Cardinal = std::uint32_t;
using Word = std::uint16_t;
using Byte = std::uint8_t;
using Longint = std::int32_t;
using Int64 = std::int64_t;
using Boolean = bool;
using Double = double;
using PChar = char*;
using String = std::string;

// The general exception class: every failure of the platform and the package is one of these.
class Exception : public std::exception {
 public:
  explicit Exception(std::string message) : FMessage(std::move(message)) {}
  const std::string& Message() const noexcept { return FMessage; }
  void SetMessage(std::string message) { FMessage = std::move(message); }
  const char* what() const noexcept override { return FMessage.c_str(); }

 private:
  std::string FMessage;
};

class EHeapException : public Exception {
 public:
  using Exception::Exception;
};

// Raised whenever the heap cannot satisfy a request.
class EOutOfMemory : public EHeapException {
 public:
  EOutOfMemory() : EHeapException("Out of memory") {}
};

// A verifying cast met an object of the wrong class.
class EInvalidCast : public Exception {
 public:
  EInvalidCast() : Exception("Invalid class typecast") {}
};

// An abstract method was called.
class EAbstractError : public Exception {
 public:
  EAbstractError() : Exception("Abstract Error") {}
};

// A conversion (Format argument, text to number) failed.
class EConvertError : public Exception {
 public:
  using Exception::Exception;
};

// One argument of Format: an integer, an unsigned integer or a string.
using TVarRec = std::variant<std::int64_t, std::uint64_t, std::string>;

// Formats `fmt` with the %d, %u, %x, %s and %% conversions (optional '-', '0', width and precision).
// A conversion whose argument is missing or of the wrong kind raises EConvertError.
std::string FormatArgs(std::string_view fmt, const std::vector<TVarRec>& args);

namespace detail {
template <class T>
TVarRec ToVarRec(const T& value) {
  if constexpr (std::is_same_v<T, bool>) {
    return TVarRec{std::int64_t{value ? 1 : 0}};
  } else if constexpr (std::is_integral_v<T> && std::is_signed_v<T>) {
    return TVarRec{static_cast<std::int64_t>(value)};
  } else if constexpr (std::is_integral_v<T>) {
    return TVarRec{static_cast<std::uint64_t>(value)};
  } else if constexpr (std::is_enum_v<T>) {
    return TVarRec{static_cast<std::int64_t>(value)};
  } else if constexpr (std::is_pointer_v<T>) {
    // A PChar: a null one formats as an empty text.
    return TVarRec{value ? std::string(value) : std::string()};
  } else {
    return TVarRec{std::string(value)};
  }
}
}  // namespace detail

template <class... Args>
std::string Format(std::string_view fmt, const Args&... args) {
  return FormatArgs(fmt, std::vector<TVarRec>{detail::ToVarRec(args)...});
}

// The extension of a file name: the text from the last period on, or empty when there is no period
// or the last period lies in a folder name.
std::string ExtractFileExt(std::string_view fileName);

// Case-insensitive comparison of two ASCII texts.
bool SameText(std::string_view a, std::string_view b);
std::string LowerCase(std::string_view s);

// The platform's allocator: returns nullptr for a size of 0, raises EOutOfMemory when the heap is
// exhausted or the size is beyond what a 32-bit process can hold (over MaxAllocSize). Blocks are
// released with FreeMem.
constexpr std::size_t MaxAllocSize = 0x7FFFFFFF;
void* GetMem(std::size_t size);
void FreeMem(void* block) noexcept;

}  // namespace ZelPlatform::SysUtils
