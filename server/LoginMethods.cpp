// The operator sign-on.

#include "server/Methods.h"

void registerLoginMethods(MethodTable &) {}
