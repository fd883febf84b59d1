#pragma once
// TF_M_Query ("高级查询"): the operator ticks conditions on members; "查询" joins them onto
// the opener's base query and loads the answer into the opener's dataset, so the opener's
// grid shows it. A query that fails keeps the dialog open with its message and leaves the
// dataset as it was; "退出" and Esc close without touching it.

#include "members/logic/MemberQuery.h"

#include <QDialog>
#include <QList>
#include <QStringList>

#include <memory>

class QCheckBox;
class TClientDataSet;

namespace Ui {
class TF_M_Query;
}

class TF_M_Query : public QDialog
{
    Q_OBJECT

public:
    TF_M_Query(TClientDataSet &CDS, const QString &T_SQL_Str, QWidget *parent = nullptr);
    ~TF_M_Query() override;

    // The statement of the last query that loaded its answer; empty before one.
    QString composedSql() const { return m_sql; }
    // The conditions as the dialog shows them now.
    MemberQueryConditions conditions() const;

public slots:
    void Button1Click();   // 查询

private:
    void tie(QCheckBox *tick, QList<QWidget *> inputs, bool focusFirst = true);

    std::unique_ptr<Ui::TF_M_Query> ui;
    TClientDataSet &CDS;
    QString T_SQL_Str;
    QStringList FD_ID;   // branch ids, in the order of the branch list
    QString m_sql;
};
