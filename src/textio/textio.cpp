#include "textio/textio.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>
#include <system_error>

namespace korvel {

namespace {

constexpr size_t kNumberWindow = 128;  // characters of a number text that count

[[noreturn]] void ThrowOverflow() { throw RuntimeError(kOverflow, "Overflow"); }

bool IsIgnoredInNumber(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// The digit value of c in the given radix, or -1.
int DigitValue(char c, int radix) {
  int v = -1;
  if (c >= '0' && c <= '9') {
    v = c - '0';
  } else if (c >= 'a' && c <= 'f') {
    v = c - 'a' + 10;
  } else if (c >= 'A' && c <= 'F') {
    v = c - 'A' + 10;
  }
  return v < radix ? v : -1;
}

// Walks a number text, passing over the blanks, tabs, CR and LF that the number rules ignore.
class NumberScanner {
 public:
  explicit NumberScanner(std::string_view text) : text_(text) {}

  // The next character that counts, or '\0' at the end.
  char Peek() {
    while (pos_ < text_.size() && IsIgnoredInNumber(text_[pos_])) ++pos_;
    return pos_ < text_.size() ? text_[pos_] : '\0';
  }
  void Next() { ++pos_; }

 private:
  std::string_view text_;
  size_t pos_ = 0;
};

// &H and &O: the unsigned value of the digits (&HFFFF is 65535, not the 16-bit -1), since
// every caller wants a plain magnitude such as a port address. A sign
// in front of the prefix is not accepted ("-&H10" reads as 0). At most 126 digits fit in the
// window, so the value cannot overflow a double.
double ReadRadix(NumberScanner& in, int radix) {
  double value = 0;
  for (int d; (d = DigitValue(in.Peek(), radix)) >= 0; in.Next()) value = value * radix + d;
  return value;
}

}  // namespace

double TextToNumber(std::string_view text) {
  size_t start = 0;
  while (start < text.size() &&
         (text[start] == ' ' || text[start] == '\t' || text[start] == '\n')) {
    ++start;
  }
  NumberScanner in(text.substr(start, kNumberWindow));

  if (in.Peek() == '&') {
    in.Next();
    const char p = in.Peek();
    if (p == 'H' || p == 'h') {
      in.Next();
      return ReadRadix(in, 16);
    }
    if (p == 'O' || p == 'o') {
      in.Next();
      return ReadRadix(in, 8);
    }
    return 0;
  }

  // Gather a clean decimal text "[-]digits[.digits][e[-]digits]" and let from_chars (which
  // does not depend on the locale) round it correctly.
  std::string clean;
  bool negative = false;
  if (in.Peek() == '+' || in.Peek() == '-') {
    negative = in.Peek() == '-';
    in.Next();
  }
  bool any_digit = false;
  bool any_nonzero = false;
  // Decimal exponent of the first nonzero digit, as if the mantissa were 0.ddd: used only to
  // tell an overflow from an underflow when from_chars reports the value out of range.
  long magnitude = 0;
  bool seen_point = false;
  for (char c = in.Peek();; c = in.Peek()) {
    if (IsDigit(c)) {
      any_digit = true;
      if (c != '0' && !any_nonzero) any_nonzero = true;
      if (any_nonzero && !seen_point) ++magnitude;
      if (!any_nonzero && seen_point) --magnitude;
      clean.push_back(c);
    } else if (c == '.' && !seen_point) {
      seen_point = true;
      clean.push_back('.');
    } else {
      break;
    }
    in.Next();
  }
  if (!any_digit) return 0;

  const char e = in.Peek();
  if (e == 'E' || e == 'e' || e == 'D' || e == 'd') {
    in.Next();
    if (clean.back() == '.') clean.push_back('0');
    bool exp_negative = false;
    if (in.Peek() == '+' || in.Peek() == '-') {
      exp_negative = in.Peek() == '-';
      in.Next();
    }
    // Saturate: anything beyond this is out of range for a double either way, and a bounded
    // exponent keeps the arithmetic below free of overflow.
    constexpr long kExpLimit = 100000;
    long exponent = 0;
    for (; IsDigit(in.Peek()); in.Next()) {
      if (exponent < kExpLimit) exponent = exponent * 10 + (in.Peek() - '0');
    }
    if (exp_negative) exponent = -exponent;
    magnitude += exponent;
    clean.push_back('e');
    clean += std::to_string(exponent);
  }

  if (!any_nonzero) return 0;
  if (clean.front() == '.') clean.insert(clean.begin(), '0');
  if (clean.back() == '.') clean.push_back('0');
  double value = 0;
  const auto [ptr, ec] = std::from_chars(clean.data(), clean.data() + clean.size(), value);
  (void)ptr;
  if (ec == std::errc::result_out_of_range) {
    if (magnitude > 0) ThrowOverflow();
    return 0;  // too small for a double: it reads as zero
  }
  if (ec != std::errc() || !std::isfinite(value)) ThrowOverflow();
  return negative ? -value : value;
}

// Real values are shown with at most 7 significant digits. A value whose decimal exponent
// (the power of ten of its first digit) lies from -5 to 6 is written out plainly; any other
// is written as mantissa, "E", sign and at least two exponent digits: " 1E+08",
// " 1.234568E+07", " 1E-06". Infinities and NaN, which no number rule produces, read
// " Inf", "-Inf" and " NaN".
std::string NumberToText(double value) {
  if (std::isnan(value)) return " NaN";
  std::string out(value < 0 ? "-" : " ");
  if (std::isinf(value)) return out + "Inf";
  if (value == 0) return " 0";  // includes -0

  char buf[64];
  // d.dddddde±XX: correctly rounded to 7 significant digits.
  const auto res =
      std::to_chars(buf, buf + sizeof buf, std::fabs(value), std::chars_format::scientific, 6);
  const std::string_view sci(buf, static_cast<size_t>(res.ptr - buf));
  const size_t epos = sci.find('e');
  std::string digits;
  for (char c : sci.substr(0, epos)) {
    if (IsDigit(c)) digits.push_back(c);
  }
  while (digits.size() > 1 && digits.back() == '0') digits.pop_back();
  int exponent = 0;
  {
    std::string_view ex = sci.substr(epos + 1);
    if (!ex.empty() && ex.front() == '+') ex.remove_prefix(1);
    std::from_chars(ex.data(), ex.data() + ex.size(), exponent);
  }

  if (exponent >= -5 && exponent <= 6) {
    if (exponent < 0) {
      out += '.';
      out.append(static_cast<size_t>(-exponent - 1), '0');
      out += digits;
    } else {
      const size_t int_len = static_cast<size_t>(exponent) + 1;
      if (digits.size() <= int_len) {
        out += digits;
        out.append(int_len - digits.size(), '0');
      } else {
        out += digits.substr(0, int_len);
        out += '.';
        out += digits.substr(int_len);
      }
    }
    return out;
  }
  out += digits.substr(0, 1);
  if (digits.size() > 1) {
    out += '.';
    out += digits.substr(1);
  }
  out += exponent < 0 ? "E-" : "E+";
  const int abs_exp = exponent < 0 ? -exponent : exponent;
  if (abs_exp < 10) out += '0';
  out += std::to_string(abs_exp);
  return out;
}

namespace {

// Nearest integer, ties to the even neighbour, independent of the floating-point
// environment's rounding mode. The value must be finite.
double RoundHalfEven(double value) {
  const double lower = std::floor(value);
  const double diff = value - lower;  // exact for every finite double
  if (diff > 0.5) return lower + 1;
  if (diff < 0.5) return lower;
  return std::fmod(lower, 2.0) == 0 ? lower : lower + 1;
}

template <typename Int>
Int RoundTo(double value) {
  if (!std::isfinite(value)) ThrowOverflow();
  const double r = RoundHalfEven(value);
  if (r < static_cast<double>(std::numeric_limits<Int>::min()) ||
      r > static_cast<double>(std::numeric_limits<Int>::max())) {
    ThrowOverflow();
  }
  return static_cast<Int>(r);
}

}  // namespace

int16_t RoundToInt16(double value) { return RoundTo<int16_t>(value); }
int32_t RoundToInt32(double value) { return RoundTo<int32_t>(value); }

double WholePart(double value) { return std::floor(value); }

// The data ends at its last byte or at the first Ctrl-Z; what follows a Ctrl-Z is never read.
// NUL bytes are dropped wherever they stand, so pos_ is kept past any NULs between calls and
// AtEnd() is true when only NULs are left.
ItemReader::ItemReader(std::string_view bytes) : bytes_(bytes.substr(0, bytes.find(kCtrlZ))) {
  if (StartsWithByteOrderMark(bytes_)) pos_ = kByteOrderMark.size();
  SkipNuls();
}

bool StartsWithByteOrderMark(std::string_view fileBytes) {
  return fileBytes.starts_with(kByteOrderMark);
}

bool ItemReader::AtEnd() const { return pos_ >= bytes_.size(); }

void ItemReader::SkipNuls() {
  while (pos_ < bytes_.size() && bytes_[pos_] == '\0') ++pos_;
}

int ItemReader::Peek() {
  SkipNuls();
  return pos_ < bytes_.size() ? static_cast<unsigned char>(bytes_[pos_]) : -1;
}

// Consumes the CR (with the LF right after it) or the lone LF at pos_, if there is one.
bool ItemReader::ConsumeLineEnd() {
  const int c = Peek();
  if (c == '\n') {
    ++pos_;
    return true;
  }
  if (c == '\r') {
    ++pos_;
    if (Peek() == '\n') ++pos_;
    return true;
  }
  return false;
}

// Outside quotes a lone LF ends an item as CR LF does, so files with Linux line ends read one
// item per line; files with CR LF read exactly as before. Inside quotes a lone LF is dropped. Text
// after the closing quote of a quoted item that is neither blanks nor a delimiter is not discarded:
// nothing is consumed there, and the next item starts at it ("ab"cd,e reads as ab, cd, e).
std::string ItemReader::ReadItem() {
  if (AtEnd()) throw RuntimeError(kInputPastEndOfFile, "Input past end of file");
  std::string item;
  for (int c = Peek(); c == ' ' || c == '\t'; c = Peek()) ++pos_;

  if (Peek() == '"') {
    ++pos_;
    for (int c = Peek(); c != -1; c = Peek()) {
      ++pos_;
      if (c == '"') {
        while (Peek() == ' ') ++pos_;
        if (Peek() == ',') {
          ++pos_;
        } else {
          ConsumeLineEnd();
        }
        break;
      }
      // A line feed is kept only after a carriage return (a CR LF line end in the item).
      if (c == '\n' && (item.empty() || item.back() != '\r')) continue;
      item.push_back(static_cast<char>(c));
    }
  } else {
    for (int c = Peek(); c != -1; c = Peek()) {
      if (c == ',') {
        ++pos_;
        break;
      }
      if (ConsumeLineEnd()) break;
      item.push_back(static_cast<char>(c));
      ++pos_;
    }
    while (!item.empty() && item.back() == ' ') item.pop_back();
  }
  SkipNuls();
  return item;
}

void AppendLine(std::string& out, std::string_view text) {
  out += text;
  out += "\r\n";
}

}  // namespace korvel
