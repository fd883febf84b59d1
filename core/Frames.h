#pragma once
// The five module pages of the main window. Each page is a frame embedded once in Form1;
// the main menu and the hot keys press the frames' buttons. The buttons are here now; what
// each one opens is added with its module.

#include <QList>
#include <QStringList>
#include <QWidget>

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

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QWidget *m_centre;
    QLabel *m_corner;
    QList<QPushButton *> m_buttons;
};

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

// Settings windows still to come: the button records the name (after its permission test).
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

    // Seams met so far, in order.
    QStringList seamCalls() const { return m_seams; }

signals:
    void seamReached(const QString &name);

private:
    void seam(const QString &name);
    QStringList m_seams;
};

// Cashier page (F_Consume1): the search bar, the member actions and the five history grids.
class TF_Consume : public QWidget
{
    Q_OBJECT
public:
    explicit TF_Consume(QWidget *parent = nullptr);

    // Empties the panel and the search box (the member panel comes with the cashier).
    void ClearMember();
    // The five history grids dxDBGrid1 .. dxDBGrid5, whose layouts the main window keeps.
    QList<HouseGrid *> grids() const { return m_grids; }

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

private:
    QList<HouseGrid *> m_grids;
};
