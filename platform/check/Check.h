#pragma once
// Checks of what must hold for the shop's data to stay sound: a store write inside its
// transaction, a lookup in a table that cannot miss, a packet read within its bytes, an
// amount within the money type's range. Unlike Q_ASSERT they stay in every build: going on
// past a broken one would write wrong figures or read past a buffer, so the program stops
// there, naming the file, the line and the condition in Qt's message log (stderr). Bad input
// is never checked this way: it gets its own message and changes nothing.
//   QZ_CHECK(row < rows);
//   QZ_CHECK_X(it != table.end(), name);   // with what was looked for (const char * or QString)

#include <QString>

namespace Check {
[[noreturn]] void failed(const char *file, int line, const char *condition, const char *detail = nullptr) noexcept;
[[noreturn]] void failed(const char *file, int line, const char *condition, const QString &detail) noexcept;
// Throws std::overflow_error naming the file, the line and the condition.
[[noreturn]] void outOfRange(const char *file, int line, const char *condition);
}

#define QZ_CHECK(condition)                                          \
    do {                                                             \
        if (!(condition)) [[unlikely]]                               \
            ::Check::failed(__FILE__, __LINE__, #condition);         \
    } while (false)

#define QZ_CHECK_X(condition, detail)                                \
    do {                                                             \
        if (!(condition)) [[unlikely]]                               \
            ::Check::failed(__FILE__, __LINE__, #condition, detail); \
    } while (false)

// For the money type's range: the figure that would leave it ends the operation that makes it
// (a bill refused, its transaction rolled back) rather than the whole program, since a peer's
// figures can reach it before every bound is checked.
#define QZ_CHECK_RANGE(condition)                                    \
    do {                                                             \
        if (!(condition)) [[unlikely]]                               \
            ::Check::outOfRange(__FILE__, __LINE__, #condition);     \
    } while (false)
