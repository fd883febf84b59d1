/*
 * A picker over the caller's own member dataset, held by reference. Its live search reloads that
 * same dataset, so the row that is current when the dialog accepts is the caller's choice. In the
 * search field, Up and Down move the current row. Enter there accepts a single match or moves
 * focus to the grid when there are several. Button1, a double click and Enter in the grid accept
 * only when there are rows.
 */
#include "members/ui/TF_OpenMember.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/GridServices.h"
#include "members/logic/MemberSearch.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_OpenMember.h"

#include <QKeyEvent>

TF_OpenMember::TF_OpenMember(TClientDataSet &members, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::FramelessWindowHint), ui(std::make_unique<Ui::TF_OpenMember>()), m_members(members)
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("F_OpenMember"));
    setFixedSize(623, 346);
    HouseGrid *grid = ui->DBGridEh1;
    grid->addColumn({QStringLiteral("M_id"), QStringLiteral("会员卡号"), FooterKind::Count, MemberText::RowCount, true, 90});
    grid->addColumn({QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::None, QString(), true, 80});
    grid->addColumn({QStringLiteral("C_R_Name"), QStringLiteral("折扣卡"), FooterKind::None, QString(), true, 70});
    grid->addColumn({QStringLiteral("C_B_Name"), QStringLiteral("储值卡"), FooterKind::None, QString(), true, 70});
    grid->addColumn({QStringLiteral("C_D_Name"), QStringLiteral("计次卡"), FooterKind::None, QString(), true, 70});
    grid->addColumn({QStringLiteral("M_Money"), QStringLiteral("卡内金额"), FooterKind::None, QString(), true, 70});
    grid->addColumn({QStringLiteral("M_Consume"), QStringLiteral("累计消费"), FooterKind::None, QString(), true, 70});
    grid->addColumn({QStringLiteral("M_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 120});
    SetDBGrid(this);
    grid->setDataSet(&m_members);

    connect(ui->Edit1, &QLineEdit::textChanged, this, &TF_OpenMember::Edit1Change);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_OpenMember::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &QDialog::reject);
    connect(grid, &QAbstractItemView::doubleClicked, this, &TF_OpenMember::Button1Click);
    ui->Edit1->installEventFilter(this);
    grid->installEventFilter(this);
}

TF_OpenMember::~TF_OpenMember() = default;

HouseGrid *TF_OpenMember::DBGridEh1() const { return ui->DBGridEh1; }
QLabel *TF_OpenMember::Label1() const { return ui->Label1; }
QLineEdit *TF_OpenMember::Edit1() const { return ui->Edit1; }
QPushButton *TF_OpenMember::Button1() const { return ui->Button1; }
QPushButton *TF_OpenMember::Button2() const { return ui->Button2; }

void TF_OpenMember::setSearchVisible(bool on)
{
    ui->Label1->setVisible(on);
    ui->Edit1->setVisible(on);
}

void TF_OpenMember::placeUnder(const QWidget &button)
{
    // For example, a button at global (400, 300) that is 30 high gives a corner of (400, 330).
    // With a width of 623 the dialog moves to (400 - 311, 330), which is (89, 330).
    const QPoint corner = button.mapToGlobal(QPoint(0, button.height()));
    move(corner.x() - width() / 2, corner.y());
}

int TF_OpenMember::rows() const
{
    // An inactive dataset counts as no rows, so none of the accept paths fires.
    return m_members.Active() ? m_members.RecordCount() : 0;
}

void TF_OpenMember::Edit1Change(const QString &text)
{
    // A failed reload has shown its message and keeps the rows shown.
    Select_SQL(PickerSearchSQL(ReadState(SQL_Member), text), m_members);
}

void TF_OpenMember::Button1Click()
{
    if (rows() > 0)
        accept();
}

bool TF_OpenMember::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() != QEvent::KeyPress)
        return QDialog::eventFilter(watched, event);
    const int key = static_cast<QKeyEvent *>(event)->key();
    const bool enter = key == Qt::Key_Return || key == Qt::Key_Enter;
    if (watched == ui->Edit1) {
        // These keys move the dataset's current row while focus stays in the field. With no rows,
        // the keys go on to the field.
        if ((key == Qt::Key_Up || key == Qt::Key_Down) && rows() > 0) {
            key == Qt::Key_Up ? m_members.Prior() : m_members.Next();
            return true;
        }
        // Enter is always consumed here: one row accepts, several rows move focus to the grid, and
        // none does nothing.
        if (enter) {
            if (rows() == 1)
                accept();
            else if (rows() > 1)
                ui->DBGridEh1->setFocus();
            return true;
        }
    } else if (watched == ui->DBGridEh1 && enter) {
        // Going through Button1Click means an empty grid never closes the dialog with OK.
        Button1Click();
        return true;
    }
    return QDialog::eventFilter(watched, event);
}
