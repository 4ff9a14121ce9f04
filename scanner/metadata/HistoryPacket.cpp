#include "scanner/metadata/HistoryPacket.h"

#include <expat.h>

#include "scanner/Limits.h"
#include "scanner/Problems.h"
#include "scanner/metadata/ProgramFields.h"
#include "scanner/metadata/XmpNamespaces.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

// Between a name's namespace, local part and prefix; no XML 1.0 document can contain it.
constexpr char separator = '\x01';

struct Name {
  std::string_view uri, local, prefix;
};

// The top-level properties that the scanner reports: the editing history, the fields of the table
// that name the program that wrote the file and the dates that date them, and the GUID of a JPEG's
// extended packet, which may hold the rest.
bool isReported(const Name& name) {
  return (name.uri == xmpNamespaces::mm && name.local == "History") || xmpProgramField(name.uri, name.local) != nullptr ||
         (name.uri == xmpNamespaces::xmp && std::find(std::begin(xmpDates), std::end(xmpDates), name.local) != std::end(xmpDates)) ||
         (name.uri == xmpNamespaces::note && name.local == "HasExtendedXMP");
}

Name split(const char* raw) {
  const std::string_view name(raw);
  const size_t first = name.find(separator);
  if (first == std::string_view::npos) return {{}, name, {}};
  const size_t second = name.find(separator, first + 1);
  if (second == std::string_view::npos) return {name.substr(0, first), name.substr(first + 1), {}};
  return {name.substr(0, first), name.substr(first + 1, second - first - 1), name.substr(second + 1)};
}

void appendEscaped(std::string& out, std::string_view text, bool inAttribute) {
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += inAttribute ? "&quot;" : "\""; break;
      // Written as references, so that neither form of normalisation changes them.
      case '\r': out += "&#13;"; break;
      case '\n': out += inAttribute ? "&#10;" : "\n"; break;
      case '\t': out += inAttribute ? "&#9;" : "\t"; break;
      default: out += c;
    }
  }
}

class Cutter {
 public:
  Cutter() : parser_(XML_ParserCreateNS(nullptr, separator)) {
    if (parser_ == nullptr) return;
    XML_SetReturnNSTriplet(parser_, XML_TRUE);
    XML_SetUserData(parser_, this);
    XML_SetElementHandler(parser_, &Cutter::started, &Cutter::ended);
    XML_SetCharacterDataHandler(parser_, &Cutter::text);
  }
  ~Cutter() {
    if (parser_ != nullptr) XML_ParserFree(parser_);
  }
  Cutter(const Cutter&) = delete;
  Cutter& operator=(const Cutter&) = delete;

  bool run(std::string_view packet, std::string& cut, std::string& reason) {
    cut.clear();
    if (parser_ == nullptr) {
      reason = problemText(Problem::noParserMemory);
      return false;
    }
    for (size_t place = 0;;) {
      const size_t length = std::min(Limits::xmlPieceBytes, packet.size() - place);
      const bool last = place + length == packet.size();
      if (XML_Parse(parser_, packet.data() + place, static_cast<int>(length), last) != XML_STATUS_OK) {
        reason = refused_ ? problemText(Problem::historyTooLarge, Limits::historyBytes >> 20)
                          : problemText(Problem::xmpNotWellFormed, XML_ErrorString(XML_GetErrorCode(parser_)));
        return false;
      }
      place += length;
      if (last) break;
    }
    if (!kept_.empty())
      cut = "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\"><rdf:RDF xmlns:rdf=\"" + std::string(xmpNamespaces::rdf) +
                      "\"><rdf:Description rdf:about=\"\">" + kept_ + "</rdf:Description></rdf:RDF></x:xmpmeta>";
    return true;
  }

 private:
  enum class Kind : unsigned char { root, description, other };

  static void XMLCALL started(void* self, const XML_Char* name, const XML_Char** attributes) {
    static_cast<Cutter*>(self)->start(split(name), attributes);
  }
  static void XMLCALL ended(void* self, const XML_Char* name) { static_cast<Cutter*>(self)->end(split(name)); }
  static void XMLCALL text(void* self, const XML_Char* text, int length) {
    Cutter& cutter = *static_cast<Cutter*>(self);
    if (cutter.keptDepth_ == 0) return;
    appendEscaped(cutter.kept_, std::string_view(text, static_cast<size_t>(length)), false);
    cutter.checkSize();
  }

  void start(const Name& name, const XML_Char** attributes) {
    if (keptDepth_ == 0) {
      const Kind parent = open_.empty() ? Kind::other : open_.back();
      if (parent == Kind::description && isReported(name) && keptFirst(name)) {
        keptDepth_ = 1;
        writeStart(name, attributes);
        return;
      }
      const bool description = parent == Kind::root && name.uri == xmpNamespaces::rdf && name.local == "Description";
      open_.push_back(name.uri == xmpNamespaces::rdf && name.local == "RDF" ? Kind::root
                      : description                                    ? Kind::description
                                                                       : Kind::other);
      if (description) keepAttributeProperties(attributes);
      return;
    }
    ++keptDepth_;
    writeStart(name, attributes);
  }

  void end(const Name& name) {
    if (keptDepth_ == 0) {
      open_.pop_back();
      return;
    }
    --keptDepth_;
    kept_ += "</";
    if (!name.prefix.empty()) (kept_ += name.prefix) += ':';
    kept_ += name.local;
    kept_ += '>';
    checkSize();
  }

  // A simple property may stand as an attribute of its description: it is kept as an element, which
  // means the same.
  void keepAttributeProperties(const XML_Char** attributes) {
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
      const Name property = split(attribute[0]);
      if (!isReported(property) || !keptFirst(property)) continue;
      const std::string_view prefix = property.prefix.empty() ? std::string_view("ns") : property.prefix;
      kept_ += '<';
      ((kept_ += prefix) += ':') += property.local;
      ((kept_ += " xmlns:") += prefix) += "=\"";
      appendEscaped(kept_, property.uri, true);
      kept_ += "\">";
      appendEscaped(kept_, attribute[1], false);
      (((kept_ += "</") += prefix) += ':') += property.local;
      kept_ += '>';
      checkSize();
    }
  }

  // Each kept element declares the namespaces that its own name and attributes use, so that it
  // means the same outside the elements that are left out.
  void writeStart(const Name& name, const XML_Char** attributes) {
    std::string declarations;
    std::vector<std::string_view> declared;
    const auto declare = [&](std::string_view prefix, std::string_view uri) {
      if (prefix == "xml" || std::find(declared.begin(), declared.end(), prefix) != declared.end()) return;
      declared.push_back(prefix);
      declarations += prefix.empty() ? " xmlns=\"" : " xmlns:" + std::string(prefix) + "=\"";
      appendEscaped(declarations, uri, true);
      declarations += '"';
    };
    kept_ += '<';
    if (!name.prefix.empty()) {
      (kept_ += name.prefix) += ':';
      declare(name.prefix, name.uri);
    } else {
      declare({}, name.uri);  // the default namespace, or none
    }
    kept_ += name.local;
    for (const XML_Char** attribute = attributes; *attribute != nullptr; attribute += 2) {
      const Name attributeName = split(attribute[0]);
      kept_ += ' ';
      if (!attributeName.prefix.empty()) {
        (kept_ += attributeName.prefix) += ':';
        declare(attributeName.prefix, attributeName.uri);
      }
      (kept_ += attributeName.local) += "=\"";
      appendEscaped(kept_, attribute[1], true);
      kept_ += '"';
    }
    (kept_ += declarations) += '>';
    checkSize();
  }

  // The kept properties go into one description, where a property may stand once; writers that
  // repeat one in several descriptions (GIMP's exif:Software beside Capture One's) would leave a
  // packet that the toolkit refuses whole, so each is kept the first time only.
  bool keptFirst(const Name& name) {
    const std::pair<std::string, std::string> key(name.uri, name.local);
    if (std::find(keptNames_.begin(), keptNames_.end(), key) != keptNames_.end()) return false;
    keptNames_.push_back(key);
    return true;
  }

  void checkSize() {
    if (kept_.size() <= Limits::historyBytes || refused_) return;
    refused_ = true;
    XML_StopParser(parser_, XML_FALSE);
  }

  XML_Parser parser_;
  std::vector<Kind> open_;  // the open elements outside the kept properties
  std::vector<std::pair<std::string, std::string>> keptNames_;  // each kept property's namespace and name
  size_t keptDepth_ = 0;    // how deep inside a kept property the parser is
  std::string kept_;
  bool refused_ = false;
};

}  // namespace

bool reportedOnly(std::string_view packet, std::string& cut, std::string& reason) {
  Cutter cutter;
  return cutter.run(packet, cut, reason);
}
