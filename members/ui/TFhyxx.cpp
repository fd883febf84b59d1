/*
 * Adds or modifies one member. In add mode the card number is proposed by Auto_Hyid and can be
 * edited. prepareEdit loads an existing member, fills the widgets through setForm and disables the
 * card number field, which is what editMode tests. Button1Click checks the MemberForm built by
 * form, rejects credentials already on file, confirms an opening balance, then saves the member, a
 * changed photo and an optional receipt before closing or clearing for the next member. Helper
 * panels for the ID card, introducer search, sub cards and WeChat lookup sit over the form, and
 * the event filter drives the Enter chain, the introducer arrow keys and the photo double click.
 */
#include "members/ui/TFhyxx.h"

#include "core/logic/print/U_Print.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/Helpers.h"
#include "core/logic/session/State.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "members/logic/MemberSearch.h"
#include "members/logic/U_VqFaceSDK.h"
#include "members/ui/TF_Picture.h"
#include "members/ui/TFhint.h"
#include "members/ui/TFhyksz_hydj.h"
#include "members/ui/TFhyksz_jck.h"
#include "members/ui/TFhyksz_yhfs.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFhyxx.h"

#include <QApplication>
#include <QFile>
#include <QFileDialog>
#include <QImageReader>
#include <QKeyEvent>
#include <QMenu>
#include <QPixmap>

namespace {

void refusal(const MemberCheck &c)
{
    // Shows the refused check's caption and message as an information box with a single OK button.
    Msg::show({c.caption, c.message, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
}

QString chosenType(const QComboBox *combo)
{
    // Index 0 is the not-used entry the constructor puts first, so both it and an empty combo (-1)
    // give an empty type name.
    return combo->currentIndex() <= 0 ? QString() : combo->currentText();
}

} // namespace

TFhyxx::TFhyxx(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFhyxx>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Fhyxx"));
    ui->DBGridEh1->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count, MemberText::RowCount, true, 90});
    ui->DBGridEh1->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::None, QString(), true, 80});
    ui->DBGridEh1->addColumn({QStringLiteral("C_R_Name"), QStringLiteral("折扣卡"), FooterKind::None, QString(), true, 70});
    ui->DBGridEh1->addColumn({QStringLiteral("C_B_Name"), QStringLiteral("储值卡"), FooterKind::None, QString(), true, 70});
    ui->DBGridEh1->addColumn({QStringLiteral("C_D_Name"), QStringLiteral("计次卡"), FooterKind::None, QString(), true, 70});
    ui->DBGridEh1->setDataSet(&CDS_Js);
    ui->DBGridEh2->addColumn({QStringLiteral("NickName"), QStringLiteral("微信昵称"), FooterKind::Count, MemberText::RowCount, true, 120});
    ui->DBGridEh2->addColumn({QStringLiteral("Address"), QStringLiteral("地址"), FooterKind::None, QString(), true, 120});
    ui->DBGridEh2->setDataSet(&CDS_Wx);
    SetDBGrid(this);

    // A new member joins today and its expiry defaults to a year later; the date can be edited
    // only once CheckBox2 enables the picker.
    const QDate today = QDate::currentDate();
    ui->DateTimePicker1->setDate(today);
    ui->DateTimePicker2->setDate(today.addDays(365));
    ui->DateTimePicker2->setEnabled(false);
    ui->ButtonID->setVisible(ReadState(Use_ID));
    // The not-used entry must go in before the Load_ calls so that it sits at index 0, which
    // chosenType and updateAmountFields treat as no type.
    for (QComboBox *combo : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3})
        combo->addItem(MemberEditorText::NotUsed);
    Load_C_R_Name(ui->ComboBox1);
    Load_C_B_Name(ui->ComboBox2);
    Load_C_D_Name(ui->ComboBox3);

    // Sex, calendar, receipt printing and continue come from saved defaults; the connections below
    // write the sex, calendar and continue choices back as they change.
    const MemberEditorDefaults d = MemberEditorDefaults::read();
    (d.male ? ui->RadioButton3 : ui->RadioButton4)->setChecked(true);
    ui->ComboBox4->setCurrentIndex(d.calendar);
    ui->CheckBox5->setChecked(d.printMember);
    ui->CheckBox6->setChecked(d.next);
    // Read once; the flag also disables the capture menu entry and makes capturePhoto return at
    // once.
    m_captureOff = FaceCaptureOff();
    ui->Button8->setEnabled(!m_captureOff);
    ui->Edit1->setText(Auto_Hyid());
    updateAmountFields();

    connect(ui->RadioButton3, &QRadioButton::toggled, this, [](bool male) { MemberEditorDefaults::writeSex(male); });
    connect(ui->ComboBox4, &QComboBox::activated, this, [](int i) { MemberEditorDefaults::writeCalendar(i); });
    connect(ui->CheckBox6, &QCheckBox::toggled, this, [](bool on) { MemberEditorDefaults::writeNext(on); });
    // The balance field depends on a stored-value type and the uses field on a count type, so both
    // combos re-run the check.
    connect(ui->ComboBox2, &QComboBox::currentIndexChanged, this, &TFhyxx::updateAmountFields);
    connect(ui->ComboBox3, &QComboBox::currentIndexChanged, this, &TFhyxx::updateAmountFields);
    connect(ui->CheckBox2, &QCheckBox::toggled, ui->DateTimePicker2, &QWidget::setEnabled);
    connect(ui->CheckBox3, &QCheckBox::toggled, ui->LinkLabel1, &QWidget::setEnabled);
    // Switching WeChat on or off clears the nickname and OpenID either way, so toggling it off and
    // on drops a previous link.
    connect(ui->CheckBox4, &QCheckBox::toggled, this, [this](bool on) {
        ui->Edit12->clear();
        ui->Edit13->clear();
        for (QWidget *w : std::initializer_list<QWidget *>{ui->Edit12, ui->Edit13, ui->Button10})
            w->setEnabled(on);
    });

    connect(ui->Button1, &QPushButton::clicked, this, &TFhyxx::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button3, &QPushButton::clicked, this, [this] { addCardType(CardKind::Rebate); });
    connect(ui->Button4, &QPushButton::clicked, this, [this] { addCardType(CardKind::Bank); });
    connect(ui->Button5, &QPushButton::clicked, this, [this] { addCardType(CardKind::Degree); });
    connect(ui->Button6, &QPushButton::clicked, this, &TFhyxx::findIntroducer);
    // Forgets the introducer: both the id and the name shown.
    connect(ui->Button7, &QPushButton::clicked, this, [this] {
        js_hykh.clear();
        ui->Edit8->clear();
    });
    connect(ui->Button8, &QPushButton::clicked, this, &TFhyxx::capturePhoto);
    connect(ui->Button9, &QPushButton::clicked, this, &TFhyxx::clearPhoto);

    // ID-card panel: the field keeps what was typed however the panel closes.
    connect(ui->ButtonID, &QPushButton::clicked, this, [this] {
        ui->Panel1->show();
        ui->Edit10->setFocus();
    });
    connect(ui->Button11, &QPushButton::clicked, this, [this] {
        ui->Panel1->hide();
        ui->Edit2->setFocus();
    });
    connect(ui->Button12, &QPushButton::clicked, ui->Panel1, &QWidget::hide);
    // The ID and introducer panels are asked-for helpers: the focus leaving one closes it.
    // Focus going to another window (a message, a calendar) is no leaving.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget *, QWidget *now) {
        if (!now || now->window() != this)
            return;
        // Only the ID and introducer panels close this way; the sub-card and WeChat panels close
        // through their own buttons.
        for (QFrame *panel : {ui->Panel1, ui->Panel2})
            if (panel->isVisible() && !panel->isAncestorOf(now))
                panel->hide();
    });

    // Introducer panel.
    connect(ui->Edit11, &QLineEdit::textChanged, this, &TFhyxx::searchIntroducers);
    // Exactly one match is taken at once, several send focus to the grid to pick one, and no match
    // does nothing.
    connect(ui->Edit11, &QLineEdit::returnPressed, this, [this] {
        if (CDS_Js.Active() && CDS_Js.RecordCount() == 1)
            chooseIntroducer();
        else if (CDS_Js.Active() && CDS_Js.RecordCount() > 1)
            ui->DBGridEh1->setFocus();
    });
    connect(ui->DBGridEh1, &QAbstractItemView::doubleClicked, this, &TFhyxx::chooseIntroducer);
    connect(ui->Button13, &QPushButton::clicked, this, &TFhyxx::chooseIntroducer);
    connect(ui->Button14, &QPushButton::clicked, ui->Panel2, &QWidget::hide);
    // The filter turns Up and Down in the search field and the grid into cursor moves on CDS_Js,
    // and turns Enter in the grid into a choice.
    ui->Edit11->installEventFilter(this);
    ui->DBGridEh1->installEventFilter(this);

    // Sub-card panel.
    connect(ui->LinkLabel1, &QPushButton::clicked, this, &TFhyxx::editSubCards);
    // Button15 empties the list, Button16 keeps the edits, and Button17 restores the text
    // editSubCards saved, which cancels the edit.
    connect(ui->Button15, &QPushButton::clicked, ui->Memo2, &QPlainTextEdit::clear);
    connect(ui->Button16, &QPushButton::clicked, ui->Panel3, &QWidget::hide);
    connect(ui->Button17, &QPushButton::clicked, this, [this] {
        ui->Memo2->setPlainText(m_subCardsBefore);
        ui->Panel3->hide();
    });

    // WeChat panel.
    connect(ui->Button10, &QPushButton::clicked, this, [this] {
        // Restarting at page 0 and closing the old result makes a fresh search start from the
        // first page.
        wxSelect = 0;
        ui->Edit14->clear();
        CDS_Wx.Close();
        ui->Panel4->show();
        ui->Edit14->setFocus();
    });
    connect(ui->Button18, &QPushButton::clicked, this, &TFhyxx::wxSearch);
    connect(ui->Edit14, &QLineEdit::returnPressed, this, &TFhyxx::wxSearch);
    connect(ui->DBGridEh2, &QAbstractItemView::doubleClicked, this, &TFhyxx::wxChoose);
    connect(ui->Button19, &QPushButton::clicked, ui->Panel4, &QWidget::hide);

    // Photo: double click captures, the menu offers the three ways.
    ui->Image1->installEventFilter(this);
    ui->Image1->setContextMenuPolicy(Qt::CustomContextMenu);
    connect(ui->Image1, &QWidget::customContextMenuRequested, this, [this](const QPoint &at) {
        QMenu menu(this);
        // Disabled when face capture is off, matching Button8.
        menu.addAction(QStringLiteral("采集照片"), this, &TFhyxx::capturePhoto)->setEnabled(!m_captureOff);
        menu.addAction(QStringLiteral("选择照片"), this, [this] {
            const QString file = QFileDialog::getOpenFileName(this, QString(), QString(),
                                                              QStringLiteral("All (*.jpg *.jpeg *.bmp *.gif *.ico);;JPEG Image File (*.jpg *.jpeg);;Bitmaps (*.bmp)"));
            // An empty name means the file dialog was cancelled.
            if (!file.isEmpty())
                loadPhotoFile(file);
        });
        menu.addAction(QStringLiteral("清空照片"), this, &TFhyxx::clearPhoto);
        menu.exec(ui->Image1->mapToGlobal(at));
    });

    // Enter moves on through the fields, passing over disabled ones.
    m_enterChain = {ui->Edit1, ui->Edit2, ui->DateTimePicker1, ui->ComboBox1, ui->ComboBox2, ui->ComboBox3,
                    ui->SpinEdit1, ui->dxCurrencyEdit1, ui->SpinEdit2, ui->Edit3, ui->Edit4, ui->ComboBox4,
                    ui->SpinEdit3, ui->SpinEdit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Memo1};
    // Every chain widget gets the filter for Enter; Edit8 and Edit9 are outside the chain and have
    // their own targets in focusNext.
    for (QWidget *w : std::as_const(m_enterChain))
        w->installEventFilter(this);
    ui->Edit8->installEventFilter(this);
    ui->Edit9->installEventFilter(this);
}

TFhyxx::~TFhyxx() = default;

// These accessors find children by object name, such as Edit3 for n = 3, and give null when no
// child has that name and type.
QLineEdit *TFhyxx::Edit(int n) const { return findChild<QLineEdit *>(QStringLiteral("Edit%1").arg(n)); }
QComboBox *TFhyxx::ComboBox(int n) const { return findChild<QComboBox *>(QStringLiteral("ComboBox%1").arg(n)); }
QPushButton *TFhyxx::Button(int n) const { return findChild<QPushButton *>(QStringLiteral("Button%1").arg(n)); }
QCheckBox *TFhyxx::CheckBox(int n) const { return findChild<QCheckBox *>(QStringLiteral("CheckBox%1").arg(n)); }
QSpinBox *TFhyxx::SpinEdit(int n) const { return findChild<QSpinBox *>(QStringLiteral("SpinEdit%1").arg(n)); }
QDoubleSpinBox *TFhyxx::dxCurrencyEdit1() const { return ui->dxCurrencyEdit1; }
QPlainTextEdit *TFhyxx::Memo(int n) const { return n == 1 ? ui->Memo1 : ui->Memo2; }
QFrame *TFhyxx::Panel(int n) const { return findChild<QFrame *>(QStringLiteral("Panel%1").arg(n)); }
HouseGrid *TFhyxx::DBGridEh(int n) const { return n == 1 ? ui->DBGridEh1 : ui->DBGridEh2; }
QLabel *TFhyxx::Image1() const { return ui->Image1; }

// The disabled card number field marks modify mode; prepareEdit disables it.
bool TFhyxx::editMode() const { return !ui->Edit1->isEnabled(); }
QString TFhyxx::cardNo() const { return ui->Edit1->text().trimmed(); }

// Unchecked as well as hidden; Button1Click also treats a hidden box as off and closes after
// saving.
void TFhyxx::hideContinue()
{
    ui->CheckBox6->setChecked(false);
    ui->CheckBox6->hide();
}

// Returns false before touching the form when either query fails or no row exists for mId.
bool TFhyxx::prepareEdit(const QString &mId)
{
    TClientDataSet row, subCards;
    if (!Select_SQL(MemberRowSQL(mId), row) || !Select_SQL(SubCardsSQL(mId), subCards))
        return false;
    if (row.IsEmpty()) {
        Msg::Info(QStringLiteral("会员“%1”不存在，可能已被删除！").arg(mId));
        return false;
    }
    row.First();
    setWindowTitle(MemberEditorText::EditCaption);
    MemberForm f = FormOfRow(row, subCards);
    setForm(f);
    // js_hykh holds the introducer's card number; Edit8 holds only the name looked up here.
    js_hykh = f.introducer;
    ui->Edit8->clear();
    if (!js_hykh.isEmpty()) {
        TClientDataSet intro;
        if (Select_SQL(QStringLiteral("select M_Name from Member where M_id=%1").arg(QuotedStr(js_hykh)), intro) && !intro.IsEmpty())
            ui->Edit8->setText(intro.Fields(0).AsString());
    }
    const bool hasSubCards = !f.subCards.isEmpty();
    ui->CheckBox3->setChecked(hasSubCards);
    ui->LinkLabel1->setEnabled(hasSubCards);
    // m_photoChanged starts false, so saving without touching the photo does not store it again.
    m_photo = QImage();
    m_photoChanged = false;
    const TField picture = row.FieldByName(QStringLiteral("M_Picture"));
    if (!picture.IsNull())
        m_photo.loadFromData(picture.AsBytes());
    showPhoto();
    // Disabling the card number switches to modify mode; it must come before updateAmountFields,
    // which reads editMode and then locks points, balance and uses.
    ui->Edit1->setEnabled(false);
    // Receipt printing and continue apply only to adding.
    ui->CheckBox5->hide();
    ui->CheckBox6->hide();
    updateAmountFields();
    return true;
}

void TFhyxx::selectType(QComboBox *combo, const QString &name)
{
    // An empty name selects the not-used entry.
    if (name.isEmpty()) {
        combo->setCurrentIndex(0);
        return;
    }
    int i = combo->findText(name);
    if (i < 0) {   // a type the list lacks stays the member's, never silently "不使用"
        combo->addItem(name);
        i = combo->count() - 1;
    }
    combo->setCurrentIndex(i);
}

void TFhyxx::setForm(const MemberForm &f)
{
    ui->Edit1->setText(f.cardNo);
    ui->Edit10->setText(f.useId);
    ui->Edit2->setText(f.name);
    ui->DateTimePicker1->setDate(f.joinDate);
    selectType(ui->ComboBox1, f.rebate);
    selectType(ui->ComboBox2, f.bank);
    selectType(ui->ComboBox3, f.degree);
    ui->SpinEdit1->setValue(f.points);
    ui->dxCurrencyEdit1->setValue(f.balance.toDouble());
    ui->SpinEdit2->setValue(f.uses);
    ui->Edit3->setText(f.pass);
    ui->Edit4->setText(f.confirm);
    ui->CheckBox1->setChecked(f.autoUp);
    (f.disabled ? ui->RadioButton2 : ui->RadioButton1)->setChecked(true);
    ui->CheckBox2->setChecked(f.expiryOn);
    ui->DateTimePicker2->setDate(f.expiry);
    (f.female ? ui->RadioButton4 : ui->RadioButton3)->setChecked(true);
    ui->ComboBox4->setCurrentIndex(f.calendar);
    ui->SpinEdit3->setValue(f.month);
    ui->SpinEdit4->setValue(f.day);
    ui->Edit5->setText(f.tel);
    ui->Edit6->setText(f.credentials);
    ui->Edit7->setText(f.address);
    ui->Memo1->setPlainText(f.remark);
    ui->Edit9->setText(f.staff);
    ui->Memo2->setPlainText(f.subCards);
    // The WeChat box is set before its two fields because toggling it clears them.
    const bool wx = !f.openId.isEmpty();
    ui->CheckBox4->setChecked(wx);
    ui->Edit12->setText(f.nickName);
    ui->Edit13->setText(f.openId);
}

MemberForm TFhyxx::form() const
{
    MemberForm f;
    f.editMode = editMode();
    f.cardNo = ui->Edit1->text();
    f.useId = ui->Edit10->text();
    f.name = ui->Edit2->text();
    f.joinDate = ui->DateTimePicker1->date();
    f.rebate = chosenType(ui->ComboBox1);
    f.bank = chosenType(ui->ComboBox2);
    f.degree = chosenType(ui->ComboBox3);
    f.points = ui->SpinEdit1->value();
    f.balance = Currency::fromDouble(ui->dxCurrencyEdit1->value());
    f.uses = ui->SpinEdit2->value();
    f.pass = ui->Edit3->text();
    f.confirm = ui->Edit4->text();
    f.disabled = !ui->RadioButton1->isChecked();
    f.autoUp = ui->CheckBox1->isChecked();
    f.expiryOn = ui->CheckBox2->isChecked();
    f.expiry = ui->DateTimePicker2->date();
    f.female = ui->RadioButton4->isChecked();
    // Any index other than 1 is stored as calendar 0.
    f.calendar = ui->ComboBox4->currentIndex() == 1 ? 1 : 0;
    f.month = ui->SpinEdit3->value();
    f.day = ui->SpinEdit4->value();
    f.tel = ui->Edit5->text();
    f.credentials = ui->Edit6->text();
    f.address = ui->Edit7->text();
    f.remark = ui->Memo1->toPlainText();
    // The introducer id is kept only while its name field shows text.
    f.introducer = ui->Edit8->text().trimmed().isEmpty() ? QString() : js_hykh;
    f.staff = ui->Edit9->text();
    f.subCards = ui->Memo2->toPlainText();
    // With WeChat off, both fields stay empty whatever the edits hold.
    if (ui->CheckBox4->isChecked()) {
        f.openId = ui->Edit13->text().trimmed();
        f.nickName = ui->Edit12->text().trimmed();
    }
    return f;
}

void TFhyxx::updateAmountFields()
{
    // Points, balance and uses are opening amounts, editable only when adding; balance also needs
    // a stored-value type and uses needs a count type. For example, adding with ComboBox2 at index
    // 0 leaves the balance field disabled.
    const bool add = !editMode();
    ui->SpinEdit1->setEnabled(add);
    ui->dxCurrencyEdit1->setEnabled(add && ui->ComboBox2->currentIndex() > 0);
    ui->SpinEdit2->setEnabled(add && ui->ComboBox3->currentIndex() > 0);
}

void TFhyxx::Button1Click()
{
    const MemberForm f = form();
    // A refused check names the field at fault; the switch maps it to the widget that gets focus.
    if (const MemberCheck c = CheckMember(f); !c) {
        refusal(c);
        using F = MemberCheck::Field;
        QWidget *focus = nullptr;
        switch (c.field) {
        case F::CardNo: focus = ui->Edit1; break;
        case F::Name: focus = ui->Edit2; break;
        case F::Rebate: focus = ui->ComboBox1; break;
        case F::Confirm: focus = ui->Edit4; break;
        case F::Pass: focus = ui->Edit3; break;
        case F::Month: focus = ui->SpinEdit3; break;
        case F::Credentials: focus = ui->Edit6; break;
        case F::UseId: focus = ui->Edit10; break;
        case F::Tel: focus = ui->Edit5; break;
        case F::Address: focus = ui->Edit7; break;
        case F::Remark: focus = ui->Memo1; break;
        case F::Staff: focus = ui->Edit9; break;
        // Sub cards live on a hidden panel, so that panel is opened first.
        case F::SubCards:
            editSubCards();
            focus = ui->Memo2;
            break;
        case F::Sex:   // only an imported row carries a sex of its own text
        case F::None: break;
        }
        // Disabled targets, such as the card number in modify mode, are not focused.
        if (focus && focus->isEnabled())
            focus->setFocus();
        return;
    }
    // Credentials are checked for uniqueness only when given; a failed query stops the save.
    if (!f.credentials.trimmed().isEmpty()) {
        TClientDataSet cds;
        if (!Select_SQL(CredentialsSQL(f), cds))
            return;
        if (!cds.IsEmpty()) {
            refusal({MemberCheck::Field::Credentials, MemberEditorText::Error, MemberEditorText::CredentialsTaken});
            ui->Edit6->setFocus();
            return;
        }
    }
    bool print = false;
    // Only a new member with a nonzero sent balance needs payment confirmation; declining stops
    // the save, and the call also fills print.
    if (!f.editMode && SentBalance(f) != Currency() && !ConfirmPayment(this, PaymentQuestion(SentBalance(f)), &print))
        return;
    // Matches form: a blank introducer name drops the introducer id.
    if (ui->Edit8->text().trimmed().isEmpty())
        js_hykh.clear();

    {
        // The braces keep the HourGlass object alive through the save, photo and receipt steps
        // only.
        HourGlass cursor;
        // A failed save leaves the dialog open with its input.
        if (!SaveMemberPacket(MemberPacket(f, ReadState(Czy), ReadState(Chain_Name))))
            return;
        // Storing the photo again re-encodes it and logs a change nobody made.
        if (m_photoChanged) {
            // Update_Image gets the untrimmed card number text, while UpdateFaceList gets the
            // trimmed one.
            Update_Image(m_photo, ui->Edit1->text());
            UpdateFaceList(f.cardNo.trimmed());
            m_photoChanged = false;
        }
        if (print)
            PrintXP_Member_Money(OpeningReceipt(f));
    }
    // Closes unless continue is visible and checked; otherwise the form is cleared for another
    // member.
    if (ui->CheckBox6->isHidden() || !ui->CheckBox6->isChecked()) {
        accept();
        return;
    }
    clearForNext();
}

// The next member starts with what usually repeats (card kinds, sex, expiry date,
// introducer, staff); the sub cards were the saved member's own and go.
void TFhyxx::clearForNext()
{
    // A fresh proposed card number for the next member.
    ui->Edit1->setText(Auto_Hyid());
    for (QLineEdit *e : {ui->Edit2, ui->Edit3, ui->Edit4, ui->Edit5, ui->Edit6, ui->Edit7, ui->Edit10})
        e->clear();
    ui->Memo1->clear();
    ui->DateTimePicker1->setDate(QDate::currentDate());
    ui->SpinEdit1->setValue(0);
    ui->dxCurrencyEdit1->setValue(0);
    ui->SpinEdit2->setValue(0);
    ui->SpinEdit3->setValue(0);
    ui->SpinEdit4->setValue(0);
    ui->RadioButton1->setChecked(true);
    ui->CheckBox2->setChecked(false);
    ui->ComboBox4->setCurrentIndex(0);
    ui->CheckBox1->setChecked(true);
    clearPhoto();
    m_photoChanged = false;   // the next member starts without one, nothing to store
    // Unchecking WeChat clears its fields only if it was checked, so they are cleared again
    // explicitly below.
    ui->CheckBox4->setChecked(false);
    ui->Edit12->clear();
    ui->Edit13->clear();
    ui->Memo2->clear();
    ui->CheckBox3->setChecked(false);
    ui->Edit1->setFocus();
}

// --- introducer ---

void TFhyxx::searchIntroducers(const QString &text)
{
    TClientDataSet cds;
    // In modify mode, the member's own card number is passed to IntroducerSQL as well.
    if (!Select_SQL(IntroducerSQL(text, editMode() ? cardNo() : QString()), cds))
        return;   // the panel stays as it was
    // The result replaces the rows of CDS_Js, and the cursor starts at the first one.
    CDS_Js.SetData(cds.Data());
    CDS_Js.First();
}

void TFhyxx::findIntroducer()
{
    // Signals are blocked so that clearing the field does not start a search; one explicit search
    // with empty text follows.
    ui->Edit11->blockSignals(true);
    ui->Edit11->clear();
    ui->Edit11->blockSignals(false);
    searchIntroducers(QString());
    ui->Panel2->show();
    ui->Edit11->setFocus();
}

void TFhyxx::chooseIntroducer()
{
    if (!CDS_Js.Active() || CDS_Js.IsEmpty())
        return;
    js_hykh = CDS_Js.FieldByName(QStringLiteral("M_id")).AsString();
    ui->Edit8->setText(CDS_Js.FieldByName(QStringLiteral("M_Name")).AsString());
    ui->Panel2->hide();
    ui->Edit8->setFocus();
}

// --- sub cards ---

void TFhyxx::editSubCards()
{
    // Snapshot for Button17, which puts this text back when the panel is cancelled.
    m_subCardsBefore = ui->Memo2->toPlainText();
    ui->Panel3->show();
    ui->Memo2->setFocus();
}

// --- WeChat ---

void TFhyxx::wxSearch()
{
    const QString text = ui->Edit14->text().trimmed();
    // Empty search text is refused with a message.
    if (text.isEmpty()) {
        Msg::Info(MemberEditorText::EmptyWeChatSearch);
        return;
    }
    QByteArray rows;
    // wxSelect counts successful searches since the panel opened, so pressing search again asks
    // for the next page (0, 1, 2 and so on); Button10 resets it.
    const int page = wxSelect;
    if (!TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Select_wxSelectUser(r, text, page, rows); }))
        return;
    // Each search replaces the grid's rows rather than appending to them.
    CDS_Wx.SetData(rows);
    CDS_Wx.First();
    ++wxSelect;
    // With a single row, the grid gets focus, ready for a double click.
    if (CDS_Wx.RecordCount() == 1)
        ui->DBGridEh2->setFocus();
}

void TFhyxx::wxChoose()
{
    if (!CDS_Wx.Active() || CDS_Wx.IsEmpty())
        return;
    ui->Edit12->setText(CDS_Wx.FieldByName(QStringLiteral("NickName")).AsString());
    ui->Edit13->setText(CDS_Wx.FieldByName(QStringLiteral("OpenID")).AsString());
    ui->Panel4->hide();
}

// --- card types ---

void TFhyxx::addCardType(CardKind kind)
{
    // The new type's id is made before its editor opens; combo starts at ComboBox1, the discount
    // list, and is changed for the other two kinds.
    const QString id = NewCardTypeId(kind);
    std::unique_ptr<QDialog> editor;
    QComboBox *combo = ui->ComboBox1;
    switch (kind) {
    case CardKind::Rebate: editor = std::make_unique<TFhyksz_hydj>(id, this); break;
    case CardKind::Bank:
        editor = std::make_unique<TFhyksz_yhfs>(id, this);
        combo = ui->ComboBox2;
        break;
    case CardKind::Degree:
        editor = std::make_unique<TFhyksz_jck>(id, this);
        combo = ui->ComboBox3;
        break;
    }
    // The unique_ptr owns the editor, which is destroyed on return after its name is read.
    if (editor->exec() != QDialog::Accepted)
        return;
    // The new type's name is read from the editor's child named Edit2; without such a child
    // nothing is added.
    const auto *name = editor->findChild<QLineEdit *>(QStringLiteral("Edit2"));
    if (!name)
        return;
    // Appends and selects the new name directly instead of reloading the list.
    combo->addItem(name->text().trimmed());
    combo->setCurrentIndex(combo->count() - 1);
}

// --- photo ---

void TFhyxx::showPhoto()
{
    // The image is scaled to the label's current size with its aspect ratio kept; the stored
    // m_photo stays unscaled.
    if (m_photo.isNull())
        ui->Image1->clear();
    else
        ui->Image1->setPixmap(QPixmap::fromImage(m_photo).scaled(ui->Image1->size(), Qt::KeepAspectRatio, Qt::SmoothTransformation));
}

void TFhyxx::capturePhoto()
{
    if (m_captureOff)
        return;
    const QString file = CapturePhoto(this);
    if (file.isEmpty())
        return;   // nothing taken: the photo stays
    loadPhotoFile(file);
    QFile::remove(file);   // the next capture never finds this one
}

bool TFhyxx::loadPhotoFile(const QString &file)
{
    // An unreadable file shows the reader's error and leaves the current photo and m_photoChanged
    // as they were.
    QImageReader reader(file);
    const QImage image = reader.read();
    if (image.isNull()) {
        Msg::ShowMessage(GatewayText::LocalPrefix + QStringLiteral("无法读取照片 %1：%2").arg(file, reader.errorString()));
        return false;
    }
    m_photo = image;
    m_photoChanged = true;
    showPhoto();
    return true;
}

void TFhyxx::clearPhoto()
{
    // Does nothing when there is no photo, so m_photoChanged is not set without cause.
    if (m_photo.isNull())
        return;
    m_photo = QImage();
    m_photoChanged = true;
    showPhoto();
}

// --- keys ---

void TFhyxx::keyPressEvent(QKeyEvent *event)
{
    // F5 saves and F4 closes through the buttons; F12 reads a card into the card number only in
    // add mode.
    switch (event->key()) {
    case Qt::Key_F5: ui->Button1->click(); return;
    case Qt::Key_F4: ui->Button2->click(); return;
    case Qt::Key_F12:
        if (ui->Edit1->isEnabled())
            Read_IC(ui->Edit1);
        return;
    default: break;
    }
    QDialog::keyPressEvent(event);
}

// Edit8 jumps to Edit9 and Edit9 to Edit7; chain widgets move to the next enabled member of
// m_enterChain. For example, in modify mode Enter on ComboBox3 skips the disabled SpinEdit1,
// dxCurrencyEdit1 and SpinEdit2 and lands on Edit3. Returns false for a widget outside the chain
// or with no enabled widget after it, such as Memo1.
bool TFhyxx::focusNext(QWidget *from)
{
    QWidget *next = nullptr;
    if (from == ui->Edit8)
        next = ui->Edit9;
    else if (from == ui->Edit9)
        next = ui->Edit7;
    else {
        const qsizetype at = m_enterChain.indexOf(from);
        for (qsizetype i = at + 1; at >= 0 && i < m_enterChain.size() && !next; ++i)
            if (m_enterChain[i]->isEnabled())
                next = m_enterChain[i];
    }
    if (!next)
        return false;
    next->setFocus();
    return true;
}

bool TFhyxx::eventFilter(QObject *watched, QEvent *event)
{
    // A double click on the photo captures a new one and is consumed.
    if (watched == ui->Image1 && event->type() == QEvent::MouseButtonDblClick) {
        capturePhoto();
        return true;
    }
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const auto *key = static_cast<QKeyEvent *>(event);
    const bool enter = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter;
    // Up and Down move the introducer cursor and are consumed even when CDS_Js is closed.
    if ((watched == ui->Edit11 || watched == ui->DBGridEh1) && (key->key() == Qt::Key_Up || key->key() == Qt::Key_Down)) {
        if (CDS_Js.Active())
            key->key() == Qt::Key_Up ? CDS_Js.Prior() : CDS_Js.Next();
        return true;
    }
    // Enter in the introducer grid picks the current row instead of moving focus.
    if (watched == ui->DBGridEh1 && enter) {
        chooseIntroducer();
        return true;
    }
    // Memo1 keeps Enter for new lines, and Edit11 keeps it for its own returnPressed handler;
    // elsewhere Enter passes on unchanged when focusNext finds no target.
    if (enter && watched != ui->Memo1 && watched != ui->Edit11) {
        if (auto *w = qobject_cast<QWidget *>(watched); w && focusNext(w))
            return true;
    }
    return QDialog::eventFilter(watched, event);
}
