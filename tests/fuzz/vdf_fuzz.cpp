// Reads the input as a VDF document and walks the tree it gives.
#include <cstddef>
#include <cstdint>
#include <string>

#include "steam/vdf.hpp"

using namespace quillora::steam;

static size_t walk(const VdfObject& object) {
  size_t n = 0;
  for (const auto& node : object) {
    n += node.key.size();
    n += node.value.is_object() ? walk(node.value.object()) : node.value.text().size();
    vdf_get_ignore_case(node.value, "AppState");
  }
  return n;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  auto tree = tokenize_vdf(std::string(reinterpret_cast<const char*>(data), size));
  if (tree) walk(*tree);
  return 0;
}
