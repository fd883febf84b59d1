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
class QPushButton;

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

