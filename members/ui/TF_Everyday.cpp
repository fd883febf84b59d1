/*
 * Builds the daily reminder list. The constructor lays out the grid on CDS and fills it at once
 * with what is due on `today`, and every toggle of CheckBox1 saves the Everyday setting.
 * OpenEveryday makes the dialog, sets the tick from the server's stored row without firing that
 * save, and runs it modally.
 */
#include "members/ui/TF_Everyday.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/SettingsRow.h"
#include "core/logic/session/State.h"
#include "core/ui/GridServices.h"
#include "members/logic/Reminders.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_Everyday.h"

#include <QCheckBox>
#include <QSignalBlocker>

TF_Everyday::TF_Everyday(QWidget *parent, const QDate &today) : QDialog(parent), ui(std::make_unique<Ui::TF_Everyday>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_Everyday"));
    setWindowTitle(RemindText::DailyCaption);
    HouseGrid *grid = ui->DBGridEh1;
    // Column fields map to CDS fields by name; the card column's footer holds a fixed text while
    // the name column's footer counts the rows.
    grid->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Text, RemindText::RowCount, true, 90});
    grid->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::Count, QString(), true, 80});
    grid->addColumn({QStringLiteral("M_Tel"), QStringLiteral("联系电话"), FooterKind::None, QString(), true, 100});
    grid->addColumn({QStringLiteral("lx"), QStringLiteral("提醒类型"), FooterKind::None, QString(), true, 90});
    grid->addColumn({QStringLiteral("Remind_bz"), QStringLiteral("提醒时间"), FooterKind::None, QString(), true, 120});
    grid->addColumn({QStringLiteral("Remind_Content"), QStringLiteral("提醒内容"), FooterKind::None, QString(), true, 300});
    SetDBGrid(this);
    grid->setDataSet(&CDS);
    // The result is not checked, so a failed query still lets the dialog open.
    Select_SQL(DueTodaySQL(today, ReadState(Birthday), true), CDS);

    // Every change of the tick is the setting; a failed write has shown its message.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, [](bool on) { SaveEveryday(on); });
    connect(ui->Button1, &QPushButton::clicked, this, &QDialog::reject);
}

TF_Everyday::~TF_Everyday() = default;

HouseGrid *TF_Everyday::DBGridEh1() const { return ui->DBGridEh1; }
QCheckBox *TF_Everyday::CheckBox1() const { return ui->CheckBox1; }
QPushButton *TF_Everyday::Button1() const { return ui->Button1; }

void OpenEveryday(QWidget *parent)
{
    std::unique_ptr<TF_Everyday> d;
    {
        // The hourglass covers building, loading and reading the setting, and it ends before exec,
        // so the modal wait shows a normal cursor.
        HourGlass wait;
        d = std::make_unique<TF_Everyday>(parent);
        // The tick shows the setting as stored now (this till or another may have changed it
        // since the start); showing it writes nothing.
        bool on = ReadState(Everyday);
        TClientDataSet setting;
        // With no row or a failed read, the tick keeps the session value from ReadState.
        if (Select_SQL(EverydayReadSQL(), setting) && !setting.IsEmpty())
            on = setting.FieldByName(QStringLiteral("Everyday")).AsBoolean();
        const QSignalBlocker quiet(d->CheckBox1());
        d->CheckBox1()->setChecked(on);
    }
    d->exec();
}
