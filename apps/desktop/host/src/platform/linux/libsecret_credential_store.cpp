/*
 * Stores and looks up binary secrets through libsecret's blocking calls, keyed by service and
 * account. Both methods pass the same schema and attribute pair, so read finds what write stored.
 * A GError from libsecret becomes HostError::credential, while an absent item is a successful read
 * with an empty optional.
 */
#include "platform/linux/libsecret_credential_store.hpp"

#include <libsecret/secret.h>

#include <string>

namespace velandro {
namespace {

// Static because the library works with a pointer to the schema. The entry with a null name ends
// the attribute list.
const SecretSchema* credential_schema() {
  static const SecretSchema schema = {"com.velandro.desktop.Credential",
                                      SECRET_SCHEMA_NONE,
                                      {
                                          {"service", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {"account", SECRET_SCHEMA_ATTRIBUTE_STRING},
                                          {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING},
                                      },
                                      0,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr,
                                      nullptr};
  return &schema;
}

// Lets unique_ptr drop the reference on each return path, including the error ones.
struct ValueUnref {
  void operator()(SecretValue* value) const noexcept { secret_value_unref(value); }
};

}  // namespace

Result<std::optional<SecretText>> LibsecretCredentialStore::read(std::string_view service,
                                                                 std::string_view account) {
  // A string_view need not end in a zero byte, but the variadic libsecret calls take C strings,
  // hence the copies. The closing nullptr ends the attribute list.
  const std::string service_text(service);
  const std::string account_text(account);
  GError* error = nullptr;
  std::unique_ptr<SecretValue, ValueUnref> value(secret_password_lookup_binary_sync(
      credential_schema(), nullptr, &error, "service", service_text.c_str(), "account",
      account_text.c_str(), nullptr));
  // The error must be tested before the value: a null value alone means that no item matches,
  // which is no failure.
  if (error != nullptr) {
    g_error_free(error);
    return HostError::credential;
  }
  if (!value) return std::optional<SecretText>();
  // The length is passed on explicitly, so a secret with zero bytes inside is not cut short.
  gsize length = 0;
  const gchar* bytes = secret_value_get(value.get(), &length);
  return std::optional<SecretText>(SecretText(std::string_view(bytes, length)));
}

Status<> LibsecretCredentialStore::write(std::string_view service, std::string_view account,
                                         std::span<const std::uint8_t> secret) {
  const std::string service_text(service);
  const std::string account_text(account);
  // The value copies the bytes into libsecret's non-pageable memory and wipes them on release.
  std::unique_ptr<SecretValue, ValueUnref> value(
      secret_value_new(reinterpret_cast<const gchar*>(secret.data()),
                       static_cast<gssize>(secret.size()), "application/octet-stream"));
  GError* error = nullptr;
  // The label is only what a keyring tool displays. Lookup goes by the two attributes, and storing
  // under the same pair replaces the earlier item.
  const std::string label = service_text + " " + account_text;
  const gboolean stored = secret_password_store_binary_sync(
      credential_schema(), SECRET_COLLECTION_DEFAULT, label.c_str(), value.get(), nullptr, &error,
      "service", service_text.c_str(), "account", account_text.c_str(), nullptr);
  if (error != nullptr) {
    g_error_free(error);
    return HostError::credential;
  }
  // Covers a store that reports FALSE without setting an error.
  if (!stored) return HostError::credential;
  return Unit{};
}

}  // namespace velandro
