/*
 * Names the libcrypto functions the program calls and looks them up in the library at run time.
 * One macro holds the list, the struct turns it into a table, and `crypto_library()` gives callers
 * that table or an error. Callers must check the result before using a function.
 */
#pragma once
// OpenSSL's libcrypto, opened the first time a digest or a signature check needs it.
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/crypto.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include "platform/shared_library.hpp"

// A function has to be listed here before it can be called through the table. OpenSSL's typed
// stack helpers and OPENSSL_free are macros over the OPENSSL_sk_* functions and CRYPTO_free, which
// is why those underlying names appear.
#define QUILLORA_CRYPTO_FUNCTIONS(X) \
  X(BIO_free_all)                    \
  X(BIO_new_fd)                      \
  X(BIO_new_mem_buf)                 \
  X(CMS_ContentInfo_free)            \
  X(CMS_SignerInfo_get0_algs)        \
  X(CMS_get0_SignerInfos)            \
  X(CMS_get0_type)                   \
  X(CMS_get1_certs)                  \
  X(CMS_verify)                      \
  X(CRYPTO_free)                     \
  X(EVP_Digest)                      \
  X(EVP_DigestFinal_ex)              \
  X(EVP_DigestInit_ex)               \
  X(EVP_DigestUpdate)                \
  X(EVP_MD_CTX_free)                 \
  X(EVP_MD_CTX_new)                  \
  X(EVP_sha256)                      \
  X(OBJ_obj2nid)                     \
  X(OPENSSL_sk_num)                  \
  X(OPENSSL_sk_pop_free)             \
  X(OPENSSL_sk_value)                \
  X(X509_STORE_CTX_free)             \
  X(X509_STORE_CTX_init)             \
  X(X509_STORE_CTX_new)              \
  X(X509_STORE_CTX_set_purpose)      \
  X(X509_STORE_free)                 \
  X(X509_STORE_load_file)            \
  X(X509_STORE_new)                  \
  X(X509_STORE_set_default_paths)    \
  X(X509_free)                       \
  X(X509_get_extended_key_usage)     \
  X(X509_get_extension_flags)        \
  X(X509_verify_cert)                \
  X(d2i_CMS_bio)                     \
  X(i2d_X509)

namespace quillora::platform {

struct CryptoLibrary {
  // The number is part of the library's binary interface: a system that has only libcrypto.so.1.1
  // does not match.
  static constexpr const char* kSoname = "libcrypto.so.3";
  QUILLORA_LIBRARY_TABLE(QUILLORA_CRYPTO_FUNCTIONS)
};

// Opened by the first call; every later call has the same answer.
inline const Result<CryptoLibrary>& crypto_library() { return library<CryptoLibrary>(); }

}  // namespace quillora::platform
