// Writes the shaped shop's file of the build: made under a new name and moved into place, so
// that a build stopped half way leaves no half-filled file for the tests.
#include "ShapedShop.h"

#include "server/methods/Password.h"
#include "server/store/Store.h"

#include <QCoreApplication>
#include <QFile>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_shaped_shop FILE\n");
        return 2;
    }
    const QString target = QString::fromLocal8Bit(argv[1]);
    const QString part = target + QStringLiteral(".part");
    for (const QString &f : {part, part + QStringLiteral("-wal"), part + QStringLiteral("-shm")})
        QFile::remove(f);
    try {
        Store s(part, Store::NewDatabase::Allowed);
        s.ensureSchema(Password::hash(QStringLiteral("x"), 1));
        ShapedShop::fill(s);
    } catch (const std::exception &e) {
        std::fprintf(stderr, "make_shaped_shop: %s\n", e.what());
        return 1;
    }
    QFile::remove(target);
    if (!QFile::rename(part, target)) {
        std::fprintf(stderr, "make_shaped_shop: cannot write %s\n", argv[1]);
        return 1;
    }
    return 0;
}
