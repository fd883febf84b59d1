#pragma once
// A table model over a TClientDataSet for the grids: one row per dataset row in the order
// of its current index, cells formatted as the fields show them (amounts "0.00"), no widget
// per cell.

#include "platform/dataset/ClientDataSet.h"

#include <QAbstractTableModel>
#include <QHash>
#include <QStringList>
#include <vector>
#include <memory>

class DataSetModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit DataSetModel(TClientDataSet *ds, QObject *parent = nullptr);
    ~DataSetModel() override;

    TClientDataSet *dataSet() const { return m_ds; }
    void setDataSet(TClientDataSet *ds);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation o, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;

    void setEditable(bool on) { m_editable = on; }
    // Amounts are the Currency fields but those named in notMoney, and the Float fields
    // named in money (the names outlive a new result); their cells show "0.00".
    void setMoneyFields(const QStringList &money, const QStringList &notMoney = {});
    bool isMoney(int column) const { return column >= 0 && column < int(m_money.size()) && m_money[size_t(column)]; }
    // Integer fields named here are flags shown as check boxes (ticked when not 0), as
    // Boolean fields always are.
    void setCheckFields(const QStringList &names);
    bool isCheck(int column) const { return column >= 0 && column < int(m_check.size()) && m_check[size_t(column)]; }
    // The text a cell shows.
    QString displayText(int row, int column) const;
    // True between the announcement of a row insert, removal or move and its end: views
    // then shift their current row on their own, which is no move of the record.
    bool rowsChanging() const { return m_rowsChanging; }
    // Title captions shown instead of the field names.
    void setTitle(int column, const QString &title);

signals:
    // An edit through setData() was refused (a text too wide, a value of the wrong kind);
    // the row keeps its old value.
    void editFailed(const QString &message);

private:
    void follow();
    void onChange(TClientDataSet::Change c);
    void onRows(const TClientDataSet::RowsChange &change, bool done);
    void resetCounts();
    void findMoney();
    bool alive() const { return m_ds && !m_life.expired(); }
    TClientDataSet *m_ds = nullptr;
    std::weak_ptr<const void> m_life;
    int m_listener = -1;
    int m_rowsListener = -1;
    bool m_editable = false;
    bool m_rowsChanging = false;
    QHash<int, QString> m_titles;
    QStringList m_moneyNames, m_notMoneyNames, m_checkNames;
    std::vector<bool> m_money;   // per field
    std::vector<bool> m_check;   // per field
    int m_rows = 0;   // as last announced to the views
    int m_cols = 0;
};
