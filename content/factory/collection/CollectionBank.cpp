// Written by tools/factory-collection; do not edit.
#include "content/factory/CollectionTables.h"

namespace tembra::factoryCollection::generated
{
// The digest covers the descriptor and program tables.
const Bank bank = {parameters, 8262, overrides, 131671, programs, 440, 8270, false,
                   "423c59ce088e7363c66deacff888eeb5e9021c6e8a19fd2ff75de256ff7e1d1a", nullptr};
} // namespace tembra::factoryCollection::generated
