#pragma once
// What every report window shares: a maximised modal window with only the close button, the
// bar "打印", "退出", "导出" over the filter panel, grids in the house style whose layouts
// live in "Grid.ini" under the window's name, date ranges of one month back with the preset
// menu, the grid's context menu, Enter moving along the filters, and queries that keep the
// former rows when they fail. A window builds its filters and grids with these pieces and
// adds only its own queries and printouts.

#include "core/logic/session/Gateway.h"
#include "platform/widgets/HouseGrid.h"

#include <QDialog>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class QAbstractButton;
class QBoxLayout;
class QComboBox;
class QDateEdit;
class QHBoxLayout;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class TClientDataSet;

// Grid columns of the reports: a plain one, one with a footer sum or count, the first one with
// the footer text "记录数：".
inline GridColumn Col(const QString &field, const QString &title, FooterKind footer = FooterKind::None, int width = 80)
{
    return {field, title, footer, QString(), true, width};
}
inline GridColumn RecordsCol(const QString &field, const QString &title, int width = 120)
{
    return {field, title, FooterKind::Text, QStringLiteral("记录数："), true, width};
}

class ReportWindow : public QDialog
{
    Q_OBJECT
public:
    // `name` is the window's component name (the "Grid.ini" section).
    ReportWindow(const QString &name, const QString &caption, QWidget *parent);
    ~ReportWindow() override;

    // The opener's part: without the right to see cost and profit, the columns registered
    // with costColumns() are hidden (after the saved layout was restored, so the hidden state
    // is kept with the layout) and the printouts show those figures as 0.
    void hideCostColumns();
    bool costShown() const { return m_costShown; }

    QPushButton *PrintButton() const { return m_print; }
    QPushButton *ExitButton() const { return m_exit; }
    QPushButton *ExportButton() const { return m_export; }
    // The preset menu of a date range (by the objectName of its first date), and the context
    // menu of a grid.
    QMenu *presetMenu(QDateEdit *from) const { return m_presets.value(from); }
    QMenu *gridMenu(HouseGrid *grid) const { return m_gridMenus.value(grid); }

    virtual void Print() = 0;
    virtual void Export();
    void done(int r) override;

protected:
    // The bar's further buttons go after "导出".
    QPushButton *addBarButton(const QString &caption, const QString &objectName);
    // A page: a row of filters over the rest; the window's own layout when `parent` is the window.
    struct Page
    {
        QWidget *widget;
        QHBoxLayout *filters;
        QVBoxLayout *body;
    };
    Page page(QWidget *container);
    Page mainPage() const { return m_main; }

    // Filter controls, each after its caption in the row.
    QLineEdit *addEdit(QBoxLayout *row, const QString &caption, const QString &objectName, const QString &hint = QString());
    // A drop-down list; `fill` adds the items (a filler), then `all` becomes item 0, selected.
    QComboBox *addList(QBoxLayout *row, const QString &caption, const QString &objectName,
                       const std::function<void(QComboBox *)> &fill = {}, const QString &all = QString());
    // "caption from 至 to" and the preset button; the range runs from one month back to today,
    // and a preset sets it and presses `query`.
    struct Range
    {
        QDateEdit *from;
        QDateEdit *to;
        QToolButton *presets;
    };
    Range addRange(QBoxLayout *row, const QString &caption, const QString &fromName, const QString &toName);
    void connectPresets(const Range &range, QAbstractButton *query);
    QPushButton *addButton(QBoxLayout *row, const QString &caption, const QString &objectName);

    // A grid on `dataSet` with its columns; its context menu reads "设置显示列", a separator,
    // `extra` items, then "打印" and "导出" (which act through Print and Export).
    HouseGrid *addGrid(QBoxLayout *into, const QString &objectName, TClientDataSet &dataSet,
                       const QList<GridColumn> &columns, const QList<QPair<QString, std::function<void()>>> &extra = {});
    // Columns (by field) that only operators allowed to see cost and profit see.
    void costColumns(HouseGrid *grid, const QStringList &fields);
    // The last step of a window's creation: the house style for every grid, then each grid's
    // saved layout.
    void finishCreation();

    // Enter in `from` runs `then` (move on, or query).
    void onEnter(QWidget *from, std::function<void()> then);
    void onEnterFocus(QWidget *from, QWidget *next);
    // A change of the list's item runs `query` (not while the window fills its lists).
    void rerunOnChange(QComboBox *list, std::function<void()> query);

    // Runs the query into `dataSet` under the hourglass; a failure has shown the gateway's
    // message and keeps the rows the grid had.
    bool runQuery(const QString &sql, TClientDataSet &dataSet);
    // The print-out of `file` on the dataset; nothing on an empty one. `cost` names the
    // figures that print as 0 when cost is not shown.
    void printTemplate(const QString &file, const TClientDataSet &rows, const QHash<QString, QString> &variables,
                       const QStringList &cost = {});
    // The grid the bar's "导出" exports (the single grid, or the one of the tab in front).
    virtual HouseGrid *currentGrid() const;

    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPushButton *barButton(const QString &caption, const QString &objectName);

    QWidget *m_bar = nullptr;
    QHBoxLayout *m_barLayout = nullptr;
    QPushButton *m_print = nullptr, *m_exit = nullptr, *m_export = nullptr;
    Page m_main{};
    QList<HouseGrid *> m_grids;
    QHash<QDateEdit *, QMenu *> m_presets;
    QHash<HouseGrid *, QMenu *> m_gridMenus;
    QList<QPair<HouseGrid *, QStringList>> m_cost;
    QHash<QObject *, std::function<void()>> m_enter;
    bool m_costShown = true;
    bool m_filling = true;
};

// Creates the window, hides the cost columns unless `showCost`, shows it modally and frees it.
template <typename W>
void OpenReportWindow(QWidget *parent, bool showCost = true);

template <typename W>
void OpenReportWindow(QWidget *parent, bool showCost)
{
    std::unique_ptr<W> w;
    {
        HourGlass wait;
        w = std::make_unique<W>(parent);
        if (!showCost)
            w->hideCostColumns();
    }
    w->exec();
}
