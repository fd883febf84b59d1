/*
 * Small builders that fill a text ReportObject with its text, position, size, alignment and frame,
 * and a ReportBand with its kind, height, bound dataset and objects, so report templates can be
 * written as nested calls.
 */
#include "members/logic/ReportParts.h"

namespace ReportParts {

ReportObject text(const QString &t, double x, double y, double w, double h, ReportObject::HAlign align, bool frame)
{
    ReportObject o;
    o.kind = ReportObject::Kind::Text;
    o.text = t;
    o.x = x;
    o.y = y;
    o.w = w;
    o.h = h;
    o.align = align;
    o.frame = frame;
    return o;
}

ReportBand band(ReportBand::Kind kind, double height, QList<ReportObject> objects, const QString &dataset)
{
    ReportBand b;
    b.kind = kind;
    b.height = height;
    b.dataset = dataset;
    b.objects = std::move(objects);
    return b;
}

} // namespace ReportParts
