/*
 * Turns a format text and a list of typed arguments into a string in one pass from left to right.
 * FormatArgs copies plain characters, parses each conversion into a Spec, takes the next argument
 * in order and renders it. Integer digits go through WithPrecision before Pad, because the minimum
 * digit count must be settled before the field is filled to its width. Malformed conversions and
 * missing or mismatched arguments end in Invalid, which throws, so no partial result reaches the
 * caller.
 */
#include "SysUtils.hpp"

#include <cstdio>

namespace ZelPlatform::SysUtils {

namespace {

struct Spec {
  bool leftAlign = false;
  bool zeroPad = false;
  int width = -1;
  int precision = -1;
};

std::string Pad(std::string text, const Spec& spec, bool numeric) {
  // A width of -1 means none was given. Text already as long as the field is returned whole, never
  // cut.
  if (spec.width < 0 || static_cast<int>(text.size()) >= spec.width) return text;
  const std::size_t fill = static_cast<std::size_t>(spec.width) - text.size();
  if (spec.leftAlign) return text + std::string(fill, ' ');
  if (spec.zeroPad && numeric) {
    // Zeros go between the sign and the digits: -42 in a width of 5 becomes -0042, not 00-42.
    const std::size_t signLen = (!text.empty() && text[0] == '-') ? 1 : 0;
    return text.substr(0, signLen) + std::string(fill, '0') + text.substr(signLen);
  }
  return std::string(fill, ' ') + text;
}

std::string WithPrecision(std::string digits, int precision) {
  // For integers the precision is the minimum number of digits.
  if (precision < 0) return digits;
  // The sign does not count as a digit: -7 with precision 3 becomes -007.
  const bool negative = !digits.empty() && digits[0] == '-';
  std::string body = negative ? digits.substr(1) : digits;
  if (static_cast<int>(body.size()) < precision) body.insert(0, static_cast<std::size_t>(precision) - body.size(), '0');
  return negative ? "-" + body : body;
}

[[noreturn]] void Invalid(std::string_view fmt) {
  throw EConvertError("Format '" + std::string(fmt) + "' invalid or incompatible with argument");
}

// Widths and precisions above this are refused rather than padded to gigabytes.
constexpr int kMaxWidth = 1 << 20;

int AddDigit(int value, char digit, std::string_view fmt) {
  value = value * 10 + (digit - '0');
  // Checking after each digit keeps value at 1048576 or less on entry, so multiplying by ten
  // cannot overflow an int.
  if (value > kMaxWidth) Invalid(fmt);
  return value;
}

}  // namespace

std::string FormatArgs(std::string_view fmt, const std::vector<TVarRec>& args) {
  std::string out;
  std::size_t next = 0;
  for (std::size_t i = 0; i < fmt.size(); ++i) {
    const char c = fmt[i];
    if (c != '%') {
      out += c;
      continue;
    }
    if (++i >= fmt.size()) Invalid(fmt);
    if (fmt[i] == '%') {
      out += '%';
      continue;
    }
    Spec spec;
    // Leading zeros are flags, so the width starts at the first non-zero digit: %08d gives zeroPad
    // and a width of 8.
    for (; i < fmt.size() && (fmt[i] == '-' || fmt[i] == '0'); ++i) {
      if (fmt[i] == '-') spec.leftAlign = true;
      else spec.zeroPad = true;
    }
    for (; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i)
      spec.width = AddDigit(spec.width < 0 ? 0 : spec.width, fmt[i], fmt);
    if (i < fmt.size() && fmt[i] == '.') {
      spec.precision = 0;
      for (++i; i < fmt.size() && fmt[i] >= '0' && fmt[i] <= '9'; ++i)
        spec.precision = AddDigit(spec.precision, fmt[i], fmt);
    }
    if (i >= fmt.size()) Invalid(fmt);
    const char conv = static_cast<char>(fmt[i] | 0x20);
    if (next >= args.size()) Invalid(fmt);
    const TVarRec& arg = args[next++];
    std::string text;
    switch (conv) {
      case 'd':
      case 'u':
      case 'x': {
        std::uint64_t magnitude = 0;
        bool negative = false;
        if (const auto* s = std::get_if<std::int64_t>(&arg)) {
          if (conv == 'd') {
            negative = *s < 0;
            // Negating in unsigned arithmetic also handles the lowest 64-bit value, whose positive
            // counterpart does not fit a signed integer.
            magnitude = negative ? 0 - static_cast<std::uint64_t>(*s) : static_cast<std::uint64_t>(*s);
          } else {
            // %u and %x show the 32-bit pattern of a negative Integer, as the host does.
            magnitude = *s < 0 ? static_cast<std::uint32_t>(*s) : static_cast<std::uint64_t>(*s);
          }
        } else if (const auto* u = std::get_if<std::uint64_t>(&arg)) {
          magnitude = *u;
        } else {
          Invalid(fmt);
        }
        char buf[32];
        std::snprintf(buf, sizeof buf, conv == 'x' ? "%llx" : "%llu", static_cast<unsigned long long>(magnitude));
        if (fmt[i] == 'X')
          for (char* p = buf; *p; ++p)
            if (*p >= 'a' && *p <= 'f') *p = static_cast<char>(*p - 32);
        text = WithPrecision((negative ? "-" : "") + std::string(buf), spec.precision);
        out += Pad(text, spec, true);
        break;
      }
      case 's': {
        const auto* s = std::get_if<std::string>(&arg);
        if (!s) Invalid(fmt);
        // For text the precision is a maximum length in bytes, so precision 3 turns abcdef into
        // abc.
        text = spec.precision >= 0 ? s->substr(0, static_cast<std::size_t>(spec.precision)) : *s;
        out += Pad(text, spec, false);
        break;
      }
      default: Invalid(fmt);
    }
  }
  return out;
}

}  // namespace ZelPlatform::SysUtils
