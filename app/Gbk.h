// The program's texts are GBK; the platform is handed them as UTF-16, converted explicitly from
// code page 936, so that they read right whatever the system's own ANSI code page is.
#pragma once
#include <string>
#include "values/Text.h"

std::wstring wideFromGbk(TextRef text);
