/*
 * Checks a file's detached CMS signature, read from a second file beside it, with OpenSSL
 * functions reached through a loaded table, and returns the SHA-256 digest of the signer's
 * certificate. The work goes in stages and the first failure decides the answer: load the
 * signature, verify it over the open descriptor, take the first signer, verify its certificate
 * chain and code-signing usage, then hash the certificate. The owning pointer types release the
 * OpenSSL objects through the same table, on early returns too.
 */
#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include "platform/crypto_library.hpp"
#include "studio/platform_linux.hpp"

namespace quillora::studio {

namespace {

// The free function is a template argument naming a member of the table, so one deleter serves
// several OpenSSL types. The table must be open when it runs, which holds because verify creates
// objects only after checking it.
template <typename T, void (*platform::CryptoLibrary::*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { (platform::crypto_library().value().*Free)(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, &platform::CryptoLibrary::BIO_free_all>>;
using CmsPtr =
    std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, &platform::CryptoLibrary::CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, &platform::CryptoLibrary::X509_STORE_free>>;
using StoreCtxPtr =
    std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, &platform::CryptoLibrary::X509_STORE_CTX_free>>;

// Frees the certificates along with the stack, because CMS_get1_certs hands the caller a reference
// to each one.
struct CertStackFree {
  void operator()(STACK_OF(X509) * s) const {
    const auto& crypto = *platform::crypto_library();
    crypto.OPENSSL_sk_pop_free(reinterpret_cast<OPENSSL_STACK*>(s),
                               reinterpret_cast<OPENSSL_sk_freefunc>(crypto.X509_free));
  }
};
using CertStackPtr = std::unique_ptr<STACK_OF(X509), CertStackFree>;

constexpr size_t kMaxSignature = 1024 * 1024;
constexpr int kMaxCertificate = 1024 * 1024;

}  // namespace

std::variant<SignerDigest, SignatureFailure> CmsSignatureVerifier::verify(const std::string& path, int fd) {
  using F = SignatureFailure;
  const auto& opened = platform::crypto_library();
  if (!opened) return F::Untrusted;
  const platform::CryptoLibrary& crypto = *opened;
  // The detached signature beside the file.
  std::string der_signature;
  {
    UniqueFd sig_fd(::open((path + ".p7s").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!sig_fd) return F::Untrusted;
    char buf[16384];
    ssize_t got;
    while ((got = ::read(sig_fd.get(), buf, sizeof buf)) > 0) {
      der_signature.append(buf, static_cast<size_t>(got));
      // Tested after each chunk, so at most 1 MiB plus one 16 KiB buffer is held, and the size
      // cast to int below cannot overflow.
      if (der_signature.size() > kMaxSignature) return F::Untrusted;
    }
    if (got < 0) return F::Untrusted;
  }
  // The BIO reads der_signature in place without copying it, so the string must outlive it.
  BioPtr sig(crypto.BIO_new_mem_buf(der_signature.data(), static_cast<int>(der_signature.size())));
  if (!sig) return F::Untrusted;
  CmsPtr cms(crypto.d2i_CMS_bio(sig.get(), nullptr));
  if (!cms) return F::Untrusted;

  StorePtr store(crypto.X509_STORE_new());
  if (!store) return F::Untrusted;
  const bool loaded = trust_bundle_.empty() ? crypto.X509_STORE_set_default_paths(store.get()) == 1
                                            : crypto.X509_STORE_load_file(store.get(), trust_bundle_.c_str()) == 1;
  if (!loaded) return F::Untrusted;

  // The content is the open file itself, read from its start.
  if (::lseek(fd, 0, SEEK_SET) != 0) return F::Untrusted;
  // BIO_NOCLOSE leaves the descriptor open for the caller, but its file offset is moved by the
  // reading.
  BioPtr content(crypto.BIO_new_fd(fd, BIO_NOCLOSE));
  if (!content) return F::Untrusted;
  // Signature and content digest here; the signer's chain below, for code signing.
  if (crypto.CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr,
                        CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
    return F::Untrusted;

  if (crypto.OBJ_obj2nid(crypto.CMS_get0_type(cms.get())) != NID_pkcs7_signed) return F::NoProviderData;
  STACK_OF(CMS_SignerInfo)* signers = crypto.CMS_get0_SignerInfos(cms.get());
  if (!signers || crypto.OPENSSL_sk_num(reinterpret_cast<const OPENSSL_STACK*>(signers)) < 1) return F::NoSigner;
  X509* cert = nullptr;
  // Has to follow CMS_verify, which matches the certificates to the signers. The certificate is
  // borrowed from cms and must not be freed here.
  crypto.CMS_SignerInfo_get0_algs(
      static_cast<CMS_SignerInfo*>(crypto.OPENSSL_sk_value(reinterpret_cast<const OPENSSL_STACK*>(signers), 0)),
      nullptr, &cert, nullptr, nullptr);
  if (!cert) return F::NoSigningCertificate;

  CertStackPtr chain(crypto.CMS_get1_certs(cms.get()));
  // The context keeps plain pointers to the store, the certificate and the chain, so it is
  // declared after them and destroyed first.
  StoreCtxPtr ctx(crypto.X509_STORE_CTX_new());
  if (!ctx || crypto.X509_STORE_CTX_init(ctx.get(), store.get(), cert, chain.get()) != 1) return F::Untrusted;
  crypto.X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
  if (crypto.X509_verify_cert(ctx.get()) != 1) return F::Untrusted;
  // Both tests are needed: for a certificate without the extended key usage extension OpenSSL
  // reports all usage bits set, so the second test alone would accept it.
  const bool code_signing = (crypto.X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) != 0 &&
                            (crypto.X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
  if (!code_signing) return F::Untrusted;

  unsigned char* der = nullptr;
  const int der_len = crypto.i2d_X509(cert, &der);
  if (der_len < 0) return F::CertificateUnavailable;
  // i2d_X509 allocated this buffer, so OpenSSL's own allocator has to release it.
  const auto free_der = [&crypto](unsigned char* p) { crypto.CRYPTO_free(p, OPENSSL_FILE, OPENSSL_LINE); };
  std::unique_ptr<unsigned char, decltype(free_der)> der_owner(der, free_der);
  if (der_len == 0 || der_len > kMaxCertificate) return F::CertificateMalformed;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  if (crypto.EVP_Digest(der, static_cast<size_t>(der_len), md, &md_len, crypto.EVP_sha256(), nullptr) != 1)
    return F::HashFailed;
  if (md_len != 32) return F::DigestLength;
  SignerDigest digest{};
  std::copy(md, md + 32, digest.begin());
  return digest;
}

}  // namespace quillora::studio
