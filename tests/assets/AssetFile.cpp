/*
 * Opens the named file under the compile-time assets directory in binary mode, so no newline
 * translation shifts the offsets that callers read at.
 */
#include "AssetFile.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

std::vector<std::uint8_t> readAssetFile(const std::string& name) {
  const std::string path = std::string(RETUSCAN_ASSETS_DIR) + "/" + name;
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path);
  return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
