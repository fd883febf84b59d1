#include "platform/widgets/HouseGrid.h"

#include "platform/text/TextFormat.h"

#include <QHeaderView>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QLineEdit>
#include <QMouseEvent>
#include <QRegularExpression>
#include <QToolTip>
#include <QPainter>
#include <QScopedValueRollback>
#include <QScrollBar>

#include <climits>
#include <functional>
#include <numeric>

// The footer row below the data rows, its cells lined up with the title sections.
class GridFooter : public QWidget
{
public:
    explicit GridFooter(HouseGrid *grid) : QWidget(grid), m_grid(grid) {}

protected:
    void paintEvent(QPaintEvent *) override
    {
        QPainter p(this);
        p.fillRect(rect(), palette().button());
        p.setPen(palette().color(QPalette::Mid));
        p.drawLine(0, 0, width(), 0);
        const QHeaderView *h = m_grid->horizontalHeader();
        const int offset = m_grid->viewport()->x();
        for (int i = 0; i < m_grid->gridColumnCount(); ++i) {
            const int logical = m_grid->fieldOf(i);
            if (logical < 0 || h->isSectionHidden(logical))
                continue;
            const QRect cell(offset + h->sectionViewportPosition(logical), 0, h->sectionSize(logical), height());
            p.setPen(palette().color(QPalette::Mid));
            p.drawLine(cell.topRight(), cell.bottomRight());
            p.setPen(palette().color(QPalette::ButtonText));
            const Qt::Alignment align = m_grid->gridColumn(i).footer == FooterKind::Text
                                            ? Qt::AlignLeft : Qt::AlignRight;
            p.drawText(cell.adjusted(2, 0, -2, 0), int(align | Qt::AlignVCenter), m_grid->footerValue(i));
        }
    }

private:
    HouseGrid *m_grid;
};

namespace {
bool isNumeric(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float
        || t == FieldType::Currency;
}

// The sum over the rows `counted` keeps (every row when it is empty).
QString sumOf(const TClientDataSet &ds, int field, bool money, const std::function<bool(int)> &counted)
{
    const int rows = ds.RecordCount();
    auto skip = [&](int r) { return counted && !counted(r); };
    switch (ds.FieldDefAt(field).type) {
    case FieldType::Currency: {
        Currency total;
        for (int r = 0; r < rows; ++r)
            if (!skip(r))
                total += ds.CurrencyAt(r, field);   // exact, not through doubles
        return money ? TextFormat::money2(total) : TextFormat::currToStr(total);
    }
    case FieldType::Integer:
    case FieldType::SmallInt: {
        qint64 total = 0;
        for (int r = 0; r < rows; ++r)
            if (!skip(r))
                total += qint64(ds.NumberAt(r, field));
        return QString::number(total);
    }
    case FieldType::Float: {
        double total = 0;
        for (int r = 0; r < rows; ++r)
            if (!skip(r))
                total += ds.NumberAt(r, field);
        return money ? TextFormat::money2(total) : TextFormat::floatToStr(total);
    }
    default:
        return QString();
    }
}

// How far down an empty column is searched for its first filled cell.
constexpr int RowsToTellTimes = 200;

// A date with a time, as the server sends Date_Time columns: "yyyy-mm-dd hh:mm[:ss]".
bool isDateTimeText(const QString &text)
{
    static const QRegularExpression re(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}"));
    return re.match(text).hasMatch();
}
} // namespace

HouseGrid::HouseGrid(QWidget *parent)
    : QTableView(parent), m_model(new DataSetModel(nullptr, this)), m_footer(new GridFooter(this))
{
    setModel(m_model);
    m_footer->hide();
    QHeaderView *h = horizontalHeader();
    connect(h, &QHeaderView::sectionMoved, this, [this] { onSectionMoved(); });
    connect(h, &QHeaderView::sectionResized, this, &HouseGrid::onSectionResized);
    connect(h, &QHeaderView::sectionClicked, this, &HouseGrid::onSectionClicked);
    connect(h, &QHeaderView::sectionResized, m_footer, qOverload<>(&QWidget::update));
    verticalHeader()->setDefaultSectionSize(DataRowHeight);
    connect(selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex &now) {
        // Neither the grid's own following nor the view shifting its row while rows come
        // and go is a choice of the user.
        if (!m_following && !m_model->rowsChanging() && now.isValid())
            moveRecordTo(now.row());
    });
}

void HouseGrid::moveRecordTo(int row)
{
    TClientDataSet *ds = dataSet();
    if (ds && ds->Active() && row >= 0 && row < ds->RecordCount() && ds->RecNo() != row + 1)
        ds->SetRecNo(row + 1);
}

void HouseGrid::followRecord()
{
    const TClientDataSet *ds = dataSet();
    if (!ds || m_model->rowsChanging())
        return;   // the move that ends the change is told again
    const QScopedValueRollback<bool> following(m_following, true);
    const int row = ds->Active() ? ds->RecNo() - 1 : -1;
    if (row < 0 || row >= m_model->rowCount()) {
        if (currentIndex().isValid())
            setCurrentIndex(QModelIndex());
        return;
    }
    const QModelIndex now = currentIndex();
    if (now.isValid() && now.row() == row && selectionModel()->isSelected(now))
        return;
    int column = now.isValid() && !isColumnHidden(now.column()) ? now.column() : -1;
    for (int v = 0; column < 0 && v < horizontalHeader()->count(); ++v)
        if (!isColumnHidden(horizontalHeader()->logicalIndex(v)))
            column = horizontalHeader()->logicalIndex(v);
    if (column >= 0)
        setCurrentIndex(m_model->index(row, column));
}

void HouseGrid::mousePressEvent(QMouseEvent *event)
{
    QTableView::mousePressEvent(event);
    // A click on the row already highlighted changes no current index; it still picks
    // that row's record.
    const QModelIndex at = indexAt(event->position().toPoint());
    if (at.isValid())
        moveRecordTo(at.row());
}

HouseGrid::~HouseGrid()
{
    detach();
}

void HouseGrid::detach()
{
    if (m_listener >= 0 && !m_life.expired())
        m_model->dataSet()->RemoveListener(m_listener);
    m_listener = -1;
    m_life.reset();
}

void HouseGrid::setDataSet(TClientDataSet *ds)
{
    detach();
    m_model->setDataSet(ds);
    if (ds) {
        m_life = ds->lifetime();
        m_listener = ds->AddListener([this](TClientDataSet::Change c) { onDataSetChange(c); });
    }
    m_footersDirty = true;
    applyColumns();
    followRecord();
}

TClientDataSet *HouseGrid::dataSet() const
{
    return m_life.expired() ? nullptr : m_model->dataSet();
}

void HouseGrid::onDataSetChange(TClientDataSet::Change c)
{
    if (c != TClientDataSet::Change::Cursor) {
        m_footersDirty = true;
        const TClientDataSet *ds = dataSet();
        if (c == TClientDataSet::Change::Reset) {
            if (!m_sorting && ds && ds->IndexName().isEmpty())   // a new result arrives unsorted
                m_markers.fill(SortMarker::None);
            // The model's reset dropped the header's sections; the columns hold the layout.
            applyColumns();
        } else if (!m_measuredRows && ds && ds->RecordCount() > 0) {
            applyWidths();   // the first row tells which columns hold dates with times
        }
        applyFilter();
        m_footer->update();
    }
    followRecord();
}

int HouseGrid::addColumn(const GridColumn &column)
{
    m_columns.append(column);
    m_markers.append(SortMarker::None);
    applyColumns();
    return int(m_columns.size()) - 1;
}

int HouseGrid::findGridColumn(const QString &fieldName) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (m_columns[i].fieldName.compare(fieldName, Qt::CaseInsensitive) == 0)
            return i;
    return -1;
}

int HouseGrid::fieldOf(int i) const
{
    const TClientDataSet *ds = dataSet();
    if (!ds || i < 0 || i >= m_columns.size())
        return -1;
    return ds->FieldIndex(m_columns[i].fieldName);
}

int HouseGrid::columnOfField(int field) const
{
    for (int i = 0; i < m_columns.size(); ++i)
        if (fieldOf(i) == field)
            return i;
    return -1;
}

QString HouseGrid::columnTitle(int i) const
{
    const GridColumn &c = m_columns.at(i);
    return c.title.isEmpty() ? c.fieldName : c.title;
}

void HouseGrid::applyColumns()
{
    TClientDataSet *ds = dataSet();
    if (!ds || ds->FieldCount() == 0)
        return;
    if (m_columns.isEmpty()) {
        for (const FieldDef &f : ds->FieldDefs()) {
            m_columns.append(GridColumn{f.name, QString(), FooterKind::None, QString(), true, 80});
            m_markers.append(SortMarker::None);
        }
    }
    m_applying = true;
    QHeaderView *h = horizontalHeader();
    QList<bool> shown(ds->FieldCount(), false);
    int visual = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int field = fieldOf(i);
        if (field < 0 || shown[field])
            continue;
        shown[field] = true;
        const GridColumn &c = m_columns[i];
        m_model->setTitle(field, columnTitle(i));
        h->moveSection(h->visualIndex(field), visual++);
        h->setSectionHidden(field, !c.visible);
    }
    for (int f = 0; f < ds->FieldCount(); ++f)
        if (!shown[f])
            h->setSectionHidden(f, true);
    QStringList money, notMoney, checks;
    for (const GridColumn &c : m_columns) {
        if (c.check)
            checks << c.fieldName;
        if (c.money == MoneyLook::Money)
            money << c.fieldName;
        else if (c.money == MoneyLook::NotMoney)
            notMoney << c.fieldName;
    }
    m_model->setMoneyFields(money, notMoney);
    m_model->setCheckFields(checks);
    m_applying = false;
    applyWidths();
    showSortMarker();
    m_footer->update();
}

bool HouseGrid::isMoney(int field) const
{
    return m_model->isMoney(field);
}

int HouseGrid::neededWidth(int i) const
{
    const int field = fieldOf(i);
    if (field < 0)
        return 0;
    // The title with its margins and the room of a sort marker.
    int need = horizontalHeader()->sectionSizeHint(field);
    const int row = timeRow(i);
    if (row >= 0) {
        const QModelIndex cell = m_model->index(row, field);
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        need = qMax(need, itemDelegateForIndex(cell)->sizeHint(option, cell).width() + (showGrid() ? 1 : 0));
    }
    return need;
}

int HouseGrid::timeRow(int i) const
{
    const TClientDataSet *ds = dataSet();
    const int field = fieldOf(i);
    if (!ds || !ds->Active() || field < 0)
        return -1;
    // The first filled cell tells: a member who never bought has no last sale, and may
    // well come first.
    const int rows = qMin(ds->RecordCount(), RowsToTellTimes);
    for (int r = 0; r < rows; ++r) {
        const QString text = m_model->displayText(r, field);
        if (!text.isEmpty())
            return ds->FieldDefAt(field).type == FieldType::DateTime || isDateTimeText(text) ? r : -1;
    }
    return -1;
}

int HouseGrid::shownWidth(int i) const
{
    const int field = fieldOf(i);
    return field < 0 ? 0 : horizontalHeader()->sectionSize(field);
}

void HouseGrid::setFitToWidth(bool on)
{
    m_fit = on;
    setHorizontalScrollBarPolicy(on ? Qt::ScrollBarAlwaysOff : Qt::ScrollBarAsNeeded);
    applyWidths();
}

void HouseGrid::applyWidths()
{
    const TClientDataSet *ds = dataSet();
    if (!ds || ds->FieldCount() == 0 || m_columns.isEmpty())
        return;
    m_measuredRows = ds->Active() && ds->RecordCount() > 0;
    QList<int> widths(m_columns.size(), 0);
    int own = 0;
    for (int i = 0; i < m_columns.size(); ++i) {
        const int field = fieldOf(i);
        if (field < 0 || !m_columns[i].visible || columnOfField(field) != i)
            continue;
        widths[i] = qMax(m_columns[i].width, neededWidth(i));
        own += m_columns[i].width;
    }
    if (m_fit && own > 0) {
        // Share the viewport in proportion to the columns' own widths; the titles keep
        // their room, and the rest of the room goes to the others.
        const int room = viewport()->width();
        int left = room, share = own;
        for (int i = 0; i < m_columns.size(); ++i) {
            if (widths[i] == 0)
                continue;
            const int need = neededWidth(i);
            const int w = share > 0 ? qMax(need, int(qint64(left) * m_columns[i].width / share)) : need;
            share -= m_columns[i].width;
            widths[i] = share > 0 ? w : qMax(need, left);   // the last takes what is left
            left = qMax(0, left - widths[i]);
        }
    }
    const QScopedValueRollback<bool> applying(m_applying, true);
    for (int i = 0; i < m_columns.size(); ++i)
        if (widths[i] > 0 && horizontalHeader()->sectionSize(fieldOf(i)) != widths[i])
            horizontalHeader()->resizeSection(fieldOf(i), widths[i]);
    m_footer->update();
}

void HouseGrid::showSortMarker()
{
    // Only a sort shows a marker: the header's own default would put one on the first
    // column while the rows are in the order they came.
    QHeaderView *h = horizontalHeader();
    for (int i = 0; i < m_columns.size(); ++i) {
        const int field = fieldOf(i);
        if (m_markers.value(i) != SortMarker::None && field >= 0) {
            h->setSortIndicator(field, m_markers[i] == SortMarker::Down ? Qt::AscendingOrder : Qt::DescendingOrder);
            return;
        }
    }
    h->setSortIndicator(-1, Qt::AscendingOrder);
}

void HouseGrid::onSectionMoved()
{
    if (m_applying)
        return;
    // A title dragged by the user: the columns follow the header's visual order.
    QList<int> order(m_columns.size());
    for (int i = 0; i < m_columns.size(); ++i) {
        const int field = fieldOf(i);
        order[i] = field < 0 ? INT_MAX : horizontalHeader()->visualIndex(field);
    }
    QList<int> idx(m_columns.size());
    std::iota(idx.begin(), idx.end(), 0);
    std::stable_sort(idx.begin(), idx.end(), [&](int a, int b) { return order[a] < order[b]; });
    QList<GridColumn> cols;
    QList<SortMarker> marks;
    for (int i : idx) {
        cols.append(m_columns[i]);
        marks.append(m_markers[i]);
    }
    m_columns = cols;
    m_markers = marks;
    m_footer->update();
}

void HouseGrid::onSectionResized(int logical, int, int newSize)
{
    if (m_applying || newSize <= 0)
        return;   // hiding a section reports size 0; the column keeps its width
    const int i = columnOfField(logical);
    if (i >= 0)
        m_columns[i].width = newSize;
}

void HouseGrid::setGridColumnVisible(int i, bool visible)
{
    m_columns[i].visible = visible;
    applyColumns();
}

void HouseGrid::setGridColumnFooter(int i, FooterKind footer)
{
    m_columns[i].footer = footer;
    m_footersDirty = true;
    m_footer->update();
}

void HouseGrid::setGridColumnWidth(int i, int width)
{
    if (width <= 0)
        return;
    m_columns[i].width = width;
    applyColumns();
}

void HouseGrid::moveGridColumn(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= m_columns.size() || to >= m_columns.size())
        return;
    m_columns.move(from, to);
    m_markers.move(from, to);
    applyColumns();
}

int HouseGrid::dataRowHeight() const
{
    return verticalHeader()->defaultSectionSize();
}

void HouseGrid::setDataRowHeight(int height)
{
    verticalHeader()->setMinimumSectionSize(qMin(height, verticalHeader()->minimumSectionSize()));
    verticalHeader()->setDefaultSectionSize(height);
}

void HouseGrid::computeFooters() const
{
    m_footerCache.clear();
    const TClientDataSet *ds = dataSet();
    std::function<bool(int)> shown;
    if (filtering())
        shown = [this](int r) { return !isRowHidden(r); };
    for (int i = 0; i < m_columns.size(); ++i) {
        const GridColumn &c = m_columns[i];
        const int field = fieldOf(i);
        QString text;
        switch (c.footer) {
        case FooterKind::None: break;
        case FooterKind::Text: text = c.footerText; break;
        case FooterKind::Count:
            text = ds && ds->Active() ? c.footerText + QString::number(shownRowCount()) : QString();
            break;
        case FooterKind::Sum:
            if (ds && field >= 0 && isNumeric(ds->FieldDefAt(field).type))
                text = sumOf(*ds, field, isMoney(field), shown);
            break;
        }
        m_footerCache.append(text);
    }
    m_footersDirty = false;
}

QString HouseGrid::footerValue(int i) const
{
    if (m_footersDirty || m_footerCache.size() != m_columns.size())
        computeFooters();
    return m_footerCache.value(i);
}

void HouseGrid::setFooterVisible(bool on)
{
    m_footerOn = on;
    m_footer->setVisible(on);
    updateGeometries();
}

void HouseGrid::updateGeometries()
{
    QTableView::updateGeometries();
    if (m_inGeometry)
        return;
    m_inGeometry = true;
    QMargins m = viewportMargins();
    const int footerHeight = m_footerOn ? DataRowHeight + 4 : 0;
    // The table has just set the top margin to the title row's height; the filter row goes
    // below the titles.
    const QHeaderView *titles = horizontalHeader();
    const int titleHeight = titles->isHidden() ? 0
                                               : qBound(titles->minimumHeight(), titles->sizeHint().height(), titles->maximumHeight());
    const int top = titleHeight + (m_filterOn ? FilterRowHeight : 0);
    if (m.bottom() != footerHeight || m.top() != top) {
        m.setBottom(footerHeight);
        m.setTop(top);
        setViewportMargins(m);
    }
    if (m_fit)
        applyWidths();   // a scroll bar that comes or goes changes the room
    if (m_filterOn && !titles->isHidden()) {
        // The table put its titles right above the rows; they go above the filter row.
        const QRect vp = viewport()->geometry();
        horizontalHeader()->setGeometry(vp.left(), vp.top() - top, vp.width(), titleHeight);
    }
    placeFooter();
    placeFilterRow();
    m_inGeometry = false;
}

void HouseGrid::placeFooter()
{
    if (!m_footerOn)
        return;
    const QRect vp = viewport()->geometry();   // the footer spans the indicator and the data
    m_footer->setGeometry(frameWidth(), vp.bottom() + 1, vp.right() + 1 - frameWidth(), viewportMargins().bottom());
    m_footer->update();
}

void HouseGrid::setFilterRowVisible(bool on)
{
    if (on && !m_filterRow) {
        m_filterRow = new QWidget(this);
        m_filterRow->setObjectName(QStringLiteral("FilterRow"));
        m_filterRow->setAutoFillBackground(true);
        m_filterRow->setBackgroundRole(QPalette::Button);
        QHeaderView *h = horizontalHeader();
        connect(h, &QHeaderView::sectionResized, this, [this] { placeFilterRow(); });
        connect(h, &QHeaderView::sectionMoved, this, [this] { placeFilterRow(); });
        connect(horizontalScrollBar(), &QScrollBar::valueChanged, this, [this] { placeFilterRow(); });
    }
    m_filterOn = on;
    if (m_filterRow)
        m_filterRow->setVisible(on);
    if (!on) {
        m_filters.clear();
        for (QLineEdit *edit : std::as_const(m_filterEdits))
            edit->clear();
    }
    applyFilter();
    updateGeometries();
}

QLineEdit *HouseGrid::filterEdit(int i) const
{
    if (!m_filterOn || i < 0 || i >= m_columns.size())
        return nullptr;
    return m_filterEdits.value(m_columns[i].fieldName.toLower());
}

void HouseGrid::placeFilterRow()
{
    if (!m_filterOn || !m_filterRow)
        return;
    const QRect vp = viewport()->geometry();
    m_filterRow->setGeometry(frameWidth(), vp.top() - FilterRowHeight, vp.right() + 1 - frameWidth(), FilterRowHeight);
    const QHeaderView *h = horizontalHeader();
    const int offset = vp.left() - frameWidth();
    for (int i = 0; i < m_columns.size(); ++i) {
        const QString key = m_columns[i].fieldName.toLower();
        QLineEdit *&edit = m_filterEdits[key];
        if (!edit) {
            edit = new QLineEdit(m_filterRow);
            edit->setObjectName(QStringLiteral("Filter_") + m_columns[i].fieldName);
            edit->setFrame(false);
            QPalette white = edit->palette();   // a box to type in, apart from the rows' colour
            white.setColor(QPalette::Base, Qt::white);
            edit->setPalette(white);
            edit->setText(m_filters.value(key));
            QLineEdit *made = edit;
            connect(made, &QLineEdit::returnPressed, this, [this, made, key] {
                m_filters.insert(key, made->text());
                applyFilter();
            });
        }
        const int field = fieldOf(i);
        const bool shown = field >= 0 && !h->isSectionHidden(field) && columnOfField(field) == i;
        edit->setVisible(shown);
        if (shown)
            edit->setGeometry(offset + h->sectionViewportPosition(field), 1, h->sectionSize(field) - 1, FilterRowHeight - 2);
    }
}

void HouseGrid::setColumnFilter(int i, const QString &text)
{
    if (i < 0 || i >= m_columns.size())
        return;
    const QString key = m_columns[i].fieldName.toLower();
    m_filters.insert(key, text);
    if (QLineEdit *edit = m_filterEdits.value(key))
        edit->setText(text);
    applyFilter();
}

QString HouseGrid::columnFilter(int i) const
{
    return i < 0 || i >= m_columns.size() ? QString() : m_filters.value(m_columns[i].fieldName.toLower());
}

bool HouseGrid::filtering() const
{
    if (!m_filterOn)
        return false;
    for (const QString &text : m_filters)
        if (!text.isEmpty())
            return true;
    return false;
}

int HouseGrid::shownRowCount() const
{
    const TClientDataSet *ds = dataSet();
    const int rows = ds && ds->Active() ? m_model->rowCount() : 0;
    if (!filtering())
        return rows;
    int shown = 0;
    for (int r = 0; r < rows; ++r)
        shown += !isRowHidden(r);
    return shown;
}

void HouseGrid::applyFilter()
{
    TClientDataSet *ds = dataSet();
    if (!ds || m_model->rowsChanging())
        return;
    const int rows = ds->Active() ? m_model->rowCount() : 0;
    QList<QPair<int, QString>> tests;   // field, text
    if (m_filterOn)
        for (auto it = m_filters.constBegin(); it != m_filters.constEnd(); ++it) {
            const int field = ds->FieldIndex(it.key());
            if (!it.value().isEmpty() && field >= 0)
                tests.append({field, it.value()});
        }
    if (tests.isEmpty() && !m_anyHidden)
        return;   // nothing to hide, nothing hidden: a large result costs no pass
    m_anyHidden = false;
    for (int r = 0; r < rows; ++r) {
        bool keep = true;
        for (const auto &[field, text] : tests)
            keep = keep && m_model->displayText(r, field).contains(text, Qt::CaseInsensitive);
        if (isRowHidden(r) == keep)
            setRowHidden(r, !keep);
        m_anyHidden = m_anyHidden || !keep;
    }
    m_footersDirty = true;
    m_footer->update();
    // The record is a row the user can see: off a hidden row to the first one shown.
    const int current = ds->Active() ? ds->RecNo() - 1 : -1;
    if (current >= 0 && current < rows && isRowHidden(current))
        for (int r = 0; r < rows; ++r)
            if (!isRowHidden(r)) {
                moveRecordTo(r);
                break;
            }
}

void HouseGrid::keyPressEvent(QKeyEvent *event)
{
    // Enter moves on like Tab once the house style is on (outside an open editor, which
    // takes Enter to commit).
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (m_styled && enter && state() != QAbstractItemView::EditingState) {
        QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, event->modifiers() & ~Qt::KeypadModifier);
        QTableView::keyPressEvent(&tab);
        return;
    }
    QTableView::keyPressEvent(event);
}

void HouseGrid::closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint)
{
    QTableView::closeEditor(editor, hint);
    // Enter in an editor commits and moves on, as it does outside one.
    if (m_styled && hint == QAbstractItemDelegate::SubmitModelCache) {
        const QModelIndex next = moveCursor(MoveNext, Qt::NoModifier);
        if (next.isValid())
            setCurrentIndex(next);
    }
}

bool HouseGrid::viewportEvent(QEvent *event)
{
    // Hints: the whole text of the cell under the mouse.
    if (m_hints && event->type() == QEvent::ToolTip) {
        auto *help = static_cast<QHelpEvent *>(event);
        const QModelIndex at = indexAt(help->pos());
        const QString text = at.isValid() ? at.data().toString() : QString();
        if (text.isEmpty())
            QToolTip::hideText();
        else
            QToolTip::showText(help->globalPos(), text, viewport());
        return true;
    }
    return QTableView::viewportEvent(event);
}

void HouseGrid::scrollContentsBy(int dx, int dy)
{
    QTableView::scrollContentsBy(dx, dy);
    if (dx)
        m_footer->update();
}

SortMarker HouseGrid::sortMarker(int i) const
{
    return m_markers.value(i, SortMarker::None);
}

void HouseGrid::onSectionClicked(int logical)
{
    const int i = columnOfField(logical);
    if (i >= 0)
        titleClicked(i);
}

void HouseGrid::titleClicked(int i)
{
    if (m_tag != 0 && m_tag != 2)
        return;
    if (i < 0 || i >= m_columns.size())
        return;
    const SortMarker next = m_markers[i] == SortMarker::Down ? SortMarker::Up : SortMarker::Down;
    for (SortMarker &m : m_markers)
        m = SortMarker::None;
    m_markers[i] = next;
    dsSort(i);
    showSortMarker();
}

void HouseGrid::dsSort(int i)
{
    TClientDataSet *ds = dataSet();
    const int field = fieldOf(i);
    if (!ds || !ds->Active() || field < 0)
        return;
    if (ds->FieldDefAt(field).type == FieldType::Memo)
        return;
    const QScopedValueRollback<bool> sorting(m_sorting, true);   // keep the markers meanwhile
    const QString old = ds->IndexName();
    if (!old.isEmpty()) {
        ds->SetIndexName(QString());
        ds->DeleteIndex(old);
    }
    if (ds->HasIndex(QStringLiteral("px")))
        ds->DeleteIndex(QStringLiteral("px"));
    const QString name = ds->FieldDefAt(field).name;
    const bool ascending = m_markers.value(i) == SortMarker::Down;
    ds->AddIndex(QStringLiteral("px"), name, ascending ? QString() : name);
    ds->SetIndexName(QStringLiteral("px"));
}

void HouseGrid::applyHouseStyle()
{
    m_styled = true;
    setFrameShape(QFrame::Box);
    setFrameShadow(QFrame::Plain);
    QPalette pal = palette();
    pal.setColor(QPalette::Base, QColor(0xE7, 0xF5, 0xFB));   // $FBF5E7 as the platform writes colours: blue, green, red
    setPalette(pal);
    setShowGrid(true);
    setWordWrap(false);
    verticalHeader()->setVisible(true);   // the indicator column with the record numbers
    verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);
    horizontalHeader()->setFixedHeight(TitleHeight);
    horizontalHeader()->setStretchLastSection(false);   // columns keep their widths
    horizontalHeader()->setSectionsMovable(true);
    horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    horizontalHeader()->setSectionsClickable(true);   // every title acts as a button
    horizontalHeader()->setHighlightSections(false);
    setDataRowHeight(DataRowHeight);
    setFooterVisible(true);
    switch (m_tag) {
    case 0:
        setEditTriggers(QAbstractItemView::NoEditTriggers);
        setSelectionBehavior(QAbstractItemView::SelectRows);
        setSelectionMode(QAbstractItemView::SingleSelection);
        m_model->setEditable(false);
        horizontalHeader()->setSortIndicatorShown(true);
        break;
    case 1:
        // Typing, F2 or a double click opens the editor; moving alone does not.
        setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed
                        | QAbstractItemView::AnyKeyPressed);
        setSelectionBehavior(QAbstractItemView::SelectItems);
        setSelectionMode(QAbstractItemView::SingleSelection);
        m_model->setEditable(true);
        horizontalHeader()->setSortIndicatorShown(false);
        break;
    case 2:
        horizontalHeader()->setSortIndicatorShown(true);
        m_hints = true;
        break;
    default:
        break;
    }
    showSortMarker();
    applyWidths();   // the titles' room follows the header's looks
}
