#pragma once
// TF_OpenMember: the member picker. It shows the cashier's matches (the cashier's own member
// dataset, which its live search reloads) and closes with OK on the member chosen, which is
// then the dataset's current row.

#include <QDialog>

#include <memory>

class HouseGrid;
class QLabel;
class QLineEdit;
class QPushButton;
class TClientDataSet;

namespace Ui {
class TF_OpenMember;
}

class TF_OpenMember : public QDialog
{
    Q_OBJECT

public:
    explicit TF_OpenMember(TClientDataSet &members, QWidget *parent = nullptr);
    ~TF_OpenMember() override;

    // Without fuzzy search (or with inner card numbers) the picker offers no search of its own.
    void setSearchVisible(bool on);
    // Top edge at the bottom of `button`, horizontal centre on its left edge (screen coordinates).
    void placeUnder(const QWidget &button);

    HouseGrid *DBGridEh1() const;
    QLabel *Label1() const;
    QLineEdit *Edit1() const;
    QPushButton *Button1() const;   // 选择
    QPushButton *Button2() const;   // 退出

public slots:
    void Edit1Change(const QString &text);   // live search
    void Button1Click();                     // 选择: the current row, when there is one

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    int rows() const;

    std::unique_ptr<Ui::TF_OpenMember> ui;
    TClientDataSet &m_members;
};
