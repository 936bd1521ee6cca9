#include "discover/catalog.h"

namespace nuvra {

const catalogSet& PlatformCatalog() { return kLinuxCatalogSet; }

}  // namespace nuvra
