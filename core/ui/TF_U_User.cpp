/*
 * Edits one operator: name, password and confirmation, branch, and a permission tree with one
 * checkable node per area and its flags as leaves. setEditing switches a new-operator dialog into
 * edit mode and loads the permission strings into the tree through setPowers; powers and entry
 * read the tree back. 保存 runs CheckOperatorEntry, then OperatorNameUsed, then SaveOperator, and
 * accepts only when the save succeeds. The branch combo and FD_ID_Str are filled in step, so one
 * index gives a branch's name and its id.
 */
#include "core/ui/TF_U_User.h"

#include "core/logic/login/Popedom.h"
#include "core/ui/TF_C_Chain.h"

#include "core/ui/Fillers.h"
#include "platform/msg/Msg.h"
#include "platform/widgets/DialogKeys.h"

#include "ui_TF_U_User.h"

#include <QLineEdit>
#include <QTreeWidget>

TF_U_User::TF_U_User(QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint),
      ui(std::make_unique<Ui::TF_U_User>())
{
    ui->setupUi(this);
    setWindowTitle(OperatorText::AddCaption);
    ui->Edit2->setEchoMode(QLineEdit::Password);
    ui->Edit3->setEchoMode(QLineEdit::Password);
    ui->Button3->setToolTip(OperatorText::AddChain);
    // The tree must exist before setPowers, which walks it by position.
    buildTree();

    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TF_U_User::CheckBox1Click);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_U_User::Button1Click);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_U_User::Button2Click);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_U_User::Button3Click);
    // Enter walks name -> password -> confirmation -> 保存, and Enter there presses it.
    connect(ui->Edit1, &QLineEdit::returnPressed, this, [this] { ui->Edit2->setFocus(); });
    connect(ui->Edit2, &QLineEdit::returnPressed, this, [this] { ui->Edit3->setFocus(); });
    connect(ui->Edit3, &QLineEdit::returnPressed, this, [this] { ui->Button1->setFocus(); });
    EnterPresses({ui->Button1, ui->Button2});

    // Load_Chain fills the combo and FD_ID_Str in the same order; entry() relies on that index
    // alignment.
    Load_Chain(ui->ComboBox1, FD_ID_Str);
    if (ui->ComboBox1->count() > 0)
        ui->ComboBox1->setCurrentIndex(0);
    // Applies the checkbox's initial state, showing or hiding the tree and sizing the window,
    // since toggled has not fired yet.
    CheckBox1Click();
}

TF_U_User::~TF_U_User() = default;

QTreeWidget *TF_U_User::RzCheckTree1() const { return ui->RzCheckTree1; }

void TF_U_User::buildTree()
{
    QTreeWidget *tree = ui->RzCheckTree1;
    tree->clear();
    tree->setHeaderHidden(true);
    for (const PopedomAreaInfo &area : PopedomAreas()) {
        auto *node = new QTreeWidgetItem(tree, {area.caption});
        // Checking an area checks its flags; the area shows partly checked for a mix.
        node->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsAutoTristate);
        node->setCheckState(0, Qt::Unchecked);
        for (const PopedomFlag &flag : PopedomFlags()) {
            if (flag.area != area.area)
                continue;
            auto *leaf = new QTreeWidgetItem(node, {flag.caption});
            leaf->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemNeverHasChildren);
            leaf->setCheckState(0, Qt::Unchecked);
        }
    }
    tree->expandAll();
}

void TF_U_User::setPowers(const QStringList &powers)
{
    const QList<UserPopedomTree::AreaStates> areas = UserPopedomTree::fromStrings(powers);
    QTreeWidget *tree = ui->RzCheckTree1;
    // Both bounds keep a shorter or longer parsed list from indexing past the tree or the strings;
    // leaves without a match keep their state.
    for (int k = 0; k < tree->topLevelItemCount() && k < areas.size(); ++k) {
        QTreeWidgetItem *node = tree->topLevelItem(k);
        for (int j = 0; j < node->childCount() && j < areas[k].leaves.size(); ++j)
            node->child(j)->setCheckState(0, areas[k].leaves[j] ? Qt::Checked : Qt::Unchecked);
    }
}

QStringList TF_U_User::powers() const
{
    QList<QList<bool>> leaves;
    const QTreeWidget *tree = ui->RzCheckTree1;
    for (int k = 0; k < tree->topLevelItemCount(); ++k) {
        const QTreeWidgetItem *node = tree->topLevelItem(k);
        QList<bool> area;
        for (int j = 0; j < node->childCount(); ++j)
            area << (node->child(j)->checkState(0) == Qt::Checked);
        leaves << area;
    }
    return UserPopedomTree::toStrings(leaves);
}

void TF_U_User::setEditing(const QString &id, const QString &name, const QString &chainName, const QStringList &powers)
{
    UserID = id;
    setWindowTitle(OperatorText::EditCaption);
    ui->Edit1->setText(name);
    ui->Edit2->clear();
    ui->Edit3->clear();
    ui->Edit2->setPlaceholderText(OperatorText::KeepPassword);
    ui->Edit3->setPlaceholderText(OperatorText::KeepPassword);
    if (!chainName.isEmpty()) {
        const int i = ui->ComboBox1->findText(chainName, Qt::MatchExactly);
        // A name not in the list gives index -1, which clears the selection; entry() then yields
        // an empty branch name and id.
        ui->ComboBox1->setCurrentIndex(i);
    }
    // The admin operator's name cannot be changed, and its permission checkbox is hidden.
    if (name == OperatorText::Admin) {
        ui->CheckBox1->hide();
        ui->Edit1->setEnabled(false);
    }
    setPowers(powers);
}

OperatorEntry TF_U_User::entry() const
{
    OperatorEntry e;
    e.userId = UserID;
    e.name = ui->Edit1->text();
    e.password = ui->Edit2->text();
    e.confirmation = ui->Edit3->text();
    const int i = ui->ComboBox1->currentIndex();
    // FD_ID_Str.value(-1) returns an empty string, so with no branch selected both name and id
    // come out empty.
    e.chainName = i >= 0 ? ui->ComboBox1->currentText() : QString();
    e.chainId = FD_ID_Str.value(i);
    e.powers = powers();
    return e;
}

void TF_U_User::CheckBox1Click()
{
    // The tree keeps its states while hidden and is always saved.
    const bool shown = ui->CheckBox1->isChecked();
    ui->GroupBox1->setVisible(shown);
    resize(width(), shown ? HeightWithTree : HeightWithoutTree);
}

void TF_U_User::focusField(OperatorCheck::Field field)
{
    switch (field) {
    case OperatorCheck::Field::Password: ui->Edit2->setFocus(); break;
    case OperatorCheck::Field::Name: ui->Edit1->setFocus(); break;
    case OperatorCheck::Field::Branch: ui->ComboBox1->setFocus(); break;
    case OperatorCheck::Field::None: break;
    }
}

void TF_U_User::Button1Click()
{
    const OperatorEntry e = entry();
    const OperatorCheck check = CheckOperatorEntry(e);
    if (check.focus != OperatorCheck::Field::None) {
        Msg::Info(check.message);
        focusField(check.focus);
        return;
    }
    // No value means the lookup could not be made; the dialog stays open with the fields
    // unchanged.
    const std::optional<bool> used = OperatorNameUsed(e.name, e.userId);
    if (!used)
        return;
    if (*used) {
        Msg::Info(OperatorText::NameUsed);
        ui->Edit1->setFocus();
        return;
    }
    // A failed save leaves the dialog open for another try.
    if (SaveOperator(e))
        accept();
}

void TF_U_User::Button2Click() { reject(); }

void TF_U_User::Button3Click()
{
    TF_C_Chain chain(this);
    // A branch the server did not take is not offered: the operator would name a branch
    // that does not exist.
    if (chain.exec() != QDialog::Accepted || !chain.written())
        return;
    ui->ComboBox1->addItem(chain.Edit2->text().trimmed());
    // Appending the id right after the name keeps FD_ID_Str aligned with the combo's new last
    // item.
    FD_ID_Str << chain.Edit1->text().trimmed();
    ui->ComboBox1->setCurrentIndex(ui->ComboBox1->count() - 1);
}
