#include "discover/catalog.h"

namespace nuvra {

const catalogSet& PlatformCatalog() { return kMacCatalogSet; }

}  // namespace nuvra
