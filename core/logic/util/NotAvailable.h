#pragma once
// Said by every button, menu item and key whose window is still to come: "该功能尚未开放！"
// (caption "系统信息", information icon).

#include <QString>

namespace PendingText {
inline const QString NotAvailable = QStringLiteral("该功能尚未开放！");
}

void NotAvailableYet();
