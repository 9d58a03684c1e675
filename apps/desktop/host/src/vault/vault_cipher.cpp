/*
 * Seals and opens vault records with AES-256-GCM through OpenSSL's EVP interface. A write draws a
 * nonce and hands it to seal_record, which builds nonce, ciphertext and tag in one buffer;
 * open_record takes such a buffer apart under the same key and key name. The calls share no state:
 * each makes its own cipher context, and a failed step comes back as an empty optional.
 */
#include "vault/vault_cipher.hpp"

#include <openssl/evp.h>
#include <openssl/rand.h>

#include <memory>

namespace velandro {
namespace {

struct CipherFree {
  void operator()(EVP_CIPHER_CTX* ctx) const noexcept { EVP_CIPHER_CTX_free(ctx); }
};
using Cipher = std::unique_ptr<EVP_CIPHER_CTX, CipherFree>;

const unsigned char* u8(const char* data) { return reinterpret_cast<const unsigned char*>(data); }

}  // namespace

std::optional<std::array<std::uint8_t, kNonceBytes>> draw_nonce() {
  std::array<std::uint8_t, kNonceBytes> nonce{};
  if (RAND_bytes(nonce.data(), static_cast<int>(nonce.size())) != 1) return std::nullopt;
  return nonce;
}

// The buffer is sized once for all three parts: 100 bytes of plaintext give a 128-byte record,
// with ciphertext from offset 12 and the tag from offset 112.
std::optional<std::vector<std::uint8_t>> seal_record(
    const SecretText& key, std::span<const std::uint8_t, kNonceBytes> nonce,
    std::string_view key_name, std::span<const std::uint8_t> plaintext) {
  if (key.size() != kVaultKeyBytes) return std::nullopt;
  Cipher ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  std::vector<std::uint8_t> record(kNonceBytes + plaintext.size() + kTagBytes);
  std::copy(nonce.begin(), nonce.end(), record.begin());
  int length = 0;
  // GCM's default nonce length in OpenSSL is 12 bytes, equal to kNonceBytes, so no call sets it;
  // another length would need one.
  if (EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key.data()), nonce.data()) != 1)
    return std::nullopt;
  // A null output pointer marks the input as associated data, which must go in before any text.
  if (EVP_EncryptUpdate(ctx.get(), nullptr, &length, u8(key_name.data()),
                        static_cast<int>(key_name.size())) != 1)
    return std::nullopt;
  std::uint8_t* out = record.data() + kNonceBytes;
  if (EVP_EncryptUpdate(ctx.get(), out, &length, plaintext.data(),
                        static_cast<int>(plaintext.size())) != 1)
    return std::nullopt;
  int final_length = 0;
  // Completes the tag, so it has to run before the tag is read.
  if (EVP_EncryptFinal_ex(ctx.get(), out + length, &final_length) != 1) return std::nullopt;
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagBytes),
                          record.data() + kNonceBytes + plaintext.size()) != 1)
    return std::nullopt;
  return record;
}

std::optional<SecretText> open_record(const SecretText& key, std::string_view key_name,
                                      std::span<const std::uint8_t> record) {
  if (key.size() != kVaultKeyBytes || record.size() < kNonceBytes + kTagBytes) return std::nullopt;
  Cipher ctx(EVP_CIPHER_CTX_new());
  if (!ctx) return std::nullopt;
  // Cannot wrap below zero after the size check: the shortest record, 28 bytes, leaves 0.
  const std::size_t text_size = record.size() - kNonceBytes - kTagBytes;
  int length = 0;
  if (EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, u8(key.data()), record.data()) != 1)
    return std::nullopt;
  if (EVP_DecryptUpdate(ctx.get(), nullptr, &length, u8(key_name.data()),
                        static_cast<int>(key_name.size())) != 1)
    return std::nullopt;
  SecretText plaintext;
  // OpenSSL writes straight into this buffer, so the room must exist first; the size is set
  // afterwards.
  plaintext.reserve(text_size + 1);
  if (EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()), &length,
                        record.data() + kNonceBytes, static_cast<int>(text_size)) != 1)
    return std::nullopt;
  plaintext.resize_within_capacity(static_cast<std::size_t>(length));
  std::array<std::uint8_t, kTagBytes> tag{};
  // Copied because the control call takes a non-const pointer and the record is const.
  std::copy(record.end() - kTagBytes, record.end(), tag.begin());
  if (EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagBytes),
                          tag.data()) != 1)
    return std::nullopt;
  int final_length = 0;
  // The tag is compared here, so the text must not leave the function before this succeeds.
  if (EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plaintext.data()) + length,
                          &final_length) != 1)
    return std::nullopt;  // the plaintext is zeroed on release
  plaintext.resize_within_capacity(static_cast<std::size_t>(length + final_length));
  return plaintext;
}

}  // namespace velandro
