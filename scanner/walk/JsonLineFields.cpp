/*
 * Parses one JSON object a byte at a time with a state machine, so a line may be split between
 * calls of add at any byte. step acts on state_ and hands the start and end of values to
 * beginValue, stringEnded, numberEnded and valueEnded. current_ ties a wanted key to its value:
 * stringEnded sets it, beginValue, keep and numberEnded write through it, and valueEnded resets
 * it. An error sets State::failed, which lasts until clear. The order for each line is add, end,
 * field, then clear.
 */
#include "scanner/walk/JsonLineFields.h"

#include <charconv>
#include <cstring>
#include <utility>

namespace {

bool isSpace(unsigned char byte) { return byte == ' ' || byte == '\t' || byte == '\r' || byte == '\n'; }
bool isDigit(unsigned char byte) { return byte >= '0' && byte <= '9'; }

int hexValue(unsigned char byte) {
  if (isDigit(byte)) return byte - '0';
  if (byte >= 'a' && byte <= 'f') return byte - 'a' + 10;
  if (byte >= 'A' && byte <= 'F') return byte - 'A' + 10;
  return -1;
}

// The longest integer that an int64 holds, with its sign.
constexpr size_t longestInteger = 20;

}  // namespace

// fields_ takes its size from the member names_, since the parameter has been moved from by then;
// this needs names_ to be declared before fields_.
JsonLineFields::JsonLineFields(std::vector<std::string> names, size_t longestKept, size_t deepest)
    : names_(std::move(names)), longestKept_(longestKept), deepest_(deepest), fields_(names_.size()) {}

// The members not reset here, such as number_, literal_ and the key flags, are set anew where a
// number, literal, string or escape begins.
void JsonLineFields::clear() {
  for (Field& field : fields_) field = Field();
  state_ = State::objectStart;
  inObject_.clear();
  key_.clear();
  current_ = -1;
  highSurrogate_ = 0;
}

void JsonLineFields::add(std::string_view bytes) {
  for (const char byte : bytes) {
    if (state_ == State::failed) return;
    step(static_cast<unsigned char>(byte));
  }
}

// A line cut off inside the object, or a blank one, has not reached State::done and so counts as
// failed.
bool JsonLineFields::end() {
  if (state_ != State::done) state_ = State::failed;
  return state_ == State::done;
}

void JsonLineFields::keep(std::string_view bytes) {
  // current_ is -1 within a nested container and for a key that was not asked for, so those
  // strings are checked but not stored.
  if (current_ < 0 || stringIsKey_) return;
  Field& field = fields_[current_];
  if (field.kind != Field::Kind::string) return;
  // A text over the limit is dropped whole, since a shortened path could pass for another file's.
  // The kind becomes `other`, so the test above turns away the rest of the string.
  if (field.text.size() + bytes.size() > longestKept_) {
    field.kind = Field::Kind::other;
    field.text.clear();
    field.text.shrink_to_fit();
    return;
  }
  field.text.append(bytes);
}

// Writes a code point as UTF-8, to the key or to the field being read. For example U+20AC takes
// the three-byte branch and gives E2 82 AC. The caller joins surrogate pairs first, so no lone
// surrogate comes here.
void JsonLineFields::keepCode(uint32_t code) {
  char utf8[4];
  size_t length;
  if (code < 0x80) {
    utf8[0] = static_cast<char>(code), length = 1;
  } else if (code < 0x800) {
    utf8[0] = static_cast<char>(0xC0 | code >> 6), utf8[1] = static_cast<char>(0x80 | (code & 0x3F)), length = 2;
  } else if (code < 0x10000) {
    utf8[0] = static_cast<char>(0xE0 | code >> 12), utf8[1] = static_cast<char>(0x80 | (code >> 6 & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (code & 0x3F)), length = 3;
  } else {
    utf8[0] = static_cast<char>(0xF0 | code >> 18), utf8[1] = static_cast<char>(0x80 | (code >> 12 & 0x3F));
    utf8[2] = static_cast<char>(0x80 | (code >> 6 & 0x3F)), utf8[3] = static_cast<char>(0x80 | (code & 0x3F));
    length = 4;
  }
  if (stringIsKey_) {
    // A key over the limit can match no name, but the line goes on being checked.
    if (key_.size() + length > longestKept_) keyTooLong_ = true;
    if (!keyTooLong_) key_.append(utf8, length);
  } else {
    keep(std::string_view(utf8, length));
  }
}

// With no container left open, the value that ended is the outermost object, because objectStart
// accepts nothing else.
void JsonLineFields::valueEnded() {
  current_ = -1;
  state_ = inObject_.empty() ? State::done : State::afterValue;
}

void JsonLineFields::stringEnded() {
  if (highSurrogate_ != 0) {
    state_ = State::failed;  // a high surrogate without its low one
    return;
  }
  if (!stringIsKey_) {
    valueEnded();
    return;
  }
  current_ = -1;
  // A size of 1 means that only the outermost object is open. In {"a":{"size":5}} the inner "size"
  // is met at size 2, so it does not touch the field.
  if (inObject_.size() == 1 && !keyTooLong_) {
    for (size_t i = 0; i < names_.size(); ++i) {
      if (names_[i] != key_) continue;
      current_ = static_cast<int>(i);
      fields_[i] = Field();  // the last of a name given twice counts, as for a parser
    }
  }
  state_ = State::beforeColon;
}

void JsonLineFields::numberEnded() {
  // The number may end only after a digit: "-", "1." and "1e+" stop in other parts and fail the
  // line.
  const bool whole = part_ == NumberPart::zero || part_ == NumberPart::digits || part_ == NumberPart::fraction ||
                     part_ == NumberPart::exponent;
  if (!whole) {
    state_ = State::failed;
    return;
  }
  if (current_ >= 0) {
    Field& field = fields_[current_];
    int64_t value = 0;
    // The length limit alone does not prove that the value fits: 9223372036854775808 has 19 digits
    // but is one above the int64 maximum, so from_chars reports an error and the field becomes
    // `other`.
    const auto [end, error] = std::from_chars(number_.data(), number_.data() + number_.size(), value);
    if (numberIsInteger_ && error == std::errc() && end == number_.data() + number_.size()) {
      field.kind = Field::Kind::integer;
      field.integer = value;
    } else {
      field.kind = Field::Kind::other;
    }
  }
  valueEnded();
}

void JsonLineFields::beginValue(unsigned char byte) {
  Field* field = current_ >= 0 ? &fields_[current_] : nullptr;
  // Literals and containers leave the field at this kind; a string replaces it below, and an
  // integer does so in numberEnded.
  if (field != nullptr) field->kind = Field::Kind::other;
  if (byte == '{' || byte == '[') {
    // The outermost object counts as a level, so with the default of 64 the 65th open container
    // fails the line. The bound also keeps inObject_ small on hostile nesting.
    if (inObject_.size() >= deepest_) {
      state_ = State::failed;
      return;
    }
    inObject_.push_back(byte == '{');
    current_ = -1;
    state_ = byte == '{' ? State::beforeKeyOrClose : State::beforeValueOrClose;
  } else if (byte == '"') {
    if (field != nullptr) field->kind = Field::Kind::string;
    stringIsKey_ = false;
    state_ = State::inString;
  } else if (byte == '-' || isDigit(byte)) {
    number_.assign(1, static_cast<char>(byte));
    numberIsInteger_ = true;
    part_ = byte == '-' ? NumberPart::sign : byte == '0' ? NumberPart::zero : NumberPart::digits;
    state_ = State::inNumber;
  } else if (byte == 't' || byte == 'f' || byte == 'n') {
    // The first letter has been taken already, so only the letters after it are still to be
    // matched.
    literal_ = byte == 't' ? "rue" : byte == 'f' ? "alse" : "ull";
    state_ = State::inLiteral;
  } else {
    state_ = State::failed;
  }
}

void JsonLineFields::step(unsigned char byte) {
  switch (state_) {
    case State::objectStart:
      if (isSpace(byte)) return;
      if (byte != '{') {
        state_ = State::failed;
        return;
      }
      beginValue(byte);
      return;
    case State::beforeValueOrClose:
    case State::beforeKeyOrClose: {
      const bool inObject = state_ == State::beforeKeyOrClose;
      if (byte == (inObject ? '}' : ']')) {
        inObject_.pop_back();
        valueEnded();
        return;
      }
      state_ = inObject ? State::beforeKey : State::beforeValue;
      step(byte);
      return;
    }
    case State::beforeValue:
      if (!isSpace(byte)) beginValue(byte);
      return;
    case State::beforeKey:
      if (isSpace(byte)) return;
      if (byte != '"') {
        state_ = State::failed;
        return;
      }
      stringIsKey_ = true;
      key_.clear();
      keyTooLong_ = false;
      state_ = State::inString;
      return;
    case State::beforeColon:
      if (isSpace(byte)) return;
      state_ = byte == ':' ? State::beforeValue : State::failed;
      return;
    case State::afterValue:
      if (isSpace(byte)) return;
      if (byte == ',') {
        // After a comma the next state accepts no closing bracket, so {"a":1,} fails. inObject_ is
        // not empty here, since valueEnded goes to State::done when it is.
        state_ = inObject_.back() ? State::beforeKey : State::beforeValue;
      } else if (byte == (inObject_.back() ? '}' : ']')) {
        inObject_.pop_back();
        valueEnded();
      } else {
        state_ = State::failed;
      }
      return;
    case State::inString:
      if (highSurrogate_ != 0 && byte != '\\') {
        state_ = State::failed;
      } else if (byte == '"') {
        stringEnded();
      } else if (byte == '\\') {
        state_ = State::inEscape;
      } else if (byte < 0x20) {
        state_ = State::failed;  // a control character must be escaped
      } else if (stringIsKey_) {
        if (key_.size() + 1 > longestKept_) keyTooLong_ = true;
        if (!keyTooLong_) key_ += static_cast<char>(byte);
      } else {
        keep(std::string_view(reinterpret_cast<const char*>(&byte), 1));
      }
      return;
    case State::inEscape: {
      static const char escapes[] = "\"\\/bfnrt", meanings[] = "\"\\/\b\f\n\r\t";
      // strchr finds the terminating NUL as well, so a zero byte is kept from it; otherwise it
      // would pass as an escape.
      const char* const found = byte != 0 ? std::strchr(escapes, byte) : nullptr;
      if (byte == 'u') {
        unicode_ = 0;
        hexDigits_ = 0;
        state_ = State::inUnicode;
      } else if (found == nullptr || highSurrogate_ != 0) {
        state_ = State::failed;
      } else {
        keepCode(static_cast<unsigned char>(meanings[found - escapes]));
        state_ = State::inString;
      }
      return;
    }
    case State::inUnicode: {
      const int value = hexValue(byte);
      if (value < 0) {
        state_ = State::failed;
        return;
      }
      unicode_ = unicode_ << 4 | static_cast<uint32_t>(value);
      if (++hexDigits_ < 4) return;
      state_ = State::inString;
      if (highSurrogate_ != 0) {
        if (unicode_ < 0xDC00 || unicode_ > 0xDFFF) {
          state_ = State::failed;
          return;
        }
        keepCode(0x10000 + ((highSurrogate_ - 0xD800) << 10) + (unicode_ - 0xDC00));
        highSurrogate_ = 0;
      } else if (unicode_ >= 0xD800 && unicode_ <= 0xDBFF) {
        highSurrogate_ = unicode_;
      } else if (unicode_ >= 0xDC00 && unicode_ <= 0xDFFF) {
        state_ = State::failed;
      } else {
        keepCode(unicode_);
      }
      return;
    }
    case State::inNumber: {
      NumberPart next = part_;
      if (isDigit(byte)) {
        switch (part_) {
          case NumberPart::sign: next = byte == '0' ? NumberPart::zero : NumberPart::digits; break;
          case NumberPart::zero: state_ = State::failed; return;  // no leading zeros
          case NumberPart::digits: break;
          case NumberPart::point: case NumberPart::fraction: next = NumberPart::fraction; break;
          default: next = NumberPart::exponent; break;
        }
      } else if (byte == '.' && (part_ == NumberPart::zero || part_ == NumberPart::digits)) {
        next = NumberPart::point;
        numberIsInteger_ = false;
      } else if ((byte == 'e' || byte == 'E') &&
                 (part_ == NumberPart::zero || part_ == NumberPart::digits || part_ == NumberPart::fraction)) {
        next = NumberPart::exponentMark;
        numberIsInteger_ = false;
      } else if ((byte == '+' || byte == '-') && part_ == NumberPart::exponentMark) {
        next = NumberPart::exponentSign;
      } else {
        // A number has no closing byte of its own. The byte that ends it is taken again in the new
        // state, so that the brace in {"size":12} still closes the object.
        numberEnded();
        if (state_ != State::failed) step(byte);
        return;
      }
      part_ = next;
      // Twenty bytes hold the longest int64 with its sign. One more makes the number no integer,
      // and its digits are then checked without being stored.
      if (number_.size() == longestInteger) numberIsInteger_ = false;
      if (numberIsInteger_) number_ += static_cast<char>(byte);
      return;
    }
    case State::inLiteral:
      if (byte != static_cast<unsigned char>(*literal_)) {
        state_ = State::failed;
        return;
      }
      if (*++literal_ == '\0') valueEnded();
      return;
    case State::done:
      // White space may follow the object, which lets through the carriage return of a line ended
      // by CR LF.
      if (!isSpace(byte)) state_ = State::failed;
      return;
    case State::failed:
      return;
  }
}
