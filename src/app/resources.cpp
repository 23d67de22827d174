#include "resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE has to be used outside every namespace.
static void registerRamkorResources()
{
    Q_INIT_RESOURCE(ramkor);
}

namespace ramkor {

void ensureResources()
{
    static const bool registered = (registerRamkorResources(), true);
    (void)registered;
}

} // namespace ramkor
