#pragma once
// Finding the engine program beside the host and proving it and its runtimes before every use.
#include <string>

#include "platform/result.hpp"
#include "studio/platform.hpp"
#include "studio/state.hpp"

namespace quillora::studio {

inline constexpr const char* kEngineFileName = "quillora-studio.exe";
inline constexpr const char* kRuntimeLibraries[] = {"livekit.dll",     "livekit_ffi.dll", "avcodec-62.dll",
                                                    "avformat-62.dll", "avutil-60.dll",   "swresample-6.dll",
                                                    "swscale-9.dll"};

// The verified engine: its path and the open file that was verified, from which it is started.
struct VerifiedEngine {
  std::string path;
  UniqueFd file;
};

// The file's signer digest; `keep` receives the verified open file when given.
Result<SignerDigest> verify_studio_signature(CodeSignatureVerifier& verifier, const std::string& path,
                                             UniqueFd* keep = nullptr);

Result<VerifiedEngine> locate_studio_engine(const StudioServices& services);

}  // namespace quillora::studio
