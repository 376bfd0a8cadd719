#pragma once
// Marks of the start-up's steps on standard error, with the wall clock in milliseconds, when test builds
// run with QUILLORA_TEST_TRACE_START set; nothing otherwise. The start-up benchmark reads them.
#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace quillora::platform {

inline void start_mark([[maybe_unused]] const char* what, [[maybe_unused]] const char* detail = "") {
#ifdef QUILLORA_TEST_HOOKS
  static const bool on = std::getenv("QUILLORA_TEST_TRACE_START") != nullptr;
  if (!on) return;
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  std::fprintf(stderr, "quillora-start %.3f %s %s\n", static_cast<double>(ts.tv_sec) * 1e3 + ts.tv_nsec / 1e6, what,
               detail);
#endif
}

}  // namespace quillora::platform
