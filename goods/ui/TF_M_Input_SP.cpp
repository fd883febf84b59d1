/*
 * Drives the goods import dialog. A chosen workbook is opened with OpenGoodsWorkbook, its rows are
 * kept in m_rows, and 下一步 is enabled only when the workbook opened as one of ours. startImport
 * builds a GoodsImport over those rows with the operator and chain name from the session state,
 * and runs it through RunRowImport with the log, the progress bar and the m_cancelled flag that
 * cancelImport sets. While m_import is set, the exit buttons and Esc only request a cancel instead
 * of closing.
 */
#include "goods/ui/TF_M_Input_SP.h"

#include "core/logic/session/Gateway.h"
#include "core/logic/session/State.h"
#include "core/ui/ImportRun.h"
#include "core/ui/ImportTemplate.h"
#include "goods/logic/GoodsImport.h"
#include "goods/ui/GoodsDialogs.h"
#include "platform/msg/Msg.h"

#include "ui_TF_M_Input_SP.h"

#include <QFileDialog>

TF_M_Input_SP::TF_M_Input_SP(QWidget *parent) : QDialog(parent), ui(std::make_unique<Ui::TF_M_Input_SP>())
{
    ui->setupUi(this);
    ui->PageControl1->setCurrentWidget(ui->TabSheet1);
    connect(ui->Button3, &QPushButton::clicked, this, &TF_M_Input_SP::browse);
    connect(ui->Button6, &QPushButton::clicked, this, &TF_M_Input_SP::saveTemplate);
    connect(ui->Button1, &QPushButton::clicked, this, &TF_M_Input_SP::startImport);
    connect(ui->Button5, &QPushButton::clicked, this, &TF_M_Input_SP::cancelImport);
    connect(ui->Button2, &QPushButton::clicked, this, &TF_M_Input_SP::reject);
    connect(ui->Button4, &QPushButton::clicked, this, &TF_M_Input_SP::reject);
}

TF_M_Input_SP::~TF_M_Input_SP() = default;

void TF_M_Input_SP::browse()
{
    const QString file = QFileDialog::getOpenFileName(this, QString(), QString(), QStringLiteral("*.xls;*.xlsx (*.xls *.xlsx)"));
    if (!file.isEmpty())
        chooseFile(file);
}

void TF_M_Input_SP::saveTemplate() { SaveImportTemplate(this, GoodsImportText::TemplateName, GoodsImportTemplate()); }

bool TF_M_Input_SP::saveTemplateTo(const QString &path) { return SaveImportTemplateTo(path, GoodsImportTemplate()); }

void TF_M_Input_SP::chooseFile(const QString &path)
{
    ui->Edit1->setText(path);
    // Rows of any earlier workbook are dropped first, so a failed or foreign file leaves nothing
    // to import.
    m_rows.clear();
    GoodsWorkbook wb;
    {
        // The hourglass ends with this block, before any message box appears.
        HourGlass hourglass;
        wb = OpenGoodsWorkbook(path);
    }
    switch (wb.state) {
    case GoodsWorkbook::State::Failed:
        ui->Button1->setEnabled(false);
        ui->Label4->hide();
        Msg::show({QStringLiteral("系统提示"), GoodsImportText::OpenFailed + wb.error, Msg::Icon::Critical, {Msg::Button::Ok}});
        return;
    case GoodsWorkbook::State::NotOurs:
        ui->Label4->setText(GoodsImportText::NotOurs);
        ui->Label4->show();
        ui->Button1->setEnabled(false);
        return;
    case GoodsWorkbook::State::Opened:
        m_rows = wb.rows;
        ui->Label4->setText(GoodsImportText::Opened);
        ui->Label4->show();
        ui->Button1->setEnabled(true);
        return;
    }
}

void TF_M_Input_SP::startImport()
{
    if (m_import)
        return;
    ui->Memo1->clear();
    ui->Memo1->appendPlainText(GoodsImportText::Start);
    m_import = std::make_unique<GoodsImport>(m_rows, ReadState(Czy), ReadState(Chain_Name));
    // Reset here so that a cancel from the previous run does not stop this one at once.
    m_cancelled = false;
    // Button4 stays enabled because it goes through reject, which turns into a cancel during the
    // run.
    for (QPushButton *b : {ui->Button1, ui->Button2, ui->Button3, ui->Button6})
        b->setEnabled(false);
    ui->ProgressBar1->show();
    ui->Button5->show();
    RunRowImport(*m_import, m_cancelled, ui->Memo1, ui->ProgressBar1);
    if (m_cancelled)
        ui->Memo1->appendPlainText(GoodsImportText::Cancelled);
    ui->Memo1->appendPlainText(m_import->totals());
    // Released before the buttons come back, so reject closes the dialog again.
    m_import.reset();
    ui->Button5->hide();
    ui->ProgressBar1->hide();
    // Button1 stays disabled until a workbook opens again, so the same rows are not offered twice.
    for (QPushButton *b : {ui->Button2, ui->Button3, ui->Button6})
        b->setEnabled(true);
    ui->PageControl1->setCurrentWidget(ui->TabSheet2);
}

void TF_M_Input_SP::cancelImport() { m_cancelled = true; }

void TF_M_Input_SP::reject()
{
    if (m_import) {
        cancelImport();
        return;
    }
    QDialog::reject();
}

void OpenGoodsImport(QWidget *parent)
{
    TF_M_Input_SP dialog(parent);
    dialog.exec();
}
