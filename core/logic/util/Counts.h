#pragma once
// Points and uses as the receipts and panels show them: the number and its unit.

#include <QString>

#include <cstdint>

namespace Counts {
QString points(int64_t value);   // "120分"
QString uses(int64_t value);     // "3次"
}
