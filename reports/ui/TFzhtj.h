#pragma once
// TFzhtj ("综合统计"): the business of a period on one page, for one operator or all of
// them, printed through the shift handover's template, and the owner's SMS with three of its
// figures. The figures and their texts come from Comprehensive (reports/logic). A fixed
// dialog with no grid, so it is not one of the maximised report windows.

#include "reports/logic/Comprehensive.h"

#include <QDialog>

#include <memory>

class QComboBox;
class QLabel;
struct PeriodPickers;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QWidget;

namespace Ui {
class TFzhtj;
class TF_yybb_sms;
}

class TFzhtj : public QDialog
{
    Q_OBJECT

public:
    // Without `showCost` the stock's cost reads "0.00元".
    explicit TFzhtj(QWidget *parent = nullptr, bool showCost = true);
    ~TFzhtj() override;

    QDateTime periodStart() const;
    QDateTime periodEnd() const;
    void setPeriod(const QDateTime &from, const QDateTime &to);
    QComboBox *ComboBox1() const;
    QLineEdit *Edit1() const;
    QWidget *Panel3() const;
    QMenu *presetMenu() const { return m_presets; }
    // The value label of a figure, by its template name (XFDS, KCZS, ...).
    QLabel *value(const QString &key) const;
    QPushButton *Button(int n) const;   // 1 查询, 2 打印, 3 退出, 4 给老板发短信, 5 设置电话
    QToolButton *SaveButton() const;    // the phone panel's save
    QToolButton *CloseButton() const;   // the phone panel's close

public slots:
    void Button1Click();   // 查询
    void Button2Click();   // 打印
    void Button4Click();   // 给老板发短信
    void Button5Click();   // 设置电话
    void savePhone();

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    PeriodPickers period() const;
    void showTexts();

    std::unique_ptr<Ui::TFzhtj> ui;
    QMenu *m_presets = nullptr;
    bool m_showCost;
    BusinessFigures m_figures;
    ShiftHandover::Labels m_labels;
};

// TF_yybb_sms ("发送短信"): the owner's message and numbers; "发送" sends and logs it, then
// closes the dialog.
class TF_yybb_sms : public QDialog
{
    Q_OBJECT

public:
    TF_yybb_sms(const QString &message, const QString &numbers, QWidget *parent = nullptr);
    ~TF_yybb_sms() override;

public slots:
    void Button1Click();   // 发送

private:
    std::unique_ptr<Ui::TF_yybb_sms> ui;
};
