#pragma once
// A small writer of compact JSON, enough for the discovery message: objects whose members
// keep the order they were added in, strings, booleans, integers and arrays of strings.
//
// Strings are always valid JSON: '"' and '\' are escaped, control characters are written as
// \n, \t, ... or \u00XX, and bytes that are not valid UTF-8 become U+FFFD (one for each
// maximal ill-formed part, as Unicode recommends), so no name can break the message.
#include <string>
#include <string_view>
#include <vector>

namespace korvel::mqtt {

// `text` as a JSON string, with its double quotes.
std::string JsonString(std::string_view text);

class JsonObject {
 public:
  JsonObject& AddString(std::string_view key, std::string_view text);
  JsonObject& AddBool(std::string_view key, bool value);
  JsonObject& AddNumber(std::string_view key, long long value);
  JsonObject& AddObject(std::string_view key, const JsonObject& object);
  JsonObject& AddStrings(std::string_view key, const std::vector<std::string>& items);

  // The object as compact JSON text: {"a":1,"b":"x"}.
  std::string Text() const { return "{" + body_ + "}"; }

 private:
  void Key(std::string_view key);
  std::string body_;
};

}  // namespace korvel::mqtt
