#pragma once
#include <cstdint>
#include <string>
#include <vector>

// The whole content of a file in assets/; throws when it cannot be read.
std::vector<std::uint8_t> readAssetFile(const std::string& name);
