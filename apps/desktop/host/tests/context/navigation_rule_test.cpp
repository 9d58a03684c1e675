/*
 * Checks which addresses count as the app's own origin, and the URL parser whose parts that
 * decision depends on. Each origin test runs one table of addresses against a single scheme and
 * host pair. The two tables differ because a custom scheme has no default port and keeps the case
 * of its host, while https drops port 443 and lowercases the domain.
 */
#include "context/navigation_rule.hpp"

#include <gtest/gtest.h>

#include "common/url.hpp"

namespace velandro {
namespace {

struct OriginCase {
  const char* url;
  bool allowed;
};

TEST(IsAppOrigin, CustomSchemeOriginOfTheLinuxHost) {
  const AssetOrigin origin{"velandro", "app"};
  // Path, query and fragment do not matter, but a user name, a password or an explicit port makes
  // it another origin, even when the host matches. With two @ signs the host is what follows the
  // last one, so evil@app is a user name and the address is refused.
  const OriginCase cases[] = {
      {"velandro://app/index.html", true},
      {"velandro://app", true},
      {"velandro://app/", true},
      {"velandro://app/history/x?tab=2#top", true},
      {"VELANDRO://app/index.html", true},   // the scheme is lowercased by parsing
      {"velandro://App/index.html", false},  // a custom scheme keeps its host as written
      {"velandro://app:443/index.html", false},
      {"velandro://app:8443/index.html", false},
      {"velandro://app:/index.html", true},  // an empty port is no port
      {"velandro://user@app/index.html", false},
      {"velandro://u:p@app/index.html", false},
      {"velandro://:p@app/index.html", false},
      {"velandro://app./index.html", false},
      {"velandro://other/index.html", false},
      {"velandro://app.evil/index.html", false},
      {"velandro://evil@app@app/", false},
      {"https://app/index.html", false},
      {"http://app/index.html", false},
      {"velandro:app/index.html", false},
      {"about:blank", false},
      {"", false},
      {"not a url", false},
      {"velandro://ap p/", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.url, origin), c.allowed) << c.url;
}

TEST(IsAppOrigin, HttpsOriginOfAnHttpsHost) {
  const AssetOrigin origin{"https", "velandro.localhost"};
  // 99999 is above the highest port, 65535, so that address is refused like the one with letters
  // in its port.
  const OriginCase cases[] = {
      {"https://velandro.localhost/index.html", true},
      {"https://velandro.localhost:443/index.html", true},  // the default port disappears
      {"https://VELANDRO.localhost/settings", true},        // a domain is lowercased
      {"HTTPS://velandro.localhost/", true},
      {"https://velandro.localhost:8443/", false},
      {"http://velandro.localhost/", false},
      {"https://velandro.localhost.:443/", false},
      {"https://user@velandro.localhost/", false},
      {"https://u:p@velandro.localhost/", false},
      {"https://other.localhost/", false},
      {"https://velandro.localhost:99999/", false},
      {"https://velandro.localhost:12ab/", false},
      {"https:velandro.localhost/", false},
      {"https:///index.html", false},
  };
  for (const auto& c : cases) EXPECT_EQ(is_app_origin(c.url, origin), c.allowed) << c.url;
}

TEST(ParseUrl, SplitsThePartsOriginChecksLookAt) {
  // The outer spaces are dropped and the host is lowercased, while the user name keeps its
  // capital.
  auto url = parse_url(" https://Ana:pw@Example.COM:8080/a/b?q=1#frag ");
  ASSERT_TRUE(url.has_value());
  EXPECT_EQ(url->scheme, "https");
  EXPECT_EQ(url->username, "Ana");
  EXPECT_EQ(url->password, "pw");
  EXPECT_EQ(url->host, "example.com");
  EXPECT_EQ(url->port, 8080u);
  EXPECT_EQ(url->path, "/a/b");
  EXPECT_EQ(url->query, "q=1");
  EXPECT_EQ(url->fragment, "frag");

  auto opaque = parse_url("mailto:someone@example.com");
  ASSERT_TRUE(opaque.has_value());
  EXPECT_FALSE(opaque->has_host);
  EXPECT_EQ(opaque->path, "someone@example.com");

  auto ipv6 = parse_url("http://[::1]:80/");
  ASSERT_TRUE(ipv6.has_value());
  EXPECT_EQ(ipv6->host, "[::1]");
  // 80 is the default port of http, so it is reported as no port at all.
  EXPECT_FALSE(ipv6->port.has_value());
}

}  // namespace
}  // namespace velandro
