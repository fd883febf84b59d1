// Typed methods that keep the operators and their permissions.
#include "server/Methods.h"

void registerOperatorMethods(MethodTable &)
{
}
