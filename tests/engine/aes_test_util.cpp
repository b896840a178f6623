/*
 * Gives the AES tests three things: the list of code paths to run, a reader for NIST CAVP response
 * files, and OpenSSL's EVP interface as the reference cipher. PortableChoices and PathName go with
 * PathGuard in the header. ReadCavp builds one record at a time and pushes it through a flush
 * lambda each time a new section or COUNT entry starts. Each record's fields are decoded from hex.
 * OpenSsl builds the OpenSSL cipher name from the mode and the key length, then runs the whole
 * input through one update and one final call.
 */
#include "engine/aes_test_util.h"

#include <gtest/gtest.h>

#include <fstream>
#include <stdexcept>

#include "support/test_support.h"

namespace aestest {

// The table path (true) is always listed. False, which leaves the choice to the processor, is
// added only when AES-NI is detected, so a machine without it runs a single pass.
std::vector<bool> PortableChoices() {
  std::vector<bool> v{true};
  if (engine::CpuDetected().aesni) v.push_back(false);
  return v;
}

std::string PathName(bool portable) { return portable ? "tables" : "aesni"; }

std::vector<CavpRecord> ReadCavp(const std::filesystem::path& file) {
  std::ifstream in(file);
  if (!in) throw std::runtime_error("cannot open " + file.string());
  std::vector<CavpRecord> out;
  bool encrypt = true;
  CavpRecord cur;
  // flush pushes only records that have gained fields, so headers and blank lines between entries
  // make no empty records. The fresh record takes the direction of the section currently being
  // read.
  auto flush = [&] {
    if (!cur.Fields.empty()) out.push_back(cur);
    cur = CavpRecord{};
    cur.Encrypt = encrypt;
  };
  std::string line;
  while (std::getline(in, line)) {
    // A trailing CR is dropped so that files with CRLF endings still match the section markers and
    // keep clean values.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line == "[ENCRYPT]" || line == "[DECRYPT]") {
      flush();
      encrypt = line == "[ENCRYPT]";
      cur.Encrypt = encrypt;
      continue;
    }
    if (line.rfind("COUNT", 0) == 0) {
      flush();
      continue;
    }
    auto eq = line.find(" = ");
    // Lines without " = " and lines starting with '#' are skipped. The value after the separator
    // is hex-decoded, so Fields holds raw bytes rather than text.
    if (eq == std::string::npos || line[0] == '#') continue;
    cur.Fields[line.substr(0, eq)] = testsupport::FromHex(line.substr(eq + 3));
  }
  flush();
  return out;
}

std::string OpenSsl(const std::string& mode, const std::string& key, const std::string& iv, const std::string& data,
                    bool encrypt) {
  // The key length in bytes times 8 gives the bit size. For example, a 16-byte key with "cbc"
  // becomes "aes-128-cbc", and "cfb128" is passed to OpenSSL as "cfb".
  std::string name = "aes-" + std::to_string(key.size() * 8) + "-" + (mode == "cfb128" ? "cfb" : mode);
  const EVP_CIPHER* cipher = EVP_get_cipherbyname(name.c_str());
  if (!cipher) throw std::runtime_error("no OpenSSL cipher " + name);
  EVP_CIPHER_CTX* ctx = EVP_CIPHER_CTX_new();
  // The output gets 32 spare bytes for whatever the final call writes, and is trimmed to len + fin
  // at the end. Padding is switched off, so nothing is added or stripped at the end.
  std::string out(data.size() + 32, '\0');
  int len = 0, fin = 0;
  // An empty iv is passed as null, which is how the IV-less "ecb" call from OpenSslBlock reaches
  // OpenSSL.
  EVP_CipherInit_ex(ctx, cipher, nullptr, reinterpret_cast<const unsigned char*>(key.data()),
                    iv.empty() ? nullptr : reinterpret_cast<const unsigned char*>(iv.data()), encrypt ? 1 : 0);
  EVP_CIPHER_CTX_set_padding(ctx, 0);
  EVP_CipherUpdate(ctx, reinterpret_cast<unsigned char*>(out.data()), &len,
                   reinterpret_cast<const unsigned char*>(data.data()), static_cast<int>(data.size()));
  EVP_CipherFinal_ex(ctx, reinterpret_cast<unsigned char*>(out.data()) + len, &fin);
  EVP_CIPHER_CTX_free(ctx);
  out.resize(static_cast<size_t>(len + fin));
  return out;
}

std::string OpenSslBlock(const std::string& key, const std::string& block) {
  return OpenSsl("ecb", key, "", block, true);
}

}  // namespace aestest
