#pragma once
// The five module pages of the main window. Each page is a frame embedded once in Form1;
// the main menu presses the module pages' buttons. A button whose window belongs to another
// subsystem asks for it by name (shell/Actions.h): it records the name and runs what that
// subsystem registered, or tells the user that the function is not available yet.

#include "shell/Actions.h"
#include "shell/CashierPage.h"

#include "rules/Rights.h"

#include <QList>
#include <QStringList>
#include <QWidget>

#include <optional>

class QLabel;
class QLineEdit;
class QPushButton;
class HouseGrid;

// A page with a centred panel of picture buttons and a picture in its bottom right corner.
class ModuleFrame : public QWidget
{
    Q_OBJECT
public:
    // captions: one per button, AdvShapeButton1 first; an empty caption is a hidden button.
    ModuleFrame(const QString &objectName, const QStringList &captions, QWidget *parent);

    // AdvShapeButton<n>, from 1; nullptr outside the page's buttons.
    QPushButton *button(int n) const;
    QWidget *centrePanel() const { return m_centre; }
    QLabel *cornerPicture() const { return m_corner; }

    // Seams met so far, in order.
    QStringList seamCalls() const { return m_seams; }

signals:
    void seamReached(const QString &name);

protected:
    void resizeEvent(QResizeEvent *event) override;
    // A window of another subsystem: records its name and runs its registered action.
    void seam(const QString &name);
    // Button n opens the window `name` of another subsystem after the permission test of
    // `flag` (none: no test).
    void pendingButton(int n, const QString &name, std::optional<Rights::Flag> flag = std::nullopt);

private:
    QWidget *m_centre;
    QLabel *m_corner;
    QList<QPushButton *> m_buttons;
    QStringList m_seams;
};

// The windows the members, goods and reports pages ask other subsystems for.
namespace PageSeam {
inline const QString Hygl = QStringLiteral("TFhygl");                        // member list
inline const QString MoneyRecord = QStringLiteral("TF_M_MoneyRecord");       // top-up records
inline const QString Remind = QStringLiteral("TF_M_Remind");                 // member reminders
inline const QString RConsume = QStringLiteral("TF_R_Consume");              // consumption statistics
// The same window from the members page, where another flag shows cost and profit.
inline const QString RConsumeMembers = QStringLiteral("TF_R_Consume/Fmember1");
inline const QString Spxx = QStringLiteral("TFspxx");                        // goods list
inline const QString Jh = QStringLiteral("TFjh");                            // purchase
inline const QString Th = QStringLiteral("TFth");                            // return to supplier
inline const QString SpChange = QStringLiteral("TFspChange");                // stock-change query
inline const QString RMember = QStringLiteral("TF_R_Member");                // member statistics
inline const QString RExchangeGoods = QStringLiteral("TF_R_ExchangeGoods");  // points-change ledger
inline const QString RStock = QStringLiteral("TF_R_Stock");                  // stock report
inline const QString RTrack = QStringLiteral("TF_R_Track");                  // tracking statistics
inline const QString RGoodsConsume = QStringLiteral("TF_R_GoodsConsume");    // goods-sales statistics
inline const QString Zhtj = QStringLiteral("TFzhtj");                        // comprehensive statistics
}

// Members page (Fmember1).
class TFmember : public ModuleFrame
{
    Q_OBJECT
public:
    explicit TFmember(QWidget *parent = nullptr);
};

// Goods page (Fspgl1).
class TFspgl : public ModuleFrame
{
    Q_OBJECT
public:
    explicit TFspgl(QWidget *parent = nullptr);
};

// Reports page (F_Report1).
class TF_Report : public ModuleFrame
{
    Q_OBJECT
public:
    explicit TF_Report(QWidget *parent = nullptr);
};

// Settings windows of other subsystems: the button asks for its window after its permission test.
namespace SetupSeam {
inline const QString Hyksz = QStringLiteral("TFhyksz");   // card types, button 1
inline const QString Jfsz = QStringLiteral("TFjfsz");     // points settings, button 8
}

// System settings page (Fxtsz1); buttons 6 and 10 are hidden. Each button opens its window
// modally after its permission test (Sys_Setup area): 1 card types (1), 2 operators (4),
// 3 operation log (5), 4 other settings (8), 5 branches (none), 7 own password (none),
// 8 points settings (9), 9 receipt printing (7).
class TFxtsz : public ModuleFrame
{
    Q_OBJECT
public:
    explicit TFxtsz(QWidget *parent = nullptr);
};

// What the placeholder cashier page's buttons ask for.
namespace CashierSeam {
inline const QString Search = QStringLiteral("Search");            // 查询
inline const QString AddMember = QStringLiteral("AddMember");      // 添加会员(F8)
inline const QString EditMember = QStringLiteral("EditMember");    // 修改会员(F9)
inline const QString WalkIn = QStringLiteral("WalkInSale");        // 无卡消费(F2)
inline const QString Sale = QStringLiteral("Sale");                // 添加消费(F4)
inline const QString Return = QStringLiteral("Return");            // 会员退货(F3)
inline const QString CountUse = QStringLiteral("CountUse");        // 计次消费(F5)
inline const QString TakeBill = QStringLiteral("TakeBill");        // 取单(F6)
}

// Cashier page (F_Consume1) while the cashier installs none of its own (the shell alone): the
// search bar, the member actions and the five history grids. Its hot keys press its
// buttons: F12 reads the IC card into the search box and searches when one was read, F8 F9
// F10 F2 F4 F3 F5 F6 the actions, Home kicks the cash drawer through the receipt printer,
// End searches the walk-in member.
class PendingCashierPage : public CashierPage
{
    Q_OBJECT
public:
    explicit PendingCashierPage(QWidget *parent = nullptr);

    bool cashierKey(int key) override;
    void findMember(const QString &cardNo) override;
    // Empties the panel and the search box (the member panel comes with the cashier).
    void ClearMember() override;
    // The five history grids dxDBGrid1 .. dxDBGrid5, whose layouts the main window keeps.
    QList<HouseGrid *> grids() const override { return m_grids; }

    QLabel *Label1;          // search prompt
    QLineEdit *Edit1;        // search box
    QPushButton *Button1;    // 查询
    QPushButton *Button2;    // 添加会员(F8)
    QPushButton *Button3;    // 修改会员(F9)
    QPushButton *Button4;    // 清除信息(F10)
    QPushButton *Button16;   // 无卡消费(F2)
    QPushButton *Button5;    // 添加消费(F4)
    QPushButton *Button15;   // 会员退货(F3)
    QPushButton *Button8;    // 计次消费(F5)
    QPushButton *Button7;    // 取单(F6)

    // Seams met so far, in order.
    QStringList seamCalls() const { return m_seams; }

signals:
    void seamReached(const QString &name);

private:
    void seam(const QString &name);

    QList<HouseGrid *> m_grids;
    QStringList m_seams;
};
