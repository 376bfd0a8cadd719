#pragma once
// The host's entry: environment rule, context thread, single instance, shell assembly, event loop.

namespace quillora::lib {

// Returns the process's exit code.
int run(int argc, char** argv);

}  // namespace quillora::lib
