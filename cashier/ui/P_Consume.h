#pragma once
// TF_Consume (F_Consume1): the cashier's page. The search bar finds a member (card or inner
// number, name, phone, sub card, IC card, the caller-ID box, a number another program
// sends, the walk-in member), the member panel shows him, and the sale and return buttons
// open the sale dialog with what the panel shows. The history tabs have their place below.
// What the page decides lives in cashier/logic/MemberLookup.
//
// A card number that arrives from outside (the caller-ID box, another program) while a
// dialog is open waits until no dialog is open any more and is then searched: the member
// behind a sale never changes under it. Only the last such number waits.

#include "cashier/logic/MemberLookup.h"
#include "cashier/logic/SaleOpening.h"
#include "platform/dataset/ClientDataSet.h"

#include <QList>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>

class HistoryTabs;
class HouseGrid;
class QLabel;
class QLineEdit;
class QMenu;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace Ui {
class TF_Consume;
}

class TF_Consume : public QWidget
{
    Q_OBJECT

public:
    explicit TF_Consume(QWidget *parent = nullptr);
    ~TF_Consume() override;

    // The search result and the member shown (the picker shows and reloads it).
    TClientDataSet CDS_Member;

    // Shows the member of the current row of CDS_Member, read again with his tabs.
    void OpenMember();
    // Empties the panel, the search box and the tabs.
    void ClearMember();

    const MemberPanel &panel() const { return m_panel; }
    const MemberState &state() const { return m_state; }

    // The main window's side: a hot key while this page is in front (true when taken), a
    // member the caller-ID box found, a card number another program sent.
    bool cashierKey(int key);
    void findMember(const QString &cardNo);
    void WMCOPYDATA(const QString &cardNo);
    // The five history grids dxDBGrid1 .. dxDBGrid5, whose layouts the main window keeps.
    QList<HouseGrid *> grids() const { return m_grids; }

    QLabel *Label(int n) const;         // Label1 .. Label37
    QLineEdit *Edit1() const;           // search box
    QPushButton *Button(int n) const;   // 1 查询, 2 添加会员, 3 修改会员, 4 清除信息, 5 添加消费, 7 取单, 8 计次消费, 15 会员退货, 16 无卡消费
    QPlainTextEdit *Memo1() const;
    QLabel *Image1() const;
    QTabWidget *RzPageControl1() const;
    QTimer *Timer1() { return &m_swipe; }
    QMenu *PopupMenu1() const { return m_popup; }

    // How the sale dialog runs (runSaleDialog unless replaced): true when a bill was saved
    // or hung. Returns the previous one; an empty runner restores the default.
    using SaleDialogRunner = std::function<bool(QWidget *parent, const SaleOpening &opening)>;
    static SaleDialogRunner SetSaleDialogRunner(SaleDialogRunner runner);

    // The history tabs below the panel.
    HistoryTabs &tabs() const { return *m_tabs; }

public slots:
    void Button1Click();    // 查询
    void Button2Click();    // 添加会员(F8)
    void Button3Click();    // 修改会员(F9)
    void Button5Click();    // 添加消费(F4)
    void Button7Click();    // 取单(F6)
    void Button8Click();    // 计次消费(F5)
    void Button15Click();   // 会员退货(F3)
    void Button16Click();   // 无卡消费(F2)

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    friend class HistoryTabs;

    // Counts the dialogs open over the page while it lives.
    class DialogScope
    {
    public:
        explicit DialogScope(TF_Consume &page);
        ~DialogScope();
        DialogScope(const DialogScope &) = delete;
        DialogScope &operator=(const DialogScope &) = delete;

    private:
        TF_Consume &m_page;
    };

    void showPanel();
    void showPhoto(const QByteArray &jpeg);
    // Reads the member `cardNo` with his tabs in one call and shows him; false when he
    // cannot be read (the panel is left as it was).
    bool openByCardNo(const QString &cardNo);
    void showMember(const MemberFound &found);
    void focusSearch();
    void openSale(SaleOpening::Mode mode);
    bool passwordGiven();
    void refreshAfterDialog();
    // The sale dialog's opening for a sale or a return of the member shown, and running it
    // (refreshed after a saved or hung bill); the tabs take a hung bill back through both.
    SaleOpening saleOpening(SaleOpening::Mode mode);
    void runSale(const SaleOpening &opening);
    // The member read again (the panel and every tab); emptied when he cannot be read.
    void reloadMember();
    // The points of the member shown changed by `by` (spent on an exchange, given back by a
    // deleted one), shown without reading him again.
    void changePoints(int by);
    void pickMember();
    // The member editor in add mode (mId empty) or for member mId; the saved member is shown.
    void editMember(const QString &mId);
    // A number from outside: searched now, or held while a dialog is open.
    void arrive(const QString &cardNo);
    void searchHeld();
    bool dialogOpen() const;
    void searchFor(const QString &cardNo);

    std::unique_ptr<Ui::TF_Consume> ui;
    QList<HouseGrid *> m_grids;
    MemberPanel m_panel;
    MemberState m_state;
    QString m_subCard;      // the sub card the rows of CDS_Member were found through
    QString m_parent;       // its parent card
    QTimer m_swipe;         // Timer1
    QMenu *m_popup = nullptr;
    int m_dialogs = 0;
    QString m_held;
    QTimer m_heldTimer;
    HistoryTabs *m_tabs = nullptr;
};
