#include <fcntl.h>
#include <unistd.h>

#include <memory>

#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/evp.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "studio/platform_linux.hpp"

namespace quillora::studio {

namespace {

template <typename T, void (*Free)(T*)>
struct Deleter {
  void operator()(T* p) const { Free(p); }
};
using BioPtr = std::unique_ptr<BIO, Deleter<BIO, BIO_free_all>>;
using CmsPtr = std::unique_ptr<CMS_ContentInfo, Deleter<CMS_ContentInfo, CMS_ContentInfo_free>>;
using StorePtr = std::unique_ptr<X509_STORE, Deleter<X509_STORE, X509_STORE_free>>;
using StoreCtxPtr = std::unique_ptr<X509_STORE_CTX, Deleter<X509_STORE_CTX, X509_STORE_CTX_free>>;

void free_cert_stack(STACK_OF(X509) * s) { sk_X509_pop_free(s, X509_free); }
using CertStackPtr = std::unique_ptr<STACK_OF(X509), Deleter<STACK_OF(X509), free_cert_stack>>;

constexpr size_t kMaxSignature = 1024 * 1024;
constexpr int kMaxCertificate = 1024 * 1024;

}  // namespace

std::variant<SignerDigest, SignatureFailure> CmsSignatureVerifier::verify(const std::string& path, int fd) {
  using F = SignatureFailure;
  // The detached signature beside the file.
  std::string der_signature;
  {
    UniqueFd sig_fd(::open((path + ".p7s").c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY));
    if (!sig_fd) return F::Untrusted;
    char buf[16384];
    ssize_t got;
    while ((got = ::read(sig_fd.get(), buf, sizeof buf)) > 0) {
      der_signature.append(buf, static_cast<size_t>(got));
      if (der_signature.size() > kMaxSignature) return F::Untrusted;
    }
    if (got < 0) return F::Untrusted;
  }
  BioPtr sig(BIO_new_mem_buf(der_signature.data(), static_cast<int>(der_signature.size())));
  if (!sig) return F::Untrusted;
  CmsPtr cms(d2i_CMS_bio(sig.get(), nullptr));
  if (!cms) return F::Untrusted;

  StorePtr store(X509_STORE_new());
  if (!store) return F::Untrusted;
  const bool loaded = trust_bundle_.empty() ? X509_STORE_set_default_paths(store.get()) == 1
                                            : X509_STORE_load_file(store.get(), trust_bundle_.c_str()) == 1;
  if (!loaded) return F::Untrusted;

  // The content is the open file itself, read from its start.
  if (::lseek(fd, 0, SEEK_SET) != 0) return F::Untrusted;
  BioPtr content(BIO_new_fd(fd, BIO_NOCLOSE));
  if (!content) return F::Untrusted;
  // Signature and content digest here; the signer's chain below, for code signing.
  if (CMS_verify(cms.get(), nullptr, store.get(), content.get(), nullptr, CMS_BINARY | CMS_NO_SIGNER_CERT_VERIFY) != 1)
    return F::Untrusted;

  if (OBJ_obj2nid(CMS_get0_type(cms.get())) != NID_pkcs7_signed) return F::NoProviderData;
  STACK_OF(CMS_SignerInfo)* signers = CMS_get0_SignerInfos(cms.get());
  if (!signers || sk_CMS_SignerInfo_num(signers) < 1) return F::NoSigner;
  X509* cert = nullptr;
  CMS_SignerInfo_get0_algs(sk_CMS_SignerInfo_value(signers, 0), nullptr, &cert, nullptr, nullptr);
  if (!cert) return F::NoSigningCertificate;

  CertStackPtr chain(CMS_get1_certs(cms.get()));
  StoreCtxPtr ctx(X509_STORE_CTX_new());
  if (!ctx || X509_STORE_CTX_init(ctx.get(), store.get(), cert, chain.get()) != 1) return F::Untrusted;
  X509_STORE_CTX_set_purpose(ctx.get(), X509_PURPOSE_ANY);
  if (X509_verify_cert(ctx.get()) != 1) return F::Untrusted;
  const bool code_signing = (X509_get_extension_flags(cert) & EXFLAG_XKUSAGE) != 0 &&
                            (X509_get_extended_key_usage(cert) & XKU_CODE_SIGN) != 0;
  if (!code_signing) return F::Untrusted;

  unsigned char* der = nullptr;
  const int der_len = i2d_X509(cert, &der);
  if (der_len < 0) return F::CertificateUnavailable;
  std::unique_ptr<unsigned char, void (*)(unsigned char*)> der_owner(der, [](unsigned char* p) { OPENSSL_free(p); });
  if (der_len == 0 || der_len > kMaxCertificate) return F::CertificateMalformed;
  unsigned char md[EVP_MAX_MD_SIZE];
  unsigned int md_len = 0;
  if (EVP_Digest(der, static_cast<size_t>(der_len), md, &md_len, EVP_sha256(), nullptr) != 1) return F::HashFailed;
  if (md_len != 32) return F::DigestLength;
  SignerDigest digest{};
  std::copy(md, md + 32, digest.begin());
  return digest;
}

}  // namespace quillora::studio
