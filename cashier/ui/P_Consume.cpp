/*
 * Runs the cashier page. The search box's text, or a card number sent from outside, goes through
 * Button1Click to the member lookups. A single member found is shown by showMember, which fills
 * the panel, the photo and the history tabs in one pass. The editor, count use, sale and return
 * each start from a button or a hot key behind a permission check; count use, sale and return also
 * ask for the member password, and a stored result goes through refreshAfterDialog. DialogScope
 * counts the page's own dialogs, and while any dialog is open a number from outside waits in
 * m_held until the retry timer searches it.
 */
#include "cashier/ui/P_Consume.h"

#include "cashier/logic/CountUse.h"
#include "cashier/ui/HistoryTabs.h"
#include "cashier/ui/TF_C_Consume.h"
#include "cashier/ui/TF_C_Degree.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/State.h"
#include "core/ui/Fillers.h"
#include "core/ui/TFqtsz.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/TF_M_Pass.h"
#include "members/ui/TF_OpenMember.h"
#include "platform/widgets/HouseGrid.h"
#include "platform/msg/Msg.h"
#include "platform/text/Error.h"

#include "ui_P_Consume.h"

#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>

namespace {

// Memo1's width; the narrower one leaves room for Label36 and Label37, which showPanel shows only
// for a member found through a sub card.
constexpr int MemoWidth = 761;
constexpr int MemoWidthBesideNote = 619;
// In swipe-only mode the box is emptied this often, so a number must be typed in full within 500
// ms.
constexpr int SwipeMs = 500;
constexpr int HeldRetryMs = 100;

const QString SystemHint = QStringLiteral("系统提示");

// One runner for all pages, kept in a function-local static; while it is empty, runSale falls back
// to runSaleDialog.
TF_Consume::SaleDialogRunner &saleRunner()
{
    static TF_Consume::SaleDialogRunner runner;
    return runner;
}

void hint(const QString &text)
{
    Msg::show({SystemHint, text, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
}

bool isEnter(int key)
{
    return key == Qt::Key_Return || key == Qt::Key_Enter;
}

} // namespace

// Each scope adds one to the page's count of open dialogs for as long as it lives.
TF_Consume::DialogScope::DialogScope(TF_Consume &page) : m_page(page) { ++m_page.m_dialogs; }

TF_Consume::DialogScope::~DialogScope()
{
    // Only the last scope to close starts the search of a held number. The zero delay runs
    // searchHeld from the event loop after the dialog is gone, not inside this destructor.
    if (--m_page.m_dialogs == 0 && !m_page.m_held.isEmpty())
        m_page.m_heldTimer.start(0);
}

TF_Consume::TF_Consume(QWidget *parent) : QWidget(parent), ui(std::make_unique<Ui::TF_Consume>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Consume1"));
    ui->Label1->setText(ReadState(CashierSearchPrompt));
    // A new prompt from the other settings shows at once.
    connect(&StateEvents::instance(), &StateEvents::cashierSearchPromptChanged, ui->Label1, &QLabel::setText);
    // The order gives grids() its dxDBGrid1 .. dxDBGrid5 order.
    m_grids = {ui->dxDBGrid1, ui->dxDBGrid2, ui->dxDBGrid3, ui->dxDBGrid4, ui->dxDBGrid5};
    ui->Label36->hide();
    ui->Label37->hide();

    m_swipe.setInterval(SwipeMs);
    connect(&m_swipe, &QTimer::timeout, ui->Edit1, &QLineEdit::clear);
    m_heldTimer.setSingleShot(true);
    m_heldTimer.setInterval(HeldRetryMs);
    // Single shot: searchHeld restarts the timer itself while a dialog is still open.
    connect(&m_heldTimer, &QTimer::timeout, this, &TF_Consume::searchHeld);

    // In swipe-only mode the search box's menu holds two items that do nothing, in place of
    // the edit menu with its paste.
    m_popup = new QMenu(this);
    m_popup->setObjectName(QStringLiteral("PopupMenu1"));
    m_popup->addAction(QStringLiteral("1"));
    m_popup->addAction(QStringLiteral("2"));
    ui->Edit1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Edit1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        // Only_Brush is read on each request, so a change of the setting applies to the next menu.
        if (ReadState(Only_Brush)) {
            m_popup->popup(ui->Edit1->mapToGlobal(at));
            return;
        }
        // The standard edit menu is made for each request and deleted when exec returns.
        std::unique_ptr<QMenu> menu(ui->Edit1->createStandardContextMenu());
        menu->exec(ui->Edit1->mapToGlobal(at));
    });
    ui->Edit1->installEventFilter(this);
    ui->Label1->installEventFilter(this);

    connect(ui->Button1, &QPushButton::clicked, this, &TF_Consume::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_Consume::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_Consume::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_Consume::ClearMember);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_Consume::Button5Click);
    connect(ui->Button7, &QPushButton::clicked, this, &TF_Consume::Button7Click);
    connect(ui->Button8, &QPushButton::clicked, this, &TF_Consume::Button8Click);
    connect(ui->Button15, &QPushButton::clicked, this, &TF_Consume::Button15Click);
    connect(ui->Button16, &QPushButton::clicked, this, &TF_Consume::Button16Click);

    m_tabs = new HistoryTabs(*this);
}

TF_Consume::~TF_Consume() = default;

QLabel *TF_Consume::Label(int n) const
{
    // The label is looked up by object name on each call, and nullptr comes back for a number the
    // form lacks; showPanel dereferences it, so every number it lists must exist.
    return findChild<QLabel *>(QStringLiteral("Label%1").arg(n));
}

QLineEdit *TF_Consume::Edit1() const { return ui->Edit1; }

QPushButton *TF_Consume::Button(int n) const
{
    return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n));
}

QPlainTextEdit *TF_Consume::Memo1() const { return ui->Memo1; }
QLabel *TF_Consume::Image1() const { return ui->Image1; }
QTabWidget *TF_Consume::RzPageControl1() const { return ui->RzPageControl1; }

TF_Consume::SaleDialogRunner TF_Consume::SetSaleDialogRunner(SaleDialogRunner runner)
{
    // Installs the new runner and returns the replaced one, so a caller can put it back.
    return std::exchange(saleRunner(), std::move(runner));
}

void TF_Consume::focusSearch()
{
    if (ui->Edit1->isEnabled())
        ui->Edit1->setFocus();
}

// --- search ---

void TF_Consume::Button1Click()
{
    // The text is read first because ClearMember, on a miss, empties the box.
    const QString text = ui->Edit1->text();
    const SearchSettings s = SearchSettings::current();
    // By card, the search brings everything of the member with it.
    MemberFound m;
    // FindMembers fills only m.found; the other parts of m keep their defaults.
    if (SearchesByCard(s))
        m = LookUpMember(text, false, CDS_Member);
    else
        m.found = FindMembers(text, CDS_Member, s);
    if (!m.found.showsMember()) {
        // The text stays for correcting; the member before it goes. A failed query has shown
        // its message.
        ClearMember();
        // Put back after ClearMember has emptied the box.
        ui->Edit1->setText(text);
        ui->Edit1->selectAll();
        // ok with no member means the query ran but found nobody; a failed query has already shown
        // its own message.
        if (m.found.ok)
            hint(ConsumeText::NotFound);
        focusSearch();
        return;
    }
    // Kept before showing, because showMember reads m_subCard and m_parent.
    m_subCard = m.found.subCard;
    m_parent = m.found.parent;
    // A complete member from the search is shown directly, a single row is read again by its card
    // number, and several rows go to the picker.
    if (m.oneMember())
        showMember(m);
    else if (m.found.rows == 1)
        OpenMember();
    else
        pickMember();
}

void TF_Consume::pickMember()
{
    DialogScope scope(*this);
    TF_OpenMember picker(CDS_Member, this);
    picker.placeUnder(*ui->Button1);
    const SearchSettings s = SearchSettings::current();
    // The picker's search box is hidden when BlurQuery is off or Use_ID is on.
    if (!s.BlurQuery || s.Use_ID)
        picker.setSearchVisible(false);
    if (picker.exec() == QDialog::Accepted)
        OpenMember();
    else
        focusSearch();
}

void TF_Consume::OpenMember()
{
    // Nothing to open on an inactive or empty dataset.
    if (!CDS_Member.Active() || CDS_Member.IsEmpty())
        return;
    openByCardNo(CDS_Member.FieldByName(QStringLiteral("M_id")).AsString());
}

bool TF_Consume::openByCardNo(const QString &cardNo)
{
    const MemberFound m = LookUpMember(cardNo, true, CDS_Member);
    if (!m.oneMember())
        return false;
    showMember(m);
    return true;
}

void TF_Consume::showMember(const MemberFound &found)
{
    CDS_Member.First();
    // m_state is replaced wholesale below, so the last camera number is saved and put back;
    // WMCOPYDATA goes on skipping a repeat of it.
    const QString camera = m_state.Camera_Hykh;
    const OpenedMember m = MemberOf(CDS_Member, found.rebate, m_subCard);
    m_panel = m.panel;
    m_state = m.state;
    // C_M_ID carries the parent card only for a member found through a sub card.
    m_state.C_M_ID = m_subCard.isEmpty() ? QString() : m_parent;
    m_state.Camera_Hykh = camera;
    showPanel();
    ui->Edit1->clear();
    focusSearch();
    showPhoto(found.photo);
    // The tabs come from what the lookup brought, with no further query.
    m_tabs->OpenAll(found.tabs);
}

void TF_Consume::showPanel()
{
    const MemberPanel &p = m_panel;
    // Each value goes to the label of its number: cardNo to Label3, tel to Label31.
    const std::pair<int, QString> values[] = {
        {3, p.cardNo},   {5, p.name},         {7, p.sex},        {9, p.birthday},     {11, p.points},
        {13, p.level},   {15, p.storedValue}, {17, p.countCard}, {19, p.consume},     {21, p.rate},
        {23, p.balance}, {25, p.degree},      {27, p.credentials}, {29, p.address}, {31, p.tel},
    };
    for (const auto &[n, text] : values)
        Label(n)->setText(text);
    // Blue for an enabled member, red for a disabled one, empty when no member is shown.
    if (p.shown()) {
        ui->Label33->setText(p.enabled ? ConsumeText::StateOn : ConsumeText::StateOff);
        ui->Label33->setStyleSheet(p.enabled ? QStringLiteral("color: blue;") : QStringLiteral("color: red;"));
    } else {
        ui->Label33->clear();
    }
    ui->Memo1->setPlainText(p.remark);
    const bool note = !p.subCard.isEmpty();
    ui->Memo1->setFixedWidth(note ? MemoWidthBesideNote : MemoWidth);
    ui->Label36->setVisible(note);
    ui->Label37->setVisible(note);
    ui->Label37->setText(p.subCard);
    // Disabled only while a shown member has no count card.
    ui->Button8->setEnabled(!p.shown() || p.hasCountCard());
}

void TF_Consume::showPhoto(const QByteArray &jpeg)
{
    // Cleared first, so a missing or unreadable photo leaves the image empty rather than showing
    // the previous member.
    ui->Image1->clear();
    QPixmap photo;
    if (!jpeg.isEmpty() && photo.loadFromData(jpeg, "JPG"))
        ui->Image1->setPixmap(photo);
}

void TF_Consume::ClearMember()
{
    m_panel = MemberPanel();
    m_subCard.clear();
    m_parent.clear();
    m_state.C_M_ID.clear();
    // Cleared so that the same camera number, sent again, is searched again.
    m_state.Camera_Hykh.clear();
    showPanel();
    ui->Edit1->clear();
    ui->Image1->clear();
    focusSearch();
    m_tabs->Clear();
    ui->RzPageControl1->setCurrentIndex(0);
}

// --- numbers from outside ---

bool TF_Consume::dialogOpen() const
{
    // Also counts modal widgets opened without a scope, such as a message box.
    return m_dialogs > 0 || QApplication::activeModalWidget() != nullptr;
}

void TF_Consume::searchFor(const QString &cardNo)
{
    ui->Edit1->setText(cardNo);
    Button1Click();
}

void TF_Consume::arrive(const QString &cardNo)
{
    if (dialogOpen()) {
        // A newer number replaces any held one, so only the last waits.
        m_held = cardNo;
        m_heldTimer.start();
        return;
    }
    searchFor(cardNo);
}

void TF_Consume::searchHeld()
{
    // Empty when the held number has already been searched.
    if (m_held.isEmpty())
        return;
    if (dialogOpen()) {
        m_heldTimer.start(HeldRetryMs);
        return;
    }
    // m_held is emptied before the search, so a dialog the search opens can hold a new number.
    searchFor(std::exchange(m_held, QString()));
}

void TF_Consume::findMember(const QString &cardNo)
{
    arrive(cardNo);
}

void TF_Consume::WMCOPYDATA(const QString &cardNo)
{
    // A repeat of the last camera number is ignored until ClearMember forgets it or another number
    // comes.
    if (cardNo == m_state.Camera_Hykh)
        return;
    m_state.Camera_Hykh = cardNo;
    arrive(cardNo);
}

// A hot key runs its button's action, checks and messages included, even while the button
// is disabled: F5 on a member without a count card says why nothing opens.
bool TF_Consume::cashierKey(int key)
{
    // The key chooses one member function, which is called once after the switch; keys that act
    // without a button return at once.
    void (TF_Consume::*action)() = nullptr;
    switch (key) {
    case Qt::Key_F12:
        ui->Edit1->setFocus();
        // A failed read still takes the key, but nothing is searched.
        if (!Read_IC(ui->Edit1))
            return true;
        action = &TF_Consume::Button1Click;
        break;
    case Qt::Key_F8: action = &TF_Consume::Button2Click; break;
    case Qt::Key_F9: action = &TF_Consume::Button3Click; break;
    case Qt::Key_F10: action = &TF_Consume::ClearMember; break;
    case Qt::Key_F4: action = &TF_Consume::Button5Click; break;
    case Qt::Key_F3: action = &TF_Consume::Button15Click; break;
    case Qt::Key_F5: action = &TF_Consume::Button8Click; break;
    case Qt::Key_F6: action = &TF_Consume::Button7Click; break;
    case Qt::Key_F2: action = &TF_Consume::Button16Click; break;
    case Qt::Key_Home:
        OpenMoney();   // the cash drawer, through the receipt printer
        return true;
    case Qt::Key_End:
        ui->Edit1->setText(ConsumeText::WalkInMember);
        action = &TF_Consume::Button1Click;
        break;
    default:
        // Returning false leaves the key to the main window.
        return false;
    }
    (this->*action)();
    return true;
}

// --- member editor, count use, hung bills ---

void TF_Consume::Button2Click()
{
    if (HasPopedom(Rights::M_Consume::AddMember))
        editMember(QString());
}

// The member saved in the editor is shown as the search shows one, with the editor's photo.
void TF_Consume::editMember(const QString &mId)
{
    MemberEditorOutcome saved;
    {
        // The scope closes before the saved member is opened, so a held number can be queued
        // first.
        DialogScope scope(*this);
        saved = OpenMemberEditor(this, MemberEditorOpener::Cashier, mId);
    }
    if (!saved.saved)
        return;
    // The saved member is shown through his own card, not through a sub card.
    m_subCard.clear();
    m_parent.clear();
    // If he cannot be read, the panel and photo stay as they were.
    if (!openByCardNo(saved.cardNo))
        return;
    if (saved.photo.isNull())
        ui->Image1->clear();
    else
        ui->Image1->setPixmap(QPixmap::fromImage(saved.photo));
}

void TF_Consume::Button3Click()
{
    // Without a member shown or without the right, nothing happens and no message is shown.
    if (!m_panel.shown() || !HasPopedom(Rights::M_Consume::ChangeMember))
        return;
    if (m_panel.cardNo == ConsumeText::WalkInMember) {
        hint(ConsumeText::WalkInFixed);
        return;
    }
    editMember(m_panel.cardNo);
}

// 计次消费(F5): the checks in their order (the daily limit before the password), then the
// count dialog; a stored use refreshes the frame as a sale does.
void TF_Consume::Button8Click()
{
    if (!m_panel.shown() || !HasPopedom(Rights::M_Consume::CountUse))
        return;
    // The daily limit is checked only when the first checks pass and jckxz is 1 or more; with
    // jckxz 0 no count is read.
    QString refused = CountUseRefusal(m_panel, m_state);
    const int limit = ReadState(jckxz);
    if (refused.isEmpty() && limit >= 1) {
        try {
            refused = DailyLimitRefusal(limit, Get_hyxfcs(m_panel.cardNo));
        } catch (const PlatformError &) {
            return;   // the failed read has been shown
        }
    }
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        focusSearch();
        return;
    }
    // The password comes only after every check has passed.
    if (!passwordGiven())
        return;
    CountUseRequest member;
    member.cardNo = m_panel.cardNo;
    member.name = m_panel.name;
    member.cardType = m_panel.countCard;
    member.C_M_ID = m_panel.subCard;
    member.lxdh = m_panel.tel.trimmed();
    member.remaining = m_state.M_Degree;
    bool stored = false;
    {
        DialogScope scope(*this);
        TF_C_Degree dialog(member, window());
        stored = dialog.exec() == QDialog::Accepted;
    }
    if (stored)
        refreshAfterDialog();
}

void TF_Consume::Button7Click() { m_tabs->takeHungBill(); }

// --- sale and return ---

bool TF_Consume::passwordGiven()
{
    // A member with no password is not asked for one.
    if (m_state.Hy_mm.isEmpty())
        return true;
    DialogScope scope(*this);
    return AskMemberPass(this, m_panel.cardNo);
}

void TF_Consume::openSale(SaleOpening::Mode mode)
{
    // The member's refusal is checked before the rights and the password.
    const QString refused = SaleRefusal(m_panel);
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        focusSearch();
        return;
    }
    const Rights::Flag flag = mode == SaleOpening::Mode::Sale ? Rights::M_Consume::Sale : Rights::M_Consume::Return;
    if (!HasPopedom(flag) || !passwordGiven())
        return;
    runSale(saleOpening(mode));
}

SaleOpening TF_Consume::saleOpening(SaleOpening::Mode mode)
{
    return OpeningFor(mode, m_panel, m_state, PointsRateFor(m_panel.level), ReadState(AddConsume));
}

void TF_Consume::runSale(const SaleOpening &opening)
{
    DialogScope scope(*this);
    const SaleDialogRunner &run = saleRunner();
    // The installed runner if there is one, otherwise runSaleDialog; either refreshes only on
    // true.
    if (run ? run(window(), opening) : runSaleDialog(window(), opening))
        refreshAfterDialog();
}

void TF_Consume::Button5Click() { openSale(SaleOpening::Mode::Sale); }
void TF_Consume::Button15Click() { openSale(SaleOpening::Mode::Return); }

void TF_Consume::Button16Click()
{
    // If the walk-in member is not found, Button1Click shows the miss and no sale opens.
    ClearMember();
    ui->Edit1->setText(ConsumeText::WalkInMember);
    Button1Click();
    if (m_panel.shown())
        Button5Click();
}

void TF_Consume::refreshAfterDialog()
{
    // With Clear_Member set the page is emptied after a stored dialog; otherwise the member is
    // read again.
    if (ReadState(Clear_Member)) {
        ClearMember();
        return;
    }
    reloadMember();
}

void TF_Consume::reloadMember()
{
    // A panel that cannot be read again would show figures from before the change.
    if (!openByCardNo(m_panel.cardNo))
        ClearMember();
}

void TF_Consume::changePoints(int by)
{
    // Changed locally: hyjf 120 and by -50 gives 70, and Label11 shows "70分".
    m_state.hyjf += by;
    m_panel.points = QString::number(m_state.hyjf) + QStringLiteral("分");
    ui->Label11->setText(m_panel.points);
}

// --- keys of the search box and the prompt ---

bool TF_Consume::eventFilter(QObject *watched, QEvent *event)
{
    // A click on the prompt is consumed whether or not the user has the right to open the
    // settings.
    if (watched == ui->Label1 && event->type() == QEvent::MouseButtonRelease) {
        if (HasPopedom(Rights::Sys_Setup::OtherSettings)) {
            DialogScope scope(*this);
            TFqtsz settings(window());
            settings.exec();
        }
        return true;
    }
    if (watched == ui->Edit1 && event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        const bool onlyBrush = ReadState(Only_Brush);
        // The swipe timer stops so the box is not emptied during the search.
        if (isEnter(key->key())) {
            m_swipe.stop();
            Button1Click();
            return true;
        }
        // Swipe-only: the first key starts the timer that empties the box every 500 ms, so
        // that only a reader typing the whole number quickly gets through; nothing can be
        // copied out or pasted in.
        if (!onlyBrush)
            m_swipe.stop();
        else if (!m_swipe.isActive())
            m_swipe.start();
        // In swipe-only mode copy, cut and paste keys are swallowed.
        if (onlyBrush && (key->matches(QKeySequence::Paste) || key->matches(QKeySequence::Copy) || key->matches(QKeySequence::Cut)))
            return true;
    }
    return QWidget::eventFilter(watched, event);
}
