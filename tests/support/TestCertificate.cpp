/*
 * Builds a self-signed server certificate with OpenSSL and writes it and its key as PEM files. The
 * fields and the public key are set first, then the extensions, and the signature comes last
 * because it covers them all. Failures of key creation, extensions, signing or writing are thrown
 * as runtime_error.
 */
#include "TestCertificate.h"

#include <arpa/inet.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/rand.h>
#include <openssl/x509.h>
#include <openssl/x509v3.h>

#include <cstdio>
#include <memory>
#include <stdexcept>

namespace vantor::test {

namespace {

struct KeyDeleter {
    void operator()(EVP_PKEY* key) const { EVP_PKEY_free(key); }
};
struct CertDeleter {
    void operator()(X509* cert) const { X509_free(cert); }
};
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};

bool isIpAddress(const std::string& name)
{
    unsigned char buffer[16];
    return ::inet_pton(AF_INET, name.c_str(), buffer) == 1 || ::inet_pton(AF_INET6, name.c_str(), buffer) == 1;
}

void addExtension(X509* cert, int nid, const std::string& value)
{
    X509V3_CTX ctx;
    X509V3_set_ctx_nodb(&ctx);
    // The certificate is both issuer and subject here. The "hash" value of the key identifier is
    // computed from the subject's public key, so the key must already be set.
    X509V3_set_ctx(&ctx, cert, cert, nullptr, nullptr, 0);
    X509_EXTENSION* ext = X509V3_EXT_conf_nid(nullptr, &ctx, nid, value.c_str());
    if (!ext)
        throw std::runtime_error("cannot make certificate extension " + value);
    // X509_add_ext stores a copy at the end of the list, so the extension made here still has to
    // be freed.
    X509_add_ext(cert, ext, -1);
    X509_EXTENSION_free(ext);
}

}  // namespace

TestCertificate makeSelfSignedCertificate(const std::filesystem::path& directory, const std::vector<std::string>& names)
{
    if (names.empty())
        throw std::invalid_argument("a certificate needs at least one name");
    std::unique_ptr<EVP_PKEY, KeyDeleter> key(EVP_EC_gen("P-256"));
    std::unique_ptr<X509, CertDeleter> cert(X509_new());
    if (!key || !cert)
        throw std::runtime_error("cannot make a key");

    X509_set_version(cert.get(), 2);  // v3
    unsigned char serial[8];
    RAND_bytes(serial, sizeof serial);
    // Clearing the top bit keeps the serial within 63 bits, so its DER form needs no extra leading
    // zero byte.
    serial[0] &= 0x7F;
    BIGNUM* bn = BN_bin2bn(serial, sizeof serial, nullptr);
    BN_to_ASN1_INTEGER(bn, X509_get_serialNumber(cert.get()));
    BN_free(bn);
    X509_gmtime_adj(X509_getm_notBefore(cert.get()), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert.get()), 24 * 3600);
    X509_set_pubkey(cert.get(), key.get());

    X509_NAME* subject = X509_get_subject_name(cert.get());
    X509_NAME_add_entry_by_txt(subject, "O", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Vantor tests"), -1,
                               -1, 0);
    X509_NAME_add_entry_by_txt(subject, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>(names[0].c_str()),
                               -1, -1, 0);
    // Issuer equal to subject makes the certificate its own root; the subject must be complete by
    // now, as the name is copied.
    X509_set_issuer_name(cert.get(), subject);

    std::string alternativeNames;
    for (const auto& name : names) {
        if (!alternativeNames.empty())
            alternativeNames += ',';
        // IP addresses need their own entry type, since clients do not match them against DNS
        // entries. The default names give one IP: and one DNS: entry, joined by a comma.
        alternativeNames += (isIpAddress(name) ? "IP:" : "DNS:") + name;
    }
    addExtension(cert.get(), NID_subject_alt_name, alternativeNames);
    addExtension(cert.get(), NID_subject_key_identifier, "hash");
    addExtension(cert.get(), NID_key_usage, "critical,digitalSignature,keyCertSign");
    addExtension(cert.get(), NID_ext_key_usage, "serverAuth");
    if (!X509_sign(cert.get(), key.get(), EVP_sha256()))
        throw std::runtime_error("cannot sign the certificate");

    TestCertificate result;
    result.certificatePath = (directory / "server-cert.pem").string();
    result.keyPath = (directory / "server-key.pem").string();
    // The files are closed when the function returns, so a caller finds them complete. A handle
    // that failed to open is null and never reaches fclose.
    std::unique_ptr<std::FILE, FileCloser> certFile(std::fopen(result.certificatePath.c_str(), "wb"));
    std::unique_ptr<std::FILE, FileCloser> keyFile(std::fopen(result.keyPath.c_str(), "wb"));
    if (!certFile || !keyFile || !PEM_write_X509(certFile.get(), cert.get()) ||
        !PEM_write_PrivateKey(keyFile.get(), key.get(), nullptr, nullptr, 0, nullptr, nullptr))
        throw std::runtime_error("cannot write the certificate");
    return result;
}

}  // namespace vantor::test
