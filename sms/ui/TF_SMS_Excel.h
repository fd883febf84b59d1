#pragma once
// TF_SMS_Excel ("导入手机号"): the numbers of one column of a workbook's first sheet, read by
// the installed workbook reader (sms/logic/BulkSms.h). OK hands over the memo's text.

#include <QDialog>
#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class QPlainTextEdit;
class QSpinBox;

namespace Ui {
class TF_SMS_Excel;
}

class TF_SMS_Excel : public QDialog
{
    Q_OBJECT
public:
    explicit TF_SMS_Excel(QWidget *parent = nullptr);
    ~TF_SMS_Excel() override;

    QPlainTextEdit *Memo1() const;
    QSpinBox *SpinEdit1() const;   // the column, from 1; 0 reads nothing
    QString numbers() const;

public slots:
    void Button1Click();   // 选择文件
    bool loadFile(const QString &path);

private:
    void readColumn();
    std::unique_ptr<Ui::TF_SMS_Excel> ui;
    QList<QStringList> m_rows;
};

// The import: says so and returns false when no workbook reader is installed; otherwise
// the window, true on OK with its numbers.
bool RunExcelImport(QWidget *parent, QString &numbers);
