// Typed methods that clear and upgrade the database.
#include "server/Methods.h"

void registerMaintenanceMethods(MethodTable &)
{
}
