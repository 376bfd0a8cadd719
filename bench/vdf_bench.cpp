// Times the VDF reader on the files named: each file is read once, outside the timed region, then parsed
// in blocks of repeated runs. Prints one JSON line per file: {"file", "bytes", "best_ms", "median_ms"}
// (per parse). Usage: vdf_bench <blocks> <file>...
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "steam/vdf.hpp"

using Clock = std::chrono::steady_clock;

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
    auto once = [&] { return quillora::steam::tokenize_vdf(text).ok(); };
    if (!once()) {
      std::printf("{\"file\":\"%s\",\"error\":\"%s\"}\n", argv[a], quillora::steam::tokenize_vdf(text).error().c_str());
      continue;
    }
    // Enough parses per block for a block to last a few milliseconds.
    int per_block = 1;
    for (;;) {
      const auto start = Clock::now();
      for (int i = 0; i < per_block; ++i) once();
      if (Clock::now() - start >= std::chrono::milliseconds(5) || per_block >= (1 << 20)) break;
      per_block *= 2;
    }
    std::vector<double> times;
    for (int b = 0; b < blocks; ++b) {
      const auto start = Clock::now();
      for (int i = 0; i < per_block; ++i) once();
      times.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count() / per_block);
    }
    std::sort(times.begin(), times.end());
    std::printf("{\"file\":\"%s\",\"bytes\":%zu,\"best_ms\":%.6f,\"median_ms\":%.6f}\n", argv[a], text.size(),
                times.front(), times[times.size() / 2]);
  }
  return 0;
}
