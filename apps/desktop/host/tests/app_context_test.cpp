/*
 * Checks what the page is served and how the app describes itself: asset lookup, decompression,
 * the page shell, the content security policy, the identity and the main window. Lookup rules run
 * against a small hand-made table, so they do not depend on the built page. The other asset tests
 * use the table embedded in the binary, either directly or through build_app_context. Several
 * expected values are written out here on purpose, so a change to the policy, window or identity
 * has to be made in both places.
 */
#include "context/app_context.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "context/content_security_policy.hpp"

namespace velandro {
namespace {

// Standard C++ has no empty arrays, so one unused byte stands behind entries whose sizes are 0.
const unsigned char kNoBody[] = {0};

// A table of paths only: lookup never reads the bodies.
std::vector<EmbeddedAsset> fixture_table() {
  std::vector<EmbeddedAsset> table;
  // Each fallback has one possible target: about exists only as a .html file, guide and settings
  // only as folders with an index page. The name with a space can be reached only by a decoded
  // request.
  for (std::string_view path : {"index.html", "metadata.json", "assets/main.js", "about.html",
                                "guide/index.html", "a b.txt", "settings/index.html"}) {
    table.push_back({path, "text/plain", 0, kNoBody, 0});
  }
  return table;
}

// A request may match a path exactly, with .html added, or with /index.html added; when none fits,
// the shell answers, so that addresses known only to the page's own script still load it. For
// example, /guide has neither an exact entry nor guide.html and ends at guide/index.html, while
// /history/x matches nothing and gets index.html.
TEST(AssetLookup, EveryPathFindsItsAssetOrFallsBackToTheShell) {
  const auto table = fixture_table();
  const AssetServer server(table, "policy");
  const std::pair<const char*, const char*> cases[] = {
      {"/", "index.html"},
      {"", "index.html"},
      {"/index.html", "index.html"},
      {"/metadata.json", "metadata.json"},
      {"/assets/main.js", "assets/main.js"},
      {"/assets/main.js/", "assets/main.js"},  // one trailing slash is removed
      {"/about", "about.html"},
      {"/about/", "about.html"},
      {"/guide", "guide/index.html"},
      {"/guide/", "guide/index.html"},
      {"/settings", "settings/index.html"},
      {"/a%20b.txt", "a b.txt"},
      {"/history/x", "index.html"},
      {"/assets/missing.js", "index.html"},
      {"/..%2Fetc%2Fpasswd", "index.html"},
      {"/%zz", "index.html"},
      {"//index.html", "index.html"},
  };
  for (const auto& [request, expected] : cases) {
    const EmbeddedAsset* hit = server.lookup(request);
    // Stops the test here, since the next line reads through the pointer.
    ASSERT_NE(hit, nullptr) << request;
    EXPECT_EQ(hit->path, expected) << request;
  }
}

// Only a percent sign followed by two hex digits is decoded: %41%62 becomes the bytes 0x41 and
// 0x62, "Ab". A cut-off or non-hex escape stays as it was written, so decoding has no failure
// case.
TEST(AssetLookup, PercentDecodingKeepsMalformedEscapes) {
  const std::pair<const char*, const char*> cases[] = {
      {"a%20b", "a b"}, {"%41%62", "Ab"}, {"%", "%"}, {"%4", "%4"}, {"%g0", "%g0"}, {"x%2", "x%2"},
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(percent_decode(in), out) << in;
}

// The shell is itself looked up in the table, so a table without index.html has nothing to fall
// back to, and both lookup and serve answer empty.
TEST(AssetLookup, NoShellMeansNoAnswer) {
  const std::vector<EmbeddedAsset> table = {{"assets/main.js", "text/javascript", 0, kNoBody, 0}};
  const AssetServer server(table, "policy");
  EXPECT_EQ(server.lookup("/anything"), nullptr);
  EXPECT_FALSE(server.serve("/anything").has_value());
}

TEST(EmbeddedAssets, EveryRecordDecompressesToItsSize) {
  // Without this, an empty table would let the loop pass with nothing checked.
  ASSERT_FALSE(embedded_assets().empty());
  for (const auto& asset : embedded_assets()) {
    auto body = decompress_asset(asset);
    ASSERT_TRUE(body.has_value()) << asset.path;
    EXPECT_EQ(body->size(), asset.raw_size) << asset.path;
  }
}

TEST(EmbeddedAssets, CorruptBodiesAreNotServed) {
  const unsigned char garbage[] = {0xff, 0x00, 0x13, 0x37};
  EXPECT_FALSE(decompress_asset({"x", "text/plain", 10, garbage, sizeof garbage}).has_value());
  // A stream that decodes to fewer bytes than recorded is refused too.
  const auto& shell = *std::find_if(embedded_assets().begin(), embedded_assets().end(),
                                    [](const auto& a) { return a.path == "index.html"; });
  // Only the recorded size differs from the real shell, so the stream still decodes and the size
  // comparison alone must refuse it. The table must contain index.html, because the search result
  // is used directly.
  EmbeddedAsset longer = shell;
  longer.raw_size += 1;
  EXPECT_FALSE(decompress_asset(longer).has_value());
}

TEST(AssetServer, HtmlCarriesThePolicyAndOtherTypesDoNot) {
  const AppContext context = build_app_context(embedded_assets());
  // The requested path is not an asset, which shows that the policy follows the type of the asset
  // served and not the address asked for.
  auto shell = context.assets.serve("/history/x");
  ASSERT_TRUE(shell.has_value());
  EXPECT_EQ(shell->path, "index.html");
  EXPECT_EQ(shell->content_type, "text/html");
  EXPECT_EQ(shell->content_security_policy, content_security_policy());
  EXPECT_NE(shell->body.find("<div id=\"root\"></div>"), std::string::npos);

  auto metadata = context.assets.serve("/metadata.json");
  ASSERT_TRUE(metadata.has_value());
  EXPECT_EQ(metadata->content_type, "application/json");
  EXPECT_FALSE(metadata->content_security_policy.has_value());
  // Compared as parsed JSON, so spacing and key order in the file do not matter.
  EXPECT_EQ(nlohmann::json::parse(metadata->body),
            (nlohmann::json{{"formatVersion", 0}, {"files", nlohmann::json::array()}}));

  // Script names are taken from the table instead of being written here, so the check holds when
  // the web build names its files differently.
  for (const auto& asset : embedded_assets()) {
    if (asset.path.ends_with(".js")) {
      std::string request(1, '/');
      request.append(asset.path);
      auto script = context.assets.serve(request);
      ASSERT_TRUE(script.has_value());
      EXPECT_EQ(script->content_type, "text/javascript");
      EXPECT_FALSE(script->content_security_policy.has_value());
    }
  }
}

TEST(PageShell, DeclaresItsLanguageViewportStylesAndDeferredScript) {
  const AppContext context = build_app_context(embedded_assets());
  const std::string html = context.assets.serve("/")->body;
  // These are plain text searches in the served page, so quoting, spacing and attribute order
  // count: an equivalent tag written another way fails.
  for (const char* part : {
           "<html lang=\"es-MX\">",
           "<meta charset=\"UTF-8\" />",
           "content=\"width=device-width, initial-scale=1, shrink-to-fit=no\"",
           "<title>Velandro</title>",
           "<div id=\"root\"></div>",
           "<noscript>",
           "<script type=\"module\"",
           "overflow:hidden",
       })
    EXPECT_NE(html.find(part), std::string::npos) << part;
  // Each sheet needs both links, one to fetch it early and one to apply it, with the attributes in
  // exactly this order.
  for (const char* sheet : {"/styles/global.css", "/styles/base.css", "/styles/ride-console.css"}) {
    EXPECT_NE(html.find(std::string("rel=\"preload\" as=\"style\" href=\"") + sheet + "\""),
              std::string::npos)
        << sheet;
    EXPECT_NE(html.find(std::string("rel=\"stylesheet\" href=\"") + sheet + "\""),
              std::string::npos)
        << sheet;
    EXPECT_TRUE(context.assets.serve(sheet).has_value());
  }
}

TEST(ContentSecurityPolicy, DirectivesAsWrittenAndInOrder) {
  const std::pair<const char*, const char*> expected[] = {
      {"default-src", "'self'"},
      {"script-src", "'self'"},
      {"style-src", "'self' 'unsafe-inline'"},
      {"font-src", "'self' data:"},
      {"img-src", "'self' asset: data: blob:"},
      {"connect-src", "'self'"},
      {"media-src", "'self' data: blob:"},
      {"worker-src", "'self' blob:"},
      {"frame-src", "'none'"},
      {"base-uri", "'none'"},
      {"form-action", "'none'"},
      {"object-src", "'none'"},
  };
  const auto directives = csp_directives();
  // The loop indexes both lists together, so equal lengths must be settled first.
  ASSERT_EQ(directives.size(), std::size(expected));
  std::string joined;
  for (std::size_t i = 0; i < directives.size(); ++i) {
    EXPECT_EQ(directives[i].name, expected[i].first);
    EXPECT_EQ(directives[i].sources, expected[i].second) << expected[i].first;
    // The separator goes before each directive except the first, so the text begins "default-src
    // 'self'; script-src 'self'" and has no semicolon at the end.
    joined += (i ? "; " : "") + std::string(expected[i].first) + " " + expected[i].second;
  }
  EXPECT_EQ(content_security_policy(), joined);
  // No hash or nonce may reach style-src: it would switch off 'unsafe-inline'.
  EXPECT_EQ(content_security_policy().find("nonce-"), std::string::npos);
  EXPECT_EQ(content_security_policy().find("sha256-"), std::string::npos);
}

// The first group compares the built-in identity with the file as it is now, which catches a
// binary built from older values. The literals after it catch a change to the file itself, so a
// new version number has to be entered here too.
TEST(AppContext, IdentityComesFromTheContextFileTheWebBuildReads) {
  std::ifstream file(std::string(VELANDRO_SOURCE_DIR) + "/apps/desktop/context.json");
  const auto json = nlohmann::json::parse(file);
  const Identity& identity = app_identity();
  EXPECT_EQ(identity.product_name, json["productName"].get<std::string>());
  EXPECT_EQ(identity.version, json["version"].get<std::string>());
  EXPECT_EQ(identity.identifier, json["identifier"].get<std::string>());
  EXPECT_EQ(identity.package_name, json["packageName"].get<std::string>());
  EXPECT_EQ(identity.description, json["description"].get<std::string>());
  EXPECT_EQ(identity.product_name, "Velandro");
  EXPECT_EQ(identity.version, "1.15.1");
  EXPECT_EQ(identity.identifier, "com.velandro.desktop");
}

TEST(AppContext, HoldsExactlyTheMainWindowDefinition) {
  const AppContext context = build_app_context(embedded_assets());
  // Must hold before front() is called, which is undefined on an empty list.
  ASSERT_EQ(context.windows.size(), 1u);
  const WindowDefinition& main = context.windows.front();
  EXPECT_EQ(main.label, "main");
  EXPECT_EQ(main.title, "Velandro");
  EXPECT_EQ(main.start_page, "index.html");
  // Width and height are compared as pairs, and the minimum size likewise. The run test of the
  // real app expects the same 1280 by 840 and 860 by 620 from the window system, so the two tests
  // change together.
  EXPECT_EQ(std::make_pair(main.width, main.height), std::make_pair(1280, 840));
  EXPECT_EQ(std::make_pair(main.min_width, main.min_height), std::make_pair(860, 620));
  EXPECT_TRUE(main.centred);
  EXPECT_FALSE(main.file_drop);
  EXPECT_EQ(main.background, "#F4F7F8");
  EXPECT_FALSE(main.background_throttling);
  EXPECT_FALSE(main.create_automatically);
}

}  // namespace
}  // namespace velandro
