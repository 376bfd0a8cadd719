/*
 * Arranges temporary host folders and checks which engine file the locator picks, which runtimes
 * it wants beside that engine and which sentence it gives when it refuses. The table tests fill a
 * Layout, script its fake verifier, call locate_studio_engine and count the verifier's calls to
 * see where the check stopped. One test launches an engine whose path was replaced after it was
 * located. The fixture at the end makes certificates with the openssl tool, signs files into .p7s
 * neighbours and drives the real verifier, first alone and then behind the locator.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "studio/oneshot.hpp"

using namespace quillora::studio;
using namespace quillora::studio::testing;

namespace {

// A host folder laid out by the case, with the fake verifier.
struct Layout {
  // Declared first because the fakes, the executable path and the services below are all built
  // from this folder.
  TempDir dir;
  FakeSystem fakes{dir.path() / "run"};
  FakeVerifier& verifier = fakes.verifier;
  // Just a path: no file is written there, since the cases need the folder it names and not the
  // executable.
  std::string exe = (dir.path() / "quillora").string();
  // The lambda keeps this and reads exe when it is called, so a case can change exe after
  // construction. For the same reason a Layout must not be copied or moved.
  StudioServices services = fakes.services([this]() -> Result<std::string> { return exe; });
  fs::path base() const { return dir.path(); }
  void engine(const fs::path& folder) { write_file(base() / folder / kEngineFileName, "engine"); }
  // Writes the runtimes whose table index lies outside skip_from..skip_to, both ends included. The
  // defaults 99 and -1 make an empty range, so everything is written; (2, 3) leaves out the third
  // and fourth.
  void libraries(const fs::path& folder, int skip_from = 99, int skip_to = -1) {
    int i = 0;
    for (const char* lib : kRuntimeLibraries) {
      if (i < skip_from || i > skip_to) write_file(base() / folder / lib, lib);
      ++i;
    }
  }
  std::string path(const fs::path& rel) const { return (base() / rel).string(); }
};

}  // namespace

TEST(Locate, CandidatePlacesAndRuntimes) {
  struct Case {
    const char* name;
    std::function<void(Layout&)> arrange;
    std::string answer;  // a path relative to the base, or a sentence
    // The engine is verified first and the runtimes follow in table order, so a full pass is 1 + 7
    // = 8 calls and a smaller count tells where the check ended.
    size_t verified;     // how many files the verifier saw
  };
  const fs::path bin = "binaries", res = "resources", resbin = fs::path("resources") / "binaries";
  const std::string same = "Quillora Studio runtimes must use the same signing certificate.";
  const std::string missing = "Quillora Studio is missing a required signed runtime.";
  const std::string unsigned_ = "Quillora Studio failed signature verification.";
  const Case cases[] = {
      {"nothing installed", [](Layout&) {}, "The signed Quillora Studio engine is not installed in this build.", 0},
      {"base folder first, with its own runtimes",
       [&](Layout& l) {
         // Both folders are complete, so the answer can come from their order alone.
         l.engine("");
         l.libraries("");
         l.engine(bin);
         l.libraries(bin);
       },
       std::string(kEngineFileName), 8},
      {"base folder engine ignores runtimes elsewhere",
       [&](Layout& l) {
         // The base engine has no runtimes while binaries has a full set. The answer is still a
         // refusal after one verified file: once an engine is chosen, its own folder must hold the
         // runtimes.
         l.engine("");
         l.engine(bin);
         l.libraries(bin);
       },
       missing, 1},
      {"a folder named like the engine is skipped",
       [&](Layout& l) {
         // A directory takes the engine's name, so a check for mere existence would stop here
         // instead of going on to binaries.
         fs::create_directories(l.base() / kEngineFileName);
         l.engine(bin);
         l.libraries(bin);
       },
       (bin / kEngineFileName).string(), 8},
      {"resources/binaries with its runtimes; those beside the host do not count",
       [&](Layout& l) {
         l.libraries("");
         l.engine(resbin);
         l.libraries(resbin);
       },
       (resbin / kEngineFileName).string(), 8},
      {"resources before resources/binaries",
       [&](Layout& l) {
         l.engine(res);
         l.libraries(res);
         l.engine(resbin);
         l.libraries(resbin);
       },
       (res / kEngineFileName).string(), 8},
      {"two runtimes missing: the first ends the check",
       [&](Layout& l) {
         l.engine("");
         // Runtimes 0 and 1 are verified after the engine, which makes 3 calls; index 2 is missing
         // and ends the check before index 3 or the later ones are reached.
         l.libraries("", 2, 3);
       },
       missing, 3},
      {"a runtime signed with another certificate",
       [&](Layout& l) {
         l.engine("");
         l.libraries("");
         // A valid signature with a different digest, so the comparison with the other signers is
         // what fails. This runtime is the fifth file verified, and the later ones are not looked
         // at.
         l.verifier.outcomes[l.path("avformat-62.dll")] = digest_of(9);
       },
       same, 5},
      {"an unsigned runtime",
       [&](Layout& l) {
         l.engine("");
         l.libraries("");
         l.verifier.outcomes[l.path("livekit_ffi.dll")] = SignatureFailure::Untrusted;
       },
       unsigned_, 3},
      {"an unsigned engine: no runtime is looked at",
       [&](Layout& l) {
         l.engine("");
         l.libraries("");
         l.verifier.outcomes[l.path(kEngineFileName)] = SignatureFailure::Untrusted;
       },
       unsigned_, 1},
      {"the executable's path is unknown",
       [&](Layout& l) {
         // Replaces the whole lookup, and its error text must come back unchanged.
         l.services.executable_path = [] {
           return Result<std::string>(fail("No such file or directory (os error 2)"));
         };
       },
       "No such file or directory (os error 2)", 0},
      {"an executable without a folder", [&](Layout& l) { l.exe = "quillora"; },
       "Quillora executable has no parent directory", 0},
  };
  for (const auto& c : cases) {
    // A new Layout for each case starts the verifier's call list at zero, which the count below
    // relies on.
    Layout l;
    c.arrange(l);
    auto r = locate_studio_engine(l.services);
    // On success the answer is a relative path and is joined to the base here; on failure it is
    // compared as a sentence.
    EXPECT_EQ(r ? r->path : r.error(), r ? l.path(c.answer) : c.answer) << c.name;
    if (r) {
      EXPECT_TRUE(r->file) << c.name << ": the verified file stays open";
    }
    EXPECT_EQ(l.verifier.calls.size(), c.verified) << c.name;
  }
}

TEST(Locate, EverySignatureFailureHasItsSentence) {
  const std::pair<SignatureFailure, const char*> cases[] = {
      {SignatureFailure::Untrusted, "Quillora Studio failed signature verification."},
      {SignatureFailure::NoProviderData, "Quillora Studio signature has no provider data."},
      {SignatureFailure::NoSigner, "Quillora Studio signature has no signer."},
      {SignatureFailure::NoSigningCertificate, "Quillora Studio signature has no signing certificate."},
      {SignatureFailure::CertificateUnavailable, "Quillora Studio signature certificate is unavailable."},
      {SignatureFailure::CertificateMalformed, "Quillora Studio signature certificate is malformed."},
      {SignatureFailure::HashFailed, "Quillora Studio could not identify its signer."},
      {SignatureFailure::DigestLength, "Quillora Studio signer identity is invalid."},
  };
  for (const auto& [failure, sentence] : cases) {
    Layout l;
    l.engine("");
    l.libraries("");
    // The failure sits on a runtime with a properly signed engine beside it, so runtime failures
    // are shown to be translated one by one and not folded into a general refusal.
    l.verifier.outcomes[l.path("swscale-9.dll")] = failure;
    EXPECT_EQ(locate_studio_engine(l.services).error(), sentence);
  }
}

TEST(Locate, NothingIsCached) {
  Layout l;
  l.engine("");
  l.libraries("");
  ASSERT_TRUE(locate_studio_engine(l.services));
  l.verifier.outcomes[l.path("livekit.dll")] = SignatureFailure::Untrusted;
  EXPECT_EQ(locate_studio_engine(l.services).error(), "Quillora Studio failed signature verification.");
  // The first call verifies 8 files. The second starts again with the engine and stops at
  // livekit.dll, the first runtime, which adds 2.
  EXPECT_EQ(l.verifier.calls.size(), 10u);
}

TEST(Locate, TheVerifiedFileIsWhatRuns) {
  EngineWorld w;
  auto engine = locate_studio_engine(w.studio().services);
  ASSERT_TRUE(engine) << engine.error();
  // The file at the engine's path is replaced after the check.
  const fs::path swapped = w.root() / "swapped";
  // Written under another name and then renamed, because the engine's path is a symbolic link:
  // opening it for writing would reach the fake engine binary, while a rename replaces the link
  // itself.
  write_file(swapped, "#!/bin/sh\necho replaced\n");
  // Made executable so that a launch by path would really run the script and print text that is
  // not the JSON expected below.
  fs::permissions(swapped, fs::perms::owner_all);
  fs::rename(swapped, w.engine_dir() / kEngineFileName);
  LinuxProcessLauncher launcher;
  auto r = run_engine_once(launcher, *engine, "--probe", std::nullopt, 65536, 3000ms);
  ASSERT_TRUE(std::holds_alternative<OneShotResult>(r));
  EXPECT_EQ(json::parse(std::get<OneShotResult>(r).output)["backend"], "native");
}

// The real verifier: detached CMS signatures made here with the openssl tool.
class CmsSignatures : public ::testing::Test {
 protected:
  // The certificates are made once for the suite.
  static void SetUpTestSuite() {
    // Held by a raw static pointer because it must outlive the individual tests; TearDownTestSuite
    // deletes it.
    dir_ = new TempDir();
    // The two extension files differ just in extendedKeyUsage, so the mail case below can fail for
    // the certificate's purpose alone.
    write_file(dir_->path() / "code.ext", "keyUsage=critical,digitalSignature\nextendedKeyUsage=codeSigning\n");
    write_file(dir_->path() / "mail.ext", "keyUsage=critical,digitalSignature\nextendedKeyUsage=emailProtection\n");
    // Two separate roots. The verifier is given ca.pem, which leaves everything issued by stranger
    // outside its trust store.
    ca("ca");
    ca("stranger");
    // Same issuer and same extensions, different keys: both signers are accepted, yet their
    // digests differ.
    signer("a", "ca", "code.ext");
    signer("b", "ca", "code.ext");
    signer("mail", "ca", "mail.ext");
    signer("foreign", "stranger", "code.ext");
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  // Runs in the suite's folder, so commands can use bare file names. The parentheses make the
  // redirection cover the whole command, pipelines included. A failed ASSERT returns from this
  // helper alone; the caller carries on.
  static void run(const std::string& command) {
    ASSERT_EQ(std::system(("cd '" + dir_->path().string() + "' && (" + command + ") >/dev/null 2>&1").c_str()), 0)
        << command;
  }
  // A self-signed root with an unencrypted key, so no passphrase is asked for. CA:TRUE and
  // keyCertSign are what allow it to issue the signers' certificates.
  static void ca(const std::string& name) {
    run("openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " +
        name + ".pem -subj /CN=" + name +
        " -days 2 -addext basicConstraints=critical,CA:TRUE -addext "
        "keyUsage=critical,keyCertSign");
  }
  static void signer(const std::string& name, const std::string& issuer, const std::string& ext) {
    run("openssl req -newkey ec -pkeyopt ec_paramgen_curve:prime256v1 -nodes -keyout " + name + ".key -out " + name +
        ".csr -subj /CN=" + name);
    // The extensions are applied here, at issue, and not in the request above. The issuer's serial
    // file is created when absent, so one root can issue several certificates.
    run("openssl x509 -req -in " + name + ".csr -CA " + issuer + ".pem -CAkey " + issuer +
        ".key -CAcreateserial -out " + name + ".pem -days 2 -extfile " + ext);
  }
  // The signature is detached and stored as the file's name plus .p7s. -binary keeps openssl from
  // translating line endings. Signing again overwrites the earlier signature.
  void sign(const fs::path& file, const std::string& who) {
    run("openssl cms -sign -binary -in '" + file.string() + "' -signer " + who + ".pem -inkey " + who +
        ".key -outform DER -out '" + file.string() + ".p7s'");
  }
  std::variant<SignerDigest, SignatureFailure> check(const fs::path& file) {
    // A new verifier and a new descriptor for each call, so nothing carries over between two
    // checks in a test.
    CmsSignatureVerifier verifier((dir.path() / "ca.pem").string());
    UniqueFd fd(::open(file.c_str(), O_RDONLY | O_CLOEXEC));
    return verifier.verify(file.string(), fd.get());
  }
  static inline TempDir* dir_ = nullptr;
  // Bound when each test object is constructed, which is after SetUpTestSuite has set the pointer.
  TempDir& dir = *dir_;
};

TEST_F(CmsSignatures, OneSignerDigestPerCertificate) {
  const fs::path one = dir.path() / "one.dll", two = dir.path() / "two.dll", three = dir.path() / "three.dll";
  write_file(one, "first");
  write_file(two, "second");
  write_file(three, "third");
  // The first two files differ in content but share a signer, so equal digests show that the
  // digest identifies the certificate and not the file.
  sign(one, "a");
  sign(two, "a");
  sign(three, "b");
  auto d1 = check(one), d2 = check(two), d3 = check(three);
  ASSERT_TRUE(std::holds_alternative<SignerDigest>(d1));
  ASSERT_TRUE(std::holds_alternative<SignerDigest>(d3));
  // Compares the variants whole. The first is known to hold a digest, so equality also proves that
  // the second does.
  EXPECT_EQ(d1, d2);
  EXPECT_NE(std::get<SignerDigest>(d1), std::get<SignerDigest>(d3));
  // The digest is the SHA-256 of the certificate's DER.
  run("openssl x509 -in a.pem -outform DER | openssl dgst -sha256 -binary > a.digest");
  const std::string expected = read_file(dir.path() / "a.digest");
  EXPECT_EQ(std::string(std::get<SignerDigest>(d1).begin(), std::get<SignerDigest>(d1).end()), expected);
}

TEST_F(CmsSignatures, RefusedSignatures) {
  const fs::path f = dir.path() / "file.dll";
  struct Case {
    const char* name;
    std::function<void()> arrange;
  };
  const Case cases[] = {
      {"no signature", [] {}},
      {"content changed after signing",
       [&] {
         sign(f, "a");
         write_file(f, "changed");
       }},
      {"signer outside the trust store", [&] { sign(f, "foreign"); }},
      {"certificate not for code signing", [&] { sign(f, "mail"); }},
      {"signature is not CMS", [&] { write_file(fs::path(f.string() + ".p7s"), "garbage"); }},
  };
  for (const auto& c : cases) {
    // Clears the signature left by the previous case; removing an absent file is not an error. The
    // content is then written before arrange runs, because signing reads it.
    fs::remove(fs::path(f.string() + ".p7s"));
    write_file(f, "content");
    c.arrange();
    auto r = check(f);
    ASSERT_TRUE(std::holds_alternative<SignatureFailure>(r)) << c.name;
    // Every case expects the same answer, so a missing signature is reported like a bad one.
    EXPECT_EQ(std::get<SignatureFailure>(r), SignatureFailure::Untrusted) << c.name;
  }
}

TEST_F(CmsSignatures, RuntimesFromAnotherCertificateAreRefused) {
  const fs::path base = dir.path() / "app";
  write_file(base / kEngineFileName, "engine");
  sign(base / kEngineFileName, "a");
  for (const char* lib : kRuntimeLibraries) {
    write_file(base / lib, lib);
    // Each file is validly signed on its own; one runtime by b is enough to break the
    // shared-certificate rule.
    sign(base / lib, std::string(lib) == "avutil-60.dll" ? "b" : "a");
  }
  CmsSignatureVerifier verifier((dir.path() / "ca.pem").string());
  FakeSystem fakes(dir.path() / "run");
  // Passing the verifier here puts the real one in place of the fake; the rest of the services
  // stay fake.
  StudioServices services =
      fakes.services([&]() -> Result<std::string> { return (base / "quillora").string(); }, &verifier);
  EXPECT_EQ(locate_studio_engine(services).error(), "Quillora Studio runtimes must use the same signing certificate.");
  // Replaces just the .p7s file. The same services object then accepts the folder, so the earlier
  // refusal was not remembered.
  sign(base / "avutil-60.dll", "a");
  EXPECT_TRUE(locate_studio_engine(services));
}
