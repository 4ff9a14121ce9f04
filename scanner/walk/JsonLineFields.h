#pragma once
// Some top-level fields of a line that holds one JSON object, read as the line's bytes pass, so that
// a line of any length costs only the values kept: the string or integer of each name asked for, up
// to `longestKept` bytes. The line is checked as a JSON parser checks it (strings, escapes and
// surrogate pairs, numbers, literals, nesting up to `deepest` levels); what it does not check is
// whether the strings' bytes are valid UTF-8.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

class JsonLineFields {
public:
  struct Field {
    enum class Kind { absent, string, integer, other };
    Kind kind = Kind::absent;  // `other`: any other value, or a string or a number too long to keep
    std::string text;          // the string, its escapes undone
    int64_t integer = 0;
  };

  JsonLineFields(std::vector<std::string> names, size_t longestKept, size_t deepest = 64);
  // The next bytes of the line, without its line end.
  void add(std::string_view bytes);
  // At the line's end: whether it held one whole JSON object. `field` is then valid until `clear`.
  bool end();
  const Field& field(size_t which) const { return fields_[which]; }
  // Ready for the next line.
  void clear();

private:
  enum class State {
    objectStart, beforeValue, beforeValueOrClose, beforeKeyOrClose, beforeKey, beforeColon, afterValue,
    inString, inEscape, inUnicode, inNumber, inLiteral, done, failed
  };
  void step(unsigned char byte);
  void beginValue(unsigned char byte);
  void valueEnded();
  void stringEnded();
  void numberEnded();
  void keep(std::string_view bytes);
  void keepCode(uint32_t code);

  std::vector<std::string> names_;
  size_t longestKept_, deepest_;
  std::vector<Field> fields_;

  State state_ = State::objectStart;
  std::vector<bool> inObject_;  // the open containers, innermost last: an object, or an array
  bool stringIsKey_ = false;
  std::string key_;             // the top-level key being read, up to the longest name
  bool keyTooLong_ = false;
  int current_ = -1;            // the asked-for field whose value is being read, or -1
  uint32_t unicode_ = 0, highSurrogate_ = 0;
  int hexDigits_ = 0;
  std::string number_;          // the number being read, kept while short enough to be an integer
  bool numberIsInteger_ = true;
  enum class NumberPart { sign, zero, digits, point, fraction, exponentMark, exponentSign, exponent } part_{};
  const char* literal_ = "";    // the rest of "true", "false" or "null" to come
};
