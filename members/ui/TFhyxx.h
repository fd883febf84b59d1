#pragma once
// TFhyxx ("增加会员信息", in edit mode "修改会员信息"): the member editor. Add mode while the
// card-number field is enabled; prepareEdit() fills it from a member and disables that
// field. The checks, the packet and the queries are members/logic/MemberRecord.h.

#include "members/logic/CardTypes.h"
#include "members/logic/MemberRecord.h"
#include "platform/dataset/ClientDataSet.h"

#include <QDialog>
#include <QImage>

#include <memory>

class HouseGrid;
class QCheckBox;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QFrame;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

namespace Ui {
class TFhyxx;
}

class TFhyxx : public QDialog
{
    Q_OBJECT

public:
    explicit TFhyxx(QWidget *parent = nullptr);
    ~TFhyxx() override;

    // Edit mode for member mId (caption, controls from a fresh read, card number disabled);
    // false when the member could not be read (the failure has been shown).
    bool prepareEdit(const QString &mId);
    bool editMode() const;
    // The cashier's way: "保存后继续添加" unticked and hidden.
    void hideContinue();

    MemberForm form() const;
    QString cardNo() const;
    QImage photo() const { return m_photo; }
    QString introducerId() const { return js_hykh; }

    // Controls, for the openers and the tests.
    QLineEdit *Edit(int n) const;          // 1 card, 2 name, 3/4 passwords, 5 tel, 6 document,
                                           // 7 address, 8 introducer, 9 staff, 10 ID inner number,
                                           // 11 introducer search, 12 nickname, 13 OpenID, 14 WeChat search
    QComboBox *ComboBox(int n) const;      // 1 level, 2 stored value, 3 count, 4 calendar
    QPushButton *Button(int n) const;
    QCheckBox *CheckBox(int n) const;      // 1 auto upgrade, 2 expiry, 3 sub cards, 4 WeChat, 6 continue
    QSpinBox *SpinEdit(int n) const;       // 1 points, 2 uses, 3 month, 4 day
    QDoubleSpinBox *dxCurrencyEdit1() const;
    QPlainTextEdit *Memo(int n) const;     // 1 remarks, 2 sub-card list
    QFrame *Panel(int n) const;            // 1 ID card, 2 introducer, 3 sub cards, 4 WeChat
    HouseGrid *DBGridEh(int n) const;      // 1 introducers, 2 WeChat followers
    QLabel *Image1() const;
    TClientDataSet &introducers() { return CDS_Js; }

public slots:
    void Button1Click();                   // 保存(F5)
    void capturePhoto();                   // 采集照片
    bool loadPhotoFile(const QString &file);
    void clearPhoto();
    void findIntroducer();
    void chooseIntroducer();
    void editSubCards();
    void wxSearch();
    void wxChoose();

protected:
    void keyPressEvent(QKeyEvent *event) override;
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void setForm(const MemberForm &f);
    void selectType(QComboBox *combo, const QString &name);
    void updateAmountFields();
    bool openingAllowed(const MemberForm &f);
    void clearForNext();
    void searchIntroducers(const QString &text);
    void addCardType(CardKind kind);
    void showPhoto();
    bool focusNext(QWidget *from);

    std::unique_ptr<Ui::TFhyxx> ui;
    QString js_hykh;     // the introducer's card number
    int wxSelect = 0;    // the next page of the WeChat search
    QImage m_photo;
    bool m_photoChanged = false;   // captured, chosen or cleared since it was read or stored
    QString m_subCardsBefore;   // the list as it was when its panel opened
    bool m_captureOff = false;
    TClientDataSet CDS_Js, CDS_Wx;
    QList<QWidget *> m_enterChain;
};
