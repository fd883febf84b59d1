#include "platform/widgets/TF_SeTtitle.h"

#include "ui_TF_SeTtitle.h"

TF_SeTtitle::TF_SeTtitle(QWidget *parent) : QDialog(parent), ui(new Ui::TF_SeTtitle)
{
    ui->setupUi(this);
    connect(ui->BitBtn1, &QPushButton::clicked, this, &QDialog::accept);
    connect(ui->BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
}

TF_SeTtitle::~TF_SeTtitle()
{
    delete ui;
}

void TF_SeTtitle::addColumn(const QString &title, bool checked)
{
    auto *item = new QListWidgetItem(title, ui->CheckListBox1);
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

int TF_SeTtitle::columnCount() const
{
    return ui->CheckListBox1->count();
}

bool TF_SeTtitle::isChecked(int i) const
{
    const QListWidgetItem *item = ui->CheckListBox1->item(i);
    return item && item->checkState() == Qt::Checked;
}

void TF_SeTtitle::setChecked(int i, bool checked)
{
    if (QListWidgetItem *item = ui->CheckListBox1->item(i))
        item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
}

QListWidget *TF_SeTtitle::checkList() const { return ui->CheckListBox1; }
QPushButton *TF_SeTtitle::saveButton() const { return ui->BitBtn1; }
QPushButton *TF_SeTtitle::exitButton() const { return ui->BitBtn2; }
