/*
 * An import wizard runs across PageControl1's three pages: the card types, then the workbook, then
 * the log. Choosing a file opens it, keeps its rows only when it is recognised, and then enables
 * the import button. startImport builds a MemberImport from those rows, the chosen types and the
 * Czy and Chain_Name states. It runs the import with the navigation buttons off, then writes the
 * totals and shows the log. m_import exists only during that run, which is what importing() and
 * reject test.
 */
#include "members/ui/TF_M_Input.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/Fillers.h"
#include "core/ui/ImportRun.h"
#include "core/ui/ImportTemplate.h"
#include "members/logic/MemberImport.h"
#include "platform/msg/Msg.h"

#include "ui_TF_M_Input.h"

#include <QFileDialog>

TF_M_Input::TF_M_Input(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TF_M_Input>())
{
    ui->setupUi(this);
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    // The not-used entry goes first, before the loaders add the real names, so index 0 means no
    // card type of that kind.
    for (QComboBox *combo : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3})
        combo->addItem(MemberEditorText::NotUsed);
    Load_C_R_Name(ui->ComboBox1);
    Load_C_B_Name(ui->ComboBox2);
    Load_C_D_Name(ui->ComboBox3);
    for (QComboBox *combo : {ui->ComboBox1, ui->ComboBox2, ui->ComboBox3})
        combo->setCurrentIndex(0);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Input::toFile);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_Input::browse);
    connect(ui->Button9, &QPushButton::clicked, this, &TF_M_Input::saveTemplate);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_M_Input::startImport);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_M_Input::cancelImport);
    connect(ui->Button7, &QPushButton::clicked, this, [this] { ui->PageControl1->setCurrentWidget(ui->TabSheet1); });
    for (QPushButton *b : {ui->Button2, ui->Button6, ui->Button8})
        connect(b, &QPushButton::clicked, this, &TF_M_Input::reject);
}

TF_M_Input::~TF_M_Input() = default;

void TF_M_Input::toFile()
{
    // At least one list must name a type; index -1 from an empty list also counts as unused.
    if (ui->ComboBox1->currentIndex() <= 0 && ui->ComboBox2->currentIndex() <= 0 && ui->ComboBox3->currentIndex() <= 0) {
        Msg::show({MemberEditorText::SystemInfo, MemberEditorText::NoCardKind, Msg::Icon::Information, {Msg::Button::Ok}});
        ui->ComboBox1->setFocus();
        return;
    }
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
}

void TF_M_Input::browse()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.xls;*.xlsx (*.xls *.xlsx)"));
    if (!file.isEmpty())
        chooseFile(file);
}

void TF_M_Input::saveTemplate() { SaveImportTemplate(this, MemberImportText::TemplateName, MemberImportTemplate()); }

bool TF_M_Input::saveTemplateTo(const QString &path) { return SaveImportTemplateTo(path, MemberImportTemplate()); }

void TF_M_Input::chooseFile(const QString &path)
{
    ui->Edit1->setText(path);
    // Cleared first so that a failed or foreign workbook leaves no rows behind.
    m_rows.clear();
    ImportWorkbook wb;
    {
        HourGlass hourglass;
        wb = OpenMemberWorkbook(path);
    }
    switch (wb.state) {
    case ImportWorkbook::State::Failed:
        ui->Button4->setEnabled(false);
        ui->Label4->hide();
        Msg::show({QStringLiteral("系统提示"), MemberImportText::OpenFailed + wb.error, Msg::Icon::Critical, {Msg::Button::Ok}});
        return;
    case ImportWorkbook::State::NotOurs:
        ui->Label4->setText(MemberImportText::NotOurs);
        ui->Label4->show();
        ui->Button4->setEnabled(false);
        return;
    case ImportWorkbook::State::Opened:
        m_rows = wb.rows;
        ui->Label4->setText(MemberImportText::Opened);
        ui->Label4->show();
        ui->Button4->setEnabled(true);
        return;
    }
}

void TF_M_Input::startImport()
{
    if (m_import)
        return;
    // The first entry of each list is "不使用".
    auto chosen = [](const QComboBox *c) { return c->currentIndex() <= 0 ? QString() : c->currentText(); };
    // E.g. with only ComboBox2 set, the first and third types are empty and the second carries
    // that list's text.
    const ImportCardTypes types{chosen(ui->ComboBox1), chosen(ui->ComboBox2), chosen(ui->ComboBox3)};
    ui->Memo1->clear();
    ui->Memo1->appendPlainText(MemberImportText::Start);
    m_import = std::make_unique<MemberImport>(m_rows, types, ReadState(Czy), ReadState(Chain_Name));
    m_cancelled = false;
    // Button4 stays off after the run, so another import needs a file chosen again.
    for (QPushButton *b : {ui->Button3, ui->Button4, ui->Button6, ui->Button7})
        b->setEnabled(false);
    ui->ProgressBar1->show();
    ui->Button5->show();
    // m_cancelled is the flag that cancelImport sets, through Button5 or through reject while this
    // call runs.
    RunRowImport(*m_import, m_cancelled, ui->Memo1, ui->ProgressBar1);
    if (m_cancelled)
        ui->Memo1->appendPlainText(MemberImportText::Cancelled);
    // The totals are written whether or not the run was cancelled.
    ui->Memo1->appendPlainText(m_import->totals());
    // Reset before the buttons return, so importing() is false and reject closes the dialog again.
    m_import.reset();
    ui->Button5->hide();
    ui->ProgressBar1->hide();
    for (QPushButton *b : {ui->Button3, ui->Button6, ui->Button7})
        b->setEnabled(true);
    ui->PageControl1->setCurrentWidget(ui->TabSheet3);
}

void TF_M_Input::cancelImport() { m_cancelled = true; }

void TF_M_Input::reject()
{
    if (m_import) {
        cancelImport();
        return;
    }
    QDialog::reject();
}
