/*
 * Branch list dialog: a grid bound to m_chains, which reload() fills, and buttons to add, edit and
 * delete. Add and edit run TF_C_Chain through runEditor, then reload and move the cursor to the
 * new or edited row; delete asks first and drops the row only after the server agreed.
 */
#include "core/ui/TF_Chain.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/GridServices.h"
#include "core/ui/TF_C_Chain.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TF_Chain.h"

#include <QItemSelectionModel>

TF_Chain::TF_Chain(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_Chain>())
{
    ui->setupUi(this);
    HouseGrid *grid = ui->DBGridEh1;
    // The id column's footer carries the 记录数： label and the name column's footer the row count.
    grid->addColumn({QStringLiteral("id"), QStringLiteral("编号"), FooterKind::Text, QStringLiteral("记录数："), true, 80});
    grid->addColumn({QStringLiteral("Chain_Name"), QStringLiteral("分店名称"), FooterKind::Count, QString(), true, 150});
    grid->addColumn({QStringLiteral("Chain_TEL"), QStringLiteral("联系电话"), FooterKind::None, QString(), true, 120});
    grid->addColumn({QStringLiteral("Chain_Address"), QStringLiteral("联系地址"), FooterKind::None, QString(), true, 200});
    // Bound to the dataset, so refilling m_chains in reload() is all a refresh takes.
    grid->setDataSet(&m_chains);
    SetDBGrid(this);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_Chain::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_Chain::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_Chain::Button3Click);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_Chain::Button4Click);
    reload();
}

TF_Chain::~TF_Chain() = default;

HouseGrid *TF_Chain::DBGridEh1() const { return ui->DBGridEh1; }

void TF_Chain::reload()
{
    // A failed read leaves the list empty.
    if (!Select_SQL(ChainText::ListQuery, m_chains))
        m_chains.Close();
}

// A set m_runEditor replaces exec(), so a test can answer the editor without a modal loop.
int TF_Chain::runEditor(TF_C_Chain &editor) { return m_runEditor ? m_runEditor(editor) : editor.exec(); }

void TF_Chain::Button1Click()
{
    TF_C_Chain editor(this);
    if (runEditor(editor) != QDialog::Accepted)
        return;
    reload();
    // A failed reload leaves the dataset closed, hence the check before moving to the last row.
    if (m_chains.Active())
        m_chains.Last();
}

void TF_Chain::Button2Click()
{
    if (!m_chains.Active() || m_chains.IsEmpty())
        return;
    auto f = [this](const char *name) { return m_chains.FieldByName(QString::fromLatin1(name)).AsString(); };
    // Taken before the reload replaces the rows, so the edited branch can be found again by its
    // id.
    const QString id = f("id");
    TF_C_Chain editor(this);
    editor.setEditing({id, f("Chain_Name"), f("Chain_TEL"), f("Chain_Address")});
    if (runEditor(editor) != QDialog::Accepted)
        return;
    reload();
    if (m_chains.Active())
        m_chains.Locate(QStringLiteral("id"), {id});
}

void TF_Chain::Button3Click()
{
    if (!m_chains.Active() || m_chains.IsEmpty())
        return;
    if (!Msg::Confirm(ChainText::DeleteQuestion))
        return;
    // The row leaves the list only when the server deleted it; a refusal has been shown.
    if (DeleteChain(m_chains.FieldByName(QStringLiteral("id")).AsString()))
        m_chains.Delete();
}

void TF_Chain::Button4Click() { reject(); }
