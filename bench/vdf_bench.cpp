// Times the VDF reader on the files named: each file is read once, outside the timed region. As the
// program does with a file it has read, each parse is handed its own copy of the text (made untimed).
// Prints one JSON line per file: {"file", "bytes", "first_ms", "first_faults", "best_ms", "median_ms",
// "faults"}: the file's first parse (name the file first for memory the process never touched, as in the
// program's one read of each file), then blocks of repeated parses (per parse); faults are minor page
// faults, i.e. fresh memory touched.
// Usage: vdf_bench <blocks> <file>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/resource.h>

#include "steam/vdf.hpp"

using Clock = std::chrono::steady_clock;

namespace {

long minor_faults() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt;
}

struct Parse {
  double ms = 0;
  long faults = 0;
  bool ok = false;
};

// One parse of a copy of `text`, the copy left out of the time and the fault count.
Parse parse_copy(const std::string& text) {
  std::string copy = text;
  const long faults = minor_faults();
  const auto start = Clock::now();
  const bool ok = quillora::steam::tokenize_vdf(std::move(copy)).ok();
  const auto end = Clock::now();
  return {std::chrono::duration<double, std::milli>(end - start).count(), minor_faults() - faults, ok};
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 3) {
    std::fprintf(stderr, "usage: vdf_bench <blocks> <file>...\n");
    return 2;
  }
  const int blocks = std::max(1, std::atoi(argv[1]));
  for (int a = 2; a < argc; ++a) {
    std::ifstream in(argv[a], std::ios::binary);
    std::stringstream buffer;
    buffer << in.rdbuf();
    const std::string text = buffer.str();
    const Parse first = parse_copy(text);
    if (!first.ok) {
      std::printf("{\"file\":\"%s\",\"error\":\"%s\"}\n", argv[a], quillora::steam::tokenize_vdf(text).error().c_str());
      continue;
    }
    // Enough parses per block for a block to last a few milliseconds.
    int per_block = 1;
    for (;;) {
      double ms = 0;
      for (int i = 0; i < per_block; ++i) ms += parse_copy(text).ms;
      if (ms >= 5 || per_block >= (1 << 20)) break;
      per_block *= 2;
    }
    std::vector<double> times;
    long faults = 0;
    for (int b = 0; b < blocks; ++b) {
      double ms = 0;
      for (int i = 0; i < per_block; ++i) {
        const Parse p = parse_copy(text);
        ms += p.ms;
        faults += p.faults;
      }
      times.push_back(ms / per_block);
    }
    std::sort(times.begin(), times.end());
    std::printf(
        "{\"file\":\"%s\",\"bytes\":%zu,\"first_ms\":%.6f,\"first_faults\":%ld,\"best_ms\":%.6f,\"median_ms\":%.6f,"
        "\"faults\":%.1f}\n",
        argv[a], text.size(), first.ms, first.faults, times.front(), times[times.size() / 2],
        static_cast<double>(faults) / (static_cast<double>(blocks) * per_block));
  }
  return 0;
}
