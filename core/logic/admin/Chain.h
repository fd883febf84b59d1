#pragma once
// What the branch editor "添加分店" / "修改分店" (core/ui/TF_C_Chain.h) checks and writes, and
// the branch list's delete. The writes are the server's typed methods, which check the
// operator's right, the number and the name again.

#include <QString>

namespace ChainText {
inline const QString AddCaption = QStringLiteral("添加分店");
inline const QString EditCaption = QStringLiteral("修改分店");
inline const QString EmptyNumber = QStringLiteral("分店编号不能为空，请重新输入！");
inline const QString EmptyName = QStringLiteral("分店名称不能为空，请重新输入！");
inline const QString NumberUsed = QStringLiteral("分店编号已经存在，请重新输入！");
}

struct ChainEntry
{
    QString id;        // branch number
    QString name;
    QString tel = {};
    QString address = {};
    ChainEntry trimmed() const;
};

// The checks before anything is written: the number first, then the name.
struct ChainCheck
{
    enum class Field { None, Number, Name };
    Field focus = Field::None;   // None: the entry may be written
    QString message;
};
ChainCheck CheckChainEntry(const ChainEntry &entry);

QString ChainExistsQuery(const QString &id);

// 保存 after the checks: a new branch's number must not be taken yet (adding), an edited
// branch is updated by its number. Every refusal has shown its message.
enum class ChainSave {
    Written,      // the branch was written
    NotWritten,   // the server refused the write; the list is reloaded all the same
    NumberUsed,   // a branch with that number exists: back to the number field
    NotChecked,   // the number could not be looked up: the editor stays as it is
};
// The values go trimmed; an edited branch is keyed by its number, which stays.
ChainSave SaveChain(const ChainEntry &entry, bool adding);

// Deletes the branch numbered `id`; refused (and shown) while an operator or a bill names it.
bool DeleteChain(const QString &id);
