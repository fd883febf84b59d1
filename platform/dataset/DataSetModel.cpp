/*
 * Presents a TClientDataSet to Qt views as a flat table whose rows follow the dataset's current
 * order. follow() takes the dataset's lifetime token and registers two listeners: onRows wraps
 * each single-row insert, removal or move in Qt's begin/end calls, and onChange resets the model
 * on any other change. alive() checks the token before each call into the dataset, so a model that
 * outlives its dataset shows nothing. findMoney() turns field types and the configured name lists
 * into per-column amount and check-box flags, which data(), displayText() and flags() read.
 * setData() writes through the dataset's cursor with Edit and Post, and it cancels and emits
 * editFailed on a DataSetError.
 */
#include "platform/dataset/DataSetModel.h"

#include "platform/text/TextFormat.h"

namespace {
// Boolean is left out, so a check-box column is never right-aligned as a number.
bool isNumber(FieldType t)
{
    return t == FieldType::Integer || t == FieldType::SmallInt || t == FieldType::Float
        || t == FieldType::Currency;
}
} // namespace

DataSetModel::DataSetModel(TClientDataSet *ds, QObject *parent)
    : QAbstractTableModel(parent), m_ds(ds)
{
    follow();
}

DataSetModel::~DataSetModel()
{
    // An expired token means the dataset is already destroyed, and removing listeners from it
    // would touch freed memory.
    if (alive()) {
        m_ds->RemoveListener(m_listener);
        m_ds->RemoveListener(m_rowsListener);
    }
}

void DataSetModel::setDataSet(TClientDataSet *ds)
{
    // The reset begins before the listeners are removed, so views keep seeing the old counts until
    // endResetModel.
    beginResetModel();
    if (alive()) {
        m_ds->RemoveListener(m_listener);
        m_ds->RemoveListener(m_rowsListener);
    }
    m_ds = ds;
    follow();
    endResetModel();
}

void DataSetModel::follow()
{
    // Ids, token and counts are cleared before the null check, so a null dataset leaves an empty
    // model whose alive() is false.
    m_listener = m_rowsListener = -1;
    m_life.reset();
    m_rows = m_cols = 0;
    if (!m_ds)
        return;
    m_life = m_ds->lifetime();
    m_listener = m_ds->AddListener([this](TClientDataSet::Change c) { onChange(c); });
    m_rowsListener = m_ds->AddRowsListener(
        [this](const TClientDataSet::RowsChange &change, bool done) { onRows(change, done); });
    // From here on, m_rows changes only in onRows and resetCounts, so it always equals the count
    // the views were last told.
    m_rows = m_ds->RecordCount();
    m_cols = m_ds->FieldCount();
    findMoney();
}

void DataSetModel::resetCounts()
{
    beginResetModel();
    m_rows = m_ds->RecordCount();
    m_cols = m_ds->FieldCount();
    findMoney();
    endResetModel();
}

void DataSetModel::findMoney()
{
    // Resizing to the current column count drops the flags left over from the previous fields.
    m_money.assign(size_t(m_cols), false);
    m_check.assign(size_t(m_cols), false);
    for (int c = 0; c < m_cols; ++c) {
        const FieldDef &f = m_ds->FieldDefAt(c);
        // Names match case-insensitively. For example, a Currency field "Qty" listed in notMoney
        // is not an amount, while a Float field "price" listed in money is.
        m_money[size_t(c)] = (f.type == FieldType::Currency && !m_notMoneyNames.contains(f.name, Qt::CaseInsensitive))
            || (f.type == FieldType::Float && m_moneyNames.contains(f.name, Qt::CaseInsensitive));
        const bool flag = f.type == FieldType::Integer || f.type == FieldType::SmallInt;
        // A Float or String field named in the check list still shows as text, because only
        // Integer and SmallInt can be flags.
        m_check[size_t(c)] = f.type == FieldType::Boolean || (flag && m_checkNames.contains(f.name, Qt::CaseInsensitive));
    }
}

void DataSetModel::setCheckFields(const QStringList &names)
{
    if (names == m_checkNames)
        return;
    m_checkNames = names;
    // With no live dataset the names are only stored, and follow() applies them when a dataset is
    // set.
    if (!alive())
        return;
    findMoney();
    // index(-1, …) would be invalid, so an empty table emits nothing.
    if (m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1));
}

void DataSetModel::setMoneyFields(const QStringList &money, const QStringList &notMoney)
{
    if (money == m_moneyNames && notMoney == m_notMoneyNames)
        return;
    m_moneyNames = money;
    m_notMoneyNames = notMoney;
    if (!alive())
        return;
    findMoney();
    if (m_rows > 0 && m_cols > 0)
        emit dataChanged(index(0, 0), index(m_rows - 1, m_cols - 1), {Qt::DisplayRole});
}

QString DataSetModel::displayText(int row, int column) const
{
    // NumberAt gives 0 for null, so formatting a null amount would show "0.00" instead of the
    // empty cell.
    if (!isMoney(column) || m_ds->IsNullAt(row, column))
        return m_ds->TextAt(row, column);
    // Currency cells are formatted from the exact fixed-point value, and Float amounts from the
    // double.
    return m_ds->FieldDefAt(column).type == FieldType::Currency ? TextFormat::money2(m_ds->CurrencyAt(row, column))
                                                                 : TextFormat::money2(m_ds->NumberAt(row, column));
}

void DataSetModel::onChange(TClientDataSet::Change c)
{
    // Row changes come through onRows; a count that still disagrees means a change that
    // was not announced row by row.
    if (c == TClientDataSet::Change::Reset
        || (c == TClientDataSet::Change::RowsChanged && m_ds->RecordCount() != m_rows))
        resetCounts();
}

void DataSetModel::onRows(const TClientDataSet::RowsChange &change, bool done)
{
    using RC = TClientDataSet::RowsChange;
    // An Updated notice whose positions differ is a row that its index re-sorted.
    const bool moved = change.kind == RC::Updated && change.from != change.to;
    if (!done) {
        m_rowsChanging = true;
        switch (change.kind) {
        case RC::Inserted: beginInsertRows(QModelIndex(), change.to, change.to); break;
        case RC::Removed: beginRemoveRows(QModelIndex(), change.from, change.from); break;
        case RC::Updated:
            if (moved)
                beginMoveRows(QModelIndex(), change.from, change.from, QModelIndex(),
                              change.to > change.from ? change.to + 1 : change.to);
            break;
        }
        return;
    }
    // The count is read before the end call, so rowCount already matches when Qt checks it.
    m_rows = m_ds->RecordCount();
    switch (change.kind) {
    case RC::Inserted: endInsertRows(); break;
    case RC::Removed: endRemoveRows(); break;
    case RC::Updated:
        if (moved)
            endMoveRows();
        // An updated row is repainted at its new position, after any move has ended.
        if (m_cols > 0)
            emit dataChanged(index(change.to, 0), index(change.to, m_cols - 1));
        break;
    }
    m_rowsChanging = false;
}

int DataSetModel::rowCount(const QModelIndex &parent) const
{
    // A dead dataset reports no rows, so views never ask it for cells.
    return parent.isValid() || !alive() ? 0 : m_rows;
}

int DataSetModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() || !alive() ? 0 : m_cols;
}

QVariant DataSetModel::data(const QModelIndex &index, int role) const
{
    if (!alive() || !index.isValid() || index.row() >= m_rows || index.column() >= m_cols)
        return QVariant();
    const int row = index.row(), col = index.column();
    const FieldType type = m_ds->FieldDefAt(col).type;
    const bool check = isCheck(col);
    switch (role) {
    case Qt::DisplayRole:
        // A check-box cell shows no text, only its box.
        return check ? QVariant() : QVariant(displayText(row, col));
    case Qt::EditRole:
        return check ? QVariant(m_ds->NumberAt(row, col) != 0) : QVariant(m_ds->TextAt(row, col));
    case Qt::CheckStateRole:
        if (!check)
            return QVariant();
        return m_ds->NumberAt(row, col) != 0 ? Qt::Checked : Qt::Unchecked;
    case Qt::TextAlignmentRole:
        if (isNumber(type) && !check)
            return int(Qt::AlignRight | Qt::AlignVCenter);
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant DataSetModel::headerData(int section, Qt::Orientation o, int role) const
{
    if (role != Qt::DisplayRole || !alive())
        return QAbstractTableModel::headerData(section, o, role);
    // Row headers are 1-based numbers.
    if (o == Qt::Vertical)
        return section + 1;
    if (section < 0 || section >= m_cols)
        return QVariant();
    auto it = m_titles.constFind(section);
    return it != m_titles.constEnd() ? *it : m_ds->FieldDefAt(section).name;
}

bool DataSetModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (!alive() || !m_editable || !index.isValid() || index.row() >= m_rows || index.column() >= m_cols)
        return false;
    const bool check = isCheck(index.column());
    // CheckStateRole is accepted only on check-box columns.
    if (role != Qt::EditRole && !(check && role == Qt::CheckStateRole))
        return false;
    try {
        // The cursor notice this raises is ignored by onChange.
        m_ds->SetRecNo(index.row() + 1);
        m_ds->Edit();
        TField field = m_ds->Fields(index.column());
        // An Integer flag gets 1 or 0 rather than a bool conversion.
        if (role == Qt::CheckStateRole && m_ds->FieldDefAt(index.column()).type != FieldType::Boolean)
            field.SetAsInteger(value.toInt() == Qt::Checked ? 1 : 0);   // a flag keeps its 0 and 1
        else if (role == Qt::CheckStateRole)
            field.SetAsBoolean(value.toInt() == Qt::Checked);
        else
            field.SetValue(value);
        m_ds->Post();   // the dataset's notice emits dataChanged
    } catch (const DataSetError &e) {
        // Cancel drops the half-made edit, so the row keeps its old value and the dataset leaves
        // Edit state. Exceptions other than DataSetError pass through untouched.
        m_ds->Cancel();
        emit editFailed(e.message());
        return false;
    }
    return true;
}

Qt::ItemFlags DataSetModel::flags(const QModelIndex &index) const
{
    if (!alive() || !index.isValid())
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    // Check-box columns are toggled by their box, and the others get a text editor.
    if (m_editable)
        f |= isCheck(index.column()) ? Qt::ItemIsUserCheckable : Qt::ItemIsEditable;
    return f;
}

void DataSetModel::setTitle(int column, const QString &title)
{
    // Nothing clears the titles, so they stay on their column numbers across setDataSet and new
    // results.
    m_titles[column] = title;
    emit headerDataChanged(Qt::Horizontal, column, column);
}
