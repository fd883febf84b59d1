#pragma once
// The member picker's live search and the member password check. The picker narrows the
// cashier's matches as the cashier types; the password of a member is checked by the
// server, which alone keeps it.

#include <QString>

namespace MemberText {
inline const QString WrongPassword = QStringLiteral("密码不正确，请重新输入！");
inline const QString PasswordTitle = QStringLiteral("请输入会员密码");
inline const QString RowCount = QStringLiteral("记录数：");
}

// The base member query completed by the picker's search: members whose card number, name,
// shorthand, phone or document number contain the text as typed; every member (disabled
// ones included) when the text, trimmed, is empty.
QString PickerSearchSQL(const QString &sqlMember, const QString &text);

enum class PassCheck {
    Match,    // the entry is the member's password
    Wrong,    // it is not (nothing shown: the prompt says so)
    Failed,   // no answer, or the server refused (the gateway's message has been shown)
};
// Asks the server whether `entry` (trimmed) is the password of member M_id. The server
// answers a wrong entry only after a pause, so that passwords cannot be tried quickly.
PassCheck VerifyMemberPass(const QString &M_id, const QString &entry);
