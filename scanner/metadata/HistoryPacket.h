#pragma once
// An XMP packet cut down to what the scanner reports before the XMP toolkit sees it. The toolkit holds
// a parsed packet at about twenty times its size, and Photoshop's packets can carry megabytes of
// document ancestors; a streaming pass keeps only the top-level xmpMM:History, the XMP fields of
// ProgramFields.h, the dates that date them (XmpNamespaces.h) and xmpNote:HasExtendedXMP properties,
// so the toolkit parses what the scanner reports and no more.
#include <cstddef>
#include <string>
#include <string_view>

// The reported properties of `packet` in a packet of their own, in `cut` (empty when there are
// none); false, with the reason, when the packet is refused.
bool reportedOnly(std::string_view packet, std::string& cut, std::string& reason);
