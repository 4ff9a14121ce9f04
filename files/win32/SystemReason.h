#pragma once
// The system's own words for an error code, as UTF-8 without the closing full stop and line end.
#include <string>

std::string systemReason(unsigned long error);
