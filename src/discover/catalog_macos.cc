/*
 * Binds PlatformCatalog to the macOS set; a program links one such definition.
 */
#include "discover/catalog.h"

namespace nuvra {

const CatalogSet& PlatformCatalog() { return kMacCatalogSet; }

}  // namespace nuvra
