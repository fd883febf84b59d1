/*
 * Formats points and uses as the number followed by its unit character.
 */
#include "core/logic/util/Counts.h"

namespace Counts {

QString points(int64_t value)
{
    return QString::number(value) + u'分';
}

QString uses(int64_t value)
{
    return QString::number(value) + u'次';
}

} // namespace Counts
