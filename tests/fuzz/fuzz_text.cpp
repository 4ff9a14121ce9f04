// Drives the byte-set and text operations with arbitrary arguments and compares each result
// with a plain, slow restatement of its rule written over std::string.
//
// Input: four bytes of start (little-endian), one byte of flags (bit 0: ignore case), then
// the text, start marker, end marker and replacement, separated by zero bytes (a text ends at
// its first zero byte anyway). The bytes after the flags also serve as a byte set.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

#include "values/ByteSet.h"
#include "values/Text.h"

namespace {

// Aborts rather than asserts, so a mismatch still stops the fuzzer in a build with NDEBUG.
void require(bool condition) {
  if (!condition) std::abort();
}

// An empty set is answered without touching its pointer, which may then be null.
std::string str(BytesRef b) { return b.length == 0 ? std::string() : std::string(reinterpret_cast<const char*>(b.data), b.length); }
std::string str(TextRef t) { return std::string(t.chars, static_cast<size_t>(t.length)); }

// Turns a one-based start into an offset: 0 and 1 both give 0, 3 gives 2. The result has 64 bits
// so that adding a length to it near INT32_MAX can't wrap.
int64_t offsetOf(int32_t start) { return start < 1 ? 0 : int64_t{start} - 1; }

int32_t referenceFindBytes(const std::string& h, const std::string& n, int32_t start) {
  if (h.empty() || n.empty()) return -1;
  for (int64_t i = offsetOf(start); i + static_cast<int64_t>(n.size()) <= static_cast<int64_t>(h.size()); ++i)
    if (h.compare(static_cast<size_t>(i), n.size(), n) == 0) return static_cast<int32_t>(i + 1);
  return -1;
}

// A start below 1 counts as 1 here, while referenceTextMid answers it with nothing: start 0 and
// length 2 on "abc" give "ab" here and "" there.
std::string referenceBytesMid(const std::string& b, int32_t start, int32_t length) {
  const int64_t from = start < 1 ? 1 : start;
  // Must come before substr, which throws when the position is past the end; a length that runs
  // past the end is merely cut.
  if (b.empty() || from > static_cast<int64_t>(b.size()) || length < 1) return "";
  return b.substr(static_cast<size_t>(from - 1), static_cast<size_t>(length));
}

std::string referenceTextMid(const std::string& t, int32_t start, int32_t length) {
  if (start < 1 || start > static_cast<int64_t>(t.size()) || length < 1) return "";
  return t.substr(static_cast<size_t>(start - 1), static_cast<size_t>(length));
}

char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// A byte of 0x80 or more is stepped over together with the next one, so no match begins at the
// second byte of such a pair: "A" is not found in 81 41 42. Only the start itself may fall inside
// a pair.
int32_t referenceFindText(const std::string& t, const std::string& s, int32_t start, bool ignoreCase) {
  if (s.empty()) return -1;
  for (int64_t i = offsetOf(start); i + static_cast<int64_t>(s.size()) <= static_cast<int64_t>(t.size());) {
    bool same = true;
    for (size_t k = 0; k < s.size() && same; ++k) {
      const char a = t[static_cast<size_t>(i) + k], b = s[k];
      // Folding goes byte by byte, second bytes of pairs included, so 81 41 equals 81 61 when case
      // is ignored.
      same = ignoreCase ? fold(a) == fold(b) : a == b;
    }
    if (same) return static_cast<int32_t>(i + 1);
    if (static_cast<unsigned char>(t[static_cast<size_t>(i)]) >= 0x80) {
      if (i + 1 == static_cast<int64_t>(t.size())) return -1;
      i += 2;
    } else {
      i += 1;
    }
  }
  return -1;
}

// Goes left to right and never searches what it has put in: "aa" replaced by "b" in "aaa" gives
// "ba".
std::string referenceReplaceText(const std::string& t, const std::string& s, const std::string& r) {
  if (t.empty() || s.empty()) return t;
  std::string out;
  size_t i = 0;
  while (t.size() - i >= s.size()) {
    if (t.compare(i, s.size(), s) == 0) {
      out += r;
      i += s.size();
    } else {
      // A high byte that ends the text is copied alone, which keeps i within the text and the
      // unsigned subtraction above from wrapping.
      const size_t width = static_cast<unsigned char>(t[i]) >= 0x80 && i + 1 < t.size() ? 2 : 1;
      out += t.substr(i, width);
      i += width;
    }
  }
  return out + t.substr(i);
}

std::string referenceTextBetween(const std::string& t, const std::string& startMarker, const std::string& endMarker,
                                 int32_t start, bool ignoreCase) {
  // The quote token is swapped in the markers only; the text is searched as it stands.
  const std::string a = referenceReplaceText(startMarker, quoteToken, "\"");
  const std::string b = referenceReplaceText(endMarker, quoteToken, "\"");
  const int32_t i = referenceFindText(t, a, start, ignoreCase);
  if (i == -1) return "";
  // One-based place just after the start marker. In "x<ab>" between "<" and ">", i is 2, j is 3
  // and k is 5, so two characters are taken from place 3.
  const int64_t j = int64_t{i} + static_cast<int64_t>(a.size());
  if (j > static_cast<int64_t>(t.size())) return "";
  const int32_t k = referenceFindText(t, b, static_cast<int32_t>(j), ignoreCase);
  if (k == -1) return "";
  return referenceTextMid(t, static_cast<int32_t>(j), static_cast<int32_t>(k - j));
}

void checkValue(const ByteSet& value, const std::string& expected) {
  require(str(value) == expected && value.isEmpty() == expected.empty());
}
void checkValue(const Text& value, const std::string& expected) {
  require(str(value) == expected && value.isEmpty() == expected.empty());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The upper limit also keeps every size below within int32_t.
  if (size < 5 || size > (1u << 20)) return 0;
  int32_t start;
  std::memcpy(&start, data, 4);
  const bool ignoreCase = (data[4] & 1) != 0;
  const std::string rest(reinterpret_cast<const char*>(data + 5), size - 5);

  std::string parts[4];
  // Parts that the input doesn't reach stay empty. A zero as the last byte leaves from equal to
  // the size, which still gives an empty part; one more ends the loop.
  for (size_t from = 0, i = 0; i < 4 && from <= rest.size(); ++i) {
    const size_t zero = rest.find('\0', from);
    parts[i] = rest.substr(from, zero == std::string::npos ? std::string::npos : zero - from);
    from = zero == std::string::npos ? rest.size() + 1 : zero + 1;
  }
  const std::string &textChars = parts[0], &startMarker = parts[1], &endMarker = parts[2], &replacement = parts[3];

  // Exact-size copies, so that the sanitizers catch any read beyond an argument's end.
  const ByteSet bytes = bytesFromAddress(rest.data(), static_cast<int32_t>(rest.size()));
  const ByteSet needle = textToBytes(startMarker.c_str());
  const Text text = textFromAddress(textChars.c_str());
  const Text a = textFromAddress(startMarker.c_str()), b = textFromAddress(endMarker.c_str());
  const Text r = textFromAddress(replacement.c_str());
  // Derived from the start and the size, so it costs no input bytes: start 3 with 6 bytes gives 5,
  // and a start equal to the size gives 0.
  const int32_t length = start ^ static_cast<int32_t>(rest.size());

  require(findBytes(bytes, needle, start) == referenceFindBytes(rest, startMarker, start));
  checkValue(bytesMid(bytes, start, length), referenceBytesMid(rest, start, length));
  checkValue(concatBytes({needle, emptyByteSet, bytes}), startMarker + rest);
  // The text ends at the first zero byte, so the whole set must read as the first part alone.
  checkValue(bytesToText(bytes), textChars);
  checkValue(textMid(text, start, length), referenceTextMid(textChars, start, length));
  require(findText(text, a, start, ignoreCase) == referenceFindText(textChars, startMarker, start, ignoreCase));
  checkValue(replaceText(text, a, r), referenceReplaceText(textChars, startMarker, replacement));
  checkValue(textBetween(text, a, b, start, ignoreCase),
             referenceTextBetween(textChars, startMarker, endMarker, start, ignoreCase));
  return 0;
}
