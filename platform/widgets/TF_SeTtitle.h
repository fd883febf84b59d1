#pragma once
// The column chooser "设置显示列": one check per grid column, checked when shown.
// "保存" closes with OK, "退出" and Esc with Cancel.

#include <QDialog>
#include <QList>
#include <QStringList>

namespace Ui { class TF_SeTtitle; }
class QListWidget;
class QPushButton;

class TF_SeTtitle : public QDialog
{
    Q_OBJECT
public:
    explicit TF_SeTtitle(QWidget *parent = nullptr);
    ~TF_SeTtitle() override;

    void addColumn(const QString &title, bool checked);
    int columnCount() const;
    bool isChecked(int i) const;
    void setChecked(int i, bool checked);

    QListWidget *checkList() const;
    QPushButton *saveButton() const;
    QPushButton *exitButton() const;

private:
    Ui::TF_SeTtitle *ui;
};
