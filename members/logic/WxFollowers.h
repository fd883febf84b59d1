#pragma once
// The followers of the shop's WeChat official account, imported so that the member editor can
// find a member's follower by nickname: the program does not talk to WeChat, the shop exports
// the followers from its account and imports the file here. A file is a text file (one
// follower a line: OpenID, nickname and, when there is one, the address, separated by tabs
// or commas; UTF-8 or GBK) or a workbook with those columns on its first sheet. A first row
// whose first cell says "OpenID" is a heading.

#include <QList>
#include <QString>

struct WxFollower
{
    QString openId, nickName, address;
};

struct WxFollowerFile
{
    bool ok = false;
    QString error;               // why nothing can be imported (!ok)
    QList<WxFollower> followers;
};

WxFollowerFile ReadWxFollowers(const QString &path);

// The packet Import_WxUser takes: OpenID, NickName, Address.
QByteArray WxFollowersPacket(const QList<WxFollower> &followers);

namespace WxFollowerText {
inline const QString MenuItem = QStringLiteral("导入微信关注者");
inline const QString FileFilter = QStringLiteral("微信关注者 (*.txt *.csv *.xls *.xlsx)");
QString done(qsizetype count);
}
