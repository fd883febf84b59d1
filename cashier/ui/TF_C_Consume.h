#pragma once
// TF_C_Consume ("会员消费" / "会员退货"): one bill of one member put together and settled.
// Goods are searched and added as lines (the picker when a search finds several), lines
// are changed (TF_C_Modify) and deleted, the total and the points follow every change, and
// "收费确定(F5)" checks out with the chosen pay radio or hangs the bill. The member comes
// from the SaleOpening the cashier frame hands over. What the dialog decides lives in
// SaleBill (cashier/logic).

#include "cashier/logic/SaleBill.h"
#include "cashier/logic/SaleOpening.h"

#include "platform/dataset/ClientDataSet.h"

#include <QDialog>

#include <memory>

class HouseGrid;
class QAbstractButton;
class QButtonGroup;
class QCheckBox;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QRadioButton;
class QTabWidget;

namespace Ui {
class TF_C_Consume;
}

class TF_C_Consume : public QDialog
{
    Q_OBJECT

public:
    // Throws DataSetError when the lines of a taken hung bill do not fit the line fields.
    explicit TF_C_Consume(const SaleOpening &opening, QWidget *parent = nullptr);
    ~TF_C_Consume() override;

    SaleBill &bill() { return *m_bill; }
    TClientDataSet &goods() { return m_spxx; }   // CDS_Spxx, the search result

    QLabel *Label(int n) const;                  // Label1 .. Label19
    QLineEdit *Edit1() const;                    // goods search
    QLineEdit *Edit2() const;                    // remark
    QPushButton *Button(int n) const;            // 1 查询, 2 修改, 3 删除, 4 收费确定, 5 关闭返回, 6 确定, 7 取消
    QTabWidget *PageControl1() const;
    HouseGrid *DBGridEh1() const;                // ordinary lines
    HouseGrid *DBGridEh2() const;                // timed lines
    HouseGrid *DBGridEh3() const;                // goods picker
    QFrame *Panel1() const;                      // goods picker panel
    QDoubleSpinBox *dxCurrencyEdit1() const;     // total
    QDoubleSpinBox *dxCurrencyEdit2() const;     // points rate
    QDoubleSpinBox *dxCurrencyEdit3() const;     // quantity
    QRadioButton *radio(PayChoice choice) const;
    QCheckBox *CheckBox1() const;                // 保存后打印小票
    QMenu *popupMenu() const;                    // 修改 / 删除 of both line grids

public slots:
    void Button1Click();   // 查询
    void Button2Click();   // 修改
    void Button3Click();   // 删除
    void Button4Click();   // 收费确定(F5)
    void Button5Click();   // 关闭返回(F4)
    void Button6Click();   // picker 确定
    void Button7Click();   // picker 取消

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void done(int r) override;

private:
    bool formKey(int key);
    void addCurrentGoods(bool fromPicker);
    void showPicker(bool on);
    void linesChanged();
    void pointsChanged();
    void syncRadios();
    void applyFocus(SaleFocus focus);
    void closeDisplay();
    bool timedPage() const;

    std::unique_ptr<Ui::TF_C_Consume> ui;
    std::shared_ptr<PoleDisplay> m_display;
    std::unique_ptr<SaleBill> m_bill;
    TClientDataSet m_spxx;
    QButtonGroup *m_payGroup = nullptr;
    QMenu *m_popup = nullptr;
    QMetaObject::Connection m_focusWatch;
    bool m_receiptsOn = false;
    bool m_settingTotal = false;
    bool m_displayClosed = false;
};

// Opens the sale dialog for the member of `opening` (sale, return or a taken hung bill) and
// runs it modally; true when a bill was saved or hung.
bool runSaleDialog(QWidget *parent, const SaleOpening &opening);
