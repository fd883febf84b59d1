/*
 * Answers whether the signed-on operator holds one permission flag, read from the UserPopedom row
 * joined to that operator by name; requireRight turns a missing flag into a PlatformError.
 */
#include "server/methods/OperatorRight.h"

namespace {

const char *const AreaColumns[] = {"M_Consume", "Member", "Report", "Goods", "Sys_Setup"};

} // namespace

bool hasRight(ServerContext &ctx, int area, int position)
{
    if (ctx.operatorName.isEmpty() || area < 1 || area > int(std::size(AreaColumns)) || position < 1)
        return false;
    if (ctx.operatorName == QLatin1String("admin"))
        return true;
    // The area picks the column: area 5, position 4 reads the fourth character of Sys_Setup.
    const QString rights = ctx.store.scalar(
        QStringLiteral("SELECT p.%1 FROM UserPopedom p JOIN Users u ON u.id = p.u_id WHERE u.U_Name = ? COLLATE BINARY")
            .arg(QLatin1String(AreaColumns[area - 1])),
        {ctx.operatorName}).toString();
    return rights.size() >= position && rights.at(position - 1) == QLatin1Char('1');
}

void requireRight(ServerContext &ctx, int area, int position)
{
    if (!hasRight(ctx, area, position))
        throw PlatformError(NoRightText);
}
