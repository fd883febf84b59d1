#pragma once
// TFckrz ("查看日志"): the operation log between two dates, filtered by its text, newest
// first; 清空 deletes the whole log (permission Sys_Setup 6) through the server's method for
// it. The list stays empty until 查询.

#include "platform/dataset/ClientDataSet.h"

#include <QDateTime>
#include <QDialog>
#include <QString>

#include <memory>

class HouseGrid;
class QDateEdit;
class QLineEdit;

namespace Ui {
class TFckrz;
}

namespace LogText {
inline const QString ClearQuestion = QStringLiteral("将删除所有日志，删除后不可恢复，确认删除吗？");
inline const QString Cleared = QStringLiteral("日志删除成功！");
}

// --- the window's logic ---

// A bound of the range as the log's times are written: "yyyy-mm-dd" with " hh:mm:ss" after
// it unless the time is midnight. A to-bound at midnight means the whole of that day and
// becomes "yyyy-mm-dd 23:59:59".
QString LogFromText(const QDateTime &from);
QString LogToText(const QDateTime &to);
// The rows between the two bounds whose content holds the trimmed text, newest first.
QString LogQuery(const QDateTime &from, const QDateTime &to, const QString &text);
// Empties the log on the server (which keeps the row saying who did); a refusal has been shown.
bool ClearLog();

// --- the window ---

class TFckrz : public QDialog
{
    Q_OBJECT

public:
    explicit TFckrz(QWidget *parent = nullptr);
    ~TFckrz() override;

    QDateEdit *DateTimePicker1() const;
    QDateEdit *DateTimePicker2() const;
    QLineEdit *Edit1() const;
    HouseGrid *DBGridEh1() const;
    TClientDataSet &log() { return m_log; }

public slots:
    void Button1Click();   // 查询
    void Button2Click();   // 清空
    void Button3Click();   // 退出

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::unique_ptr<Ui::TFckrz> ui;
    TClientDataSet m_log;
};
