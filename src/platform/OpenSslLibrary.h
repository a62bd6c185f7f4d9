#pragma once
// OpenSSL 3, loaded on first use. Mapping libcrypto and libssl at start-up costs every program run some
// 1.7 MB of relocated pages, although most programs never hash, seal or open a TLS connection. The
// headers are used for their types and constants only; every call goes through the functions found here.
// libcrypto comes with the first digest, sealed box or random bytes; libssl only with the first TLS
// connection. Macros of the headers are written as the call they stand for (SSL_set_tlsext_host_name is
// `ctrl` with SSL_CTRL_SET_TLSEXT_HOSTNAME).

#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/hmac.h>
#include <openssl/rand.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

namespace tolvarine {

// The functions of each library: the member and the exported function it is found as.
#define TOLVARINE_CRYPTO_FUNCTIONS(X)                                                                        \
    X(randBytes, RAND_bytes)                                                                                 \
    X(errGetError, ERR_get_error)                                                                            \
    X(errClearError, ERR_clear_error)                                                                        \
    X(errErrorStringN, ERR_error_string_n)                                                                   \
    X(sha256, EVP_sha256)                                                                                    \
    X(sha384, EVP_sha384)                                                                                    \
    X(sha512, EVP_sha512)                                                                                    \
    X(digest, EVP_Digest)                                                                                    \
    X(hmac, HMAC)                                                                                            \
    X(aes256Gcm, EVP_aes_256_gcm)                                                                            \
    X(chacha20Poly1305, EVP_chacha20_poly1305)                                                               \
    X(cipherContextNew, EVP_CIPHER_CTX_new)                                                                  \
    X(cipherContextFree, EVP_CIPHER_CTX_free)                                                                \
    X(cipherContextCtrl, EVP_CIPHER_CTX_ctrl)                                                                \
    X(encryptInit, EVP_EncryptInit_ex)                                                                       \
    X(encryptUpdate, EVP_EncryptUpdate)                                                                      \
    X(encryptFinal, EVP_EncryptFinal_ex)                                                                     \
    X(decryptInit, EVP_DecryptInit_ex)                                                                       \
    X(decryptUpdate, EVP_DecryptUpdate)                                                                      \
    X(decryptFinal, EVP_DecryptFinal_ex)                                                                     \
    X(storeLoadFile, X509_STORE_load_file)                                                                   \
    X(verifyParamSetIp, X509_VERIFY_PARAM_set1_ip_asc)                                                       \
    X(verifyCertErrorString, X509_verify_cert_error_string)

#define TOLVARINE_TLS_FUNCTIONS(X)                                                                           \
    X(clientMethod, TLS_client_method)                                                                       \
    X(contextNew, SSL_CTX_new)                                                                               \
    X(contextFree, SSL_CTX_free)                                                                             \
    X(contextSetDefaultVerifyPaths, SSL_CTX_set_default_verify_paths)                                        \
    X(contextGetCertStore, SSL_CTX_get_cert_store)                                                           \
    X(contextSetVerify, SSL_CTX_set_verify)                                                                  \
    X(sslNew, SSL_new)                                                                                       \
    X(sslFree, SSL_free)                                                                                     \
    X(ctrl, SSL_ctrl)                                                                                        \
    X(get0Param, SSL_get0_param)                                                                             \
    X(set1Host, SSL_set1_host)                                                                               \
    X(setFd, SSL_set_fd)                                                                                     \
    X(connect, SSL_connect)                                                                                  \
    X(read, SSL_read)                                                                                        \
    X(write, SSL_write)                                                                                      \
    X(shutdown, SSL_shutdown)                                                                                \
    X(getError, SSL_get_error)                                                                               \
    X(getVerifyResult, SSL_get_verify_result)

#define TOLVARINE_OPENSSL_MEMBER(member, function) decltype(&function) member;

struct CryptoLibrary {
    TOLVARINE_CRYPTO_FUNCTIONS(TOLVARINE_OPENSSL_MEMBER)
};

struct TlsLibrary {
    TOLVARINE_TLS_FUNCTIONS(TOLVARINE_OPENSSL_MEMBER)
    // libssl works with libcrypto's certificates, stores and errors.
    const CryptoLibrary* crypto;
};

#undef TOLVARINE_OPENSSL_MEMBER

// What a caller reports when the library it needs is missing or lacks a function.
inline constexpr const char* kCryptoLibraryMissing = "OpenSSL's libcrypto.so.3 could not be loaded";
inline constexpr const char* kTlsLibraryMissing = "OpenSSL's libssl.so.3 could not be loaded";

// The libraries, each loaded once per process (any thread); nullptr when one cannot be loaded or lacks
// a function. tlsLibrary loads libcrypto too.
const CryptoLibrary* cryptoLibrary();
const TlsLibrary* tlsLibrary();

} // namespace tolvarine
