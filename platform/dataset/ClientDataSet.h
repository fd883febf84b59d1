#pragma once
// In-memory rows with typed fields and a cursor, as the windows program against them:
// query results arrive as a data packet and are loaded through setData(); rows to be
// saved are built here and sent as Data(). Cells are kept column by column (numbers in
// plain vectors, texts as UTF-8 slices of one buffer) so that a large result costs little
// more than the bytes it came in.

#include "platform/text/Currency.h"
#include "platform/text/Error.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QDateTime>
#include <QString>
#include <QStringList>
#include <QVariant>
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

enum class FieldType : uint8_t {
    String = 1,   // text of at most `size` bytes in GBK (a Chinese character takes two)
    Integer = 2,
    SmallInt = 3,
    Boolean = 4,
    Float = 5,
    Currency = 6, // fixed point, 19 digits with 4 decimals
    DateTime = 7, // travels as "yyyy-mm-dd hh:mm:ss"
    Memo = 8,     // text without a width
    Blob = 9,     // bytes
};

struct FieldDef
{
    QString name;
    FieldType type = FieldType::String;
    int size = 0; // byte width of String fields; 0 elsewhere
};

class DataSetError : public PlatformError
{
public:
    using PlatformError::PlatformError;
};

class TClientDataSet;

// A field of the current row. Cheap to copy; valid while its dataset keeps its fields.
class TField
{
public:
    TField() = default;
    TField(TClientDataSet *ds, int column) : m_ds(ds), m_col(column) {}

    const QString &FieldName() const;
    FieldType DataType() const;
    int Size() const;
    int Index() const { return m_col; }

    bool IsNull() const;
    QString AsString() const;
    int AsInteger() const;
    int64_t AsLargeInt() const;
    double AsFloat() const;
    Currency AsCurrency() const;
    bool AsBoolean() const;
    QDateTime AsDateTime() const;
    QByteArray AsBytes() const;
    QVariant Value() const;

    // Writes need the dataset in Edit or Insert state; a text wider than a String field's
    // size is refused with a DataSetError naming the field (never cut).
    void SetAsString(const QString &v);
    void SetAsInteger(int64_t v);
    void SetAsFloat(double v);
    void SetAsCurrency(Currency v);
    void SetAsBoolean(bool v);
    void SetAsDateTime(const QDateTime &v);
    void SetAsBytes(const QByteArray &v);
    void SetValue(const QVariant &v);   // converts to the field's type
    void Clear();                       // null

private:
    TClientDataSet *m_ds = nullptr;
    int m_col = -1;
};

class TClientDataSet
{
public:
    enum class State { Inactive, Browse, Edit, Insert };
    enum LocateOption { CaseInsensitive = 1, PartialKey = 2 };

    TClientDataSet();
    ~TClientDataSet();
    TClientDataSet(const TClientDataSet &) = delete;
    TClientDataSet &operator=(const TClientDataSet &) = delete;

    // --- field definitions (for datasets built on the till) ---
    void AddFieldDef(const QString &name, FieldType type, int size = 0);
    void ClearFieldDefs();
    void CreateDataSet();               // opens an empty dataset with the defined fields
    int FieldCount() const;
    const FieldDef &FieldDefAt(int column) const;
    const std::vector<FieldDef> &FieldDefs() const;
    int FieldIndex(const QString &name) const;   // case-insensitive; -1 when absent

    // --- data packet in and out ---
    QByteArray Data() const;            // every row in physical order, a pending edit not included
    // Replaces fields and rows; on a malformed packet throws DataSetError and keeps the
    // dataset exactly as it was. Opens on the first row.
    void SetData(const QByteArray &packet);
    // The order SetData puts the rows in before it tells anyone: sorted as AddIndex sorts
    // (fields separated by ';', those in descFields going down, nulls lowest, rows of equal
    // keys in the order they came), texts with ASCII letters case aside when foldCase (as
    // SQLite's NOCASE compares them). It becomes the physical order. A result lacking one of
    // the fields, and every result while fields is empty, keeps the order it came in.
    void SetLoadOrder(const QString &fields, const QString &descFields = QString(), bool foldCase = false);
    bool Active() const;
    void Close();
    void EmptyDataSet();                // keeps the fields, drops the rows

    // --- cursor (in the order of the current index) ---
    int RecordCount() const;
    bool IsEmpty() const { return RecordCount() == 0; }
    int RecNo() const;                  // 1-based; 0 when empty
    void SetRecNo(int recNo);
    void First();
    void Last();
    void Next();
    void Prior();
    bool Eof() const;
    bool Bof() const;
    // Fields separated by ';'; values compared as text (numbers by value). Moves the
    // cursor to the first match and returns true, or leaves it and returns false.
    bool Locate(const QString &keyFields, const QVariantList &values, int options = 0);

    TField FieldByName(const QString &name);          // throws DataSetError when absent
    TField FindField(const QString &name);            // a field with Index() -1 when absent
    TField Fields(int column) { return TField(this, column); }

    // --- editing ---
    State state() const;
    void Append();
    void Insert();                      // as Append: new rows go to the end of the physical order
    void Edit();
    void Post();
    void Cancel();
    void Delete();                      // the current row; the cursor stays at the same position

    // --- indexes ---
    // An index sorts by fields separated by ';'; those also listed in descFields go down.
    void AddIndex(const QString &name, const QString &fields, const QString &descFields = QString());
    void DeleteIndex(const QString &name);
    bool HasIndex(const QString &name) const;
    QString IndexName() const;
    void SetIndexName(const QString &name);   // '' back to physical order; unknown name throws

    // --- direct cell access for grids and reports (row in the current index order) ---
    bool IsNullAt(int row, int column) const;
    QVariant ValueAt(int row, int column) const;    // typed value (QString, qint64, double, bool, Currency as double...)
    QString TextAt(int row, int column) const;      // as TField::AsString shows it
    double NumberAt(int row, int column) const;     // numeric cells; 0 for null or text
    Currency CurrencyAt(int row, int column) const;
    // A String, Memo or Blob cell's stored UTF-8 bytes without a copy (empty for null and for
    // other types); valid until the dataset next changes.
    QByteArrayView BytesAt(int row, int column) const;

    // --- change notification (grids follow their dataset) ---
    enum class Change { Reset, RowsChanged, Cursor };
    using Listener = std::function<void(Change)>;
    int AddListener(Listener l);
    void RemoveListener(int id);
    // What the last RowsChanged was, in positions of the current order: a row inserted at
    // `to`, removed from `from`, or updated (moved from `from` to `to` when its index re-sorted it).
    struct RowsChange
    {
        enum Kind { Updated, Inserted, Removed } kind = Updated;
        int from = -1;
        int to = -1;
    };
    RowsChange lastRowsChange() const;
    // Told just before rows are inserted, removed or moved (done false: the rows are still
    // in their old places) and right after (done true), for item models, which must
    // announce such a change before it happens. Removed with RemoveListener.
    using RowsListener = std::function<void(const RowsChange &change, bool done)>;
    int AddRowsListener(RowsListener l);
    // Expires when the dataset is destroyed, so a model or grid that outlives it can let go.
    std::weak_ptr<const void> lifetime() const;

    // internal to TField
    struct Impl;
    Impl *impl() const { return d.get(); }

private:
    std::unique_ptr<Impl> d;
};
