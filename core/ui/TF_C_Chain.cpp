#include "core/TF_C_Chain.h"

#include "core/U_Public.h"
#include "platform/widgets/Msg.h"

#include "ui_TF_C_Chain.h"

#include <QLineEdit>

ChainEntry ChainEntry::trimmed() const
{
    return {id.trimmed(), name.trimmed(), tel.trimmed(), address.trimmed()};
}

ChainCheck CheckChainEntry(const ChainEntry &entry)
{
    if (entry.id.trimmed().isEmpty())
        return {ChainCheck::Field::Number, ChainText::EmptyNumber};
    if (entry.name.trimmed().isEmpty())
        return {ChainCheck::Field::Name, ChainText::EmptyName};
    return {};
}

QString ChainExistsQuery(const QString &id)
{
    return QStringLiteral("select id from ChainSet where id=") + QuotedStr(id.trimmed());
}

QString ChainInsertSQL(const ChainEntry &entry)
{
    const ChainEntry e = entry.trimmed();
    return QStringLiteral("insert into ChainSet(id,Chain_Name,Chain_TEL,Chain_Address) values(%1,%2,%3,%4)")
        .arg(QuotedStr(e.id), QuotedStr(e.name), QuotedStr(e.tel), QuotedStr(e.address));
}

QString ChainUpdateSQL(const ChainEntry &entry)
{
    const ChainEntry e = entry.trimmed();
    return QStringLiteral("update ChainSet set Chain_Name=%1,Chain_TEL=%2,Chain_Address=%3 where id=%4")
        .arg(QuotedStr(e.name), QuotedStr(e.tel), QuotedStr(e.address), QuotedStr(e.id));
}

TF_C_Chain::TF_C_Chain(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_C_Chain>())
{
    ui->setupUi(this);
    Edit1 = ui->Edit1;
    Edit2 = ui->Edit2;
    Edit3 = ui->Edit3;
    Edit4 = ui->Edit4;
    connect(ui->Button1, &QPushButton::clicked, this, &TF_C_Chain::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_C_Chain::Button2Click);
    // Enter walks down the fields; in the last one it saves.
    connect(Edit1, &QLineEdit::returnPressed, this, [this] { Edit2->setFocus(); });
    connect(Edit2, &QLineEdit::returnPressed, this, [this] { Edit3->setFocus(); });
    connect(Edit3, &QLineEdit::returnPressed, this, [this] { Edit4->setFocus(); });
    connect(Edit4, &QLineEdit::returnPressed, ui->Button1, &QPushButton::click);
}

TF_C_Chain::~TF_C_Chain() = default;

void TF_C_Chain::setEditing(const ChainEntry &entry)
{
    setWindowTitle(ChainText::EditCaption);
    Edit1->setText(entry.id);
    Edit2->setText(entry.name);
    Edit3->setText(entry.tel);
    Edit4->setText(entry.address);
    Edit1->setEnabled(false);
}

ChainEntry TF_C_Chain::entry() const
{
    return {Edit1->text(), Edit2->text(), Edit3->text(), Edit4->text()};
}

void TF_C_Chain::Button1Click()
{
    const ChainEntry e = entry();
    const ChainCheck check = CheckChainEntry(e);
    if (check.focus != ChainCheck::Field::None) {
        Msg::Info(check.message);
        (check.focus == ChainCheck::Field::Number ? Edit1 : Edit2)->setFocus();
        return;
    }
    const bool adding = Edit1->isEnabled();
    if (adding) {
        TClientDataSet found;
        if (!Select_SQL(ChainExistsQuery(e.id), found))
            return;
        if (!found.IsEmpty()) {
            Msg::Info(ChainText::NumberUsed);
            Edit1->setFocus();
            return;
        }
    }
    // A refused write has shown the gateway's message; the list is reloaded either way.
    m_written = Exec_SQL(adding ? ChainInsertSQL(e) : ChainUpdateSQL(e));
    accept();
}

void TF_C_Chain::Button2Click() { reject(); }
