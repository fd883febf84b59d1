#pragma once
// TF_SMS_Txt ("导入手机号"): numbers from a text file, the chosen separator turned into line
// breaks. OK hands over the memo's text.

#include <QDialog>
#include <QString>

#include <memory>

class QLineEdit;
class QPlainTextEdit;
class QRadioButton;

namespace Ui {
class TF_SMS_Txt;
}

class TF_SMS_Txt : public QDialog
{
    Q_OBJECT
public:
    explicit TF_SMS_Txt(QWidget *parent = nullptr);
    ~TF_SMS_Txt() override;

    QPlainTextEdit *Memo1() const;
    QLineEdit *Edit1() const;                 // the other separator
    QRadioButton *separator(int i) const;     // 0 回车, 1 逗号, 2 分号, 3 空格, 4 其它
    QString numbers() const;                  // the memo's trimmed text

public slots:
    void Button1Click();   // 选择文件
    // Loads a file as 选择文件 does after the dialog; false (and said) when unreadable.
    bool loadFile(const QString &path);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void applySeparator();
    std::unique_ptr<Ui::TF_SMS_Txt> ui;
    QString m_source;
};
