/*
 * Member list window built around CDS_Hyxx, plus three detail sets for the current member: bills,
 * top-ups and transfers. These fill the tabs of PageControl1, and sub cards go into Memo1.
 * Searches build SQL from T_SQL_Str and load the result into CDS_Hyxx. A listener on CDS_Hyxx
 * refreshes the tabs, but only while they are visible. The introducer tree is built from m_records
 * the first time it is shown, and choosing a node loads the members under it. Actions check the
 * current row and the permission, open a dialog, then refresh by searching, relocating, or
 * patching the row in place.
 */
#include "members/ui/TFhygl.h"

#include "core/logic/login/Popedom.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "members/logic/MemberFigures.h"
#include "members/logic/WxFollowers.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/MemberQueryDialog.h"
#include "members/ui/TF_M_Input.h"
#include "platform/msg/Msg.h"
#include "platform/report/Report.h"
#include "platform/widgets/HouseGrid.h"

#include "ui_TFhygl.h"

#include <QFileDialog>
#include <QKeyEvent>
#include <QMenu>
#include <QReadLocker>

namespace {

// This caption labels every Text footer in the four grids.
const QString Count = QStringLiteral("记录数：");

// Walk-in members cannot be edited, deleted or given a new card; this shows the refusal with only
// an OK button.
void walkInRefusal(const QString &text)
{
    Msg::show({MemberListText::SystemHint, text, Msg::Icon::Information, {Msg::Button::Ok}, Msg::Button::Ok});
}

// Czy is shared state, so it is copied under the read lock, which is released on return.
QString signedOnOperator()
{
    QReadLocker lock(&StateLock());
    return Czy;
}

} // namespace

TFhygl::TFhygl(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TFhygl>())
{
    ui->setupUi(this);
    setObjectName(QStringLiteral("Fhygl"));

    HouseGrid *list = ui->DBGridEh1;
    // Each entry gives the field, title, footer and visibility. A Text footer gets the Count
    // caption. C_Name is the only hidden column.
    const struct { const char *field, *title; FooterKind footer; bool visible; } columns[] = {
        {"M_id", "会员卡号", FooterKind::Text, true},      {"M_Name", "会员姓名", FooterKind::Count, true},
        {"M_Sex", "性别", FooterKind::None, true},          {"Add_Data", "加入日期", FooterKind::None, true},
        {"M_Birthday", "出生日期", FooterKind::None, true}, {"C_R_Name", "折扣卡类型", FooterKind::None, true},
        {"C_B_Name", "储值卡类型", FooterKind::None, true}, {"C_D_Name", "计次卡类型", FooterKind::None, true},
        {"M_Consume", "累计消费", FooterKind::Sum, true},   {"M_Integral", "会员积分", FooterKind::Sum, true},
        {"M_Money", "卡内余额", FooterKind::Sum, true},     {"M_Degree", "剩余次数", FooterKind::Sum, true},
        {"M_Tel", "联系电话", FooterKind::None, true},      {"M_Address", "联系地址", FooterKind::None, true},
        {"M_Credentials", "证件号码", FooterKind::None, true}, {"M_State", "会员状态", FooterKind::None, true},
        {"ygmc", "经办员工", FooterKind::None, true},       {"M_Bz", "备注信息", FooterKind::None, true},
        {"C_Name", "所属分店", FooterKind::None, false},
    };
    for (const auto &c : columns) {
        GridColumn column{QString::fromLatin1(c.field), QString::fromUtf8(c.title), c.footer,
                          c.footer == FooterKind::Text ? Count : QString(), c.visible};
        // Only M_State is drawn as a checkbox.
        column.check = QLatin1String(c.field) == QLatin1String("M_State");   // ticked for a disabled member
        list->addColumn(column);
    }
    ui->DBGridEh2->addColumn({QStringLiteral("Date_Time"), QStringLiteral("消费时间"), FooterKind::Text, Count, true, 130});
    ui->DBGridEh2->addColumn({QStringLiteral("Consume_Money"), QStringLiteral("消费金额"), FooterKind::Sum});
    ui->DBGridEh2->addColumn({QStringLiteral("Consume_Degree"), QStringLiteral("消费次数"), FooterKind::Sum});
    ui->DBGridEh2->addColumn({QStringLiteral("R_Integral"), QStringLiteral("所得积分"), FooterKind::Sum});
    ui->DBGridEh2->addColumn({QStringLiteral("U_Name"), QStringLiteral("操作员")});
    ui->DBGridEh2->addColumn({QStringLiteral("Consume_BZ"), QStringLiteral("备注"), FooterKind::None, QString(), true, 200});
    // The Debt column is hidden but still summed.
    ui->DBGridEh2->addColumn({QStringLiteral("Debt"), QString(), FooterKind::Sum, QString(), false});
    ui->DBGridEh3->addColumn({QStringLiteral("Money_DateTime"), QStringLiteral("交费时间"), FooterKind::Text, Count, true, 130});
    ui->DBGridEh3->addColumn({QStringLiteral("M_Money"), QStringLiteral("交费金额"), FooterKind::Sum});
    ui->DBGridEh3->addColumn({QStringLiteral("Preferential_Money"), QStringLiteral("优惠金额"), FooterKind::Sum});
    ui->DBGridEh3->addColumn({QStringLiteral("M_Degree"), QStringLiteral("可用次数"), FooterKind::Sum});
    ui->DBGridEh3->addColumn({QStringLiteral("Money_State"), QStringLiteral("交费类别")});
    ui->DBGridEh3->addColumn({QStringLiteral("Money_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 200});
    // A transfer's amount is the change of this member's balance: below 0 out, above 0 in.
    ui->DBGridEh4->addColumn({QStringLiteral("Transfer_DateTime"), QStringLiteral("转帐时间"), FooterKind::Text, Count, true, 130});
    ui->DBGridEh4->addColumn({QStringLiteral("Transfer_Kind"), QStringLiteral("转帐类别")});
    ui->DBGridEh4->addColumn({QStringLiteral("Transfer_Money"), QStringLiteral("转帐金额"), FooterKind::Sum});
    ui->DBGridEh4->addColumn({QStringLiteral("Other_M_id"), QStringLiteral("对方卡号")});
    ui->DBGridEh4->addColumn({QStringLiteral("U_Name"), QStringLiteral("操作员")});
    ui->DBGridEh4->addColumn({QStringLiteral("Transfer_Bz"), QStringLiteral("备注"), FooterKind::None, QString(), true, 200});
    list->setDataSet(&CDS_Hyxx);
    ui->DBGridEh2->setDataSet(&CDS_Xfjl);
    ui->DBGridEh3->setDataSet(&CDS_Jfjl);
    ui->DBGridEh4->setDataSet(&CDS_Zzjl);
    // The style is applied after all columns and data sets are set, and the filter row is switched
    // back on afterwards.
    SetDBGrid(this);
    list->setFilterRowVisible(true);   // after the house style, which has it off
    ui->PageControl1->setCurrentIndex(0);
    // The tabs stay hidden until ShowOther, and the tree until CheckBox2 is ticked.
    ui->PageControl1->hide();
    ui->Panel_Tree->hide();

    // The menus.
    m_other = new QMenu(this);
    m_context = new QMenu(this);
    // The same checkable action goes into both menus, so its tick always agrees between them.
    m_showOther = new QAction(QStringLiteral("显示其它信息"), this);
    m_showOther->setCheckable(true);
    connect(m_showOther, &QAction::toggled, this, &TFhygl::ShowOther);
    // One table serves both menus: the other-actions menu and the context menu.
    const struct { QString caption; void (TFhygl::*slot)(); } items[] = {
        {QStringLiteral("导出会员"), &TFhygl::Export},   {QStringLiteral("导入会员"), &TFhygl::Import},
        {WxFollowerText::MenuItem, &TFhygl::ImportWeChat},
        {QStringLiteral("会员换卡"), &TFhygl::CardChange}, {QStringLiteral("会员转帐"), &TFhygl::Transfer},
        {QStringLiteral("积分增加"), &TFhygl::PointsAdd},  {QStringLiteral("积分减少"), &TFhygl::PointsDec},
    };
    for (const auto &item : items)
        connect(m_other->addAction(item.caption), &QAction::triggered, this, item.slot);
    m_other->addAction(m_showOther);
    connect(m_context->addAction(QStringLiteral("设置显示列")), &QAction::triggered, this, &TFhygl::ChooseColumns);
    connect(m_context->addAction(QStringLiteral("会员交费")), &QAction::triggered, this, &TFhygl::TopUp);
    connect(m_context->addAction(QStringLiteral("高级查询")), &QAction::triggered, this, &TFhygl::AdvancedQuery);
    // The context menu shows the transfer item as "会员转账"; the other-actions menu keeps "会员转帐".
    for (const auto &item : items)
        connect(m_context->addAction(item.caption == QStringLiteral("会员转帐") ? QStringLiteral("会员转账") : item.caption),
                &QAction::triggered, this, item.slot);
    m_context->addAction(m_showOther);
    // The list and the tree share one context menu, which pops up where the click was, mapped to
    // screen coordinates.
    for (QWidget *w : {static_cast<QWidget *>(list), static_cast<QWidget *>(ui->TreeView1)}) {
        w->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(w, &QWidget::customContextMenuRequested, this,
                [this, w](const QPoint &at) { m_context->popup(w->mapToGlobal(at)); });
    }

    connect(ui->ToolButton1, &QPushButton::clicked, this, &TFhygl::Add);
    connect(ui->ToolButton2, &QPushButton::clicked, this, &TFhygl::Modify);
    connect(list, &QAbstractItemView::doubleClicked, this, &TFhygl::Modify);
    connect(ui->ToolButton3, &QPushButton::clicked, this, &TFhygl::Delete);
    connect(ui->ToolButton4, &QPushButton::clicked, this, &TFhygl::Print);
    connect(ui->ToolButton5, &QPushButton::clicked, this, &TFhygl::TopUp);
    connect(ui->ToolButton6, &QPushButton::clicked, this,
            [this] { m_other->popup(ui->ToolButton6->mapToGlobal(QPoint(0, ui->ToolButton6->height()))); });
    connect(ui->ToolButton7, &QPushButton::clicked, this, &TFhygl::AdvancedQuery);
    connect(ui->ToolButton8, &QPushButton::clicked, this, &QDialog::reject);
    connect(ui->Button1, &QPushButton::clicked, this, &TFhygl::Search);
    connect(ui->Edit1, &QLineEdit::returnPressed, this, &TFhygl::Search);
    // Toggling CheckBox1 reruns the search, because its state is passed to HyglSearchSQL.
    connect(ui->CheckBox1, &QCheckBox::toggled, this, &TFhygl::Search);
    connect(ui->CheckBox2, &QCheckBox::toggled, this, &TFhygl::showTree);
    connect(ui->Button2, &QPushButton::clicked, this, &TFhygl::TreeSearch);
    connect(ui->Edit2, &QLineEdit::returnPressed, this, &TFhygl::TreeSearch);
    // Only the new item matters; the previous one is dropped.
    connect(ui->TreeView1, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem *item) { treeChosen(item); });

    // Changes to the rows alone are ignored. A Reset forces a reload. Any other change reloads
    // only if the current member differs from m_tabsFor.
    CDS_Hyxx.AddListener([this](TClientDataSet::Change c) {
        if (c != TClientDataSet::Change::RowsChanged)
            reloadTabs(c == TClientDataSet::Change::Reset);
    });

    T_SQL_Str = HyglBaseSQL();
    // The introducer records, read once; the tree shows them as they were when the window opened.
    Select_SQL(IntroducerRecordsSQL(), m_records);
    // Saved layouts are applied only after every column exists; done() stores them again.
    LoadGridLayouts(this);
}

TFhygl::~TFhygl() = default;

HouseGrid *TFhygl::listGrid() const { return ui->DBGridEh1; }

void TFhygl::done(int r)
{
    // accept and reject both end in done, so the layouts are saved however the window closes.
    SaveGridLayouts(this);
    QDialog::done(r);
}

void TFhygl::keyPressEvent(QKeyEvent *event)
{
    // F12 reads a card into Edit1 and searches only when the read succeeds; the key is consumed
    // either way.
    if (event->key() == Qt::Key_F12) {
        if (Read_IC(ui->Edit1))
            Search();
        return;
    }
    QDialog::keyPressEvent(event);
}

bool TFhygl::hasRow() const { return CDS_Hyxx.Active() && !CDS_Hyxx.IsEmpty(); }

QString TFhygl::current(const char *field) const
{
    // FieldByName is not const, so the const is cast away; only the current row's field is read.
    auto &cds = const_cast<TClientDataSet &>(CDS_Hyxx);
    return cds.FieldByName(QString::fromLatin1(field)).AsString();
}

void TFhygl::load(const QString &sql)
{
    HourGlass wait;
    // A failing query has shown its message and leaves the list as it was.
    SelectMemberList(sql, CDS_Hyxx);
}

void TFhygl::locate(const QString &mId)
{
    if (hasRow())
        CDS_Hyxx.Locate(QStringLiteral("M_id"), {mId}, TClientDataSet::CaseInsensitive);
}

void TFhygl::Search()
{
    load(HyglSearchSQL(T_SQL_Str, ui->Edit1->text(), ui->CheckBox1->isChecked()));
    // Selecting the text lets the next typing replace the last search.
    ui->Edit1->selectAll();
}

// --- detail tabs ---

void TFhygl::ShowOther(bool on)
{
    {
        // ShowOther is connected to the action's toggled signal, so the blocker keeps this
        // setChecked from calling ShowOther again. It also keeps the tick in step when ShowOther
        // is called directly.
        const QSignalBlocker quiet(m_showOther);
        m_showOther->setChecked(on);
    }
    ui->PageControl1->setVisible(on);
    if (on)
        reloadTabs(true);
}

void TFhygl::reloadTabs(bool force)
{
    // isVisibleTo checks the tabs relative to this dialog, so the check works before the dialog
    // itself is on screen.
    if (!ui->PageControl1->isVisibleTo(this) || !hasRow())
        return;
    const QString mId = current("M_id");
    // For example, a new search whose first row is the same member reloads anyway, because it
    // arrives as a forced Reset.
    if (!force && mId == m_tabsFor)
        return;
    m_tabsFor = mId;
    Select_SQL(HyglBillsSQL(mId), CDS_Xfjl);
    Select_SQL(HyglTopUpsSQL(mId), CDS_Jfjl);
    Select_SQL(HyglTransfersSQL(mId), CDS_Zzjl);
    // The sub cards come from column 0 of each result row, one per line; a failed read leaves the
    // memo empty.
    TClientDataSet cards;
    QStringList lines;
    if (Select_SQL(HyglSubCardsSQL(mId), cards)) {
        for (int r = 0; r < cards.RecordCount(); ++r)
            lines << cards.TextAt(r, 0);
    }
    ui->Memo1->setPlainText(lines.join(QLatin1Char('\n')));
}

// --- introducer tree ---

void TFhygl::showTree(bool on)
{
    if (on && !m_treeBuilt) {
        // Built from the records when first shown: a shop's every member is an item.
        m_treeBuilt = true;
        // Once the tree holds the records, m_records is closed because its rows are no longer
        // needed.
        m_tree = IntroducerTree::build(IntroducerRecords(m_records));
        m_records.Close();
        // Items are indexed by node number. items[parent] must already exist, so each node's
        // parent has to come before it, with node 0 as the root.
        QList<QTreeWidgetItem *> items(m_tree.size(), nullptr);
        for (int i = 0; i < m_tree.size(); ++i) {
            const int parent = m_tree.node(i).parent;
            auto *item = parent < 0 ? new QTreeWidgetItem : new QTreeWidgetItem(items[parent]);
            item->setText(0, m_tree.text(i));
            item->setData(0, Qt::UserRole, i);
            items[i] = item;
        }
        // Blocking signals stops the new items from firing currentItemChanged, which would load
        // members.
        QSignalBlocker quiet(ui->TreeView1);
        // Only the root is added as a top-level item; every other item hangs beneath it through
        // its parent.
        ui->TreeView1->addTopLevelItem(items[0]);
        items[0]->setExpanded(true);
    }
    ui->Panel_Tree->setVisible(on);
}

void TFhygl::treeChosen(QTreeWidgetItem *item)
{
    // Changes of the current item are ignored while the tree panel is off.
    if (!item || !ui->CheckBox2->isChecked())
        return;
    const int node = item->data(0, Qt::UserRole).toInt();
    // The root stands for all members, so it reruns the search with an empty text.
    if (node == 0) {
        load(HyglSearchSQL(T_SQL_Str, QString(), ui->CheckBox1->isChecked()));
        return;
    }
    const QStringList ids = m_tree.below(node);
    // A node with no members under it leaves the list as it was.
    if (!ids.isEmpty())
        load(HyglMembersSQL(T_SQL_Str, ids, ui->CheckBox1->isChecked()));
}

void TFhygl::TreeSearch()
{
    if (!ui->CheckBox2->isChecked())
        return;
    TClientDataSet found;
    // The first result row gives the member id in column 0 and, in column 1, the other part of the
    // node text.
    if (!Select_SQL(TreeSearchSQL(ui->Edit2->text()), found) || found.IsEmpty())
        return;
    const int node = m_tree.find(found.TextAt(0, 0));
    // If the tree has no such node, or its text differs, the tree is out of date for that member,
    // and nothing is selected.
    if (node < 0 || m_tree.text(node) != TreeNodeText(found.TextAt(0, 1), found.TextAt(0, 0)))
        return;
    // The items were made in node order.
    QTreeWidgetItem *item = ui->TreeView1->topLevelItem(0);
    QList<int> path;
    // The path runs from just below the root down to the node. For example, node 7 with parent 3,
    // whose parent is 0, gives the path [3, 7].
    for (int n = node; n > 0; n = m_tree.node(n).parent)
        path.prepend(n);
    for (int n : path) {
        const QList<int> &siblings = m_tree.node(m_tree.node(n).parent).children;
        // Each step goes to the child at the node's index among its parent's children.
        item = item->child(int(siblings.indexOf(n)));
    }
    // Changing the current item triggers treeChosen, which loads the members under the found node.
    ui->TreeView1->setCurrentItem(item);
}

// --- actions ---

void TFhygl::Add()
{
    // The list is not reloaded after adding.
    if (HasPopedom(Rights::Member::Add))
        OpenMemberEditor(this, MemberEditorOpener::MemberList);
}

void TFhygl::Modify()
{
    if (!hasRow() || !HasPopedom(Rights::Member::Change))
        return;
    const QString mId = current("M_id");
    if (IsWalkInMember(mId)) {
        walkInRefusal(MemberListText::NoEdit);
        return;
    }
    const MemberEditorOutcome out = OpenMemberEditor(this, MemberEditorOpener::MemberList, mId);
    if (!out.saved)
        return;
    Search();
    // If the editor returned a new card number, the cursor goes to it; otherwise it goes back to
    // the old number.
    locate(out.cardNo.trimmed().isEmpty() ? mId : out.cardNo.trimmed());
}

void TFhygl::Delete()
{
    if (!hasRow() || !HasPopedom(Rights::Member::Delete))
        return;
    const QString mId = current("M_id");
    if (IsWalkInMember(mId)) {
        walkInRefusal(MemberListText::NoDelete);
        return;
    }
    if (!Msg::Confirm(MemberListText::ConfirmDelete))
        return;
    if (!DeleteMemberByID(mId, current("M_Name"), signedOnOperator()))
        return;   // the row stays
    // The row may have moved while the question was open: remove the member asked about.
    if (CDS_Hyxx.Locate(QStringLiteral("M_id"), {mId}))
        CDS_Hyxx.Delete();
}

void TFhygl::Print()
{
    if (!hasRow() || !HasPopedom(Rights::Member::Print))
        return;
    // The preview covers every row currently in CDS_Hyxx.
    Report report(MemberListTemplate());
    report.setDataSet(MemberListDataSet, &CDS_Hyxx);
    report.showPreview(this);
}

void TFhygl::TopUp()
{
    if (!hasRow() || !HasPopedom(Rights::Member::TopUp))
        return;
    // A top-up needs a stored-value or a count card type.
    if (current("C_B_Name").isEmpty() && current("C_D_Name").isEmpty()) {
        Msg::Info(MemberListText::NoTopUp);
        return;
    }
    // The row number is restored after the new search, capped at the new count. For example, row
    // 12 with only 10 rows left becomes row 10.
    const int row = CDS_Hyxx.RecNo();
    if (!OpenTopUp(this, current("M_id")))
        return;
    Search();
    if (hasRow())
        CDS_Hyxx.SetRecNo(std::min(row, CDS_Hyxx.RecordCount()));
}

void TFhygl::AdvancedQuery()
{
    AskMemberQuery(this, T_SQL_Str, CDS_Hyxx);
}

void TFhygl::Export()
{
    if (HasPopedom(Rights::Member::Export))
        SaveExcel(ui->DBGridEh1);
}

void TFhygl::Import()
{
    if (!HasPopedom(Rights::Member::Import))
        return;
    TF_M_Input dialog(this);
    dialog.exec();
}

void TFhygl::ImportWeChat()
{
    if (!HasPopedom(Rights::Member::Import))
        return;
    // Cancelling the file dialog gives an empty name, and nothing is imported.
    const QString file = QFileDialog::getOpenFileName(this, WxFollowerText::MenuItem, QString(), WxFollowerText::FileFilter);
    if (!file.isEmpty())
        importWeChatFile(file);
}

void TFhygl::importWeChatFile(const QString &path)
{
    WxFollowerFile file;
    {
        HourGlass hourglass;
        file = ReadWxFollowers(path);
    }
    if (!file.ok) {
        Msg::show({QStringLiteral("系统提示"), file.error, Msg::Icon::Warning, {Msg::Button::Ok}});
        return;
    }
    const QByteArray packet = WxFollowersPacket(file.followers);
    // The success message appears only when the call returns true, and it counts the followers
    // read from the file.
    if (TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &r) { return s.Import_WxUser(r, packet); }))
        Msg::Info(WxFollowerText::done(file.followers.size()));
}

void TFhygl::CardChange()
{
    if (!hasRow())
        return;
    const QString mId = current("M_id");
    if (IsWalkInMember(mId)) {
        walkInRefusal(MemberListText::NoCardChange);
        return;
    }
    // The walk-in check comes before the permission check here.
    if (!HasPopedom(Rights::Member::ChangeCard))
        return;
    QString newCardNo;
    // A cancelled dialog or a blank new number changes nothing.
    if (!OpenCardChange(this, mId, &newCardNo) || newCardNo.trimmed().isEmpty())
        return;
    // The cursor may have moved while the dialog was open, so the row is found again by its old
    // number and its M_id is rewritten in place.
    if (!CDS_Hyxx.Locate(QStringLiteral("M_id"), {mId}))
        return;
    CDS_Hyxx.Edit();
    CDS_Hyxx.FieldByName(QStringLiteral("M_id")).SetAsString(newCardNo.trimmed());
    CDS_Hyxx.Post();
}

void TFhygl::Transfer()
{
    if (!hasRow() || !HasPopedom(Rights::Member::Transfer))
        return;
    // A transfer needs a stored-value card; focus goes back to the search field.
    if (current("C_B_Name").isEmpty()) {
        Msg::Info(MemberListText::NoTransfer);
        ui->Edit1->setFocus();
        return;
    }
    const int row = CDS_Hyxx.RecNo();
    if (!OpenTransfer(this, current("M_id")))
        return;
    Search();
    if (hasRow())
        CDS_Hyxx.SetRecNo(std::min(row, CDS_Hyxx.RecordCount()));
}

void TFhygl::PointsAdd()
{
    // The permission is checked first, then the row, then the dialog; the points change only if
    // all three pass.
    if (HasPopedom(Rights::Member::AddPoints) && hasRow() && OpenPointsAdd(this, current("M_id")))
        pointsChanged();
}

void TFhygl::PointsDec()
{
    if (HasPopedom(Rights::Member::TakePoints) && hasRow() && OpenPointsDec(this, current("M_id")))
        pointsChanged();
}

// The row shows the member's points as the server now keeps them, without a reload.
void TFhygl::pointsChanged()
{
    const QString mId = current("M_id");
    MemberFigures now;
    // If the figures cannot be read, the row keeps its old points.
    if (!ReadMemberFigures(mId, &now, false))
        return;
    // The member is located again by the id taken before the read.
    if (!CDS_Hyxx.Locate(QStringLiteral("M_id"), {mId}))
        return;
    CDS_Hyxx.Edit();
    CDS_Hyxx.FieldByName(QStringLiteral("M_Integral")).SetAsInteger(now.points);
    CDS_Hyxx.Post();
}

void TFhygl::ChooseColumns() { SeTtitle(ui->DBGridEh1); }

void OpenMemberList(QWidget *parent)
{
    TFhygl window(parent);
    // The window opens maximised and runs modally, so this returns only after it closes.
    window.setWindowState(window.windowState() | Qt::WindowMaximized);
    window.exec();
}
