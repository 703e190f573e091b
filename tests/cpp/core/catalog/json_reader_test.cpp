/*
 * Tests the shape-driven JSON reader. A Shape lists a record's members with their types and
 * presence, and read parses a text against it. The result is either an nlohmann JSON value in
 * normal form or an error whose message names the fault with its line and column. Two small shapes
 * cover the cases: Pair has a required u32 and an optional string, and Holder has an optional i64
 * and two sections. The error table fixes the exact wording and position of each failure, and the
 * second test fixes what the normal form keeps, so any change to messages, positions or output
 * shows up here.
 */
#include "core/json/reader.h"

#include <string>

#include <gtest/gtest.h>

#include "core/json/text.h"

namespace vesk::json {
namespace {

// Declaration order is also the position order of the array form, so [7,"x"] reads as a=7, b="x".
constexpr Member kPairMembers[] = {
    {"a", &kU32, Presence::Required},
    {"b", &kString, Presence::Optional},
};
// record() takes the name used in type errors and the name used in length errors; the second
// carries the element count that appears in "invalid length" messages.
constexpr Shape kPair = record("struct Pair", "struct Pair with 2 elements", kPairMembers);

// Section members may be left off the end of the array form, so "[5]" reads. kNumberedNames reads
// a map whose keys must be quoted u32 numbers.
constexpr Member kHolderMembers[] = {
    {"id", &kI64, Presence::Optional},
    {"names", &kNumberedNames, Presence::Section},
    {"any", &kAny, Presence::Section},
};
constexpr Shape kHolder = record("struct Holder", "struct Holder with 3 elements", kHolderMembers);

struct ErrorCase {
  const char* name;
  const Shape* shape;
  std::string text;
  std::string message;
};

// Lines count from 1. The column counts bytes consumed on the current line, so a fault in an empty
// text or right after a newline is at column 0. Worked limit: deep_ok opens 1+127 = 128 levels and
// reads. In too_deep, the 128th bracket sits at column 12+128 = 140 and opens level 129, which
// fails. A number beyond 64 bits is read as a float, so 18446744073709551616 is reported as a
// floating point type fault; -0 is likewise a float. Numbered-name keys are parsed as numbers, so
// a leading zero, a sign, a fraction, a word, an escape or a blank each fail with their own
// message.
TEST(JsonRead, FaultsAreNamedWithTheirPosition) {
  const std::string deep_ok = "{\"a\":1,\"zz\":" + std::string(127, '[') + std::string(127, ']') + "}";
  const std::string too_deep = "{\"a\":1,\"zz\":" + std::string(128, '[') + std::string(128, ']') + "}";
  const ErrorCase cases[] = {
      {"empty", &kPair, "", "EOF while parsing a value at line 1 column 0"},
      {"white space only", &kPair, "  \n ", "EOF while parsing a value at line 2 column 1"},
      {"byte order mark", &kPair, "\xEF\xBB\xBF{}", "expected value at line 1 column 1"},
      {"trailing text", &kPair, "{\"a\":1} x", "trailing characters at line 1 column 9"},
      {"second document", &kPair, "{\"a\":1}\n{}", "trailing characters at line 2 column 1"},
      {"duplicate member", &kPair, "{\"a\":1,\"a\":2}", "duplicate field `a` at line 1 column 10"},
      {"missing member", &kPair, "{}", "missing field `a` at line 1 column 2"},
      {"missing member on line 3", &kPair, "{\n\"b\": \"x\"\n}", "missing field `a` at line 3 column 1"},
      {"short array form", &kPair, "[1]",
       "invalid length 1, expected struct Pair with 2 elements at line 1 column 3"},
      {"long array form", &kPair, "[1,null,3]", "trailing characters at line 1 column 9"},
      {"negative u32", &kPair, "{\"a\":-1}", "invalid value: integer `-1`, expected u32 at line 1 column 7"},
      {"float u32", &kPair, "{\"a\":3.0}",
       "invalid type: floating point `3.0`, expected u32 at line 1 column 8"},
      {"u32 past range", &kPair, "{\"a\":4294967296}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 15"},
      {"u32 beyond 64 bits", &kPair, "{\"a\":18446744073709551616}",
       "invalid type: floating point `1.8446744073709552e19`, expected u32 at line 1 column 25"},
      {"negative zero", &kPair, "{\"a\":-0}",
       "invalid type: floating point `-0.0`, expected u32 at line 1 column 7"},
      {"text for u32", &kPair, "{\"a\":\"x\"}", "invalid type: string \"x\", expected u32 at line 1 column 8"},
      {"number for text", &kPair, "{\"a\":1,\"b\":5}",
       "invalid type: integer `5`, expected a string at line 1 column 12"},
      {"array for u32", &kPair, "{\"a\":[1]}", "invalid type: sequence, expected u32 at line 1 column 5"},
      {"number document", &kPair, "5", "invalid type: integer `5`, expected struct Pair at line 1 column 1"},
      {"text document", &kPair, "\"a\\nb\"",
       "invalid type: string \"a\\nb\", expected struct Pair at line 1 column 6"},
      {"i64 past range", &kHolder, "{\"id\":9223372036854775808}",
       "invalid value: integer `9223372036854775808`, expected i64 at line 1 column 25"},
      {"bool for i64", &kHolder, "{\"id\":true}", "invalid type: boolean `true`, expected i64 at line 1 column 10"},
      {"nested too deep", &kPair, too_deep, "recursion limit exceeded at line 1 column 140"},
      {"trailing comma in object", &kPair, "{\"a\":1,}", "trailing comma at line 1 column 8"},
      {"trailing comma in array", &kPair, "[1,]", "trailing comma at line 1 column 4"},
      {"no colon", &kPair, "{\"a\" 1}", "expected `:` at line 1 column 6"},
      {"no comma in object", &kPair, "{\"a\":1 \"b\"}", "expected `,` or `}` at line 1 column 8"},
      {"no comma in array", &kPair, "[1 2]", "expected `,` or `]` at line 1 column 4"},
      {"bad literal", &kPair, "{\"a\":1,\"b\":tru}", "expected ident at line 1 column 15"},
      {"open text", &kPair, "{\"a\":1,\"b\":\"x", "EOF while parsing a string at line 1 column 13"},
      {"control character in text", &kPair, "{\"a\":1,\"b\":\"x\ny\"}",
       "control character (\\u0000-\\u001F) found while parsing a string at line 2 column 0"},
      {"bad escape", &kPair, "{\"a\":1,\"b\":\"\\q\"}", "invalid escape at line 1 column 14"},
      {"no value", &kPair, "{\"a\":", "EOF while parsing a value at line 1 column 5"},
      {"open object", &kPair, "{", "EOF while parsing an object at line 1 column 1"},
      {"open array after comma", &kPair, "[1,", "EOF while parsing a value at line 1 column 3"},
      {"open array", &kPair, "[1", "EOF while parsing a list at line 1 column 2"},
      {"number key", &kPair, "{1:2}", "key must be a string at line 1 column 2"},
      {"no value at all", &kPair, "{\"a\":#}", "expected value at line 1 column 6"},
      {"lone minus", &kPair, "{\"a\":-}", "invalid number at line 1 column 7"},
      {"leading zero", &kPair, "{\"a\":01}", "invalid number at line 1 column 7"},
      {"literal then digit", &kHolder, "{\"any\":[true1]}", "expected `,` or `]` at line 1 column 13"},
      {"open literal", &kPair, "{\"a\":tru", "EOF while parsing a value at line 1 column 8"},
      {"bad UTF-8", &kPair, "{\"a\":1,\"b\":\"\xff\"}", "invalid unicode code point at line 1 column 13"},
      {"lone surrogate", &kPair, "{\"a\":1,\"b\":\"\\ud800\"}",
       "lone leading surrogate in hex escape at line 1 column 19"},
      {"open array after value", &kHolder, "{\"any\":[1,2", "EOF while parsing a list at line 1 column 11"},
      {"open object after key", &kPair, "{\"a\" ", "EOF while parsing an object at line 1 column 5"},
      {"huge exponent", &kPair, "{\"a\":1e999}", "number out of range at line 1 column 10"},
      {"name with leading zero", &kHolder, "{\"names\":{\"07\":\"x\"}}", "invalid number at line 1 column 13"},
      {"negative name", &kHolder, "{\"names\":{\"-7\":\"x\"}}",
       "invalid value: integer `-7`, expected u32 at line 1 column 13"},
      {"fractional name", &kHolder, "{\"names\":{\"7.0\":\"x\"}}",
       "invalid type: floating point `7.0`, expected u32 at line 1 column 14"},
      {"word name", &kHolder, "{\"names\":{\"x\":\"x\"}}",
       "invalid value: expected key to be a number in quotes at line 1 column 11"},
      {"escaped digit name", &kHolder, "{\"names\":{\"\\u0037\":\"x\"}}",
       "invalid value: expected key to be a number in quotes at line 1 column 11"},
      {"name with blank", &kHolder, "{\"names\":{\"7 \":\"x\"}}", "expected `\"` at line 1 column 13"},
      {"name past u32", &kHolder, "{\"names\":{\"4294967296\":\"x\"}}",
       "invalid value: integer `4294967296`, expected u32 at line 1 column 21"},
      {"null names", &kHolder, "{\"names\":null}", "invalid type: null, expected a map at line 1 column 13"},
      {"number for a name", &kHolder, "{\"names\":{\"7\":1}}",
       "invalid type: integer `1`, expected a string at line 1 column 15"},
      {"array names", &kHolder, "{\"names\":[]}", "invalid type: sequence, expected a map at line 1 column 9"},
  };
  for (const auto& c : cases) {
    auto result = read(c.text, *c.shape);
    ASSERT_FALSE(result) << c.name;
    EXPECT_EQ(result.error().message, c.message) << c.name;
  }
  // The passing deep document is checked after the loop, so the depth limit is pinned from both
  // sides.
  EXPECT_TRUE(read(deep_ok, kPair));
}

// The normal form lists members in key order and drops null optionals and unread members, even
// repeated ones. A declared member given twice is an error, but inside numbered names and the any
// section the later duplicate replaces the earlier one.
TEST(JsonRead, NormalFormKeepsWhatTheShapeReads) {
  struct Case {
    const char* name;
    const Shape* shape;
    const char* text;
    const char* normal;  // compact JSON of the result
  };
  const Case cases[] = {
      {"object form", &kPair, R"({"b":"x","a":7})", R"({"a":7,"b":"x"})"},
      {"array form", &kPair, R"([7,"x"])", R"({"a":7,"b":"x"})"},
      {"null optional", &kPair, R"({"a":7,"b":null})", R"({"a":7})"},
      {"null optional in array form", &kPair, R"([7,null])", R"({"a":7})"},
      {"unknown members skipped", &kPair, R"({"z":[{"a":"b"},[1,2]],"a":7,"z":1})", R"({"a":7})"},
      {"white space around", &kPair, " \t\r\n{\"a\":7}\n\n", R"({"a":7})"},
      {"sections left off", &kHolder, "[5]", R"({"id":5})"},
      {"negative i64", &kHolder, R"({"id":-1})", R"({"id":-1})"},
      {"numbered names, later wins", &kHolder, R"({"names":{"7":"x","10":"y","7":"z"}})",
       R"({"names":{"10":"y","7":"z"}})"},
      {"any keeps numbers as written", &kHolder, R"({"any":[1,-2,3.0,0.5,-0,true,null,"s",{"b":1,"a":2}]})",
       R"({"any":[1,-2,3.0,0.5,-0.0,true,null,"s",{"a":2,"b":1}]})"},
      {"any object, later member wins", &kHolder, R"({"any":{"k":1,"k":{"x":2}}})", R"({"any":{"k":{"x":2}}})"},
      {"any null section", &kHolder, R"({"any":null})", R"({"any":null})"},
  };
  for (const auto& c : cases) {
    auto result = read(c.text, *c.shape);
    ASSERT_TRUE(result) << c.name << ": " << result.error().message;
    EXPECT_EQ(result->dump(), c.normal) << c.name;
  }
  // The any section keeps the three number kinds apart: 1 is unsigned, -2 is signed and 3.0 is a
  // float. This is why dump writes 3.0 back rather than 3.
  auto any = read(R"({"any":[1,-2,3.0]})", kHolder);
  ASSERT_TRUE(any);
  EXPECT_TRUE((*any)["any"][0].is_number_unsigned());
  EXPECT_TRUE((*any)["any"][1].is_number_integer());
  EXPECT_TRUE((*any)["any"][2].is_number_float());
}

// float_text writes whole values with ".0" and uses the shortest digits that read back. 1e15 is
// written out in full, while 1e16 switches to exponent form.
TEST(JsonText, FloatsReadBack) {
  const std::pair<double, const char*> cases[] = {
      {3.0, "3.0"},       {0.5, "0.5"},         {-0.0, "-0.0"},     {1e300, "1e300"},
      {1.5e-7, "1.5e-7"}, {12345.678, "12345.678"}, {0.0001, "0.0001"}, {1e16, "1e16"},
      {1e15, "1000000000000000.0"}, {18446744073709551616.0, "1.8446744073709552e19"},
  };
  for (const auto& [value, text] : cases) EXPECT_EQ(float_text(value), text) << text;
}

}  // namespace
}  // namespace vesk::json
