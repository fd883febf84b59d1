// The purchase limit set in the goods editor, kept by the server at the till's checkout: the
// refusal the cashier sees names the goods and what the member may still buy.

#include "goods_fixture.h"

#include "goods/ui/TFsp.h"

#include <QComboBox>
#include <QPushButton>
#include <QSpinBox>

namespace {

class PurchaseLimit : public GoodsServer
{
protected:
    // A sale of `units` of 1002 to the member 2001, paid by bank card.
    CheckoutOutcome sell(double units)
    {
        SaleBill bill(member(), CurrentSaleSettings(), nullptr);
        EXPECT_EQ(bill.add(goodsRow(QStringLiteral("1002")), units).kind, AddOutcome::Added);
        bill.refreshTotal();
        bill.recomputePoints();
        bill.choose(PayChoice::CreditCard);
        CardPrompts prompts;
        return bill.checkout(QString(), prompts, false);
    }
};

TEST_F(PurchaseLimit, TheLimitSetInTheEditorIsKeptAtTheCheckout)
{
    TClientDataSet cds;
    ASSERT_TRUE(Select_SQL(QStringLiteral("select * from Goods where G_id='1002'"), cds));
    cds.First();
    TFsp d;
    d.prepareModify(GoodsEntryAt(cds));
    d.findChild<QComboBox *>(QStringLiteral("ComboBox3"))->setCurrentIndex(1);   // 每周
    d.findChild<QSpinBox *>(QStringLiteral("SpinEdit3"))->setValue(3);
    d.findChild<QPushButton *>(QStringLiteral("Button1"))->click();
    ASSERT_EQ(d.result(), QDialog::Accepted) << messages.texts().join(u'|').toStdString();

    ASSERT_EQ(sell(2).kind, CheckoutOutcome::Saved) << messages.texts().join(u'|').toStdString();
    const CheckoutOutcome over = sell(2);
    EXPECT_NE(over.kind, CheckoutOutcome::Saved);
    EXPECT_EQ(over.failure.text,
              QStringLiteral("服务器返回提示！超过商品的限购数量：商品“薯片”每个会员每周限购3件，该会员本周已购买2件，还能购买1件"));
    EXPECT_EQ(count(QStringLiteral("M_Consume"), QStringLiteral("M_id='2001'")), 1);
    const CheckoutOutcome one = sell(1);
    EXPECT_EQ(one.kind, CheckoutOutcome::Saved) << one.failure.text.toStdString();
}

} // namespace
