/*
 * Lists operators by name from UsersQuery in a grid bound to m_users, and opens TF_U_User to add
 * or edit one. After the editor is accepted, the list is read again and the cursor moves to the
 * row concerned. A delete goes through DeleteOperator first, and the row is removed locally only
 * when that succeeds.
 */
#include "core/ui/TF_User.h"

#include "core/logic/admin/Operators.h"
#include "core/logic/session/Gateway.h"
#include "core/ui/GridServices.h"
#include "core/ui/TF_U_User.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_User.h"

#include <QItemSelectionModel>

TF_User::TF_User(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_User>())
{
    ui->setupUi(this);
    HouseGrid *grid = ui->DBGridEh1;
    grid->addColumn({QStringLiteral("U_Name"), OperatorText::NameColumn, FooterKind::None, QString(), true, 200});
    grid->setDataSet(&m_users);
    SetDBGrid(this);
    // A double click on any row takes the same path as 修改.
    connect(grid, &QAbstractItemView::doubleClicked, this, &TF_User::Button2Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_User::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_User::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_User::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_User::Button4Click);
    reload();
}

TF_User::~TF_User() = default;

HouseGrid *TF_User::DBGridEh1() const { return ui->DBGridEh1; }

void TF_User::reload()
{
    // A failed read leaves the list empty.
    if (!Select_SQL(UsersQuery, m_users))
        m_users.Close();
}

void TF_User::Button1Click()
{
    TF_U_User editor(this);
    if (editor.exec() != QDialog::Accepted)
        return;
    reload();
    if (m_users.Active())
        m_users.Last();
}

void TF_User::Button2Click()
{
    if (!m_users.Active() || m_users.IsEmpty())
        return;
    // The id is read before the editor opens because the reload afterwards replaces the rows, and
    // Locate needs the id to find the same operator again.
    const QString id = m_users.FieldByName(QStringLiteral("id")).AsString();
    TF_U_User editor(this);
    editor.setEditing(id, m_users.FieldByName(QStringLiteral("U_Name")).AsString(),
                      m_users.FieldByName(QStringLiteral("C_Name")).AsString(), ReadUserPopedom(id));
    if (editor.exec() != QDialog::Accepted)
        return;
    reload();
    if (m_users.Active())
        m_users.Locate(QStringLiteral("id"), {id});
}

void TF_User::Button3Click()
{
    if (!m_users.Active() || m_users.IsEmpty())
        return;
    if (!DeleteOperator(m_users.FieldByName(QStringLiteral("id")).AsString(),
                        m_users.FieldByName(QStringLiteral("U_Name")).AsString()))
        return;
    // Removes the row only from the local dataset, without reading the list again.
    m_users.Delete();
}

void TF_User::Button4Click() { reject(); }
