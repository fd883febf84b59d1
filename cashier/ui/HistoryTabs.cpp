/*
 * Adds the grids, buttons and context menus of the member history tabs to a TF_Consume frame, and
 * runs their actions. The five grids are bound to CDS_Hyxf (bills), CDS_Hyxf_Mx (the current
 * bill's lines), CDS_Hycz (top-ups), CDS_Tx (reminders) and CDS_Dhsp (exchanges). A listener on
 * the bills' cursor keeps the lines grid on the current bill. m_loading silences that listener
 * while the bills are replaced, and m_linesOf records whose lines are loaded so a repeated cursor
 * event does not query again. Actions check the shown member, the operator's right and a current
 * row before calling the server, then reload what changed.
 */
#include "cashier/ui/HistoryTabs.h"

#include "cashier/logic/HistoryTabs.h"
#include "cashier/ui/P_Consume.h"
#include "cashier/ui/TF_ExchangeGoods.h"
#include "core/logic/login/Popedom.h"
#include "core/logic/print/U_Print.h"
#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/GridServices.h"
#include "members/logic/Reminders.h"
#include "members/logic/TopUp.h"
#include "members/ui/MemberDialogs.h"
#include "members/ui/RemindDialogs.h"
#include "platform/ini/IniFile.h"
#include "platform/msg/Msg.h"
#include "platform/text/Error.h"
#include "platform/widgets/GridLayout.h"
#include "platform/widgets/HouseGrid.h"

#include <QBoxLayout>
#include <QCheckBox>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTabWidget>

namespace {

// The grids in the frame's order (dxDBGrid1 .. dxDBGrid5).
enum GridIndex { Bills, TopUps, Reminders, Exchanges, Lines };

// Only a Count footer gets the row-count text; every other footer kind gets an empty text.
GridColumn column(const char *field, const char *title, FooterKind footer = FooterKind::None, bool visible = true,
                  int width = 80)
{
    const bool counted = footer == FooterKind::Count;
    return {QString::fromLatin1(field), QString::fromUtf8(title), footer, counted ? HistoryText::RowCount : QString(),
            visible, width};
}

QPushButton *makeButton(const QString &name, const QString &caption, QWidget *parent)
{
    auto *b = new QPushButton(caption, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

// A row of buttons above a tab's grid.
QHBoxLayout *buttonBar(QWidget *tab)
{
    // The tab's layout must be a box layout. Inserting at index 0 puts the bar above what the page
    // already holds, the grid.
    auto *page = qobject_cast<QBoxLayout *>(tab->layout());
    auto *bar = new QHBoxLayout;
    page->insertLayout(0, bar);
    return bar;
}

} // namespace

// --- the delegate ---

HistoryDelegate::HistoryDelegate(TClientDataSet &ds, QString codeField, CodeText text, bool hungInRed, QObject *parent)
    : QStyledItemDelegate(parent), m_ds(ds), m_codeField(std::move(codeField)), m_text(std::move(text)), m_hungInRed(hungInRed)
{
}

// Gives the option exactly as painting sees it, with the code text and the red colour already
// applied.
QStyleOptionViewItem HistoryDelegate::optionFor(const QModelIndex &index) const
{
    QStyleOptionViewItem option;
    initStyleOption(&option, index);
    return option;
}

void HistoryDelegate::initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const
{
    QStyledItemDelegate::initStyleOption(option, index);
    // With the dataset closed, or a column beyond its fields, the cell keeps the default look.
    // Grid columns are taken to match the dataset's field positions.
    if (!m_ds.Active() || index.column() >= m_ds.FieldCount())
        return;
    // The text is replaced only in the column named m_codeField, compared without case, and only
    // when a CodeText was given. For example, a Money_State of 2 shows as TopUpKindText(2).
    if (m_text && m_ds.FieldDefAt(index.column()).name.compare(m_codeField, Qt::CaseInsensitive) == 0)
        option->text = m_text(index.data().toInt());
    const int hung = m_ds.FieldIndex(QStringLiteral("C_Gd"));
    // C_Gd is read from the same row at that field's column. Both the normal and the highlighted
    // text turn red, so a hung bill stays red when selected.
    if (m_hungInRed && hung >= 0 && index.model()->index(index.row(), hung).data().toInt() == 1) {
        option->palette.setColor(QPalette::Text, Qt::red);
        option->palette.setColor(QPalette::HighlightedText, Qt::red);
    }
}

// --- the tabs ---

HistoryTabs::HistoryTabs(TF_Consume &frame) : QObject(&frame), m_frame(frame)
{
    defineGrids();
    addButtons();
    makeMenus();
    // Only cursor moves outside a load react; the loaders call showLines themselves once the load
    // is done.
    m_cursorListener = CDS_Hyxf.AddListener([this](TClientDataSet::Change c) {
        if (c == TClientDataSet::Change::Cursor && !m_loading)
            showLines();
    });
}

// The listener must be removed here, otherwise the dataset could call back into a destroyed
// object.
HistoryTabs::~HistoryTabs() { CDS_Hyxf.RemoveListener(m_cursorListener); }

void HistoryTabs::defineGrids()
{
    const QList<HouseGrid *> g = m_frame.grids();
    // The grids are indexed by GridIndex, which follows the frame's grid order.
    HouseGrid *bills = g[Bills];
    bills->addColumn(column("Date_Time", "消费时间", FooterKind::Count, true, 130));
    bills->addColumn(column("Consume_Money", "消费金额", FooterKind::Sum));
    bills->addColumn(column("Consume_Degree", "消费次数", FooterKind::Sum));
    bills->addColumn(column("R_Integral", "所得积分", FooterKind::Sum));
    bills->addColumn(column("U_Name", "操作员"));
    bills->addColumn({QStringLiteral("Consume_BZ"), QStringLiteral("备注"), FooterKind::Text, HistoryText::HungNote, true, 200});
    // Debt and the tender columns below are hidden but still summed; chooseColumns lets the
    // operator show them.
    bills->addColumn(column("Debt", "欠款", FooterKind::Sum, false));
    const std::pair<const char *, const char *> tenders[] = {
        {"Cash", "现金结账"}, {"Reserve", "储值卡"}, {"Credit_Card", "银行卡"}, {"Integral", "积分结账"},
        {"FK_Djq", "代金券"}, {"FK_Zfb", "支付宝"}, {"FK_Wx", "微信结账"},    {"FK_Qt", "其它结账"},
    };
    for (const auto &[field, title] : tenders)
        bills->addColumn(column(field, title, FooterKind::Sum, false));
    bills->setDataSet(&CDS_Hyxf);
    // The bills' delegate replaces no code text and only paints hung bills red.
    bills->setItemDelegate(new HistoryDelegate(CDS_Hyxf, QString(), {}, true, bills));

    HouseGrid *lines = g[Lines];
    lines->addColumn({QStringLiteral("G_id"), QStringLiteral("商品编号"), FooterKind::Text, HistoryText::RowCount, true, 90});
    lines->addColumn(column("G_Name", "商品名称", FooterKind::None, true, 160));
    lines->addColumn(column("Price", "原始售价"));
    lines->addColumn(column("Rebate", "折扣率"));
    lines->addColumn(column("Member_Price", "会员价"));
    lines->addColumn(column("sl", "数量", FooterKind::Sum));
    lines->addColumn(moneyColumn(column("zje", "总金额", FooterKind::Sum)));
    lines->setDataSet(&CDS_Hyxf_Mx);

    HouseGrid *topUps = g[TopUps];
    topUps->addColumn(column("Money_DateTime", "交费日期", FooterKind::Count, true, 130));
    topUps->addColumn(column("M_Money", "交费金额", FooterKind::Sum));
    topUps->addColumn(column("Preferential_Money", "优惠金额", FooterKind::Sum));
    topUps->addColumn(column("M_Degree", "可用次数", FooterKind::Sum));
    topUps->addColumn(column("Money_State", "交费类别", FooterKind::None, true, 90));
    topUps->addColumn(column("U_Name", "操作员"));
    topUps->addColumn(column("Money_Bz", "备注", FooterKind::None, true, 200));
    topUps->setDataSet(&CDS_Hycz);
    topUps->setItemDelegate(new HistoryDelegate(CDS_Hycz, QStringLiteral("Money_State"), TopUpKindText, false, topUps));

    HouseGrid *reminders = g[Reminders];
    reminders->addColumn(column("Remind_Type", "提醒类型", FooterKind::Count, true, 90));
    reminders->addColumn(column("Remind_bz", "提醒时间", FooterKind::None, true, 120));
    reminders->addColumn(column("Remind_Content", "提醒内容", FooterKind::None, true, 400));
    reminders->setDataSet(&CDS_Tx);
    reminders->setWordWrap(true);
    reminders->setItemDelegate(new HistoryDelegate(CDS_Tx, QStringLiteral("Remind_Type"), RemindTypeText, false, reminders));

    HouseGrid *exchanges = g[Exchanges];
    exchanges->addColumn(column("G_id", "商品编号", FooterKind::Count, true, 90));
    exchanges->addColumn(column("G_Name", "商品名称", FooterKind::None, true, 160));
    exchanges->addColumn(column("Date_Time", "兑换日期", FooterKind::None, true, 130));
    exchanges->addColumn(column("Exchange_Amount", "数量", FooterKind::Sum));
    exchanges->addColumn(column("Exchange_Integral", "兑换积分", FooterKind::Sum));
    exchanges->addColumn(column("Exchange_Bz", "备注", FooterKind::None, true, 200));
    exchanges->setDataSet(&CDS_Dhsp);

    // Double-clicking a bill tries to take it as a hung bill, with the same checks as the menu's
    // 取单.
    connect(bills, &QAbstractItemView::doubleClicked, this, &HistoryTabs::takeHungBill);
}

void HistoryTabs::addButtons()
{
    QTabWidget *tabs = m_frame.RzPageControl1();
    // The bills tab's own delete button stays hidden: the grid's menu reaches it.
    QPushButton *remove = makeButton(QStringLiteral("Button6"), QStringLiteral("删除消费(F3)"), tabs->widget(0));
    remove->hide();
    connect(remove, &QPushButton::clicked, this, &HistoryTabs::deleteBill);

    QHBoxLayout *bar = buttonBar(tabs->widget(1));
    QPushButton *topUp = makeButton(QStringLiteral("Button9"), QStringLiteral("会员交费"), tabs->widget(1));
    bar->addWidget(topUp);
    bar->addStretch();
    connect(topUp, &QPushButton::clicked, this, &HistoryTabs::topUp);

    bar = buttonBar(tabs->widget(2));
    const std::pair<const char *, void (HistoryTabs::*)()> reminderButtons[] = {
        {"添加提醒", &HistoryTabs::addReminder}, {"修改提醒", &HistoryTabs::editReminder}, {"删除提醒", &HistoryTabs::deleteReminder}};
    // The reminder buttons are named Button10 to Button12 in their order. The exchange buttons
    // follow as Button13 and Button14.
    int n = 10;
    for (const auto &[caption, slot] : reminderButtons) {
        QPushButton *b = makeButton(QStringLiteral("Button%1").arg(n++), QString::fromUtf8(caption), tabs->widget(2));
        bar->addWidget(b);
        connect(b, &QPushButton::clicked, this, slot);
    }
    m_today = new QCheckBox(QStringLiteral("显示今日提醒"), tabs->widget(2));
    m_today->setObjectName(QStringLiteral("CheckBox1"));
    bar->addWidget(m_today);
    bar->addStretch();
    connect(m_today, &QCheckBox::clicked, this, &HistoryTabs::todayClicked);

    bar = buttonBar(tabs->widget(3));
    QPushButton *exchange = makeButton(QStringLiteral("Button13"), QStringLiteral("兑换商品"), tabs->widget(3));
    QPushButton *dropExchange = makeButton(QStringLiteral("Button14"), QStringLiteral("删除商品"), tabs->widget(3));
    bar->addWidget(exchange);
    bar->addWidget(dropExchange);
    bar->addStretch();
    connect(exchange, &QPushButton::clicked, this, &HistoryTabs::exchange);
    connect(dropExchange, &QPushButton::clicked, this, &HistoryTabs::deleteExchange);
}

void HistoryTabs::makeMenus()
{
    const QList<HouseGrid *> g = m_frame.grids();
    m_billsMenu = new QMenu(g[Bills]);
    m_billsMenu->addAction(QStringLiteral("设置显示列"), this, &HistoryTabs::chooseColumns);
    m_billsMenu->addSeparator();
    m_billsMenu->addAction(QStringLiteral("添加消费"), &m_frame, &TF_Consume::Button5Click);
    m_billsMenu->addAction(QStringLiteral("删除消费"), this, &HistoryTabs::deleteBill);
    QAction *count = m_billsMenu->addAction(QStringLiteral("计次消费"), &m_frame, &TF_Consume::Button8Click);
    QAction *take = m_billsMenu->addAction(QStringLiteral("取单"), this, &HistoryTabs::takeHungBill);
    m_billsMenu->addSeparator();
    m_billsMenu->addAction(QStringLiteral("补打小票"), this, &HistoryTabs::reprintBill);
    // The menu offers count use and taking a bill as their buttons allow them.
    connect(m_billsMenu, &QMenu::aboutToShow, this, [this, count, take] {
        count->setEnabled(m_frame.Button(8)->isEnabled());
        take->setEnabled(m_frame.Button(7)->isEnabled());
    });

    m_topUpsMenu = new QMenu(g[TopUps]);
    m_topUpsMenu->addAction(QStringLiteral("会员交费"), this, &HistoryTabs::topUp);
    m_topUpsMenu->addAction(QStringLiteral("补打小票"), this, &HistoryTabs::reprintTopUp);

    // Both grids get the custom menu policy. The request's position is in viewport coordinates, so
    // it is mapped from the viewport.
    for (const auto &[grid, menu] : {std::pair{g[Bills], m_billsMenu}, std::pair{g[TopUps], m_topUpsMenu}}) {
        grid->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(grid, &QWidget::customContextMenuRequested, menu,
                [grid, menu](const QPoint &at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    }
}

// --- loaders ---

void HistoryTabs::Open_Hyxf()
{
    // While Select_SQL replaces the bills, each cursor event is ignored. The lines are then read
    // once, for the bill that ends up current.
    m_loading = true;
    Select_SQL(BillsSQL(m_frame.panel().cardNo, QDate::currentDate()), CDS_Hyxf);   // a failure has been shown
    m_loading = false;
    billsLoaded();
    showLines();
}

void HistoryTabs::billsLoaded()
{
    HouseGrid *bills = m_frame.grids()[Bills];
    // The count-use column shows only when the member has a count card.
    bills->setGridColumnVisible(bills->findGridColumn(QStringLiteral("Consume_Degree")), m_frame.panel().hasCountCard());
    // Forgetting m_linesOf makes the next showLines query even when the bill id is unchanged.
    m_linesOf.clear();
}

void HistoryTabs::Open_Hycz() { Select_SQL(TopUpsSQL(m_frame.panel().cardNo), CDS_Hycz); }
void HistoryTabs::Open_Tx() { Select_SQL(RemindersSQL(m_frame.panel().cardNo), CDS_Tx); }
void HistoryTabs::Open_Dhsp() { Select_SQL(ExchangesSQL(m_frame.panel().cardNo), CDS_Dhsp); }

void HistoryTabs::OpenAll()
{
    Open_Hyxf();
    Open_Hycz();
    Open_Tx();
    Open_Dhsp();
}

void HistoryTabs::OpenAll(const MemberTabs &tabs)
{
    // Uses data already fetched. A PlatformError skips every dataset after the one that failed,
    // clears m_loading and shows the error with the local prefix.
    try {
        m_loading = true;
        CDS_Hyxf.SetData(tabs.bills);
        m_loading = false;
        billsLoaded();
        // The supplied lines are taken as the current bill's lines without a query. Without a
        // current bill, or without lines, showLines either queries or closes the lines.
        if (hasRow(CDS_Hyxf) && !tabs.lines.isEmpty()) {
            CDS_Hyxf_Mx.SetData(tabs.lines);
            m_linesOf = CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString();
        } else {
            showLines();
        }
        CDS_Hycz.SetData(tabs.topUps);
        CDS_Tx.SetData(tabs.reminders);
        CDS_Dhsp.SetData(tabs.exchanges);
    } catch (const PlatformError &e) {
        m_loading = false;
        Msg::ShowMessage(GatewayText::LocalPrefix + e.message());
    }
}

void HistoryTabs::Clear()
{
    // Closing the bills under m_loading keeps the listener from querying lines for them.
    m_loading = true;
    for (TClientDataSet *ds : {&CDS_Hyxf, &CDS_Hyxf_Mx, &CDS_Hycz, &CDS_Tx, &CDS_Dhsp})
        ds->Close();
    m_loading = false;
    m_linesOf.clear();
    // The hung amounts are not summed below the bills from then on.
    HouseGrid *bills = m_frame.grids()[Bills];
    bills->setGridColumnFooter(bills->findGridColumn(QStringLiteral("Debt")), FooterKind::None);
}

void HistoryTabs::showLines()
{
    // With no current bill, the lines are closed and the remembered id is cleared.
    if (!hasRow(CDS_Hyxf)) {
        CDS_Hyxf_Mx.Close();
        m_linesOf.clear();
        return;
    }
    const QString id = CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString();
    // Same bill and lines still open: nothing is queried.
    if (id == m_linesOf && CDS_Hyxf_Mx.Active())
        return;
    // The id is recorded before the query. After a failure the lines are closed, so the Active
    // check lets the next cursor event retry.
    m_linesOf = id;
    // A negative amount marks a return bill; for example, -12.50 makes returnBill true.
    const bool returnBill = CDS_Hyxf.FieldByName(QStringLiteral("Consume_Money")).AsFloat() < 0;
    if (!Select_SQL(BillLinesSQL(id, returnBill), CDS_Hyxf_Mx))
        CDS_Hyxf_Mx.Close();
}

// A current record (RecNo of at least 1) is needed besides a non-empty open dataset.
bool HistoryTabs::hasRow(TClientDataSet &ds) const { return ds.Active() && !ds.IsEmpty() && ds.RecNo() >= 1; }

// --- bills ---

void HistoryTabs::takeHungBill()
{
    if (!m_frame.panel().shown() || !hasRow(CDS_Hyxf))
        return;
    const bool hung = CDS_Hyxf.FieldByName(QStringLiteral("C_Gd")).AsInteger() == 1;
    // A non-empty text is the reason for refusing. It is shown and focus goes back to the search.
    const QString refused = TakeRefusal(hung, m_frame.panel());
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        m_frame.focusSearch();
        return;
    }
    SaleOpening opening;
    {
        // The busy cursor lasts only while the lines are read. It is gone before runSale, and if
        // the query fails no sale is opened.
        HourGlass hourglass;
        const SaleOpening sale = m_frame.saleOpening(SaleOpening::Mode::Sale);
        TClientDataSet rows;
        if (!Select_SQL(HungLinesSQL(CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString()), rows))
            return;
        opening = TakeOpening(sale, CDS_Hyxf, ReadHungLines(rows, QDateTime::currentDateTime()));
    }
    m_frame.runSale(opening);
}

void HistoryTabs::deleteBill()
{
    if (!m_frame.panel().shown() || !hasRow(CDS_Hyxf))
        return;
    // The right is checked before the confirmation is asked.
    if (!HasPopedom(Rights::M_Consume::DeleteBill) || !Msg::Confirm(HistoryText::DeleteBillQuestion))
        return;
    const QString id = CDS_Hyxf.FieldByName(QStringLiteral("Consume_id")).AsString();
    const QString level = m_frame.panel().level;
    const QString czy = ReadState(Czy);
    const bool autoUp = m_frame.state().AutoUp;
    if (!TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) {
            return s.Delete_Consume(text, id, level, czy, autoUp);
        }))
        return;   // the refusal or the failure has been shown; the row stays
    // The row is removed locally, then reloadMember refreshes the panel and the tabs with the
    // server's state.
    CDS_Hyxf.Delete();
    m_frame.reloadMember();
}

void HistoryTabs::reprintBill()
{
    if (!m_frame.panel().shown() || !hasRow(CDS_Hyxf))
        return;
    // A count-card bill is reprinted as a count-use ticket, and any other bill as a consume
    // ticket.
    if (IsCountBill(CDS_Hyxf))
        PrintXP_Member_Degree(DegreeReprint(CDS_Hyxf, m_frame.panel(), m_frame.state()));
    else
        PrintXP_Member_Consume(ConsumeReprint(CDS_Hyxf, m_frame.panel(), m_frame.state()));
}

void HistoryTabs::chooseColumns()
{
    HouseGrid *bills = m_frame.grids()[Bills];
    SeTtitle(bills);
    // Saved at once in the frame's own section, which the main window reads when it shows.
    IniFile ini(GridIniFile());
    // The layout is written under the frame's objectName section right after the column dialog
    // closes.
    SaveGridLayoutIni(*bills, ini, m_frame.objectName());
}

// --- top-ups ---

void HistoryTabs::topUp()
{
    const MemberPanel &p = m_frame.panel();
    if (!p.shown() || !HasPopedom(Rights::M_Consume::TopUp))
        return;
    const QString refused = TopUpRefusal(p);
    if (!refused.isEmpty()) {
        Msg::Info(refused);
        m_frame.focusSearch();
        return;
    }
    const QString card = p.cardNo;
    bool saved = false;
    {
        // The dialog scope ends before the reload, so the member is read again only after the
        // dialog has closed.
        TF_Consume::DialogScope scope(m_frame);
        saved = OpenTopUp(m_frame.window(), card);
    }
    if (saved)
        m_frame.reloadMember();   // the panel and every tab, the top-ups among them
}

void HistoryTabs::reprintTopUp()
{
    if (!m_frame.panel().shown() || !hasRow(CDS_Hycz))
        return;
    // MoneyReprint may give no ticket, and then nothing is printed.
    if (const auto ticket = MoneyReprint(CDS_Hycz, m_frame.panel(), m_frame.state()))
        PrintXP_Member_Money(*ticket);
}

// --- reminders ---

void HistoryTabs::addReminder()
{
    if (!m_frame.panel().shown() || !HasPopedom(Rights::M_Consume::AddRemind))
        return;
    const MemberPanel &p = m_frame.panel();
    // The editor gets the card number, name, points and balance. On save, todayClicked reloads the
    // list in its current mode.
    if (OpenRemindEditor(m_frame.window(), {p.cardNo, p.name, p.points, p.balance}))
        todayClicked();   // the tab as it shows now, all or today's
}

void HistoryTabs::editReminder()
{
    if (!m_frame.panel().shown() || !hasRow(CDS_Tx) || !HasPopedom(Rights::M_Consume::ChangeRemind))
        return;
    // Birthday reminders can be neither edited nor deleted here.
    if (CDS_Tx.FieldByName(QStringLiteral("Remind_Type")).AsInteger() == RemindKind::Birthday) {
        Msg::Info(HistoryText::BirthdayNoEdit);
        return;
    }
    // If the current row cannot be read as a stored reminder, the editor is not opened.
    const std::optional<StoredRemind> stored = StoredRemindOf(CDS_Tx);
    const MemberPanel &p = m_frame.panel();
    if (!stored || !OpenRemindEditor(m_frame.window(), {p.cardNo, p.name, p.points, p.balance}, stored))
        return;
    // After the reload, the edited reminder is found again by its id, provided the list has a row.
    todayClicked();
    if (hasRow(CDS_Tx))
        CDS_Tx.Locate(QStringLiteral("id"), {stored->id});
}

void HistoryTabs::deleteReminder()
{
    if (!m_frame.panel().shown() || !hasRow(CDS_Tx) || !HasPopedom(Rights::M_Consume::DeleteRemind))
        return;
    if (CDS_Tx.FieldByName(QStringLiteral("Remind_Type")).AsInteger() == RemindKind::Birthday) {
        Msg::Info(HistoryText::BirthdayNoDelete);
        return;
    }
    if (!Msg::Confirm(HistoryText::DeleteReminderQuestion))
        return;
    bool numeric = false;
    // An id that is not a whole number stops the delete silently, after the confirmation.
    const qint64 id = CDS_Tx.FieldByName(QStringLiteral("id")).AsString().toLongLong(&numeric);
    if (!numeric)
        return;
    // The row leaves the list only when it has left the server (a failure has been shown).
    if (Exec_SQL(DeleteRemindSQL(id)))
        CDS_Tx.Delete();
}

void HistoryTabs::todayClicked()
{
    const MemberPanel &p = m_frame.panel();
    if (!p.shown())
        return;
    // Unchecked shows every reminder; checked shows today's, using the birthday state setting.
    if (!m_today->isChecked()) {
        Open_Tx();
        return;
    }
    HourGlass hourglass;
    Select_SQL(TodayRemindersSQL(p.cardNo, QDate::currentDate(), ReadState(Birthday)), CDS_Tx);
}

// --- exchanges ---

// A disabled member may exchange too, and no password is asked. Only the points shown change
// afterwards; the member is not read again.
void HistoryTabs::exchange()
{
    const MemberPanel &p = m_frame.panel();
    if (!p.shown() || !HasPopedom(Rights::M_Consume::Exchange))
        return;
    bool saved = false;
    int points = 0;
    {
        TF_Consume::DialogScope scope(m_frame);
        std::unique_ptr<TF_ExchangeGoods> dialog;
        {
            HourGlass hourglass;
            // The dialog is built under the busy cursor and gets the points currently held in the
            // frame state's hyjf.
            dialog = std::make_unique<TF_ExchangeGoods>(
                ExchangeMember{p.cardNo, p.name, p.points, p.consume, m_frame.state().hyjf}, m_frame.window());
        }
        saved = dialog->exec() == QDialog::Accepted;
        // The points are read before the dialog is destroyed at the end of the scope.
        points = dialog->hyjf();
    }
    if (!saved)
        return;
    // The points change by the difference: with hyjf 500 and a dialog result of 380,
    // changePoints(-120).
    m_frame.changePoints(points - m_frame.state().hyjf);
    Open_Dhsp();
}

void HistoryTabs::deleteExchange()
{
    // Unlike the other actions, this does not check that the panel is shown; it needs only a row,
    // the right and a confirmation.
    if (!hasRow(CDS_Dhsp) || !HasPopedom(Rights::M_Consume::DeleteExchange) || !Msg::Confirm(HistoryText::DeleteExchangeQuestion))
        return;
    const QString id = CDS_Dhsp.FieldByName(QStringLiteral("id")).AsString();
    if (!TypedCall(ResultRule::ResultStr, [&](TServerMethods1Client &s, QString &text) { return s.Delete_Exchange(text, id); }))
        return;
    // The exchange's points are given back before Delete moves the cursor off its row; for
    // example, Exchange_Integral 200 gives changePoints(200).
    m_frame.changePoints(CDS_Dhsp.FieldByName(QStringLiteral("Exchange_Integral")).AsInteger());
    CDS_Dhsp.Delete();
}
