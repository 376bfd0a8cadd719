#pragma once
// Times `once` in `blocks` blocks of `per_block` calls and prints microseconds per call, best and median.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <vector>

namespace quillora::bench {

inline void report(const char* what, int blocks, int per_block, const std::function<void()>& once) {
  std::vector<double> us;
  for (int b = 0; b < blocks; ++b) {
    const auto t = std::chrono::steady_clock::now();
    for (int i = 0; i < per_block; ++i) once();
    us.push_back(std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - t).count() / per_block);
  }
  std::sort(us.begin(), us.end());
  std::printf("%-64s best %8.2f  median %8.2f us\n", what, us.front(), us[us.size() / 2]);
}

}  // namespace quillora::bench
