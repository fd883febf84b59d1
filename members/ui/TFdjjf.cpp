/*
 * Lists every discount level from Rebate_Card with its discount rate and money per point. The set
 * is read once, in the constructor. Button1 or a double click opens TFdjjf_set for the current
 * row. TFdjjf_set saves the value itself and returns OK only when the save succeeds. On OK this
 * dialog writes the returned value into the row so the grid matches what was saved.
 */
#include "members/ui/TFdjjf.h"

#include "core/logic/session/Gateway.h"
#include "core/ui/GridServices.h"
#include "members/logic/PointsSettings.h"
#include "members/ui/TFdjjf_set.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFdjjf.h"

TFdjjf::TFdjjf(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TFdjjf>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Fdjjf"));
    HouseGrid *grid = ui->DBGridEh1;
    // The first column's footer shows the row-count caption, and the second column's footer counts
    // the rows.
    grid->addColumn({QStringLiteral("C_R_Name"), QStringLiteral("折扣卡等级"), FooterKind::Text, PointsText::RowCount, true, 120});
    grid->addColumn({QStringLiteral("C_Rebate"), QStringLiteral("折扣率"), FooterKind::Count, QString(), true, 80});
    grid->addColumn({QStringLiteral("jfje"), QStringLiteral("多少元积一分"), FooterKind::None, QString(), true, 100});
    // The shared grid style is applied after the columns exist, so it covers all three.
    SetDBGrid(this);
    // A failed read has shown its message and leaves the list empty.
    Select_SQL(QStringLiteral("select * from Rebate_Card"), m_levels);
    // The grid reads the current row from m_levels, and Button1Click takes its values from that
    // same row.
    grid->setDataSet(&m_levels);

    connect(ui->Button1, &QPushButton::clicked, this, &TFdjjf::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TFdjjf::Button1Click);
}

TFdjjf::~TFdjjf() = default;

HouseGrid *TFdjjf::DBGridEh1() const { return ui->DBGridEh1; }
QPushButton *TFdjjf::Button1() const { return ui->Button1; }

void TFdjjf::Button1Click()
{
    // When the read failed or the table is empty there is no current level, so nothing opens.
    if (!m_levels.Active() || m_levels.IsEmpty())
        return;
    // The name appears in the title of the editing dialog, and the current money per point fills
    // its field.
    TFdjjf_set set(m_levels.FieldByName(QStringLiteral("C_R_Name")).AsString(),
                   m_levels.FieldByName(QStringLiteral("jfje")).AsCurrency(), this);
    if (set.exec() != QDialog::Accepted)
        return;
    // set.value() is still readable here because the dialog lives on the stack until this method
    // returns.
    m_levels.Edit();
    m_levels.FieldByName(QStringLiteral("jfje")).SetAsCurrency(set.value());
    m_levels.Post();
}
