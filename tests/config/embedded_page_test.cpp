// The page as the executable carries it: the size report describes the files that ship.
#include <brotli/decode.h>
#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <string>

#include "config/embedded.hpp"

namespace {

// Returns the decompressed content, or an empty string when the path isn't embedded, so callers
// must treat empty as missing.
std::string shipped(std::string_view path) {
  const auto* file = quillora::embedded::find(path);
  if (file == nullptr) return {};
  BrotliDecoderState* state = BrotliDecoderCreateInstance(nullptr, nullptr, nullptr);
  std::string out;
  size_t available_in = file->size;
  const uint8_t* next_in = file->data;
  BrotliDecoderResult result = BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT;
  // All input is supplied up front, so the loop repeats only while the 16384-byte buffer is too
  // small for the remaining output. Truncated data asks for more input instead, which ends the
  // loop and fails the check below.
  while (result == BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT) {
    uint8_t buffer[16384];
    size_t available_out = sizeof buffer;
    uint8_t* next_out = buffer;
    result = BrotliDecoderDecompressStream(state, &available_in, &next_in, &available_out, &next_out, nullptr);
    out.append(reinterpret_cast<const char*>(buffer), sizeof buffer - available_out);
  }
  BrotliDecoderDestroyInstance(state);
  EXPECT_EQ(result, BROTLI_DECODER_RESULT_SUCCESS) << path;
  return out;
}

TEST(EmbeddedPage, SizeReportMeasuresTheShippedFiles) {
  const std::string html = shipped("/index.html");
  // Stops here, since the later checks mean nothing without a page.
  ASSERT_FALSE(html.empty());
  ASSERT_NE(html.find("<meta http-equiv=\"Content-Security-Policy\""), std::string::npos);

  const auto report = nlohmann::json::parse(shipped("/performance-budget.json"));
  const auto& measured = report.at("measured");
  EXPECT_EQ(measured.at("htmlBytes").get<std::size_t>(), html.size());
  EXPECT_TRUE(report.at("passed").get<bool>());

  // Every script, style sheet and scene the report names is a file the executable serves, at its size.
  std::vector<nlohmann::json> files = {measured.at("entry")};
  // The entry is a single object, whereas these members are arrays to be flattened into the same
  // list.
  for (const char* list : {"entryImports", "lazyJavascript", "styles", "scenes"})
    for (const auto& item : measured.at(list)) files.push_back(item);
  for (const auto& item : files) {
    const auto path = item.at("file").get<std::string>();
    // Sizes are compared after decompression. A file that isn't embedded counts as 0 bytes, so it
    // fails against any nonzero reported size.
    EXPECT_EQ(shipped(path).size(), item.at("bytes").get<std::size_t>()) << path;
  }
}

}  // namespace
