#pragma once
// Unit1: the main window Form1. It hosts the five module pages, the left and top bars, the
// main menu that presses the module pages' buttons, the status bar, the caller-ID box with
// its pop-up and call log, and the daily-reminder and birthday timers. The cashier's page
// (shell/CashierPage.h) gets the cashier's hot keys while it is in front.
//
// Windows of other subsystems are asked for by name (shell/Actions.h): the place where such
// a window opens records its name (seamCalls(), seamReached) and runs what the subsystem
// registered, or, when the user asked for it, says that the function is not available yet.

#include "platform/devices/CallerId.h"
#include "shell/CashierPage.h"
#include "shell/Frames.h"

#include <QMainWindow>
#include <QStringList>

#include <functional>
#include <memory>

class QLabel;
class QPushButton;
class QTimer;

namespace Ui {
class TForm1;
}

namespace MainText {
inline const QString Caption = QStringLiteral("霁岚松会员管理系统 v7.0");
inline const QString AppTitle = QStringLiteral("霁岚松会员");
inline const QString QuitQuestion = QStringLiteral("是否要退出该系统?");
inline const QString CashierHint = QStringLiteral("Home键打开钱箱；End键打开普通客户信息");
inline const QString PopupTitle = QStringLiteral("来电提醒");
inline const QString AdminOnly = QStringLiteral("只能“admin”用户才有权限设置该功能！");
inline const QString Manual = QStringLiteral("澄穹会员管理系统操作说明.doc");
inline const QString NoManual = QStringLiteral("没有找到软件帮助文件：%1");
inline const QString NoHomePage = QStringLiteral("没有设置网站地址：请在 %1 的 [user] 中填写 HomePage。");
inline const QString CannotOpen = QStringLiteral("无法打开：%1");
}

// The functions of other subsystems the main window asks for, by name.
namespace MainSeam {
inline const QString Everyday = QStringLiteral("TF_Everyday");          // daily reminder list
inline const QString Jbgl = QStringLiteral("TFjbgl");                   // shift handover
inline const QString Sms = QStringLiteral("TF_SMS");                    // SMS centre
inline const QString SetKX = QStringLiteral("TF_Set_KX");               // pole-display settings
inline const QString PaySetup = QStringLiteral("TF_PaySetup");          // payment settings
}

class TForm1 : public QMainWindow
{
    Q_OBJECT
public:
    // The window's own set-up (after the splash and the first login): caption, caller-ID
    // box, cashier in front and cleared, daily-reminder timer, the cashier's grid layouts.
    // callerId: the box to poll; without one, "libTelephone.so" (SuppliedFile) is
    // loaded when the Telephone setting is on.
    explicit TForm1(std::unique_ptr<CallerIdDevice> callerId = nullptr, QWidget *parent = nullptr);
    ~TForm1() override;

    // The pages.
    CashierPage *F_Consume1;
    TFmember *Fmember1;
    TFspgl *Fspgl1;
    TF_Report *F_Report1;
    TFxtsz *Fxtsz1;

    // Status panes, left to right.
    QLabel *RzStatusPane1;   // "会员管理软件"
    QLabel *RzStatusPane2;   // operator
    QLabel *RzClockStatus1;  // clock
    QLabel *RzStatusPane3;   // hint of the page, card-reader prompt
    QLabel *RzStatusPane4;   // SMS gateway sign-on result
    QLabel *RzStatusPane5;

    QTimer *Timer1;          // daily reminders, once, 3 s
    QTimer *Timer4;          // caller-ID poll, 1 s
    QTimer *Timer5;          // birthday greeting pass, once, 7 s after each arming

    int zt = 0;              // 0 while the cashier is in front, 1 on any other page
    int L_Count = 0;         // line count of the last caller-ID poll

    // Left-bar button of page 0 (cashier) .. 4 (settings).
    QPushButton *pageButton(int page) const;
    QWidget *currentPage() const;

    // Opens the caller-ID box and starts polling, when the Telephone setting is on.
    void Set_Telephone();
    CallerIdDevice *callerIdDevice() const { return m_callerId.get(); }

    // Timer ticks (public so that they can be driven without waiting).
    void Timer1Timer();
    void Timer4Timer();
    void Timer5Timer();

    // Seams met so far, in order.
    QStringList seamCalls() const { return m_seams; }
    // What ends the program after "Yes" to the closing question (tests replace it).
    void setEndProgram(std::function<void()> end) { m_endProgram = std::move(end); }

signals:
    void seamReached(const QString &name);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
    void closeEvent(QCloseEvent *event) override;
    void showEvent(QShowEvent *event) override;

private:
    void wireBars();
    void wireMenu();
    void showPage(int page);
    bool handleKey(int key);
    void handleCall(const QString &number);
    // A function of another subsystem the user asked for; recordSeam alone for one a timer
    // opens (nothing is said when it is not there).
    void seam(const QString &name);
    void recordSeam(const QString &name);
    void openManual();
    void openWebPage();
    // The cashier's grid layouts in "Grid.ini": restored from `section`, saved to "Form1".
    void restoreCashierLayouts(const QString &section, const QList<HouseGrid *> &grids);
    void saveCashierLayouts();

    std::unique_ptr<Ui::TForm1> ui;
    std::unique_ptr<CallerIdDevice> m_callerId;
    std::function<void()> m_endProgram;
    QStringList m_seams;
    bool m_shownOnce = false;
};

extern TForm1 *Form1;
