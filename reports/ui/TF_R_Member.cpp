/*
 * Builds two member report windows. TF_R_Member filters members by three card-type lists, a branch
 * and a search text through MemberReportSQL. From the bar button or the grid's extra 查询 entry, it
 * also hands its dataset and the fixed base SQL T_SQL_Str to the advanced member query. TF_R_Track
 * picks one of four rules from a list and shows the matching page of a stacked widget, each page
 * holding one numeric edit. It builds its SQL from the rule, that edit's number and today's date.
 * Both grids share the columns from memberColumns; they differ in the two date columns and in the
 * staff column, which only TF_R_Member shows.
 */
#include "reports/ui/TF_R_Member.h"

#include "core/ui/Fillers.h"
#include "reports/logic/ReportPrint.h"
#include "reports/ui/ReportDialogs.h"

#include <QComboBox>
#include <QDoubleValidator>
#include <QHBoxLayout>
#include <QIntValidator>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>

namespace {

// The member columns both reports show; `dates` are the two between the sex and the cards.
QList<GridColumn> memberColumns(const QList<GridColumn> &dates, bool withStaff)
{
    QList<GridColumn> c{RecordsCol(QStringLiteral("M_id"), QStringLiteral("会员卡号")),
                        Col(QStringLiteral("M_Name"), QStringLiteral("会员姓名"), FooterKind::Count),
                        Col(QStringLiteral("M_Sex"), QStringLiteral("性别"), FooterKind::None, 40)};
    // For members these are the join and birth dates; for tracking they are the last consumption
    // and expiry dates.
    c << dates;
    c << Col(QStringLiteral("C_R_Name"), QStringLiteral("折扣卡类型")) << Col(QStringLiteral("C_B_Name"), QStringLiteral("储值卡类型"))
      << Col(QStringLiteral("C_D_Name"), QStringLiteral("计次卡类型"))
      << Col(QStringLiteral("M_Consume"), QStringLiteral("累计消费"), FooterKind::Sum)
      << Col(QStringLiteral("M_Integral"), QStringLiteral("会员积分"), FooterKind::Sum)
      << Col(QStringLiteral("M_Money"), QStringLiteral("卡内余额"), FooterKind::Sum)
      << Col(QStringLiteral("M_Degree"), QStringLiteral("剩余次数"), FooterKind::Sum)
      << Col(QStringLiteral("M_Tel"), QStringLiteral("联系电话"), FooterKind::None, 100)
      << Col(QStringLiteral("M_Address"), QStringLiteral("联系地址"), FooterKind::None, 140)
      << Col(QStringLiteral("M_Credentials"), QStringLiteral("证件号码"), FooterKind::None, 120)
      << checkColumn(Col(QStringLiteral("M_State"), QStringLiteral("会员状态"), FooterKind::None, 60));
    if (withStaff)
        c << Col(QStringLiteral("ygmc"), QStringLiteral("经办员工"));
    c << Col(QStringLiteral("C_Name"), QStringLiteral("所属分店")) << Col(QStringLiteral("M_Bz"), QStringLiteral("备注信息"), FooterKind::None, 140);
    return c;
}

// The "所有" entry at index 0 means no filter and gives an empty string.
QString chosen(const QComboBox *list) { return list->currentIndex() > 0 ? list->currentText() : QString(); }

} // namespace

TF_R_Member::TF_R_Member(QWidget *parent)
    : ReportWindow(QStringLiteral("F_R_Member"), QStringLiteral("会员信息统计"), parent), T_SQL_Str(MemberReportBaseSQL())
{
    QueryButton = addBarButton(QStringLiteral("查询"), QStringLiteral("ToolButton_Query"));
    QHBoxLayout *row = mainPage().filters;
    const QString all = QStringLiteral("所有");
    QStringList branchIds;
    ComboBox1 = addList(row, QStringLiteral("折扣卡："), QStringLiteral("ComboBox1"), Load_C_R_Name, all);
    ComboBox2 = addList(row, QStringLiteral("储值卡："), QStringLiteral("ComboBox2"), Load_C_B_Name, all);
    ComboBox3 = addList(row, QStringLiteral("计次卡："), QStringLiteral("ComboBox3"), Load_C_D_Name, all);
    ComboBox4 = addList(row, QStringLiteral("所属分店："), QStringLiteral("ComboBox4"),
                        [&branchIds](QComboBox *c) { Load_Chain(c, branchIds); }, all);
    Edit1 = addEdit(row, QStringLiteral("会员卡号或姓名："), QStringLiteral("Edit1"));
    Button1 = addButton(row, QStringLiteral("查询"), QStringLiteral("Button1"));
    row->addStretch();
    DBGridEh1 = addGrid(mainPage().body, QStringLiteral("DBGridEh1"), CDS_Hyxx,
                        memberColumns({Col(QStringLiteral("Add_Data"), QStringLiteral("加入日期"), FooterKind::None, 90),
                                       Col(QStringLiteral("M_Birthday"), QStringLiteral("出生日期"), FooterKind::None, 90)},
                                      true),
                        {{QStringLiteral("查询"), [this] { AdvancedQuery(); }}});

    connect(Button1, &QPushButton::clicked, this, &TF_R_Member::Query);
    connect(QueryButton, &QPushButton::clicked, this, &TF_R_Member::AdvancedQuery);
    // A change in any of the four lists reruns the plain query at once.
    for (QComboBox *list : {ComboBox1, ComboBox2, ComboBox3, ComboBox4})
        rerunOnChange(list, [this] { Query(); });
    // Enter walks from the discount list to the stored-value list, then the count-card list, then
    // the search edit; the branch list jumps straight to the edit.
    onEnterFocus(ComboBox1, ComboBox2);
    onEnterFocus(ComboBox2, ComboBox3);
    onEnterFocus(ComboBox3, Edit1);
    onEnterFocus(ComboBox4, Edit1);
    onEnter(Edit1, [this] { Query(); });
    finishCreation();
}

MemberReportFilter TF_R_Member::filter() const
{
    // The order follows MemberReportFilter: text, discount card, stored-value card, count card,
    // branch.
    return {Edit1->text(), chosen(ComboBox1), chosen(ComboBox2), chosen(ComboBox3), chosen(ComboBox4)};
}

void TF_R_Member::Query() { runQuery(MemberReportSQL(filter()), CDS_Hyxx); }

void TF_R_Member::AdvancedQuery()
{
    // Only the dataset and the base SQL go to the dialog; the filter row's current choices are not
    // passed.
    OpenMemberQuery(this, CDS_Hyxx, T_SQL_Str);
}

// No named values are passed; the template gets only the dataset.
void TF_R_Member::Print() { printTemplate(ReportFiles::Member, CDS_Hyxx, {}); }

TF_R_Track::TF_R_Track(QWidget *parent) : ReportWindow(QStringLiteral("F_R_Track"), QStringLiteral("会员跟踪统计"), parent)
{
    QHBoxLayout *row = mainPage().filters;
    // The item order is the TrackKind order that kind() casts to, and also the page order of
    // Notebook1.
    ComboBox1 = addList(row, QStringLiteral("查询条件："), QStringLiteral("ComboBox1"), [](QComboBox *c) {
        c->addItems({QStringLiteral("会员消费跟踪"), QStringLiteral("会员到期跟踪"), QStringLiteral("储值卡余额跟踪"),
                     QStringLiteral("计次卡余次跟踪")});
    });
    Notebook1 = new QStackedWidget(this);
    Notebook1->setObjectName(QStringLiteral("Notebook1"));
    struct Kind
    {
        const char *edit, *text, *before, *after;
        bool decimal;
    };
    // Each entry gives the edit name, its starting text, the label before and the label after it,
    // and whether the value is decimal. Only the balance rule is decimal.
    const Kind kinds[] = {{"AdvEdit1", "0", "超过", "天没来消费的会员", false},
                          {"AdvEdit3", "0", "还有", "天到期的会员", false},
                          {"AdvEdit2", "0.00", "卡内余额少于", "元的会员", true},
                          {"AdvEdit4", "0", "剩余次数少于", "次的会员", false}};
    QLineEdit *edits[4];
    for (int k = 0; k < 4; ++k) {
        auto *p = new QWidget(Notebook1);
        p->setObjectName(QString::number(k + 1));
        auto *h = new QHBoxLayout(p);
        h->setContentsMargins(0, 0, 0, 0);
        h->addWidget(new QLabel(QString::fromUtf8(kinds[k].before), p));
        edits[k] = new QLineEdit(QString::fromLatin1(kinds[k].text), p);
        edits[k]->setObjectName(QLatin1String(kinds[k].edit));
        // The balance edit accepts numbers with up to two decimals in plain notation; the other
        // three accept integers only.
        if (kinds[k].decimal) {
            auto *v = new QDoubleValidator(edits[k]);
            v->setDecimals(2);
            v->setNotation(QDoubleValidator::StandardNotation);
            edits[k]->setValidator(v);
        } else {
            edits[k]->setValidator(new QIntValidator(edits[k]));
        }
        h->addWidget(edits[k]);
        h->addWidget(new QLabel(QString::fromUtf8(kinds[k].after), p));
        Notebook1->addWidget(p);
        // Enter in any page's edit runs Query with whichever kind is selected.
        onEnter(edits[k], [this] { Query(); });
    }
    // The edits are made in page order, but the names do not follow it: page 2 (expiry) is
    // AdvEdit3 and page 3 (balance) is AdvEdit2. edit() maps the names the same way.
    AdvEdit1 = edits[0];
    AdvEdit3 = edits[1];
    AdvEdit2 = edits[2];
    AdvEdit4 = edits[3];
    row->addWidget(Notebook1);
    Button1 = addButton(row, QStringLiteral("查询"), QStringLiteral("Button1"));
    row->addStretch();
    DBGridEh1 = addGrid(mainPage().body, QStringLiteral("DBGridEh1"), CDS_Track,
                        memberColumns({Col(QStringLiteral("EndConsume"), QStringLiteral("最后消费日期"), FooterKind::None, 130),
                                       Col(QStringLiteral("End_Data"), QStringLiteral("到期日期"), FooterKind::None, 90)},
                                      false));
    connect(Button1, &QPushButton::clicked, this, &TF_R_Track::Query);
    // A change of kind shows its page and puts the focus into its edit; no query.
    connect(ComboBox1, &QComboBox::currentIndexChanged, this, [this](int k) {
        // std::max turns index -1, a list with no current item, into page 0.
        Notebook1->setCurrentIndex(std::max(0, k));
        edit(kind())->setFocus();
    });
    finishCreation();
}

// The clamp makes -1 count as Absence and anything above 3 count as FewUses; for example, index 2
// gives LowBalance.
TrackKind TF_R_Track::kind() const { return TrackKind(std::clamp(ComboBox1->currentIndex(), 0, 3)); }

QLineEdit *TF_R_Track::edit(TrackKind k) const
{
    switch (k) {
    case TrackKind::Absence:
        return AdvEdit1;
    case TrackKind::Expiry:
        return AdvEdit3;
    case TrackKind::LowBalance:
        return AdvEdit2;
    case TrackKind::FewUses:
        // FewUses falls through to the final return, which also answers any value outside the four
        // cases.
        break;
    }
    return AdvEdit4;
}

double TF_R_Track::number() const
{
    // An edit left empty or holding a lone sign counts as 0.
    return QLocale::c().toDouble(edit(kind())->text().trimmed());
}

// Today's date goes in, so day-based rules count from the moment of the query.
void TF_R_Track::Query() { runQuery(TrackSQL(kind(), number(), QDate::currentDate()), CDS_Track); }

void TF_R_Track::Print()
{
    // nr is worked out from the edit as it is now, with the same kind and number functions Query
    // uses.
    printTemplate(ReportFiles::Track, CDS_Track, {{QStringLiteral("nr"), TrackRuleText(kind(), number())}});
}
