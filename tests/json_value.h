// A strict reader of JSON documents for the tests: enough to tell that
// cardferry's output is valid JSON and to read its fields.
#ifndef TESTS_JSON_VALUE_H_
#define TESTS_JSON_VALUE_H_

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace card_ferry::testing {

struct JsonValue {
  enum class Type { kNull, kBool, kNumber, kString, kArray, kObject };
  Type type = Type::kNull;
  bool boolean = false;
  std::int64_t number = 0;  // integers only: cardferry writes no others
  std::string text;         // UTF-8
  std::vector<JsonValue> items;
  std::map<std::string, JsonValue> fields;

  // The field of an object; a null value when there is none.
  const JsonValue& operator[](const std::string& name) const;
};

// The document, or nothing when the text is not one JSON value (with
// nothing but white space around it).
std::optional<JsonValue> ParseJson(const std::string& text);

}  // namespace card_ferry::testing

#endif  // TESTS_JSON_VALUE_H_
