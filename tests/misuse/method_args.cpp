// Compiled, not run, by the MethodArgsMisuse cases of tests/CMakeLists.txt: a handler's
// view of its parameters lets it read them by name only. Without a MISUSE_ choice it is a
// handler as the server's are, and compiles.

#include "server/methods/Methods.h"

QCborValue handler(ServerContext &, MethodArgs<MethodList::SaveConsume> &p)
{
#if defined(MISUSE_position)
    return p[14];   // the cash, by its position
#elif defined(MISUSE_unknown_name)
    return arg<"Cash">(p);
#elif defined(MISUSE_answer_into_input)
    setArg<"Axj">(p, 0.0);
    return 0;
#else
    setArg<"Consume_id">(p, arg<"ACzy">(p));
    return arg<"Axj">(p) + arg<"FK_Djq">(p).toDouble();
#endif
}
