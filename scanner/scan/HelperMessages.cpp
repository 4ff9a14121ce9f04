/*
 * Turns requests and replies into bytes for the pipe and back. Each side writes its fields in the
 * order in which the other takes them, with no type mark or version, so a field changed in one
 * function must change in its counterpart too. MessageReader buffers what the pipe gives and joins
 * messages split across reads.
 */
#include "scanner/scan/HelperMessages.h"

#include <algorithm>

#include "scanner/Limits.h"

namespace {

void putNumber(std::string& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

// At most 8 bytes, the size of the buffer. 02 01 00 00 gives 0x0102.
bool takeNumber(MessageReader& read, uint64_t& value, int bytes) {
  unsigned char in[8];
  if (!read.read(reinterpret_cast<char*>(in), static_cast<size_t>(bytes))) return false;
  value = 0;
  for (int i = 0; i < bytes; ++i) value |= uint64_t{in[i]} << (8 * i);
  return true;
}

void putText(std::string& out, const std::string& text) {
  putNumber(out, text.size(), 4);
  out += text;
}

bool takeText(MessageReader& read, std::string& text) {
  uint64_t length;
  // The limit is checked before the text is allocated, so a garbled length cannot ask for up to 4
  // GiB.
  if (!takeNumber(read, length, 4) || length > Limits::helperMessageBytes) return false;
  text.assign(static_cast<size_t>(length), '\0');
  return length == 0 || read.read(&text[0], text.size());
}

}  // namespace

bool MessageReader::read(char* into, size_t length) {
  while (length > 0) {
    // Refilled only when empty, so bytes of a next message that came along stay for the next call.
    if (start_ == end_) {
      start_ = end_ = 0;
      end_ = readSome_(buffer_.data(), buffer_.size());
      if (end_ == 0) return false;
    }
    const size_t taken = std::min(length, end_ - start_);
    std::copy(buffer_.data() + start_, buffer_.data() + start_ + taken, into);
    start_ += taken;
    into += taken;
    length -= taken;
  }
  return true;
}

std::string requestBytes(const HelperRequest& request) {
  std::string out;
  putNumber(out, request.index, 8);
  putNumber(out, request.atOnce ? 1 : 0, 1);
  putText(out, request.path);
  return out;
}

bool readRequest(MessageReader& read, HelperRequest& request) {
  uint64_t atOnce;
  if (!takeNumber(read, request.index, 8) || !takeNumber(read, atOnce, 1) || atOnce > 1) return false;
  request.atOnce = atOnce == 1;
  return takeText(read, request.path);
}

std::string replyBytes(const HelperReply& reply) {
  std::string out;
  putNumber(out, static_cast<uint8_t>(reply.kind), 1);
  putNumber(out, static_cast<uint8_t>(reply.status), 1);
  putNumber(out, static_cast<uint64_t>(reply.size), 8);
  putText(out, reply.row);
  return out;
}

bool readReply(MessageReader& read, HelperReply& reply) {
  uint64_t kind, status, size;
  if (!takeNumber(read, kind, 1) || !takeNumber(read, status, 1) || !takeNumber(read, size, 8)) return false;
  // Checked before the casts; a kind or status added after these last values would be refused
  // until this line follows.
  if (kind > static_cast<uint8_t>(HelperReply::Kind::passedOn) || status > static_cast<uint8_t>(ReadStatus::busy)) return false;
  reply.kind = static_cast<HelperReply::Kind>(kind);
  reply.status = static_cast<ReadStatus>(status);
  reply.size = static_cast<int64_t>(size);
  return takeText(read, reply.row);
}
