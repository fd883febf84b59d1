#pragma once
// The pieces the members' printed lists are built of: a text box and a band.

#include "platform/report/ReportTemplate.h"

namespace ReportParts {

ReportObject text(const QString &t, double x, double y, double w, double h = 5,
                  ReportObject::HAlign align = ReportObject::HAlign::Left, bool frame = false);
ReportBand band(ReportBand::Kind kind, double height, QList<ReportObject> objects, const QString &dataset = QString());

} // namespace ReportParts
