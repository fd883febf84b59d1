#pragma once
// The member import: member rows of a workbook made from the system's member template
// (first sheet "Member", headings in row 1; card number, name, sex, birthday, points,
// balance, a column not read, uses, phone, address, document number, remark), each saved
// through Update_Member_PC as the member editor saves a new member, with one log line per
// row. Rows stored before a failing or cancelled one stay stored.

#include "core/logic/util/RowImport.h"
#include "members/logic/MemberRecord.h"

#include <QHash>

namespace MemberImportText {
inline const QString Caption = QStringLiteral("导入会员信息");
inline const QString SheetName = QStringLiteral("Member");
inline const QString OpenFailed = QStringLiteral("打开EXCEL失败,错误信息:");
inline const QString NotOurs = QStringLiteral("打开失败，该文件不是本系统的Excel文件");
inline const QString Opened = QStringLiteral("打开成功，请点“下一步”开始导入会员");
inline const QString Start = QStringLiteral("开始导入数据");
inline const QString Cancelled = QStringLiteral("导入已取消，其余的会员没有导入");
inline const QString TemplateName = QStringLiteral("会员导入模板.xlsx");
inline const QString TemplateCard = QStringLiteral("A00001");   // the example row's card number
}

// The card types every imported member gets; '' for "不使用".
struct ImportCardTypes
{
    QString rebate, bank, degree;
};

ImportWorkbook OpenMemberWorkbook(const QString &path);

// The member template the import wants: sheet "Member", the twelve headings in row 1 and one
// example row (the import's "保存Excel模板" writes it).
ImportTemplate MemberImportTemplate();

// The member of one row with the import's fixed values (solar birthday, no password, no
// expiry, not raised automatically, usable); false with the reason when a cell cannot be
// read (a points, balance or uses cell that is no number) or the member would not pass the
// editor's checks. A birthday cell that is no date leaves the member without a birthday and
// says so in *note. Card numbers are taken as the cell shows them, leading zeros included.
bool ImportedMember(const QStringList &cells, const ImportCardTypes &types, MemberForm &member, QString &failure,
                    QString *note = nullptr);

class MemberImport : public RowImport
{
public:
    MemberImport(QList<QStringList> rows, ImportCardTypes types, QString czy, QString chain);

private:
    QString send(const QStringList &cells, qsizetype index) override;
    ImportCardTypes m_types;
    QString m_czy, m_chain;
    QHash<QString, qsizetype> m_seen;   // card numbers of the file (any case) and the row first holding each
};
