#include "network/json_writer.h"

#include <cstdio>

#include "platform/textchars.h"
#include "platform/utf8.h"

namespace korvel::mqtt {
namespace {

// How many bytes at text[pos], which begin a character that is not valid UTF-8, become one
// U+FFFD: the longest start of it that some valid sequence begins with (at least 1), so that
// "\xE2\x82" cut short is one and an overlong "\xC0\xAF" two. A start is tried by completing
// it with continuation bytes for the shared decoder.
size_t IllFormedLength(std::string_view text, size_t pos) {
  const size_t length = SequenceLength(static_cast<unsigned char>(text[pos]));
  size_t bad = 1;
  for (size_t k = 2; k < length && pos + k <= text.size(); ++k) {
    std::string completed(text.substr(pos, k));
    completed.append(length - k, '\x80');
    size_t at = 0;
    if (DecodeUtf8(completed, at) == kBadSequence) break;
    bad = k;
  }
  return bad;
}

}  // namespace

std::string JsonString(std::string_view text) {
  std::string out = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c >= 0x80) {
      size_t end = i;
      if (DecodeUtf8(text, end) == kBadSequence) {
        out += "\\ufffd";
        i += IllFormedLength(text, i);
      } else {
        out.append(text, i, end - i);
        i = end;
      }
      continue;
    }
    switch (c) {
      case '"': out += "\\\""; break;
      case '\\': out += "\\\\"; break;
      case '\b': out += "\\b"; break;
      case '\f': out += "\\f"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      case '\t': out += "\\t"; break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          out += buf;
        } else {
          out += static_cast<char>(c);
        }
    }
    ++i;
  }
  return out + "\"";
}

void JsonObject::Key(std::string_view key) {
  if (!body_.empty()) body_ += ',';
  body_ += JsonString(key);
  body_ += ':';
}

JsonObject& JsonObject::AddString(std::string_view key, std::string_view text) {
  Key(key);
  body_ += JsonString(text);
  return *this;
}

JsonObject& JsonObject::AddBool(std::string_view key, bool value) {
  Key(key);
  body_ += value ? "true" : "false";
  return *this;
}

JsonObject& JsonObject::AddNumber(std::string_view key, long long value) {
  Key(key);
  body_ += std::to_string(value);
  return *this;
}

JsonObject& JsonObject::AddObject(std::string_view key, const JsonObject& object) {
  Key(key);
  body_ += object.Text();
  return *this;
}

JsonObject& JsonObject::AddStrings(std::string_view key, const std::vector<std::string>& items) {
  Key(key);
  body_ += '[';
  for (size_t i = 0; i < items.size(); ++i) {
    if (i) body_ += ',';
    body_ += JsonString(items[i]);
  }
  body_ += ']';
  return *this;
}

}  // namespace korvel::mqtt
