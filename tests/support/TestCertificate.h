#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace vantor::test {

struct TestCertificate {
    std::string certificatePath;  // PEM; also the CA bundle a client trusts the server with
    std::string keyPath;          // PEM, unencrypted
};

// Makes a self-signed certificate with an EC P-256 key, valid from an hour ago for a day, whose
// common name is the first of `names` and whose subject alternative names are all of them
// (IP addresses or DNS names), and writes it and its key into `directory`.
TestCertificate makeSelfSignedCertificate(const std::filesystem::path& directory,
                                          const std::vector<std::string>& names = {"127.0.0.1", "localhost"});

}  // namespace vantor::test
