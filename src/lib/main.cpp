// The executable's entry point.
#include <unistd.h>

#include <cstdio>
#include <exception>

#include "lib/startup.hpp"

int main(int argc, char** argv) {
  std::set_terminate([] {
    std::fputs("Quillora stopped on an uncaught failure\n", stderr);
    std::fflush(stderr);
    _exit(101);
  });
  int code = 101;
  try {
    code = quillora::lib::run(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "Quillora stopped on an uncaught failure: %s\n", e.what());
  } catch (...) {
    std::fputs("Quillora stopped on an uncaught failure\n", stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  // Detached threads (trim, watchdog, blocking work) may still run: skip static destructors.
  _exit(code);
}
