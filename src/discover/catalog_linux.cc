/*
 * Binds PlatformCatalog to the Linux set; a program links one such definition.
 */
#include "discover/catalog.h"

namespace nuvra {

const CatalogSet& PlatformCatalog() { return kLinuxCatalogSet; }

}  // namespace nuvra
