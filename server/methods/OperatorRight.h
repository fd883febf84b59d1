#pragma once
// The signed-on operator's rights on the server: the five permission strings of UserPopedom
// (one '0'/'1' character per flag, in the order of the operator dialog's tree), as the till's
// HasPopedom reads them. The operator "admin" holds every flag.

#include "server/methods/Methods.h"

namespace RightArea {
constexpr int M_Consume = 1;   // "会员消费"
constexpr int Member = 2;      // "会员管理"
constexpr int Report = 3;      // "统计报表"
constexpr int Goods = 4;       // "商品管理"
constexpr int Sys_Setup = 5;   // "系统设置"
}

// The till's no-permission notice.
inline const QString NoRightText = QStringLiteral("您没有权限操作该功能！");

// True when the operator signed on on this connection holds flag `position` (from 1) of
// `area`. No sign-on, an area or position outside the strings, or a string too short for the
// position (an operator without a UserPopedom row has none) is no right.
bool hasRight(ServerContext &ctx, int area, int position);
// Throws PlatformError with NoRightText when the operator does not hold the flag.
void requireRight(ServerContext &ctx, int area, int position);
