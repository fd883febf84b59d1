#pragma once
// A till signed on as "admin" on a shop as it starts: a new database, or one the server
// filled with its demo data (--demo-data). The parameter says which: true for the demo.

#include "admin_session.h"

class NewOrDemoShop : public AdminSession, public ::testing::WithParamInterface<bool>
{
public:
    static std::string shopName(const ::testing::TestParamInfo<bool> &info) { return info.param ? "Demo" : "New"; }

protected:
    NewOrDemoShop()
    {
        if (demo())
            server.setExtraArguments({QStringLiteral("--demo-data")});
    }
    static bool demo() { return GetParam(); }
};
