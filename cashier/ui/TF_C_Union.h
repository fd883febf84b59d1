#pragma once
// The joint checkout (split payment over several tenders). Its window is still to come:
// until then choosing "联合结帐" says that the function is not available yet and the
// checkout stops as if it had been cancelled.

#include "cashier/logic/Checkout.h"

class QWidget;

// Runs the joint checkout for the request; true with the parts filled when the cashier
// confirmed them.
bool RunUnionCheckout(QWidget *parent, const UnionRequest &request, UnionPay &parts);
