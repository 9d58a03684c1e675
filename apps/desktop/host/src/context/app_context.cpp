/*
 * Gathers the compiled-in settings into one AppContext, giving the asset server its own copy of
 * the policy that the context also holds.
 */
#include "context/app_context.hpp"

#include "context/content_security_policy.hpp"

namespace velandro {

AppContext build_app_context(std::span<const EmbeddedAsset> assets) {
  return AppContext{app_identity(), app_window_definitions(), content_security_policy(),
                    AssetServer(assets, content_security_policy())};
}

}  // namespace velandro
