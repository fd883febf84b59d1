/*
 * Builds the advanced member query. Each condition is a check box tied to its inputs, and
 * conditions() turns each ticked box into a set optional field of MemberQueryConditions.
 * Button1Click checks the birthday bounds, composes the SQL on the base statement and loads it
 * into the opener's dataset, held by reference, then accepts only when that load succeeds.
 * AskMemberQuery runs the dialog modally and hands back the composed statement when a pointer is
 * given.
 */
#include "members/ui/TF_M_Query.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/Fillers.h"
#include "members/ui/MemberQueryDialog.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"

#include "ui_TF_M_Query.h"

namespace {

// The index is clamped to 0–2: -1 (no selection) becomes 0, and any entry past the third becomes
// 2.
QueryCompare compareOf(const QComboBox *box) { return QueryCompare(qBound(0, box->currentIndex(), 2)); }

// An unticked box gives nullopt whatever its inputs hold. The value argument is still evaluated
// before the test.
template <typename T>
std::optional<T> when(const QCheckBox *tick, T value)
{
    return tick->isChecked() ? std::optional<T>(std::move(value)) : std::nullopt;
}

} // namespace

TF_M_Query::TF_M_Query(TClientDataSet &CDS_, const QString &T_SQL_Str_, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_M_Query>()), CDS(CDS_), T_SQL_Str(T_SQL_Str_)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_M_Query"));

    const QDate today = QDate::currentDate();
    ui->DateTimePicker1->setDate(today.addMonths(-1));
    ui->DateTimePicker2->setDate(today);
    Load_C_R_Name(ui->ComboBox1);
    Load_C_B_Name(ui->ComboBox2);
    Load_C_D_Name(ui->ComboBox3);
    Load_Chain(ui->ComboBox9, FD_ID);
    // A list with no entries keeps index -1; every other list starts on its first entry.
    for (QComboBox *box : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3, ui->ComboBox9})
        box->setCurrentIndex(box->count() > 0 ? 0 : -1);

    // Every box starts unticked with its inputs disabled. Ticking enables the inputs and, unless
    // told otherwise, focuses the first one.
    tie(ui->CheckBox1, {ui->Edit1});
    tie(ui->CheckBox2, {ui->Edit2});
    // The sex radio pair is enabled without moving focus to it.
    tie(ui->CheckBox3, {ui->RadioButton1, ui->RadioButton2}, false);
    tie(ui->CheckBox4, {ui->ComboBox1});
    tie(ui->CheckBox5, {ui->ComboBox2});
    tie(ui->CheckBox6, {ui->ComboBox3});
    tie(ui->CheckBox7, {ui->DateTimePicker1, ui->DateTimePicker2});
    tie(ui->CheckBox8, {ui->SpinEdit1, ui->SpinEdit2, ui->SpinEdit3, ui->SpinEdit4});
    tie(ui->CheckBox9, {ui->ComboBox4, ui->Edit9});
    tie(ui->CheckBox10, {ui->ComboBox5, ui->Edit10});
    tie(ui->CheckBox11, {ui->ComboBox6, ui->Edit11});
    tie(ui->CheckBox12, {ui->ComboBox7, ui->Edit12});
    tie(ui->CheckBox13, {ui->Edit3});
    tie(ui->CheckBox14, {ui->Edit4});
    tie(ui->CheckBox15, {ui->Edit5});
    tie(ui->CheckBox16, {ui->ComboBox8});
    tie(ui->CheckBox17, {ui->Edit6});
    tie(ui->CheckBox18, {ui->ComboBox9});
    tie(ui->CheckBox19, {ui->Edit7});

    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Query::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_M_Query::~TF_M_Query() = default;

// The inputs list is copied into the lambda. first() is called only when focusing is asked for,
// and every call passes at least one widget.
void TF_M_Query::tie(QCheckBox *tick, QList<QWidget *> inputs, bool focusFirst)
{
    tick->setChecked(false);
    for (QWidget *w : inputs)
        w->setEnabled(false);
    connect(tick, &QCheckBox::toggled, this, [inputs, focusFirst](bool on) {
        for (QWidget *w : inputs)
            w->setEnabled(on);
        if (on && focusFirst)
            inputs.first()->setFocus();
    });
}

MemberQueryConditions TF_M_Query::conditions() const
{
    MemberQueryConditions c;
    c.cardNo = when(ui->CheckBox1, ui->Edit1->text());
    c.name = when(ui->CheckBox2, ui->Edit2->text());
    // True when RadioButton2 is checked, false when it is not, e.g. with RadioButton1 checked.
    c.female = when(ui->CheckBox3, ui->RadioButton2->isChecked());
    c.rebateCard = when(ui->CheckBox4, ui->ComboBox1->currentText());
    c.bankCard = when(ui->CheckBox5, ui->ComboBox2->currentText());
    c.degreeCard = when(ui->CheckBox6, ui->ComboBox3->currentText());
    c.joinedFrom = when(ui->CheckBox7, ui->DateTimePicker1->date());
    // One tick sets both join-date bounds.
    c.joinedTo = when(ui->CheckBox7, ui->DateTimePicker2->date());
    // The birthday condition is set only when both bounds are valid. Called directly, conditions()
    // silently drops an invalid window, whereas Button1Click refuses one before getting here.
    if (ui->CheckBox8->isChecked()) {
        const auto from = BirthdayBound(ui->SpinEdit1->value(), ui->SpinEdit2->value());
        const auto to = BirthdayBound(ui->SpinEdit3->value(), ui->SpinEdit4->value());
        if (from && to)
            c.birthday = BirthdayWindow{*from, *to};
    }
    c.consumed = when(ui->CheckBox9, AmountCondition{compareOf(ui->ComboBox4), Currency::fromDouble(ui->Edit9->value())});
    c.points = when(ui->CheckBox10, CountCondition{compareOf(ui->ComboBox5), ui->Edit10->value()});
    c.balance = when(ui->CheckBox11, AmountCondition{compareOf(ui->ComboBox6), Currency::fromDouble(ui->Edit11->value())});
    c.uses = when(ui->CheckBox12, CountCondition{compareOf(ui->ComboBox7), ui->Edit12->value()});
    c.tel = when(ui->CheckBox13, ui->Edit3->text());
    c.address = when(ui->CheckBox14, ui->Edit4->text());
    c.credentials = when(ui->CheckBox15, ui->Edit5->text());
    // Only index 1 means disabled; index 0 or none gives false.
    c.disabled = when(ui->CheckBox16, ui->ComboBox8->currentIndex() == 1);
    c.remarks = when(ui->CheckBox17, ui->Edit6->text());
    c.branch = when(ui->CheckBox18, ui->ComboBox9->currentText());
    c.subCard = when(ui->CheckBox19, ui->Edit7->text());
    return c;
}

void TF_M_Query::Button1Click()
{
    if (ui->CheckBox8->isChecked()) {
        // The from-bound is checked before the to-bound. The first invalid one shows the message,
        // focuses its month box and keeps the dialog open.
        for (QSpinBox *month : {ui->SpinEdit1, ui->SpinEdit3}) {
            QSpinBox *day = month == ui->SpinEdit1 ? ui->SpinEdit2 : ui->SpinEdit4;
            if (!BirthdayBound(month->value(), day->value())) {
                Msg::show({MemberQueryText::BadBirthdayCaption, MemberQueryText::BadBirthday, Msg::Icon::Information,
                           {Msg::Button::Ok}, Msg::Button::Ok});
                month->setFocus();
                return;
            }
        }
    }
    // The load runs in its own scope, so the HourGlass ends before accept(). m_sql changes only
    // after a successful load, so a failure keeps the previous statement.
    const QString sql = MemberQuerySQL(T_SQL_Str, conditions());
    {
        HourGlass wait;
        // A failing query has shown its message; the opener's rows are not its answer.
        if (!Select_SQL(sql, CDS))
            return;
    }
    m_sql = sql;
    accept();
}

bool AskMemberQuery(QWidget *parent, const QString &baseSql, TClientDataSet &cds, QString *composedSql)
{
    TF_M_Query dialog(cds, baseSql, parent);
    if (dialog.exec() != QDialog::Accepted)
        return false;
    // A null pointer just skips handing back the statement.
    if (composedSql)
        *composedSql = dialog.composedSql();
    return true;
}
