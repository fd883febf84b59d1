/*
 * Runs a member's top-up for a stored-value card or a count card. Search reads members matching
 * Edit1 into CDS_Hy: one match is shown at once, while several open the chooser panel, which its
 * choice, its close button, Escape or a focus move elsewhere in the window hides. ShowMember
 * records the card, balance, uses and phone, loads the card terms that turn a paid amount into
 * stored value or uses, and picks the matching page. Save checks and confirms the entry, sends it,
 * prints a ticket and sends an SMS when asked, and then accepts. The event filter gives Enter a
 * path through the fields and screens keys in the four amount fields.
 */
#include "members/ui/TF_M_Money.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/session/State.h"
#include "core/logic/sms/U_SMS.h"
#include "core/ui/GridServices.h"
#include "members/ui/TFhint.h"
#include "members/ui/TopUpKinds.h"
#include "platform/msg/Msg.h"
#include "platform/text/TextFormat.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_M_Money.h"

#include <QApplication>
#include <QKeyEvent>

namespace {

bool isEnter(int key) { return key == Qt::Key_Return || key == Qt::Key_Enter; }

} // namespace

TF_M_Money::TF_M_Money(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_Money>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_Money"));
    // The dialog starts short with the history grid hidden; showHistory switches between
    // ShortHeight and TallHeight.
    setFixedSize(width(), ShortHeight);
    // Page 0 holds the stored-value fields and page 1 the count-card fields, matching RadioButton1
    // and RadioButton2.
    ui->Notebook1->setCurrentIndex(0);

    HouseGrid *history = ui->DBGridEh1;
    history->addColumn({QStringLiteral("Money_DateTime"), QStringLiteral("交费日期"), FooterKind::Count, QString(), true, 130});
    history->addColumn({QStringLiteral("M_Money"), QStringLiteral("交费金额"), FooterKind::Sum, QString(), true, 80});
    history->addColumn({QStringLiteral("Money_State"), QStringLiteral("交费类别"), FooterKind::None, QString(), true, 80});
    history->addColumn({QStringLiteral("Money_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 110});
    HouseGrid *chooser = ui->DBGridEh2;
    chooser->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Text, TopUpText::RowCount, true, 80});
    chooser->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::Count, QString(), true, 70});
    chooser->addColumn({QStringLiteral("C_R_Name"), QStringLiteral("折扣卡"), FooterKind::None, QString(), true, 60});
    chooser->addColumn({QStringLiteral("C_B_Name"), QStringLiteral("储值卡"), FooterKind::None, QString(), true, 60});
    chooser->addColumn({QStringLiteral("C_D_Name"), QStringLiteral("计次卡"), FooterKind::None, QString(), true, 60});
    chooser->addColumn({QStringLiteral("M_Degree"), QStringLiteral("可用次数"), FooterKind::None, QString(), true, 60});
    SetDBGrid(this);
    history->setDataSet(&CDS_Jfjl);
    chooser->setDataSet(&CDS_Hy);

    // Without the rights the stored amount and the uses follow the payment only.
    ui->dxCurrencyEdit2->setReadOnly(!HasPopedom(Rights::Member::ChangeStored, PopedomNotice::Silent));
    ui->dxCurrencyEdit4->setReadOnly(!HasPopedom(Rights::Member::ChangeUses, PopedomNotice::Silent));

    // Each of these passes its keys and focus changes through eventFilter below.
    for (QObject *o : {static_cast<QObject *>(ui->Edit1), static_cast<QObject *>(ui->dxCurrencyEdit1),
                       static_cast<QObject *>(ui->dxCurrencyEdit2), static_cast<QObject *>(ui->dxCurrencyEdit3),
                       static_cast<QObject *>(ui->dxCurrencyEdit4), static_cast<QObject *>(ui->Edit2),
                       static_cast<QObject *>(ui->Edit3), static_cast<QObject *>(chooser)})
        o->installEventFilter(this);

    connect(ui->SpeedButton1, &QPushButton::clicked, this, &TF_M_Money::Search);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Money::Save);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_Money::choose);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_M_Money::closeChooser);
    connect(chooser, &QAbstractItemView::doubleClicked, this, &TF_M_Money::choose);
    connect(ui->RadioButton1, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ui->Notebook1->setCurrentIndex(0);
    });
    connect(ui->RadioButton2, &QRadioButton::toggled, this, [this](bool on) {
        if (on)
            ui->Notebook1->setCurrentIndex(1);
    });
    // Typing a paid amount rewrites the stored amount or uses field at once, whether that field is
    // read-only or not.
    connect(ui->dxCurrencyEdit1, &QLineEdit::textChanged, this, &TF_M_Money::followPaid);
    connect(ui->dxCurrencyEdit3, &QLineEdit::textChanged, this, &TF_M_Money::followCountPaid);
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TF_M_Money::showHistory);
    // Leaving the chooser closes it.
    m_focusWatch = connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        // Only a move to another widget of this window outside the panel counts; focus going to
        // another window, or to nowhere, keeps the panel open.
        if (ui->Panel1->isVisible() && now && window()->isAncestorOf(now) && !ui->Panel1->isAncestorOf(now))
            closeChooser();
    });
}

TF_M_Money::~TF_M_Money()
{
    // The children go after the form: their focus changes must not reach it.
    disconnect(m_focusWatch);
}

QLineEdit *TF_M_Money::Edit1() const { return ui->Edit1; }
QPushButton *TF_M_Money::SpeedButton1() const { return ui->SpeedButton1; }
QLabel *TF_M_Money::Label_Name() const { return ui->Label_Name; }
QLabel *TF_M_Money::Label_Money() const { return ui->Label_Money; }
QLabel *TF_M_Money::Label_Degree() const { return ui->Label_Degree; }
QLabel *TF_M_Money::Label_Bank() const { return ui->Label_Bank; }
QLabel *TF_M_Money::Label_DegreeCard() const { return ui->Label_DegreeCard; }
QRadioButton *TF_M_Money::RadioButton1() const { return ui->RadioButton1; }
QRadioButton *TF_M_Money::RadioButton2() const { return ui->RadioButton2; }
QStackedWidget *TF_M_Money::Notebook1() const { return ui->Notebook1; }
QLineEdit *TF_M_Money::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QLineEdit *TF_M_Money::dxCurrencyEdit2() const { return ui->dxCurrencyEdit2; }
QLineEdit *TF_M_Money::Edit2() const { return ui->Edit2; }
QLineEdit *TF_M_Money::dxCurrencyEdit3() const { return ui->dxCurrencyEdit3; }
QLineEdit *TF_M_Money::dxCurrencyEdit4() const { return ui->dxCurrencyEdit4; }
QLineEdit *TF_M_Money::Edit3() const { return ui->Edit3; }
QCheckBox *TF_M_Money::CheckBox1() const { return ui->CheckBox1; }
QPushButton *TF_M_Money::Button1() const { return ui->Button1; }
QPushButton *TF_M_Money::Button2() const { return ui->Button2; }
HouseGrid *TF_M_Money::DBGridEh1() const { return ui->DBGridEh1; }
QFrame *TF_M_Money::Panel1() const { return ui->Panel1; }
HouseGrid *TF_M_Money::DBGridEh2() const { return ui->DBGridEh2; }
QPushButton *TF_M_Money::Button3() const { return ui->Button3; }
QPushButton *TF_M_Money::Button4() const { return ui->Button4; }

void TF_M_Money::Search()
{
    // A failed query returns and leaves the fields as they were.
    if (!Select_SQL(TopUpSearchSQL(ui->Edit1->text()), CDS_Hy))
        return;
    const int n = CDS_Hy.RecordCount();
    if (n == 0) {
        ui->Edit1->setFocus();
        return;
    }
    // A single match skips the chooser, though ShowMember may still refuse it.
    if (n == 1) {
        CDS_Hy.First();
        ShowMember(TopUpMemberOf(CDS_Hy));
        return;
    }
    ui->Panel1->show();
    ui->Panel1->raise();
    ui->DBGridEh2->setFocus();
}

void TF_M_Money::choose()
{
    // The row is read before the panel hides; an empty or closed set just closes the panel.
    if (CDS_Hy.Active() && !CDS_Hy.IsEmpty()) {
        const TopUpMember m = TopUpMemberOf(CDS_Hy);
        closeChooser();
        ShowMember(m);
        return;
    }
    closeChooser();
}

void TF_M_Money::closeChooser()
{
    // Returns early when the panel is hidden, since the focus watch, reject and choose all call
    // it.
    if (!ui->Panel1->isVisible())
        return;
    ui->Panel1->hide();
    ui->Edit1->setFocus();
}

void TF_M_Money::reject()
{
    // Escape or Button2 with the chooser open only closes the chooser.
    if (ui->Panel1->isVisible()) {
        closeChooser();
        return;
    }
    QDialog::reject();
}

bool TF_M_Money::ShowMember(const TopUpMember &m)
{
    // A member without a card leaves every field and every stored figure unchanged.
    if (!m.hasCard()) {
        Msg::Info(TopUpText::NoCard);
        ui->Edit1->setFocus();
        return false;
    }
    // These stored figures serve loadHistory, Save's check that a member is chosen, and Save's
    // fallback totals.
    m_hykh = m.cardNo;
    m_knje = m.balance;
    m_hy_cs = m.uses;
    m_lxdh = m.tel;
    ui->Edit1->setText(m.cardNo);
    ui->Label_Name->setText(m.name);
    ui->Label_Money->setText(TextFormat::money2(m.balance));
    ui->Label_Degree->setText(QString::number(m.uses));
    ui->RadioButton1->setEnabled(!m.bankType.isEmpty());
    ui->RadioButton2->setEnabled(!m.degreeType.isEmpty());

    // With no card type of a kind, default-built terms replace those of the member shown before.
    const BankTerms bank = m.bankType.isEmpty() ? BankTerms{} : ReadBankTerms(m.bankType);
    ui->Label_Bank->setText(bank.description);
    m_cz_je = bank.factor;
    m_jc = m.degreeType.isEmpty() ? DegreeTerms{} : ReadDegreeTerms(m.degreeType);
    ui->Label_DegreeCard->setText(m_jc.description);
    // A stored-value card takes precedence; with only a count card, or with neither, the count
    // page is chosen.
    if (!m.bankType.isEmpty()) {
        ui->RadioButton1->setChecked(true);
        ui->Notebook1->setCurrentIndex(0);
    } else {
        ui->RadioButton2->setChecked(true);
        ui->Notebook1->setCurrentIndex(1);
    }
    // What the fields hold follows the new member's terms.
    followPaid();
    followCountPaid();
    if (ui->CheckBox1->isChecked())
        loadHistory();
    (ui->Notebook1->currentIndex() == 0 ? ui->dxCurrencyEdit1 : ui->dxCurrencyEdit3)->setFocus();
    return true;
}

void TF_M_Money::followPaid()
{
    Currency paid;
    Currency::fromString(ui->dxCurrencyEdit1->text().trimmed(), &paid);   // a half-typed text counts as 0
    // The stored amount is recomputed from the paid amount and m_cz_je, the factor read from the
    // bank terms.
    ui->dxCurrencyEdit2->setText(TextFormat::money2(StoredFor(paid, m_cz_je)));
}

void TF_M_Money::followCountPaid()
{
    Currency paid;
    Currency::fromString(ui->dxCurrencyEdit3->text().trimmed(), &paid);
    // In the same way, the uses follow the paid amount under the count-card terms m_jc.
    ui->dxCurrencyEdit4->setText(QString::number(UsesFor(paid, m_jc)));
}

void TF_M_Money::showHistory(bool on)
{
    ui->DBGridEh1->setVisible(on);
    setFixedSize(width(), on ? TallHeight : ShortHeight);
    if (on)
        loadHistory();
}

void TF_M_Money::loadHistory()
{
    // Before any member is shown there is no card to read; ShowMember loads the history later if
    // the box is ticked.
    if (m_hykh.isEmpty())
        return;
    // A failed read has shown its message and keeps the former rows.
    if (Select_SQL(TopUpHistorySQL(m_hykh), CDS_Jfjl))
        ShowTopUpKinds(ui->DBGridEh1);
}

TopUpEntry TF_M_Money::entry() const
{
    TopUpEntry e;
    e.cardNo = ui->Edit1->text().trimmed();
    // The ticked radio decides which page's fields and remark are read, and the other page's
    // fields are ignored. With RadioButton2, paid comes from dxCurrencyEdit3, uses from
    // dxCurrencyEdit4 and the remark from Edit3.
    if (ui->RadioButton1->isChecked()) {
        e.kind = TopUpKind::StoredValue;
        e.paid = AmountOfField(ui->dxCurrencyEdit1->text());
        e.stored = AmountOfField(ui->dxCurrencyEdit2->text());
        e.remark = ui->Edit2->text();
    } else {
        e.kind = TopUpKind::CountCard;
        e.paid = AmountOfField(ui->dxCurrencyEdit3->text());
        e.uses = UsesOfField(ui->dxCurrencyEdit4->text());
        e.remark = ui->Edit3->text();
    }
    return e;
}

void TF_M_Money::Save()
{
    if (m_hykh.isEmpty()) {
        Msg::Info(TopUpText::SelectMember);
        ui->Edit1->setFocus();
        return;
    }
    // Blank amount fields on both pages become 0 before they are read, so they parse as numbers.
    for (QLineEdit *f : {ui->dxCurrencyEdit1, ui->dxCurrencyEdit2, ui->dxCurrencyEdit3, ui->dxCurrencyEdit4})
        if (f->text().trimmed().isEmpty())
            f->setText(QStringLiteral("0"));
    TopUpEntry e;
    QByteArray packet;
    // Any PlatformError thrown by these steps is shown with the local prefix, and the dialog stays
    // open.
    try {
        e = entry();
        // A refused entry focuses the field the check names, on the page of the entry's kind.
        if (const TopUpCheck check = CheckTopUp(e, SessionConfig::amountLimits()); !check.ok()) {
            Msg::Info(check.message);
            focusField(e.kind, check.focus);
            return;
        }
        bool print = false;
        // Declining leaves everything as typed; the same question decides whether a ticket prints.
        if (!ConfirmPayment(this, PaymentQuestion(e.paid), &print))
            return;
        packet = TopUpPacket(e, ReadState(Czy), ReadState(Chain_Name));
        AnsweredFigures answered;
        if (const CallOutcome sent = SendTopUp(packet, &answered); !sent) {
            ShowFailure(sent.failure);
            return;   // the fields stay for another try
        }
        // The ticket and the SMS show what the server stored and holds now.
        e = StoredEntry(e, answered.topUp);
        MemberFigures after;
        // Figures come first from the answer, then from a fresh read by card, and only then from
        // local sums. E.g. a count-card top-up of 10 uses on a member holding 3 gives 13 uses with
        // the balance unchanged.
        if (!AnsweredMemberFigures(answered.member, &after) && !ReadMemberFigures(e.cardNo, &after, false)) {
            after.name = ui->Label_Name->text();
            after.tel = m_lxdh;
            after.balance = m_knje + (e.kind == TopUpKind::StoredValue ? e.stored : Currency());
            after.uses = m_hy_cs + e.uses;
        }
        if (print)
            PrintXP_Member_Money(TopUpTicket(e, ui->Label_Name->text(), after));
        // The text is sent only when the hyjf_SMS state is set, and it is built with the hyjf_nr
        // state.
        if (ReadState(hyjf_SMS))
            SMS_Send_ts(TopUpSms(e, after, ReadState(hyjf_nr)));
    } catch (const PlatformError &err) {
        Msg::ShowMessage(GatewayText::LocalPrefix + err.message());
        return;
    }
    // Reached only after the send succeeded and no step threw.
    accept();
}

void TF_M_Money::focusField(TopUpKind kind, TopUpCheck::Field field)
{
    const bool stored = kind == TopUpKind::StoredValue;
    // Paid maps to the paid field of the entry's page; the stored field and the uses field each
    // exist on one page only.
    switch (field) {
    case TopUpCheck::Field::Paid: (stored ? ui->dxCurrencyEdit1 : ui->dxCurrencyEdit3)->setFocus(); break;
    case TopUpCheck::Field::Stored: ui->dxCurrencyEdit2->setFocus(); break;
    case TopUpCheck::Field::Uses: ui->dxCurrencyEdit4->setFocus(); break;
    }
}

bool TF_M_Money::isAmountField(QObject *o) const
{
    return o == ui->dxCurrencyEdit1 || o == ui->dxCurrencyEdit2 || o == ui->dxCurrencyEdit3 || o == ui->dxCurrencyEdit4;
}

// Always consumes the key, so Enter never reaches the dialog from a watched widget.
bool TF_M_Money::enterPressed(QObject *watched)
{
    // Enter walks the stored-value page from paid to stored to remark, and the count page from
    // paid straight to remark. Enter in a remark saves, and Enter in the chooser picks the row.
    if (watched == ui->Edit1)
        Search();
    else if (watched == ui->dxCurrencyEdit1)
        ui->dxCurrencyEdit2->setFocus();
    else if (watched == ui->dxCurrencyEdit2)
        ui->Edit2->setFocus();
    else if (watched == ui->dxCurrencyEdit3)
        ui->Edit3->setFocus();
    else if (watched == ui->Edit2 || watched == ui->Edit3)
        Save();
    else if (watched == ui->DBGridEh2)
        choose();
    return true;   // Enter in the uses field does nothing
}

bool TF_M_Money::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        if (isEnter(key->key()))
            return enterPressed(watched);
        // Printable keys other than Backspace in an amount field are tested against the text as it
        // would be with any selection removed; a refused key is swallowed.
        if (isAmountField(watched) && key->key() != Qt::Key_Backspace && !key->text().isEmpty()
            && key->text().front().isPrint()) {
            auto *edit = static_cast<QLineEdit *>(watched);
            QString text = edit->text();
            int caret = edit->cursorPosition();
            if (edit->hasSelectedText()) {
                caret = edit->selectionStart();
                text.remove(caret, edit->selectedText().size());
            }
            if (!AmountKeyPasses(text, caret, key->text().front()))
                return true;
        }
    } else if (event->type() == QEvent::FocusOut && isAmountField(watched)) {
        auto *edit = static_cast<QLineEdit *>(watched);
        // A field left blank reads 0 once focus leaves it.
        if (edit->text().trimmed().isEmpty())
            edit->setText(QStringLiteral("0"));
    }
    return QDialog::eventFilter(watched, event);
}
