#pragma once
// The cashier frame's four history tabs about the member shown: bills (with the goods lines
// of the current bill), top-ups, reminders and points exchanges, their buttons and menus,
// and what is done from them: taking back a hung bill, deleting a bill, reprints, the top-up,
// the reminders and deleting an exchange. Owned by the frame (TF_Consume), which fills the
// tabs with OpenAll() whenever it shows a member and empties them with Clear(). What the tabs
// decide lives in cashier/logic/HistoryTabs.

#include "cashier/logic/MemberLookup.h"
#include "platform/dataset/ClientDataSet.h"

#include <QObject>
#include <QString>
#include <QStyledItemDelegate>

#include <functional>

class HouseGrid;
class QCheckBox;
class QMenu;
class QPushButton;
class TF_Consume;

// How a tab grid shows its rows: stored codes as their texts, hung bills (C_Gd 1) in red.
class HistoryDelegate : public QStyledItemDelegate
{
public:
    using CodeText = std::function<QString(int)>;
    HistoryDelegate(TClientDataSet &ds, QString codeField, CodeText text, bool hungInRed, QObject *parent);
    // The option a cell is drawn with.
    QStyleOptionViewItem optionFor(const QModelIndex &index) const;

protected:
    void initStyleOption(QStyleOptionViewItem *option, const QModelIndex &index) const override;

private:
    TClientDataSet &m_ds;
    QString m_codeField;
    CodeText m_text;
    bool m_hungInRed;
};

class HistoryTabs : public QObject
{
    Q_OBJECT

public:
    explicit HistoryTabs(TF_Consume &frame);
    ~HistoryTabs() override;

    TClientDataSet CDS_Hyxf;      // bills
    TClientDataSet CDS_Hyxf_Mx;   // goods lines of the current bill
    TClientDataSet CDS_Hycz;      // top-ups
    TClientDataSet CDS_Tx;        // reminders
    TClientDataSet CDS_Dhsp;      // points exchanges

    // The four loaders, in the order the frame runs them, and all of them.
    void Open_Hyxf();
    void Open_Hycz();
    void Open_Tx();
    void Open_Dhsp();
    void OpenAll();
    // The four tabs and the lines of the newest bill as one lookup brought them.
    void OpenAll(const MemberTabs &tabs);
    void Clear();

    QMenu *billsMenu() const { return m_billsMenu; }
    QMenu *topUpsMenu() const { return m_topUpsMenu; }
    QCheckBox *todayTick() const { return m_today; }

public slots:
    void takeHungBill();     // 取单(F6), menu 取单, double click
    void deleteBill();       // 删除消费
    void reprintBill();      // bills 补打小票
    void chooseColumns();    // 设置显示列
    void topUp();            // 会员交费
    void reprintTopUp();     // top-ups 补打小票
    void addReminder();      // 添加提醒
    void editReminder();     // 修改提醒
    void deleteReminder();   // 删除提醒
    void todayClicked();     // 显示今日提醒
    void exchange();         // 兑换商品
    void deleteExchange();   // 删除商品

private:
    void defineGrids();
    void addButtons();
    void makeMenus();
    void showLines();
    void billsLoaded();   // the bills grid follows the member's cards; no lines shown yet
    bool hasRow(TClientDataSet &ds) const;

    TF_Consume &m_frame;
    QMenu *m_billsMenu = nullptr;
    QMenu *m_topUpsMenu = nullptr;
    QCheckBox *m_today = nullptr;
    QString m_linesOf;
    bool m_loading = false;
    int m_cursorListener = -1;
};
