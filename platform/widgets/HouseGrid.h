#pragma once
// The house data grid: a table view over a TClientDataSet (through DataSetModel, no widget
// per cell) with defined columns (field, title, footer, visibility, width), a footer row of
// sums, record numbers in the indicator column, title-click sorting through the dataset's
// index "px", and the house looks applied by applyHouseStyle(). The highlighted row is the
// dataset's current record at all times: the grid follows every move of the record, and a
// row the user picks becomes the record.

#include "platform/dataset/DataSetModel.h"

#include <QHash>
#include <QList>
#include <QString>
#include <QTableView>

#include <memory>

class GridFooter;
class QLineEdit;

enum class FooterKind { None, Sum, Count, Text };

// Whether a column's figures are amounts, shown "0.00": a Currency field's are unless the
// column says otherwise (a quantity kept exact), a Float field's when the column says so.
enum class MoneyLook { ByType, Money, NotMoney };

struct GridColumn
{
    QString fieldName;
    QString title{};            // empty: the field name
    FooterKind footer = FooterKind::None;
    QString footerText{};       // shown for FooterKind::Text, e.g. "记录数：", and before a count
    bool visible = true;
    int width = 80;
    MoneyLook money = MoneyLook::ByType;
    bool check = false;         // an integer flag shown as a check box, ticked when not 0
};

// The column with its figures shown as amounts, or as the numbers they are.
inline GridColumn moneyColumn(GridColumn c)
{
    c.money = MoneyLook::Money;
    return c;
}
inline GridColumn plainColumn(GridColumn c)
{
    c.money = MoneyLook::NotMoney;
    return c;
}
inline GridColumn checkColumn(GridColumn c)
{
    c.check = true;
    return c;
}

// The marker a column title shows; a click moves none/up to down and down to up.
enum class SortMarker { None, Down, Up };

class HouseGrid : public QTableView
{
    Q_OBJECT
public:
    static constexpr int TitleHeight = 18;
    static constexpr int DataRowHeight = 15;

    explicit HouseGrid(QWidget *parent = nullptr);
    ~HouseGrid() override;

    // 0: read-only, row select, title sort; 1: editable, no row select, no sort;
    // 2: title sort and hints, options as the window set them.
    int Tag() const { return m_tag; }
    void setTag(int tag) { m_tag = tag; }

    void setDataSet(TClientDataSet *ds);
    TClientDataSet *dataSet() const;
    DataSetModel *dataModel() const { return m_model; }

    // Columns in display order. Without any defined column, the first opening of the
    // dataset makes one per field; fields no column names stay hidden.
    int addColumn(const GridColumn &column);
    int gridColumnCount() const { return int(m_columns.size()); }
    const GridColumn &gridColumn(int i) const { return m_columns.at(i); }
    const QList<GridColumn> &gridColumns() const { return m_columns; }
    int findGridColumn(const QString &fieldName) const;   // -1 when absent
    // The dataset field shown in column i; -1 while the dataset lacks it.
    int fieldOf(int i) const;
    void setGridColumnVisible(int i, bool visible);
    void setGridColumnFooter(int i, FooterKind footer);
    void setGridColumnWidth(int i, int width);
    void moveGridColumn(int from, int to);
    QString columnTitle(int i) const;

    // The width column i shows: its own width, widened so that its title and a date and
    // time in it are not cut, or fitted to the grid's width.
    int shownWidth(int i) const;
    // Whether column i holds dates with times, as its first filled cell shows them.
    bool holdsDatesWithTimes(int i) const { return timeRow(i) >= 0; }
    // Shown columns share the grid's width in proportion to their widths (no horizontal
    // scrolling), as far as their titles allow.
    bool fitToWidth() const { return m_fit; }
    void setFitToWidth(bool on);

    int dataRowHeight() const;
    void setDataRowHeight(int height);

    // The footer of column i: the sum or count (after the column's text) over all rows, or
    // the column's text; sums of money as "0.00".
    // Computed once after each change of the dataset's rows.
    QString footerValue(int i) const;
    bool footerVisible() const { return m_footerOn; }
    void setFooterVisible(bool on);

    // The filter row under the titles: a text per column, applied by Enter in it (or
    // setColumnFilter), shows only the rows whose cell in that column contains the text,
    // case aside; the footers then count and sum the rows shown. The filters outlive a new
    // result and apply to it; the record moves off a row the filter hides.
    static constexpr int FilterRowHeight = 20;
    bool filterRowVisible() const { return m_filterOn; }
    void setFilterRowVisible(bool on);
    void setColumnFilter(int i, const QString &text);
    QString columnFilter(int i) const;
    QLineEdit *filterEdit(int i) const;   // nullptr while the row is off or the column unknown
    int shownRowCount() const;

    SortMarker sortMarker(int i) const;
    // Title click on column i: sorts for Tag 0 and 2 (see dsSort), nothing otherwise.
    void titleClicked(int i);
    // Sorts by column i through the index "px": ascending when its marker shows down.
    void dsSort(int i);

    // Flat look, background, record numbers, heights, footer, and the options of Tag.
    void applyHouseStyle();

protected:
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;
    void keyPressEvent(QKeyEvent *event) override;
    bool viewportEvent(QEvent *event) override;
    void closeEditor(QWidget *editor, QAbstractItemDelegate::EndEditHint hint) override;
    void mousePressEvent(QMouseEvent *event) override;

private:
    void onDataSetChange(TClientDataSet::Change c);
    void followRecord();
    void moveRecordTo(int row);
    void applyColumns();
    void applyWidths();
    void showSortMarker();
    bool isMoney(int field) const;
    int neededWidth(int i) const;
    int timeRow(int i) const;   // the first filled cell's row when it holds a date with a time, else -1
    void placeFooter();
    void placeFilterRow();
    void applyFilter();
    bool filtering() const;
    void computeFooters() const;
    void onSectionMoved();
    void onSectionResized(int logical, int, int newSize);
    void onSectionClicked(int logical);
    int columnOfField(int field) const;
    void detach();

    DataSetModel *m_model = nullptr;
    GridFooter *m_footer = nullptr;
    QList<GridColumn> m_columns;
    QList<SortMarker> m_markers;
    int m_tag = 0;
    int m_listener = -1;
    std::weak_ptr<const void> m_life;
    bool m_footerOn = false;
    bool m_applying = false;
    bool m_styled = false;
    bool m_sorting = false;
    bool m_hints = false;
    bool m_inGeometry = false;
    bool m_following = false;
    bool m_fit = false;
    bool m_measuredRows = false;   // the widths have seen a first row
    bool m_filterOn = false;
    bool m_anyHidden = false;   // some row hidden by the filter
    QWidget *m_filterRow = nullptr;
    QHash<QString, QLineEdit *> m_filterEdits;   // by lower-case field name
    QHash<QString, QString> m_filters;           // by lower-case field name
    mutable bool m_footersDirty = true;
    mutable QStringList m_footerCache;
    friend class GridFooter;
};
