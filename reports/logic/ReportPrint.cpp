#include "reports/logic/ReportPrint.h"

#include "core/logic/session/Folders.h"
#include "platform/dataset/ClientDataSet.h"
#include "platform/msg/Msg.h"

QStringList ReportFiles::all()
{
    return {Member, Track, ConsumeBills, ConsumeLines, ConsumeRanking, Stock, GoodsSummary, GoodsDetails};
}

std::unique_ptr<TClientDataSet> ZeroedCopy(const TClientDataSet &source, const QStringList &fields)
{
    auto copy = std::make_unique<TClientDataSet>();
    copy->SetData(source.Data());
    QList<int> columns;
    for (const QString &f : fields)
        if (const int c = copy->FieldIndex(f); c >= 0)
            columns << c;
    if (columns.isEmpty())
        return copy;
    for (copy->First(); !copy->Eof(); copy->Next()) {
        copy->Edit();
        for (int c : columns)
            copy->Fields(c).SetAsFloat(0);
        copy->Post();
    }
    copy->First();
    return copy;
}

bool PrintReport(const QString &file, const TClientDataSet &rows, const QHash<QString, QString> &variables,
                 const QStringList &zeroed)
{
    if (!rows.Active() || rows.IsEmpty())
        return false;
    Report report;
    if (!report.loadFromFile(SuppliedFile(file))) {
        Msg::Info(report.errorString());
        return false;
    }
    for (auto it = variables.begin(); it != variables.end(); ++it)
        report.setVariable(it.key(), it.value());
    std::unique_ptr<TClientDataSet> masked;
    if (!zeroed.isEmpty())
        masked = ZeroedCopy(rows, zeroed);
    report.setDataSet(ReportFiles::DataSetLink, masked ? masked.get() : &rows);
    report.showPreview();
    return true;
}
