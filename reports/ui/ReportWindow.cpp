/*
 * Supplies the base of every report dialog. The constructor lays out the bar and the main page,
 * and the add… helpers build filter controls, date ranges and grids, recording them in the
 * window's tables. A subclass constructor calls these helpers and must end with finishCreation,
 * which styles the grids, restores their saved layouts and clears m_filling. The opener may then
 * call hideCostColumns. done saves the layouts on every close, and eventFilter delivers Enter to
 * the registered handlers.
 */
#include "reports/ui/ReportWindow.h"

#include "core/ui/Fillers.h"
#include "core/ui/GridServices.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/widgets/HouseGrid.h"
#include "reports/logic/ReportPrint.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

ReportWindow::ReportWindow(const QString &name, const QString &caption, QWidget *parent)
    : QDialog(parent, Qt::Dialog | Qt::WindowTitleHint | Qt::WindowCloseButtonHint | Qt::MSWindowsFixedSizeDialogHint)
{
    setObjectName(name);
    setWindowTitle(caption);
    setWindowState(Qt::WindowMaximized);
    auto *outer = new QVBoxLayout(this);
    outer->setContentsMargins(0, 0, 0, 0);
    outer->setSpacing(0);
    m_bar = new QWidget(this);
    m_bar->setObjectName(QStringLiteral("ToolBar1"));
    m_barLayout = new QHBoxLayout(m_bar);
    m_barLayout->setContentsMargins(4, 2, 4, 2);
    // The three standard buttons are appended before the stretch in this order, so addBarButton
    // can count positions from the end of the layout.
    m_print = barButton(QStringLiteral("打印"), QStringLiteral("ToolButton_Print"));
    m_exit = barButton(QStringLiteral("退出"), QStringLiteral("ToolButton_Exit"));
    m_export = barButton(QStringLiteral("导出"), QStringLiteral("ToolButton_Export"));
    m_barLayout->addStretch();
    outer->addWidget(m_bar);
    connect(m_print, &QPushButton::clicked, this, [this] { Print(); });
    connect(m_exit, &QPushButton::clicked, this, &QDialog::reject);
    connect(m_export, &QPushButton::clicked, this, [this] { Export(); });
    auto *body = new QWidget(this);
    outer->addWidget(body, 1);
    m_main = page(body);
}

ReportWindow::~ReportWindow() = default;

QPushButton *ReportWindow::barButton(const QString &caption, const QString &objectName)
{
    auto *b = new QPushButton(caption, m_bar);
    b->setObjectName(objectName);
    b->setFlat(true);
    b->setAutoDefault(false);
    m_barLayout->addWidget(b);
    return b;
}

QPushButton *ReportWindow::addBarButton(const QString &caption, const QString &objectName)
{
    QPushButton *b = barButton(caption, objectName);
    // barButton has already appended b after the stretch. With only the three standard buttons the
    // count is then five, so index three is the stretch's place and b goes just left of it, after
    // any extra button added earlier.
    m_barLayout->insertWidget(m_barLayout->count() - 2, b);   // before the stretch
    return b;
}

ReportWindow::Page ReportWindow::page(QWidget *container)
{
    auto *v = new QVBoxLayout(container);
    v->setContentsMargins(2, 2, 2, 2);
    auto *filters = new QHBoxLayout;
    v->addLayout(filters);
    auto *body = new QVBoxLayout;
    v->addLayout(body, 1);
    return {container, filters, body};
}

QLineEdit *ReportWindow::addEdit(QBoxLayout *row, const QString &caption, const QString &objectName, const QString &hint)
{
    row->addWidget(new QLabel(caption, this));
    auto *e = new QLineEdit(this);
    e->setObjectName(objectName);
    e->setToolTip(hint);
    e->setPlaceholderText(hint);
    row->addWidget(e);
    return e;
}

QComboBox *ReportWindow::addList(QBoxLayout *row, const QString &caption, const QString &objectName,
                                 const std::function<void(QComboBox *)> &fill, const QString &all)
{
    if (!caption.isEmpty())
        row->addWidget(new QLabel(caption, this));
    auto *c = new QComboBox(this);
    c->setObjectName(objectName);
    c->setEditable(false);
    // The filler runs first, so the all item inserted at 0 comes before every filled item; the
    // windows take index 0 to mean "all".
    if (fill)
        fill(c);
    if (!all.isEmpty())
        c->insertItem(0, all);
    // On a list with no items the index stays -1. Handlers from rerunOnChange ignore changes while
    // m_filling is set, so this selection runs no query.
    c->setCurrentIndex(0);
    row->addWidget(c);
    return c;
}

ReportWindow::Range ReportWindow::addRange(QBoxLayout *row, const QString &caption, const QString &fromName,
                                           const QString &toName)
{
    row->addWidget(new QLabel(caption, this));
    const QDate today = QDate::currentDate();
    auto date = [this, row](const QString &name, const QDate &d) {
        auto *e = new QDateEdit(d, this);
        e->setObjectName(name);
        e->setCalendarPopup(true);
        e->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
        row->addWidget(e);
        return e;
    };
    Range r;
    // The default range runs from the same day one month back (QDate clamps to the month's last
    // day) through today.
    r.from = date(fromName, today.addMonths(-1));
    row->addWidget(new QLabel(QStringLiteral("至"), this));
    r.to = date(toName, today);
    r.presets = new QToolButton(this);
    r.presets->setObjectName(fromName + QStringLiteral("_Presets"));
    r.presets->setText(QStringLiteral("▼"));
    row->addWidget(r.presets);
    return r;
}

void ReportWindow::connectPresets(const Range &range, QAbstractButton *query)
{
    auto *menu = new QMenu(this);
    const QStringList items = {QStringLiteral("今天"), QStringLiteral("昨天"), QStringLiteral("前天"), QString(),
                               QStringLiteral("本周"), QStringLiteral("上周"), QStringLiteral("本月"), QStringLiteral("上月"),
                               QString(), QStringLiteral("所有")};
    // zt numbers only the real items, so the codes passed to Set_Select_Date run from 0 for 今天 to
    // 7 for 所有; separators take no code.
    int zt = 0;
    for (const QString &item : items) {
        if (item.isEmpty()) {
            menu->addSeparator();
            continue;
        }
        // zt is captured by value before the increment, so each action keeps its own code, which
        // is also stored as the action's data.
        QAction *a = menu->addAction(item, this, [range, query, zt] { Set_Select_Date(range.from, range.to, query, zt); });
        a->setData(zt++);
    }
    // Keyed by the first date edit, which is how presetMenu finds the menu.
    m_presets.insert(range.from, menu);
    QToolButton *b = range.presets;
    connect(b, &QToolButton::clicked, this, [menu, b] { menu->popup(b->mapToGlobal(QPoint(0, b->height()))); });
}

QPushButton *ReportWindow::addButton(QBoxLayout *row, const QString &caption, const QString &objectName)
{
    auto *b = new QPushButton(caption, this);
    b->setObjectName(objectName);
    b->setAutoDefault(false);
    row->addWidget(b);
    return b;
}

HouseGrid *ReportWindow::addGrid(QBoxLayout *into, const QString &objectName, TClientDataSet &dataSet,
                                 const QList<GridColumn> &columns, const QList<QPair<QString, std::function<void()>>> &extra)
{
    auto *grid = new HouseGrid(this);
    grid->setObjectName(objectName);
    for (const GridColumn &c : columns)
        grid->addColumn(c);
    grid->setDataSet(&dataSet);
    into->addWidget(grid, 1);
    // Grids are kept in creation order; the default currentGrid exports the first one.
    m_grids << grid;

    auto *menu = new QMenu(this);
    menu->addAction(QStringLiteral("设置显示列"), this, [grid] { SeTtitle(grid); });
    menu->addSeparator();
    // Extra items go after the separator and before 打印. A subclass can also insert its own action
    // at index 2 to land in that spot.
    for (const auto &[caption, act] : extra)
        menu->addAction(caption, this, act);
    menu->addAction(QStringLiteral("打印"), this, [this] { Print(); });
    menu->addAction(QStringLiteral("导出"), this, [this] { Export(); });
    m_gridMenus.insert(grid, menu);
    grid->setContextMenuPolicy(Qt::CustomContextMenu);
    // A scroll area reports the position in viewport coordinates, hence the mapping from the
    // viewport.
    connect(grid, &QWidget::customContextMenuRequested, this,
            [grid, menu](const QPoint &at) { menu->popup(grid->viewport()->mapToGlobal(at)); });
    return grid;
}

// Only records the fields; nothing is hidden until hideCostColumns runs.
void ReportWindow::costColumns(HouseGrid *grid, const QStringList &fields) { m_cost.append({grid, fields}); }

void ReportWindow::finishCreation()
{
    SetDBGrid(this);
    LoadGridLayouts(this);
    // From here on, list changes wired with rerunOnChange run their queries, so this must be the
    // last step of the subclass constructor.
    m_filling = false;
}

void ReportWindow::hideCostColumns()
{
    // Clearing the flag is what makes printTemplate pass the cost names on. Field names are
    // matched regardless of case.
    m_costShown = false;
    for (const auto &[grid, fields] : m_cost)
        for (int i = 0; i < grid->gridColumnCount(); ++i)
            if (fields.contains(grid->gridColumn(i).fieldName, Qt::CaseInsensitive))
                grid->setGridColumnVisible(i, false);
}

void ReportWindow::onEnter(QWidget *from, std::function<void()> then)
{
    // One handler per widget: a second call for the same widget replaces the first.
    m_enter.insert(from, std::move(then));
    from->installEventFilter(this);
}

void ReportWindow::onEnterFocus(QWidget *from, QWidget *next)
{
    onEnter(from, [next] { next->setFocus(); });
}

void ReportWindow::rerunOnChange(QComboBox *list, std::function<void()> query)
{
    connect(list, &QComboBox::currentIndexChanged, this, [this, query] {
        if (!m_filling)
            query();
    });
}

bool ReportWindow::runQuery(const QString &sql, TClientDataSet &dataSet)
{
    // The hourglass lasts exactly for the Select_SQL call and is released when wait goes out of
    // scope.
    HourGlass wait;
    return Select_SQL(sql, dataSet);
}

void ReportWindow::printTemplate(const QString &file, const TClientDataSet &rows, const QHash<QString, QString> &variables,
                                 const QStringList &cost)
{
    PrintReport(file, rows, variables, m_costShown ? QStringList() : cost);
}

HouseGrid *ReportWindow::currentGrid() const { return m_grids.isEmpty() ? nullptr : m_grids.first(); }

void ReportWindow::Export()
{
    if (HouseGrid *grid = currentGrid())
        SaveExcel(grid);
}

void ReportWindow::done(int r)
{
    // Every close path goes through done (Exit calls reject, which calls done), so the layouts are
    // saved however the window closes.
    SaveGridLayouts(this);
    QDialog::done(r);
}

bool ReportWindow::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::KeyPress) {
        const int key = static_cast<QKeyEvent *>(event)->key();
        if (key == Qt::Key_Return || key == Qt::Key_Enter) {
            const auto it = m_enter.constFind(watched);
            if (it != m_enter.constEnd()) {
                (*it)();
                // Consuming the key keeps the widget, and the dialog's default-button handling,
                // from also acting on it.
                return true;
            }
        }
    }
    return QDialog::eventFilter(watched, event);
}
