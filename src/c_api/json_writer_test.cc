#include "json_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <limits>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

namespace {

using nlohmann::json;

std::string hex_of(const std::string& bytes) {
  static constexpr char digits[] = "0123456789ABCDEF";
  std::string hex;
  for (const char c : bytes) {
    const auto byte = static_cast<uint8_t>(c);
    hex.append({digits[byte >> 4], digits[byte & 0xF], ' '});
  }
  return hex;
}

// The writer's text of `bytes` as a string, if it is printable ASCII and
// nlohmann-json reads it as the string that it makes of the same bytes
// itself, each piece that is not UTF-8 replaced by U+FFFD; else that text.
std::optional<std::string> wrong_text(const std::string& bytes) {
  const std::string text = JsonWriter().string(bytes).take();
  const bool ascii = std::all_of(text.begin(), text.end(),
                                 [](char c) { return c >= 0x20 && c <= 0x7E; });
  const json expected = json::parse(
      json(bytes).dump(-1, ' ', true, json::error_handler_t::replace));
  if (ascii && json::parse(text, nullptr, false) == expected) {
    return std::nullopt;
  }
  return text;
}

// Checks the text that the writer makes of each of `inputs` as a string
// (see wrong_text()), and reports the first few that are wrong. The inputs
// are checked as one string, each after a "|": a byte of ASCII ends any
// sequence before it, as the end of a string does.
void expect_strings_as_nlohmann(const std::vector<std::string>& inputs) {
  std::string joined;
  for (const std::string& bytes : inputs) joined += "|" + bytes;
  if (!wrong_text(joined)) return;
  std::vector<std::string> wrong;
  for (const std::string& bytes : inputs) {
    if (const auto text = wrong_text(bytes)) {
      wrong.push_back(hex_of(bytes) + *text);
    }
    if (wrong.size() == 10) break;
  }
  ADD_FAILURE() << testing::PrintToString(wrong);
}

// Every byte alone and every two bytes: the quote, the backslash, every
// control character, DEL, and every byte that starts or continues UTF-8 or
// cannot, before and after each other.
TEST(JsonWriterTest, EveryByteAndEveryPairOfBytes) {
  std::vector<std::string> inputs;
  for (int first = 0; first < 256; ++first) {
    inputs.push_back(std::string(1, static_cast<char>(first)));
    for (int second = 0; second < 256; ++second) {
      inputs.push_back({static_cast<char>(first), static_cast<char>(second)});
    }
  }
  expect_strings_as_nlohmann(inputs);
}

// Four bytes: any of those at the edges of UTF-8's ranges, then three that
// continue a sequence at the edges of their range, or start another, or end
// it: overlong forms, surrogates, code points past U+10FFFF, and sequences
// cut short (by the "A" that ends them as the end of the string would).
TEST(JsonWriterTest, SequencesAtTheEdgesOfUtf8) {
  const uint8_t first[] = {0x00, 0x22, 0x41, 0x5C, 0x7F, 0x80, 0x8F, 0x90,
                           0x9F, 0xA0, 0xBF, 0xC0, 0xC1, 0xC2, 0xDF, 0xE0,
                           0xE1, 0xED, 0xEF, 0xF0, 0xF4, 0xF5, 0xFF};
  const uint8_t then[] = {0x41, 0x80, 0x8F, 0x90, 0x9F, 0xA0,
                          0xBF, 0xC2, 0xE0, 0xED, 0xF0, 0xF4};
  std::vector<std::string> inputs;
  for (const uint8_t a : first) {
    for (const uint8_t b : then) {
      for (const uint8_t c : then) {
        for (const uint8_t d : then) {
          inputs.push_back({static_cast<char>(a), static_cast<char>(b),
                            static_cast<char>(c), static_cast<char>(d)});
        }
      }
    }
  }
  expect_strings_as_nlohmann(inputs);
}

// The UTF-8 form of a character.
std::string utf8_of(uint32_t code) {
  const auto byte = [](uint32_t b) { return static_cast<char>(b); };
  if (code < 0x80) return {byte(code)};
  if (code < 0x800) return {byte(0xC0 | code >> 6), byte(0x80 | (code & 0x3F))};
  if (code < 0x10000) {
    return {byte(0xE0 | code >> 12), byte(0x80 | (code >> 6 & 0x3F)),
            byte(0x80 | (code & 0x3F))};
  }
  return {byte(0xF0 | code >> 18), byte(0x80 | (code >> 12 & 0x3F)),
          byte(0x80 | (code >> 6 & 0x3F)), byte(0x80 | (code & 0x3F))};
}

// Characters in UTF-8 read back as themselves: each of the first 65,536
// but the surrogates, and those past them, which take a surrogate pair, at
// both ends of each range of 1,024 that share the pair's first half.
TEST(JsonWriterTest, CharactersReadBackAsThemselves) {
  std::string every;
  for (uint32_t code = 0; code <= 0x10FFFF; ++code) {
    const uint32_t low = code & 0x3FF;
    if ((code < 0xD800 || code > 0xDFFF) &&
        (code < 0x10000 || low < 16 || low >= 1008)) {
      every += utf8_of(code);
    }
  }
  const std::string text = JsonWriter().string(every).take();
  EXPECT_TRUE(std::all_of(text.begin(), text.end(),
                          [](char c) { return c >= 0x20 && c <= 0x7E; }));
  EXPECT_TRUE(json::parse(text).get<std::string>() == every);
}

TEST(JsonWriterTest, ObjectsArraysNumbersAndNull) {
  JsonWriter writer;
  writer.begin_object()
      .key("a")
      .number(0)
      .key("empty")
      .begin_array()
      .end_array()
      .key("list")
      .begin_array()
      .number(std::numeric_limits<int64_t>::min())
      .number(std::numeric_limits<int64_t>::max())
      .string("")
      .null()
      .begin_object()
      .end_object()
      .begin_object()
      .key("\"k\"")
      .string("v")
      .end_object()
      .end_array()
      .key("z")
      .null()
      .end_object();
  const json expected = {
      {"a", 0},
      {"empty", json::array()},
      {"list",
       {std::numeric_limits<int64_t>::min(),
        std::numeric_limits<int64_t>::max(),
        "",
        nullptr,
        json::object(),
        {{"\"k\"", "v"}}}},
      {"z", nullptr},
  };
  EXPECT_EQ(json::parse(writer.take()), expected);
}

}  // namespace
