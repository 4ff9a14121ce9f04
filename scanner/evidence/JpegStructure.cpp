/*
 * Walks a JPEG's marker segments from the start of image to the first start of scan and gathers
 * what they hold into one result. The walking function lists each segment and hands its body to a
 * dispatcher, whose handlers write into that same result and note what they cannot read, so one
 * bad segment does not stop the rest. Frame and tables are joined only after the walk, by table
 * id, because a table may be defined or replaced after the frame header. The comparison with an
 * encoder's tables starts from that join.
 */
#include "scanner/evidence/JpegStructure.h"

#include <algorithm>
#include <array>

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/evidence/AnnexHuffman.h"
#include "scanner/evidence/JpegAppSegments.h"
#include "scanner/container/JpegSegments.h"
#include "values/ByteReader.h"

namespace {

// The natural (row-major) place of each coefficient in the zigzag order in which a DQT segment stores
// them (ITU-T T.81, Figure A.6): the anti-diagonals in turn, alternately up and down.
constexpr std::array<uint8_t, 64> naturalOrder() {
  std::array<uint8_t, 64> order{};
  int index = 0;
  for (int diagonal = 0; diagonal < 15; ++diagonal) {
    // Past the main diagonal the ends are cut to stay within the 8x8 block: diagonal 9 runs from
    // step 2 to 7.
    const int first = std::max(0, diagonal - 7), last = std::min(diagonal, 7);
    for (int step = first; step <= last; ++step) {
      // Odd diagonals run down and even ones up: diagonal 1 gives places 1 and 8, diagonal 2 gives
      // 16, 9 and 2.
      const int row = diagonal % 2 ? step : diagonal - step;
      order[index++] = static_cast<uint8_t>(row * 8 + diagonal - row);
    }
  }
  return order;
}
constexpr std::array<uint8_t, 64> zigzagToNatural = naturalOrder();

// 0xC4, 0xC8 and 0xCC lie in the range of the frame markers but are DHT, JPG and DAC.
bool isFrameMarker(uint8_t marker) {
  return marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
}

// Sorts segment bodies to their handlers. It holds only a reference, so the result must outlive
// it, and what a handler stored before it met a problem stays there.
class Walk {
 public:
  explicit Walk(JpegStructure& result) : result_(result) {}

  void note(std::string problem) { result_.problems.add(std::move(problem)); }

  void segment(uint8_t marker, size_t offset, ByteReader body) {
    const std::string where = jpegMarkerName(marker) + " at " + std::to_string(offset);
    switch (marker) {
      case 0xDB: quantTables(body, where); break;
      case 0xC4: huffmanTables(body, where); break;
      case 0xDD: restartInterval(body, where); break;
      case 0xFE: comment(body); break;
      case 0xCC: result_.conditioningTables = true; break;
      default:
        if (isFrameMarker(marker)) frame(marker, body, where);
        if (marker >= 0xE0 && marker <= 0xEF) application(marker, body, where);
    }
  }

 private:
  void quantTables(ByteReader body, const std::string& where) {
    // One segment may hold several tables, each of 1 + 64 bytes, or 1 + 128 with 16-bit values.
    while (!body.atEnd()) {
      const uint8_t precisionAndId = body.u8();
      const int precision = precisionAndId >> 4, id = precisionAndId & 15;
      // The size of the values is unknown for such a precision, so the start of a following table
      // cannot be found and the rest of the segment is given up.
      if (precision > 1) {
        note(problemText(Problem::quantTablePrecision, where, precision));
        return;
      }
      QuantTable table;
      table.id = static_cast<uint8_t>(id);
      table.sixteenBit = precision == 1;
      size_t read = 0;
      for (; read < 64; ++read) {
        const uint16_t value = table.sixteenBit ? body.u16be() : body.u8();
        if (body.failed()) break;
        table.values[zigzagToNatural[read]] = value;
      }
      if (read < 64) {
        note(problemText(Problem::quantTableCutShort, where, id, read));
        return;
      }
      // Tested only after the values are read, so that the next table in the segment is read from
      // its right place.
      if (id > 3) {
        note(problemText(Problem::quantTableId, where, id));
        continue;
      }
      // Two records are kept: the bounded list of definitions, and the last one for each id. The
      // second has at most four entries, as ids above 3 do not get here, and it stays right when
      // the list is full.
      result_.quantTables.add(table);
      auto& inEffect = result_.quantTablesInEffect;
      const auto same = std::find_if(inEffect.begin(), inEffect.end(), [&](const QuantTable& t) { return t.id == id; });
      if (same != inEffect.end())
        *same = table;
      else
        inEffect.push_back(table);
    }
  }

  void huffmanTables(ByteReader body, const std::string& where) {
    while (!body.atEnd()) {
      const uint8_t classAndId = body.u8();
      const unsigned char* counts = body.take(16);
      size_t valueCount = 0;
      // The 16 bytes count the codes of each length from 1 to 16 bits; their sum is the number of
      // value bytes that follow, at most 16 * 255 = 4080.
      if (counts) for (int i = 0; i < 16; ++i) valueCount += counts[i];
      const unsigned char* values = body.take(valueCount);
      if (body.failed()) {
        note(problemText(Problem::huffmanTableCutShort, where));
        return;
      }
      HuffmanTableInfo table;
      table.tableClass = classAndId >> 4;
      table.id = classAndId & 15;
      // A class above 1 is neither DC nor AC, so it is listed without being compared.
      if (table.tableClass <= 1) table.standard = standardHuffmanOf(table.tableClass, counts, values, valueCount);
      result_.huffmanTables.add(table);
    }
  }

  void restartInterval(ByteReader body, const std::string& where) {
    const uint16_t interval = body.u16be();
    // A body that is too long is noted but its first two bytes still count; one that is too short
    // leaves the earlier interval as it was.
    if (body.failed() || !body.atEnd()) {
      note(problemText(Problem::restartIntervalLength, where, body.size()));
      if (body.failed()) return;
    }
    result_.restartInterval = interval;
  }

  void comment(ByteReader body) {
    // Leaving here keeps the texts and their lengths in step: the same index in both lists means
    // the same comment.
    if (result_.comments.full()) {
      result_.comments.countNotListed();
      return;
    }
    const size_t kept = std::min(body.size(), Limits::jpegCommentBytes);
    result_.comments.add(std::string(reinterpret_cast<const char*>(body.data()), kept));
    result_.commentLengths.push_back(body.size());
  }

  void frame(uint8_t marker, ByteReader body, const std::string& where) {
    // Only an accepted frame blocks later ones; after a refused header the next frame marker is
    // tried.
    if (result_.frame) {
      note(problemText(Problem::secondFrameHeader, where));
      return;
    }
    JpegFrame frame;
    frame.type = marker - 0xC0;
    frame.precision = body.u8();
    frame.height = body.u16be();
    frame.width = body.u16be();
    const uint8_t componentCount = body.u8();
    // Remembered before the components are read, since a failure there would otherwise look like a
    // missing count.
    const bool countRead = !body.failed();
    for (int i = 0; i < componentCount; ++i) {
      JpegComponent component;
      component.id = body.u8();
      const uint8_t sampling = body.u8();
      component.quantTable = body.u8();
      if (body.failed()) break;
      component.horizontalSampling = sampling >> 4;
      component.verticalSampling = sampling & 15;
      frame.components.push_back(component);
    }
    // This alone does not refuse the frame: a header that declares 3 components and ends after 1
    // is noted, and is kept with that one if its values are allowed.
    if (body.failed())
      note(problemText(Problem::frameHeaderCutShort, where, frame.components.size(), componentCount));
    // Bytes that happen to hold a frame marker (noise, the data of a damaged file) make no frame that
    // a decoder would take: the frame is the first whose values the standard allows.
    const std::string impossible = countRead ? impossibleIn(frame, componentCount) : "cut short before its component count";
    if (!impossible.empty()) {
      result_.invalidFrame = true;
      note(problemText(Problem::invalidFrameHeader, where, impossible));
      return;
    }
    result_.frame = std::move(frame);
  }

  // What a frame header holds that ITU-T T.81 (B.2.2, Table B.2) rules out, or nothing: a precision of
  // 8 or 12 bits for the DCT processes and 2 to 16 for the lossless ones, a width of at least 1, 1 to
  // 255 components (4 at most in a progressive frame), sampling factors of 1 to 4, table ids 0 to 3.
  static std::string impossibleIn(const JpegFrame& frame, uint8_t componentCount) {
    // The remainder by 4 gives the process whatever the coding: types 3, 7, 11 and 15 are
    // lossless, 2, 6, 10 and 14 progressive.
    const bool lossless = frame.type % 4 == 3;
    const bool progressive = frame.type % 4 == 2;
    if (lossless ? frame.precision < 2 || frame.precision > 16 : frame.precision != 8 && frame.precision != 12)
      return "a precision of " + std::to_string(frame.precision) + " bits";
    // A height of 0 is not refused, because the standard lets a DNL segment give the number of
    // lines after the first scan.
    if (frame.width == 0) return "a width of 0";
    // The declared count is tested, not the number of components read, so a header cut short is
    // not mistaken for one without components.
    if (componentCount == 0) return "no components";
    if (progressive && componentCount > 4) return std::to_string(componentCount) + " components in a progressive frame";
    for (size_t i = 0; i < frame.components.size(); ++i) {
      const JpegComponent& c = frame.components[i];
      const std::string which = "component " + std::to_string(i + 1) + "'s ";
      if (c.horizontalSampling < 1 || c.horizontalSampling > 4 || c.verticalSampling < 1 || c.verticalSampling > 4)
        return which + "sampling factors " + std::to_string(c.horizontalSampling) + "x" + std::to_string(c.verticalSampling);
      if (c.quantTable > 3) return which + "quantization table " + std::to_string(c.quantTable);
    }
    return {};
  }

  void application(uint8_t marker, ByteReader body, const std::string& where) {
    const std::optional<JpegAppSegment> kind = appSegmentKind(marker, body);
    if (!kind) return;
    // Only the list is capped; the Photoshop and Ducky contents of later segments are still read.
    if (result_.appSegments.size() < Limits::jpegSegmentsListed) result_.appSegments.push_back(*kind);
    std::string problem;
    if (*kind == JpegAppSegment::photoshop) {
      // Several Photoshop segments add to one set of resources, so it is created only once.
      if (!result_.photoshop) result_.photoshop.emplace();
      if (!readPhotoshopResources(body, *result_.photoshop, problem)) note(problemText(Problem::segmentProblem, where, problem));
    } else if (*kind == JpegAppSegment::ducky) {
      const std::optional<uint32_t> quality = readDuckyQuality(body, problem);
      // The first quality found is kept, whatever later segments say.
      if (quality && !result_.duckyQuality) result_.duckyQuality = quality;
      if (!problem.empty()) note(problemText(Problem::segmentProblem, where, problem));
    }
  }

  JpegStructure& result_;
};

}  // namespace

QuantTableSet JpegStructure::tablesInUse() const {
  QuantTableSet set;
  if (!frame) return set;
  for (const JpegComponent& component : frame->components) {
    // The id is recorded even where no table defines it; a lookup then finds nothing, and the IJG
    // comparison treats the set as having no tables. Components with ids 0, 1, 1 give those three
    // entries but only two tables.
    set.componentTable.push_back(component.quantTable);
    if (set.byId(component.quantTable)) continue;
    for (const QuantTable& table : quantTablesInEffect)
      if (table.id == component.quantTable) set.tables.push_back(table);
  }
  return set;
}

namespace {

void walkSegments(BytesRef bytes, JpegStructure& result, Walk& walk) {
  ByteReader file(bytes);
  const unsigned char* start = file.take(2);
  if (!start || start[0] != 0xFF || start[1] != 0xD8) {
    walk.note(problemText(Problem::jpegNoStartOfImage));
    return;
  }
  const auto list = [&](uint8_t marker, size_t offset, size_t length) {
    result.segments.add({marker, offset, length});
  };
  // The view starts at the first byte of the file, not after the start of image, so that offsets
  // in notes and in the slice below count from the same place.
  JpegSegments segments(std::string_view(reinterpret_cast<const char*>(bytes.data), file.size()));
  JpegSegmentStep segment;
  // Reads the step variable by reference, so it reports whatever the latest step passed over. It
  // is called once more after the loop for stray bytes at the end of the data.
  const auto strayNote = [&] {
    if (segment.strayBytes == 0) return;
    const size_t outside = segment.strayBytes;
    walk.note(outside == 1 ? problemText(Problem::jpegByteOutside, segment.strayAt)
                           : problemText(Problem::jpegBytesOutside, outside, segment.strayAt));
  };
  while (segments.next(segment)) {
    strayNote();
    const uint8_t marker = segment.marker;
    const size_t offset = segment.offset;
    if (marker == 0xD9) {
      list(marker, offset, 0);
      walk.note(problemText(Problem::jpegEndBeforeScan, offset));
      return;
    }
    if (!segment.hasLength()) {
      list(marker, offset, 0);
      continue;
    }
    if (!segment.lengthFound) {
      list(marker, offset, 0);
      walk.note(problemText(Problem::jpegNoLength, jpegMarkerName(marker), offset));
      continue;  // which ends the walk
    }
    const size_t length = segment.length;
    // Listed with the length as declared, before that length is checked, so a wrong one can still
    // be seen in the list.
    list(marker, offset, length);
    // The length counts its own two bytes, so 2 means an empty body and anything less leaves no
    // body to read. A length of 67 leaves 65 bytes, one 8-bit quantization table.
    if (length < 2) {
      walk.note(problemText(Problem::jpegShortLength, jpegMarkerName(marker), offset, length));
    } else {
      if (segment.bodyCut)
        walk.note(problemText(Problem::jpegLengthPastEnd, jpegMarkerName(marker), offset, length, segment.body.size(), length - 2));
      // A body cut by the end of the data is still handed over, so the tables that are whole in it
      // are kept.
      walk.segment(marker, offset, file.slice(segment.bodyOffset, segment.body.size()));
    }
    // Coded picture data follows the scan header, so the walk stops here, even where that header's
    // length was wrong.
    if (marker == 0xDA) {
      result.reachedScan = true;
      return;
    }
  }
  strayNote();
  walk.note(problemText(Problem::jpegDataEndsBeforeScan));
}

}  // namespace

JpegStructure readJpegStructure(BytesRef bytes) {
  JpegStructure result;
  Walk walk(result);
  // The check below has to wait for the whole walk: a later DQT can replace a table that the frame
  // header names.
  walkSegments(bytes, result, walk);
  // A baseline decoder takes 8-bit tables only, so an encoder that wrote these did not keep to it.
  if (result.frame && result.frame->type == 0)
    for (const QuantTable& table : result.tablesInUse().tables)
      if (table.sixteenBit) walk.note(problemText(Problem::jpegWideTableInBaseline, table.id));
  return result;
}

JpegStructure readJpegStructure(std::string_view head) {
  // The size is passed as a signed 32-bit number, so a longer input is walked only up to INT32_MAX
  // bytes instead of turning negative.
  return readJpegStructure(BytesRef(head.data(), static_cast<int32_t>(std::min<size_t>(head.size(), INT32_MAX))));
}

std::string jpegMarkerName(uint8_t marker) {
  // The three markers that are no frames fall through to the switch: 0xC2 gives "SOF2", 0xC4 gives
  // "DHT".
  if (marker >= 0xC0 && marker <= 0xCF && isFrameMarker(marker)) return "SOF" + std::to_string(marker - 0xC0);
  if (marker >= 0xD0 && marker <= 0xD7) return "RST" + std::to_string(marker - 0xD0);
  if (marker >= 0xE0 && marker <= 0xEF) return "APP" + std::to_string(marker - 0xE0);
  switch (marker) {
    case 0xC4: return "DHT";
    case 0xC8: return "JPG";
    case 0xCC: return "DAC";
    case 0xD8: return "SOI";
    case 0xD9: return "EOI";
    case 0xDA: return "SOS";
    case 0xDB: return "DQT";
    case 0xDC: return "DNL";
    case 0xDD: return "DRI";
    case 0xDE: return "DHP";
    case 0xDF: return "EXP";
    case 0xFE: return "COM";
  }
  // Two hex digits, high half first, so that 0x01 keeps its leading zero.
  static const char digits[] = "0123456789ABCDEF";
  return std::string("0x") + digits[marker >> 4] + digits[marker & 15];
}
