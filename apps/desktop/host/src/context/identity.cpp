/*
 * Fills one shared Identity from the build constants on the first call and returns the same object
 * afterwards.
 */
#include "context/identity.hpp"

#include "build_settings.hpp"

namespace velandro {

const Identity& app_identity() {
  static const Identity identity{build::kProductName, build::kVersion, build::kIdentifier,
                                 build::kPackageName, build::kDescription};
  return identity;
}

}  // namespace velandro
