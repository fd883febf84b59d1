// The daily member update run by every till at start.

#include "server/Methods.h"

void registerSessionMethods(MethodTable &) {}
