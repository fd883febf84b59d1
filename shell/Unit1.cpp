/*
 * Builds and runs the main window. The constructor puts the cashier page first in the page stack
 * and adds six status panes. It starts a one-second clock and three idle single-shot timers, wires
 * the left bar and the menu, and installs an application-wide key filter. Menu actions click
 * buttons of the module frames, and functions of other subsystems go through seam(), which records
 * the name and runs it through Actions. Timer4 polls the caller-ID device and re-arms itself. Each
 * number it receives is looked up, logged and shown in a pop-up, and closing asks first, then
 * saves the cashier's grid layouts and calls m_endProgram.
 */
#include "shell/Unit1.h"

#include "ui_TForm1.h"

#include "core/logic/login/U_Login.h"
#include "core/logic/session/Folders.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/Birthday.h"
#include "core/logic/sms/SmsSettings.h"
#include "core/logic/util/IncomingCall.h"
#include "core/ui/GridServices.h"
#include "core/ui/TF_SET_UpdateDB.h"
#include "platform/devices/CallerId.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/GridLayout.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/widgets/SlidingPopup.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDateTime>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QReadLocker>
#include <QStatusBar>
#include <QTimer>
#include <QUrl>

// The live main window: set in the constructor, and cleared by the destructor only while it still
// points at that instance.
TForm1 *Form1 = nullptr;

namespace {

// Seconds a caller-ID pop-up stays on screen.
constexpr int PopupSeconds = 5;

// Adds a label to the status bar's normal area; with stretch 0 the pane keeps its size, and panes
// with stretch 1 share the leftover width.
QLabel *addPane(QStatusBar *bar, const QString &name, const QString &text, int stretch, int minWidth)
{
    auto *pane = new QLabel(text, bar);
    pane->setObjectName(name);
    pane->setMinimumWidth(minWidth);
    bar->addWidget(pane, stretch);
    return pane;
}

// A timer that stays off until armed.
QTimer *makeTimer(QObject *parent, const QString &name, int interval, bool once)
{
    auto *t = new QTimer(parent);
    t->setObjectName(name);
    t->setInterval(interval);
    t->setSingleShot(once);
    return t;
}

} // namespace

// m_endProgram defaults to leaving the event loop with code 0; setEndProgram can swap it before
// the window is closed.
TForm1::TForm1(std::unique_ptr<CallerIdDevice> callerId, QWidget *parent)
    : QMainWindow(parent), ui(std::make_unique<Ui::TForm1>()), m_callerId(std::move(callerId)),
      m_endProgram([] { QCoreApplication::exit(0); })
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Form1"));   // names the window's section of "Grid.ini"
    Form1 = this;
    F_Consume1 = MakeCashierPage(ui->Pages);
    F_Consume1->setObjectName(QStringLiteral("F_Consume1"));
    // The cashier page is made in code and goes ahead of the four frames the form already holds;
    // showPage picks pages by widget, not by index.
    ui->Pages->insertWidget(0, F_Consume1);
    Fmember1 = ui->Fmember1;
    Fspgl1 = ui->Fspgl1;
    F_Report1 = ui->F_Report1;
    Fxtsz1 = ui->Fxtsz1;

    QStatusBar *bar = ui->RzStatusBar1;
    RzStatusPane1 = addPane(bar, QStringLiteral("RzStatusPane1"), QStringLiteral("会员管理软件"), 0, 100);
    RzStatusPane2 = addPane(bar, QStringLiteral("RzStatusPane2"), QString(), 0, 160);
    RzClockStatus1 = addPane(bar, QStringLiteral("RzClockStatus1"), QString(), 0, 140);
    RzStatusPane3 = addPane(bar, QStringLiteral("RzStatusPane3"), QString(), 1, 200);
    RzStatusPane4 = addPane(bar, QStringLiteral("RzStatusPane4"), QString(), 1, 200);
    RzStatusPane5 = addPane(bar, QStringLiteral("RzStatusPane5"), QString(), 0, 20);
    {
        // Operator and card-reader text are shared session state, read under the state lock; an
        // empty operator leaves pane 2 blank.
        QReadLocker lock(&StateLock());
        if (!Czy.isEmpty())
            RzStatusPane2->setText(LoginText::StatusPrefix + Czy);
        RzStatusPane3->setText(ICStatusText);
    }
    // Later operator changes reach pane 2 through this callback; the destructor sets an empty one
    // so nothing writes to the label afterwards.
    SetOperatorStatusPane([this](const QString &text) { RzStatusPane2->setText(text); });

    auto *clock = new QTimer(this);
    auto tick = [this] {
        RzClockStatus1->setText(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    };
    connect(clock, &QTimer::timeout, this, tick);
    // One tick at once, so the clock pane is not blank for its first second.
    tick();
    clock->start(1000);

    // All three stay idle until started: Timer1 below when the Everyday setting is on, Timer4 by
    // Set_Telephone and by its own tick, Timer5 by the SMS window callback.
    Timer1 = makeTimer(this, QStringLiteral("Timer1"), 3000, true);
    Timer4 = makeTimer(this, QStringLiteral("Timer4"), 1000, true);   // re-armed by each tick
    Timer5 = makeTimer(this, QStringLiteral("Timer5"), 7000, true);
    connect(Timer1, &QTimer::timeout, this, &TForm1::Timer1Timer);
    connect(Timer4, &QTimer::timeout, this, &TForm1::Timer4Timer);
    connect(Timer5, &QTimer::timeout, this, &TForm1::Timer5Timer);
    // What the start-up's SMS sign-on left for the window, and every sign-on after it.
    AttachSmsWindow({[this](bool on) {
                         // Arming again while Timer5 runs restarts its 7 s wait, because
                         // QTimer::start resets a running timer.
                         if (on)
                             Timer5->start();
                         else
                             Timer5->stop();
                     },
                     [this](const QString &text) { RzStatusPane4->setText(text); }});

    wireBars();
    wireMenu();
    // The window sees every key first, whichever of its controls has the focus.
    qApp->installEventFilter(this);

    setWindowTitle(MainText::Caption);
    Msg::setApplicationTitle(MainText::AppTitle);
    Set_Telephone();
    // The click goes through the connection wireBars just made, so showPage(0) runs: zt becomes 0
    // and pane 3 shows the cashier hint instead of the card-reader text.
    pageButton(0)->click();
    SetDBGrid(F_Consume1);
    F_Consume1->ClearMember();
    if (ReadState(Everyday))
        Timer1->start();
    // Here every cashier grid comes from the "Form1" section; showEvent later reapplies the first
    // grid from the frame's own section.
    restoreCashierLayouts(objectName(), F_Consume1->grids());
}

void TForm1::restoreCashierLayouts(const QString &section, const QList<HouseGrid *> &grids)
{
    // Only read from here; each grid takes its layout from the given section.
    const IniFile ini(GridIniFile());
    for (HouseGrid *grid : grids)
        RestoreGridLayoutIni(*grid, ini, section);
}

void TForm1::saveCashierLayouts()
{
    IniFile ini(GridIniFile());
    for (HouseGrid *grid : F_Consume1->grids())
        SaveGridLayoutIni(*grid, ini, objectName());
}

TForm1::~TForm1()
{
    // The filter, the operator-pane callback and the SMS window callbacks all refer to this
    // window, so each is undone before it goes.
    qApp->removeEventFilter(this);
    SetOperatorStatusPane({});
    DetachSmsWindow();
    if (Form1 == this)
        Form1 = nullptr;
}

// Pages outside 0..4 give nullptr; the callers in this file pass only 0..4.
QPushButton *TForm1::pageButton(int page) const
{
    switch (page) {
    case 0: return ui->AdvShapeButton4;
    case 1: return ui->AdvShapeButton5;
    case 2: return ui->AdvShapeButton6;
    case 3: return ui->AdvShapeButton7;
    case 4: return ui->AdvShapeButton8;
    }
    return nullptr;
}

QWidget *TForm1::currentPage() const
{
    return ui->Pages->currentWidget();
}

void TForm1::showPage(int page)
{
    // page indexes this array directly, so it must be 0..4, in the same order as pageButton.
    QWidget *frames[] = {F_Consume1, Fmember1, Fspgl1, F_Report1, Fxtsz1};
    zt = page == 0 ? 0 : 1;
    ui->Pages->setCurrentWidget(frames[page]);
    // Leaving the cashier clears the SMS result in pane 4; coming back to it sets only pane 3.
    if (page == 0)
        RzStatusPane3->setText(MainText::CashierHint);
    else
        RzStatusPane4->clear();
}

void TForm1::wireBars()
{
    // page is captured by value, so each button shows its own page.
    for (int page = 0; page < 5; ++page)
        connect(pageButton(page), &QPushButton::clicked, this, [this, page] { showPage(page); });

    // The daily reminder list, the shift handover and the SMS centre of other subsystems.
    connect(ui->AdvShapeButton1, &QPushButton::clicked, this, [this] { seam(MainSeam::Everyday); });
    connect(ui->AdvShapeButton2, &QPushButton::clicked, this, [this] { seam(MainSeam::Jbgl); });
    connect(ui->AdvShapeButton9, &QPushButton::clicked, this, [this] { seam(MainSeam::Sms); });
    connect(ui->AdvShapeButton3, &QPushButton::clicked, this, &TForm1::openWebPage);
    connect(ui->AdvShapeButton16, &QPushButton::clicked, this, &QWidget::close);
}

void TForm1::wireMenu()
{
    struct Forward
    {
        QAction *action;
        ModuleFrame *frame;
        int button;
    };
    // Each entry ties a menu action to the numbered button of a module frame, so the menu and the
    // frame's own button run the same handler.
    const Forward forwards[] = {
        {ui->actMember1, Fmember1, 1}, {ui->actMember2, Fmember1, 2}, {ui->actMember3, Fmember1, 3},
        {ui->actMember4, Fmember1, 4}, {ui->actGoods1, Fspgl1, 1},    {ui->actGoods2, Fspgl1, 2},
        {ui->actGoods3, Fspgl1, 3},    {ui->actGoods4, Fspgl1, 4},    {ui->actReport1, F_Report1, 1},
        {ui->actReport2, F_Report1, 2}, {ui->actReport5, F_Report1, 5}, {ui->actReport6, F_Report1, 6},
        {ui->actReport7, F_Report1, 7}, {ui->actReport3, F_Report1, 3}, {ui->actReport4, F_Report1, 4},
        {ui->actReport8, F_Report1, 8}, {ui->actSetup1, Fxtsz1, 1},   {ui->actSetup2, Fxtsz1, 2},
        {ui->actSetup3, Fxtsz1, 3},    {ui->actSetup4, Fxtsz1, 4},    {ui->actSetup5, Fxtsz1, 5},
        {ui->actSetup7, Fxtsz1, 7},    {ui->actSetup9, Fxtsz1, 9},    {ui->actSetup8, Fxtsz1, 8},
    };
    for (const Forward &f : forwards) {
        QPushButton *b = f.frame->button(f.button);
        // The button is the connection's context object: the connection goes away with the button.
        connect(f.action, &QAction::triggered, b, [b] { b->click(); });
    }

    connect(ui->actUpdateDB, &QAction::triggered, this, [this] {
        // A modal dialog on the stack; the action returns when it is closed.
        TF_SET_UpdateDB dialog(this);
        dialog.exec();
    });
    // The pole-display settings, of another subsystem.
    connect(ui->actSetKX, &QAction::triggered, this, [this] { seam(MainSeam::SetKX); });
    connect(ui->actHelp, &QAction::triggered, this, &TForm1::openManual);
    connect(ui->actPaySetup, &QAction::triggered, this, [this] {
        // Only an operator whose name equals the admin name gets the payment settings; anyone else
        // gets a message and no seam is recorded.
        if (ReadState(Czy) != LoginText::Admin) {
            Msg::Info(MainText::AdminOnly);
            return;
        }
        seam(MainSeam::PaySetup);
    });
}

namespace {

// Opens a file or an address in its program (the manual's viewer, the browser); says so when
// there is none.
void openWithTheDesktop(const QUrl &url, const QString &shown)
{
    // openUrl gives false when no program takes the file or address; the message then shows the
    // shown text.
    if (!QDesktopServices::openUrl(url))
        Msg::Info(MainText::CannotOpen.arg(shown));
}

} // namespace

void TForm1::openManual()
{
    // The user manual lies beside the program; without it the menu says where it was looked for.
    const QString file = ProgramFile(MainText::Manual);
    // Checks the file exists before handing it to the desktop, so a missing manual gets its own
    // message with the path looked in.
    if (!QFileInfo(file).isFile()) {
        Msg::Info(MainText::NoManual.arg(QDir::toNativeSeparators(file)));
        return;
    }
    openWithTheDesktop(QUrl::fromLocalFile(file), QDir::toNativeSeparators(file));
}

void TForm1::openWebPage()
{
    // The maker's web page: "SysSetup.ini" [user] HomePage.
    const QString ini = SessionConfig::iniFile();
    const QString url = IniFile(ini).readString(QStringLiteral("user"), QStringLiteral("HomePage")).trimmed();
    if (url.isEmpty()) {
        Msg::Info(MainText::NoHomePage.arg(QDir::toNativeSeparators(ini)));
        return;
    }
    // fromUserInput accepts an address typed without a scheme and adds one.
    openWithTheDesktop(QUrl::fromUserInput(url), url);
}

void TForm1::seam(const QString &name)
{
    // The name is recorded before running, so seamCalls and seamReached see it whether or not a
    // subsystem has registered it.
    recordSeam(name);
    Actions::run(name, this);
}

void TForm1::recordSeam(const QString &name)
{
    m_seams.append(name);
    emit seamReached(name);
}

bool TForm1::eventFilter(QObject *watched, QEvent *event)
{
    // Installed on the whole application, the filter sees every key press. Only keys for widgets
    // whose top-level window is this one are handled, so dialogs keep their own keys. Returning
    // true swallows the key.
    if (event->type() == QEvent::KeyPress) {
        auto *w = qobject_cast<QWidget *>(watched);
        if (w && w->window() == this && handleKey(static_cast<QKeyEvent *>(event)->key()))
            return true;
    }
    return QMainWindow::eventFilter(watched, event);
}

bool TForm1::handleKey(int key)
{
    // Escape closes from any page, which goes through closeEvent and its quit question.
    if (key == Qt::Key_Escape) {
        close();
        return true;
    }
    // Other keys go to the cashier only while it is in front; a key it does not take goes on to
    // its widget.
    return zt == 0 && F_Consume1->cashierKey(key);
}

void TForm1::Set_Telephone()
{
    // Nothing happens unless the Telephone setting is on. A device given to the constructor is
    // used as is; otherwise the library is loaded, and a load failure is shown and polling never
    // starts.
    if (!ReadState(Telephone))
        return;
    if (!m_callerId) {
        QString error;
        m_callerId = TelephoneLibrary::load(SuppliedFile(TelephoneLibrary::fileName()), error);
        if (!m_callerId) {
            Msg::Info(error);
            return;
        }
    }
    m_callerId->init();
    m_callerId->setType(1);
    L_Count = m_callerId->lineCount();
    Timer4->start();
}

void TForm1::Timer4Timer()
{
    // Stopped first so it cannot fire during this tick; Rearm's destructor starts it again on
    // every way out, an exception from handleCall included.
    Timer4->stop();
    if (!m_callerId)
        return;
    // Polling goes on whatever a call does, also when its handling throws.
    struct Rearm
    {
        QTimer *t;
        ~Rearm() { t->start(); }
    } rearm{Timer4};

    L_Count = m_callerId->lineCount();
    for (int line = 0; line < L_Count; ++line) {
        QString number;
        switch (m_callerId->receive(unsigned(line), number)) {
        // Stop ends this tick's poll and leaves the later lines for the next tick; Nothing moves
        // on to the next line.
        case CallerIdDevice::Receive::Stop: return;
        case CallerIdDevice::Receive::Nothing: continue;
        case CallerIdDevice::Receive::Number: handleCall(number); break;
        }
    }
}

void TForm1::handleCall(const QString &number)
{
    // A failed lookup counts as no match: the call is still shown and logged.
    const CallerMember member = LookUpCaller(number);
    LogCall(number, member, QDateTime::currentDateTime());
    // Only on the cashier page, and never under an open dialog that reads the member shown
    // in the cashier.
    if (!member.id.isEmpty() && zt == 0 && !QApplication::activeModalWidget())
        F_Consume1->findMember(member.id);
    // The pop-up shows for matched and unmatched callers alike, for PopupSeconds (5 s).
    SlidingPopup::popUp(MainText::PopupTitle, CallPopupText(number, member), PopupSeconds);
}

void TForm1::Timer1Timer()
{
    Timer1->stop();
    // The daily reminders with "系统运行时显示每日提醒" ticked. Nobody asked for them, so
    // nothing is said at start-up while no subsystem offers them.
    recordSeam(MainSeam::Everyday);
    // Unlike seam(), runIfDefined says nothing when no subsystem has registered the name.
    Actions::runIfDefined(MainSeam::Everyday, this);
}

void TForm1::Timer5Timer()
{
    Timer5->stop();
    // The hysr_SMS setting is read when the timer fires, not when it was armed.
    if (ReadState(hysr_SMS))
        StartBirthdayPass();   // none while a pass still runs
}

void TForm1::showEvent(QShowEvent *event)
{
    QMainWindow::showEvent(event);
    // Only the first show restores; a later show after hiding keeps the layout the user has now.
    if (m_shownOnce)
        return;
    m_shownOnce = true;
    // The bills grid once more, from the frame's own section, where its column chooser
    // saves at once.
    const QList<HouseGrid *> grids = F_Consume1->grids();
    // Guards the first() call when the frame has no grids.
    if (!grids.isEmpty())
        restoreCashierLayouts(F_Consume1->objectName(), {grids.first()});
}

void TForm1::closeEvent(QCloseEvent *event)
{
    // Escape, the exit button and the title bar all arrive here; answering no ignores the event
    // and the window stays.
    if (!Msg::Confirm(MainText::QuitQuestion)) {
        event->ignore();
        return;
    }
    // Layouts are saved only after the user confirms; then the event is accepted and m_endProgram
    // ends the program.
    saveCashierLayouts();
    event->accept();
    m_endProgram();
}
