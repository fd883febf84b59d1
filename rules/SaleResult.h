#pragma once
// The results of the bill saves (SaveConsume, SaveReturn and the calls that answer alike) and
// what the till says for each: one list, so that the server's numbers and the till's texts
// cannot drift apart.

#include <QString>

namespace SaleResult {

inline QString text(int result)
{
    switch (result) {
    case -1: return QStringLiteral("请先登录操作员！");
    case -2: return QStringLiteral("会员卡号不存在");
    case -3: return QStringLiteral("该会员已经被禁用，请选择其它会员");
    case -4: return QStringLiteral("卡内金额不足");
    case -5: return QStringLiteral("会员剩余积分不够本次消费");
    case -6: return QStringLiteral("销售数量大于库存量，不能销售！");
    case -7: return QStringLiteral("该挂单已结帐");
    case -8: return QStringLiteral("单据金额不正确");
    case -9: return QStringLiteral("商品明细不正确");
    case -10: return QStringLiteral("商品不存在");
    case -11: return QStringLiteral("单据内容超过长度");
    case -12: return QStringLiteral("服务器保存单据失败");
    case -13: return QStringLiteral("您没有此项操作权限！");
    case -14: return QStringLiteral("超过商品的限购数量");
    case -15: return QStringLiteral("会员等级不存在");
    default: return QString();
    }
}

} // namespace SaleResult
