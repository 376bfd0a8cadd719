// Reads the input as the JSON `request` argument of a connect command and validates what it gives.
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "steam/api.hpp"
#include "steam/connect.hpp"

using namespace quillora::steam;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const auto value = nlohmann::json::parse(std::string_view(reinterpret_cast<const char*>(data), size), nullptr, false);
  if (value.is_discarded()) return 0;
  auto request = read_connect_request(value);
  if (!request) return 0;
  auto plan = validate_connect_request(*request);
  if (plan) strategy_name(plan->strategy);
  return 0;
}
